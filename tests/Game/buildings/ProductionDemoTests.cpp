// The second demo level on the shared driver: the Melt house, the Smith plot
// and the rubble over a second Melt's plot stand on their places; Ore in
// the depot and a click on the Melt house give Steel on the ground that can
// be picked, and the Smith plot, once bought, makes way for its house when
// the house lands.
#include <gtest/gtest.h>

#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/hud/StatusPanel.h"
#include "Ui/MultilineTextBox.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "platform/input/DikCodes.h"
#include "support/GameDriver.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::kWait;

cHousePlace* plotOn(Int _place) {
    for (cHousePlace* plot : cHousePlace::allPlaces)
        if (plot->getPlaceIndex() == _place) return plot;
    return nullptr;
}

TEST(ProductionDemo, TheSecondLevelsHousesPlotsAndRubbleStandAndWork) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    // The shop sold the Smith house: its plot can be bought.
    cProfile::setUInt(u"UpSmithHouse", 1);
    cLevels::getInstance()->loadXML();
    cGame* screen = game.enterLevel(1);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(game.confirmStartPanel());
    ASSERT_TRUE(game.until(
        [&] {
            const cProductionHouse* melt = level->findProdHouse(0);
            if (!melt || melt->isFalling() || melt->isLanding() || level->isFallingObjects()) return false;
            for (const cHousePlace* plot : cHousePlace::allPlaces)
                if (plot->isFalling()) return false;
            return true;
        },
        kWait, "the houses and plots landing"));

    cProductionHouse* melt = level->findProdHouse(0);
    EXPECT_EQ(melt->getKind(), HOUSE_MELT);
    EXPECT_EQ(melt->getPosition(), level->getPlaceRecord(0).buildingPos);
    EXPECT_TRUE(melt->isOwnVisible());
    cHousePlace* smith = plotOn(1);
    ASSERT_NE(smith, nullptr);
    EXPECT_EQ(smith->getKind(), HOUSE_SMITH);
    EXPECT_FALSE(smith->isBroken());
    EXPECT_EQ(smith->getPosition(), level->getPlaceRecord(1).bordPos[0]);
    cHousePlace* rubble = plotOn(2);
    ASSERT_NE(rubble, nullptr);
    EXPECT_EQ(rubble->getKind(), HOUSE_MELT);
    EXPECT_TRUE(rubble->isBroken());
    EXPECT_EQ(cHousePlace::allPlaces.size(), 2u);

    // Ore and a click on the Melt house: Steel comes out and can be picked.
    cDepot* depot = cDepot::getInstance();
    depot->addProduct(PRODUCT_ORE, 1);
    game.click(*melt);
    EXPECT_TRUE(melt->isProducing());
    EXPECT_EQ(depot->counts[PRODUCT_ORE], 0u);
    ASSERT_TRUE(game.until([&] { return melt->isWorkingPhase(); }, kWait, "the Ore arriving"));
    ASSERT_TRUE(game.until([&] { return !melt->isProducing(); }, kWait, "the run ending"));
    cProduct* steel = nullptr;
    ASSERT_TRUE(game.until(
        [&] {
            for (cProduct* product : cProduct::liveProducts)
                if (product->type == PRODUCT_STEEL && product->isOwnVisible()) steel = product;
            return steel != nullptr;
        },
        kWait, "the Steel on the ground"));
    EXPECT_FALSE(melt->isProducing());
    const UInt steelBefore = depot->counts[PRODUCT_STEEL];
    steel->clicked();
    EXPECT_EQ(depot->counts[PRODUCT_STEEL], steelBefore + 1);

    // The Smith plot bought: it stays until its house has landed.
    cStatusPanel* panel = cStatusPanel::getInstance();
    panel->changeMoney(smith->getPrice());
    smith->updateHousePlace();
    game.click(*smith);
    ASSERT_TRUE(smith->isBought());
    EXPECT_EQ(panel->getMoney(), 0u);
    cProductionHouse* smithy = level->findProdHouse(1);
    ASSERT_NE(smithy, nullptr);
    EXPECT_TRUE(cHousePlace::allPlaces.count(smith));
    ASSERT_TRUE(game.until([&] { return !smithy->isFalling() && !smithy->isLanding(); }, kWait, "the Smith landing"));
    EXPECT_EQ(plotOn(1), nullptr);
    EXPECT_EQ(smithy->getPosition(), level->getPlaceRecord(1).buildingPos);

    ASSERT_TRUE(game.leaveLevel());
}

// The hover of every kind's plot, as the level loads it from the data: "Click
// to build" while the money covers the price, else what is short.
TEST(ProductionDemo, APlotsHoverSaysWhetherTheMoneyCoversIt) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(1);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cStatusPanel* panel = cStatusPanel::getInstance();
    for (Int kind = 0; kind < PROD_HOUSE_COUNT; ++kind) {
        SCOPED_TRACE(kind);
        cHousePlace* plot = level->createHousePlace(static_cast<eProdHouse>(kind), 3, false, false);
        const auto line = plot->getTip().getTexts().find("Num2");
        ASSERT_NE(line, plot->getTip().getTexts().end());
        const struct {
            ULong money;
            const char* says;
        } steps[] = {
            {plot->getPrice() - 1, "Not enough money"}, {plot->getPrice(), "Click to build"}, {0, "Not enough money"}};
        for (const auto& step : steps) {
            panel->changeMoney(step.money);
            plot->updateHousePlace();
            EXPECT_EQ(line->second->getText().narrow(), step.says) << step.money;
        }
    }
    ASSERT_TRUE(game.leaveLevel());
}

}  // namespace
