// The in-level panels on a level screen: the goals panel's lines and its
// layout errors, the start panel's texts and line fade, the pause menu's
// questions and keys, and the paged help.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/YesNoPanel.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Game.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/panels/GameMenu.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/PanelsWorld.h"
#include "Game/panels/RoundHelp.h"
#include "Game/hud/AimButton.h"
#include "Game/hud/StatusPanel.h"
#include "Common/Options.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "support/Thrown.h"
#include "support/UiSupport.h"
#include "system/Serialize.h"

using namespace Engine;
using qvtest::PanelsWorld;
using qvtest::thrownText;

namespace {

const std::string kLevel = "Name='Meadow' StartMoney='210' GoldTime='100' SilverTime='160'";

// Runs frames until the panel's drop-in or leave has ended.
void settle(PanelsWorld& _world, int _frames = 20) { _world.shell.frames(_frames); }

// The start panel's OK twice (the first completes the goal lines), then
// frames for the level to run.
void startLevel(PanelsWorld& _world) {
    _world.shell.frames(40);
    cLevelStartPanel* start = cLevelStartPanel::getInstance();
    cLevelStartPanel::onOkButton(start->getOkButton());
    _world.shell.frames(2);
    cLevelStartPanel::onOkButton(start->getOkButton());
    _world.shell.frames(20);
}

}  // namespace

// Each goal line shows the kind's icon and name and either a tick (met) or
// the amount reached over the amount needed, the divider as wide as the
// needed text plus one of its characters; lines past the goals are hidden.
TEST(GoalsPanel, LinesShowTheGoalsWithTickOrAmountsAndTheDividerFitsTheNeed) {
    struct sLine {
        Int type;
        bool met;
        const char16_t* present;
        const char16_t* need;
        Float widthRatio;  // divider width over needed-text width: (n + 1) / n
    };
    struct sCase {
        const char* name;
        std::string goals;
        std::vector<sLine> lines;
    } cases[] = {
        {"four goals",
         "<G Type='0' Val='100'/><G Type='2' Val='25'/><G Type='48' Val='1'/><G Type='9' Val='100'/>",
         {{0, true, u"", u"", 0},
          {2, false, u"0", u"25", 1.5f},
          {48, false, u"0", u"1", 2.0f},
          {9, false, u"0", u"100", 4.0f / 3}}},
        {"one goal", "<G Type='0' Val='300'/>", {{0, false, u"210", u"300", 4.0f / 3}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        PanelsWorld world(kLevel, c.goals);
        cGame game;
        startLevel(world);
        cGameAimPanel* aims = cGameAimPanel::getInstance();
        cStatusPanel::onAimButton(cStatusPanel::getInstance()->getAimButton());
        EXPECT_TRUE(aims->isShowing());
        settle(world);
        EXPECT_EQ(aims->getLevelName()->getText(), u"Meadow");
        for (size_t i = 0; i < cGameAimPanel::LINE_COUNT; ++i) {
            SCOPED_TRACE(i);
            cGameAimPanel::sLine* line = aims->getLine(i);
            if (i >= c.lines.size()) {
                EXPECT_FALSE(line->isVisible());
                continue;
            }
            const sLine& want = c.lines[i];
            EXPECT_TRUE(line->isVisible());
            EXPECT_EQ(line->getPictureName(), "goal_" + std::to_string(want.type) + ".png");
            EXPECT_EQ(line->name->getText(), u"Goal " + WString(std::to_string(want.type).c_str()));
            EXPECT_EQ(line->tick->isVisible(), want.met);
            EXPECT_EQ(line->present->isVisible(), !want.met);
            EXPECT_EQ(line->need->isVisible(), !want.met);
            EXPECT_EQ(line->div->isVisible(), !want.met);
            if (want.met) continue;
            EXPECT_EQ(line->present->getText(), want.present);
            EXPECT_EQ(line->need->getText(), want.need);
            EXPECT_FLOAT_EQ(line->div->getSize().x, line->need->getWidth() * want.widthRatio);
            EXPECT_FLOAT_EQ(line->div->getSize().y, 3);
        }
        // The lines sit one OffsetY apart under Aim's position.
        EXPECT_FLOAT_EQ(aims->getLine(0)->getPosition().y, 250);
        cGameAimPanel::onOkButton(aims->getOkButton());
        EXPECT_TRUE(game.getLevel()->isEnabled());
        EXPECT_TRUE(cStatusPanel::getInstance()->isEnabled());
    }
}

// The level's done flag keeps a goal met when its value falls again.
TEST(GoalsPanel, AMetGoalWhoseValueFallsStaysTicked) {
    PanelsWorld world(kLevel, "<G Type='0' Val='300'/>");
    cGame game;
    startLevel(world);
    cStatusPanel* hud = cStatusPanel::getInstance();
    hud->changeMoney(320);
    hud->changeMoney(10);
    cGameAimPanel* aims = cGameAimPanel::getInstance();
    aims->update();
    EXPECT_TRUE(aims->getLine(0)->tick->isOwnVisible());
    EXPECT_FALSE(aims->getLine(0)->present->isOwnVisible());
}

// The icon prototypes and records come from AimRecords in goal order.
TEST(GoalsPanel, RecordsAndIconPrototypesFollowTheGoalOrder) {
    PanelsWorld world(kLevel, "<G Type='0' Val='300'/>");
    cGame game;
    cGameAimPanel* aims = cGameAimPanel::getInstance();
    for (Int g : {0, 1, 45, 46, 56}) {
        const eGoal goal = static_cast<eGoal>(g);
        EXPECT_EQ(aims->getIconProto(goal).getPictureName(), "goal_" + std::to_string(g) + ".png");
        EXPECT_EQ(aims->getAimRecord(goal).icon.getPictureName(), "goal_" + std::to_string(g) + ".png");
        EXPECT_EQ(aims->getAimRecord(goal).name, u"Goal " + WString(std::to_string(g).c_str()));
    }
    EXPECT_THROW(aims->getIconProto(GOAL_COUNT), String);
    clearErrorTrace();
}

// A layout without Style or one of Aim's children, with too few goal
// records or a record without Name or Icon is refused with its reason.
TEST(GoalsPanel, BadLayoutsAreRefusedWithTheirReason) {
    PanelsWorld world(kLevel, "<G Type='0' Val='300'/>");
    cGame game;
    cGameAimPanel* aims = cGameAimPanel::getInstance();
    const std::string where = "\nvoid cGameAimPanel::loadXML";
    struct sCase {
        std::string layout;
        std::string error;
    } cases[] = {
        {"<PanelGameAim><StyleCommon Visible='1'/></PanelGameAim>", "Style"},
        {qvtest::aimPanelXml(qvtest::aimLinesXml("IconProto")), "Can't load icon proto"},
        {qvtest::aimPanelXml(qvtest::aimLinesXml("NameText")), "Can't load name"},
        {qvtest::aimPanelXml(qvtest::aimLinesXml("PresentText")), "Can't load present text"},
        {qvtest::aimPanelXml(qvtest::aimLinesXml("NeedText")), "Can't load need text"},
        {qvtest::aimPanelXml(qvtest::aimLinesXml("Div")), "Can't load div"},
        {qvtest::aimPanelXml(qvtest::aimLinesXml("Tick")), "Can't load tick"},
        {qvtest::aimPanelXml(qvtest::aimLinesXml("StarProtoEndless")), "Can't star proto"},
        {qvtest::aimPanelXml(qvtest::aimLinesXml("StarTextEndless")), "Can't star text"},
        {qvtest::aimPanelXml(qvtest::aimLinesXml(), qvtest::aimRecordsXml(56)),
         "Game/UI/PanelGameAim.xml: AimRecords has 56 records, 57 needed."},
        {qvtest::aimPanelXml(qvtest::aimLinesXml(), qvtest::aimRecordsXml(57, 12)),
         "Game/UI/PanelGameAim.xml: AimRecords record 12 has no Name."},
        {qvtest::aimPanelXml(qvtest::aimLinesXml(), "<AimRecords><R><Name>Money</Name></R></AimRecords>"),
         "Game/UI/PanelGameAim.xml: AimRecords has 1 records, 57 needed."},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.error);
        auto doc = qvtest::parseXML(c.layout);
        EXPECT_EQ(thrownText([&] { aims->loadXML(doc.get()); }), c.error + where);
        clearErrorTrace();
    }
    // Without Aim, or without AimRecords, the load ends quietly there.
    for (const std::string& layout : {qvtest::aimPanelXml("", ""), qvtest::aimPanelXml(qvtest::aimLinesXml(), "")}) {
        auto doc = qvtest::parseXML(layout);
        EXPECT_EQ(thrownText([&] { aims->loadXML(doc.get()); }), "(nothing thrown)");
    }
}

// A catalogue with a level of five goals is refused, naming the level.
TEST(GoalsPanel, ALevelWithMoreThanFourGoalsIsRefused) {
    qvtest::ShellInstallation shell;
    qvtest::writeCatalogues(shell, qvtest::catalogueXml(qvtest::levelXml("Name='Crowded'",
                                                                         "<Goals><G Type='1' Val='1'/><G Type='2' "
                                                                         "Val='1'/><G Type='3' Val='1'/><G Type='4' "
                                                                         "Val='1'/><G Type='5' Val='1'/></Goals>")));
    shell.start();
    cLevels levels;
    const std::string text = thrownText([&] { levels.loadXML(); });
    EXPECT_EQ(text.rfind("Level 0 (Crowded) has more than 4 goals.", 0), 0u) << text;
    clearErrorTrace();
}

// The start panel's texts: times as minutes and seconds, the plain prize and
// what each medal adds, the goal lines' icons and amounts; lines past the
// goals stay hidden; the best time with its player, or neither.
TEST(StartPanel, TextsComeFromTheLevelRecordAndTheBestTime) {
    struct sCase {
        const char* name;
        std::string level;
        cBestTimes::sResult best;
        const char16_t* gold;
        const char16_t* silver;
        const char16_t* prize;
        const char16_t* silverBonus;
        const char16_t* goldBonus;
    } cases[] = {
        {"plain",
         "Name='Meadow' GoldTime='100' SilverTime='160' Prize='100' SilverPrize='150' GoldPrize='250'",
         {u"Anne", 95},
         u"01:40",
         u"02:40",
         u"100",
         u"+50",
         u"+150"},
        {"no best name",
         "Name='Meadow' GoldTime='3725' SilverTime='65' Prize='1' SilverPrize='1' GoldPrize='1'",
         {u"", 95},
         u"62:05",
         u"01:05",
         u"1",
         u"+0",
         u"+0"},
        {"no best time",
         "Name='Meadow' GoldTime='59' SilverTime='600' Prize='7' SilverPrize='7' GoldPrize='8'",
         {u"Anne", 0},
         u"00:59",
         u"10:00",
         u"7",
         u"+0",
         u"+1"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        PanelsWorld world(c.level, "<G Type='2' Val='25'/><G Type='48' Val='3'/>");
        cBestTimes times;
        times.setResult(0, c.best);
        cGame game;
        cLevelStartPanel* start = cLevelStartPanel::getInstance();
        start->update();
        EXPECT_EQ(start->getLevelBonus()->getText(), c.prize);
        EXPECT_EQ(start->getSilverBonus()->getText(), c.silverBonus);
        EXPECT_EQ(start->getGoldBonus()->getText(), c.goldBonus);
        EXPECT_EQ(start->getGoldTile()->getText(), c.gold);
        EXPECT_EQ(start->getSilverTile()->getText(), c.silver);
        EXPECT_EQ(start->getLevelName()->getText(), u"Meadow");
        const bool set = !c.best.name.empty() && c.best.time != 0;
        EXPECT_EQ(start->getBestTime()->isOwnVisible(), set);
        if (set) {
            EXPECT_EQ(start->getBestTime()->getText(), u"01:35");
            EXPECT_EQ(start->getBestName()->getText(), u"Anne");
        }
        EXPECT_EQ(start->getLine(0).icon->getPictureName(), "goal_2.png");
        EXPECT_EQ(start->getLine(0).number->getText(), u"25");
        EXPECT_EQ(start->getLine(1).icon->getPictureName(), "goal_48.png");
        EXPECT_EQ(start->getLine(1).number->getText(), u"3");
        for (size_t i : {2u, 3u}) {
            EXPECT_FALSE(start->getLine(i).icon->isOwnVisible());
            EXPECT_FALSE(start->getLine(i).cross->isOwnVisible());
            EXPECT_FALSE(start->getLine(i).number->isOwnVisible());
        }
        EXPECT_FLOAT_EQ(start->getLine(1).icon->getPosition().y, 326 + 24);
    }
}

// After the drop-in, line k fades in from k x 0.3 s to k x 0.3 + 0.2 s; the
// lines are all shown in the first frame after the last one's end. OK
// during the fade completes every line in the next frame; the next OK
// starts the level and the panel leaves.
TEST(StartPanel, GoalLinesFadeInOneAfterTheOtherAndOkCompletesThenStarts) {
    const std::string goals = "<G Type='2' Val='25'/><G Type='48' Val='3'/><G Type='0' Val='900'/>";
    struct sStep {
        Float time;
        Float alpha[3];  // -1: hidden
        bool allShown;
    } steps[] = {
        {0.1f, {0.5f, -1, -1}, false}, {0.2f, {1, -1, -1}, false}, {0.4f, {1, 0.5f, -1}, false},
        {0.7f, {1, 1, 0.5f}, false},   {0.82f, {1, 1, 1}, true},
    };
    PanelsWorld world(kLevel, goals);
    cGame game;
    cLevelStartPanel* start = cLevelStartPanel::getInstance();
    int frames = 0;
    while (!(start->isVisible() && start->isIdle()) && frames++ < 200) world.shell.frame();
    ASSERT_TRUE(start->isIdle());
    for (const sStep& s : steps) {
        SCOPED_TRACE(s.time);
        while (start->getLineTime() < s.time - 1e-4f && frames++ < 400) world.shell.frame();
        for (size_t k = 0; k < 3; ++k) {
            const cLevelStartPanel::sLine& line = start->getLine(k);
            EXPECT_EQ(line.icon->isOwnVisible(), s.alpha[k] >= 0) << k;
            EXPECT_EQ(line.number->isOwnVisible(), s.alpha[k] >= 0) << k;
            EXPECT_EQ(line.cross->isOwnVisible(), s.alpha[k] >= 0) << k;
            if (s.alpha[k] >= 0) {
                EXPECT_NEAR(line.number->getAlpha(), s.alpha[k], 1e-3f) << k;
            }
        }
        EXPECT_EQ(start->isAllLinesShown(), s.allShown);
    }
    EXPECT_FALSE(start->getLine(3).icon->isOwnVisible());
    EXPECT_FALSE(game.getLevel()->isStarted());
    cLevelStartPanel::onOkButton(start->getOkButton());
    EXPECT_TRUE(game.getLevel()->isStarted());
    EXPECT_TRUE(start->isHiding());
    world.shell.frames(10);
    EXPECT_FALSE(start->isVisible());
    EXPECT_TRUE(cStatusPanel::getInstance()->isEnabled());
}

TEST(StartPanel, OkDuringTheFadeCompletesTheLinesAndASecondOkStartsTheLevel) {
    PanelsWorld world(kLevel,
                      "<G Type='2' Val='25'/><G Type='48' Val='3'/><G Type='0' Val='900'/>"
                      "<G Type='9' Val='4'/>");
    cGame game;
    cLevelStartPanel* start = cLevelStartPanel::getInstance();
    int frames = 0;
    while (!(start->isVisible() && start->isIdle()) && frames++ < 200) world.shell.frame();
    while (start->getLineTime() < 0.1f - 1e-4f && frames++ < 400) world.shell.frame();
    EXPECT_FALSE(start->getLine(1).icon->isOwnVisible());
    cLevelStartPanel::onOkButton(start->getOkButton());
    EXPECT_FALSE(game.getLevel()->isStarted());
    EXPECT_FALSE(start->isHiding());
    world.shell.frame();
    EXPECT_TRUE(start->isAllLinesShown());
    for (size_t k = 0; k < cLevelStartPanel::LINE_COUNT; ++k) {
        EXPECT_TRUE(start->getLine(k).icon->isOwnVisible()) << k;
        EXPECT_FLOAT_EQ(start->getLine(k).icon->getAlpha(), 1) << k;
    }
    cLevelStartPanel::onOkButton(start->getOkButton());
    EXPECT_TRUE(game.getLevel()->isStarted());
    EXPECT_TRUE(start->isHiding());
    // A third press while it leaves does nothing more.
    cLevelStartPanel::onOkButton(start->getOkButton());
    EXPECT_TRUE(start->isHiding());
}

// Options and Help hand over and come back to the menu; a question's No
// brings the menu back with its drop-in; while the menu moves its buttons
// do nothing.
TEST(PauseMenu, OptionsHelpAndNoComeBackToTheMenu) {
    PanelsWorld world(kLevel, "<G Type='0' Val='900'/>");
    cGame game;
    startLevel(world);
    cGameMenu* menu = cGameMenu::getInstance();
    cOptions* options = cOptions::getInstance();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->getParent(), &game);
    EXPECT_EQ(menu->getQuestionText(), u"Leave the level?");
    const auto open = [&] {
        cStatusPanel::onMenuButton(cStatusPanel::getInstance()->getMenuButton());
        EXPECT_TRUE(menu->isShowing());
        // Still dropping in: no button acts yet.
        cGameMenu::onOptionsButton(menu->getOptionsButton());
        cGameMenu::onResumeButton(menu->getResumeButton());
        EXPECT_TRUE(menu->isShowing());
        settle(world);
    };

    open();
    const Float stood = game.getLevel()->getLevelTime();
    cGameMenu::onOptionsButton(menu->getOptionsButton());
    EXPECT_TRUE(menu->isHiding());
    EXPECT_TRUE(options->isShowing());
    settle(world);
    cOptions::onOkButton(&options->getOkButton());
    EXPECT_TRUE(menu->isShowing());
    settle(world);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(options->isVisible());

    cGameMenu::onHelpButton(menu->getHelpButton());
    cRoundHelp* help = cRoundHelp::getInstance();
    EXPECT_TRUE(help->isEnabled());
    settle(world, 40);
    EXPECT_FALSE(menu->isVisible());
    cRoundHelp::onOkButon(help->getOkButton());
    EXPECT_FALSE(help->isEnabled());
    EXPECT_TRUE(menu->isShowing());
    settle(world, 40);

    for (cView* button : {static_cast<cView*>(menu->getMapButton()), static_cast<cView*>(menu->getMainMenuButton()),
                          static_cast<cView*>(menu->getRestartButton())}) {
        if (button == menu->getRestartButton())
            cGameMenu::onRestart(button);
        else
            cGameMenu::onButtonToYesNoDialog(button);
        cYesNoPanel* question = menu->getQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->getQuestion()->getText(), u"Leave the level?");
        EXPECT_EQ(question->getParent(), &game);
        // A second question is not asked while one is open.
        cGameMenu::onRestart(menu->getRestartButton());
        EXPECT_EQ(menu->getQuestion(), question);
        settle(world);
        cYesNoPanel::onButton(question->getNoButton());
        EXPECT_EQ(menu->getQuestion(), nullptr);
        EXPECT_TRUE(menu->isShowing());
        settle(world);
    }
    EXPECT_FALSE(game.isLoopFinished());
    EXPECT_FLOAT_EQ(game.getLevel()->getLevelTime(), stood);
    cGameMenu::onResumeButton(menu->getResumeButton());
    settle(world);
    EXPECT_GT(game.getLevel()->getLevelTime(), stood);
}

// Leaving a level that will not be saved (the one saved before could not be
// read now, and is held) is not said to keep the farm; a restart, or a level
// that will be saved, asks the usual question.
TEST(PauseMenu, TheLeaveQuestionSaysKeptOnlyOfALevelThatIsSaved) {
    std::string menuXml = qvtest::PANELS_MENU_XML;
    const std::string unsaved = "<ExitUnsavedGameString>Leave? It is not saved.</ExitUnsavedGameString>";
    menuXml.insert(menuXml.find("<ResumeButton"), unsaved);
    PanelsWorld world(kLevel, "<G Type='0' Val='900'/>", {{"Game/UI/GameMenu.xml", menuXml}});
    cGame game;
    startLevel(world);
    cGameMenu* menu = cGameMenu::getInstance();
    const struct {
        bool noSave;
        bool restart;
        const char16_t* question;
    } cases[] = {
        {false, false, u"Leave the level?"},
        {true, false, u"Leave? It is not saved."},
        {true, true, u"Leave the level?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.noSave) + " " + std::to_string(c.restart));
        game.getLevel()->setNoSave(c.noSave);
        cStatusPanel::onMenuButton(cStatusPanel::getInstance()->getMenuButton());
        settle(world);
        if (c.restart)
            cGameMenu::onRestart(menu->getRestartButton());
        else
            cGameMenu::onButtonToYesNoDialog(menu->getMapButton());
        cYesNoPanel* question = menu->getQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->getQuestion()->getText(), c.question);
        settle(world);
        cYesNoPanel::onButton(question->getNoButton());
        settle(world);
        cGameMenu::onResumeButton(menu->getResumeButton());
        settle(world);
    }
}

// Next and Prev over three pages; the help opens again on the page where it
// was closed.
TEST(PagedHelp, NextAndPrevFollowThePageAndReopeningKeepsIt) {
    const std::string page =
        "<P><Pictures><A Visible='1' Picture='p.png'/></Pictures><Texts><T Visible='1'/></Texts></P>";
    PanelsWorld world(kLevel, "",
                      {{"Game/UI/Help.xml",
                        "<Help><OkButton Visible='1' Enable='1'/><NextButton "
                        "Visible='1' Enable='1'/><PrevButton Visible='1' "
                        "Enable='1'/><Pages>" +
                            page + page + page + "</Pages></Help>"}});
    cGame game;
    cRoundHelp* help = cRoundHelp::getInstance();
    ASSERT_EQ(help->getPages().size(), 3u);
    EXPECT_EQ(help->getPages()[0]->getChildren().size(), 2u);
    struct sStep {
        bool next;
        UInt page;
        bool nextShown, prevShown;
    } steps[] = {
        {true, 1, true, true},   {true, 2, false, true}, {false, 1, true, true},
        {false, 0, true, false}, {true, 1, true, true},  {true, 2, false, true},
    };
    EXPECT_TRUE(help->getNextButton()->isOwnVisible());
    EXPECT_FALSE(help->getPrevButton()->isOwnVisible());
    for (const sStep& s : steps) {
        SCOPED_TRACE(s.page);
        if (s.next)
            cRoundHelp::onNextButton(help->getNextButton());
        else
            cRoundHelp::onPrevButton(help->getPrevButton());
        EXPECT_EQ(help->getCurrentPage(), s.page);
        for (UInt p = 0; p < 3; ++p) EXPECT_EQ(help->getPages()[p]->isOwnVisible(), p == s.page) << p;
        EXPECT_EQ(help->getNextButton()->isOwnVisible(), s.nextShown);
        EXPECT_EQ(help->getPrevButton()->isOwnVisible(), s.prevShown);
    }
    cGameMenu* menu = cGameMenu::getInstance();
    menu->startShowing();
    settle(world);
    cGameMenu::onHelpButton(menu->getHelpButton());
    settle(world, 40);
    cRoundHelp::onOkButon(help->getOkButton());
    settle(world, 40);
    cGameMenu::onHelpButton(menu->getHelpButton());
    EXPECT_EQ(help->getCurrentPage(), 2u);
    EXPECT_TRUE(help->getPages()[2]->isOwnVisible());
    EXPECT_FALSE(help->getNextButton()->isOwnVisible());
}

// Fewer than two pages: nothing to leaf to, Next and Prev stay hidden and
// pressing them changes nothing.
TEST(PagedHelp, OneOrNoPageHidesNextAndPrev) {
    for (const std::string pages : {"<Pages><P/></Pages>", "<Pages/>", ""}) {
        SCOPED_TRACE(pages);
        PanelsWorld world(kLevel, "",
                          {{"Game/UI/Help.xml",
                            "<Help><OkButton Visible='1' Enable='1'/><NextButton Visible='1' "
                            "Enable='1'/><PrevButton Visible='1' Enable='1'/>" +
                                pages + "</Help>"}});
        cGame game;
        cRoundHelp* help = cRoundHelp::getInstance();
        EXPECT_FALSE(help->getNextButton()->isOwnVisible());
        EXPECT_FALSE(help->getPrevButton()->isOwnVisible());
        cRoundHelp::onNextButton(help->getNextButton());
        cRoundHelp::onPrevButton(help->getPrevButton());
        EXPECT_EQ(help->getCurrentPage(), 0u);
        if (!help->getPages().empty()) {
            EXPECT_TRUE(help->getPages()[0]->isOwnVisible());
        }
    }
}
