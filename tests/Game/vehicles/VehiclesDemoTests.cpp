// The third demo level on the shared driver: a press on the car opens the
// sell screen, a yak is harnessed to the upgraded car and released again, a
// press on the airplane opens the buy screen and an upgrade during the level
// sets the airplane strip's drop radius.
#include <gtest/gtest.h>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/Car.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/animals/ProductionPet.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/UpgradeButton.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Storage.h"
#include "platform/input/DikCodes.h"
#include "support/GameDriver.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::kWait;

// A click where the building is drawn.
void clickBuilding(qvtest::GameDriver& _game, const cHouse& _house) {
    const Vector2 drawn = _house.getGroundPos() + _house.getFieldOffset();
    _game.clickAt(drawn.x, drawn.y);
}

TEST(VehiclesDemo, TheHarbourCarHarnessesAYakAndBothVehiclesOpenTheirScreens) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    // The shop sold every upgrade of both vehicles.
    cProfile::setUInt(u"UpCar", 4);
    cProfile::setUInt(u"UpAirplane", 4);
    cLevels::getInstance()->loadXML();
    cGame* screen = game.enterLevel(2);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(game.confirmStartPanel());
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(game.until([&] { return !level->isFallingObjects(); }, 5, "the buildings landing"));
    ASSERT_TRUE(game.runFor(2.1f));
    cCar* car = cCar::getInstance();
    cAirplane* airplane = cAirplane::getInstance();
    ASSERT_TRUE(car && airplane);
    ASSERT_TRUE(car->isVisible());
    ASSERT_TRUE(airplane->isVisible());

    // The car opens the sell screen; closing it brings the level back.
    clickBuilding(game, *car);
    ASSERT_TRUE(game.until([] { return cCarScreen::getInstance()->isReady(); }, 3, "the sell screen"));
    cCarScreen::onCancelButton(nullptr);
    ASSERT_TRUE(game.until([&] { return level->isReady(); }, 3, "the level again"));

    // Two upgrades bring the cargo slots; a yak standing on the field is
    // harnessed with the plus button and flies to the car.
    cStatusPanel::getInstance()->changeMoney(100000);
    cCar::onUpgrade(car->getUpgradeButton());
    cCar::onUpgrade(car->getUpgradeButton());
    ASSERT_EQ(car->getUpgrade(), 2u);
    // A yak of the level's own, or one brought in when the level has none.
    if (!qvtest::GameDriver::find<cProductionPet>(
            [](const cProductionPet& _pet) { return _pet.getPetKind() == PET_YAK; }))
        level->createPet(PET_YAK)->setOnGround();
    ASSERT_TRUE(game.until([&] { return car->getPlusAnimalButton()->isVisible(); }, 3, "the plus button"));
    game.click(*car->getPlusAnimalButton());
    ASSERT_TRUE(game.until([&] { return car->getSlotContent(0) == PET_YAK; }, 2, "the slot reserved"));
    EXPECT_GT(car->getUpSlotCount(), 0u);
    ASSERT_TRUE(game.until([&] { return car->hasOcupiedSlot(); }, 3, "the yak at the car"));
    // The minus button lets it go again.
    ASSERT_TRUE(car->getMinusAnimalButton()->isVisible());
    game.click(*car->getMinusAnimalButton());
    ASSERT_TRUE(game.until([&] { return !car->hasOcupiedSlot(); }, 2, "the slot freed"));
    ASSERT_TRUE(game.until(
        [] {
            return qvtest::GameDriver::find<cProductionPet>([](const cProductionPet& _pet) {
                       return _pet.getPetKind() == PET_YAK && _pet.isOwnVisible();
                   }) != nullptr;
        },
        3, "the yak back on the field"));

    // The airplane opens the buy screen; an upgrade sets the drop radius.
    clickBuilding(game, *airplane);
    ASSERT_TRUE(game.until([] { return cAirplaneScreen::getInstance()->isReady(); }, 3, "the buy screen"));
    cAirplaneScreen::onCancelButton(nullptr);
    ASSERT_TRUE(game.until([&] { return level->isReady(); }, 3, "the level again"));
    cAirplane::onUpgrade(airplane->getUpgradeButton());
    ASSERT_EQ(airplane->getUpgrade(), 1u);
    EXPECT_FLOAT_EQ(cAirMinimap::getInstance()->getDropRadius(), airplane->getLevel(1).ScatteringRadius);
    EXPECT_GT(cAirMinimap::getInstance()->getDropRadius(), 0);

    ASSERT_TRUE(game.leaveLevel());
}

}  // namespace
