// Goods a house brings out, on the demo data. They land where a person can
// click them: no drop circle of a building place the catalogues use lies
// under the depot, the car, the well or the airplane, where the good would
// be drawn behind the building and a click on it would open the building's
// screen. Harbour's fish goal as a person reaches it: wool picked from the
// field, spun into nets, every net picked and taken to the fishery, and the
// fish clicked where they are drawn a while later, once what came up over
// the level has been read and closed: each fish picked counts for the goal.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Game/ScriptedPlayer.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/House.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/goods/Product.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Common/GameMode.h"
#include "progression/AwardManager.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Math.h"
#include "system/Random.h"

using namespace Engine;

namespace {

constexpr Int kHarbour = 2;

// What comes up over the level (an award for a new kind of good) read and
// closed, as a person does before playing on.
void readPopUps(qvtest::GameDriver& _game) {
    cAwardManager* awards = cAwardManager::getInstance();
    if (awards && awards->getCurrentAward()) qvtest::closeAwards(_game, 60, [](Int) {}, [] {});
    EXPECT_TRUE(_game.until([] { return cLevel::getInstance()->isReady(); }, 10, "the level back"));
}

// The goods of the kind lying on the field, shown, landed and open to a click.
std::vector<cProduct*> lying(eProduct _kind) {
    std::vector<cProduct*> found;
    for (cProduct* product : cProduct::liveProducts)
        if (product->type == _kind && product->isShown() && product->isOwnEnabled() && !product->isParachuting())
            found.push_back(product);
    return found;
}

// Clicks the goods of the kind where they are drawn, one after another as
// they still lie (one in front may take a click meant for one behind it),
// a few clicks more than there were goods at most; how many went in.
Int pickAll(qvtest::GameDriver& _game, eProduct _kind) {
    readPopUps(_game);
    const UInt before = cDepot::getInstance()->counts[_kind];
    const size_t clicks = lying(_kind).size() + 3;
    for (size_t click = 0; click < clicks; ++click) {
        const std::vector<cProduct*> goods = lying(_kind);
        if (goods.empty()) break;
        const Vector2 at = goods.front()->getGroundPos();
        _game.clickAt(at.x, at.y);
        _game.step(3);
    }
    return static_cast<Int>(cDepot::getInstance()->counts[_kind] - before);
}

// Clicks the house and waits for its goods to lie on the field.
::testing::AssertionResult runHouse(qvtest::GameDriver& _game, cProductionHouse& _house, eProduct _output) {
    readPopUps(_game);
    _game.click(_house);
    _game.step(3);
    if (!_house.isProducing()) return ::testing::AssertionFailure() << "the house did not start";
    for (Int second = 0; second < 30; ++second) {
        _game.runFor(1);
        if (!_house.isProducing() && !lying(_output).empty()) return ::testing::AssertionSuccess();
        readPopUps(_game);
    }
    return ::testing::AssertionFailure() << "no goods from the house";
}

// The building places the levels of both catalogues put a house or a plot on.
std::set<UInt> usedPlaces() {
    std::set<UInt> places;
    const bool story = isStoryMode;
    for (const bool mode : {false, true}) {
        isStoryMode = mode;
        cLevels::getInstance()->loadXML();
        for (const cLevels::sLevel& record : cLevels::getInstance()->records)
            for (const cLevels::sHouse& house : record.Houses) places.insert(static_cast<UInt>(house.PosIndex));
    }
    isStoryMode = story;
    cLevels::getInstance()->loadXML();
    return places;
}

TEST(HarbourFishDemo, GoodsAHouseBringsOutLandClearOfTheServiceBuildings) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no built demo data";
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(kHarbour);
    ASSERT_NE(screen, nullptr);
    cLevel& level = *screen->getLevel();
    const std::set<UInt> places = usedPlaces();
    ASSERT_FALSE(places.empty());
    Int houses = 0;
    for (UInt at = 0; at < cProductionHouse::PLACES; ++at) {
        const cProductionHouse* house = level.findProdHouse(at);
        if (!house) continue;
        ++houses;
        // A good as the house drops it, at points around each circle.
        cProduct* good = new cProduct(house->getOutput().good, true);
        for (UInt place : places) {
            const Vector3& area = house->getDropArea(place);
            for (Int step = 0; step < 24; ++step) {
                const Float angle = static_cast<Float>(step) * 2 * kPi / 24;
                good->setPosition(Vector2(area.x + area.z * std::cos(angle), area.y + area.z * std::sin(angle)));
                const Vector2 drawn = good->getGroundPos();
                for (cHouse* building : cRegistry<cHouse>::storage) {
                    if (building->isProductionHouse() || !building->isShown()) continue;
                    EXPECT_FALSE(building->isPointInside(drawn))
                        << getProdHouseName(house->getKind()) << ", place " << place << ": a good at (" << drawn.x
                        << ", " << drawn.y << ") lies under a service building at (" << building->getPosition().x
                        << ", " << building->getPosition().y << ")";
                }
            }
        }
        good->hide();
    }
    EXPECT_GT(houses, 0);
}

TEST(HarbourFishDemo, FishMadeFromPickedNetsAndPickedByHandCountForTheGoal) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no built demo data";
    randomSeed(1);
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(kHarbour);
    ASSERT_NE(screen, nullptr);
    cLevel& level = *screen->getLevel();
    ASSERT_EQ(level.getRecord().Name.narrow(), "Harbour");
    const eGoal fishGoal = static_cast<eGoal>(GOAL_FIRST_PRODUCT + static_cast<Int>(PRODUCT_FISH));
    ULong need = 0;
    for (const cLevels::sGoal& goal : level.getRecord().Goals)
        if (goal.Type == fishGoal) need = goal.Val;
    ASSERT_GT(need, 0u) << "Harbour has no fish goal";
    cProductionHouse* spinnery = level.findProdHouse(0);
    cProductionHouse* fishery = level.findProdHouse(1);
    ASSERT_NE(spinnery, nullptr);
    ASSERT_NE(fishery, nullptr);
    ASSERT_EQ(spinnery->getKind(), HOUSE_SPINNERY);
    ASSERT_EQ(fishery->getKind(), HOUSE_FISHERY);

    // Wool as the rams leave it, picked by hand.
    for (Int i = 0; i < 3; ++i) {
        auto* wool = new cProduct(PRODUCT_WOOL, true);
        wool->setPosition(Vector2(380.0f + 40.0f * static_cast<Float>(i), 470));
    }
    game.step();
    ASSERT_GT(pickAll(game, PRODUCT_WOOL), 0);
    ASSERT_TRUE(runHouse(game, *spinnery, PRODUCT_NET));
    game.runFor(1);
    const size_t nets = lying(PRODUCT_NET).size();
    EXPECT_EQ(pickAll(game, PRODUCT_NET), static_cast<Int>(nets)) << "a net the spinnery made could not be picked";
    ASSERT_TRUE(runHouse(game, *fishery, PRODUCT_FISH));
    EXPECT_EQ(level.getCurrentVal(fishGoal), 0u) << "fish count once picked, not when made";

    // A person takes a while to get there and reads what comes up first
    // (an award pop-up for a new kind of good pauses the level).
    game.runFor(8);
    const size_t made = lying(PRODUCT_FISH).size();
    const Int picked = pickAll(game, PRODUCT_FISH);
    EXPECT_EQ(picked, static_cast<Int>(made));
    EXPECT_GT(picked, 0);
    EXPECT_EQ(level.getCurrentVal(fishGoal), static_cast<ULong>(picked));
}

}  // namespace
