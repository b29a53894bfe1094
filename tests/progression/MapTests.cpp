// The map of levels on the demo data through the shared driver: Play opens
// the map with the level lines of a new player; a locked line ignores
// clicks, a line asks before its level starts, "no" keeps the map and "yes"
// opens the level's start panel. The lines table follows the profile, the
// story game hides the world arrows on a lone world, and the main-menu
// button leads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>

#include "Common/YesNoPanel.h"
#include "Game/LevelStartPanel.h"
#include "Game/Levels.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/GameMode.h"
#include "Ui/TextButton.h"
#include "platform/input/DikCodes.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "shell/Loop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

constexpr Float kWait = 30;

bool mapReady() {
    cMap* map = cMap::getInstance();
    return map && map->isIdle() && map->isEnabled();
}

bool mainScreenShown() {
    cMainMenu* menu = cMainMenu::getInstance();
    return menu && menu->isIdle() && menu->getMainScreen().isVisible();
}

// A new player named on the first start, then the main screen.
::testing::AssertionResult newPlayer(qvtest::GameDriver& _game) {
    _game.start();
    auto first = _game.until(
        [] {
            cFirstUser* panel = cFirstUser::getInstance();
            cMainMenu* menu = cMainMenu::getInstance();
            return menu && menu->isIdle() && panel && panel->isIdle() && panel->isVisible();
        },
        kWait, "the first-user panel");
    if (!first) return first;
    _game.type(u"Anne");
    _game.key(platform::dik::Return);
    auto shown = _game.until(mainScreenShown, kWait, "the main screen");
    if (shown) _game.step(10);
    return shown;
}

::testing::AssertionResult openMap(qvtest::GameDriver& _game, bool _story) {
    cMainScreen& screen = cMainMenu::getInstance()->getMainScreen();
    _game.click(_story ? screen.getStoryButton() : screen.getPlayButton());
    return _game.until(
        [&] {
            if (_game.loopId() == LOOP_COMICS) _game.key(platform::dik::Escape);
            return mapReady();
        },
        kWait * 4, "the map");
}

Int lineLevel(Int _i) { return cMap::getInstance()->getLine(_i)->getLevel(); }

TEST(MapOfLevels, NewPlayerLinesQuestionsAndTheLevelStart) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(openMap(game, false));
    cMap& map = *cMap::getInstance();
    EXPECT_EQ(game.loopId(), LOOP_MAP);

    // Only level 0 is open: its line shows it, the other Places wait.
    EXPECT_EQ(lineLevel(0), 0);
    EXPECT_EQ(lineLevel(1), cLevelInfo::LOCKED);
    EXPECT_EQ(lineLevel(2), cLevelInfo::LOCKED);
    EXPECT_TRUE(map.getLine(0)->isEnabled());
    EXPECT_FALSE(map.getLine(1)->isEnabled());
    EXPECT_FALSE(map.getArchiveButton()->isEnabled());
    EXPECT_FALSE(map.getShopButton()->isEnabled());
    EXPECT_FALSE(map.getLeftArrow()->isVisible());
    EXPECT_FALSE(map.getRightArrow()->isVisible());
    EXPECT_FALSE(map.getSuperButton()->isVisible());
    EXPECT_EQ(cProfile::getUInt(u"LevelCompleteCount"), 0u);
    EXPECT_EQ(cProfile::getUInt(u"LevelGoldCompleteCount"), 0u);

    // Level 0's goals in the record's order; an animal goal takes the
    // world's animal icon; the fourth slot is hidden.
    const cLevelInfo& line = *map.getLine(0);
    const cLevels::sLevel& record = cLevels::getInstance()->records[0];
    ASSERT_EQ(record.Goals.size(), 3u);
    Int slot = 0;
    for (const cLevels::sGoal& goal : record.Goals) {
        const cLevelInfo::sSlot& s = line.getSlot(slot++);
        EXPECT_TRUE(s.pic->isOwnVisible());
        EXPECT_EQ(s.goal, goal.Type);
        const cState& expected = goal.Type >= GOAL_FIRST_PET && goal.Type < GOAL_FIRST_PET + cLevelInfo::ANIMALS
                                     ? line.getAnimalIcon(goal.Type - GOAL_FIRST_PET, record.World)
                                     : line.getGoalIcon(goal.Type);
        EXPECT_EQ(s.pic->getPictureName(), expected.getPictureName()) << "goal " << goal.Type;
    }
    EXPECT_FALSE(line.getSlot(3).pic->isOwnVisible());

    // A locked line is disabled: a click asks nothing.
    game.click(*map.getLine(1));
    game.step(5);
    EXPECT_EQ(map.getQuestion(), nullptr);

    // The begin question; "no" keeps the map.
    game.click(*map.getLine(0));
    ASSERT_NE(map.getQuestion(), nullptr);
    EXPECT_FALSE(map.isEnabled());
    EXPECT_EQ(map.getSelectedLevel(), 0);
    ASSERT_TRUE(game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kWait, "the question"));
    game.click(*map.getQuestion()->getNoButton());
    EXPECT_EQ(map.getQuestion(), nullptr);
    EXPECT_TRUE(map.isEnabled());
    EXPECT_FALSE(map.isLoopFinished());
    ASSERT_TRUE(game.until(mapReady, kWait, "the map again"));

    // "yes": result 1, the level screen and its start panel.
    game.click(*map.getLine(0));
    ASSERT_NE(map.getQuestion(), nullptr);
    ASSERT_TRUE(game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kWait, "the question"));
    game.click(*map.getQuestion()->getYesButton());
    ASSERT_TRUE(game.until([] { return cLevelStartPanel::getInstance() != nullptr; }, kWait * 4, "the level"));
    EXPECT_EQ(game.loopId(), LOOP_GAME);
    EXPECT_EQ(cLevels::getInstance()->currentLevel, 0u);
    EXPECT_EQ(cMap::getInstance(), nullptr);
}

struct sLinesCase {
    const char* name;
    // Results of levels 0, 1, 2 ("Level" + n): -1 not completed, 0 gold, 2 plain.
    Int results[3];
    Int lines[3];
    UInt completed;
    UInt gold;
    bool shop;
    bool archive;
};

// The demo catalogue: levels 0, 1, 2 on Places 1, 2, 3, each opened by the
// one before.
const sLinesCase kLines[] = {
    {"new player", {-1, -1, -1}, {0, cLevelInfo::LOCKED, cLevelInfo::LOCKED}, 0, 0, false, false},
    {"first gold", {0, -1, -1}, {cLevelInfo::PASSED, 1, cLevelInfo::LOCKED}, 1, 1, true, true},
    {"two done", {0, 2, -1}, {cLevelInfo::PASSED, cLevelInfo::PASSED, 2}, 2, 1, true, true},
    {"all done", {2, 2, 0}, {cLevelInfo::PASSED, cLevelInfo::PASSED, cLevelInfo::PASSED}, 3, 1, true, true},
};

TEST(MapOfLevels, LinesFollowTheProfileAndTheMainMenuButtonLeadsBack) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(openMap(game, false));
    cMap& map = *cMap::getInstance();
    for (const sLinesCase& c : kLines) {
        SCOPED_TRACE(c.name);
        for (Int i = 0; i < 3; ++i) cProfile::setInt(u"Level" + intToWString(i), c.results[i]);
        map.update();
        map.showed();
        for (Int i = 0; i < 3; ++i) {
            EXPECT_EQ(lineLevel(i), c.lines[i]) << "line " << i + 1;
            EXPECT_EQ(map.getLine(i)->isEnabled(), c.lines[i] >= 0) << "line " << i + 1;
        }
        EXPECT_EQ(cProfile::getUInt(u"LevelCompleteCount"), c.completed);
        EXPECT_EQ(cProfile::getUInt(u"LevelGoldCompleteCount"), c.gold);
        EXPECT_EQ(map.getShopButton()->isOwnEnabled(), c.shop);
        EXPECT_EQ(map.getArchiveButton()->isOwnEnabled(), c.archive);
    }
    // The shop keys exist after an update.
    EXPECT_EQ(cProfile::props<PROP_UINT>().count(u"UpCage"), 1u);

    game.click(*map.getMainMenuButton());
    EXPECT_TRUE(map.isLoopFinished());
    EXPECT_EQ(map.getLoopResult(), 2);
    ASSERT_TRUE(game.until(mainScreenShown, kWait * 4, "the main menu"));
    EXPECT_EQ(game.loopId(), LOOP_MAIN_MENU);
}

TEST(MapOfLevels, StoryMapOnOneWorld) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(openMap(game, true));
    cMap& map = *cMap::getInstance();
    EXPECT_TRUE(isStoryMode);
    EXPECT_EQ(game.loopId(), LOOP_MAP);
    EXPECT_EQ(cMap::getCurrentRWorld(), 0u);
    // World 0 has no left neighbour, and world 1 is not open.
    EXPECT_FALSE(map.getLeftArrow()->isVisible());
    EXPECT_FALSE(map.getRightArrow()->isVisible());
    EXPECT_TRUE(map.getSuperButton()->isVisible());
    EXPECT_EQ(lineLevel(0), 0);
    // No world-1 level is open: the world award does not rise.
    const UInt award = cProfile::props<PROP_UINT>().count(u"Award01") ? cProfile::getUInt(u"Award01") : 0;
    map.update();
    const UInt after = cProfile::props<PROP_UINT>().count(u"Award01") ? cProfile::getUInt(u"Award01") : 0;
    EXPECT_EQ(after, award);
    // The story keys carry the prefix.
    EXPECT_EQ(cProfile::props<PROP_UINT>().count(u"s_LevelCompleteCount"), 1u);
    for (const char16_t* name : {u"Meadow", u"Orchard", u"Frost", u"Hills", u"Storm", u"Ember", u"Glacier"})
        EXPECT_NE(std::find(&map.getWorldName(0), &map.getWorldName(0) + cMap::WORLDS, WString(name)),
                  &map.getWorldName(0) + cMap::WORLDS);
    EXPECT_EQ(map.getBeginText(), u"Start this level?");
}

}  // namespace
