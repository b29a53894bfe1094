// The map of levels on the demo data through the shared driver: Play opens
// the map with the level lines of a new player; a locked line ignores
// clicks, a line asks before its level starts, "no" keeps the map and "yes"
// opens the level's start panel. The lines table follows the profile, the
// story game hides the world arrows on a lone world, and the main-menu
// button leads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>

#include "progression/AwardManager.h"
#include "Game/Tutorial/Tip.h"
#include "support/ScreenRect.h"
#include "Game/Tutorial/Tutorial.h"
#include "Common/YesNoPanel.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Game.h"
#include "Game/hud/HouseTip.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Common/GameMode.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/ScrollBox.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "Ui/View.h"
#include "platform/input/DikCodes.h"
#include "progression/ArchivePanel.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "progression/Shop.h"
#include "Game/level/Level.h"
#include "Game/level/SavedLevel.h"
#include "Common/Loop.h"
#include "Game/buildings/Upgrade.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/FileManager.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::kWait;

bool mainScreenShown() {
    cMainMenu* menu = cMainMenu::getInstance();
    return menu && menu->isIdle() && menu->getMainScreen().isVisible();
}

// A new player named on the first start, then the main screen.
::testing::AssertionResult newPlayer(qvtest::GameDriver& _game) {
    _game.start();
    auto shown = _game.nameFirstPlayer(u"Anne");
    if (shown) _game.step(10);
    return shown;
}

using qvtest::GameDriver;

Int lineLevel(Int _i) { return cMap::getInstance()->getLine(_i)->getLevel(); }

// Every award counts as won, so none is presented over the map while a test
// changes the player's progress under it.
void awardsAllWon() {
    for (Int a = 0; a < cAwardManager::AWARDS_COUNT; ++a) setAwardFlag(static_cast<cAwardManager::eAwardType>(a), true);
}

TEST(MapOfLevels, NewPlayerLinesQuestionsAndTheLevelStart) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(false));
    cMap& map = *cMap::getInstance();
    EXPECT_EQ(game.loopId(), LOOP_MAP);

    // Only level 0 is open: its line (the middle one, where the map's first
    // tip points) shows it, the other Places wait.
    EXPECT_EQ(lineLevel(0), cLevelInfo::LOCKED);
    EXPECT_EQ(lineLevel(1), 0);
    EXPECT_EQ(lineLevel(2), cLevelInfo::LOCKED);
    EXPECT_FALSE(map.getLine(0)->isEnabled());
    EXPECT_TRUE(map.getLine(1)->isEnabled());
    EXPECT_FALSE(map.getLine(2)->isEnabled());
    EXPECT_FALSE(map.getArchiveButton()->isEnabled());
    EXPECT_FALSE(map.getShopButton()->isEnabled());
    EXPECT_FALSE(map.getLeftArrow()->isVisible());
    EXPECT_FALSE(map.getRightArrow()->isVisible());
    EXPECT_FALSE(map.getSuperButton()->isVisible());
    EXPECT_EQ(cProfile::getUInt(u"LevelCompleteCount"), 0u);
    EXPECT_EQ(cProfile::getUInt(u"LevelGoldCompleteCount"), 0u);

    // Level 0's goals (Wool and Net) in the record's order; an animal goal
    // would take the world's animal icon; the free slots are hidden.
    const cLevelInfo& line = *map.getLine(1);
    const cLevels::sLevel& record = cLevels::getInstance()->records[0];
    ASSERT_EQ(record.Goals.size(), 2u);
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
    EXPECT_FALSE(line.getSlot(2).pic->isOwnVisible());
    EXPECT_FALSE(line.getSlot(3).pic->isOwnVisible());

    // A locked line is disabled: a click asks nothing.
    game.click(*map.getLine(0));
    game.step(5);
    EXPECT_EQ(map.getQuestion(), nullptr);

    // The begin question; "no" keeps the map.
    game.click(*map.getLine(1));
    ASSERT_NE(map.getQuestion(), nullptr);
    EXPECT_FALSE(map.isEnabled());
    EXPECT_EQ(map.getSelectedLevel(), 0);
    ASSERT_TRUE(game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kWait, "the question"));
    game.click(*map.getQuestion()->getNoButton());
    EXPECT_EQ(map.getQuestion(), nullptr);
    EXPECT_TRUE(map.isEnabled());
    EXPECT_FALSE(map.isLoopFinished());
    ASSERT_TRUE(game.until(GameDriver::mapReady, kWait, "the map again"));

    // "yes": result 1, the level screen and its start panel.
    game.click(*map.getLine(1));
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

// The demo catalogue: levels 0, 1, 2 (the first world) on Place 2, each
// opened by the one before, so that line shows the level being played while
// the others keep their padlocks; once all three are won it shows its tick
// and level 3 (the second world) opens on Place 1, while Place 3 (from level
// 6 on) still waits.
const sLinesCase kLines[] = {
    {"new player", {-1, -1, -1}, {cLevelInfo::LOCKED, 0, cLevelInfo::LOCKED}, 0, 0, false, false},
    {"first gold", {0, -1, -1}, {cLevelInfo::LOCKED, 1, cLevelInfo::LOCKED}, 1, 1, true, true},
    {"two done", {0, 2, -1}, {cLevelInfo::LOCKED, 2, cLevelInfo::LOCKED}, 2, 1, true, true},
    {"first three done", {2, 2, 0}, {3, cLevelInfo::PASSED, cLevelInfo::LOCKED}, 3, 1, true, true},
};

TEST(MapOfLevels, LinesFollowTheProfileAndTheMainMenuButtonLeadsBack) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(false));
    awardsAllWon();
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
    ASSERT_TRUE(game.openMap(true));
    cMap& map = *cMap::getInstance();
    EXPECT_TRUE(isStoryMode);
    EXPECT_EQ(game.loopId(), LOOP_MAP);
    EXPECT_EQ(cMap::getCurrentRWorld(), 0u);
    // World 0 has no left neighbour, and world 1 is not open.
    EXPECT_FALSE(map.getLeftArrow()->isVisible());
    EXPECT_FALSE(map.getRightArrow()->isVisible());
    EXPECT_TRUE(map.getSuperButton()->isVisible());
    // Level 0 on the middle line; level 1 waits on the first, level 2 on
    // the third: no line of a new player reads as done.
    EXPECT_EQ(lineLevel(0), cLevelInfo::LOCKED);
    EXPECT_EQ(lineLevel(1), 0);
    EXPECT_EQ(lineLevel(2), cLevelInfo::LOCKED);
    // No world-1 level is open: the world award does not rise.
    const ULong award = cProfile::props<PROP_ULONG>().count(u"Award01") ? cProfile::getULong(u"Award01") : 0;
    map.update();
    const ULong after = cProfile::props<PROP_ULONG>().count(u"Award01") ? cProfile::getULong(u"Award01") : 0;
    EXPECT_EQ(after, award);
    // The story keys carry the prefix.
    EXPECT_EQ(cProfile::props<PROP_UINT>().count(u"s_LevelCompleteCount"), 1u);
    for (const char16_t* name : {u"Meadow", u"Orchard", u"Frost", u"Hills", u"Storm", u"Ember", u"Glacier"})
        EXPECT_NE(std::find(&map.getWorldName(0), &map.getWorldName(0) + cMap::WORLDS, WString(name)),
                  &map.getWorldName(0) + cMap::WORLDS);
    // The question before a level starts names it.
    EXPECT_EQ(map.getBeginText(), u"Start %1?");
    EXPECT_EQ(map.startQuestion(1, -1), u"Start " + cLevels::withLevelNames(u"%1", 1) + u"?");
    EXPECT_NE(cLevels::withLevelNames(u"%1", 1), u"%1");
}

// The archive with two rows on screen (the demo layout shows three): the
// rows follow the completed levels in Index order, the scroll bar shows only
// when there are more levels than rows, the wheel and the buttons stop at
// both ends, and Play asks the map's question; "no" returns to the archive.
TEST(MapOfLevels, ArchiveRowsScrollingAndPlay) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    std::ifstream in(qvtest::GameDriver::builtData() / "Map" / "ArchivePanel.xml", std::ios::binary);
    std::string layout((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = layout.find("CountToView=\"3\"");
    ASSERT_NE(at, std::string::npos);
    layout.replace(at, 15, "CountToView=\"2\"");
    qvtest::GameDriver::sOptions options;
    options.files["Map/ArchivePanel.xml"] = layout;
    qvtest::GameDriver game(options);
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(false));
    cMap& map = *cMap::getInstance();
    cArchivePanel& archive = *cArchivePanel::getInstance();
    ASSERT_EQ(archive.getRowsCount(), 2u);
    EXPECT_FALSE(archive.isVisible());

    // Nothing completed: no rows, no scroll bar, nothing to scroll.
    EXPECT_EQ(archive.getPlayedCount(), 0u);
    for (cLevelPanel* row : archive.getRows()) EXPECT_FALSE(row->isOwnVisible());
    EXPECT_FALSE(archive.getScroll()->isOwnVisible());
    cArchivePanel::onScroll(archive.getScroll(), 1.0f);
    EXPECT_EQ(archive.getFirstRow(), 0u);

    // As many completed levels as rows: no scroll bar.
    cProfile::setInt(u"Level0", 0);
    cProfile::setInt(u"Level1", 2);
    archive.updateContent(true);
    EXPECT_EQ(archive.getPlayedCount(), 2u);
    EXPECT_FALSE(archive.getScroll()->isOwnVisible());
    EXPECT_EQ(archive.getRows()[0]->getLevel(), 0);
    EXPECT_EQ(archive.getRows()[1]->getLevel(), 1);

    // One more: the bar with down only; down, then the end.
    cProfile::setInt(u"Level2", 1);
    archive.updateContent(true);
    EXPECT_EQ(archive.getPlayedCount(), 3u);
    EXPECT_TRUE(archive.getScroll()->isOwnVisible());
    EXPECT_FALSE(archive.getScrollUp()->isOwnVisible());
    EXPECT_TRUE(archive.getScrollDown()->isOwnVisible());
    cArchivePanel::onMouse(CONTROL_MOUSE_WHEEL, -120, static_cast<cView*>(&archive));
    EXPECT_EQ(archive.getFirstRow(), 1u);
    EXPECT_EQ(archive.getRows()[1]->getLevel(), 2);
    EXPECT_TRUE(archive.getScrollUp()->isOwnVisible());
    EXPECT_FALSE(archive.getScrollDown()->isOwnVisible());
    cArchivePanel::onScrollDown(archive.getScrollDown());
    cArchivePanel::onMouse(CONTROL_MOUSE_WHEEL, -120, static_cast<cView*>(&archive));
    EXPECT_EQ(archive.getFirstRow(), 1u);
    cArchivePanel::onMouse(CONTROL_MOUSE_WHEEL, 120, static_cast<cView*>(&archive));
    cArchivePanel::onMouse(CONTROL_MOUSE_WHEEL, 120, static_cast<cView*>(&archive));
    EXPECT_EQ(archive.getFirstRow(), 0u);
    // The slider at its end puts the last level on the last row.
    cArchivePanel::onScroll(archive.getScroll(), 1.0f);
    EXPECT_EQ(archive.getFirstRow(), 1u);
    EXPECT_EQ(archive.getRows()[1]->getLevel(), 2);
    cArchivePanel::onScroll(archive.getScroll(), 0.0f);

    // The map's archive button (level 0 is completed now).
    map.showed();
    ASSERT_TRUE(map.getArchiveButton()->isEnabled());
    game.click(*map.getArchiveButton());
    ASSERT_TRUE(game.until(
        [&] { return archive.isVisible() && UI::getTransparenty().empty() && archive.isEnabled() && !map.isVisible(); },
        kWait, "the archive"));
    // A row, then Play: the question; "no" comes back to the archive.
    // (Level 1 needs upgrades the player lacks: the first row's level.)
    game.click(*archive.getRows()[0]);
    EXPECT_EQ(archive.getSelectedLevel(), 0);
    ASSERT_TRUE(archive.getBackPanel()->isVisible());
    game.click(*archive.getPlayButton());
    ASSERT_NE(map.getQuestion(), nullptr);
    EXPECT_FALSE(archive.isEnabled());
    ASSERT_TRUE(game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kWait, "the question"));
    game.click(*map.getQuestion()->getNoButton());
    EXPECT_TRUE(archive.isEnabled());
    EXPECT_TRUE(archive.isVisible());

    // Menu: back to the map.
    ASSERT_TRUE(game.until([&] { return UI::getTransparenty().empty(); }, kWait, "the archive idle"));
    game.click(*archive.getMenuButton());
    ASSERT_TRUE(game.until(GameDriver::mapReady, kWait, "the map"));
    EXPECT_TRUE(map.isVisible());
}

std::string builtFile(const char* _path) {
    std::ifstream in(qvtest::GameDriver::builtData() / _path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void replaceOnce(std::string& _text, const std::string& _from, const std::string& _to) {
    const size_t at = _text.find(_from);
    ASSERT_NE(at, std::string::npos) << _from;
    _text.replace(at, _from.size(), _to);
}

// Layouts with more than their lists hold: an eighth world name, a fourth
// place and an eighth world of back states, a fifth goal slot, and no
// CenterLine. The surplus is ignored and line 2 takes the root's settings.
TEST(MapOfLevels, SurplusLayoutEntriesAreIgnored) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    std::string map = builtFile("Map/Map.xml");
    replaceOnce(map, "<Name String=\"Glacier\"/>", "<Name String=\"Glacier\"/><Name String=\"Eighth\"/>");
    std::string line = builtFile("Map/LevelInfo.xml");
    const size_t from = line.find("<CenterLine");
    ASSERT_NE(from, std::string::npos);
    line.erase(from, line.find("/>", from) + 2 - from);
    replaceOnce(line, "  </WorldBackStates>",
                "    <Place><s Picture=\"Map/finish.png\"/></Place>\n  </WorldBackStates>");
    replaceOnce(line, "</Place>", "<s Picture=\"Map/finish.png\" frame_size=\"9 9\"/></Place>");
    replaceOnce(line, "  </AwardList>", "    <Slot Visible=\"1\" Enable=\"1\" position=\"700 175\"/>\n  </AwardList>");
    qvtest::GameDriver::sOptions options;
    options.files["Map/Map.xml"] = map;
    options.files["Map/LevelInfo.xml"] = line;
    qvtest::GameDriver game(options);
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(false));
    cMap& m = *cMap::getInstance();
    EXPECT_EQ(m.getWorldName(6), u"Glacier");
    // Line 2 stands one step below line 1, with the root's look.
    const cLevelInfo& second = *m.getLine(1);
    EXPECT_EQ(second.getPosition().y - m.getLine(0)->getPosition().y, 140.0f);
    EXPECT_EQ(second.getPictureName(), m.getLine(0)->getPictureName());
    EXPECT_EQ(m.getLine(0)->getBackState(6).getPictureName(), "map/line_w6.png");
}

WString tipText(const cHouseTip& _tip, const char* _tag) {
    const auto it = _tip.getTexts().find(_tag);
    return it == _tip.getTexts().end() ? WString(u"?") : it->second->getText();
}

// The goal tip of a level line follows the hovered goal; leaving a goal
// that is not the hovered one changes nothing. An archive row of a level
// without a best time shows empty texts, not the previous row's.
TEST(MapOfLevels, GoalTipsAndBestTimeTips) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(false));
    ASSERT_NE(cMap::getInstance(), nullptr);
    // A new player's map shows the tutorial's level tip, which holds the
    // goal tips back: it goes first.
    ASSERT_NE(cTutorial::getInstance(), nullptr);
    cTutorial::getInstance()->hideTip(cTutorial::getInstance()->getActiveTipId(), true);
    ASSERT_EQ(cTutorial::getInstance()->getActiveTip(), nullptr);
    ASSERT_NE(GameDriver::mapLineOf(0), nullptr);
    const cLevelInfo& line = *GameDriver::mapLineOf(0);
    const cLevelInfo::sSlot& first = line.getSlot(0);
    const cLevelInfo::sSlot& second = line.getSlot(1);
    cLevelInfo::onTaskHover(first.sensor);
    EXPECT_EQ(line.getHoveredGoal(), first.goal);
    EXPECT_EQ(tipText(*line.getProductTip(), "Desc"), line.getGoalText(first.goal));
    cLevelInfo::onTaskHover(second.sensor);
    EXPECT_EQ(line.getHoveredGoal(), second.goal);
    EXPECT_EQ(tipText(*line.getProductTip(), "Desc"), line.getGoalText(second.goal));
    cLevelInfo::onTaskUnhover(first.sensor);
    EXPECT_EQ(line.getHoveredGoal(), second.goal);
    cLevelInfo::onTaskUnhover(second.sensor);
    EXPECT_EQ(line.getHoveredGoal(), -1);
    EXPECT_LT(line.getProductTip()->getFadeDirection(), 0);

    // Rows of levels 0 and 1; level 1 has no best time.
    cProfile::setInt(u"Level0", 0);
    cProfile::setInt(u"Level1", 1);
    cArchivePanel& archive = *cArchivePanel::getInstance();
    archive.updateContent(true);
    ASSERT_EQ(archive.getPlayedCount(), 2u);
    cBestTimes::getInstance()->setResult(0, {u"Ann", 125});
    cLevelPanel& row0 = *archive.getRows()[0];
    cLevelPanel& row1 = *archive.getRows()[1];
    ASSERT_EQ(row0.getLevel(), 0);
    cLevelPanel::onResultHover(row0.getSensor());
    EXPECT_EQ(tipText(*row0.getTimeTip(), "Time"), u"02:05");
    EXPECT_EQ(tipText(*row0.getTimeTip(), "Name"), u"Ann");
    // The row's tip held a time before; without one it shows none.
    cBestTimes::getInstance()->setResult(1, {u"Bo", 70});
    cLevelPanel::onResultHover(row1.getSensor());
    EXPECT_EQ(tipText(*row1.getTimeTip(), "Time"), u"01:10");
    cBestTimes::getInstance()->setResult(1, {u"", 0});
    cLevelPanel::onResultHover(row1.getSensor());
    EXPECT_EQ(tipText(*row1.getTimeTip(), "Time"), u"");
    EXPECT_EQ(tipText(*row1.getTimeTip(), "Name"), u"");
}

ULong award01() {
    const auto& counters = cProfile::props<PROP_ULONG>();
    const auto it = counters.find(u"Award01");
    return it == counters.end() ? 0 : it->second;
}

// The demo's story catalogue has levels 0, 1 and 2 in world 0 (one on each
// Place) and level 3 in world 1. Once world 1 has an open level, the right
// arrow names it and the world award rises at every update; paging shows
// world 1's line and the left arrow naming world 0.
TEST(MapOfLevels, StoryWorldPaging) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(true));
    cMap& map = *cMap::getInstance();
    ASSERT_EQ(cLevels::getInstance()->records[2].RWorld, 0);
    ASSERT_EQ(cLevels::getInstance()->records[3].RWorld, 1);
    EXPECT_FALSE(map.getRightArrow()->isOwnVisible());

    cProfile::setInt(u"s_Level0", 0);
    cProfile::setInt(u"s_Level1", 2);
    cProfile::setInt(u"s_Level2", 1);
    const UInt before = award01();
    map.update();
    EXPECT_EQ(award01(), before + 1);
    map.update();
    EXPECT_EQ(award01(), before + 2);
    EXPECT_TRUE(map.getRightArrow()->isOwnVisible());
    EXPECT_EQ(tipText(map.getRightArrow()->getTip(), "Desc"), map.getWorldName(1));
    EXPECT_FALSE(map.getLeftArrow()->isOwnVisible());
    // World 0: its three Places are done.
    for (Int i = 0; i < 3; ++i) EXPECT_EQ(lineLevel(i), cLevelInfo::PASSED) << i;

    cMap::onToRight(map.getRightArrow());
    EXPECT_EQ(cMap::getCurrentRWorld(), 1u);
    EXPECT_EQ(cProfile::getUInt(u"s_CurrentRWorld"), 1u);
    EXPECT_TRUE(map.getLeftArrow()->isOwnVisible());
    EXPECT_EQ(tipText(map.getLeftArrow()->getTip(), "Desc"), map.getWorldName(0));
    EXPECT_FALSE(map.getRightArrow()->isOwnVisible());
    // World 1: its level on the first line, no card on the other two.
    EXPECT_EQ(lineLevel(0), 3);
    EXPECT_EQ(lineLevel(1), cLevelInfo::NO_LEVEL);
    EXPECT_EQ(lineLevel(2), cLevelInfo::NO_LEVEL);
    EXPECT_FALSE(map.getLine(1)->isOwnVisible());
    EXPECT_FALSE(map.getLine(2)->isOwnVisible());

    cMap::onToLeft(map.getLeftArrow());
    EXPECT_EQ(cMap::getCurrentRWorld(), 0u);
    EXPECT_FALSE(map.getLeftArrow()->isOwnVisible());
}

// Every page of the map as a player turns it once the mode's levels are all
// won (and, before that, with the last one still open): a line shows a card
// only for a Place that has a level on the page, a passed card points on to
// the open levels only while there are any, and past the last level no
// arrow leads nowhere: the map's right arrow is gone and its left one
// turns the page.
class MapAfterTheLastLevel : public ::testing::TestWithParam<bool> {};

TEST_P(MapAfterTheLastLevel, ShowsNoCardForNoLevelAndNoArrowToNowhere) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const bool story = GetParam();
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(story));
    awardsAllWon();
    cMap& map = *cMap::getInstance();
    const cLevels& levels = *cLevels::getInstance();
    const UInt count = static_cast<UInt>(levels.records.size());
    ASSERT_GE(count, 2u);
    // The pages of the mode: the story game's worlds, the normal game's one.
    std::vector<Int> pages;
    for (const cLevels::sLevel& level : levels.records) {
        const Int page = story ? level.RWorld : 0;
        if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
    }
    const Int lastPage = story ? levels.records.back().RWorld : 0;
    auto hasLevel = [&](Int _page, Int _line) {
        return std::any_of(levels.records.begin(), levels.records.end(), [&](const cLevels::sLevel& _l) {
            return _l.Place == static_cast<UInt>(_line + 1) && (!story || _l.RWorld == _page);
        });
    };
    for (const bool allWon : {false, true}) {
        for (UInt i = 0; i < count; ++i)
            cProfile::setInt(modeKey(u"Level" + intToWString(static_cast<Int>(i))), allWon || i + 1 < count ? 0 : -1);
        for (const Int page : pages) {
            SCOPED_TRACE(std::string(allWon ? "all won" : "the last level open") + ", page " + std::to_string(page));
            if (story) cMap::setCurrentRWorld(static_cast<UInt>(page));
            map.update();
            for (Int i = 0; i < cMap::LINES; ++i) {
                const cLevelInfo& line = *map.getLine(i);
                SCOPED_TRACE("line " + std::to_string(i + 1));
                EXPECT_EQ(line.isOwnVisible(), hasLevel(page, i));
                if (!line.isOwnVisible()) continue;
                if (line.getLevel() == cLevelInfo::PASSED) {
                    EXPECT_FALSE(line.isEnabled());
                    EXPECT_EQ(line.isOnward(), !allWon);
                } else {
                    EXPECT_FALSE(allWon) << "a line shows level " << line.getLevel() << " when all are won";
                }
            }
            if (!allWon || !story) continue;
            EXPECT_EQ(map.getRightArrow()->isOwnVisible(), page != lastPage);
            if (page == lastPage && map.getLeftArrow()->isOwnVisible()) {
                cMap::onToLeft(map.getLeftArrow());
                EXPECT_NE(cMap::getCurrentRWorld(), static_cast<UInt>(page));
            }
        }
    }
    isStoryMode = false;
}

INSTANTIATE_TEST_SUITE_P(Modes, MapAfterTheLastLevel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& _info) {
                             return std::string(_info.param ? "Story" : "Normal");
                         });

// Six levels: level 0 opens the five others; Places 1, 1, 1, 2, 2, 3.
std::string crowdedCatalogue() {
    std::string levels;
    const int places[] = {1, 1, 1, 2, 2, 3};
    for (int i = 0; i < 6; ++i)
        levels += "<Level Name=\"L" + std::to_string(i) + "\" World=\"1\" Index=\"" + std::to_string(i + 1) +
                  "\" RWorld=\"1\" Place=\"" + std::to_string(places[i]) +
                  "\" GoldTime=\"240\" BestTime=\"300\">"
                  "<Goals><Goal Type=\"0\" Val=\"100\" EndlessStars=\"1\"/></Goals></Level>\n";
    std::string arcs;
    for (int i = 2; i <= 6; ++i) arcs += "<Arc From=\"1\" To=\"" + std::to_string(i) + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Catalogue><PrizeConfig><Config WoodCoef=\"0\" "
           "SilverCoef=\"0\" GoldCoef=\"0\" WoodBonus=\"50\" SilverBonus=\"100\" GoldBonus=\"150\"/></PrizeConfig>"
           "<Levels EducationalLevelsNum=\"1\">" +
           levels + "</Levels><Arcs>" + arcs + "</Arcs></Catalogue>\n";
}

// Five open levels: only the first four count. Two of them on one Place:
// the normal game shows the earlier, the story game the later; the fifth
// (alone on Place 3) never shows, so its line stands locked.
TEST(MapOfLevels, CrowdedPlaces) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver::sOptions options;
    options.files["Levels.xml"] = crowdedCatalogue();
    options.files["LevelsStory.xml"] = crowdedCatalogue();
    qvtest::GameDriver game(options);
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(false));
    ASSERT_EQ(cLevels::getInstance()->records.size(), 6u);
    cMap& map = *cMap::getInstance();
    cProfile::setInt(u"Level0", 0);
    map.update();
    EXPECT_EQ(lineLevel(0), 1);
    EXPECT_EQ(lineLevel(1), 3);
    EXPECT_EQ(lineLevel(2), cLevelInfo::LOCKED);

    isStoryMode = true;
    cProfile::setInt(u"s_Level0", 0);
    map.update();
    EXPECT_EQ(lineLevel(0), 2);
    EXPECT_EQ(lineLevel(1), 4);
    EXPECT_EQ(lineLevel(2), cLevelInfo::LOCKED);
    isStoryMode = false;
}

}  // namespace

// The shop as a player meets it: the story game's second level needs the
// Melt house, so choosing it opens the shop pointing at that item; gold buys
// it, OK returns to the map and the level now asks its question. The shop
// button opens the shop too.
TEST(MapOfLevels, ALockedLevelOpensTheShopAtWhatItLacks) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(true));
    cMap& map = *cMap::getInstance();
    cShop* shop = cShop::getInstance();
    ASSERT_NE(shop, nullptr);
    EXPECT_FALSE(shop->isVisible());

    awardsAllWon();
    cTutorial::getInstance()->complete(Tip_ShopInside);
    cProfile::setInt(u"s_Level0", 0);
    const Int melt = cLevel::criteriaToUpgrade(static_cast<eCriteria>(0));
    cProfile::setULong(u"s_GoldMoney", 5000);
    map.update();
    map.showed();
    ASSERT_EQ(lineLevel(0), 1);
    ASSERT_TRUE(cLevels::getInstance()->isLocked(1));
    game.click(*map.getLine(0));
    ASSERT_TRUE(game.until([&] { return shop->isReady() && !map.isVisible(); }, kWait, "the shop"));
    EXPECT_EQ(map.getQuestion(), nullptr);
    EXPECT_TRUE(shop->getItem(melt).getArrowPointer().isVisible());
    EXPECT_EQ(shop->getMoneyText().getText(), u"5000");

    const ULong price = shop->getItem(melt).getNextPrice();
    game.click(shop->getItem(melt).getBuyButton());
    EXPECT_EQ(cProfile::getUInt(u"s_UpMeltHouse"), 1u);
    EXPECT_EQ(cProfile::getULong(u"s_GoldMoney"), 5000 - price);
    EXPECT_FALSE(shop->getItem(melt).getArrowPointer().isVisible());

    game.click(shop->getOkButton());
    ASSERT_TRUE(game.until([&] { return GameDriver::mapReady() && !shop->isVisible(); }, kWait, "the map again"));
    EXPECT_FALSE(cLevels::getInstance()->isLocked(1));
    game.click(*map.getLine(0));
    ASSERT_NE(map.getQuestion(), nullptr);
    ASSERT_TRUE(game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kWait, "the question"));
    game.click(*map.getQuestion()->getNoButton());
    ASSERT_TRUE(game.until(GameDriver::mapReady, kWait, "the map after no"));

    // The story game's shop button opens once the third level is available.
    cProfile::setInt(u"s_Level1", 0);
    cProfile::setInt(u"s_Level2", 0);
    map.update();
    ASSERT_TRUE(map.getShopButton()->isEnabled());
    game.click(*map.getShopButton());
    ASSERT_TRUE(game.until([&] { return shop->isReady(); }, kWait, "the shop from its button"));
    EXPECT_EQ(shop->getHighlightLevel(), 0);
}

// A saved unfinished level of the mode: the map asks to continue it at entry
// from the main menu and when its level is chosen; "no" keeps it and stays
// on the map, "yes" plays; entering the map from a level asks nothing.
TEST(MapOfLevels, TheContinueQuestion) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    // A saved level of level 0 (an empty field): the map reads it whole, as
    // the level would.
    auto writeSaved = [] {
        const std::vector<Byte> image = writeSavedLevel(sSavedLevel());
        iFileManager::getInstance()->writeFile(cLevel::makeStoredLevelFullFileName(false), image.data(),
                                               static_cast<ULong>(image.size()));
    };
    auto asked = [] {
        cMap* map = cMap::getInstance();
        return map && map->isIdle() && map->getQuestion() && map->getQuestion()->isIdle();
    };
    writeSaved();
    game.click(cMainMenu::getInstance()->getMainScreen().getPlayButton());
    ASSERT_TRUE(game.until(asked, kWait * 4, "the question at entry"));
    cMap& map = *cMap::getInstance();
    EXPECT_FALSE(map.isEnabled());
    // No is answered by the map's own handler of the continue question.
    EXPECT_EQ(map.getQuestion()->m_onNo, &cMap::onNotContinue);
    game.click(*map.getQuestion()->getNoButton());
    EXPECT_EQ(map.getQuestion(), nullptr);
    EXPECT_TRUE(map.isEnabled());
    EXPECT_TRUE(cLevel::isSavedStateExist(false));
    EXPECT_FALSE(map.isLoopFinished());
    ASSERT_TRUE(game.until(GameDriver::mapReady, kWait, "the map after no"));

    // The saved level's line asks to continue, not to begin.
    ASSERT_NE(GameDriver::mapLineOf(0), nullptr);
    game.click(*GameDriver::mapLineOf(0));
    ASSERT_TRUE(game.until(asked, kWait, "the continue question"));
    EXPECT_EQ(map.getSelectedLevel(), -1);
    game.click(*map.getQuestion()->getYesButton());
    EXPECT_TRUE(map.isLoopFinished());
    EXPECT_EQ(map.getLoopResult(), 1);
    ASSERT_TRUE(game.until([] { return cLevelStartPanel::getInstance() != nullptr; }, kWait * 4, "the level"));
    EXPECT_EQ(game.loopId(), LOOP_GAME);

    // From a level, the map asks nothing at entry.
    writeSaved();
    cGame::getInstance()->exitLevel(2);
    ASSERT_TRUE(game.until(GameDriver::mapReady, kWait * 4, "the map from the level"));
    EXPECT_EQ(cMap::getInstance()->getQuestion(), nullptr);
    EXPECT_TRUE(cLevel::isSavedStateExist(false));
}

// The map's tips and its question: a tip up when the player picks a level
// waits hidden while "Start this level?" stands, and comes back when it is
// answered; the shop's tip goes when the shop opens, by its button as by a
// level's line, and does not come back.
TEST(MapOfLevels, ATipWaitsForTheQuestionAndTheShopsTipEndsWithTheShop) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(false));
    cMap& map = *cMap::getInstance();
    cShop& shop = *cShop::getInstance();
    cTutorial& tutorial = *cTutorial::getInstance();
    awardsAllWon();
    cProfile::setInt(u"Level0", 0);
    cProfile::setULong(u"GoldMoney", 20000);
    map.update();
    map.showed();
    ASSERT_TRUE(map.getShopButton()->isEnabled());
    auto tipUp = [&](eTip _tip) {
        return tutorial.getActiveTip() && tutorial.getActiveTipId() == _tip && tutorial.getActiveTip()->isVisible() &&
               tutorial.getActiveTip()->getAlpha() >= 1;
    };

    // The shop's tip, then the shop from its button: the tip is answered.
    game.seeTips({Tip_Shop});
    ASSERT_TRUE(game.until([&] { return tipUp(Tip_Shop); }, 5, "the shop's tip"));
    game.click(*map.getShopButton());
    ASSERT_TRUE(game.until([&] { return shop.isReady() && !map.isVisible(); }, kWait, "the shop"));
    EXPECT_TRUE(tutorial.isShown(Tip_Shop));
    EXPECT_EQ(tutorial.getActiveTip(), nullptr);
    game.click(shop.getOkButton());
    ASSERT_TRUE(game.until(GameDriver::mapReady, kWait, "the map after the shop"));

    // The second level's needs, bought in the shop its line opens.
    ASSERT_TRUE(cLevels::getInstance()->isLocked(1));
    game.click(*map.getLine(1));
    ASSERT_TRUE(game.until([&] { return shop.isReady() && !map.isVisible(); }, kWait, "the shop at the needs"));
    for (Int i = 0; i < cUpgrade::ITEMS_COUNT; ++i) {
        cShopItem& item = shop.getItem(i);
        while (item.isOffered() && item.getArrowPointer().isVisible() && item.getBuyButton().isEnabled())
            game.click(item.getBuyButton());
    }
    game.click(shop.getOkButton());
    ASSERT_TRUE(game.until(GameDriver::mapReady, kWait, "the map with the second level open"));
    ASSERT_FALSE(cLevels::getInstance()->isLocked(1));
    game.step(100);
    EXPECT_FALSE(tutorial.getActiveTip() && tutorial.getActiveTipId() == Tip_Shop) << "the shop's tip came back";

    // The archive's tip up as the player picks the level: it waits hidden
    // under the question and comes back after "no".
    tutorial.forget(Tip_Archive);
    ASSERT_TRUE(game.until([&] { return tipUp(Tip_Archive); }, 5, "the archive's tip"));
    game.click(*map.getLine(1));
    ASSERT_TRUE(game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kWait, "the question"));
    ASSERT_NE(tutorial.getActiveTip(), nullptr);
    EXPECT_EQ(tutorial.getActiveTipId(), Tip_Archive);
    EXPECT_FALSE(tutorial.getActiveTip()->isVisible());
    EXPECT_TRUE(tutorial.isActiveTipCovered());
    // No other tip takes its place meanwhile.
    tutorial.forget(Tip_LockedLine);
    game.step(50);
    EXPECT_EQ(tutorial.getActiveTipId(), Tip_Archive);
    game.click(*map.getQuestion()->getNoButton());
    EXPECT_TRUE(game.until([&] { return tipUp(Tip_Archive); }, 5, "the archive's tip again"));
    EXPECT_FALSE(tutorial.isActiveTipCovered());
}

namespace {

// A new player on the story map, every award won, who has seen every tip
// but the one over a line with nothing left to play.
::testing::AssertionResult storyMapBeforeTheNothingLeftTip(GameDriver& _game) {
    if (auto named = newPlayer(_game); !named) return named;
    if (auto opened = _game.openMap(true); !opened) return opened;
    awardsAllWon();
    _game.seeTips({Tip_ProcedLine});
    if (!GameDriver::mapReady()) return ::testing::AssertionFailure() << "the map does not stand";
    return ::testing::AssertionSuccess();
}

// The tip over a line with nothing left to play is the one up.
bool nothingLeftTipUp() {
    cTutorial& tutorial = *cTutorial::getInstance();
    return tutorial.getActiveTip() && tutorial.getActiveTipId() == Tip_ProcedLine;
}

}  // namespace

// The story map's tip over a line with nothing left to play: a new player
// (who has seen the other tips, the padlocked line's among them) meets no
// such line on the first page, so the tip waits; once the first line's
// level is won, the tip comes over that line.
TEST(MapOfLevels, TheNothingLeftTipWaitsForALineWithNothingLeft) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(storyMapBeforeTheNothingLeftTip(game));
    cMap& map = *cMap::getInstance();

    for (Int i = 0; i < 3; ++i) EXPECT_NE(lineLevel(i), cLevelInfo::PASSED) << "line " << i + 1 << " reads as done";
    EXPECT_FALSE(game.until(nothingLeftTipUp, 5, "the tip"));
    EXPECT_FALSE(cTutorial::getInstance()->isShown(Tip_ProcedLine));

    // Meadow and Forge won: the first line has nothing left.
    cProfile::setInt(u"s_Level0", 1);
    cProfile::setInt(u"s_Level1", 1);
    map.update();
    EXPECT_EQ(lineLevel(0), cLevelInfo::PASSED);
    EXPECT_TRUE(game.until(nothingLeftTipUp, 5, "the tip over the first line"));
}

// Every level won: no level is open to go on with, so the tip that sends
// the player on to them does not come over the passed lines.
TEST(MapOfLevels, TheNothingLeftTipStaysAwayOnceEveryLevelIsWon) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(storyMapBeforeTheNothingLeftTip(game));
    cMap& map = *cMap::getInstance();
    for (UInt i = 0; i < cLevels::getInstance()->records.size(); ++i)
        cProfile::setInt(modeKey(u"Level" + intToWString(static_cast<Int>(i))), 1);
    map.update();
    EXPECT_EQ(lineLevel(0), cLevelInfo::PASSED);
    EXPECT_FALSE(game.until(nothingLeftTipUp, 5, "the tip"));
    isStoryMode = false;
}

namespace {

std::vector<cControl*>& shownNow() {
    static std::vector<cControl*> controls;
    return controls;
}

bool under(const cView* _ancestor, const cView* _view) {
    for (const cView* v = _view ? _view->getParent() : nullptr; v; v = v->getParent())
        if (v == _ancestor) return true;
    return false;
}

// What a player reads on a shown line: the texts of its card (the name, the
// goals' amounts, the prize's caption and sum) and its small pictures (the
// goals' icons and backs, the prize's coin); not the card's back nor the
// world badge, whose world the back shows too.
std::vector<std::pair<std::string, qvtest::sRect>> lineContent(cLevelInfo& _line) {
    std::vector<std::pair<std::string, qvtest::sRect>> content;
    shownNow().clear();
    UI::forEachShownControl([](cControl* _c) { shownNow().push_back(_c); });
    for (cControl* c : shownNow()) {
        if (!c->isVisible() || !under(&_line, c) || c == _line.getBack()) continue;
        if (auto* text = dynamic_cast<cTextLine*>(c)) {
            if (text->getText().empty()) continue;
            content.emplace_back("text \"" + text->getText().narrow() + "\"",
                                 qvtest::textRect(*text, text->getWidth(), text->getHeight()));
        } else if (c->getPicture() && !dynamic_cast<cMultilineText*>(c) && c != _line.getWorld()) {
            content.emplace_back(c->getPictureName(), qvtest::spriteRect(c->getSprite()));
        }
    }
    return content;
}

}  // namespace

// The tip of the padlocked line (a new player, the first level won) points
// at the padlock and hides nothing a player reads on the map: no line's
// name, goal or amount, nor a prize with its caption, coin and sum.
TEST(MapOfLevels, ThePadlockTipHidesNoLinesWords) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(newPlayer(game));
    ASSERT_TRUE(game.openMap(false));
    cMap& map = *cMap::getInstance();
    cTutorial& tutorial = *cTutorial::getInstance();
    awardsAllWon();
    cProfile::setInt(u"Level0", 0);
    map.update();
    ASSERT_EQ(lineLevel(0), cLevelInfo::LOCKED);
    game.seeTips({Tip_LockedLine});
    auto tipUp = [&] {
        return tutorial.getActiveTip() && tutorial.getActiveTipId() == Tip_LockedLine &&
               tutorial.getActiveTip()->isVisible() && tutorial.getActiveTip()->getAlpha() >= 1;
    };
    ASSERT_TRUE(game.until(tipUp, 5, "the padlocked line's tip"));
    auto* tip = dynamic_cast<cFlyingTip*>(tutorial.getActiveTip());
    ASSERT_NE(tip, nullptr);
    const qvtest::sRect panel = qvtest::spriteRect(tip->getSprite());
    const qvtest::sRect arrow = qvtest::spriteRect(tip->getArrow()->getSprite());
    // The arrow ends on the padlocked line's back.
    const qvtest::sRect padlock = qvtest::spriteRect(map.getLine(0)->getBack()->getSprite());
    EXPECT_TRUE(arrow.overlaps(padlock, 4)) << "arrow " << qvtest::str(arrow) << ", padlock " << qvtest::str(padlock);
    size_t seen = 0;
    for (Int i = 0; i < 3; ++i) {
        cLevelInfo* line = map.getLine(i);
        if (!line || !line->isShown()) continue;
        for (const auto& [what, rect] : lineContent(*line)) {
            ++seen;
            for (const auto& [part, partRect] : {std::pair{"panel", panel}, std::pair{"arrow", arrow}})
                EXPECT_FALSE(partRect.overlaps(rect, 1))
                    << "the tip's " << part << " " << qvtest::str(partRect) << " covers " << what << " "
                    << qvtest::str(rect) << " of line " << i + 1;
        }
    }
    // The middle line (the second level's) shows its prize and goals.
    EXPECT_GE(seen, 6u);
    EXPECT_TRUE(map.getLine(1)->getPrize()->isShown());
}
