// The scripted player plays the first demo level to its end through the
// shared driver, in both game modes: it buys Wool by airplane, picks it up,
// runs the Spinnery and picks up the Net until the last goal's fanfare ends
// the level. Then
// the clock stands, the finish panel shows once, the profile holds the
// result and the gold money of the mode, the best time beat the default and
// OK leads to the map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "Common/GameMode.h"
#include "Common/Loop.h"
#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/AirplaneUI.h"
#include "Game/level/BestTimes.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/ScriptedPlayer.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Upgrade.h"
#include "Game/panels/UpgradePanel.h"
#include "Ui/TextButton.h"
#include "Ui/View.h"
#include "progression/Award.h"
#include "progression/AwardButton.h"
#include "progression/AwardManager.h"
#include "progression/AwardPanel.h"
#include "progression/Awards.h"
#include "progression/Map.h"
#include "progression/Shop.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

constexpr Float kLong = 60;
// Game time the bot may take for the whole level.
constexpr Float kPlayLimit = 280;
// The demo level's goals: Wool and Net picked up.
constexpr Int kWool = 6;
constexpr Int kNet = 2;


void winMeadow(bool _story) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    isStoryMode = _story;
    cLevels::getInstance()->loadXML();
    const cLevels::sLevel& record = cLevels::getInstance()->records.at(0);
    ASSERT_EQ(record.Name, u"Meadow");
    const UInt defaultBest = cBestTimes::getInstance()->getResult(0).time;
    ASSERT_GT(defaultBest, 0u);

    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.confirmStartPanel());
    cLevel& level = *screen->getLevel();
    ASSERT_TRUE(game.until([&] { return !level.isFallingObjects(); }, 10, "the buildings landing"));
    ASSERT_TRUE(level.isAirplaneAccessible());
    const WString levelKey = modeKey(u"Level0");
    EXPECT_EQ(cProfile::getInt(levelKey), -1);
    const ULong goldBefore = cProfile::getULong(modeKey(u"GoldMoney"));

    qvtest::ScriptedPlayer bot(game, level, record);
    cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
    while (!panel->isVisible() && level.getLevelTime() < kPlayLimit && !::testing::Test::HasFatalFailure()) {
        bot.act();
        if (::testing::Test::HasFailure()) break;
    }
    ASSERT_TRUE(panel->isVisible()) << "goals: Wool " << level.goalCounter(PRODUCT_WOOL) << ", Net "
                                    << level.goalCounter(PRODUCT_NET) << " after " << level.getLevelTime() << " s";
    EXPECT_GE(level.goalCounter(PRODUCT_WOOL), kWool);
    EXPECT_GE(level.goalCounter(PRODUCT_NET), kNet);
    EXPECT_EQ(bot.airplaneTrips(), 1);
    ::testing::Test::RecordProperty("levelSeconds", static_cast<int>(level.getLevelTime()));
    std::printf("bot: %s game, %d s, %d airplane trip(s), %d pick clicks\n", _story ? "story" : "normal",
                static_cast<int>(level.getLevelTime()), bot.airplaneTrips(), bot.picks());

    // The clock stands at whole seconds and the level is frozen.
    const Float time = level.getLevelTime();
    EXPECT_FLOAT_EQ(time, std::trunc(time));
    EXPECT_TRUE(level.isFinished());
    EXPECT_FALSE(level.isEnabled());
    game.runFor(2);
    EXPECT_FLOAT_EQ(level.getLevelTime(), time);

    // The result and the prize of the mode.
    const Int medal = time <= record.GoldTime ? 0 : time <= record.SilverTime ? 1 : 2;
    EXPECT_EQ(level.getMedal(), medal);
    EXPECT_EQ(cProfile::getInt(levelKey), medal);
    EXPECT_EQ(cMainLoop::getInstance()->getNewCompletedLevel(), 0);
    const ULong prize = medal == 0 ? record.GoldPrize : medal == 1 ? record.SilverPrize : record.Prize;
    EXPECT_EQ(cProfile::getULong(modeKey(u"GoldMoney")), goldBefore + prize);
    EXPECT_EQ(cProfile::getInt(isStoryMode ? WString(u"Level0") : WString(u"s_Level0")), -1)
        << "the other mode's result";

    // The panel plays out; the bot beat the default best time.
    ASSERT_TRUE(game.until([&] { return panel->isFlowsDone(); }, kLong, "the results"));
    const cBestTimes::sResult best = cBestTimes::getInstance()->getResult(0);
    EXPECT_LT(time, static_cast<Float>(defaultBest));
    EXPECT_EQ(best.name, u"Anne");
    EXPECT_EQ(best.time, static_cast<ULong>(time));

    // The level's end earned an award: it is presented over the finished
    // panel, the player confirms it and comes back to the panel.
    std::set<Int> inLevel = qvtest::presentAwards(game, kLong);
    EXPECT_TRUE(inLevel.count(cAwardManager::AWARD_17)) << "the award for a level without upgrades";
    EXPECT_TRUE(isAwardShown(cAwardManager::AWARD_17));
    EXPECT_TRUE(panel->isEnabled());

    // OK leaves: the normal game to the map, the story game to the house
    // upgrades the level grants.
    game.click(*panel->getOkButton());
    if (_story) {
        cUpgradePanel* upgrades = cUpgradePanel::getInstance();
        ASSERT_NE(upgrades, nullptr);
        EXPECT_TRUE(upgrades->isVisible());
    } else {
        EXPECT_TRUE(screen->isLoopFinished());
        EXPECT_TRUE(game.until(qvtest::GameDriver::mapReady, kLong, "the map"));
        // The map counts the completed level: its award is presented there.
        const std::set<Int> onMap = qvtest::presentAwards(game, kLong);
        EXPECT_TRUE(onMap.count(cAwardManager::AWARD_02)) << "the award for a completed level";
        EXPECT_TRUE(game.until(qvtest::GameDriver::mapReady, kLong, "the map again"));

        // The prize buys the first upgrade the player can afford.
        cMap& map = *cMap::getInstance();
        ASSERT_TRUE(map.getShopButton()->isEnabled());
        game.click(*map.getShopButton());
        cShop* shop = cShop::getInstance();
        ASSERT_TRUE(game.until([&] { return shop->isReady(); }, kLong, "the shop"));
        const ULong gold = cProfile::getULong(u"GoldMoney");
        Int item = -1;
        for (Int i = 0; i < cUpgrade::ITEMS_COUNT && item < 0; ++i)
            if (shop->getItem(i).getNextPrice() <= gold && shop->getItem(i).getBuyButton().isEnabled()) item = i;
        ASSERT_GE(item, 0) << "nothing costs at most " << gold;
        const ULong price = shop->getItem(item).getNextPrice();
        const WString itemKey = cUpgrade::itemNames[item];
        const UInt before = cProfile::getUInt(itemKey);
        game.click(shop->getItem(item).getBuyButton());
        EXPECT_EQ(cProfile::getUInt(itemKey), before + 1);
        EXPECT_EQ(cProfile::getULong(u"GoldMoney"), gold - price);
        game.click(shop->getOkButton());
        EXPECT_TRUE(game.until([&] { return qvtest::GameDriver::mapReady() && !shop->isVisible(); }, kLong, "the map after the shop"));
    }
    isStoryMode = false;
}

TEST(LevelEndDemo, ABotWinsTheFirstLevelOfTheNormalGame) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    winMeadow(false);
}

TEST(LevelEndDemo, ABotWinsTheFirstLevelOfTheStoryGame) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    winMeadow(true);
}

}  // namespace
