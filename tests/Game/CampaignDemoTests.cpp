// The demo campaign as a player plays it, each mode from a new player on:
// every level of the mode's catalogue in order, picked on the map by clicks,
// started from its start panel, won by the scripted player, its finish panel
// read and left by OK, each level once. A level whose needs are not bought
// opens the shop at them, and the gold the levels before it paid buys them,
// after one other upgrade bought on the way. The normal game comes back to
// the map with the next level open; the story game shows the level-end
// upgrade panel, the super project, the map on the next world's page and the
// comics that fall due. Leaving a level half-way from the pause menu and
// playing on from the main menu offers to continue it.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Common/YesNoPanel.h"
#include "Game/hud/AirMinimap.h"
#include "Game/level/BestTimes.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/panels/GameMenu.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/ScriptedPlayer.h"
#include "Game/hud/StatusPanel.h"
#include "Game/panels/SuperProject.h"
#include "Game/buildings/Upgrade.h"
#include "Game/panels/UpgradePanel.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Common/GameMode.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/TextButton.h"
#include "Ui/Text.h"
#include "Ui/View.h"
#include "platform/input/DikCodes.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "progression/Shop.h"
#include "shell/ComicsLoop.h"
#include "Common/Loop.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/FileManager.h"
#include "system/Profile.h"
#include "system/Random.h"

using namespace Engine;
using qvtest::GameDriver;

namespace {

constexpr Float kLong = 60;
// Game time of a frame: the scripted player's pace (with longer frames it
// falls behind on the later levels of a campaign).
constexpr Float kFrame = 0.02f;
// Game time the scripted player may take for a level.
constexpr Float kPlayLimit = 320;
constexpr const char16_t* kPlayer = u"Wanda";

std::string levelName(Int _level) { return cLevels::getInstance()->records[static_cast<UInt>(_level)].Name.narrow(); }

ULong gold() { return cProfile::getULong(modeKey(u"GoldMoney")); }

// The best-time file as the game wrote it (UTF-16), in narrow characters.
std::string bestTimesFile() {
    std::vector<Byte> bytes;
    iFileManager::getInstance()->readFile(cBestTimes::FILE_NAME, bytes);
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += static_cast<char>(bytes[i]);
    return text;
}

bool mainScreenStands() {
    cMainMenu* menu = cMainMenu::getInstance();
    return menu && menu->isIdle() && menu->getMainScreen().isVisible() && menu->getMainScreen().isEnabled();
}

struct sRun {
    bool won = false;
    Int medal = -1;
    Int seconds = 0;
};

// The start panel's goals, then its OK, clicked.
::testing::AssertionResult clickStart(GameDriver& _game, cLevel& _level) {
    cLevelStartPanel* panel = cLevelStartPanel::getInstance();
    auto shown = _game.until([&] { return panel->isVisible() && panel->isIdle() && panel->isAllLinesShown(); }, kLong,
                             "the start panel's goals");
    if (!shown) return shown;
    _game.click(*panel->getOkButton());
    if (!_level.isStarted()) return ::testing::AssertionFailure() << "the start panel's OK did not start the level";
    return ::testing::AssertionSuccess();
}

// The picked level from its start panel to its finish panel's OK: the
// scripted player wins it, the panel shows the medal, the prize goes to the
// mode's gold and a better time than the list's becomes the best time.
sRun playPicked(GameDriver& _game, cGame& _screen, const char* _mode, const char* _how) {
    sRun run;
    cLevel& level = *_screen.getLevel();
    const Int index = level.getLevelIndex();
    const cLevels::sLevel record = cLevels::getInstance()->records[static_cast<UInt>(index)];
    const std::string name = record.Name.narrow();
    SCOPED_TRACE(name);
    EXPECT_TRUE(clickStart(_game, level));
    if (!qvtest::ScriptedPlayer::canPlay(record)) {
        ADD_FAILURE() << "the scripted player does not know how to win " << name << " (" << _mode
                      << " game): the campaign stops there";
        return run;
    }
    const ULong goldBefore = gold();
    const cBestTimes::sResult bestBefore = cBestTimes::getInstance()->getResult(static_cast<UInt>(index));

    qvtest::ScriptedPlayer player(_game, level, record);
    const qvtest::sPlayResult result = player.playToEnd(kPlayLimit);
    if (!result.won) {
        ADD_FAILURE() << "the scripted player could not win " << name << " (" << _mode << " game) in " << result.seconds
                      << " s";
        return run;
    }
    run.won = true;
    run.medal = result.medal;
    run.seconds = static_cast<Int>(result.seconds);
    std::printf("campaign: %s game, level %d %s%s, medal %d, %d s\n", _mode, index + 1, name.c_str(), _how, run.medal,
                run.seconds);
    if (*_how == 0) {
        ::testing::Test::RecordProperty(std::string(_mode) + "." + name + ".medal", run.medal);
        ::testing::Test::RecordProperty(std::string(_mode) + "." + name + ".seconds", run.seconds);
    }

    // The finish panel plays its results out.
    cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
    EXPECT_TRUE(_game.until([&] { return panel->isFlowsDone(); }, kLong, "the finish panel's results"));
    EXPECT_EQ(panel->getLevelNameText()->getText(), record.Name);
    EXPECT_TRUE(run.medal >= 0 && run.medal <= 2) << run.medal;
    const Int row = run.medal == 0 || run.medal == 1 ? run.medal : 2;
    EXPECT_TRUE(panel->getPrizeProto()->isOwnVisible());
    EXPECT_EQ(panel->getPrizeText()->getText(), panel->getPrizeRow(row).name);
    const ULong prize = run.medal == 0 ? record.GoldPrize : run.medal == 1 ? record.SilverPrize : record.Prize;
    EXPECT_GT(prize, 0u);
    EXPECT_EQ(gold(), goldBefore + prize);
    const Int stored = cProfile::getInt(modeKey(u"Level" + intToWString(index)));
    EXPECT_GE(stored, 0);
    EXPECT_LE(stored, run.medal);
    const cBestTimes::sResult best = cBestTimes::getInstance()->getResult(static_cast<UInt>(index));
    if (!bestBefore.isSet() || static_cast<ULong>(run.seconds) < bestBefore.time) {
        EXPECT_EQ(best.time, static_cast<ULong>(run.seconds));
        EXPECT_EQ(best.name, WString(kPlayer));
        EXPECT_EQ(panel->getBestTimeTextValue()->getText(), best.getTimeText());
        const std::string entry = "time=\"" + std::to_string(run.seconds) + "\" name=\"Wanda\"";
        EXPECT_NE(bestTimesFile().find(entry), std::string::npos) << entry << " in " << bestTimesFile();
    } else {
        EXPECT_EQ(best.time, bestBefore.time);
    }
    // The awards the level earned come over the panel.
    qvtest::presentAwards(_game, kLong);
    EXPECT_TRUE(panel->isVisible());
    _game.click(*panel->getOkButton());
    return run;
}

// The story game after the finish panel's OK: the upgrade panel's pairs,
// then the super project (left by its return button) and the comics that
// fall due, until the map stands. Counts what was seen.
struct sStoryScreens {
    Int upgrades = 0;
    Int superProjects = 0;
};

::testing::AssertionResult backToTheStoryMap(GameDriver& _game, sStoryScreens& _seen) {
    cUpgradePanel* upgrades = cUpgradePanel::getInstance();
    while (upgrades && upgrades->isVisible() && cGame::getInstance() && !cGame::getInstance()->isLoopFinished()) {
        auto idle = _game.until([&] { return !upgrades->isVisible() || upgrades->isIdle(); }, kLong, "the upgrade");
        if (!idle) return idle;
        if (!upgrades->isVisible()) break;
        EXPECT_FALSE(upgrades->getContent()->getPictureName().empty());
        ++_seen.upgrades;
        _game.click(*upgrades->getOkButton());
    }
    cSuperProject* left = nullptr;
    return _game.throughComics(
        [&] {
            cSuperProject* project = cSuperProject::getInstance();
            cMainLoop* loop = cMainLoop::getInstance();
            if (project && project != left && loop->getCurrentLoop() == LOOP_SUPER_PROJECT &&
                loop->getState() == cMainLoop::STATE_RUN && project->isIdle() && !project->isBlinking() &&
                project->getReturnButton()->isEnabled()) {
                ++_seen.superProjects;
                left = project;
                _game.click(*project->getReturnButton());
            }
            return GameDriver::mapReady();
        },
        kLong * 2, "the map after the level");
}

// In the open shop, the Buy button of the item it points at, or with no
// pointer, of the cheapest item the gold pays; false when the gold pays
// none of them.
bool buyInShop(GameDriver& _game, bool _pointed) {
    cShop& shop = *cShop::getInstance();
    cShopItem* choice = nullptr;
    for (Int i = 0; i < cUpgrade::ITEMS_COUNT; ++i) {
        cShopItem& item = shop.getItem(i);
        if (!item.isOffered() || item.isFullyUpgraded() || item.getNextPrice() > gold()) continue;
        if (!item.getBuyButton().isShown() || !item.getBuyButton().isEnabled()) continue;
        if (_pointed && !item.getArrowPointer().isVisible()) continue;
        if (!choice || item.getNextPrice() < choice->getNextPrice()) choice = &item;
    }
    if (!choice) return false;
    const ULong before = gold();
    const ULong price = choice->getNextPrice();
    const UInt bought = choice->getBoughtLevel();
    _game.click(choice->getBuyButton());
    EXPECT_EQ(gold(), before - price);
    EXPECT_EQ(cProfile::getUInt(modeKey(cUpgrade::itemNames[choice->getItem()])), bought + 1);
    std::printf("campaign: %s game, the shop sold %s level %u for %llu gold\n", isStoryMode ? "story" : "normal",
                cUpgrade::itemNames[choice->getItem()].narrow().c_str(), bought + 1,
                static_cast<unsigned long long>(price));
    return true;
}

::testing::AssertionResult shopOpen(GameDriver& _game) {
    return _game.until([] { return cShop::getInstance()->isReady() && !cMap::getInstance()->isVisible(); }, kLong,
                       "the shop");
}

::testing::AssertionResult closeShop(GameDriver& _game) {
    cShop& shop = *cShop::getInstance();
    _game.click(shop.getOkButton());
    return _game.until([&] { return GameDriver::mapReady() && !shop.isVisible(); }, kLong, "the map after the shop");
}

// A level whose needs are not bought: its line opens the shop at them and
// the gold buys every item the shop points at; the level is then open.
void buyTheNeeds(GameDriver& _game, Int _level) {
    cLevels& levels = *cLevels::getInstance();
    if (!levels.isLocked(static_cast<UInt>(_level))) return;
    cLevelInfo* line = GameDriver::mapLineOf(_level);
    ASSERT_NE(line, nullptr) << "the map does not show " << levelName(_level);
    _game.click(*line);
    ASSERT_TRUE(shopOpen(_game));
    while (buyInShop(_game, true)) {
    }
    ASSERT_TRUE(closeShop(_game));
    ASSERT_FALSE(levels.isLocked(static_cast<UInt>(_level)))
        << "the gold of the levels before " << levelName(_level) << " does not pay its upgrades (" << gold()
        << " gold left)";
}

// One other upgrade bought from the map's shop button, once the gold pays
// one: the cheapest the shop offers.
bool buyOneOther(GameDriver& _game) {
    cMap& map = *cMap::getInstance();
    if (!map.getShopButton()->isEnabled()) return false;
    _game.click(*map.getShopButton());
    EXPECT_TRUE(shopOpen(_game));
    const bool bought = buyInShop(_game, false);
    EXPECT_TRUE(closeShop(_game));
    return bought;
}

// A new player in the mode's campaign: the map opened from the main screen
// (the story game's first comic on the way), the tutorial known.
void newCampaign(GameDriver& _game, bool _story) {
    randomSeed(1);
    _game.start();
    ASSERT_TRUE(_game.nameFirstPlayer(kPlayer));
    ASSERT_TRUE(_game.openMap(_story));
    ASSERT_EQ(isStoryMode, _story);
    if (_story) {
        EXPECT_TRUE(cProfile::getBool(modeKey(u"ComicsShowed0")));
    }
    // The scripted player does not read the tutorial's tips.
    _game.seeTips();
}

TEST(CampaignDemo, TheNormalGameFromTheFirstLevelToTheLast) {
    if (!GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    GameDriver::sOptions options;
    options.frameSeconds = kFrame;
    GameDriver game(options);
    newCampaign(game, false);
    if (HasFatalFailure()) return;
    const UInt count = static_cast<UInt>(cLevels::getInstance()->records.size());
    ASSERT_GE(count, 2u);
    bool shopped = false;
    for (Int index = 0; index < static_cast<Int>(count); ++index) {
        SCOPED_TRACE(levelName(index));
        buyTheNeeds(game, index);
        if (HasFatalFailure()) return;
        cGame* screen = game.pickOnMap(index);
        ASSERT_NE(screen, nullptr);
        const sRun run = playPicked(game, *screen, "normal", "");
        ASSERT_TRUE(run.won);
        ASSERT_TRUE(game.until(GameDriver::mapReady, kLong, "the map after the level"));
        qvtest::presentAwards(game, kLong);
        ASSERT_TRUE(game.until(GameDriver::mapReady, kLong, "the map after the awards"));
        EXPECT_EQ(cProfile::getUInt(modeKey(u"LevelCompleteCount")), static_cast<UInt>(index + 1));
        if (index + 1 < static_cast<Int>(count)) {
            cLevelInfo* next = GameDriver::mapLineOf(index + 1);
            ASSERT_NE(next, nullptr) << "the map does not show " << levelName(index + 1);
            EXPECT_TRUE(next->isEnabled());
        }
        // The shop: one other upgrade, once the gold pays one.
        if (!shopped) shopped = buyOneOther(game);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(shopped) << "the shop sold nothing";
    for (Int line = 0; line < cMap::LINES; ++line)
        EXPECT_EQ(cMap::getInstance()->getLine(line)->getLevel(), cLevelInfo::PASSED) << "line " << line + 1;
    isStoryMode = false;
}

TEST(CampaignDemo, TheStoryGameFromTheFirstComicToTheLastWorld) {
    if (!GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    GameDriver::sOptions options;
    options.frameSeconds = kFrame;
    GameDriver game(options);
    newCampaign(game, true);
    if (HasFatalFailure()) return;
    cLevels& levels = *cLevels::getInstance();
    const UInt count = static_cast<UInt>(levels.records.size());
    ASSERT_GE(count, 3u);
    sStoryScreens seen;
    Int comicsAfterLevels = 0;
    bool pagedBack = false;
    bool shopped = false;
    for (Int index = 0; index < static_cast<Int>(count); ++index) {
        SCOPED_TRACE(levelName(index));
        buyTheNeeds(game, index);
        if (HasFatalFailure()) return;

        // Once on a later world's page, the left arrow shows the world before
        // (its places done); the pick pages back by the right arrow.
        if (!pagedBack && cMap::getCurrentRWorld() > 0) {
            const UInt world = cMap::getCurrentRWorld();
            cMap& map = *cMap::getInstance();
            ASSERT_TRUE(map.getLeftArrow()->isShown());
            game.click(*map.getLeftArrow());
            EXPECT_EQ(cMap::getCurrentRWorld(), world - 1);
            ASSERT_TRUE(game.until(GameDriver::mapReady, kLong, "the world before"));
            EXPECT_TRUE(map.getRightArrow()->isShown());
            EXPECT_EQ(GameDriver::mapLineOf(index), nullptr);
            pagedBack = true;
        }
        cGame* screen = game.pickOnMap(index);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(playPicked(game, *screen, "story", "").won);
        ASSERT_TRUE(backToTheStoryMap(game, seen));
        qvtest::presentAwards(game, kLong);
        ASSERT_TRUE(game.until(GameDriver::mapReady, kLong, "the map after the awards"));
        if (!shopped) shopped = buyOneOther(game);
        if (HasFatalFailure()) return;
        // The comic due after this level was shown on the way.
        const std::vector<Int>& comics = cComicsLoop::getSchedule();
        for (size_t c = 1; c < comics.size(); ++c) {
            if (comics[c] != index + 1) continue;
            EXPECT_TRUE(cProfile::getBool(modeKey(u"ComicsShowed" + intToWString(static_cast<Int>(c)))))
                << "comic " << c;
            ++comicsAfterLevels;
        }
        // The map shows the next level's world.
        if (index + 1 < static_cast<Int>(count)) {
            const Int next = levels.records[static_cast<UInt>(index + 1)].RWorld;
            EXPECT_EQ(static_cast<Int>(cMap::getCurrentRWorld()), next);
            cLevelInfo* line = GameDriver::mapLineOf(index + 1);
            ASSERT_NE(line, nullptr) << "the map does not show " << levelName(index + 1);
        }
    }
    EXPECT_TRUE(shopped) << "the shop sold nothing";
    EXPECT_GT(seen.upgrades, 0);
    EXPECT_GT(seen.superProjects, 0);
    EXPECT_TRUE(pagedBack);
    EXPECT_GT(comicsAfterLevels, 0) << "no comic after a level";
    isStoryMode = false;
}

// What of a running level the continue question must bring back.
struct sLevelState {
    Int index = -1;
    Float time = 0;
    ULong money = 0;
    std::vector<UInt> depot;
};

sLevelState stateOf(cLevel& _level) {
    sLevelState s;
    s.index = _level.getLevelIndex();
    s.time = _level.getLevelTime();
    s.money = cStatusPanel::getInstance()->getMoney();
    const cDepot& depot = *cDepot::getInstance();
    s.depot.assign(std::begin(depot.counts), std::end(depot.counts));
    return s;
}


// The pause menu by Escape, its main-menu button and Yes: the main screen.
::testing::AssertionResult leaveForTheMainMenu(GameDriver& _game) {
    _game.key(platform::dik::Escape);
    auto menu = _game.until(qvtest::GameDriver::pauseMenuReady, kLong, "the pause menu");
    if (!menu) return menu;
    cGameMenu& pause = *cGameMenu::getInstance();
    _game.click(*pause.getMainMenuButton());
    auto asked = _game.until([&] { return pause.getQuestion() && pause.getQuestion()->isIdle(); }, kLong,
                             "the question");
    if (!asked) return asked;
    _game.click(*pause.getQuestion()->getYesButton());
    return _game.until(mainScreenStands, kLong * 2, "the main screen");
}

// Play (or Story) from the main screen with a level left half-way: the map
// asks to continue it.
::testing::AssertionResult playAsksToContinue(GameDriver& _game, bool _story) {
    _game.step(10);
    cMainScreen& screen = cMainMenu::getInstance()->getMainScreen();
    _game.click(_story ? screen.getStoryButton() : screen.getPlayButton());
    auto asked = _game.throughComics(
        [] {
            cMap* map = cMap::getInstance();
            return map && map->isIdle() && map->getQuestion() && map->getQuestion()->isIdle();
        },
        kLong * 2, "the continue question");
    if (!asked) return asked;
    cMap& map = *cMap::getInstance();
    if (map.getQuestion()->getQuestion()->getText() != map.continueQuestion(static_cast<UInt>(cMap::savedLevel())))
        return ::testing::AssertionFailure()
               << "the map asked \"" << map.getQuestion()->getQuestion()->getText().narrow() << "\"";
    if (map.isEnabled()) return ::testing::AssertionFailure() << "the map takes clicks under its question";
    return ::testing::AssertionSuccess();
}

class CampaignContinue : public ::testing::TestWithParam<bool> {};

// A level left half-way from the pause menu: Play offers to continue it;
// Yes brings it back as it was, without its start panel; left again, No
// keeps it and the map stays, its line asking to continue it.
TEST_P(CampaignContinue, ALevelLeftHalfWayIsContinuedOrDropped) {
    if (!GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const bool story = GetParam();
    GameDriver::sOptions options;
    options.frameSeconds = kFrame;
    GameDriver game(options);
    newCampaign(game, story);
    if (HasFatalFailure()) return;
    cGame* screen = game.pickOnMap(0);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(clickStart(game, *level));

    // Half-way: goods in the depot, the airplane's goods paid for and landed.
    const ULong startMoney = cStatusPanel::getInstance()->getMoney();
    {
        const cLevels::sLevel record = level->getRecord();
        qvtest::ScriptedPlayer player(game, *level, record);
        auto busy = [&] {
            const cDepot& depot = *cDepot::getInstance();
            bool stored = false;
            for (UInt count : depot.counts) stored = stored || count > 0;
            return stored && cStatusPanel::getInstance()->getMoney() != startMoney &&
                   !cAirMinimap::getInstance()->isTripActive() && level->isReady();
        };
        while (!busy() && level->getLevelTime() < 120 && !HasFailure()) player.act();
        ASSERT_TRUE(busy()) << "nothing happened in " << level->getLevelTime() << " s";
        ASSERT_FALSE(cLevelFinishPanel::getInstance()->isVisible());
    }
    const sLevelState before = stateOf(*level);
    ASSERT_TRUE(leaveForTheMainMenu(game));
    ASSERT_TRUE(cLevel::isSavedStateExist(story));

    // Yes: the same level, running at once.
    ASSERT_TRUE(playAsksToContinue(game, story));
    ASSERT_TRUE(game.answerMap(true));
    cMainLoop* loop = cMainLoop::getInstance();
    ASSERT_TRUE(game.until(
        [&] {
            return loop->getCurrentLoop() == (story ? LOOP_STORY_GAME : LOOP_GAME) &&
                   loop->getState() == cMainLoop::STATE_RUN && cGame::getInstance() && cGame::getInstance()->isIdle();
        },
        kLong * 2, "the continued level"));
    screen = cGame::getInstance();
    level = screen->getLevel();
    EXPECT_FALSE(screen->isStartPanelPending());
    EXPECT_FALSE(cLevelStartPanel::getInstance()->isVisible());
    EXPECT_TRUE(level->isStarted());
    EXPECT_TRUE(level->isEnabled());
    EXPECT_TRUE(cLevel::isSavedStateExist(story));  // kept until the level ends
    const sLevelState after = stateOf(*level);
    EXPECT_EQ(after.index, before.index);
    EXPECT_GE(after.time, before.time);
    EXPECT_LT(after.time, before.time + 2);
    EXPECT_EQ(after.money, before.money);
    EXPECT_EQ(after.depot, before.depot);
    // The clock goes on once the farm has fallen in again.
    ASSERT_TRUE(game.until([&] { return !level->isFallingIn(); }, kLong, "the farm to land"));
    ASSERT_TRUE(game.runFor(1));
    EXPECT_GT(level->getLevelTime(), after.time);

    // Left again; No keeps it and the map stays.
    ASSERT_TRUE(leaveForTheMainMenu(game));
    ASSERT_TRUE(cLevel::isSavedStateExist(story));
    ASSERT_TRUE(playAsksToContinue(game, story));
    ASSERT_TRUE(game.answerMap(false));
    EXPECT_TRUE(cLevel::isSavedStateExist(story));
    ASSERT_TRUE(game.until(GameDriver::mapReady, kLong, "the map after no"));
    EXPECT_EQ(cMap::getInstance()->getQuestion(), nullptr);
    EXPECT_EQ(game.loopId(), LOOP_MAP);
    // The level's line asks to continue it again.
    ASSERT_NE(GameDriver::mapLineOf(0), nullptr);
    game.click(*GameDriver::mapLineOf(0));
    ASSERT_NE(cMap::getInstance()->getQuestion(), nullptr);
    EXPECT_EQ(cMap::getInstance()->getQuestion()->getQuestion()->getText(), cMap::getInstance()->continueQuestion(0));
    isStoryMode = false;
}

INSTANTIATE_TEST_SUITE_P(Modes, CampaignContinue, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& _info) {
                             return std::string(_info.param ? "Story" : "Normal");
                         });

}  // namespace
