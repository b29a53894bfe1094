// A won level is the player's from the frame its last goal is met, through
// the shared driver on the demo data: the first level of each mode is won
// with a real click on its last good, and the game is ended (its window
// closed, or a termination signal) at each step of the level's end: the
// frame of that click, the awards page over the level, the finish panel
// counting, the finish panel done, the story game's upgrade panel, the
// screen after the level. The next start finds the level won with its
// medal, prize, bank and best time, the next level open, the award counted
// once and no unfinished level kept.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Common/AwardStore.h"
#include "Common/GameMode.h"
#include "Common/Loop.h"
#include "Game/ScriptedPlayer.h"
#include "Game/WinKeptSupport.h"
#include "Game/buildings/Upgrade.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Game.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/panels/SuperProject.h"
#include "Game/panels/UpgradePanel.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/ViewHandle.h"
#include "platform/input/DikCodes.h"
#include "platform/input/FakeInput.h"
#include "platform/window/Window.h"
#include "progression/AwardManager.h"
#include "progression/Awards.h"
#include "progression/Map.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

constexpr Float kLong = 60;

enum class eStep { GoalMet, AwardsOverLevel, PanelCounting, PanelDone, UpgradePanel, AfterLevel };
enum class eEnd { WindowClosed, Signal };

const char* stepName(eStep _step) {
    switch (_step) {
        case eStep::GoalMet: return "GoalMet";
        case eStep::AwardsOverLevel: return "AwardsOverLevel";
        case eStep::PanelCounting: return "PanelCounting";
        case eStep::PanelDone: return "PanelDone";
        case eStep::UpgradePanel: return "UpgradePanel";
        case eStep::AfterLevel: return "AfterLevel";
    }
    return "?";
}

struct sRow {
    bool story;
    eStep step;
    eEnd end;
};

std::string rowName(const ::testing::TestParamInfo<sRow>& _info) {
    return std::string(_info.param.story ? "Story" : "Normal") + stepName(_info.param.step) +
           (_info.param.end == eEnd::WindowClosed ? "WindowClosed" : "Signal");
}

// What the player had before the level, and what the win brings.
struct sBefore {
    ULong gold = 0;
    ULong bank = 0;
    ULong award17 = 0;
};

class WinKeptDemo : public ::testing::TestWithParam<sRow> {};

// The level's end is played to the row's step; the game ends there.
TEST_P(WinKeptDemo, TheNextStartFindsTheLevelWon) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const sRow row = GetParam();
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    isStoryMode = row.story;
    cLevels::getInstance()->loadXML();
    const cLevels::sLevel record = cLevels::getInstance()->records.at(0);
    sBefore before;
    before.gold = cProfile::getULong(modeKey(u"GoldMoney"));
    before.bank = cProfile::getULong(modeKey(u"BankMoney"));
    before.award17 = getAwardCounter(cAwardStore::AWARD_17);

    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.confirmStartPanel());
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(game.until([&] { return !level->isFallingObjects(); }, 10, "the buildings landing"));
    ASSERT_TRUE(qvtest::meetAllGoalsButTheLast(game, *level));
    ASSERT_TRUE(qvtest::pressOnTheLastGood(game, *level));
    const ULong money = cStatusPanel::getInstance()->getMoney();
    cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
    Float time = -1;

    // Beyond the frame of the press, the button comes up.
    if (row.step != eStep::GoalMet) {
        game.input().mouseButton(0, false);
        game.step();
    }
    switch (row.step) {
        case eStep::GoalMet: break;
        case eStep::AwardsOverLevel:
            ASSERT_TRUE(game.until(
                [&] {
                    cAwardManager* manager = cAwardManager::getInstance();
                    return manager && manager->getCurrentAward();
                },
                kLong, "the award of goals met in order"));
            ASSERT_FALSE(panel->isVisible());
            ASSERT_TRUE(game.until([] { return cAwards::getInstance() && cAwards::getInstance()->isVisible(); }, kLong,
                                   "the awards page"));
            ASSERT_FALSE(panel->isVisible());
            break;
        case eStep::PanelCounting:
            ASSERT_TRUE(qvtest::throughAwards(
                game, [&] { return panel->isVisible() && panel->getCounting() == 1 && !panel->isFlowsDone(); },
                kLong, "the finish panel counting"));
            break;
        case eStep::PanelDone:
        case eStep::UpgradePanel:
        case eStep::AfterLevel:
            ASSERT_TRUE(qvtest::throughAwards(game, [&] { return panel->isFlowsDone(); }, kLong, "the results"));
            break;
    }
    if (row.step == eStep::UpgradePanel || row.step == eStep::AfterLevel) {
        // The awards the end made due come over the panel; then its OK.
        time = std::trunc(level->getLevelTime());
        qvtest::closeAwards(game, kLong, [](Int) {}, [] {});
        ASSERT_TRUE(panel->isEnabled());
        game.click(*panel->getOkButton());
        if (row.story) {
            cUpgradePanel* upgrades = cUpgradePanel::getInstance();
            ASSERT_TRUE(upgrades->isVisible());
            ASSERT_TRUE(game.until([&] { return upgrades->isIdle(); }, kLong, "the upgrade panel"));
            if (row.step == eStep::AfterLevel) {
                while (upgrades->isVisible() && !screen->isLoopFinished() && !HasFailure()) {
                    ASSERT_TRUE(game.until([&] { return upgrades->isIdle(); }, kLong, "the upgrade panel"));
                    game.click(*upgrades->getOkButton());
                }
                // The super project, or the map when a comic comes first.
                ASSERT_TRUE(game.until(
                    [&] {
                        if (game.loopId() == LOOP_COMICS) game.key(platform::dik::Escape);
                        return (cSuperProject::getInstance() && game.loopId() == LOOP_SUPER_PROJECT) ||
                               qvtest::GameDriver::mapReady();
                    },
                    kLong, "the screen after the level"));
            }
        } else {
            ASSERT_TRUE(game.until(qvtest::GameDriver::mapReady, kLong, "the map"));
        }
    }
    if (time < 0) time = std::trunc(cLevel::getInstance()->getLevelTime());

    // The end, as the row has it.
    std::optional<qvtest::cTerminationHandlers> handlers;
    if (row.end == eEnd::WindowClosed) {
        platform::window().requestClose();
    } else {
        handlers.emplace();
        ASSERT_EQ(::raise(SIGTERM), 0);
    }
    bool quit = false;
    for (int i = 0; i < 100 && !quit; ++i) quit = !game.step();
    ASSERT_TRUE(quit) << "the game did not end";
    game.stop();
    handlers.reset();

    // The next start.
    game.start();
    ASSERT_TRUE(game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, kLong,
                           "the main menu"));
    ASSERT_NE(cProfile::getInstance(), nullptr);
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Anne");
    isStoryMode = row.story;
    cLevels::getInstance()->loadXML();
    const Int medal = time <= record.GoldTime ? 0 : time <= record.SilverTime ? 1 : 2;
    const ULong prize = medal == 0 ? record.GoldPrize : medal == 1 ? record.SilverPrize : record.Prize;
    EXPECT_EQ(cProfile::getInt(modeKey(u"Level0")), medal) << "the level's medal";
    EXPECT_EQ(cProfile::getULong(modeKey(u"GoldMoney")), before.gold + prize) << "the prize, once";
    EXPECT_EQ(cProfile::getULong(modeKey(u"BankMoney")), before.bank + money) << "the level money, once";
    EXPECT_EQ(getAwardCounter(cAwardStore::AWARD_17), before.award17 + 1) << "a level won without upgrades";
    const cBestTimes::sResult best = cBestTimes::getInstance()->getResult(0);
    EXPECT_EQ(best.name, u"Anne");
    EXPECT_EQ(best.time, static_cast<ULong>(time));
    cLevels* levels = cLevels::getInstance();
    Int next = 0;
    for (UInt i = 1; i < levels->records.size(); ++i) {
        if (levels->getArcFrom(i) != 0) continue;
        ++next;
        EXPECT_TRUE(cLevels::isLevelAvailable(i, -1)) << "level " << i << " after the won level";
    }
    EXPECT_GT(next, 0);
    if (row.story) {
        for (const cLevels::sTechAward& award : record.TechAward) {
            EXPECT_GE(cProfile::getUInt(modeKey(cUpgrade::itemNames[houseKind(award.Type)->item])),
                      static_cast<UInt>(award.Upgrade))
                << "the house upgrade of kind " << award.Type;
        }
    }
    EXPECT_FALSE(cLevel::isSavedStateExist(row.story)) << "an unfinished level kept for the won level";
    isStoryMode = false;
}

// A farm kept by an earlier build with every goal met and ticked off: the
// level screen that continues it (from the map's question) shows the finish
// panel within a moment, the win is recorded once, and the end sequence run
// after it pays nothing again; the next start finds the same.
TEST(WinKeptDemo, AKeptFarmWithEveryGoalMetFinishesWhenContinued) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    for (const bool story : {false, true}) {
        SCOPED_TRACE(story ? "story game" : "normal game");
        qvtest::GameDriver game;
        game.start();
        ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
        isStoryMode = story;
        cLevels::getInstance()->loadXML();
        const cLevels::sLevel record = cLevels::getInstance()->records.at(0);
        cGame* screen = game.enterLevel(0);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(game.confirmStartPanel());
        ASSERT_TRUE(game.until([&] { return !screen->getLevel()->isFallingObjects(); }, 10, "the buildings landing"));
        game.runFor(2);
        // What an earlier build kept: the goals all met and ticked off, the
        // level not finished. The game ends there and keeps the farm.
        cLevel* level = screen->getLevel();
        for (const cLevels::sGoal& goal : record.Goals) {
            level->goalCounter(static_cast<eProduct>(goal.Type - GOAL_FIRST_PRODUCT)) = static_cast<Int>(goal.Val);
            level->setGoalDoneFlag(goal.Type);
        }
        const ULong money = cStatusPanel::getInstance()->getMoney();
        game.stop();

        game.start();
        ASSERT_TRUE(game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); },
                               kLong, "the main menu"));
        isStoryMode = story;
        cLevels::getInstance()->loadXML();
        ASSERT_TRUE(cLevel::isSavedStateExist(story)) << "no farm kept";
        ASSERT_EQ(cProfile::getInt(modeKey(u"Level0")), -1);
        sBefore before;
        before.gold = cProfile::getULong(modeKey(u"GoldMoney"));
        before.bank = cProfile::getULong(modeKey(u"BankMoney"));
        before.award17 = getAwardCounter(cAwardStore::AWARD_17);
        game.step(10);
        cMainScreen& mainScreen = cMainMenu::getInstance()->getMainScreen();
        game.click(story ? mainScreen.getStoryButton() : mainScreen.getPlayButton());
        ASSERT_TRUE(game.throughComics([] { return cMap::getInstance() && cMap::getInstance()->getQuestion(); },
                                       kLong, "the map's continue question"));
        ASSERT_TRUE(game.answerMap(true));
        ASSERT_TRUE(game.until([] { return cGame::getInstance() && cGame::getInstance()->getLevel()->isStarted(); },
                               kLong, "the level continued"));
        level = cGame::getInstance()->getLevel();
        cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
        // Within a moment: the farm lands, and the level ends.
        ASSERT_TRUE(game.until([&] { return panel->isVisible(); }, 10, "the finish panel"));
        EXPECT_TRUE(level->isFinished());
        EXPECT_FALSE(cLevel::isSavedStateExist(story));
        const Float time = level->getLevelTime();
        EXPECT_FLOAT_EQ(time, std::trunc(time));
        const Int medal = time <= record.GoldTime ? 0 : time <= record.SilverTime ? 1 : 2;
        const ULong prize = medal == 0 ? record.GoldPrize : medal == 1 ? record.SilverPrize : record.Prize;
        const auto recordedOnce = [&](const char* _when) {
            SCOPED_TRACE(_when);
            EXPECT_EQ(cProfile::getInt(modeKey(u"Level0")), medal);
            EXPECT_EQ(cProfile::getULong(modeKey(u"GoldMoney")), before.gold + prize);
            EXPECT_EQ(cProfile::getULong(modeKey(u"BankMoney")), before.bank + money);
            EXPECT_EQ(getAwardCounter(cAwardStore::AWARD_17), before.award17 + 1);
            EXPECT_EQ(cBestTimes::getInstance()->getResult(0).time, static_cast<ULong>(time));
        };
        recordedOnce("the panel shown");

        // The end sequence runs on: the panel, its OK, what follows.
        ASSERT_TRUE(qvtest::throughAwards(game, [&] { return panel->isFlowsDone(); }, kLong, "the results"));
        qvtest::closeAwards(game, kLong, [](Int) {}, [] {});
        ASSERT_TRUE(panel->isEnabled());
        game.click(*panel->getOkButton());
        EXPECT_FALSE(panel->isVisible());
        game.runFor(2);
        recordedOnce("the panel confirmed");
        game.stop();

        game.start();
        ASSERT_TRUE(game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); },
                               kLong, "the main menu"));
        isStoryMode = story;
        cLevels::getInstance()->loadXML();
        recordedOnce("the next start");
        EXPECT_FALSE(cLevel::isSavedStateExist(story));
        isStoryMode = false;
    }
}

// The level's end through real input on a new player's first level: the
// last good picked up with the cursor where the finish panel's OK will
// stand; the panel's first frame. The award of goals met in order is won
// already: nothing comes over the level before the panel.
cLevelFinishPanel* panelAfterAPress(qvtest::GameDriver& _game, bool _story, bool _release) {
    _game.start();
    EXPECT_TRUE(_game.nameFirstPlayer(u"Anne"));
    isStoryMode = _story;
    cLevels::getInstance()->loadXML();
    setAwardFlag(cAwardStore::AWARD_14, true);
    cGame* screen = _game.enterLevel(0);
    if (!screen || !_game.confirmStartPanel()) return nullptr;
    cLevel* level = screen->getLevel();
    if (!_game.until([&] { return !level->isFallingObjects(); }, 10, "the buildings landing") ||
        !qvtest::meetAllGoalsButTheLast(_game, *level) || !qvtest::pressOnTheLastGood(_game, *level)) {
        ADD_FAILURE() << "the last goal was not met";
        return nullptr;
    }
    cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
    if (_release) {
        _game.input().mouseButton(0, false);
        _game.step();
    }
    const Vector2 ok = qvtest::GameDriver::drawnCentre(*panel->getOkButton());
    _game.moveTo(ok.x, ok.y);
    EXPECT_FALSE(panel->isVisible());
    if (!_game.until([&] { return panel->isVisible(); }, kLong, "the finish panel")) return nullptr;
    return panel;
}

// The finish panel's OK, where it is drawn, as the player clicks on the
// field while the last goal is met: a press that began before the panel was
// shown, or in its first moment (its first second, and while its money
// counts into the bank), leaves it up with its results counting; a click
// after that takes: it finishes the counting at once, and the next one
// leaves the level.
TEST(WinKeptDemo, TheFinishPanelTakesNoPressFromBeforeItOrItsFirstMoment) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const struct {
        const char* name;
        // The press goes down before the panel shows and stays down.
        bool heldFromBefore;
        // Seconds after the panel showed when the button comes up (for a
        // click, goes down and up); < 0: once the money has counted.
        Float at;
        bool takes;
    } cases[] = {
        {"a press begun on the field before the panel, released after its first moment", true, 2.5f, false},
        {"a click in its first moment", false, 0.3f, false},
        {"a click at the end of its first second", false, cLevelFinishPanel::OK_DELAY - 0.1f, false},
        {"a click while its money counts", false, cLevelFinishPanel::OK_DELAY + 0.2f, false},
        {"a click once its money has counted", false, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::GameDriver game;
        cLevelFinishPanel* panel = panelAfterAPress(game, false, !c.heldFromBefore);
        ASSERT_NE(panel, nullptr);
        cGame* screen = cGame::getInstance();
        const double shown = game.gameTime();
        if (c.at < 0) {
            ASSERT_TRUE(game.until([&] { return panel->isMoneyCredited(); }, kLong, "the money counted"));
            game.step(5);
        } else {
            game.runFor(c.at - static_cast<Float>(game.gameTime() - shown) - 0.02f);
        }
        ASSERT_FALSE(panel->isFlowsDone()) << "the results ran out before the press";
        if (!c.heldFromBefore) {
            game.input().mouseButton(0, true);
            game.step();
        }
        game.input().mouseButton(0, false);
        game.step();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_FALSE(screen->isLoopFinished());
        // A press that took finished the counting at once.
        EXPECT_EQ(panel->isFlowsDone(), c.takes);
        ASSERT_TRUE(game.until([&] { return panel->isFlowsDone(); }, kLong, "the results"));
        // Once the results stand (and the awards they brought were seen), a
        // click leaves; a panel whose OK took while it counted goes on by
        // itself once the awards page has gone.
        const tViewHandle<cGame> level(screen);
        qvtest::closeAwards(game, kLong, [](Int) {}, [] {});
        if (level && !level.get()->isLoopFinished()) {
            EXPECT_FALSE(c.takes) << "the confirmed panel came back after the awards page";
            game.click(*panel->getOkButton());
            EXPECT_FALSE(panel->isVisible());
        }
        EXPECT_TRUE(!level || level.get()->isLoopFinished());
        isStoryMode = false;
    }
}

// An OK given while the results still count finishes them; the award the
// level's end made due then comes over the panel. Once the awards page
// closes, the panel the player confirmed does not come back for another
// OK: the level goes on to the map (the normal game) or the upgrade panel
// (the story game).
TEST(WinKeptDemo, AConfirmedFinishPanelDoesNotComeBackAfterTheAwardsPage) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    for (const bool story : {false, true}) {
        SCOPED_TRACE(story ? "story game" : "normal game");
        qvtest::GameDriver game;
        cLevelFinishPanel* panel = panelAfterAPress(game, story, true);
        ASSERT_NE(panel, nullptr);
        cGame* screen = cGame::getInstance();
        ASSERT_TRUE(game.until([&] { return panel->isMoneyCredited(); }, kLong, "the money counted"));
        game.step(5);
        ASSERT_FALSE(panel->isFlowsDone());
        game.click(*panel->getOkButton());
        ASSERT_TRUE(panel->isFlowsDone()) << "the OK did not take";
        ASSERT_TRUE(panel->isVisible());
        bool awardsPage = false;
        bool cameBack = false;
        // Frames the panel stood ready for an OK after the awards page went.
        int standing = 0;
        const auto goneOn = [&] {
            cUpgradePanel* upgrades = cUpgradePanel::getInstance();
            return story ? upgrades && upgrades->isVisible() && upgrades->isIdle() : screen->isLoopFinished();
        };
        ASSERT_TRUE(qvtest::throughAwards(
            game,
            [&] {
                const bool page = cAwards::getInstance() && cAwards::getInstance()->isVisible();
                if (page) awardsPage = true;
                standing = awardsPage && !page && panel->isVisible() && panel->isEnabled() ? standing + 1 : 0;
                if (standing > 5) cameBack = true;
                return goneOn();
            },
            kLong, "the level going on"))
            << "the panel came back: " << cameBack;
        EXPECT_TRUE(awardsPage) << "no award came over the panel";
        EXPECT_FALSE(cameBack) << "the confirmed panel came back after the awards page";
        EXPECT_FALSE(panel->isVisible());
        isStoryMode = false;
    }
}

std::vector<sRow> rows() {
    std::vector<sRow> all;
    for (const bool story : {false, true})
        for (const eStep step : {eStep::GoalMet, eStep::AwardsOverLevel, eStep::PanelCounting, eStep::PanelDone,
                                 eStep::UpgradePanel, eStep::AfterLevel})
            for (const eEnd end : {eEnd::WindowClosed, eEnd::Signal}) {
                // The normal game has no upgrade panel.
                if (!story && step == eStep::UpgradePanel) continue;
                all.push_back({story, step, end});
            }
    return all;
}

INSTANTIATE_TEST_SUITE_P(EachStep, WinKeptDemo, ::testing::ValuesIn(rows()), rowName);

}  // namespace
