// The first demo level on the shared driver: the player waters the field
// from the well until it is empty, the tufts show when their drops land, an
// empty well shows its arrow, and a paid click refills it.
#include <gtest/gtest.h>

#include "Game/level/Game.h"
#include "Game/scenery/Grass.h"
#include "Game/buildings/HouseProgress.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Well.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Storage.h"
#include "Ui/Picture.h"
#include "Ui/TextMoney.h"
#include "platform/input/DikCodes.h"
#include "support/GameDriver.h"
#include "system/String.h"

using namespace Engine;

namespace {

constexpr Float kWait = 30;

size_t shownTufts() {
    size_t shown = 0;
    for (const cGrass* grass : cRegistry<cGrass>::storage)
        if (grass->isOwnVisible()) ++shown;
    return shown;
}

TEST(WateringDemo, TheFirstLevelsWellWatersEmptiesAndRefills) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));

    cLevels::getInstance()->loadXML();
    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cWell* well = cWell::getInstance();
    ASSERT_TRUE(level && well);
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(game.confirmStartPanel());
    ASSERT_TRUE(game.until([&] { return !level->isFallingObjects(); }, 5, "the buildings landing"));
    game.step(2);
    const Float capacity = well->getCapacity();
    ASSERT_GT(capacity, 0);
    EXPECT_FLOAT_EQ(well->getWater(), capacity);
    EXPECT_TRUE(well->getWaterBar()->isVisible());
    // The hit test follows the water picture's mask.
    EXPECT_TRUE(well->hasMask());

    // Open field below the well, away from the depot, one tile apart.
    const Int presses = static_cast<Int>(capacity);
    for (Int i = 0; i < presses; ++i) {
        SCOPED_TRACE(i);
        const Float x = 280 + 40.0f * static_cast<Float>(i % 4) + (i >= 4 ? 200 : 0);
        const Float y = i % 2 ? 420 : 330;
        const size_t before = shownTufts();
        game.clickAt(x, y);
        EXPECT_FLOAT_EQ(well->getWater(), capacity - static_cast<Float>(i + 1));
        ASSERT_TRUE(game.until([&] { return shownTufts() > before; }, 3, "the drop landing"));
    }
    EXPECT_EQ(well->getStage(), 4);
    // Watering with an empty well: the arrow, and no water drawn.
    game.step(2);
    ASSERT_TRUE(well->canFill());
    EXPECT_TRUE(well->getCostText()->isVisible());
    game.clickAt(300, 470);
    EXPECT_TRUE(well->getArrow()->isVisible());
    EXPECT_FLOAT_EQ(well->getWater(), 0);

    // A click on the well where it is drawn pays for the refill.
    const ULong money = cStatusPanel::getInstance()->getMoney();
    const UInt cost = well->getFillWellCost();
    ASSERT_GE(money, cost);
    const Vector2 drawn = well->getGroundPos() + well->getFieldOffset();
    game.clickAt(drawn.x, drawn.y);
    EXPECT_TRUE(well->isFilling());
    EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), money - cost);
    EXPECT_FALSE(well->getArrow()->isVisible());
    ASSERT_TRUE(game.until([&] { return !well->isFilling(); }, 10, "the refill"));
    EXPECT_FLOAT_EQ(well->getWater(), capacity);
    EXPECT_EQ(well->getStage(), 0);

    ASSERT_TRUE(game.leaveLevel());
    EXPECT_TRUE(cRegistry<cGrass>::storage.empty());
}

}  // namespace
