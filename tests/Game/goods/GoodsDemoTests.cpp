// Goods on the demo levels with the shared driver: every kind's definition
// loads and its good, clicked where it is drawn, goes into the depot and
// shows there as its box; goods go in until the depot is full and the arrow
// points at it; a click on the depot opens the sell screen, except on the
// first level of the list; a good come to rest under a building's upgrade
// button is put just beside it.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/AnimalFixtures.h"
#include "Game/UpgradeFixtures.h"
#include "Game/vehicles/CarUI.h"
#include "Common/GameMode.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/House.h"
#include "Game/buildings/Upgrade.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/buildings/HouseProgress.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/goods/Product.h"
#include "Game/animals/ProductionPet.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/hud/StatusPanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "platform/input/DikCodes.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"
#include "Ui/Scavenger.h"
#include "system/Profile.h"
#include "system/String.h"

using namespace Engine;

namespace {

// A good of the kind lying at _at, clicked where it is drawn.
void pick(qvtest::GameDriver& _game, eProduct _kind, const Vector2& _at = Vector2(420, 420)) {
    cProduct* product = new cProduct(_kind, true);
    product->setPosition(_at);
    _game.step();
    const Vector2 drawn = product->getGroundPos();
    _game.clickAt(drawn.x, drawn.y);
}

std::string lower(std::string _text) {
    for (char& c : _text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return _text;
}

Int shownBoxes(cDepot& _depot) {
    Int shown = 0;
    for (cBoxPic* box : _depot.getBoxes())
        if (box->isVisible()) ++shown;
    return shown;
}

TEST(GoodsDemo, EveryKindIsPickedIntoTheDepotUntilItIsFullAndTheDepotOpensTheSellScreen) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(1);
    ASSERT_NE(screen, nullptr);
    // Only clicks move the goods here: the level's cat and boars go.
    qvtest::removeFieldAnimals();
    cDepot& depot = *cDepot::getInstance();
    cLevel& level = *screen->getLevel();
    // The priced table of the demo world.
    EXPECT_EQ(cProduct::productsInfo[PRODUCT_FISH].SaleCost, 70u);
    EXPECT_FLOAT_EQ(cProduct::productsInfo[PRODUCT_STEEL].DepotSize, 2.0f);
    EXPECT_FLOAT_EQ(depot.getFullness().getMaxValue(), 20);
    ASSERT_EQ(depot.getProductPlaces().size(), 12u);
    const UInt capacities[] = {20, 30, 45, 60, 80};
    for (UInt u = 0; u < 5; ++u) EXPECT_EQ(depot.getCapacity(u), capacities[u]) << u;

    // Each kind: its good loads, is picked and shows as its own box.
    for (Int k = 0; k < PRODUCT_COUNT; ++k) {
        const eProduct kind = static_cast<eProduct>(k);
        SCOPED_TRACE(getProductName(k));
        if (goodHas(kind, GOOD_FEED)) {
            // Feed is not picked by a click (it stays where it lies): it
            // goes straight to the depot.
            pick(game, kind, Vector2(520, 420));
            EXPECT_EQ(level.goalCounter(kind), 0);
            EXPECT_EQ(depot.counts[k], 0u);
            depot.addProduct(kind, 1);
        } else {
            pick(game, kind);
            EXPECT_EQ(level.goalCounter(kind), 1);
        }
        ASSERT_TRUE(game.until([&] { return !depot.isLayoutDirty(); }, 2, "the depot's layout"));
        ASSERT_EQ(depot.counts[k], 1u);
        ASSERT_EQ(shownBoxes(depot), 1);
        EXPECT_EQ(lower(depot.getBoxes().front()->getPictureName()),
                  lower(String("Game/Products/") + getProductName(k) + ".png"));
        depot.removeProducts(kind, 1);
    }
    ASSERT_TRUE(game.until([&] { return !depot.isLayoutDirty(); }, 2, "the depot's layout"));
    EXPECT_EQ(shownBoxes(depot), 0);

    // Wool until the depot is full: 20 items are more than the twelve
    // places, so one box says 20; the 21st does not fit and the arrow points
    // at the depot.
    // A picked good flies to the depot over the backdrop.
    ASSERT_NE(screen->getBack(), nullptr);
    auto flights = [&] {
        size_t count = 0;
        for (cView* child : screen->getBack()->getChildren())
            if (dynamic_cast<cSimpleMoveEffect*>(child) && child->isOwnVisible()) ++count;
        return count;
    };
    ASSERT_TRUE(game.until([&] { return flights() == 0; }, 2, "the earlier flights landing"));
    pick(game, PRODUCT_WOOL);
    EXPECT_EQ(flights(), 1u);
    for (int i = 1; i < 20; ++i) pick(game, PRODUCT_WOOL);
    ASSERT_TRUE(game.until([&] { return !depot.isLayoutDirty(); }, 2, "the depot's layout"));
    EXPECT_EQ(depot.counts[PRODUCT_WOOL], 20u);
    EXPECT_FLOAT_EQ(depot.getFullness().getValue(), 20);
    EXPECT_TRUE(depot.getFullness().isVisible());
    ASSERT_EQ(shownBoxes(depot), 1);
    const cTextLine* count = depot.getBoxes().front()->getCountText();
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->getText(), u"20");
    EXPECT_FALSE(depot.getArrowPointer().isOwnVisible());
    pick(game, PRODUCT_WOOL);
    EXPECT_EQ(depot.counts[PRODUCT_WOOL], 20u);
    EXPECT_TRUE(depot.getArrowPointer().isVisible());
    EXPECT_FALSE(level.getNoFailedAction());
    // The refused good asked for the depot-full tip, which stops the field
    // until the player closes it.
    auto* tip = dynamic_cast<cBlockingTip*>(cTutorial::getInstance()->getActiveTip());
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(game.until([&] { return tip->getOkButton()->isReady(); }, 3, "the depot-full tip"));
    game.click(*tip->getOkButton());
    ASSERT_TRUE(game.until([&] { return cTutorial::getInstance()->getActiveTip() == nullptr; }, 3, "the tip to go"));

    // The depot where it is drawn opens the sell screen.
    const Vector2 at = depot.getGroundPos() + depot.getFieldOffset();
    game.clickAt(at.x, at.y);
    ASSERT_TRUE(game.until([] { return cCarScreen::getInstance()->isVisible(); }, 3, "the sell screen"));
    EXPECT_TRUE(game.leaveLevel());
}

TEST(GoodsDemo, OnTheFirstLevelTheDepotDoesNotOpenTheSellScreen) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    cDepot& depot = *cDepot::getInstance();
    const Vector2 at = depot.getGroundPos() + depot.getFieldOffset();
    game.clickAt(at.x, at.y);
    game.runFor(1);
    EXPECT_FALSE(cCarScreen::getInstance()->isOwnVisible());
    EXPECT_TRUE(screen->getLevel()->isVisible());
    EXPECT_TRUE(game.leaveLevel());
}

}  // namespace

TEST(GoodsDemo, GoodsAndAnimalsSoldByCarArePaidWhenTheTripEnds) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(1);
    ASSERT_NE(screen, nullptr);
    cDepot& depot = *cDepot::getInstance();
    for (int i = 0; i < 3; ++i) pick(game, PRODUCT_WOOL);
    ASSERT_TRUE(game.until([&] { return depot.counts[PRODUCT_WOOL] == 3; }, 5, "the wool in the depot"));
    const ULong money = cStatusPanel::getInstance()->getMoney();
    const Vector2 at = depot.getGroundPos() + depot.getFieldOffset();
    game.clickAt(at.x, at.y);
    cCarScreen* sell = cCarScreen::getInstance();
    ASSERT_TRUE(game.until([&] { return sell->isReady(); }, 3, "the sell screen"));
    cCarScreen::cProductLine* wool = sell->getProductLine(PRODUCT_WOOL);
    ASSERT_TRUE(wool->isVisible());
    game.click(*wool->Sell1Button);
    game.step(2);
    EXPECT_EQ(depot.counts[PRODUCT_WOOL], 2u);
    // One of the level's boars goes with the load.
    const size_t boars = cProductionPet::kindPets[PET_BOAR].size();
    ASSERT_GT(boars, 0u);
    cCarScreen::cPetLine* boarLine = sell->getPetLine(PET_BOAR);
    ASSERT_TRUE(boarLine->isVisible());
    game.click(*boarLine->Sell1Button);
    game.step(2);
    const UInt total = sell->getHold()->total;
    EXPECT_EQ(total,
              cProduct::productsInfo[PRODUCT_WOOL].SaleCost + cStatusPanel::getInstance()->getPetSellCost(PET_BOAR));
    game.click(*sell->getOkButton());
    game.step(2);
    EXPECT_EQ(cProductionPet::kindPets[PET_BOAR].size(), boars - 1);
    EXPECT_TRUE(cCarMinimap::getInstance()->isTripActive());
    EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), money);
    ASSERT_TRUE(game.until([] { return !cCarMinimap::getInstance()->isTripActive(); }, 120, "the car's trip"));
    EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), money + total);
    EXPECT_TRUE(game.leaveLevel());
}

// A good lying where a building's upgrade button stands is put just beside
// the button (up or down by no more than the two are tall) and stays there;
// one lying clear of it stays where it lies. For every building offering an
// upgrade, the good's picture put over the button's upper edge, its lower
// edge and its middle, and just above it.
TEST(GoodsDemo, AGoodUnderABuildingsButtonIsPutJustBesideIt) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(2);
    ASSERT_NE(screen, nullptr);
    // Nothing but the rule moves the goods: the level's animals go.
    qvtest::removeFieldAnimals();
    struct Case {
        const char* where;
        // The good's middle from the button's middle, in the heights of the
        // two: -0.5 just touching the button from above, 0 on its middle.
        Float at;
        bool moves;
    };
    const Case cases[] = {
        {"over its upper edge", -0.4f, true},
        {"over its middle", 0.0f, true},
        {"over its lower edge", 0.4f, true},
        {"just above it", -0.6f, false},
    };
    size_t offered = 0;
    for (const auto& offer : qvtest::offerEveryUpgrade()) {
        cHouse* building = offer.first;
        cUpgradeButton* button = offer.second;
        ++offered;
        SCOPED_TRACE(cUpgrade::itemNames[building->getItem()].narrow());
        const qvtest::sRect b = qvtest::spriteRect(button->getSprite());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.where);
            auto* good = new cProduct(PRODUCT_WOOL, true);
            good->setPosition(Vector2((b.left + b.right) / 2, b.bottom));
            const qvtest::sRect drawn = qvtest::spriteRect(good->getSprite());
            const Float reach = b.height() + drawn.height();
            const Float middle = (b.top + b.bottom) / 2 + c.at * reach;
            good->setPosition(good->getPosition() + Vector2(0, middle - (drawn.top + drawn.bottom) / 2));
            good->show();
            good->enable();
            const qvtest::sRect put = qvtest::spriteRect(good->getSprite());
            ASSERT_TRUE(game.runFor(0.2f));
            ASSERT_TRUE(cProduct::isExist(good));
            const qvtest::sRect lies = qvtest::spriteRect(good->getSprite());
            EXPECT_TRUE(lies.bottom <= b.top || lies.top >= b.bottom)
                << "the good " << qvtest::str(lies) << " under the button " << qvtest::str(b);
            EXPECT_FLOAT_EQ(lies.left, put.left);
            if (c.moves) {
                EXPECT_LE(std::fabs(lies.top - put.top), reach + 4) << "moved farther than beside the button";
            } else {
                EXPECT_FLOAT_EQ(lies.top, put.top) << "a good clear of the button moved";
            }
            good->hide();
            discard(good, String("AGoodUnderABuildingsButtonIsPutJustBesideIt"));
            ASSERT_TRUE(game.runFor(0.05f));
        }
    }
    EXPECT_GT(offered, 1u) << "too few buildings offer an upgrade";
}
