// The buildings of the demo levels take the pointer only where they are
// drawn, through the real input path of the shared driver: for every
// building standing on the field, the pointer on the middle of its picture
// lights it, while the corners of its picture (the empty corner above-left
// where its upgrade stars stand, about 30 pixels above and left of the
// airplane's body, and the three others) leave it dark. A click at the
// airplane's or the car's corner opens no screen; a click on its body does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/buildings/House.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/Car.h"
#include "Game/vehicles/CarScreen.h"
#include "Ui/ButtonPrototype.h"
#include "support/GameDriver.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

// The middle of the building's picture as it is drawn.
Vector2 drawnCentre(const cHouse& _house) { return _house.getGroundPos() + _house.getFieldOffset(); }

// Points of the building's picture that show the field, not the building:
// the first upgrade star's place in the top-left corner, and the picture's
// four corners a few pixels in.
std::vector<std::pair<std::string, Vector2>> emptyCorners(const cHouse& _house) {
    const Vector2 c = drawnCentre(_house);
    const Vector2 half = _house.getSize() * 0.5f;
    const Vector2 topLeft = c - half;
    const Vector2 size = _house.getSize();
    constexpr Float in = 5;
    return {
        {"the star's corner", Vector2(topLeft.x + size.x * 10 / 128, topLeft.y + size.y * 12 / 128)},
        {"top left", Vector2(c.x - half.x + in, c.y - half.y + in)},
        {"top right", Vector2(c.x + half.x - in, c.y - half.y + in)},
        {"bottom left", Vector2(c.x - half.x + in, c.y + half.y - in)},
        {"bottom right", Vector2(c.x + half.x - in, c.y + half.y - in)},
    };
}

std::string where(const Vector2& _p) {
    return "(" + std::to_string(static_cast<int>(_p.x)) + "," + std::to_string(static_cast<int>(_p.y)) + ")";
}

class HitAreaDemo : public ::testing::TestWithParam<Int> {};

TEST_P(HitAreaDemo, EveryBuildingTakesThePointerOnlyOnItsPicture) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(GetParam());
    ASSERT_TRUE(screen && !HasFailure());
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(game.runFor(2.1f));

    std::vector<cHouse*> buildings;
    for (cHouse* house : qvtest::GameDriver::live<cHouse>())
        if (house->isVisible() && house->isEnabled() && !house->isFalling()) buildings.push_back(house);
    ASSERT_FALSE(buildings.empty());
    for (cHouse* house : buildings) {
        SCOPED_TRACE(typeid(*house).name());
        const Vector2 centre = drawnCentre(*house);
        game.moveTo(centre.x, centre.y);
        EXPECT_EQ(house->getState(), BUTTON_HOVER) << "the pointer on the picture's middle " << where(centre);
        for (const auto& [name, p] : emptyCorners(*house)) {
            game.moveTo(p.x, p.y);
            EXPECT_NE(house->getState(), BUTTON_HOVER) << "the pointer at " << name << " " << where(p);
        }
    }

    // The vehicles open their screens from their pictures only.
    struct sVehicle {
        cHouse* house;
        cView* screen;
        void (*cancel)(cView*);
    };
    const sVehicle vehicles[] = {
        {cAirplane::getInstance(), cAirplaneScreen::getInstance(), &cAirplaneScreen::onCancelButton},
        {cCar::getInstance(), cCarScreen::getInstance(), &cCarScreen::onCancelButton},
    };
    for (const sVehicle& v : vehicles) {
        if (!v.house || !v.house->isVisible() || !v.house->isEnabled() || !v.screen) continue;
        SCOPED_TRACE(typeid(*v.house).name());
        const Vector2 corner = emptyCorners(*v.house).front().second;
        game.clickAt(corner.x, corner.y);
        ASSERT_TRUE(game.runFor(0.5f));
        EXPECT_FALSE(v.screen->isVisible()) << "a click at the star's corner " << where(corner);
        if (v.screen->isVisible()) {
            v.cancel(nullptr);
            ASSERT_TRUE(game.until([&] { return level->isReady(); }, 3, "the level again"));
        }
        const Vector2 centre = drawnCentre(*v.house);
        game.clickAt(centre.x, centre.y);
        ASSERT_TRUE(game.until([&] { return v.screen->isReady(); }, 3, "the vehicle's screen"));
        v.cancel(nullptr);
        ASSERT_TRUE(game.until([&] { return level->isReady(); }, 3, "the level again"));
    }
    ASSERT_TRUE(game.leaveLevel());
}

// The normal game's first three levels: the first world's well, depot, car,
// airplane and production houses.
INSTANTIATE_TEST_SUITE_P(Levels, HitAreaDemo, ::testing::Values(0, 1, 2));

}  // namespace
