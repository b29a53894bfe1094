// Production houses and plots with the field's production animals: counting
// the animals on the ground, a run taking them in and giving them (or new
// upgraded ones) back, the animals of a destroyed run, a boar clearing
// rubble, and the grass or shadow look of a plot.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Game/buildings/Depot.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/ProductionFixtures.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Ui/Scavenger.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"

using namespace Engine;

namespace {

// Landed animals of the kinds, at (100 + 10 i, 450).
std::vector<cProductionPet*> standing(cLevel& _level, const std::vector<ePet>& _kinds) {
    std::vector<cProductionPet*> pets;
    for (ePet kind : _kinds) {
        auto* pet = static_cast<cProductionPet*>(_level.createPet(kind));
        pet->setPosition(Vector2(100.0f + 10.0f * static_cast<Float>(pets.size()), 450));
        pet->setOnGround();
        pets.push_back(pet);
    }
    return pets;
}

std::map<ePet, int> liveKinds(Bool _visibleOnly) {
    std::map<ePet, int> kinds;
    for (cProductionPet* pet : cProductionPet::REGISTRY::storage)
        if (!_visibleOnly || pet->isOwnVisible()) ++kinds[pet->getPetKind()];
    return kinds;
}

// Ends every flight of the level at once (their end callbacks run).
void landFlights(cLevel& _level, qvtest::ProductionWorld& _world) {
    for (int i = 0; i < 200; ++i) {
        Bool any = false;
        std::vector<cSimpleMoveEffect*> flights;
        for (cView* child : _level.getChildren())
            if (auto* flight = dynamic_cast<cSimpleMoveEffect*>(child); flight && flight->isOwnEnabled())
                flights.push_back(flight);
        _world.tick(50);
        for (cSimpleMoveEffect* flight : flights) {
            any = true;
            flight->process();
        }
        cScavenger::freeAll();
        if (!any) return;
    }
}

}  // namespace

TEST(HouseAnimals, OnlyVisibleLandedAnimalsOfTheKindCount) {
    qvtest::ProductionWorld world;
    world.start();
    cLevel& level = world.build();
    std::vector<cProductionPet*> pets = standing(level, {PET_RAM, PET_RAM, PET_RAM_UP, PET_BOAR});
    auto* falling = static_cast<cProductionPet*>(level.createPet(PET_RAM));
    static_cast<void>(falling);
    EXPECT_EQ(level.getProductionAnimalCount(PET_RAM), 2u);
    EXPECT_EQ(level.getProductionAnimalCount(PET_RAM_UP), 1u);
    EXPECT_EQ(level.getProductionAnimalCount(PET_YAK), 0u);
    pets[0]->hide();
    EXPECT_EQ(level.getProductionAnimalCount(PET_RAM), 1u);
}

TEST(HouseAnimals, ASawMillTakesPlainRamsFirstAndGivesThemBack) {
    qvtest::ProductionWorld world("<House PosIndex='0' Type='17' Upgrade='3'/>");
    world.start();
    cLevel& level = world.build();
    level.load();
    cProductionHouse* mill = level.findProdHouse(0);
    ASSERT_NE(mill, nullptr);
    world.frames(40);
    ASSERT_FALSE(mill->isFalling());
    // ProductionNum 2 at every level of the fixture.
    std::vector<cProductionPet*> pets = standing(level, {PET_RAM_UP, PET_RAM, PET_RAM_UP, PET_RAM_UP});
    mill->clicked();
    ASSERT_TRUE(mill->isProducing());
    EXPECT_EQ(mill->getProductionCount(), 2u);
    EXPECT_EQ(mill->getKindA(), PET_RAM);
    EXPECT_EQ(mill->getKindB(), PET_RAM_UP);
    EXPECT_EQ(mill->getCountB(), 1u);
    EXPECT_EQ(mill->getAnimalsOnWay(), 2u);
    // The Ram and the first RamUp in registry order left the field.
    EXPECT_EQ(level.getProductionAnimalCount(PET_RAM), 0u);
    EXPECT_EQ(level.getProductionAnimalCount(PET_RAM_UP), 2u);
    cScavenger::freeAll();
    std::map<ePet, int> left = liveKinds(false);
    EXPECT_EQ(left[PET_RAM], 0);
    EXPECT_EQ(left[PET_RAM_UP], 2);
    // Each animal walks two legs: to the entry point, then (woken) to the
    // finish point.
    std::vector<cSimpleMoveEffect*> legs;
    for (cView* child : level.getChildren())
        if (auto* leg = dynamic_cast<cSimpleMoveEffect*>(child)) legs.push_back(leg);
    ASSERT_EQ(legs.size(), 4u);
    int hidden = 0;
    for (cSimpleMoveEffect* leg : legs) {
        if (!leg->isOwnVisible()) {
            ++hidden;
            EXPECT_EQ(leg->getTarget(), mill->getFinishPoint(0));
        } else {
            EXPECT_EQ(leg->getTarget(), mill->getEntryPoint(0));
        }
    }
    EXPECT_EQ(hidden, 2);
    // The walk: speed Speed x RamAccel (20 x 2); the first arrival starts the
    // work, the house keeps counting the rest.
    landFlights(level, world);
    EXPECT_EQ(mill->getAnimalsOnWay(), 0u);
    EXPECT_TRUE(mill->isWorkingPhase());
    // The run ends: one animal and one Wood per batch.
    const size_t products = cProduct::liveProducts.size();
    for (int i = 0; i < 200 && mill->isProducing(); ++i) world.frames(1);
    ASSERT_FALSE(mill->isProducing());
    EXPECT_EQ(cProduct::liveProducts.size(), products + 2);
    std::map<ePet, int> back = liveKinds(false);
    EXPECT_EQ(back[PET_RAM], 1);
    EXPECT_EQ(back[PET_RAM_UP], 3);
    // The returning animals stand at the drop circle's centre until their
    // flights show them on the ground.
    EXPECT_EQ(level.getProductionAnimalCount(PET_RAM), 0u);
    landFlights(level, world);
    EXPECT_EQ(level.getProductionAnimalCount(PET_RAM), 1u);
    EXPECT_EQ(level.getProductionAnimalCount(PET_RAM_UP), 3u);
    const Vector3& area = mill->getDropArea(0);
    for (cProductionPet* pet : cProductionPet::REGISTRY::storage) {
        if (pet->getPetKind() == PET_RAM) {
            EXPECT_NEAR(pet->getPosition().x, area.x, 0.01f);
            EXPECT_NEAR(pet->getPosition().y, area.y, 0.01f);
        }
    }
    static_cast<void>(pets);
}

TEST(HouseAnimals, ADestroyedRunGivesItsAnimalsBackAnIdleHouseNone) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "idle after a run");
        qvtest::ProductionWorld world("<House PosIndex='0' Type='17' Upgrade='1'/>");
        world.start();
        cLevel& level = world.build();
        level.load();
        cProductionHouse* mill = level.findProdHouse(0);
        world.frames(40);
        standing(level, {PET_RAM, PET_RAM});
        mill->clicked();
        ASSERT_EQ(mill->getProductionCount(), 2u);
        if (!running) {
            landFlights(level, world);
            for (int i = 0; i < 200 && mill->isProducing(); ++i) world.frames(1);
            landFlights(level, world);
            ASSERT_EQ(level.getProductionAnimalCount(PET_RAM), 2u);
        }
        cScavenger::freeAll();
        level.destroyProdHouse(0);
        cScavenger::freeAll();
        // A running house hands its two Rams back; an idle one has none.
        landFlights(level, world);
        EXPECT_EQ(liveKinds(true)[PET_RAM], 2);
        EXPECT_EQ(level.getProductionAnimalCount(PET_RAM), 2u);
    }
}

TEST(HouseAnimals, AnIncubatorHatchesUpgradedAnimals) {
    qvtest::ProductionWorld world("<House PosIndex='0' Type='14' Upgrade='1'/>");
    world.start();
    cLevel& level = world.build();
    level.load();
    cProductionHouse* incubator = level.findProdHouse(0);
    world.frames(40);
    // Boars and a BoarUp (which the boar incubator ignores), and the depot's
    // product 18.
    standing(level, {PET_BOAR_UP, PET_BOAR});
    EXPECT_EQ(incubator->getStartCount(), 0u);
    cDepot::getInstance()->addProduct(static_cast<eProduct>(18), 5);
    EXPECT_EQ(incubator->getStartCount(), 1u);
    incubator->clicked();
    ASSERT_TRUE(incubator->isProducing());
    EXPECT_EQ(cDepot::getInstance()->counts[18], 4u);
    landFlights(level, world);
    for (int i = 0; i < 200 && incubator->isProducing(); ++i) world.frames(1);
    landFlights(level, world);
    EXPECT_EQ(level.getProductionAnimalCount(PET_BOAR), 0u);
    EXPECT_EQ(level.getProductionAnimalCount(PET_BOAR_UP), 2u);
}

TEST(HouseAnimals, ABoarClearsRubbleAndThePlaceGetsItsPlot) {
    // Place 1: rubble over a Smith plot.
    qvtest::ProductionWorld world(
        "<House PosIndex='1' Type='1' Upgrade='-1'/><House PosIndex='1' Type='1' Upgrade='0'/>");
    world.start();
    cLevel& level = world.build();
    level.load();
    world.frames(40);
    ASSERT_EQ(cHousePlace::allPlaces.size(), 1u);
    cHousePlace* rubble = *cHousePlace::allPlaces.begin();
    ASSERT_TRUE(rubble->isBroken());
    ASSERT_FALSE(rubble->isFalling());
    // Without a boar a click does nothing.
    rubble->updateHousePlace();
    EXPECT_TRUE(rubble->isLocked());
    rubble->clicked();
    EXPECT_FALSE(rubble->isBoarSent());
    // A BoarUp and a Boar: the Boar goes.
    std::vector<cProductionPet*> pets = standing(level, {PET_BOAR_UP, PET_BOAR});
    rubble->updateHousePlace();
    EXPECT_FALSE(rubble->isLocked());
    const Vector2 boarGround = pets[1]->getGroundPosition();
    rubble->clicked();
    ASSERT_TRUE(rubble->isBoarSent());
    EXPECT_EQ(rubble->getBoarKind(), PET_BOAR);
    EXPECT_TRUE(rubble->isLocked());
    EXPECT_FALSE(pets[1]->isOwnVisible());
    EXPECT_TRUE(pets[0]->isOwnVisible());
    // Walk time: both legs over BoarAccel x Speed (1.5 x 20).
    const Vector2 point = rubble->getBoarPoint(1);
    const Vector2 ground = rubble->getGroundPosition();
    const Float expected = ((boarGround - point).length() + (point - ground).length()) / 30.0f;
    EXPECT_NEAR(rubble->getWalkTimeLeft(), expected, 1e-3f);
    // The work picture is mirrored only for points right of 512.
    EXPECT_EQ(rubble->getWorkPicture().getInverseX(), point.x > 512.0f);
    EXPECT_NEAR(rubble->getWorkPicture().getPosition().x, ground.x + 4, 1e-3f);
    EXPECT_NEAR(rubble->getWorkPicture().getPosition().y, ground.y - 8, 1e-3f);
    // Clicks while the boar walks do nothing.
    rubble->clicked();
    cScavenger::freeAll();
    const int walkFrames = static_cast<int>(expected / 0.05f) + 2;
    world.frames(walkFrames);
    EXPECT_TRUE(rubble->isWork());
    EXPECT_TRUE(rubble->getWorkPicture().isOwnVisible());
    // Cleanup time (the default 5 s), then the place gets its plot and a
    // Boar comes back beside it.
    world.frames(102);
    cScavenger::freeAll();
    ASSERT_EQ(cHousePlace::allPlaces.size(), 1u);
    cHousePlace* plot = *cHousePlace::allPlaces.begin();
    EXPECT_NE(plot, rubble);
    EXPECT_FALSE(plot->isBroken());
    EXPECT_EQ(plot->getKind(), HOUSE_SMITH);
    EXPECT_EQ(plot->getPlaceIndex(), 1);
    std::map<ePet, int> kinds = liveKinds(false);
    EXPECT_EQ(kinds[PET_BOAR], 1);
    EXPECT_EQ(kinds[PET_BOAR_UP], 1);
    landFlights(level, world);
    EXPECT_EQ(level.getProductionAnimalCount(PET_BOAR), 1u);
}

TEST(HouseAnimals, ReleasedAnimalsLandBesideThePlotTowardsTheCentre) {
    struct Case {
        int place;
        Float minDx, maxDx, minDy, maxDy;
    } cases[] = {
        {0, 120, 144, 100, 125},
        {1, 120, 144, 50, 75},
        {2, 120, 144, 0, 25},
        {6, 50, 75, 80, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        qvtest::ProductionWorld world;
        world.start();
        cLevel& level = world.build();
        cHousePlace* plot = level.createHousePlace(HOUSE_MELT, 0, false, false);
        plot->setPlaceIndex(c.place);
        plot->setPosition(Vector2(100, 300));
        auto* pet = static_cast<cProductionPet*>(level.createPet(PET_BOAR));
        pet->setOnGround();
        plot->releasePet(0, pet, pet->getHeightOffset());
        const Vector2 d = pet->getPosition() - plot->getGroundPosition();
        EXPECT_GE(d.x, c.minDx - 1e-3f);
        EXPECT_LE(d.x, c.maxDx + 1e-3f);
        EXPECT_GE(d.y, c.minDy - 1e-3f);
        EXPECT_LE(d.y, c.maxDy + 1e-3f);
        EXPECT_FALSE(pet->isOwnVisible());
    }
}

TEST(HousePlaceLook, GrassOrShadowTexturesAndTheLookFollowsTheLanding) {
    qvtest::sHouseParts parts;
    parts.plotKeys =
        "FallingTime='0.5' BoarAccel='1.5' texture_grass='g.png' texture_grass_disabled='gd.png' "
        "Picture_shadow='s.png' texture_disabled_shadow='sd.png'";
    qvtest::ProductionWorld world("", qvtest::productionHouseXml(parts));
    world.start();
    cLevel& level = world.build();
    cHousePlace* plot = level.createHousePlace(HOUSE_MELT, 0, false, false);
    auto texture = [](const char* _path) {
        const cResourceRef<iResource> ref(iResourceManager::getInstance()->getTexture(_path));
        return ref.get();
    };
    auto looks = [&](const char* _normal, const char* _disabled) {
        EXPECT_EQ(plot->getStateTexture(BUTTON_NORMAL), texture(_normal));
        EXPECT_EQ(plot->getStateTexture(BUTTON_HOVER), texture(_normal));
        EXPECT_EQ(plot->getStateTexture(BUTTON_PRESSED), texture(_normal));
        EXPECT_EQ(plot->getStateTexture(BUTTON_DISABLED), texture(_disabled));
    };
    plot->setGrass(true);
    looks("g.png", "gd.png");
    plot->setGrass(false);
    looks("s.png", "sd.png");
    // While falling only the flag changes; the landing applies the look.
    plot->fallHousePlace(nullptr);
    plot->setGrass(true);
    EXPECT_TRUE(plot->getGrass());
    looks("s.png", "sd.png");
    world.frames(20);
    ASSERT_FALSE(plot->isFalling());
    looks("g.png", "gd.png");
}
