// The super-project screen on the demo data through the shared driver: the
// story map's super-project button opens it on world 0 with nothing
// blinking, closed worlds have disabled buttons, the current world's button
// changes nothing, the blink runs its count and ends, and the return button
// leads back to the map. Layout variants: without ItemBlinkEffect and with
// ChangeTime 0 the blink takes one second per fade; a missing world back and
// a missing Music are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <set>
#include <string>

#include "Common/GameMode.h"
#include "Common/Loop.h"
#include "Common/YesNoPanel.h"
#include "Game/buildings/Upgrade.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/panels/SuperProject.h"
#include "Game/panels/UpgradePanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/Picture.h"
#include "Ui/TextButton.h"
#include "Ui/View.h"
#include "platform/input/DikCodes.h"
#include "progression/ArchivePanel.h"
#include "progression/AwardManager.h"
#include "progression/Map.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::kWait;

std::string builtFile(const char* _path) {
    std::ifstream in(qvtest::GameDriver::builtData() / _path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool mapReady() {
    cMap* map = cMap::getInstance();
    return map && map->isIdle() && map->isEnabled();
}

bool screenReady() {
    cSuperProject* screen = cSuperProject::getInstance();
    return screen && screen->isIdle() && screen->isEnabled();
}

// A new player, the story game, its map, then the super-project screen.
::testing::AssertionResult openSuperProject(qvtest::GameDriver& _game) {
    _game.start();
    auto named = _game.nameFirstPlayer(u"Anne");
    if (!named) return named;
    _game.step(10);
    _game.click(cMainMenu::getInstance()->getMainScreen().getStoryButton());
    auto map = _game.until(
        [&] {
            if (_game.loopId() == LOOP_COMICS) _game.key(platform::dik::Escape);
            return mapReady();
        },
        kWait * 4, "the story map");
    if (!map) return map;
    _game.click(*cMap::getInstance()->getSuperButton());
    return _game.until(
        [&] {
            if (_game.loopId() == LOOP_COMICS) _game.key(platform::dik::Escape);
            return screenReady();
        },
        kWait * 4, "the super-project screen");
}

TEST(SuperProjectScreen, WorldsBlinkAndTheWayBackToTheMap) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(openSuperProject(game));
    cSuperProject& screen = *cSuperProject::getInstance();
    EXPECT_EQ(game.loopId(), LOOP_SUPER_PROJECT);

    // No new level: world 0, nothing blinking; the demo's levels are all in
    // world 0, so the other worlds' buttons are disabled.
    EXPECT_EQ(screen.getCurrentWorld(), 0);
    EXPECT_FALSE(screen.isBlinking());
    EXPECT_TRUE(screen.getWorldBack(0)->isVisible());
    EXPECT_FALSE(screen.getWorldBack(1)->isVisible());
    EXPECT_NE(screen.getClouds(0), nullptr);
    EXPECT_TRUE(screen.getWorldButton(0)->isEnabled());
    for (Int i = 1; i < cSuperProject::WORLDS; ++i) EXPECT_FALSE(screen.getWorldButton(i)->isEnabled()) << i;
    EXPECT_EQ(screen.getSubst()->getPosition().x, screen.getWorldButton(0)->getPosition().x);
    // The layout's blink: 0.4 s per fade, 0.2 s pauses, three times.
    EXPECT_FLOAT_EQ(screen.getBlinkSpeed(), 2.5f);
    EXPECT_FLOAT_EQ(screen.getPauseTime(), 0.2f);
    EXPECT_EQ(screen.getBlinkNumber(), 3u);

    // The current world's button changes nothing.
    screen.onWorldClick(0);
    EXPECT_EQ(screen.getCurrentWorld(), 0);
    EXPECT_TRUE(screen.getWorldBack(0)->isVisible());

    // A blink over one new and one removed item: full alpha three times,
    // then the new item keeps alpha 1 and the removed one is hidden.
    auto* shown = new cPicture(&screen);
    auto* gone = new cPicture(&screen);
    shown->show();
    gone->show();
    screen.startBlink({shown}, {gone});
    ASSERT_TRUE(screen.isBlinking());
    UInt peaks = 0;
    Float last = 0;
    ASSERT_TRUE(game.until(
        [&] {
            if (screen.getBlinkValue() >= 1.0f && last < 1.0f) ++peaks;
            last = screen.getBlinkValue();
            if (screen.isBlinking()) {
                EXPECT_FLOAT_EQ(gone->getAlpha(), 1.0f - shown->getAlpha());
            }
            return !screen.isBlinking();
        },
        10, "the blink's end"));
    EXPECT_EQ(screen.getBlinkCount(), 3u);
    EXPECT_EQ(peaks, 3u);
    EXPECT_FLOAT_EQ(shown->getAlpha(), 1.0f);
    EXPECT_FALSE(gone->isOwnVisible());

    // Return: result 2, then the map.
    game.click(*screen.getReturnButton());
    EXPECT_EQ(screen.getLoopResult(), 2);
    ASSERT_TRUE(game.until(
        [&] {
            if (game.loopId() == LOOP_COMICS) game.key(platform::dik::Escape);
            return mapReady();
        },
        kWait * 4, "the map"));
    EXPECT_EQ(cSuperProject::getInstance(), nullptr);
}

// Every story level of the catalogue, won with gold after the levels before
// it: the finish panel leads to the super project (the level has tags),
// the screen opens on the level's world, which has a page of its own, and
// the village there shows more than before the win, the new pieces
// blinking in, each a picture the game ships.
TEST(SuperProjectScreen, EveryStoryWinAddsToItsWorldsVillage) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(openSuperProject(game));
    cSuperProject& screen = *cSuperProject::getInstance();
    const cLevels& levels = *cLevels::getInstance();
    ASSERT_TRUE(isStoryMode);
    Int* slot = newCompletedLevelSlot();
    ASSERT_NE(slot, nullptr);
    // The village of _world's page with levels [0, _won) won with gold,
    // _fresh (or -1) the one just won: the pictures shown.
    auto village = [&](UInt _won, Int _world, Int _fresh) {
        for (UInt j = 0; j < levels.records.size(); ++j)
            cProfile::setInt(modeKey(u"Level" + intToWString(static_cast<Int>(j))), j < _won ? 0 : -1);
        *slot = _fresh;
        screen.loadLevelsStatus();
        screen.setCurrentWorld(-1);
        screen.onWorldClick(_world);
        std::multiset<std::string> shown;
        for (cView* view : screen.getItemViews())
            if (auto* picture = dynamic_cast<cPicture*>(view); picture && picture->isOwnVisible())
                shown.insert(picture->getPictureName() + " at " + std::to_string(picture->getPosition().x) + "," +
                             std::to_string(picture->getPosition().y));
        return shown;
    };
    for (UInt i = 0; i < levels.records.size(); ++i) {
        const cLevels::sLevel& level = levels.records[i];
        SCOPED_TRACE(level.Name.narrow());
        EXPECT_TRUE(cSuperProject::levelHasTags(i)) << "the win does not lead to the super project";
        ASSERT_GE(level.World, 0);
        ASSERT_LT(level.World, cSuperProject::WORLDS) << "its world has no page";
        EXPECT_NE(screen.getWorldBack(level.World), nullptr) << "its world has no picture";
        const std::multiset<std::string> before = village(i, level.World, -1);
        const std::multiset<std::string> after = village(i + 1, level.World, static_cast<Int>(i));
        EXPECT_EQ(screen.getCurrentWorld(), level.World);
        EXPECT_TRUE(screen.getWorldButton(level.World)->isEnabled());
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()))
            << "the win takes something away";
        EXPECT_GT(after.size(), before.size()) << "the win adds nothing to the village";
        EXPECT_FALSE(screen.getAppearing().empty()) << "nothing new blinks in";
        for (cView* view : screen.getAppearing()) {
            const auto* picture = dynamic_cast<const cPicture*>(view);
            if (picture) {
                EXPECT_NE(picture->getPicture(), nullptr) << picture->getPictureName();
            }
        }
    }
}

// A level won before, played again from the archive: the village the win
// leads to is that level's world's, not the first world's. (A first win
// names its level to the screen; a replay names none.)
TEST(SuperProjectScreen, AReplayFromTheArchiveEndsInItsOwnWorldsVillage) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    game.step(10);
    isStoryMode = true;
    cLevels::getInstance()->loadXML();
    const cLevels& levels = *cLevels::getInstance();
    Int frost = -1;
    for (UInt i = 0; i < levels.records.size(); ++i)
        if (levels.records[i].Name == u"Frost") frost = static_cast<Int>(i);
    ASSERT_GE(frost, 0) << "the story has no Frost";
    const Int world = levels.records[static_cast<UInt>(frost)].World;
    ASSERT_NE(world, 0) << "Frost lies in the first world: the case shows nothing";

    // The first level and Frost won with gold before (the archive opens
    // once the first is won), what Frost needs owned, nothing left to tell.
    for (Int a = 0; a < cAwardManager::AWARDS_COUNT; ++a) setAwardFlag(static_cast<cAwardManager::eAwardType>(a), true);
    cProfile::setInt(modeKey(u"Level0"), 0);
    cProfile::setInt(modeKey(u"Level" + intToWString(frost)), 0);
    for (const cLevels::sAccessibility& need : levels.records[static_cast<UInt>(frost)].Accessibility)
        cProfile::props<PROP_UINT>()[modeKey(cUpgrade::itemNames[cLevel::criteriaToUpgrade(need.CritID)])] = need.Value;
    ASSERT_TRUE(game.openMap(true));
    game.seeTips();
    cMap& map = *cMap::getInstance();

    // Picked in the archive and played.
    ASSERT_TRUE(map.getArchiveButton()->isEnabled());
    game.click(*map.getArchiveButton());
    cArchivePanel& archive = *cArchivePanel::getInstance();
    ASSERT_TRUE(game.until(
        [&] { return archive.isVisible() && archive.isEnabled() && UI::getTransparenty().empty() && !map.isVisible(); },
        kWait, "the archive"));
    cLevelPanel* row = nullptr;
    for (cLevelPanel* r : archive.getRows())
        if (r && r->isVisible() && r->getLevel() == frost) row = r;
    if (!row) {
        std::string rows;
        for (cLevelPanel* r : archive.getRows())
            rows += " " + std::to_string(r->getLevel()) + (r->isVisible() ? "+" : "-") + (r->isOwnVisible() ? "o" : "");
        FAIL() << "the archive lists no Frost; rows" << rows;
    }
    game.click(*row);
    ASSERT_EQ(archive.getSelectedLevel(), frost);
    game.click(*archive.getPlayButton());
    ASSERT_TRUE(game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kWait, "the question"));
    game.click(*map.getQuestion()->getYesButton());
    ASSERT_TRUE(game.until(
        [&] {
            return game.loopId() == LOOP_STORY_GAME && cGame::getInstance() && cGame::getInstance()->isIdle() &&
                   cLevelStartPanel::getInstance();
        },
        kWait * 4, "Frost's level screen"));
    game.seeTips();
    cLevel& level = *cGame::getInstance()->getLevel();
    ASSERT_EQ(level.getLevelIndex(), frost);
    ASSERT_TRUE(game.confirmStartPanel());

    // Won again, and led on past the finish panel and what follows it.
    level.preFinish();
    cLevelFinishPanel& panel = *cLevelFinishPanel::getInstance();
    ASSERT_TRUE(game.until([&] { return panel.isVisible() && panel.isFlowsDone(); }, kWait, "the results"));
    ASSERT_TRUE(game.until([&] { return panel.getOkButton()->isReady(); }, kWait, "the finish panel's OK"));
    game.click(*panel.getOkButton());
    ASSERT_TRUE(game.until(
        [&] {
            if (game.loopId() == LOOP_COMICS) game.key(platform::dik::Escape);
            if (cUpgradePanel* upgrades = cUpgradePanel::getInstance();
                upgrades && upgrades->isVisible() && upgrades->isIdle())
                game.click(*upgrades->getOkButton());
            return screenReady();
        },
        kWait * 4, "the super-project screen"));
    cSuperProject& screen = *cSuperProject::getInstance();
    EXPECT_EQ(screen.getCurrentWorld(), world) << "the village of another world than Frost's";
    EXPECT_TRUE(screen.getWorldBack(world)->isVisible());
    EXPECT_EQ(screen.getSubst()->getPosition().x, screen.getWorldButton(world)->getPosition().x);
}

struct sLayoutCase {
    const char* name;
    const char* blink;  // the ItemBlinkEffect element, or empty for none
    Float speed;
};

// A layout without ItemBlinkEffect, or with ChangeTime 0, fades once a
// second; without Music and Back1 the screen still opens.
TEST(SuperProjectScreen, LayoutVariants) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const sLayoutCase cases[] = {
        {"no blink element", "", 1.0f},
        {"ChangeTime 0", "<ItemBlinkEffect ChangeTime=\"0\" PauseTime=\"0\" BlinkNumber=\"1\"/>", 1.0f},
    };
    for (const sLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string layout = builtFile("SuperProject/SuperProject.xml");
        const size_t blink = layout.find("<ItemBlinkEffect");
        ASSERT_NE(blink, std::string::npos);
        layout.replace(blink, layout.find("/>", blink) + 2 - blink, c.blink);
        const size_t music = layout.find(" Music=\"");
        ASSERT_NE(music, std::string::npos);
        layout.erase(music, layout.find('"', music + 8) + 1 - music);
        const size_t back = layout.find("<Back1>");
        ASSERT_NE(back, std::string::npos);
        layout.erase(back, layout.find("</Back1>") + 8 - back);
        qvtest::GameDriver::sOptions options;
        options.files["SuperProject/SuperProject.xml"] = layout;
        qvtest::GameDriver game(options);
        ASSERT_TRUE(openSuperProject(game));
        cSuperProject& screen = *cSuperProject::getInstance();
        EXPECT_FLOAT_EQ(screen.getBlinkSpeed(), c.speed);
        EXPECT_EQ(screen.getMusic(), nullptr);
        EXPECT_EQ(screen.getWorldBack(1), nullptr);
        // A blink still ends (one fade up a second).
        auto* shown = new cPicture(&screen);
        screen.startBlink({shown}, {});
        EXPECT_TRUE(game.until([&] { return !screen.isBlinking(); }, 3, "the blink's end"));
        EXPECT_FLOAT_EQ(shown->getAlpha(), 1.0f);
    }
}

}  // namespace
