// The field's total holds for every way an animal comes back onto the field:
// animals that left it for a while (a house's run, a plot's work, the car)
// keep their room, so the field filled to its total while they are away
// takes them all back and bears no more than its total.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/ProductionFixtures.h"
#include "Game/animals/ProductionPet.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Level.h"
#include "Game/level/SavedLevel.h"
#include "Game/vehicles/Car.h"
#include "Ui/Scavenger.h"

using namespace Engine;

namespace {

// A car whose level 2 has two cargo slots.
const char* const CAR_XML =
    "<Car Visible='1' Enable='1' position='400 400' size='60 60' HeightOffset='100' FinalHeightOffset='0' "
    "FallingTime='0.5' YakLand='300 250'><UpgradeButton size='20 20' position='0 -40'/>"
    "<SlotProto Visible='1' Picture='slot.png' size='10 10' anim_columns='2' frames_count='2'/>"
    "<Animal Visible='1' Enable='1' Picture='animal.png' size='20 20' position='-50 -10'/>"
    "<PlusAnimal Visible='1' Enable='1' size='10 10' position='0 20'/>"
    "<MinusAnimal Visible='1' Enable='1' size='10 10' position='20 20'/><Upgrades>"
    "<U0 frame_size='60 60'/><U1 frame_size='60 60'/>"
    "<U2 frame_size='60 60'><Slots slot_per_slot='1'><S pos='0 -20'/><S pos='15 -20'/></Slots></U2>"
    "<U3 frame_size='60 60'/><U4 frame_size='60 60'/></Upgrades></Car>";

ePet g_yak = PET_YAK;

// Landed animals of the kind.
void standing(cLevel& _level, ePet _kind, Int _count) {
    for (Int i = 0; i < _count; ++i) {
        auto* pet = static_cast<cProductionPet*>(_level.createPet(_kind));
        ASSERT_NE(pet, nullptr);
        pet->setPosition(Vector2(100.0f + 2.0f * static_cast<Float>(i % 100), 450));
        pet->setOnGround();
    }
}

Int onField(ePet _kind) {
    Int count = 0;
    for (const cProductionPet* pet : cProductionPet::kindPets[_kind])
        if (!cScavenger::isQueued(pet)) ++count;
    return count;
}

// Ends every flight of the level at once (their end callbacks run).
void landFlights(cLevel& _level, qvtest::ProductionWorld& _world) {
    for (int i = 0; i < 200; ++i) {
        std::vector<cSimpleMoveEffect*> flights;
        for (cView* child : _level.getChildren())
            if (auto* flight = dynamic_cast<cSimpleMoveEffect*>(child); flight && flight->isOwnEnabled())
                flights.push_back(flight);
        _world.tick(50);
        for (cSimpleMoveEffect* flight : flights) flight->process();
        cScavenger::freeAll();
        if (flights.empty()) return;
    }
}

void runToTheEnd(cLevel& _level, qvtest::ProductionWorld& _world) {
    landFlights(_level, _world);
    cProductionHouse* house = _level.findProdHouse(0);
    for (int i = 0; i < 400 && house && house->isProducing(); ++i) _world.frames(1);
    landFlights(_level, _world);
}

// The ways: what takes animals off the field, and what brings them back.
void startHouse(cLevel& _level, qvtest::ProductionWorld&) {
    cProductionHouse* house = _level.findProdHouse(0);
    ASSERT_NE(house, nullptr);
    house->clicked();
    ASSERT_TRUE(house->isProducing());
}

void destroyHouse(cLevel& _level, qvtest::ProductionWorld& _world) {
    _level.destroyProdHouse(0);
    cScavenger::freeAll();
    landFlights(_level, _world);
}

void sendBoarToRubble(cLevel&, qvtest::ProductionWorld&) {
    ASSERT_EQ(cHousePlace::allPlaces.size(), 1u);
    cHousePlace* rubble = *cHousePlace::allPlaces.begin();
    rubble->updateHousePlace();
    rubble->clicked();
    ASSERT_TRUE(rubble->isBoarSent());
}

void endRubbleWork(cLevel& _level, qvtest::ProductionWorld& _world) {
    // The walk, then the cleanup (5 s by default).
    for (int i = 0; i < 600 && cLevel::countAnimalsAway() > 0; ++i) {
        _world.frames(1);
        cScavenger::freeAll();
    }
    landFlights(_level, _world);
}

void harnessYaks(cLevel&, qvtest::ProductionWorld&) {
    cCar* car = cCar::getInstance();
    ASSERT_NE(car, nullptr);
    car->setUpgrade(2);
    car->showAnimalButtons(true);
    for (int i = 0; i < 2; ++i) {
        car->updateAnimalInterface();
        cCar::onPlusAnimal(car->getPlusAnimalButton());
        cCar::onAnimalArrived(&g_yak);
        cScavenger::freeAll();
    }
    ASSERT_EQ(car->animalsAboard(), 2u);
}

void unharnessYaks(cLevel&, qvtest::ProductionWorld&) {
    cCar* car = cCar::getInstance();
    for (int i = 0; i < 2; ++i) cCar::onMinusAnimal(car->getMinusAnimalButton());
    cScavenger::freeAll();
}

}  // namespace

TEST(FieldTotal, AnimalsComingBackFindTheirRoomAndTheTotalHolds) {
    const Int most = sSavedLevel::MOST_FIELD_ANIMALS;
    const struct {
        const char* what;
        const char* houses;  // the level's Houses entries
        ePet took, back;     // the kind that leaves the field, and that comes back
        Int away;            // how many leave
        void (*leave)(cLevel&, qvtest::ProductionWorld&);
        void (*comeBack)(cLevel&, qvtest::ProductionWorld&);
    } cases[] = {
        {"a saw mill's rams at the end of its run", "<House PosIndex='0' Type='17' Upgrade='1'/>", PET_RAM, PET_RAM, 2,
         startHouse, runToTheEnd},
        {"a stone mine's rams at the end of its run", "<House PosIndex='0' Type='18' Upgrade='1'/>", PET_RAM, PET_RAM,
         2, startHouse, runToTheEnd},
        {"a saw mill's rams when it is destroyed", "<House PosIndex='0' Type='17' Upgrade='1'/>", PET_RAM, PET_RAM, 2,
         startHouse, destroyHouse},
        {"an incubator's hatched animals", "<House PosIndex='0' Type='14' Upgrade='1'/>", PET_BOAR, PET_BOAR_UP, 2,
         startHouse, runToTheEnd},
        {"a boar back from a plot's rubble",
         "<House PosIndex='1' Type='1' Upgrade='-1'/><House PosIndex='1' Type='1' Upgrade='0'/>", PET_BOAR, PET_BOAR, 1,
         sendBoarToRubble, endRubbleWork},
        {"the yaks taken out of the car", "", PET_YAK, PET_YAK, 2, harnessYaks, unharnessYaks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ProductionWorld world(c.houses);
        world.shell.data("Game/Service/w0/Car.xml", CAR_XML);
        world.start();
        cLevel& level = world.build();
        level.load();
        world.frames(40);
        // The animals that leave, and the goods the incubator needs.
        standing(level, c.took, c.away);
        cDepot::getInstance()->addProduct(static_cast<eProduct>(18), 5);
        const Int before = cLevel::countFieldAnimals();
        c.leave(level, world);
        cScavenger::freeAll();
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(onField(c.took), 0) << "they left the field";
        EXPECT_EQ(cLevel::countAnimalsAway(), c.away);
        EXPECT_EQ(cLevel::countFieldAnimals(), before) << "the field keeps their room";

        // The field is filled to its total meanwhile, as far as the buy
        // buttons let it be.
        standing(level, PET_YAK_UP, most - cLevel::countFieldAnimals());
        EXPECT_FALSE(world.panel->hasFieldRoomFor(0));

        // They come back, all of them, and the total holds.
        c.comeBack(level, world);
        cScavenger::freeAll();
        EXPECT_EQ(onField(c.back), c.away);
        EXPECT_EQ(cLevel::countAnimalsAway(), 0);
        EXPECT_EQ(cLevel::countFieldAnimals(), most);
        // Past the total nothing more comes onto the field.
        EXPECT_EQ(level.createPet(PET_YAK_UP), nullptr);
        EXPECT_EQ(cLevel::countFieldAnimals(), most);
    }
}
