// The level screen: it starts covered, the start panel drops in once the
// fade is down to 0.3, the clock stands until the panel's OK, and the exit
// fades out before the switcher may go on.
#include <gtest/gtest.h>

#include <string>

#include "Common/YesNoPanel.h"
#include "Game/level/Game.h"
#include "Game/hud/AimButton.h"
#include "Game/hud/AirMinimap.h"
#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/scenery/GameBack.h"
#include "Game/panels/GameMenu.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/panels/RoundHelp.h"
#include "Game/hud/ShipMinimap.h"
#include "Game/panels/UpgradePanel.h"
#include "Game/level/Level.h"
#include "Game/ProductionFixtures.h"
#include "Game/LevelFixtures.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Depot.h"
#include "Game/goods/Product.h"
#include "Game/buildings/House.h"
#include "Game/buildings/UpgradeButton.h"
#include "Storage.h"
#include "Common/GameMode.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "system/Serialize.h"
#include "shell/ShellSupport.h"
#include "support/Thrown.h"
#include "system/FileManager.h"
#include "system/Profile.h"
#include "system/ErrorLog.h"
#include "Game/level/SavedLevel.h"
#include "system/keeper/UserFileKeeper.h"
#include "platform/messagebox/MessageBox.h"
#include "system/PlayerNotice.h"
#include "platform/filesystem/FileSystem.h"
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using namespace Engine;
using qvtest::ShellInstallation;

namespace {

const char* const GAME_XML =
    "<Game><EnemyFallPositions><P position='400 300'/></EnemyFallPositions><FadeEffect Visible='1' Enable='1' Picture='Game/fade.png' position='400 300' size='800 600'/>"
    "<Music><w0 Mus=''/></Music>"
    "<w0><MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' "
    "CutBottomRight='700 550' CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' CutBottomRight='680 530' "
    "CutBottomLeft='120 530'/><StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame></w0></Game>";

const char* const START_PANEL =
    "<PanelLevelStart><Style Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' "
    "size='400 300'/><OkButton Visible='1' Enable='1' Picture='Common/button.png' position='400 390' "
    "size='160 48'/></PanelLevelStart>";

const char* const GAME_MENU =
    "<GameMenu><Style Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' size='400 300'/>"
    "<ResumeButton Visible='1' Enable='1' Picture='Common/button.png' position='400 200' size='160 48'/>"
    "<RestartButton Visible='1' Enable='1' Picture='Common/button.png' position='400 260' size='160 48'/>"
    "<MapButton Visible='1' Enable='1' Picture='Common/button.png' position='400 320' size='160 48'/>"
    "<MainMenuButton Visible='1' Enable='1' Picture='Common/button.png' position='400 380' size='160 48'/>"
    "<HelpButton Visible='1' Enable='1' Picture='Common/button.png' position='400 440' size='160 48'/>"
    "</GameMenu>";

const char* const YES_NO =
    "<PanelYesNo><StyleCommon Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' size='400 300'/>"
    "<YesButton Visible='1' Enable='1' Picture='Common/button.png' position='310 380' size='160 48'/>"
    "<NoButton Visible='1' Enable='1' Picture='Common/button.png' position='490 380' size='160 48'/></PanelYesNo>";

struct GameWorld {
    explicit GameWorld(const std::string& _game = GAME_XML, const std::string& _children = "") {
        qvtest::writeCatalogues(
            shell, qvtest::catalogueXml(
                       qvtest::levelXml("Name='Meadow' StartMoney='210' GoldTime='100' SilverTime='160'", _children)));
        shell.data("Game.xml", _game);
        shell.data("Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>");
        // The Houses entries of a level put the house kind on the field.
        shell.data("Game/Houses/w0/MeltHouse.xml", qvtest::productionHouseXml());
        shell.data("Game/UI/PanelLevelStart.xml", START_PANEL);
        shell.data("Game/UI/GameMenu.xml", GAME_MENU);
        shell.data("Common/PanelYesNo.xml", YES_NO);
        qvtest::writeLevelScreenLayouts(shell);
        shell.start();
        cProfile::clearProps();
        levels.loadXML();
        // The finish panel's bonus effects are particle effects.
        setPyroLibrary(&particles);
    }
    ~GameWorld() {
        setPyroLibrary(nullptr);
        isStoryMode = false;
        cProfile::clearProps();
    }
    ShellInstallation shell;
    cLevels levels;
    platform::cNullParticleLibrary particles{std::make_shared<platform::cParticleCallLog>()};
};

// Frames until a continued level's farm has fallen in: its clock runs on
// from then.
void landFarm(GameWorld& _world) {
    const cLevel* level = cLevel::getInstance();
    ASSERT_NE(level, nullptr);
    for (int frame = 0; frame < 400 && level->isFallingIn(); ++frame) _world.shell.frame();
    ASSERT_FALSE(level->isFallingIn()) << "the farm did not land";
}

TEST(GameScreen, StartsCoveredDropsTheStartPanelAtAlphaPoint3AndRunsTheClockAfterOk) {
    for (Bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "normal");
        GameWorld world;
        isStoryMode = story;
        cGame game;
        cLevelStartPanel* panel = cLevelStartPanel::getInstance();
        ASSERT_NE(panel, nullptr);
        EXPECT_FLOAT_EQ(game.getFade()->getCurrent(), 1.0f);
        EXPECT_TRUE(game.isStartPanelPending());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), 210u);
        EXPECT_FALSE(game.isIdle());

        // The screen looks at its fade before the fade steps in a frame (it
        // was made first), so the panel drops in the frame after the one
        // that took the fade to 0.3 or below: the frame before that one
        // began above 0.3.
        Float before = game.getFade()->getCurrent();
        Float earlier = before;
        int frames = 0;
        while (game.isStartPanelPending() && frames < 200) {
            earlier = before;
            before = game.getFade()->getCurrent();
            world.shell.frame();
            ++frames;
        }
        ASSERT_FALSE(game.isStartPanelPending());
        EXPECT_LE(before, cGame::START_PANEL_ALPHA);
        EXPECT_GT(earlier, cGame::START_PANEL_ALPHA);
        EXPECT_TRUE(panel->isShowing());
        EXPECT_TRUE(panel->isVisible());

        // The clock stands while the panel waits.
        world.shell.frames(60);
        EXPECT_FALSE(game.getLevel()->isStarted());
        EXPECT_FLOAT_EQ(game.getLevel()->getLevelTime(), 0);
        EXPECT_TRUE(game.isIdle());

        cLevelStartPanel::onOkButton(panel->getOkButton());
        EXPECT_TRUE(game.getLevel()->isStarted());
        world.shell.frames(30);
        EXPECT_GT(game.getLevel()->getLevelTime(), 0);
        EXPECT_EQ(game.getLevel()->getMedal(), 0);
        EXPECT_FALSE(panel->isVisible());
    }
}

// exitLevel hands the result over and fades out; the switcher waits for
// the fade (isIdle false meanwhile). Only 3 sets no-save.
TEST(GameScreen, ExitLevelFadesOutWithItsResult) {
    for (Int result : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(result);
        GameWorld world;
        cGame game;
        world.shell.frames(40);
        cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
        // The panel leaves meanwhile.
        EXPECT_FALSE(game.isIdle());
        world.shell.frames(20);
        ASSERT_TRUE(game.isIdle());
        game.exitLevel(result);
        EXPECT_TRUE(game.isLoopFinished());
        EXPECT_EQ(game.getLoopResult(), result);
        EXPECT_EQ(game.getLevel()->isNoSave(), result == 3);
        EXPECT_FALSE(game.isIdle());
        const Float time = game.getLevel()->getLevelTime();
        world.shell.frames(3);
        EXPECT_FALSE(game.isIdle());
        // The level stopped with the exit.
        EXPECT_FLOAT_EQ(game.getLevel()->getLevelTime(), time);
        world.shell.frames(20);
        EXPECT_TRUE(game.isIdle());
        EXPECT_FLOAT_EQ(game.getFade()->getCurrent(), 1.0f);
    }
}

TEST(GameScreen, ASecondScreenAndAMissingMusicTagAreRefused) {
    {
        GameWorld world;
        cGame game;
        EXPECT_EQ(qvtest::thrownText([] { cGame second; }), "Object already exist.");
        EXPECT_EQ(cGame::getInstance(), &game);
        EXPECT_EQ(game.getMusic(), nullptr);
    }
    GameWorld world(
        "<Game><EnemyFallPositions><P position='400 300'/></EnemyFallPositions><FadeEffect/><w0><MovingZone OutsideRect='0 0 10 10' CutTopRight='10 0' CutBottomRight='10 10' "
        "CutBottomLeft='0 10'/><GrassZone OutsideRect='0 0 10 10' CutTopRight='10 0' CutBottomRight='10 10' "
        "CutBottomLeft='0 10'/><StandartGame><Products/></StandartGame></w0></Game>");
    EXPECT_EQ(qvtest::thrownText([] { cGame game; }), "Can't load music tag.\ncGame::loadXML\ncGame::cGame()");
    EXPECT_EQ(cGame::getInstance(), nullptr);
    EXPECT_EQ(cLevel::getInstance(), nullptr);
    EXPECT_EQ(cStatusPanel::getInstance(), nullptr);
}

// The game menu stops the level while open; its choices end the screen
// after a yes, a restart without saving and without the saved level.
TEST(GameScreen, TheGameMenuAsksThenLeavesOrRestarts) {
    struct sCase {
        const char* name;
        bool story;
        bool answer;
        Int result;  // 0: the screen goes on
        bool noSave;
    } cases[] = {
        {"main menu", false, true, 1, false}, {"map", false, true, 2, false},      {"restart", false, true, 3, true},
        {"restart", true, true, 4, true},     {"restart", false, false, 0, false}, {"continue", false, true, 0, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.story ? " story" : "") + (c.answer ? "" : " no"));
        GameWorld world;
        isStoryMode = c.story;
        cProfile profile(u"Anne");
        profile.createProfile();
        cGame game;
        // Entering the level used up any saved state; this one stands for
        // the state a leave would write.
        const String saved = cLevel::makeStoredLevelFullFileName(c.story);
        EXPECT_FALSE(cLevel::isSavedStateExist(c.story));
        iFileManager::getInstance()->writeFile(saved, "x", 1);
        world.shell.frames(40);
        cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
        world.shell.frames(20);
        cGameMenu* menu = cGameMenu::getInstance();
        ASSERT_NE(menu, nullptr);
        cStatusPanel::onMenuButton(cStatusPanel::getInstance()->getMenuButton());
        EXPECT_FALSE(game.getLevel()->isEnabled());
        world.shell.frames(20);
        const std::string name = c.name;
        if (name == "main menu") cGameMenu::onButtonToYesNoDialog(menu->getMainMenuButton());
        if (name == "map") cGameMenu::onButtonToYesNoDialog(menu->getMapButton());
        if (name == "restart") cGameMenu::onRestart(menu->getRestartButton());
        if (name == "continue") cGameMenu::onResumeButton(menu->getResumeButton());
        if (name != "continue") {
            ASSERT_NE(menu->getQuestion(), nullptr);
            EXPECT_FALSE(game.isLoopFinished());
            cYesNoPanel* question = menu->getQuestion();
            cYesNoPanel::onButton(c.answer ? static_cast<cView*>(question->getYesButton())
                                           : static_cast<cView*>(question->getNoButton()));
            EXPECT_EQ(menu->getQuestion(), nullptr);
        }
        world.shell.frames(20);
        EXPECT_EQ(game.isLoopFinished(), c.result != 0);
        if (c.result) {
            EXPECT_EQ(game.getLoopResult(), c.result);
        }
        EXPECT_EQ(game.getLevel()->isNoSave(), c.noSave);
        EXPECT_EQ(cLevel::isSavedStateExist(c.story), !c.noSave);
        if (name == "continue") {
            EXPECT_TRUE(game.getLevel()->isEnabled());
        }
    }
}

// Plays a new level up to its running clock.
void startLevel(GameWorld& _world) {
    _world.shell.frames(40);
    cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
    _world.shell.frames(20);
}

// The HUD: money as digits and in the mode's profile key, the level time
// (drawn at once, even at 0), the time limit of the medal still reachable
// in its colour, and the money arrow that fades for 3 s or goes with the
// next change of money.
TEST(GameScreen, TheHudShowsMoneyTimeAndTheReachableMedal) {
    for (Bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "normal");
        GameWorld world;
        isStoryMode = story;
        cGame game;
        cStatusPanel* hud = cStatusPanel::getInstance();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->getParent(), &game);
        EXPECT_EQ(hud->getMoneyText()->getText(), u"210");
        EXPECT_EQ(cProfile::getULong(story ? u"s_Money" : u"Money"), 210u);
        EXPECT_EQ(cProfile::getInt(u"LastDoneGoal"), -1);
        EXPECT_EQ(hud->getTimeText()->getText(), u"00:00");
        EXPECT_FALSE(hud->isEnabled());  // until the start panel's OK

        startLevel(world);
        EXPECT_TRUE(hud->isEnabled());
        EXPECT_EQ(hud->getTimeText()->getText(), formatTime(game.getLevel()->getLevelTime()));
        EXPECT_EQ(hud->getShownMedal(), 0);
        EXPECT_TRUE(hud->getPerfectTimeText()->isVisible());
        EXPECT_EQ(hud->getPerfectTimeText()->getText(), formatTime(100));
        EXPECT_EQ(hud->getPerfectTimeText()->getColor().toARGB(), 0xFFB8860Bu);

        struct sMedal {
            Int medal;
            bool shown;
            Float limit;
            UInt color;
        } medals[] = {{1, true, 160, 4286083228u}, {2, false, 0, 0}, {7, false, 0, 0}, {0, true, 100, 0xFFB8860Bu}};
        for (const sMedal& m : medals) {
            SCOPED_TRACE(m.medal);
            hud->updateLevelResult(m.medal);
            EXPECT_EQ(hud->getPerfectTimeText()->isVisible(), m.shown);
            EXPECT_EQ(hud->getPerfectPicture()->isVisible(), m.shown);
            if (m.shown) {
                EXPECT_EQ(hud->getPerfectTimeText()->getText(), formatTime(m.limit));
                EXPECT_EQ(hud->getPerfectTimeText()->getColor().toARGB(), m.color);
            }
        }

        hud->changeMoney(1234567);
        EXPECT_EQ(hud->getMoneyText()->getText(), u"1234567");
        EXPECT_EQ(cProfile::getULong(story ? u"s_Money" : u"Money"), 1234567u);

        hud->showMoneyPointer();
        EXPECT_TRUE(hud->getMoneyArrow()->isVisible());
        hud->changeMoney(hud->getMoney());
        EXPECT_FALSE(hud->getMoneyArrow()->isVisible());
        hud->showMoneyPointer();
        world.shell.frames(10);
        EXPECT_TRUE(hud->getMoneyArrow()->isVisible());
        EXPECT_LT(hud->getMoneyArrow()->getAlpha(), 1.3f);
        world.shell.frames(400);
        EXPECT_FALSE(hud->getMoneyArrow()->isVisible());
    }
}

TEST(GameScreen, TheHudNeedsItsStyleAndPerfectTimeText) {
    for (const char* layout :
         {"<PanelStatus><PerfectTimeText/></PanelStatus>", "<PanelStatus><Style/></PanelStatus>"}) {
        SCOPED_TRACE(layout);
        GameWorld world;
        world.shell.data("Game/UI/PanelStatus.xml", layout);
        const std::string text = qvtest::thrownText([] { cGame game; });
        const bool styled = std::string(layout).find("Style") != std::string::npos;
        EXPECT_EQ(text.rfind(styled ? "PerfectTimeText\n" : "Style\n", 0), 0u) << text;
        EXPECT_EQ(cStatusPanel::getInstance(), nullptr);
        EXPECT_EQ(cLevel::getInstance(), nullptr);
        EXPECT_EQ(cGameAimPanel::getInstance(), nullptr);
    }
}

// The menu button (and Escape, bound while the HUD is enabled) and the
// goals button stop the level and the HUD; the panels give them back.
TEST(GameScreen, TheHudOpensTheGameMenuAndTheGoalsPanel) {
    GameWorld world;
    cGame game;
    cStatusPanel* hud = cStatusPanel::getInstance();
    cGameMenu* menu = cGameMenu::getInstance();
    cGameAimPanel* aims = cGameAimPanel::getInstance();
    ASSERT_NE(aims, nullptr);
    startLevel(world);
    EXPECT_TRUE(game.isAwardAllow());

    cStatusPanel::onEscape(hud->getMenuButton());
    EXPECT_TRUE(menu->isShowing());
    EXPECT_FALSE(hud->isEnabled());
    EXPECT_FALSE(game.getLevel()->isEnabled());
    world.shell.frames(20);
    cGameMenu::onResumeButton(menu->getResumeButton());
    EXPECT_TRUE(hud->isEnabled());
    EXPECT_TRUE(game.getLevel()->isEnabled());
    world.shell.frames(20);
    EXPECT_FALSE(menu->isVisible());

    cStatusPanel::onAimButton(hud->getAimButton());
    EXPECT_TRUE(aims->isShowing());
    EXPECT_FALSE(game.isIdle());
    EXPECT_FALSE(game.isAwardAllow());
    EXPECT_FALSE(hud->isEnabled());
    const Float time = game.getLevel()->getLevelTime();
    world.shell.frames(20);
    EXPECT_FLOAT_EQ(game.getLevel()->getLevelTime(), time);
    cGameAimPanel::onOkButton(aims->getOkButton());
    EXPECT_TRUE(hud->isEnabled());
    EXPECT_TRUE(game.getLevel()->isEnabled());
    world.shell.frames(20);
    EXPECT_FALSE(aims->isVisible());
    EXPECT_GT(game.getLevel()->getLevelTime(), time);
}

// The level's other views: the backdrop of world 0, the three trip strips
// on their paths and never active, the help's pages, the trade screens that
// give the level back, and the finish panel's OK for the map.
TEST(GameScreen, TheLevelsViewsLoadTheirLayouts) {
    GameWorld world;
    cGame game;
    ASSERT_NE(game.getBack(), nullptr);
    EXPECT_EQ(game.getBack()->getParent(), &game);
    EXPECT_TRUE(game.getBack()->getBackground()->isVisible());

    cCarMinimap* car = cCarMinimap::getInstance();
    cAirMinimap* air = cAirMinimap::getInstance();
    ASSERT_NE(car, nullptr);
    ASSERT_NE(air, nullptr);
    ASSERT_NE(cShipMinimap::getInstance(), nullptr);
    EXPECT_EQ(car->getParent(), game.getLevel());
    EXPECT_FALSE(car->isTripActive());
    EXPECT_FALSE(air->isTripActive());
    EXPECT_FLOAT_EQ(car->getTripTime(), 3);
    EXPECT_FLOAT_EQ(air->getDropRadius(), 0);
    // Farm (20, 580) to market (220, 580), 12 apart: out above, back below.
    struct sPoint {
        cTripStrip* strip;
        Int index;
        Vector2 at;
    } points[] = {{car, 0, {20, 586}},  {car, 1, {220, 586}}, {car, 2, {20, 574}},
                  {car, 3, {220, 574}}, {air, 0, {305, 580}}, {air, 1, {305, 480}}};
    for (const sPoint& p : points) {
        EXPECT_FLOAT_EQ(p.strip->getPathPoint(p.index).x, p.at.x) << p.index;
        EXPECT_FLOAT_EQ(p.strip->getPathPoint(p.index).y, p.at.y) << p.index;
    }
    EXPECT_FALSE(car->getToMarket()->isVisible());

    cRoundHelp* help = cRoundHelp::getInstance();
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->getPages().size(), 3u);
    // The game menu's Help hands over to the help.
    cGameMenu* menu = cGameMenu::getInstance();
    menu->startShowing();
    world.shell.frames(20);
    cGameMenu::onHelpButton(menu->getHelpButton());
    EXPECT_TRUE(menu->isHiding());
    EXPECT_TRUE(help->isEnabled());
    world.shell.frames(60);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(help->getPrevButton()->isVisible());
    cRoundHelp::onNextButton(help->getNextButton());
    cRoundHelp::onNextButton(help->getNextButton());
    cRoundHelp::onNextButton(help->getNextButton());  // the last page stays
    EXPECT_EQ(help->getCurrentPage(), 2u);
    EXPECT_FALSE(help->getNextButton()->isVisible());
    EXPECT_TRUE(help->getPages()[2]->isVisible());
    EXPECT_FALSE(help->getPages()[0]->isVisible());
    cRoundHelp::onPrevButton(help->getPrevButton());
    EXPECT_EQ(help->getCurrentPage(), 1u);
    EXPECT_TRUE(help->getNextButton()->isVisible());
    cRoundHelp::onOkButon(help->getOkButton());
    EXPECT_FALSE(help->isEnabled());
    EXPECT_TRUE(menu->isShowing());
    world.shell.frames(40);
    cGameMenu::onResumeButton(cGameMenu::getInstance()->getResumeButton());
    world.shell.frames(20);

    startLevel(world);
    cCarScreen* screen = cCarScreen::getInstance();
    ASSERT_NE(screen, nullptr);
    screen->open();
    EXPECT_TRUE(screen->isEnabled());
    world.shell.frames(60);
    EXPECT_FALSE(game.getLevel()->isVisible());
    cCarScreen::onOkButton(screen->getOkButton());
    EXPECT_FALSE(screen->isEnabled());
    world.shell.frames(60);
    EXPECT_TRUE(game.getLevel()->isVisible());
    EXPECT_TRUE(game.getLevel()->isEnabled());
    EXPECT_FALSE(screen->isVisible());

    cLevelFinishPanel* finish = cLevelFinishPanel::getInstance();
    ASSERT_NE(finish, nullptr);
    EXPECT_FALSE(finish->isVisible());
    EXPECT_FLOAT_EQ(finish->getFlowTime(), 1.5f);
    finish->startShowing();
    EXPECT_TRUE(finish->isVisible());
    EXPECT_FALSE(finish->isFinishedPresenting());
    // The first OK finishes the counting, the second leaves.
    cLevelFinishPanel::onOkButton(finish->getOkButton());
    EXPECT_TRUE(finish->isFinishedPresenting());
    EXPECT_FALSE(game.isLoopFinished());
    cLevelFinishPanel::onOkButton(finish->getOkButton());
    EXPECT_TRUE(game.isLoopFinished());
    EXPECT_EQ(game.getLoopResult(), 2);
}

// The upgrade panel shows each TechAward pair from its own layout, the
// earlier content gone; the OK after the last pair ends for the map.
TEST(GameScreen, TheUpgradePanelShowsEachPairThenEndsForTheMap) {
    GameWorld world(GAME_XML, "<TechAward><A Type='3' Upgrade='1'/><A Type='7' Upgrade='2'/></TechAward>");
    cGame game;
    startLevel(world);
    cUpgradePanel* panel = cUpgradePanel::getInstance();
    ASSERT_NE(panel, nullptr);
    panel->startShowing();
    panel->showUpgrade(0);
    EXPECT_FALSE(game.isIdle());
    EXPECT_EQ(panel->getEntryType(), 3);
    EXPECT_EQ(panel->getContent()->getPictureName(), "g3u1.png");
    world.shell.frames(20);
    cUpgradePanel::onOkButton(panel->getOkButton());
    EXPECT_EQ(panel->getCurrentEntry(), 1u);
    EXPECT_EQ(panel->getEntryUpgrade(), 2);
    EXPECT_EQ(panel->getContent()->getPictureName(), "g7u2.png");
    EXPECT_FALSE(game.isLoopFinished());
    cUpgradePanel::onOkButton(panel->getOkButton());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(game.isLoopFinished());
    EXPECT_EQ(game.getLoopResult(), 2);
}

TEST(GameScreen, AnUpgradePairWithoutItsLayoutIsNamed) {
    GameWorld world(GAME_XML, "<TechAward><A Type='4' Upgrade='1'/></TechAward>");
    cGame game;
    // The pair is named in the log and the panel shows it empty.
    const std::string text = qvtest::thrownText([] { cUpgradePanel::getInstance()->showUpgrade(0); });
    EXPECT_EQ(text, "(nothing thrown)");
    EXPECT_EQ(cUpgradePanel::getInstance()->getEntryType(), 4);
    const std::string log = world.shell.inst.errorLog();
    EXPECT_NE(log.find("Style/g4/u1"), std::string::npos) << log;
}

}  // namespace

namespace {

// Costs of the depot (item 4) and the Melt house (item 7): money, Stone, Wood.
const char* const COSTED_GAME_XML =
    "<Game><EnemyFallPositions><P position='400 300'/></EnemyFallPositions><FadeEffect Visible='1' Enable='1' Picture='Game/fade.png' position='400 300' size='800 600'/>"
    "<Music><w0 Mus=''/></Music>"
    "<w0><MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' "
    "CutBottomRight='700 550' CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' CutBottomRight='680 530' "
    "CutBottomLeft='120 530'/><StandartGame><Products/><UpgradeCosts><I/><I/><I/><I/>"
    "<I><Up0>10 0 0</Up0><Up1>20 1 0</Up1><Up2>30 1 2</Up2><Up3>40 0 0</Up3><Up4>50 0 0</Up4></I><I/><I/>"
    "<I><Up0>5 0 0</Up0><Up1>15 0 0</Up1><Up2>25 0 0</Up2><Up3>35 0 0</Up3><Up4>45 0 0</Up4></I>"
    "</UpgradeCosts></StandartGame><StorylineGame><Products/></StorylineGame></w0></Game>";

// A production house of kind Melt: its button offers the level after its own.
class cMeltHouse : public cStorage<cHouse, 0> {
public:
    explicit cMeltHouse(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpMeltHouse) {
        m_upgradeButton = new cUpgradeButton(this, true);
    }
    void updateUpgrade() override {}
    void loadUpgrade(UInt, iXML*) override {}
};

// The upgrade button offers what the shop sold, at the cost row the player
// may buy, while money, Stone and Wood cover it; hidden while its building
// falls, and for good once the bought (or, in the story game, the level's
// MaxUp) level is reached or the cost table ends.
TEST(GameScreen, TheUpgradeButtonOffersWhatTheShopSold) {
    struct sCase {
        const char* name;
        Bool house;
        UInt level, bought;
        ULong money;
        UInt stone, wood;
        Bool falling;
        Bool shown, enabled;
        const char16_t* label;
    };
    const sCase cases[] = {
        {"depot below its shop level, money equal", false, 1, 2, 20, 1, 0, false, true, true, u"20"},
        {"one coin short", false, 1, 2, 19, 1, 0, false, true, false, u"20"},
        {"one Stone short", false, 1, 2, 100, 0, 0, false, true, false, u"20"},
        {"one Wood short", false, 2, 3, 100, 1, 1, false, true, false, u"30"},
        {"at its shop level", false, 2, 2, 100, 5, 5, false, false, false, nullptr},
        {"falling: hidden, still priced", false, 1, 2, 20, 1, 0, true, false, true, u"20"},
        {"house at 0 with shop level 1", true, 0, 1, 100, 0, 0, false, false, false, nullptr},
        {"house at 0 with shop level 2: the next row", true, 0, 2, 15, 0, 0, false, true, true, u"15"},
        {"house at 4 past the table", true, 4, 9, 1000, 9, 9, false, false, false, nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameWorld world(COSTED_GAME_XML);
        cGame game;
        cMeltHouse melt(cLevel::getInstance());
        cHouse* building = c.house ? static_cast<cHouse*>(&melt) : static_cast<cHouse*>(cDepot::getInstance());
        ASSERT_NE(building, nullptr);
        // A new level's depot waits to fall in: land it first.
        if (building->isFalling()) cHouse::taskEndFalling(building);
        cProfile::setUInt(cUpgrade::itemNames[building->getItem()], c.bought);
        building->setUpgrade(c.level);
        cStatusPanel::getInstance()->changeMoney(c.money);
        cDepot::getInstance()->counts[PRODUCT_STONE] = c.stone;
        cDepot::getInstance()->counts[PRODUCT_WOOD] = c.wood;
        if (c.falling) building->fallHouse(nullptr);
        cUpgradeButton& button = *building->getUpgradeButton();
        button.updateButton();
        EXPECT_EQ(button.isOwnVisible(), c.shown);
        EXPECT_EQ(button.isOwnEnabled(), c.enabled);
        if (c.label) {
            EXPECT_EQ(button.getLabel()->getText(), WString(c.label));
        }
    }
}

// The story game caps a house at its first Houses entry's MaxUp (compared
// unsigned, so -1 caps nothing); the normal game ignores it.
TEST(GameScreen, TheStoryGameCapsAHouseButtonAtMaxUp) {
    struct sCase {
        Bool story;
        const char* houses;
        UInt level;
        Bool shown;
    };
    const sCase cases[] = {
        {true, "<Houses><H Type='0' PosIndex='0' Upgrade='1' MaxUp='2'/></Houses>", 0, true},
        {true, "<Houses><H Type='0' PosIndex='0' Upgrade='1' MaxUp='2'/></Houses>", 1, false},
        {false, "<Houses><H Type='0' PosIndex='0' Upgrade='1' MaxUp='2'/></Houses>", 1, true},
        {true, "<Houses><H Type='0' PosIndex='0' Upgrade='-1'/></Houses>", 3, true},
        {true, "", 3, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.story ? "story " : "normal ") + c.houses + " level " + std::to_string(c.level));
        GameWorld world(COSTED_GAME_XML, c.houses);
        isStoryMode = c.story;
        world.levels.loadXML();
        cGame game;
        cMeltHouse melt(cLevel::getInstance());
        cProfile::setUInt(modeKey(u"UpMeltHouse"), 5);
        melt.setUpgrade(c.level);
        cStatusPanel::getInstance()->changeMoney(1000);
        melt.getUpgradeButton()->updateButton();
        EXPECT_EQ(melt.getUpgradeButton()->isOwnVisible(), c.shown);
    }
}

// ---- The saved unfinished level on the small level screen.

// The "error" log lines of a test.
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}
void keepLine(const String& _line) { loggedLines().push_back(_line); }

// The user's common folder of the installation.
std::filesystem::path commonRoot() {
    const char* home = std::getenv("XDG_DATA_HOME");
    return home ? std::filesystem::path(home) : std::filesystem::path(".");
}

size_t linesStarting(const std::string& _prefix) {
    size_t n = 0;
    for (const std::string& line : loggedLines()) n += line.rfind(_prefix, 0) == 0 ? 1 : 0;
    return n;
}

struct LogCapture {
    LogCapture() {
        loggedLines().clear();
        previous = setErrorLogHook(&keepLine);
    }
    ~LogCapture() { setErrorLogHook(previous); }
    // The log service's writer, back for the tests that follow.
    ErrorLogHook previous = nullptr;
};

// A level of the small world, started and left: its saved record.
sSavedLevel startedRecord(GameWorld& _world) {
    cGame game;
    _world.shell.frames(40);
    cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
    _world.shell.frames(10);
    game.getLevel()->setNoSave(true);
    return game.getLevel()->makeSavedRecord();
}

void writeSaved(const std::vector<Byte>& _image) {
    iFileManager::getInstance()->writeFile(cLevel::makeStoredLevelFullFileName(isStoryMode), _image.data(),
                                           static_cast<ULong>(_image.size()));
}

// Leaving a started level writes the file; the next screen resumes it at
// once, HUD and level enabled, without the start panel, and deletes it.
TEST(GameScreen, ALeftLevelIsSavedAndResumedWithoutTheStartPanel) {
    for (Bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "normal");
        GameWorld world;
        isStoryMode = story;
        cProfile profile(u"Anne");
        profile.createProfile();
        {
            cGame game;
            world.shell.frames(40);
            cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
            world.shell.frames(30);
            cStatusPanel::getInstance()->changeMoney(432);
            game.getLevel()->setGoalDoneFlag(GOAL_MONEY);
            game.getLevel()->goalCounter(static_cast<eProduct>(5)) = 7;
            game.exitLevel(2);
            world.shell.frames(20);
        }
        ASSERT_TRUE(cLevel::isSavedStateExist(story));
        std::vector<Byte> bytes;
        iFileManager::getInstance()->readFile(cLevel::makeStoredLevelFullFileName(story), bytes);
        // Nothing on the field of this level but its buildings.
        EXPECT_EQ(bytes.size(), 629u + 6u + (story ? 632u : 0u));
        EXPECT_EQ(cLevel::getSavedStateLevel(story), 0u);
        EXPECT_EQ(cLevel::getSavedStateLevel(!story), cLevel::NO_SAVED_LEVEL);
        const sSavedLevel saved = readSavedLevel(bytes.data(), bytes.size(), story, 1);
        EXPECT_EQ(saved.money, 432u);
        EXPECT_GT(saved.levelTime, 0);

        cGame game;
        cLevel* level = game.getLevel();
        EXPECT_TRUE(cLevel::isSavedStateExist(story));  // kept until the level ends
        EXPECT_FALSE(game.isStartPanelPending());
        EXPECT_TRUE(level->isStarted());
        EXPECT_TRUE(level->isEnabled());
        EXPECT_TRUE(cStatusPanel::getInstance()->isEnabled());
        EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), 432u);
        EXPECT_FLOAT_EQ(level->getLevelTime(), saved.levelTime);
        EXPECT_TRUE(level->isGoalDoneFlag(GOAL_MONEY));
        EXPECT_EQ(level->goalCounter(static_cast<eProduct>(5)), 7);
        // The farm falls in again with the clock standing; it goes on from the
        // frame that ends the fall.
        ASSERT_NO_FATAL_FAILURE(landFarm(world));
        EXPECT_NEAR(level->getLevelTime(), saved.levelTime, 0.1f);
        world.shell.frames(5);
        EXPECT_GT(level->getLevelTime(), saved.levelTime);
        level->setNoSave(true);
    }
}

// The story game's stars go to the level, the HUD and the profile's "Stars"
// of the mode; the story block and shop levels come back as written.
TEST(GameScreen, AStoryFileWritesTheStarsOfTheMode) {
    GameWorld world;
    isStoryMode = true;
    cProfile profile(u"Anne");
    profile.createProfile();
    sSavedLevel r = startedRecord(world);
    r.stars = 17;
    r.storyBlock[0] = 9;
    r.storyShopLevels[3] = 4;
    writeSaved(writeSavedLevel(r));
    cGame game;
    EXPECT_EQ(game.getLevel()->getStars(), 17);
    EXPECT_EQ(cProfile::getULong(modeKey(u"Stars")), 17u);
    EXPECT_EQ(cProfile::getULong(u"s_Stars"), 17u);
    EXPECT_EQ(game.getLevel()->storyShopLevel(static_cast<cUpgrade::eItems>(3)), 4);
    game.getLevel()->setNoSave(true);
    const sSavedLevel again = game.getLevel()->makeSavedRecord();
    EXPECT_EQ(again.storyBlock[0], 9);
}

// The schedule of a continued level: an entry whose enemy the level had
// sent by the saved time (its shadow time before the entry) is gone, that
// enemy being on the field the file brings back; one still to come stays;
// a level saved before its first frame keeps them all.
TEST(GameScreen, TheScheduleKeepsOnlyTheEntriesNotSentByTheSavedTime) {
    const struct {
        const char* shadow;
        Float time;
        size_t left;
    } cases[] = {{"0", 9.5f, 2}, {"0", 10.0f, 1}, {"0", 10.5f, 1}, {"0", 20.0f, 0}, {"0", 20.5f, 0}, {"3", 0.0f, 2},
                 {"3", 6.5f, 2}, {"3", 7.0f, 1},  {"3", 9.5f, 1},  {"3", 16.5f, 1}, {"3", 17.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("shadow ") + c.shadow + ", saved at " + std::to_string(c.time));
        std::string gameXml = GAME_XML;
        gameXml.replace(0, 6, std::string("<Game EnemyShadowChangeTime='") + c.shadow + "'>");
        GameWorld world(gameXml, "<EnemyTimes><E Time='10' Task='0'/><E Time='20' Task='1'/></EnemyTimes>");
        cProfile profile(u"Anne");
        profile.createProfile();
        sSavedLevel r = startedRecord(world);
        r.levelTime = c.time;
        writeSaved(writeSavedLevel(r));
        cGame game;
        EXPECT_EQ(game.getLevel()->getEnemySchedule().size(), c.left);
        game.getLevel()->setNoSave(true);
    }
}

// A saved stock above the depot's room (data changed since the save) comes
// back whole, and the overflow is logged; a stock that fits logs nothing.
TEST(GameScreen, ASavedDepotStockAboveItsRoomIsKeptAndLogged) {
    for (const Int stock : {1, 5000}) {
        SCOPED_TRACE(stock);
        GameWorld world;
        cProfile profile(u"Anne");
        profile.createProfile();
        sSavedLevel r = startedRecord(world);
        r.depot[0] = stock;
        writeSaved(writeSavedLevel(r));
        LogCapture log;
        cGame game;
        cDepot* depot = cDepot::getInstance();
        ASSERT_NE(depot, nullptr);
        EXPECT_EQ(depot->counts[0], static_cast<UInt>(stock));
        const bool over = static_cast<Float>(stock) * cProduct::productsInfo[0].DepotSize >
                          static_cast<Float>(depot->getCapacity(depot->getUpgrade()));
        EXPECT_EQ(over, stock > 1);
        EXPECT_EQ(linesStarting("Warning: the saved depot stock ("), over ? 1u : 0u);
        game.getLevel()->setNoSave(true);
    }
}

// Damaged files: the query for the saved level's index answers "none" and
// sets the file aside with an "error" line; the level starts new with its
// start panel.
TEST(GameScreen, ADamagedSavedLevelStartsTheLevelNew) {
    struct sCase {
        const char* name;
        std::function<void(std::vector<Byte>&)> damage;
    };
    const sCase cases[] = {
        {"cut in the head", [](std::vector<Byte>& b) { b.resize(3); }},
        {"cut in the tail", [](std::vector<Byte>& b) { b.pop_back(); }},
        {"trailing bytes", [](std::vector<Byte>& b) { b.push_back(0); }},
        {"a level outside the catalogue", [](std::vector<Byte>& b) { b[0] = 5; }},
        {"a NaN time", [](std::vector<Byte>& b) { b[8] = 0xC0, b[9] = 0xFF, b[10] = 0xFF, b[11] = 0x7F; }},
        {"a Bool of 2", [](std::vector<Byte>& b) { b[12] = 2; }},
        {"a huge house count",
         [](std::vector<Byte>& b) {
             // The house count follows the airplane trip's goods count (0).
             const size_t at = 4 + 4 + 4 + 57 + 180 + 12 + 184 + 20 + 4 + 12;
             b[at] = 0xFF, b[at + 1] = 0xFF, b[at + 2] = 0xFF, b[at + 3] = 0x0F;
         }},
        {"empty", [](std::vector<Byte>& b) { b.clear(); }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameWorld world;
        cProfile profile(u"Anne");
        profile.createProfile();
        std::vector<Byte> image = writeSavedLevel(startedRecord(world));
        c.damage(image);
        writeSaved(image);
        // The query reads the whole file: it sets a damaged one aside.
        LogCapture log;
        EXPECT_EQ(cLevel::getSavedStateLevel(false), cLevel::NO_SAVED_LEVEL);
        cGame game;
        EXPECT_TRUE(game.isStartPanelPending());
        EXPECT_FALSE(game.getLevel()->isStarted());
        EXPECT_FALSE(cLevel::isSavedStateExist(false));
        EXPECT_EQ(cLevel::getSavedStateLevel(false), cLevel::NO_SAVED_LEVEL);
        EXPECT_EQ(linesStarting("The saved level \""), 1u);
        bool setAside = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(commonRoot()))
            if (entry.path().extension() == ".broken") setAside = true;
        EXPECT_TRUE(setAside);
    }
}

// A failing write keeps the previous file and leaves no temporary file; the
// failure is logged and the teardown goes on.
TEST(GameScreen, AFailingSaveKeepsThePreviousFile) {
    GameWorld world;
    cProfile profile(u"Anne");
    profile.createProfile();
    const String path = cLevel::makeStoredLevelFullFileName(false);
    iFileManager::getInstance()->writeFile(path, "previous", 8);
    using Op = platform::cFaultyFileSystem::eOp;
    for (Op op : {Op::Write, Op::Sync, Op::Rename}) {
        LogCapture log;
        {
            cGame game;
            // The previous file is no saved level of this catalogue: the
            // level starts new and the file goes aside; put it back.
            iFileManager::getInstance()->writeFile(path, "previous", 8);
            world.shell.frames(40);
            cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
            world.shell.frames(10);
            // The file's own step fails (the last good copy's comes first
            // and would stop nothing).
            auto faulty = std::make_unique<platform::cFaultyFileSystem>();
            faulty->failNext(op, op == Op::Write ? ENOSPC : EIO, 1, 1);
            platform::setFileSystem(std::move(faulty));
            loggedLines().clear();
        }
        platform::setFileSystem(nullptr);
        std::vector<Byte> data;
        iFileManager::getInstance()->readFile(path, data);
        EXPECT_EQ(std::string(data.begin(), data.end()), "previous");
        bool temporary = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(commonRoot()))
            if (entry.path().extension() == ".tmp") temporary = true;
        EXPECT_FALSE(temporary);
        EXPECT_EQ(linesStarting("The unfinished level was not saved: Can't write file"), 1u);
    }
}

// A level left on a full disk: the player is told at once in words naming
// the folder and the reason, even after the notice given once for a failed
// save was shown; the level is kept while the game runs, and written once
// space is made (here: the next try, as at the map or the game's end).
TEST(GameScreen, ALevelLeftOnAFullDiskIsToldAndSavedOnceSpaceIsMade) {
    GameWorld world;
    cProfile profile(u"Anne");
    profile.createProfile();
    const String path = cLevel::makeStoredLevelFullFileName(false);
    auto boxes = std::make_unique<platform::cRecordingMessageBox>();
    const platform::cRecordingMessageBox& shown = *boxes;
    platform::setMessageBox(std::move(boxes));
    resetPlayerNotices();
    // An earlier failed save was told once already.
    tellPlayerOnce(ePlayerNotice::SaveFailed, saveFailureWords(ENOSPC, "elsewhere"));
    ASSERT_EQ(shown.boxes().size(), 1u);
    std::vector<Byte> left;
    {
        cGame game;
        world.shell.frames(40);
        cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
        world.shell.frames(30);
        left = writeSavedLevel(game.getLevel()->makeSavedRecord());
        auto faulty = std::make_unique<platform::cFaultyFileSystem>();
        faulty->failNext(platform::cFaultyFileSystem::eOp::Write, ENOSPC, 100);
        platform::setFileSystem(std::move(faulty));
    }
    platform::setFileSystem(nullptr);
    EXPECT_FALSE(iFileManager::getInstance()->isExist(path));
    ASSERT_EQ(shown.boxes().size(), 2u);
    const platform::sMessageBox& told = shown.boxes().back();
    EXPECT_EQ(told.caption, "Not saved");
    const String folder = iFileManager::getInstance()->commonDiskPath(path);
    EXPECT_NE(told.text.find("The unfinished level was not saved in the folder \"" +
                             folder.substr(0, folder.rfind('/') + 1) + "\": the disk is full."),
              std::string::npos)
        << told.text;
    EXPECT_NE(told.text.find("unless space is made there by then, it is lost."), std::string::npos) << told.text;
    ASSERT_TRUE(cUserFileKeeper::hasUnwritten());
    EXPECT_TRUE(cUserFileKeeper::writeUnwritten());
    EXPECT_FALSE(cUserFileKeeper::hasUnwritten());
    std::vector<Byte> data;
    iFileManager::getInstance()->readFile(path, data);
    EXPECT_EQ(data, left);
    platform::setMessageBox(nullptr);
    resetPlayerNotices();
}

// A level kept back by a full disk is forgotten once the saved level is
// deleted (the level ended, or was begun anew): nothing stale comes back.
TEST(GameScreen, AKeptLevelIsForgottenWhenItsSavedLevelIsDeleted) {
    GameWorld world;
    cProfile profile(u"Anne");
    profile.createProfile();
    const String path = cLevel::makeStoredLevelFullFileName(false);
    cUserFileKeeper::keepUnwritten(path, {1, 2, 3}, "The unfinished level");
    cLevel::deleteSavedState(false);
    EXPECT_FALSE(cUserFileKeeper::hasUnwritten());
    EXPECT_TRUE(cUserFileKeeper::writeUnwritten());
    EXPECT_FALSE(iFileManager::getInstance()->isExist(path));
}

// Kept bytes that do not read back are dropped with a word to the player:
// the level saved before them on disk is continued, else a new one starts.
TEST(GameScreen, AKeptLevelThatDoesNotReadBackGivesWayToTheSavedOne) {
    for (const bool older : {true, false}) {
        SCOPED_TRACE(older ? "an older save on disk" : "no save on disk");
        GameWorld world;
        cProfile profile(u"Anne");
        profile.createProfile();
        const String path = cLevel::makeStoredLevelFullFileName(false);
        auto boxes = std::make_unique<platform::cRecordingMessageBox>();
        const platform::cRecordingMessageBox& shown = *boxes;
        platform::setMessageBox(std::move(boxes));
        resetPlayerNotices();
        if (older) {
            cGame game;
            world.shell.frames(40);
            cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
            world.shell.frames(30);
        }
        ASSERT_EQ(iFileManager::getInstance()->isExist(path), older);
        cUserFileKeeper::keepUnwritten(path, {1, 2, 3}, "The unfinished level");
        {
            cGame game;
            EXPECT_EQ(game.getLevel()->isStarted(), older) << "continued from the disk";
            EXPECT_FALSE(cUserFileKeeper::hasUnwritten());
            ASSERT_EQ(shown.boxes().size(), 1u);
            EXPECT_NE(
                shown.boxes().back().text.find(older ? "could not be restored; the one saved before it is continued"
                                                     : "could not be restored; the level starts anew."),
                std::string::npos)
                << shown.boxes().back().text;
            game.getLevel()->setNoSave(true);
        }
        cUserFileKeeper::forgetAllUnwritten();
        platform::setMessageBox(nullptr);
        resetPlayerNotices();
    }
}

// Without a current player the save fails: logged, and the teardown goes on.
TEST(GameScreen, ALevelLeftWithoutAPlayerLogsAndGoesOn) {
    GameWorld world;
    LogCapture log;
    {
        cGame game;
        world.shell.frames(40);
        cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
        world.shell.frames(10);
        ASSERT_TRUE(game.getLevel()->isStarted());
    }
    EXPECT_EQ(cGame::getInstance(), nullptr);
    EXPECT_EQ(cLevel::getInstance(), nullptr);
    EXPECT_EQ(linesStarting("The unfinished level was not saved: "), 1u);
}

}  // namespace
