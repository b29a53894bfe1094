// The tutorial on the demo data, played as a new player would: the map's
// level-line tip stays (no auto-hide) and holds back the lines' goal tips
// while it is up; in the first level the
// upgrade button's tip stops the field until OK and never comes back, in the
// same level played again nor in the story game.
#include <gtest/gtest.h>

#include "Common/Tutorial/Tip.h"
#include "Common/Tutorial/Tutorial.h"
#include "Game/Game.h"
#include "Game/Level.h"
#include "Game/LevelStartPanel.h"
#include "Common/YesNoPanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/GameMode.h"
#include "Ui/TextButton.h"
#include "platform/input/DikCodes.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

constexpr Float kWait = 60;

bool mapReady() {
    cMap* map = cMap::getInstance();
    return map && map->isIdle() && map->isEnabled();
}

eTip activeTipId() {
    cTutorial* tutorial = cTutorial::getInstance();
    return tutorial && tutorial->getActiveTip() ? tutorial->getActiveTipId() : TIP_NONE;
}

cGame* gameScreen() {
    cMainLoop* loop = cMainLoop::getInstance();
    return loop ? dynamic_cast<cGame*>(loop->getLoop()) : nullptr;
}

// From the map: the first level, its start panel confirmed.
::testing::AssertionResult startFirstLevel(qvtest::GameDriver& _game) {
    cMap& map = *cMap::getInstance();
    _game.click(*map.getLine(0));
    if (!map.getQuestion()) return ::testing::AssertionFailure() << "no begin question";
    auto asked = _game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kWait, "the question");
    if (!asked) return asked;
    _game.click(*map.getQuestion()->getYesButton());
    auto panel = _game.until(
        [] {
            cLevelStartPanel* start = cLevelStartPanel::getInstance();
            return start && start->isVisible() && gameScreen() && gameScreen()->isIdle();
        },
        kWait * 4, "the level's start panel");
    if (!panel) return panel;
    auto confirmed = _game.confirmStartPanel();
    if (!confirmed) return confirmed;
    return _game.until([] { return gameScreen()->getLevel()->isStarted(); }, kWait, "the level to start");
}

TEST(TutorialDemo, ANewPlayerMeetsTheMapTipAndABlockingTipOnce) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.until(
        [] {
            cFirstUser* panel = cFirstUser::getInstance();
            cMainMenu* menu = cMainMenu::getInstance();
            return menu && menu->isIdle() && panel && panel->isIdle() && panel->isVisible();
        },
        kWait, "the first-user panel"));
    game.type(u"Anne");
    game.key(platform::dik::Return);
    ASSERT_TRUE(game.until([] { return cMainMenu::getInstance()->getMainScreen().isVisible(); }, kWait, "the menu"));
    game.step(10);
    game.click(cMainMenu::getInstance()->getMainScreen().getPlayButton());
    ASSERT_TRUE(game.until(mapReady, kWait * 4, "the map"));

    // The map's level-line tip hangs on the map, with no auto-hide.
    ASSERT_TRUE(game.until([] { return activeTipId() == Tip_MapLevel; }, 5, "the map's tip"));
    iTip* mapTip = cTutorial::getInstance()->getActiveTip();
    EXPECT_EQ(mapTip->getParent(), cMap::getInstance());
    EXPECT_EQ(mapTip->getAutoHideTimer(), 0.0f);
    EXPECT_EQ(mapTip->getTimeLeft(), -1.0f);
    ASSERT_TRUE(game.runFor(20));
    EXPECT_EQ(activeTipId(), Tip_MapLevel);
    EXPECT_FLOAT_EQ(mapTip->getAlpha(), 1.0f);

    // A level line's goal tip waits while the tutorial's tip is up.
    const cLevelInfo& line = *cMap::getInstance()->getLine(0);
    const cLevelInfo::sSlot& slot = line.getSlot(0);
    // (The pointer may rest on another goal since the menu's click.)
    const Int hoveredBefore = line.getHoveredGoal();
    ASSERT_NE(hoveredBefore, slot.goal);
    cLevelInfo::onTaskHover(slot.sensor);
    EXPECT_EQ(line.getHoveredGoal(), hoveredBefore);
    cTutorial::getInstance()->hideTip(Tip_MapLevel, true);
    EXPECT_EQ(cTutorial::getInstance()->getActiveTip(), nullptr);
    cLevelInfo::onTaskHover(slot.sensor);
    EXPECT_EQ(line.getHoveredGoal(), slot.goal);
    EXPECT_TRUE(line.getProductTip()->isOwnVisible());
    cLevelInfo::onTaskUnhover(slot.sensor);
    game.step(30);
    // Shown once: the map does not offer it again.
    EXPECT_EQ(activeTipId(), TIP_NONE);
    EXPECT_TRUE(cTutorial::getInstance()->isShown(Tip_MapLevel));

    // Choosing a level force-hides the map's line tips.
    cMap& map = *cMap::getInstance();
    const Vector2 at = map.getLine(1)->getPosition();
    ASSERT_TRUE(cTutorial::getInstance()->tryShowTip(Tip_MapLevel, &map, &at, TIP_FLYING));
    game.click(*map.getLine(0));
    ASSERT_NE(map.getQuestion(), nullptr);
    EXPECT_EQ(cTutorial::getInstance()->getActiveTip(), nullptr);
    ASSERT_TRUE(game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kWait, "the question"));
    game.click(*map.getQuestion()->getNoButton());
    ASSERT_TRUE(game.until(mapReady, kWait, "the map again"));

    // The shop sold the depot's first upgrade, so its button is offered.
    cProfile::setUInt(u"UpDepot", 1);
    ASSERT_TRUE(startFirstLevel(game));

    // The first level: once its buildings stand, the upgrade button's tip
    // stops the field until OK.
    ASSERT_TRUE(game.until([] { return activeTipId() == Tip_UpgradeButton; }, 10, "the upgrade button's tip"));
    cLevel* level = gameScreen()->getLevel();
    auto* tip = dynamic_cast<cBlockingTip*>(cTutorial::getInstance()->getActiveTip());
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(level->isEnabled());
    ASSERT_TRUE(game.runFor(1));
    const Float stood = level->getLevelTime();
    ASSERT_TRUE(game.runFor(3));
    EXPECT_FLOAT_EQ(level->getLevelTime(), stood);
    EXPECT_EQ(activeTipId(), Tip_UpgradeButton);
    game.click(*tip->getOkButton());
    EXPECT_TRUE(level->isEnabled());
    ASSERT_TRUE(game.runFor(1));
    EXPECT_GT(level->getLevelTime(), stood);
    // Another building's tip may follow; this one is done.
    EXPECT_TRUE(cTutorial::getInstance()->getActiveTip() == nullptr || activeTipId() != Tip_UpgradeButton);
    EXPECT_TRUE(cProfile::getBool(u"Tip_UpgradeButton"));

    // The same level again: the tip does not come back.
    gameScreen()->exitLevel(3);
    ASSERT_TRUE(
        game.until([&] { return gameScreen() && gameScreen()->getLevel() != level; }, kWait * 4, "the level again"));
    ASSERT_TRUE(game.until([] { return cLevelStartPanel::getInstance() && gameScreen()->isIdle(); }, kWait * 4,
                           "the start panel again"));
    ASSERT_TRUE(game.confirmStartPanel());
    ASSERT_TRUE(game.runFor(5));
    EXPECT_NE(activeTipId(), Tip_UpgradeButton);
    // Only the level's rams, landing, may stop the field now with their tip.
    EXPECT_TRUE(gameScreen()->getLevel()->isEnabled() || activeTipId() == Tip_Ram);

    // The story game, with a new manager: the flags are the player's, in
    // both modes.
    gameScreen()->exitLevel(1);
    ASSERT_TRUE(game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, kWait * 4,
                           "the main menu"));
    ASSERT_TRUE(game.until([] { return cTutorial::getInstance() == nullptr; }, 2, "the tutorial's end"));
    game.step(10);
    game.click(cMainMenu::getInstance()->getMainScreen().getStoryButton());
    ASSERT_TRUE(game.until(
        [&] {
            if (game.loopId() == LOOP_COMICS) game.key(platform::dik::Escape);
            return mapReady();
        },
        kWait * 4, "the story map"));
    EXPECT_TRUE(isStoryMode);
    ASSERT_NE(cTutorial::getInstance(), nullptr);
    EXPECT_TRUE(cTutorial::getInstance()->isShown(Tip_UpgradeButton));
    EXPECT_FALSE(cTutorial::getInstance()->isPossible(Tip_MapLevel));
    game.stop();
    isStoryMode = false;
}

}  // namespace
