// A continued level's fall-in on the demo data: its buildings and animals
// fall onto the field again, and the level's clock, its enemy timer, the
// goods on the field and a car on its trip stand until the last of them has
// landed; then play runs on from the time the level was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/goods/Product.h"
#include "Game/hud/CarMinimap.h"
#include "Game/level/Game.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/Car.h"
#include "Ui/TextButton.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

using qvtest::kWait;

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

// The level of these tests, entered new by a named player (every tip seen)
// and its start panel confirmed: its clock runs and its farm falls in.
cLevel* beginLevel(qvtest::GameDriver& _game) {
    _game.start();
    EXPECT_TRUE(_game.nameFirstPlayer(u"Anne"));
    cLevels::getInstance()->loadXML();
    cGame* screen = _game.enterLevel(2);
    if (!screen) return nullptr;
    EXPECT_TRUE(_game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    EXPECT_TRUE(_game.confirmStartPanel());
    return screen->getLevel();
}

// The level left for the main menu and continued: its screen's level, null
// (with a failure) when it did not come.
cLevel* leaveAndContinue(qvtest::GameDriver& _game) {
    if (!_game.leaveLevel()) {
        ADD_FAILURE() << "the level was not left";
        return nullptr;
    }
    cGame* screen = _game.enterLevel(2);
    return screen ? screen->getLevel() : nullptr;
}

// Frames until a continued level's farm has fallen in and play begins;
// _eachFrame looks at every frame of the fall-in.
::testing::AssertionResult fallIn(qvtest::GameDriver& _game, const cLevel& _level,
                                  const std::function<void()>& _eachFrame) {
    return _game.until(
        [&] {
            if (!_level.isFallingIn()) return true;
            _eachFrame();
            return false;
        },
        kWait, "play to begin");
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

// Left while its own new farm still falls in, even before its first second
// is out: it is saved then, and continued it falls in again and goes on.
TEST(LevelFallIn, ALevelLeftInItsFirstSecondsGoesOnOnceItsFarmHasLandedAgain) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const Float frame = qvtest::GameDriver::sOptions().frameSeconds;
    struct Case {
        const char* name;
        Float leftAt;  // level time
    };
    const Case cases[] = {
        {"on its first frame", 0},
        {"as its buildings come down", 0.5f},
        {"as the last of them land", 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::GameDriver game;
        cLevel* level = beginLevel(game);
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(game.until([&] { return level->getLevelTime() >= c.leftAt; }, kWait, "the time to leave"));
        ASSERT_TRUE(level->isFallingObjects()) << "the new farm had landed already";
        const Float left = level->getLevelTime();

        level = leaveAndContinue(game);
        ASSERT_NE(level, nullptr);
        EXPECT_TRUE(level->isFallingIn());
        Float drift = 0;
        ASSERT_TRUE(fallIn(game, *level, [&] { drift = std::max(drift, std::abs(level->getLevelTime() - left)); }));
        EXPECT_LE(drift, frame) << "the clock ran while the farm fell in";
        ASSERT_TRUE(game.runFor(1));
        EXPECT_NEAR(level->getLevelTime(), left + 1, 2 * frame) << "play runs once the farm stands";
    }
}

// The help tips of the buildings that a player has not had come once the
// continued farm stands, never while it falls in: the fall goes on to its
// end. A vehicle's tip holds the level until its OK; play runs on after the
// last.
TEST(LevelFallIn, TheBuildingsHelpTipsWaitForTheContinuedFarmToLand) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const Float frame = qvtest::GameDriver::sOptions().frameSeconds;
    qvtest::GameDriver game;
    cLevel* level = beginLevel(game);
    ASSERT_NE(level, nullptr);
    // Past the level's first seconds, where the buildings' tips may come.
    ASSERT_TRUE(game.until([&] { return !level->isFallingObjects() && level->getLevelTime() > 3; }, kWait, "play"));
    const Float left = level->getLevelTime();
    level = leaveAndContinue(game);
    ASSERT_NE(level, nullptr);
    cTutorial* tutorial = cTutorial::getInstance();
    ASSERT_NE(tutorial, nullptr);
    // The help tip of every building on the field that has one.
    std::set<eTip> unseen;
    if (const cCar* car = cCar::getInstance(); car && car->isOwnVisible()) unseen.insert(Tip_CarHouse);
    if (const cAirplane* plane = cAirplane::getInstance(); plane && plane->isOwnVisible())
        unseen.insert(Tip_AirplaneHouse);
    for (const cProductionHouse* house : cProductionHouse::allHouses)
        if (const sHouseKind* row = houseKind(house->getKind()); row && !(row->flags & HOUSE_TIP_NEEDS_INPUT))
            unseen.insert(row->tip);
    ASSERT_FALSE(unseen.empty());
    for (eTip tip : unseen) tutorial->forget(tip);

    Int early = TIP_NONE;  // a tip that came while the farm fell in
    ASSERT_TRUE(fallIn(game, *level, [&] {
        if (tutorial->getActiveTip() && early == TIP_NONE) early = tutorial->getActiveTipId();
    }));
    EXPECT_EQ(early, TIP_NONE) << "a tip came while the farm fell in";
    // The frame that ends the fall-in is one of play.
    EXPECT_NEAR(level->getLevelTime(), left, 1.5f * frame);
    std::set<eTip> answered;
    while (game.until([&] { return tutorial->getActiveTip() != nullptr; }, 1, "")) {
        auto* tip = dynamic_cast<cBlockingTip*>(tutorial->getActiveTip());
        ASSERT_NE(tip, nullptr) << "tip " << tutorial->getActiveTipId();
        ASSERT_TRUE(answered.insert(tutorial->getActiveTipId()).second) << "tip " << tutorial->getActiveTipId();
        ASSERT_TRUE(game.until([&] { return tip->getOkButton()->isReady(); }, 3, "the tip's OK"));
        if (tutorial->getActiveTarget() == level) {
            const Float held = level->getLevelTime();
            ASSERT_TRUE(game.runFor(1));
            EXPECT_NEAR(level->getLevelTime(), held, frame) << "the clock ran under tip " << tutorial->getActiveTipId();
        }
        game.click(*tip->getOkButton());
        ASSERT_TRUE(game.until([&] { return tutorial->getActiveTip() != tip; }, 3, "the tip to go"));
    }
    EXPECT_EQ(answered, unseen);
    const Float answeredAt = level->getLevelTime();
    ASSERT_TRUE(game.runFor(1));
    EXPECT_NEAR(level->getLevelTime(), answeredAt + 1, 2 * frame) << "play runs once the tips are answered";
}

}  // namespace
