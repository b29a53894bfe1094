// The trip strips: their paths, a car trip from start to credit, the
// half-way switch and the quick-trip award, resumed trips, a strip deleted
// mid-trip, and the airplane's goods landing on the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/Car.h"
#include "Game/hud/CarMinimap.h"
#include "Game/GoodsFixtures.h"
#include "Game/HudFixtures.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/hud/ShipMinimap.h"
#include "Game/hud/StatusPanel.h"
#include "Storage.h"
#include "Ui/Random.h"
#include "Ui/TextMoney.h"
#include "progression/AwardManager.h"

using namespace Engine;
using qvtest::HudWorld;

namespace {

std::string states(const std::string& _prefix) {
    std::string s = "<States>";
    for (int i = 0; i < 5; ++i) s += "<S Picture='" + _prefix + std::to_string(i) + ".png'/>";
    return s + "</States>";
}

// A strip layout: the car's, or the airplane's (_root "AirplaneMinimap").
std::string stripXml(const std::string& _root, const std::string& _attributes) {
    return "<" + _root + " Visible='1' Enable='1' " + _attributes +
           "><CostText Visible='1' position='5 -20'><Coin/></CostText><HorseToMarket Picture='out.png' "
           "position='1 1'>" +
           states("o") + "</HorseToMarket><HorseToFarm Picture='back.png' position='2 2'>" + states("b") +
           "</HorseToFarm></" + _root + ">";
}

const char* const CAR_PATH = "FarmPos='0 100' MarketPos='200 100' BetweenPaths='20'";

// A level with its HUD whose car strip has the given keys.
std::vector<std::pair<std::string, std::string>> withStrips(std::vector<std::pair<std::string, std::string>> _files,
                                                            const std::string& _car, const std::string& _air) {
    _files.push_back({"Game/UI/CarMinimap.xml", stripXml("CarMinimap", _car)});
    _files.push_back({"Game/UI/AirplaneMinimap.xml", stripXml("AirplaneMinimap", _air)});
    return _files;
}

struct TripWorld {
    explicit TripWorld(const std::string& _car = CAR_PATH, const std::string& _air = CAR_PATH,
                       std::vector<std::pair<std::string, std::string>> _files = {})
        : world("<G Type='2' Val='99'/>", withStrips(std::move(_files), _car, _air)),
          level(std::make_unique<cLevel>()),
          panel(std::make_unique<cStatusPanel>()) {
        car = cCarMinimap::getInstance();
        air = cAirMinimap::getInstance();
    }
    ~TripWorld() {
        panel.reset();
        level.reset();
    }
    // One 0.1 s frame of a strip.
    template <class Strip>
    void frame(Strip* _strip) {
        world.step(100);
        _strip->process();
        cScavenger::freeAll();
    }
    HudWorld world;
    std::unique_ptr<cLevel> level;
    std::unique_ptr<cStatusPanel> panel;
    cCarMinimap* car = nullptr;
    cAirMinimap* air = nullptr;
};

void expectNear(const Vector2& _actual, const Vector2& _expected) {
    EXPECT_NEAR(_actual.x, _expected.x, 1e-3);
    EXPECT_NEAR(_actual.y, _expected.y, 1e-3);
}

}  // namespace

TEST(TripStrip, PathsLieHalfTheDistanceOnEitherSideOfTheLine) {
    struct sCase {
        std::string keys;
        Vector2 a, b, c, d;
    } cases[] = {
        {"FarmPos='0 0' MarketPos='100 0' BetweenPaths='10'", {0, 5}, {100, 5}, {0, -5}, {100, -5}},
        {"FarmPos='0 0' MarketPos='0 100' BetweenPaths='20'", {-10, 0}, {-10, 100}, {10, 0}, {10, 100}},
        {"FarmPos='5 5' MarketPos='5 5' BetweenPaths='10'", {5, 5}, {5, 5}, {5, 5}, {5, 5}},
        {"", {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.keys);
        TripWorld trip(c.keys);
        expectNear(trip.car->getPathPoint(0), c.a);
        expectNear(trip.car->getPathPoint(1), c.b);
        expectNear(trip.car->getPathPoint(2), c.c);
        expectNear(trip.car->getPathPoint(3), c.d);
    }
    // Equal ends: the icon stands still all the way.
    TripWorld still("FarmPos='5 5' MarketPos='5 5' BetweenPaths='10'");
    still.car->setTripTime(0.95f);
    still.car->addHorse(1, 0);
    cPicture* icon = *still.car->getIcons().begin();
    for (int frame = 0; frame < 8; ++frame) {
        still.frame(still.car);
        expectNear(icon->getPosition(), {5, 5});
    }
}

TEST(TripStrip, ACarTripRunsOutAndBackAndCreditsItsSumOnce) {
    TripWorld trip;
    cCar* vehicle = cCar::getInstance();
    ASSERT_NE(vehicle, nullptr);
    vehicle->show();
    vehicle->enable();
    trip.panel->changeMoney(100);
    trip.car->setTripTime(0.95f);
    trip.car->addHorse(40, 0);
    EXPECT_TRUE(trip.car->isTripActive());
    EXPECT_FALSE(vehicle->isOwnVisible());
    EXPECT_EQ(trip.car->getTripCost(), 40u);
    ASSERT_EQ(trip.car->getIcons().size(), 1u);
    cPicture* icon = *trip.car->getIcons().begin();
    EXPECT_EQ(icon->getPictureName(), "out.png") << "look 0 is the prototype's own";
    expectNear(icon->getPosition(), trip.car->getPathPoint(0));
    expectNear(trip.car->getCostText()->getPosition(), icon->getPosition() + trip.car->getCostOffset());
    EXPECT_EQ(trip.car->getCostText()->getText(), u"40");
    // Out: A towards B; the half-way switch comes with the car's level of
    // that moment and the award check (which restarts the trip timer).
    trip.level->tripAwardTimer() = 500;
    for (int frame = 0; frame < 4; ++frame) trip.frame(trip.car);
    expectNear(icon->getPosition(),
               trip.car->getPathPoint(0) + (trip.car->getPathPoint(1) - trip.car->getPathPoint(0)) * (0.4f / 0.475f));
    EXPECT_FLOAT_EQ(trip.level->tripAwardTimer(), 500);
    vehicle->setUpgrade(2);
    // The new level brings its own trip time; this trip keeps the test's.
    trip.car->setTripTime(0.95f);
    trip.frame(trip.car);
    EXPECT_EQ(icon->getPictureName(), "b2.png");
    EXPECT_FLOAT_EQ(trip.level->tripAwardTimer(), 0);
    expectNear(icon->getPosition(),
               trip.car->getPathPoint(3) +
                   (trip.car->getPathPoint(2) - trip.car->getPathPoint(3)) * ((0.5f - 0.475f) / 0.475f));
    EXPECT_EQ(trip.panel->getMoney(), 100u);
    // Home on the tenth frame: the sum once, the car back and clickable.
    for (int frame = 0; frame < 4; ++frame) trip.frame(trip.car);
    EXPECT_EQ(trip.panel->getMoney(), 100u);
    trip.frame(trip.car);
    EXPECT_EQ(trip.panel->getMoney(), 140u);
    EXPECT_FALSE(trip.car->isTripActive());
    EXPECT_TRUE(trip.car->getIcons().empty());
    EXPECT_TRUE(vehicle->isOwnVisible());
    EXPECT_TRUE(vehicle->isOwnEnabled());
    EXPECT_FALSE(trip.car->getCostText()->isOwnVisible());
    EXPECT_EQ(trip.car->getCostText()->getParent(), trip.car);
    EXPECT_EQ(trip.car->getTripCost(), 0u);
    for (int frame = 0; frame < 5; ++frame) trip.frame(trip.car);
    EXPECT_EQ(trip.panel->getMoney(), 140u);
}

TEST(TripStrip, ResumedZeroLengthAndAbandonedTrips) {
    // Resumed past half way: on the way back at once, no award check.
    {
        TripWorld trip;
        trip.car->setTripTime(0.95f);
        trip.level->tripAwardTimer() = 5;
        trip.car->addHorse(40, 0.6f);
        cPicture* icon = *trip.car->getIcons().begin();
        EXPECT_EQ(icon->getPictureName(), "back.png") << "look 0 is the prototype's own";
        EXPECT_FLOAT_EQ(trip.car->getTripElapsed(), 0.6f);
        trip.frame(trip.car);
        EXPECT_FLOAT_EQ(trip.level->tripAwardTimer(), 5);
        expectNear(icon->getPosition(),
                   trip.car->getPathPoint(3) +
                       (trip.car->getPathPoint(2) - trip.car->getPathPoint(3)) * ((0.7f - 0.475f) / 0.475f));
    }
    // A trip of no length ends on its first frame.
    {
        TripWorld trip;
        trip.panel->changeMoney(10);
        trip.car->setTripTime(0);
        trip.car->addHorse(7, 0);
        trip.frame(trip.car);
        EXPECT_EQ(trip.panel->getMoney(), 17u);
    }
    // A strip deleted under way credits nothing and gives the car back.
    {
        TripWorld trip;
        trip.panel->changeMoney(10);
        trip.car->addHorse(7, 0);
        trip.frame(trip.car);
        delete trip.car;
        EXPECT_EQ(cCarMinimap::getInstance(), nullptr);
        EXPECT_EQ(trip.panel->getMoney(), 10u);
        EXPECT_TRUE(cCar::getInstance()->isOwnVisible());
    }
}

// The goods an airplane brings come down under parachutes: each kind around
// one point of the moving zone, no farther than the drop radius from it (so
// two of a kind lie within twice the radius), anywhere in the zone without a
// radius; the award counts the kinds of the trip.
TEST(TripStrip, AirplaneGoodsLandByDropRadiusAndTheAwardCountsKinds) {
    struct sCase {
        Float radius;
        std::vector<UInt> counts;
        ULong kinds;
    } cases[] = {
        {0, {3, 2, 7, 1}, 2},
        {50, {3, 2, 7, 1}, 2},
        {0, {4, 1, 4, 2}, 1},
        {0, {}, 0},
    };
    std::vector<std::pair<std::string, std::string>> products;
    for (Int kind : {3, 4, 7})
        products.push_back({std::string("Game/Products/") + getProductName(kind) + ".xml", qvtest::productXml()});
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.radius);
        SCOPED_TRACE(c.counts.size());
        TripWorld trip(CAR_PATH, CAR_PATH, products);
        setAwardCounter(cAwardManager::AWARD_06, 9);
        trip.air->setTripTime(0);
        trip.air->setDropRadius(c.radius);
        sHorseData data;
        data.cost = 30;
        data.counts = c.counts;
        trip.air->addHorse(data);
        EXPECT_FALSE(cAirplane::getInstance()->isOwnVisible());
        ASSERT_NE(trip.air->getTripData(), nullptr);
        EXPECT_EQ(trip.air->getTripData()->counts, c.counts);
        trip.world.step(100);
        trip.air->process();

        std::map<UInt, std::vector<Vector2>> landed;
        for (cProduct* product : cProduct::liveProducts) {
            EXPECT_TRUE(product->isParachuting());
            EXPECT_EQ(product->getParent(), trip.level.get());
            EXPECT_TRUE(trip.level->getMovingZone().isInside(product->getPosition()));
            landed[static_cast<UInt>(product->type)].push_back(product->getPosition());
        }
        std::map<UInt, size_t> expected;
        for (size_t i = 0; i + 1 < c.counts.size(); i += 2) expected[c.counts[i]] += c.counts[i + 1];
        ASSERT_EQ(landed.size(), expected.size());
        for (const auto& [kind, count] : expected) {
            ASSERT_EQ(landed[kind].size(), count) << "kind " << kind;
            if (c.radius <= 0) continue;
            for (const Vector2& a : landed[kind])
                for (const Vector2& b : landed[kind]) EXPECT_LE((a - b).length(), 2 * c.radius + 0.01f);
        }
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_06), c.kinds);
        EXPECT_TRUE(cAirplane::getInstance()->isOwnVisible());
        EXPECT_EQ(trip.air->getTripData(), nullptr);
    }
}

TEST(TripStrip, ArrivalSoundsAreFetchedByNonEmptyNamesOnly) {
    // An empty car sound and no airplane sound: the level still builds.
    TripWorld silent(std::string(CAR_PATH) + " CarCameSound0=''", CAR_PATH);
    EXPECT_EQ(silent.car->getArrivalSound(), nullptr);
    EXPECT_EQ(silent.air->getArrivalSound(), nullptr);
    silent.car->setTripTime(0);
    silent.car->addHorse(1, 0);
    silent.frame(silent.car);
    EXPECT_FALSE(silent.car->isTripActive());
    // The ship strip touches no vehicle when it goes.
    cCar::getInstance()->hide();
    delete cShipMinimap::getInstance();
    EXPECT_FALSE(cCar::getInstance()->isOwnVisible());
}
