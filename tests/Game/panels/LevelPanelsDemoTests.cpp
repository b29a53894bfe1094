// The in-level panels on the demo data, played as a new player would: the
// first level's start panel, its goals, the pause menu with its keys, its
// help and its questions, a restart and a leave that keeps the level.
#include <gtest/gtest.h>

#include <list>
#include <set>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Common/YesNoPanel.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Game/level/Levels.h"
#include "Game/level/Game.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/panels/GameMenu.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/panels/RoundHelp.h"
#include "Game/hud/AimButton.h"
#include "Game/hud/StatusPanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "Ui/ViewHandle.h"
#include "platform/input/DikCodes.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "Common/Loop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Decimal.h"
#include "system/FileManager.h"

using namespace Engine;

namespace {

using qvtest::kWait;

// A new player named on the first start, then Play and the map.
::testing::AssertionResult newPlayerOnTheMap(qvtest::GameDriver& _game) {
    _game.start();
    auto named = _game.nameFirstPlayer(u"Anne");
    if (!named) return named;
    return _game.openMap(false);
}

// The first level's line on the map once more: it asks to continue the level left
// there, and yes brings the level screen.
cGame* continueFirstLevel(qvtest::GameDriver& _game) {
    cLevelInfo* first = qvtest::GameDriver::mapLineOf(0);
    EXPECT_NE(first, nullptr);
    if (!first) return nullptr;
    _game.click(*first);
    EXPECT_EQ(cMap::getInstance()->getQuestion()->getQuestion()->getText(),
              cMap::getInstance()->continueQuestion(static_cast<UInt>(cMap::savedLevel())));
    if (!_game.answerMap(true)) return nullptr;
    const auto entered = _game.until([] { return cGame::getInstance() && cGame::getInstance()->isIdle(); }, kWait * 4,
                                     "the level screen");
    EXPECT_TRUE(entered);
    return entered ? cGame::getInstance() : nullptr;
}

// Stands for the saved level a leave writes (the level's own saving is not
// part of these panels).
void writeSavedStandIn() {
    const String saved = cLevel::makeStoredLevelFullFileName(false);
    iFileManager::getInstance()->writeFile(saved, "x", 1);
}


}  // namespace

TEST(LevelPanelsDemo, StartGoalsPauseHelpAndRestartOnTheFirstLevel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayerOnTheMap(game));
    cGame* screen = game.pickOnMap(0);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cLevelStartPanel* start = cLevelStartPanel::getInstance();
    cStatusPanel* hud = cStatusPanel::getInstance();

    // The start panel: the level's name, its goal lines fading in; the
    // first OK completes them, the second starts the level.
    ASSERT_TRUE(start->isVisible());
    EXPECT_EQ(start->getLevelName()->getText(), level->getRecord().Name);
    EXPECT_FALSE(level->isStarted());
    game.click(*start->getOkButton());
    game.step(1);
    EXPECT_TRUE(start->isAllLinesShown());
    EXPECT_FALSE(level->isStarted());
    game.click(*start->getOkButton());
    EXPECT_TRUE(level->isStarted());
    ASSERT_TRUE(game.until([&] { return !start->isVisible(); }, kWait, "the start panel to leave"));
    game.step(20);
    EXPECT_GT(level->getLevelTime(), 0);

    // The goals button lists the level's goals by name.
    cGameAimPanel* aims = cGameAimPanel::getInstance();
    game.click(*hud->getAimButton());
    ASSERT_TRUE(game.until([&] { return aims->isVisible() && aims->isIdle(); }, kWait, "the goals panel"));
    size_t k = 0;
    for (const cLevels::sGoal& goal : level->getGoals()) {
        cGameAimPanel::sLine* line = aims->getLine(k++);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->name->getText(), aims->getAimRecord(goal.Type).name);
        EXPECT_FALSE(line->name->getText().empty());
        // Not met yet: the divider is as wide as the needed amount plus one
        // of its characters.
        ASSERT_FALSE(line->tick->isVisible());
        const Float n = static_cast<Float>(line->need->getText().size());
        EXPECT_GT(line->need->getWidth(), 0);
        EXPECT_FLOAT_EQ(line->div->getSize().x, line->need->getWidth() * (n + 1) / n);
    }
    EXPECT_FALSE(aims->getLine(k)->isVisible());
    EXPECT_FALSE(level->isEnabled());
    game.click(*aims->getOkButton());
    EXPECT_TRUE(level->isEnabled());
    ASSERT_TRUE(game.until([&] { return !aims->isVisible(); }, kWait, "the goals panel to leave"));

    // Escape opens the menu, the level time stands; Return resumes, and so
    // does Escape.
    cGameMenu* menu = cGameMenu::getInstance();
    for (const std::uint8_t resume : {platform::dik::Return, platform::dik::Escape}) {
        game.key(platform::dik::Escape);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_FALSE(level->isEnabled());
        ASSERT_TRUE(game.until(qvtest::GameDriver::pauseMenuReady, kWait, "the menu"));
        const Float stood = level->getLevelTime();
        game.step(30);
        EXPECT_FLOAT_EQ(level->getLevelTime(), stood);
        game.key(resume);
        EXPECT_TRUE(menu->isHiding());
        EXPECT_TRUE(level->isEnabled());
        EXPECT_TRUE(hud->isEnabled());
        ASSERT_TRUE(game.until([&] { return !menu->isVisible(); }, kWait, "the menu to close"));
        game.step(10);
        EXPECT_GT(level->getLevelTime(), stood);
    }

    // Help: the menu leaves, and a key in that moment resumes nothing.
    game.click(*hud->getMenuButton());
    ASSERT_TRUE(game.until(qvtest::GameDriver::pauseMenuReady, kWait, "the menu"));
    game.click(*menu->getHelpButton());
    game.key(platform::dik::Return);
    EXPECT_FALSE(level->isEnabled());
    cRoundHelp* help = cRoundHelp::getInstance();
    ASSERT_TRUE(game.until([&] { return help->isVisible() && !menu->isVisible(); }, kWait, "the help"));
    game.click(*help->getNextButton());
    EXPECT_EQ(help->getCurrentPage(), 1u);
    game.click(*help->getOkButton());
    ASSERT_TRUE(game.until(qvtest::GameDriver::pauseMenuReady, kWait, "the menu after the help"));

    // Restart asks; Escape answers No and the menu comes back, without
    // resuming the level under it.
    game.click(*menu->getRestartButton());
    ASSERT_NE(menu->getQuestion(), nullptr);
    ASSERT_TRUE(
        game.until([&] { return menu->getQuestion() && menu->getQuestion()->isIdle(); }, kWait, "the question"));
    game.key(platform::dik::Escape);
    EXPECT_EQ(menu->getQuestion(), nullptr);
    EXPECT_TRUE(menu->isShowing());
    EXPECT_FALSE(level->isEnabled());
    ASSERT_TRUE(game.until(qvtest::GameDriver::pauseMenuReady, kWait, "the menu after No"));
    EXPECT_FALSE(level->isEnabled());

    // Restart, yes: code 3, nothing saved, the level anew with its start
    // panel.
    writeSavedStandIn();
    ASSERT_TRUE(cLevel::isSavedStateExist(false));
    game.click(*menu->getRestartButton());
    ASSERT_TRUE(
        game.until([&] { return menu->getQuestion() && menu->getQuestion()->isIdle(); }, kWait, "the question"));
    game.click(*menu->getQuestion()->getYesButton());
    EXPECT_TRUE(screen->isLoopFinished());
    EXPECT_EQ(screen->getLoopResult(), 3);
    EXPECT_TRUE(level->isNoSave());
    EXPECT_FALSE(cLevel::isSavedStateExist(false));
    // By handle: the new screen may be made at the address of the old one.
    const tViewHandle<cGame> restarted(screen);
    ASSERT_TRUE(game.until(
        [&] { return cGame::getInstance() && !restarted && cLevelStartPanel::getInstance()->isVisible(); }, kWait * 4,
        "the level again"));
    EXPECT_FALSE(cLevel::isSavedStateExist(false));
}

// MainMenu (code 1) and Map (code 2) leave the running level to be saved:
// its saved level stays and its do-not-save flag stays off.
TEST(LevelPanelsDemo, LeavingForTheMainMenuOrTheMapKeepsTheLevel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayerOnTheMap(game));
    struct sCase {
        const char* name;
        Int code;
        Int loop;
    } cases[] = {{"map", 2, LOOP_MAP}, {"main menu", 1, LOOP_MAIN_MENU}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        cGame* screen = &c == &cases[0] ? game.pickOnMap(0) : continueFirstLevel(game);
        ASSERT_NE(screen, nullptr);
        cLevelStartPanel* start = cLevelStartPanel::getInstance();
        if (start->isVisible()) {
            game.click(*start->getOkButton());
            game.step(1);
            game.click(*start->getOkButton());
        }
        game.step(30);
        ASSERT_TRUE(screen->getLevel()->isStarted());
        writeSavedStandIn();
        game.key(platform::dik::Escape);
        ASSERT_TRUE(game.until(qvtest::GameDriver::pauseMenuReady, kWait, "the menu"));
        cGameMenu* menu = cGameMenu::getInstance();
        game.click(c.code == 2 ? *menu->getMapButton() : *menu->getMainMenuButton());
        ASSERT_TRUE(
            game.until([&] { return menu->getQuestion() && menu->getQuestion()->isIdle(); }, kWait, "the question"));
        game.click(*menu->getQuestion()->getYesButton());
        EXPECT_EQ(screen->getLoopResult(), c.code);
        EXPECT_FALSE(screen->getLevel()->isNoSave());
        ASSERT_TRUE(game.until([&] { return game.loopId() == c.loop; }, kWait * 4, "the next screen"));
        EXPECT_TRUE(cLevel::isSavedStateExist(false));
        if (c.loop == LOOP_MAIN_MENU) break;
        ASSERT_TRUE(game.until(qvtest::GameDriver::mapReady, kWait * 4, "the map"));
    }
}

// Every goal of a level is on its start panel, for a new player who has seen
// no tip yet, in both modes: each goal's line stands at full alpha, in its
// own row, with the goal's amount: the first level of each mode and its
// level with the most goals.
TEST(LevelPanelsDemo, EveryGoalOfEveryLevelIsOnItsStartPanel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    std::vector<Int> everyTip;
    everyTip.reserve(TIP_COUNT);
    for (Int tip = 0; tip < TIP_COUNT; ++tip) everyTip.push_back(tip);
    for (bool story : {false, true}) {
        qvtest::GameDriver::sOptions options;
        options.frameSeconds = 0.05f;
        qvtest::GameDriver game(options);
        game.start();
        ASSERT_TRUE(game.nameFirstPlayer(u"Wanda"));
        isStoryMode = story;
        cLevels::getInstance()->loadXML();
        const std::vector<cLevels::sLevel> records = cLevels::getInstance()->records;
        UInt most = 0;
        for (UInt index = 0; index < records.size(); ++index)
            if (records[index].Goals.size() > records[most].Goals.size()) most = index;
        for (const UInt index : std::set<UInt>{0, most}) {
            SCOPED_TRACE(std::string(story ? "story: " : "normal: ") + records[index].Name.narrow());
            cGame* screen = game.enterLevel(static_cast<Int>(index), everyTip);
            ASSERT_NE(screen, nullptr);
            cLevelStartPanel* start = cLevelStartPanel::getInstance();
            ASSERT_TRUE(game.until([&] { return start->isVisible() && start->isAllLinesShown(); }, kWait,
                                   "the start panel's goals"));
            ASSERT_TRUE(game.runFor(1));
            const std::list<cLevels::sGoal>& goals = records[index].Goals;
            ASSERT_FALSE(goals.empty());
            ASSERT_LE(goals.size(), cLevelStartPanel::LINE_COUNT);
            std::set<Float> rows;
            size_t k = 0;
            for (const cLevels::sGoal& goal : goals) {
                SCOPED_TRACE("goal " + std::to_string(k + 1));
                const cLevelStartPanel::sLine& line = start->getLine(k++);
                EXPECT_TRUE(line.icon->isVisible());
                EXPECT_TRUE(line.number->isVisible());
                EXPECT_FLOAT_EQ(line.icon->getAlpha(), 1.0f);
                EXPECT_FLOAT_EQ(line.number->getAlpha(), 1.0f);
                EXPECT_EQ(line.number->getText(), decimal(goal.Val));
                EXPECT_TRUE(rows.insert(line.icon->getPosition().y).second) << "a goal's icon on another's row";
            }
            for (; k < cLevelStartPanel::LINE_COUNT; ++k) EXPECT_FALSE(start->getLine(k).icon->isVisible()) << k;
            screen->getLevel()->setNoSave(true);
            ASSERT_TRUE(game.leaveLevel());
        }
        isStoryMode = false;
    }
}
