// Goods on the field: the fall under the parachute, the lifetime with its
// blinking, the click into the depot or onto a full depot, enemies catching
// and destroying goods, and the end of the level with goods still about.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Game/animals/Enemy.h"
#include "Game/GoodsFixtures.h"
#include "Ui/Scavenger.h"
#include "progression/AwardManager.h"

using namespace Engine;

namespace {

// Named by its number. Only the full-depot test uses it, to take up the room that the wool would
// need.
constexpr eProduct kSalt = static_cast<eProduct>(14);
constexpr eProduct kWheat = PRODUCT_WHEAT;

// The good starts out lying at the given point, shown and not falling. No test deletes what it
// gets back: goods leave through the scavenger's queue or go with the level.
cProduct* make(eProduct _kind, const Vector2& _at = Vector2(300, 300)) {
    cProduct* product = new cProduct(_kind, true);
    product->setPosition(_at);
    return product;
}

// Processes the product frame by frame until it lands (at most 10 s).
void land(qvtest::GoodsWorld& _world, cProduct& _product) {
    // The clock has to tick before each process(), which moves the good by the length of that
    // frame. A good still in the air after 200 frames ends the loop without a failure, so callers
    // check for the landing themselves.
    for (int i = 0; i < 200 && _product.isParachuting(); ++i) {
        _world.tick();
        _product.process();
    }
}

TEST(Product, AFallUnderTheParachuteEndsAtTheLandingHeightWithoutAging) {
    qvtest::GoodsWorld world;
    // Definitions are put in place before the world starts and before a good of the kind is made.
    // Fish gets start heights of zero, which leaves it without a fall speed.
    world.shell.data("Game/Products/Fish.xml", qvtest::productXml("", "0 0"));
    world.shell.data("Game/Products/Steel.xml", qvtest::productXml("FallingSpeed='50'"));
    world.start();
    world.build();
    cProduct* wool = make(PRODUCT_WOOL);
    // 200 units in 1 s, from the lower start height.
    EXPECT_FLOAT_EQ(wool->getFallingSpeed(), 200);
    // A FallingSpeed in the definition is taken as it stands, while wool's speed is worked out
    // from its start height.
    EXPECT_FLOAT_EQ(make(PRODUCT_STEEL)->getFallingSpeed(), 50);
    EXPECT_FLOAT_EQ(wool->getHeightOffset(), 10);
    // A bought good may come down disabled; it is enabled when it lands.
    wool->disable();
    wool->falling();
    EXPECT_TRUE(wool->isFromSky());
    EXPECT_TRUE(wool->getParachute().isOwnVisible());
    // The start height varies from fall to fall within 200 to 260, so the checks below work from
    // the value read here instead of a fixed one.
    const Float start = wool->getHeightOffset();
    EXPECT_GE(start, 200);
    EXPECT_LE(start, 260);
    // The parachute hangs over the product wherever it is.
    EXPECT_FLOAT_EQ(wool->getParachute().getPosition().y, 300 - 30 - start);
    world.tick();
    wool->process();
    // One frame takes off the speed times the frame time: at 50 ms that is 200 * 0.05 = 10 units,
    // so even a fall from 260 down to 10 needs only about 25 frames.
    EXPECT_NEAR(wool->getHeightOffset(), start - 200 * world.dt(), 1e-3f);
    land(world, *wool);
    EXPECT_FALSE(wool->isParachuting());
    EXPECT_FLOAT_EQ(wool->getHeightOffset(), 10);
    EXPECT_FALSE(wool->getParachute().isOwnVisible());
    EXPECT_TRUE(wool->isOwnEnabled());
    // The second or so in the air does not count towards the lifespan; ageing starts from zero on
    // the ground.
    EXPECT_FLOAT_EQ(wool->getLifeTime(), 0);
    // The mark outlives the landing, since it later decides which lifespan the good gets.
    EXPECT_TRUE(wool->isFromSky());

    // No fall speed at all: it lands on its first frame.
    cProduct* fish = make(PRODUCT_FISH);
    EXPECT_FLOAT_EQ(fish->getFallingSpeed(), 0);
    fish->falling();
    world.tick();
    // With a speed of zero the height would never shrink by itself, so this guards against a good
    // that hangs in the air for good.
    fish->process();
    EXPECT_FALSE(fish->isParachuting());
    EXPECT_FLOAT_EQ(fish->getHeightOffset(), 10);
}

TEST(Product, TheKindsAwardCountsTheDistinctKindsLyingOnTheField) {
    qvtest::GoodsWorld world;
    world.start();
    world.build();
    make(PRODUCT_WOOL);
    make(PRODUCT_WOOL);
    make(PRODUCT_ORE);
    make(PRODUCT_CAGED_YOTUN);
    cProduct* fish = make(PRODUCT_FISH);
    fish->falling();
    make(PRODUCT_STEEL)->falling();
    world.level->updateProductKindsAward();
    // The two wools count once, and the ore and the caged enemy once each, which makes 3. Fish and
    // steel are left out while they fall.
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_15), 3u);
    land(world, *fish);
    // Nothing asks for an update between the two checks: the landing itself brings the count up to
    // date.
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_15), 4u);
    // Falling goods and caged enemies are worth their price too.
    cProduct::productsInfo[PRODUCT_STEEL].SaleCost = 5;
    cProduct::productsInfo[PRODUCT_CAGED_YOTUN].SaleCost = 100;
    cProduct::productsInfo[PRODUCT_WOOL].SaleCost = 1;
    // Two wools at 1, the caged enemy at 100 and the falling steel at 5 make 107. Unlike the kinds
    // award, the total counts each good, not each kind.
    EXPECT_EQ(cProduct::getTotalSellCost(), 107u);
}

TEST(Product, ALyingProductKeepsItsLookThenBlinksAndGoesAtItsLifespan) {
    struct Case {
        const char* name;
        eProduct kind;
        bool fromSky;
        // A sky good restored from a saved level counts as made on the field.
        bool restored;
        UInt levelIndex;
        Float lifespan, blink;
    };
    // Lifespans of the fixture: own 10 (blink 6.67), import 15 (blink 10),
    // fuel 20 (blink 16).
    const Case cases[] = {
        {"made on the field", PRODUCT_WOOL, false, false, 1, 10, 6.67f},
        {"bought", PRODUCT_WOOL, true, false, 1, 15, 10},
        {"bought fuel", kWheat, true, false, 1, 20, 16},
        {"restored fuel", kWheat, false, true, 1, 10, 6.67f},
        {"first level of the list", PRODUCT_WOOL, false, false, 0, 10, 6.67f},
    };
    // Each case builds its own world, so no age, queue or level carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::GoodsWorld world;
        world.start(c.levelIndex);
        world.build();
        cProduct* product = make(c.kind);
        if (c.fromSky) {
            product->falling();
            land(world, *product);
        }
        // The restored fuel never falls in this test, so it gets the 10 s of a good made on the
        // field and not the 20 s of bought fuel.
        if (c.restored) {
            Float age = 0;
            product->setLifeTime(age);
        }
        // A value that neither half of the blinking uses, so that an untouched look can be told
        // from a blinking one.
        product->setAlpha(0.8f);
        bool gone = false;
        // Twice the lifespan at 50 ms a frame.
        const int frames = static_cast<int>(c.lifespan * 2 / 0.05f);
        for (int f = 0; f < frames && !gone; ++f) {
            world.tick();
            product->process();
            const Float age = product->getLifeTime();
            // At the end of its life the good is queued, not deleted on the spot, which is why its
            // age and visibility can still be read below.
            gone = cScavenger::isQueued(product);
            if (gone) {
                EXPECT_NE(c.levelIndex, 0u);
                EXPECT_GE(age, c.lifespan);
                // Together with the line above this pins the exact frame: one frame earlier the
                // age was still short of the lifespan.
                EXPECT_LT(age - world.dt(), c.lifespan);
                EXPECT_FALSE(product->isOwnVisible());
                break;
            }
            // On the first level of the list the age runs past the lifespan and the good stays,
            // blinking on to the end of the loop.
            if (c.levelIndex != 0) {
                EXPECT_LT(age, c.lifespan) << f;
            }
            if (age < c.blink) {
                EXPECT_FLOAT_EQ(product->getAlpha(), 0.8f) << age;
            } else {
                // The look changes every quarter of a second, counted from age zero and not from
                // the start of the blinking. At 6.75 s the phase is 27, odd, so alpha is 0.5; at 7
                // s it is 28 and alpha is 1.
                const int phase = static_cast<int>(age * 4);
                EXPECT_FLOAT_EQ(product->getAlpha(), phase % 2 ? 0.5f : 1.0f) << age;
            }
        }
        EXPECT_EQ(gone, c.levelIndex != 0);
    }
}

TEST(Product, APressPicksAFittingGoodIntoTheDepot) {
    struct Case {
        const char* name;
        eProduct kind;
        bool parachute;
        bool picked;
        ULong award09;
    };
    const Case cases[] = {
        {"lying", PRODUCT_WOOL, false, true, 0},
        {"under its parachute", PRODUCT_WOOL, true, true, 1},
        {"caged enemy", PRODUCT_CAGED_BEAR, false, true, 0},
        // Feed is for the super animals: only the press itself, which the
        // ground under it does not get either.
        {"fuel", kWheat, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::GoodsWorld world;
        world.start();
        cLevel& level = world.build();
        // Set by hand so that finding it cleared afterwards proves the good took the press, also
        // for fuel, which is not picked.
        level.setClickFree(true);
        cDepot& depot = *cDepot::getInstance();
        cProduct* product = make(c.kind);
        if (c.parachute) product->falling();
        product->clicked();
        // One press has to reach the goal counter, the depot, the by-hand flag and the scavenger
        // alike; a refused good must change none of them.
        EXPECT_EQ(level.goalCounter(c.kind), c.picked ? 1 : 0);
        EXPECT_EQ(depot.counts[c.kind], c.picked ? 1u : 0u);
        EXPECT_EQ(level.getAwardFlag(cLevel::AWARD_FLAG_PICKED_BY_HAND), c.picked);
        EXPECT_FALSE(level.isClickFree()) << "the press goes on to the ground";
        EXPECT_EQ(cScavenger::isQueued(product), c.picked);
        EXPECT_EQ(product->isOwnVisible(), !c.picked);
        EXPECT_EQ(product->isHarvested(), c.picked);
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_09), c.award09);
        EXPECT_EQ(level.getCurrentVal(static_cast<eGoal>(GOAL_FIRST_PRODUCT + static_cast<Int>(c.kind))),
                  c.picked ? 1u : 0u);
        // The arrow belongs to a depot without room, so neither a pick nor refused fuel may bring
        // it up.
        EXPECT_FALSE(depot.getArrowPointer().isOwnVisible());
    }
}

// The depot-full tip requests of a test: how many, and what they answer.
int g_tipRequests = 0;
bool g_tipShows = false;
// Takes the place of cProduct::requestDepotFullTip through a plain function pointer, which is why
// its state lives in globals.
Bool countTipRequest(cProduct*) {
    ++g_tipRequests;
    return g_tipShows;
}

TEST(Product, APressOnAFullDepotPointsAtItAndAsksForTheTipAtTimes) {
    struct Case {
        bool shows;
        UInt shownBefore;
        // Requests over ten refused presses, and the counter after.
        int requests;
        UInt shownAfter;
    };
    // A request goes out on every third refused press, starting with the first, as long as the tip
    // has been shown fewer than three times. In the third row press 1 raises the count from 2 to
    // 3, so presses 4, 7 and 10 stay silent.
    const Case cases[] = {
        // Presses 1, 4, 7 and 10 ask.
        {false, 0, 4, 0},
        // Shown three times: no more asking.
        {true, 0, 3, 3},
        {true, 2, 1, 3},
        {false, 3, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shows) + " " + std::to_string(c.shownBefore));
        qvtest::GoodsWorld world;
        world.start();
        cLevel& level = world.build();
        cDepot& depot = *cDepot::getInstance();
        // Fills the depot with another kind, so that the wool is refused for lack of room and its
        // own count stays at zero.
        depot.addProduct(kSalt, 100);
        cProfile::setUInt(modeKey(u"TipDepotEmptyCount"), c.shownBefore);
        // The click counter and the request hook are static and outlive the world, so each case
        // has to set them anew.
        cProduct::depotFullClicks = 0;
        cProduct::depotFullTipRequest = &countTipRequest;
        g_tipRequests = 0;
        g_tipShows = c.shows;
        cProduct* product = make(PRODUCT_WOOL);
        // A refused good stays on the field, so the same one can be pressed all ten times.
        for (int i = 0; i < 10; ++i) product->clicked();
        // The real request goes back in before the checks, so that later tests do not run into the
        // counting one.
        cProduct::depotFullTipRequest = &cProduct::requestDepotFullTip;
        EXPECT_EQ(g_tipRequests, c.requests);
        EXPECT_EQ(cProfile::getUInt(modeKey(u"TipDepotEmptyCount")), c.shownAfter);
        // Refused presses go on being counted even once the tip is no longer asked for.
        EXPECT_EQ(cProduct::depotFullClicks, 10);
        EXPECT_TRUE(depot.getArrowPointer().isOwnVisible());
        EXPECT_FALSE(level.getNoFailedAction());
        EXPECT_FALSE(level.getAwardFlag(cLevel::AWARD_FLAG_PICKED_BY_HAND));
        EXPECT_FALSE(cScavenger::isQueued(product));
        EXPECT_EQ(depot.counts[PRODUCT_WOOL], 0u);
        EXPECT_EQ(level.goalCounter(PRODUCT_WOOL), 0);
    }
}

TEST(Product, EnemiesCatchLyingGoodsWithinReachExceptTheFiveSpecialOnes) {
    qvtest::GoodsWorld world;
    world.start();
    world.build();
    cEnemy enemy(nullptr, ENEMY_BEAR, ENEMY_TASK_0);
    enemy.setPosition(Vector2(100, 100));
    enemy.setCollisionRadius(20);
    struct Case {
        const char* name;
        int kind;
        Vector2 at;
        bool parachute;
        bool harvested;
        bool caught;
    };
    // The enemy stands at (100, 100) with a radius of 20: a distance of exactly 20 is still
    // caught, 21 is not. Kinds 18, 20 and 22 are the ends and the middle of the exempt run, with
    // 17 and 23 just outside it.
    const Case cases[] = {
        {"steel within reach", 3, {110, 100}, false, false, true},
        {"on the edge", 3, {100, 120}, false, false, true},
        {"out of reach", 3, {121, 100}, false, false, false},
        {"under its parachute", 3, {110, 100}, true, false, false},
        {"picked", 3, {110, 100}, false, true, false},
        {"kind 17", 17, {110, 100}, false, false, true},
        {"kind 18", 18, {110, 100}, false, false, false},
        {"kind 20", 20, {110, 100}, false, false, false},
        {"kind 22", 22, {110, 100}, false, false, false},
        {"kind 23", 23, {110, 100}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cProduct* product = make(static_cast<eProduct>(c.kind), c.at);
        if (c.parachute) product->falling();
        // Marks the good as picked without a press or a depot, so that only this state can keep
        // the enemy from it.
        if (c.harvested) product->harvest();
        EXPECT_EQ(product->isEnemyCatch(&enemy), c.caught);
    }
}

TEST(Product, AGoodDestroyedByAnEnemyIsALossAndTheLastOneToAGiantCounts) {
    qvtest::GoodsWorld world;
    world.shell.data("Game/Products/Ore.xml", qvtest::productXml("EnemyCrackDethSound='Sounds/foul.wav'"));
    world.start();
    cLevel& level = world.build();
    EXPECT_TRUE(level.getAwardFlag(cLevel::AWARD_FLAG_NOTHING_LOST));
    cEnemy bear(nullptr, ENEMY_BEAR, ENEMY_TASK_1);
    cEnemy giant(nullptr, ENEMY_GROM_GIANT, ENEMY_TASK_0);
    EXPECT_EQ(bear.getEnemyKind(), ENEMY_BEAR);
    EXPECT_EQ(giant.getEnemyKind(), ENEMY_GROM_GIANT);
    EXPECT_EQ(giant.getTask(), ENEMY_TASK_0);

    // With and without a crack sound, each a loss; the enemy timer restarts.
    cProduct* ore = make(PRODUCT_ORE);
    cProduct* wool = make(PRODUCT_WOOL);
    EXPECT_NE(ore->getCrackSound(), nullptr);
    EXPECT_EQ(wool->getCrackSound(), nullptr);
    cProduct* falling = make(PRODUCT_FISH);
    falling->falling();
    // Set to a value other than zero before each loss, so that the zero afterwards shows a
    // restart.
    level.setEnemyTimer(5);
    // A giant does the destroying here, but wool and the falling fish are still live, so it must
    // not count for the award.
    ore->enemyDestroy(&giant);
    EXPECT_FLOAT_EQ(level.getEnemyTimer(), 0);
    level.setEnemyTimer(5);
    wool->enemyDestroy(&bear);
    EXPECT_FLOAT_EQ(level.getEnemyTimer(), 0);
    EXPECT_EQ(level.getObjectsLost(), 2);
    EXPECT_FALSE(level.getAwardFlag(cLevel::AWARD_FLAG_NOTHING_LOST));
    for (cProduct* product : {ore, wool}) {
        EXPECT_TRUE(product->isDestroyedByEnemy());
        EXPECT_TRUE(cScavenger::isQueued(product));
        // A destroyed good no longer ages.
        world.tick();
        // Both goods are only queued at this point, so they can still be processed; after
        // freeAll() the pointers must not be used.
        product->process();
        EXPECT_FLOAT_EQ(product->getLifeTime(), 0);
    }
    // Another good was still about (the falling one): no award so far.
    cScavenger::freeAll();
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_13), 0u);
    // Has to stop the test on failure, because the next step dereferences the first live good.
    ASSERT_EQ(cProduct::liveProducts.size(), 1u);
    // The last one, to a bear: nothing; to a giant: counted.
    cProduct* last = *cProduct::liveProducts.begin();
    last->enemyDestroy(&bear);
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_13), 0u);
    // Queued goods stay among the live ones until freed, so the fish must go before the new ore
    // can be the last good.
    cScavenger::freeAll();
    make(PRODUCT_ORE)->enemyDestroy(&giant);
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_13), 1u);
    // Ore, wool, fish and the second ore: each loss counts, whichever enemy caused it and whether
    // or not the good was still in the air.
    EXPECT_EQ(level.getObjectsLost(), 4);
}

TEST(Product, GoodsPickedInTheLastFrameOfALevelLeaveNothingBehind) {
    qvtest::GoodsWorld world;
    world.start();
    world.build();
    cProduct* picked = make(PRODUCT_WOOL);
    make(PRODUCT_ORE);
    make(PRODUCT_FISH)->falling();
    picked->clicked();
    ASSERT_TRUE(cScavenger::isQueued(picked));
    // A picked good is both live and queued until the scavenger runs, so two owners could try to
    // free it when the level ends.
    EXPECT_TRUE(cProduct::isExist(picked));
    world.level.reset();
    EXPECT_TRUE(cProduct::liveProducts.empty());
    // The end of the level has to take the good out of the queue as well, or the freeAll() below
    // would free it a second time.
    EXPECT_FALSE(cScavenger::isQueued(picked));
    cScavenger::freeAll();
    EXPECT_EQ(cLevel::getInstance(), nullptr);
}

}  // namespace
