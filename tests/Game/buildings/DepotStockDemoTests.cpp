// The depot's picture on the demo data through the shared driver: on every
// frame of a sale (the sell screen opened from the depot, goods loaded one
// and all at once, the car sent off) the goods the depot draws are the goods
// it holds, kind for kind and count for count, a cage among them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/vehicles/CarScreen.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace {

// The demo catalogue's level whose market is open.
constexpr Int kMarketLevel = 2;

// Kind by kind, the items the depot's shown boxes stand for: a box is one
// item of the kind its icon shows, or the count written on it.
std::map<int, unsigned long> drawnGoods(cDepot& _depot) {
    std::map<int, unsigned long> drawn;
    for (cBoxPic* box : _depot.getBoxes()) {
        if (!box->isVisible()) continue;
        int kind = -1;
        for (int k = 0; k < PRODUCT_COUNT && kind < 0; ++k)
            if (_depot.getBoxProto(k)->getPictureName() == box->getPictureName()) kind = k;
        const cTextLine* count = box->getCountText();
        drawn[kind] += count && count->isVisible() ? std::stoul(count->getText().narrow()) : 1;
    }
    return drawn;
}

std::map<int, unsigned long> heldGoods(const cDepot& _depot) {
    std::map<int, unsigned long> held;
    for (int k = 0; k < PRODUCT_COUNT; ++k)
        if (_depot.counts[k] != 0) held[k] = _depot.counts[k];
    return held;
}

std::string describe(const std::map<int, unsigned long>& _goods) {
    std::ostringstream text;
    for (const auto& [kind, items] : _goods) text << getProductName(kind) << " x" << items << "; ";
    return text.str();
}

TEST(DepotStockDemo, TheDepotDrawsWhatItHoldsOnEveryFrameOfASale) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(kMarketLevel);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cDepot& depot = *cDepot::getInstance();

    size_t frames = 0;
    std::string first;
    // The depot is drawn while the level shows (the sell screen hides it).
    auto check = [&](const char* _when) {
        if (!depot.isVisible()) return;
        ++frames;
        const auto drawn = drawnGoods(depot);
        const auto held = heldGoods(depot);
        if (drawn != held && first.empty())
            first = std::string(_when) + ": draws " + describe(drawn) + " holds " + describe(held);
    };
    auto run = [&](const char* _when, Float _seconds) {
        for (Float t = 0; t < _seconds; t += 0.02f) {
            game.step();
            check(_when);
        }
    };

    // Stocks that fit item for item and stocks that do not, each drawn
    // from the frame after it is stored.
    struct Stock {
        const char* name;
        std::map<int, UInt> goods;
    };
    const Stock stocks[] = {
        {"ore and steel", {{PRODUCT_ORE, 2}, {PRODUCT_STEEL, 4}, {PRODUCT_CAGED_BEAR, 1}}},
        {"swords", {{PRODUCT_ORE, 1}, {PRODUCT_SWORD, 4}}},
        {"hides", {{PRODUCT_SKIN, 3}}},
        {"more items than places", {{PRODUCT_WOOL, 9}, {PRODUCT_ORE, 5}, {PRODUCT_CAGED_BEAR, 1}}},
    };
    for (const Stock& stock : stocks) {
        for (int k = 0; k < PRODUCT_COUNT; ++k) depot.removeProducts(static_cast<eProduct>(k), depot.counts[k]);
        for (const auto& [kind, items] : stock.goods) {
            ASSERT_TRUE(depot.canAddProduct(static_cast<eProduct>(kind), items)) << stock.name;
            depot.addProduct(static_cast<eProduct>(kind), items);
        }
        run(stock.name, 0.1f);
    }
    EXPECT_EQ(first, "");

    // The sale: the screen opened from the depot, one wool loaded, then all
    // of the ore, and the car sent off.
    const Vector2 at = depot.getGroundPos() + depot.getFieldOffset();
    game.clickAt(at.x, at.y);
    check("opening the sell screen");
    cCarScreen& sell = *cCarScreen::getInstance();
    ASSERT_TRUE(game.until(
        [&] {
            check("opening the sell screen");
            return sell.isReady();
        },
        5, "the sell screen"));
    game.click(*sell.getProductLine(PRODUCT_WOOL)->Sell1Button);
    check("one wool loaded");
    EXPECT_EQ(depot.counts[PRODUCT_WOOL], 8u);
    run("one wool loaded", 0.1f);
    game.click(*sell.getProductLine(PRODUCT_ORE)->SellAllButton);
    check("the ore loaded");
    EXPECT_EQ(depot.counts[PRODUCT_ORE], 0u);
    run("the ore loaded", 0.1f);
    game.click(*sell.getOkButton());
    ASSERT_TRUE(game.until(
        [&] {
            check("the car sent");
            return level->isReady();
        },
        5, "the level back"));
    run("the car on its way", 1);
    EXPECT_GT(frames, 20u);
    EXPECT_EQ(first, "");
    EXPECT_EQ(drawnGoods(depot), (std::map<int, unsigned long>{{PRODUCT_WOOL, 8}, {PRODUCT_CAGED_BEAR, 1}}));
    EXPECT_TRUE(game.leaveLevel());
}

}  // namespace
