// The animals of a demo level on the shared driver: the start animals fall
// in and wander, the shop sells a boar, a hungry boar eats grass grown by
// watering and drops its good, which the level's cat carries to the depot
// without a click (and a click takes the next one there); a super animal
// calls for its food, eats a dropped one and drills its good. The shop's
// buttons answer the pointer through the hover sensors that lie over them.
#include <gtest/gtest.h>

#include <string>

#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/scenery/Grass.h"
#include "Game/hud/HouseTip.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/animals/ProductionPet.h"
#include "Game/hud/StatusPanel.h"
#include "Game/animals/SuperPet.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace {

using qvtest::kWait;

bool allLanded() {
    for (cProductionPet* pet : cProductionPet::REGISTRY::storage)
        if (!pet->isOnGround()) return false;
    for (cCat* cat : cCat::cats)
        if (cat->getOnGroundState() == 0) return false;
    return true;
}

cProduct* lyingProduct(eProduct _kind) {
    for (cProduct* product : cProduct::liveProducts)
        if (product->type == _kind && !cScavenger::isQueued(product)) return product;
    return nullptr;
}

TEST(AnimalsDemo, BoarsGrazeEatWateredGrassAndTheirGoodsReachTheDepot) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(1);
    ASSERT_NE(screen, nullptr);
    cLevel& level = *screen->getLevel();
    cDepot& depot = *cDepot::getInstance();
    // The second demo level starts with two boars and a cat.
    ASSERT_EQ(cProductionPet::kindPets[PET_BOAR].size(), 2u);
    ASSERT_EQ(cCat::cats.size(), 1u);
    EXPECT_EQ(level.getCurrentVal(static_cast<eGoal>(Int(GOAL_FIRST_PET) + Int(PET_BOAR))), 2u);
    ASSERT_TRUE(game.until(allLanded, 5, "the start animals landing"));
    for (cProductionPet* boar : cProductionPet::kindPets[PET_BOAR]) {
        EXPECT_TRUE(boar->isPlacedByLevel());
        EXPECT_TRUE(level.getMovingZone().isInside(boar->walkTarget()));
    }

    // The shop's first button sells a boar.
    cStatusPanel& panel = *cStatusPanel::getInstance();
    const ULong money = panel.getMoney();
    ASSERT_GE(money, panel.getCost(0));
    game.click(*panel.getBuyButton(0));
    EXPECT_EQ(panel.getMoney(), money - panel.getCost(0));
    ASSERT_EQ(cProductionPet::kindPets[PET_BOAR].size(), 3u);
    cProductionPet* bought = nullptr;
    for (cProductionPet* boar : cProductionPet::kindPets[PET_BOAR])
        if (!boar->isPlacedByLevel()) bought = boar;
    ASSERT_NE(bought, nullptr);
    ASSERT_TRUE(game.until([&] { return bought->isOnGround(); }, 5, "the bought boar landing"));

    // Hungry, it runs to grass that watering grows.
    bought->setLife(bought->getHungryPart() * bought->getHungryValue() - 1);
    ASSERT_TRUE(game.until([&] { return bought->getActivity() == cProductionPet::ACTIVITY_TO_GRASS; }, 1,
                           "the boar getting hungry"));
    for (Float x = 260; x < 560 && cRegistry<cGrass>::storage.empty(); x += 40) {
        game.clickAt(x, 430);
        game.step(2);
    }
    ASSERT_FALSE(cRegistry<cGrass>::storage.empty());
    ASSERT_TRUE(
        game.until([&] { return bought->getActivity() == cProductionPet::ACTIVITY_EATING; }, 15, "the boar eating"));
    const Float life = bought->getLife();
    ASSERT_TRUE(game.until([&] { return bought->getLife() > life; }, 5, "a bite"));

    // Its good drops and the cat carries it to the depot: no click.
    const eProduct good = bought->getProduct();
    const UInt stored = depot.counts[good];
    bought->setProductionTimer(bought->getProductionFactor() * bought->getProductionPeriod());
    ASSERT_TRUE(
        game.until([&] { return lyingProduct(good) != nullptr || depot.counts[good] > stored; }, 5, "the boar's good"));
    ASSERT_TRUE(game.until([&] { return depot.counts[good] > stored; }, kWait, "the cat carrying the good"));

    // Without the cat a click takes the next good there.
    for (cCat* cat : std::vector<cCat*>(cCat::cats.begin(), cCat::cats.end())) discard(cat, String("test"));
    game.step();
    bought->onProduction();
    cProduct* product = lyingProduct(good);
    ASSERT_NE(product, nullptr);
    // Down on the field after its fall.
    ASSERT_TRUE(game.runFor(3));
    ASSERT_TRUE(cProduct::liveProducts.count(product));
    const Vector2 drawn = product->getGroundPos();
    game.clickAt(drawn.x, drawn.y);
    EXPECT_EQ(depot.counts[good], stored + 2);

    // A super animal calls for its food, eats a dropped one and drills.
    auto* bull = static_cast<cSuperPet*>(level.createPet(PET_BULL));
    bull->setPosition(Vector2(400, 400));
    ASSERT_TRUE(game.until([&] { return bull->getOnGroundState() != 0; }, 5, "the bull landing"));
    bull->setLife(bull->getHungryPart() * bull->getHungryValue() - 1);
    ASSERT_TRUE(game.until([&] { return bull->getActivity() == cSuperPet::CALLING; }, 3, "the bull calling for food"));
    auto* food = new cProduct(bull->getFood(), true);
    food->setPosition(Vector2(300, 400));
    ASSERT_TRUE(game.until([&] { return bull->getActivity() == cSuperPet::EATING; }, 15, "the bull eating"));
    ASSERT_TRUE(game.until([&] { return bull->getActivity() == cSuperPet::WALKING; }, 5, "the meal's end"));
    EXPECT_FALSE(bull->isHungry());
    bull->setProductionTimer(bull->getProductionFactor() * bull->getProductionPeriod());
    ASSERT_TRUE(game.until([&] { return lyingProduct(bull->getProduct()) != nullptr; }, 10, "the bull's good"));

    ASSERT_TRUE(game.leaveLevel());
    EXPECT_TRUE(cProductionPet::REGISTRY::storage.empty());
}

// Over each buy button lies a hover sensor with the button's tip. The
// pointer resting on a button opens that tip alone (the last one closes) and
// gives the button its hover look; a click there reaches the button and buys.
TEST(AnimalsDemo, EachShopButtonUnderItsSensorShowsItsTipAndIsBoughtByAClick) {
    qvtest::GameDriver game;
    ASSERT_NE(game.startLevel(1), nullptr);
    cStatusPanel& panel = *cStatusPanel::getInstance();
    panel.changeMoney(100000);
    game.step();
    cHouseTip* lastTip = nullptr;
    int sold = 0;
    for (Int i = 0; i < cStatusPanel::BUY_BUTTONS; ++i) {
        if (!panel.isBuyButtonForSale(i)) continue;
        SCOPED_TRACE("button " + std::to_string(i));
        ++sold;
        cTextAnimButton& button = *panel.getBuyButton(i);
        cBuyPetSensor& sensor = *panel.getBuySensor(i);
        ASSERT_TRUE(sensor.isShown());
        ASSERT_TRUE(button.isEnabled());
        game.moveTo(button.getPosition().x, button.getPosition().y);
        ASSERT_TRUE(game.runFor(sensor.getTip().getShowDelayTime() + 0.5f));
        EXPECT_EQ(button.getState(), BUTTON_HOVER);
        EXPECT_TRUE(sensor.getTip().isShown());
        EXPECT_GT(sensor.getTip().getAlpha(), 0.9f);
        if (lastTip) {
            EXPECT_FALSE(lastTip->isShown()) << "the last button's tip stays open";
        }
        lastTip = &sensor.getTip();

        const ULong money = panel.getMoney();
        game.click(button);
        EXPECT_EQ(panel.getMoney(), money - panel.getCost(i));
    }
    EXPECT_GE(sold, 2);
    ASSERT_TRUE(game.leaveLevel());
}

}  // namespace
