/*
 * Checks dust bursts, which startDustBurst() makes from a loaded prototype and attaches to a level
 * view. A burst emits puffs at a period worked out from its rate, and each puff fades and grows
 * before it ends. Once the last puff is gone, the burst leaves both its registry and its parent.
 * Time advances by the fixed step of the manual timer, so frame counts translate directly into
 * seconds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/effects/DustEffect.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "tests/Game/EffectTestSupport.h"

using namespace Engine;

namespace {

typedef cStorage<cDustEffect, 0> DUST;

class DustEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        level = std::make_unique<cView>(nullptr);
        level->show();
        level->enable();
    }
    // Running bursts are destroyed and freed before the prototype and the level that they were
    // started with.
    void TearDown() override {
        DUST::destroyAll(false);
        cScavenger::freeAll();
        proto.reset();
        level.reset();
        cScavenger::freeAll();
    }

    // Loads a new prototype, replacing the one before. It is a plain cDustEffect and does not
    // enter the registry, so the storage counts only started bursts.
    void load(const std::string& attributes) {
        proto = std::make_unique<cDustEffect>(nullptr);
        proto->loadXML(
            qvtest::parseXML("<PetDust Picture='fx/puff.png' size='20 20' EndSize='40 40' " + attributes + "/>").get());
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.05f};
    std::unique_ptr<cView> level;
    std::unique_ptr<cDustEffect> proto;
};

// One row of the period test; a frequency of 0 means that the rate comes from the file and the
// width.
struct sPeriodCase {
    const char* name;
    Float fileFrequency;
    Float width;
    Float frequency;
    Float period;
};

// The file gives puffs per second for 100 units of width. 10 over 50 units is 5 a second, a period
// of 0.2 s; over 200 units it is 20 a second, or 0.05 s. A frequency passed by the starter
// replaces this, so 4 gives 0.25 s whatever the width.
TEST_F(DustEffectTest, EmissionPeriodComesFromTheRateAndTheWidthOrTheStartersFrequency) {
    const sPeriodCase cases[] = {
        {"10 per 100 units over 50", 10, 50, 0, 0.2f},
        {"10 per 100 units over 200", 10, 200, 0, 0.05f},
        {"the starter's own frequency", 10, 50, 4, 0.25f},
    };
    for (const sPeriodCase& c : cases) {
        SCOPED_TRACE(c.name);
        load("LiveTime='1 1' EffectTime='1' Frequency='" + std::to_string(c.fileFrequency) + "'");
        cDustEffect* burst = startDustBurst(*proto, level.get(), {100, 100}, 50, c.width, 10, 0, c.frequency);
        ASSERT_NE(burst, nullptr);
        EXPECT_NEAR(burst->getPeriod(), c.period, 1e-5f);
        EXPECT_EQ(DUST::storage.count(burst), 1u);
        EXPECT_EQ(burst->getParent(), level.get());
        EXPECT_FLOAT_EQ(burst->getSpreadWidth(), c.width);
        // Each case ends its burst before the next load() replaces the prototype.
        DUST::destroyAll(false);
        cScavenger::freeAll();
    }
}

TEST_F(DustEffectTest, FirstPuffComesInTheFirstFrameInsideTheSpread) {
    load("LiveTime='1 1' EffectTime='1' Frequency='10' Speed='0 -100'");
    cDustEffect* burst = startDustBurst(*proto, level.get(), {100, 200}, 70, 50, 10, 0, 0);
    ASSERT_NE(burst, nullptr);
    // Starting a burst emits nothing by itself; the first puff has to come with the first pass.
    EXPECT_TRUE(burst->getParticles().empty());
    UI::runProcessPass();
    ASSERT_EQ(burst->getParticles().size(), 1u);
    cDustParticle* puff = burst->getParticles().front();
    EXPECT_TRUE(puff->isOwnVisible());
    EXPECT_FLOAT_EQ(puff->getDeep(), 70.0f);
    EXPECT_EQ(puff->getSpeed().x, 0.0f);
    // A spread of 50 reaches 25 units to either side of the starting point.
    EXPECT_LE(std::abs(puff->getPosition().x - 100), 25.0f);
}

TEST_F(DustEffectTest, PuffFadesAndGrowsThroughTheSecondHalfOfItsLife) {
    load("LiveTime='1 1' Frequency='10'");
    timer.setDt(0.25f);
    cDustParticle* puff = new cDustParticle(*proto->getPrototypeParticle());
    // This puff belongs to no effect, so the test has to own and delete it.
    std::unique_ptr<cDustParticle> owner(puff);
    puff->show();
    puff->enable();
    puff->setLiveTime(1.0f);
    struct sStep {
        Float alpha;
        Float size;
        Bool finished;
    };
    // At 0.25 s a step, the first half of the life changes nothing. At 0.75 s the puff is halfway,
    // with opacity 0.5 and size 30, and at 1 s it is invisible and 40 wide. It counts as finished
    // only on the pass after that.
    const sStep steps[] = {{1, 20, false}, {1, 20, false}, {0.5f, 30, false}, {0, 40, false}, {0, 40, true}};
    for (const sStep& s : steps) {
        puff->process();
        SCOPED_TRACE(puff->getElapsed());
        EXPECT_NEAR(puff->getAlpha(), s.alpha, 1e-5f);
        EXPECT_NEAR(puff->getSize().x, s.size, 1e-4f);
        EXPECT_EQ(puff->isFinished(), s.finished);
    }
}

// Without a frequency, or with no width to multiply it by, the rate is 0 and no period exists, so
// the starter returns null and registers nothing.
TEST_F(DustEffectTest, BurstWithoutRateIsNotStarted) {
    load("LiveTime='1 1' EffectTime='0'");
    EXPECT_EQ(startDustBurst(*proto, level.get(), {0, 0}, 0, 50, 10, 0, 0), nullptr);
    load("LiveTime='1 1' Frequency='10'");
    EXPECT_EQ(startDustBurst(*proto, level.get(), {0, 0}, 0, 0, 10, 0, 0), nullptr) << "no width, no rate";
    EXPECT_TRUE(DUST::storage.empty());
}

TEST_F(DustEffectTest, BurstEndsWithItsLastPuffAndLeavesItsRegistry) {
    load("LiveTime='0.5 0.5' EffectTime='0.3' Frequency='10'");
    cDustEffect* burst = startDustBurst(*proto, level.get(), {0, 0}, 0, 100, 10, 0, 0);
    ASSERT_NE(burst, nullptr);
    UInt most = 0;
    // Puffs come every 0.1 s for 0.3 s and live 0.5 s, so the 2 s covered by 40 frames are ample.
    for (int i = 0; i < 40 && !DUST::storage.empty(); ++i) {
        UI::runProcessPass();
        // The burst may have ended during the pass, so it is read only while still registered.
        if (DUST::isAlive(burst)) most = std::max<UInt>(most, UInt(burst->getParticles().size()));
        cScavenger::freeAll();
    }
    EXPECT_TRUE(DUST::storage.empty());
    EXPECT_GE(most, 2u);
    EXPECT_EQ(level->getChildren().size(), 0u);
}

}  // namespace
