// The second demo level on the shared driver: the depot, the well and the
// car fall in after their delays and land, the airplane (not serving the
// level) stands on the ground at once, and the depot shows its tip while the
// cursor rests on it. A good lying on a plot is taken by a click on it; the
// plot under it is not clicked as well.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <vector>

#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/Car.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/buildings/House.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/buildings/Well.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "platform/input/DikCodes.h"
#include "platform/input/FakeInput.h"
#include "platform/window/FakeWindow.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "Game/effects/DustEffect.h"
#include "Game/effects/PlayAndDiscardEffect.h"
#include "Game/goods/Product.h"
#include "Ui/Scavenger.h"
#include "Storage.h"
#include "system/Profile.h"
#include "system/String.h"

using namespace Engine;

namespace {

using qvtest::kWait;

// The cursor moves to a point of the virtual screen (one frame).
void moveTo(qvtest::GameDriver& _game, Float _x, Float _y) {
    const platform::sSize client = platform::window().clientSize();
    const Float sx = client.width > 0 ? static_cast<Float>(client.width) / 800 : 1;
    const Float sy = client.height > 0 ? static_cast<Float>(client.height) / 600 : 1;
    _game.fakeWindow()->setCursorPosition(
        platform::sPoint{static_cast<int>(std::lround(_x * sx)), static_cast<int>(std::lround(_y * sy))});
    _game.input().mouseMove(1, 0);
    _game.step();
}

TEST(BuildingsDemo, TheSecondLevelsBuildingsFallInLandAndShowTheirTips) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));

    // The shop sold the depot's first upgrade: its button is offered.
    cProfile::setUInt(u"UpDepot", 1);
    const Int fallingBefore = cHouse::fallingCount;
    cLevels::getInstance()->loadXML();
    cGame* screen = game.enterLevel(1);
    ASSERT_NE(screen, nullptr);
    cDepot* depot = cDepot::getInstance();
    cWell* well = cWell::getInstance();
    cCar* car = cCar::getInstance();
    cAirplane* airplane = cAirplane::getInstance();
    ASSERT_TRUE(depot && well && car && airplane);
    cLevel* level = screen->getLevel();
    // The second level has the car but not the airplane: the airplane
    // stands on the ground, hidden; the others wait to fall.
    EXPECT_TRUE(depot->isFalling());
    EXPECT_TRUE(well->isFalling());
    EXPECT_TRUE(car->isFalling());
    // The depot, the well, the car and the level's Melt house.
    EXPECT_EQ(cHouse::fallingCount, fallingBefore + 4);
    EXPECT_FALSE(airplane->isFalling());
    EXPECT_FALSE(airplane->isOwnVisible());
    EXPECT_FLOAT_EQ(airplane->getHeightOffset(), airplane->getFinalHeightOffset());
    EXPECT_TRUE(level->isFallingObjects());
    EXPECT_EQ(well->getPosIndex(), cHouse::WATER_POS_INDEX);
    // The three places of the world, each with its decoration, the last
    // one right of the middle (its house mirrored).
    ASSERT_EQ(level->getPlaceCount(), 3u);
    EXPECT_NE(level->getPlaceDecoration(2), nullptr);
    EXPECT_GT(level->getPlaceRecord(2).buildingPos.x, 512);

    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(game.until([] { return cLevelStartPanel::getInstance()->isAllLinesShown(); }, kWait, "the goals"));
    cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
    // Nothing lands before the delays have run and the drop (0.6 s) is made;
    // every building is down within the largest delay (1 s) and its drop.
    // Each landing raises dust and sends circle waves out from the building.
    size_t dustSeen = 0, wavesSeen = 0;
    ASSERT_TRUE(game.until(
        [&] {
            dustSeen = std::max(dustSeen, Engine::cRegistry<cDustEffect>::storage.size());
            for (cView* child : level->getChildren())
                if (dynamic_cast<cPlayAndDiscardEffect*>(child)) ++wavesSeen;
            return !level->isFallingObjects();
        },
        3, "the buildings landing"));
    EXPECT_GT(dustSeen, 0u);
    EXPECT_GT(wavesSeen, 0u);
    EXPECT_EQ(cHouse::fallingCount, fallingBefore);
    EXPECT_FLOAT_EQ(depot->getHeightOffset(), depot->getFinalHeightOffset());
    EXPECT_FLOAT_EQ(well->getHeightOffset(), well->getFinalHeightOffset());
    EXPECT_FLOAT_EQ(car->getHeightOffset(), car->getFinalHeightOffset());
    EXPECT_TRUE(depot->getUpgradeButton()->isOwnVisible());

    // The depot where it is drawn: its tip comes after the delay and goes
    // when the cursor leaves.
    const Vector2 drawn = depot->getGroundPos() + Vector2(depot->getFieldOffset().x, depot->getFieldOffset().y);
    moveTo(game, drawn.x, drawn.y);
    ASSERT_TRUE(game.until([&] { return depot->getTip().getAlpha() >= 1; }, 2, "the depot's tip"));
    moveTo(game, 790, 10);
    ASSERT_TRUE(game.until([&] { return !depot->getTip().isOwnVisible(); }, 2, "the depot's tip fading"));

    ASSERT_TRUE(game.leaveLevel());
}

// Goods drop where the animals walk, plots lie on that ground too: a click
// on a good lying on a plot picks up the good alone (a rubble plot would
// send a boar, a free plot would build and take the money). A click on the
// plot beside the good still reaches the plot.
TEST(BuildingsDemo, AClickOnAGoodLyingOnAPlotTakesTheGoodAndLeavesThePlot) {
    qvtest::GameDriver game;
    ASSERT_NE(game.startLevel(1), nullptr);
    cHousePlace* rubble = nullptr;
    for (cHousePlace* place : cHousePlace::allPlaces)
        if (place->isBroken() && place->isShown() && place->isEnabled()) rubble = place;
    ASSERT_NE(rubble, nullptr) << "the second level has a plot under rubble";
    const Vector2 ground = rubble->getGroundPosition();
    const Vector2 drawn = ground + Vector2(rubble->getFieldOffset().x, rubble->getFieldOffset().y);

    // No cat to carry the good away; a good lying on the plot's middle, its
    // ground point inside the plot.
    for (cCat* cat : std::vector<cCat*>(cCat::cats.begin(), cCat::cats.end())) discard(cat, String("test"));
    auto* good = new cProduct(PRODUCT_ORE, true);
    good->setPosition(Vector2(drawn.x, drawn.y + 12));
    ASSERT_TRUE(game.runFor(3));
    ASSERT_TRUE(cProduct::liveProducts.count(good));
    const UInt stored = cDepot::getInstance()->counts[PRODUCT_ORE];
    game.click(*good);
    ASSERT_TRUE(game.runFor(1));
    EXPECT_EQ(cDepot::getInstance()->counts[PRODUCT_ORE], stored + 1);
    EXPECT_FALSE(rubble->isBoarSent()) << "the click on the good also cleared the plot";

    // The plot beside any good: its click sends a boar.
    game.clickAt(drawn.x, drawn.y + 12);
    EXPECT_TRUE(rubble->isBoarSent());
    ASSERT_TRUE(game.leaveLevel());
}

}  // namespace
