// A continued level's fall-in on the demo data: its buildings and animals
// fall onto the field again, and the level's clock, its enemy timer, the
// goods on the field and a car on its trip stand until the last of them has
// landed; then play runs on from the time the level was left.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Game/goods/Product.h"
#include "Game/hud/CarMinimap.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

constexpr Float kWait = 30;

// What of play a fall-in must not move on.
struct sPlayState {
    Float clock = 0;
    Float enemyTimer = 0;
    Float goodAge = -1;  // the one good on the field; -1 without one
    Float tripElapsed = 0;
};

sPlayState playState(const cLevel& _level) {
    sPlayState state;
    state.clock = _level.getLevelTime();
    state.enemyTimer = _level.getEnemyTimer();
    if (cProduct::liveProducts.size() == 1) state.goodAge = (*cProduct::liveProducts.begin())->getLifeTime();
    if (const cCarMinimap* trip = cCarMinimap::getInstance()) state.tripElapsed = trip->getTripElapsed();
    return state;
}

// Frames until the field has landed; what play had when it had.
::testing::AssertionResult landField(qvtest::GameDriver& _game, sPlayState& _landed) {
    auto landed = _game.until(
        [] {
            const cGame* screen = cGame::getInstance();
            return screen && screen->getLevel()->isStarted() && !screen->getLevel()->isFallingObjects();
        },
        10, "the field landed");
    if (landed) _landed = playState(*cGame::getInstance()->getLevel());
    return landed;
}

TEST(LevelFallIn, AContinuedLevelGoesOnAtTheTimeItWasLeftOnceItsFarmHasLanded) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    const Float frame = qvtest::GameDriver::sOptions().frameSeconds;
    // The level, entered new, its start panel confirmed and its field landed.
    cGame* harbour = game.startLevel(2);
    ASSERT_NE(harbour, nullptr);
    cLevel* level = harbour->getLevel();
    EXPECT_FALSE(level->isFallingIn());
    ASSERT_TRUE(game.runFor(1));

    // Something of everything that ages, then the level is left mid-play.
    auto* good = new cProduct(PRODUCT_WOOD, true);
    good->setPosition(Vector2(430, 490));
    good->setLifeTime(1.0f);
    cCarMinimap::getInstance()->addHorse(120, 0.5f);
    ASSERT_TRUE(game.runFor(2));
    const sPlayState left = playState(*level);
    ASSERT_GT(left.goodAge, 1.0f);
    ASSERT_GT(left.tripElapsed, 0.5f);
    ASSERT_TRUE(game.leaveLevel());

    // Continued: it comes back at the time it was left, and all that aged
    // before ages no further while the farm falls in again.
    ASSERT_NE(game.enterLevel(0), nullptr);
    level = cGame::getInstance()->getLevel();
    EXPECT_TRUE(level->isFallingIn());
    sPlayState continued;
    ASSERT_TRUE(landField(game, continued));
    EXPECT_NEAR(continued.clock, left.clock, frame) << "the clock ran while the farm fell in";
    EXPECT_NEAR(continued.enemyTimer, left.enemyTimer, frame);
    EXPECT_NEAR(continued.goodAge, left.goodAge, frame) << "the good aged while the farm fell in";
    EXPECT_NEAR(continued.tripElapsed, left.tripElapsed, frame) << "the car travelled while the farm fell in";
    ASSERT_TRUE(game.until([&] { return !level->isFallingIn(); }, 1, "play to begin"));
    ASSERT_TRUE(game.runFor(1));
    EXPECT_NEAR(level->getLevelTime(), continued.clock + 1, 2 * frame) << "play runs once the farm stands";
}

}  // namespace
