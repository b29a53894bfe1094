// Buying by airplane on the demo level that opens the market, through the
// shared driver: a click on the airplane opens the buy screen, a Buy press
// loads the hold, OK pays and sends the airplane; when it comes back the
// goods lie on the field and a click takes one to the depot.
#include <gtest/gtest.h>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/AirplaneUI.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/ButtonPrototype.h"
#include "Ui/TextButton.h"
#include "platform/input/DikCodes.h"
#include "Game/ScriptedPlayer.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace {

// The demo catalogue's level whose market is open.
constexpr Int kMarketLevel = 2;

}  // namespace

TEST(AirplaneTradeDemo, GoodsBoughtByAirplaneLandOnTheFieldAndGoToTheDepot) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(kMarketLevel);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(level->isAirplaneAccessible());

    cAirplane& airplane = *cAirplane::getInstance();
    const Vector2 at = airplane.getGroundPos() + airplane.getFieldOffset();
    game.clickAt(at.x, at.y);
    cAirplaneScreen* buy = cAirplaneScreen::getInstance();
    ASSERT_TRUE(game.until([&] { return buy->isReady(); }, 3, "the buy screen"));
    EXPECT_FALSE(level->isOwnVisible() && level->getTransparency() == 0);
    ASSERT_TRUE(buy->getLine(PRODUCT_WOOD)->isVisible());

    const ULong money = cStatusPanel::getInstance()->getMoney();
    const UInt price = cProduct::productsInfo[PRODUCT_WOOD].BuyCost;
    ASSERT_LE(price, money);
    game.click(*buy->getLine(PRODUCT_WOOD)->getBuyButton(0));
    ASSERT_TRUE(game.until([] { return cAirplaneUI::getInstance()->total != 0; }, 2, "the Buy press"));
    const UInt total = cAirplaneUI::getInstance()->total;
    EXPECT_EQ(total % price, 0u);
    const UInt items = total / price;
    game.click(*buy->getOkButton());
    cAirMinimap* strip = cAirMinimap::getInstance();
    ASSERT_TRUE(game.until([&] { return strip->isTripActive(); }, 2, "the airplane leaving"));
    EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), money - total);
    ASSERT_TRUE(game.until([&] { return level->isReady(); }, 3, "the level back"));

    ASSERT_TRUE(game.until([&] { return !strip->isTripActive(); }, strip->getTripTime() + 10, "the trip's end"));
    std::vector<cProduct*> landed;
    auto lying = [&] {
        landed.clear();
        for (cProduct* product : cProduct::liveProducts)
            if (product->type == PRODUCT_WOOD && !product->isParachuting()) landed.push_back(product);
        return landed.size() == items;
    };
    ASSERT_TRUE(game.until(lying, 10, "the goods landing"));
    // An award the landing goods earned is played out first: while it is
    // presented the level takes no click.
    qvtest::closeAwards(game, 10, [](Int) {}, [] {});
    ASSERT_TRUE(game.until([&] { return level->isReady() && lying(); }, 3, "the level with its goods"));
    for (cProduct* product : landed) EXPECT_TRUE(level->getMovingZone().isInside(product->getPosition()));

    cDepot& depot = *cDepot::getInstance();
    const UInt before = depot.counts[PRODUCT_WOOD];
    // A good that no other good lies on: the topmost good under the pointer
    // takes the click.
    cProduct* pick = nullptr;
    for (cProduct* product : landed)
        if (!pick && cButtonPrototype::getDeepButtonAt(product->getGroundPos()) == product) pick = product;
    ASSERT_NE(pick, nullptr) << "every landed good lies under another";
    const Vector2 drawn = pick->getGroundPos();
    game.clickAt(drawn.x, drawn.y);
    ASSERT_TRUE(game.until([&] { return depot.counts[PRODUCT_WOOD] == before + 1; }, 3, "the good in the depot"));
    EXPECT_TRUE(game.leaveLevel());
}
