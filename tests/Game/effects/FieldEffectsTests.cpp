/*
 * Drives two short-lived field effects, a falling drop and a one-shot picture animation, built
 * from inline XML and stepped with a manual timer. Both are in the fake level's objects once made
 * and gone from there when finished, so the tests measure a lifetime by counting frames until the
 * pointer disappears. The drop also reveals the grass view it was given and calls a global sound
 * hook, which the fixture sets before each test and clears after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Game/effects/FoodDropEffect.h"
#include "Game/effects/PlayAndDiscardEffect.h"
#include "Ui/Scavenger.h"
#include "tests/Game/EffectTestSupport.h"

using namespace Engine;

namespace {

class TestDrop : public cFoodDropEffect {
public:
    TestDrop(cView* _parent, const Vector2& _target, cView* _grass, const std::string& _attributes)
        : cFoodDropEffect(
              _parent, _target, _grass,
              qvtest::parseXML("<Drop Visible='1' Enable='1' Picture='fx/drop.png' size='12 16' " + _attributes + "/>")
                  .get()) {}
};

class TestWaves : public cPlayAndDiscardEffect {
public:
    TestWaves(cView* _parent, const Vector2& _offset, const std::string& _attributes)
        : cPlayAndDiscardEffect(_parent, _offset, qvtest::parseXML("<Waves " + _attributes + "/>").get()) {}
};

// The hook is a plain function without user data, so the count has to be global and must be reset
// before each use.
int g_drops = 0;
void countDrop(cView*) { ++g_drops; }

class FieldEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_drops = 0;
        cFoodDropEffect::setDropSound(&countDrop);
        grass = new cView(level.view.get());
    }
    void TearDown() override {
        cFoodDropEffect::setDropSound(nullptr);
        cScavenger::freeAll();
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.1f};
    qvtest::FakeEffectLevel level;
    cView* grass = nullptr;
};

TEST_F(FieldEffectsTest, DropLandsAtItsComputedTimeAndShowsItsGrassWithTheDropSound) {
    auto* drop = new TestDrop(level.view.get(), {100, 200}, grass,
                              "StartPos='100 100' Gravity='0 200' StartVerticalSpeed='0 0'");
    EXPECT_NEAR(drop->getTimeLeft(), 1.0f, 1e-3f);
    EXPECT_EQ(drop->getVelocity().x, 0.0f);
    EXPECT_EQ(drop->getPosition(), Vector2(100, 100));
    EXPECT_EQ(level.objects.count(drop), 1u);
    int frames = 0;
    // The pointer is only a lookup key here and is not followed once the drop is gone. Falling 100
    // from rest at gravity 200 takes sqrt(2 * 100 / 200) = 1 s, ten frames of 0.1 s.
    while (level.objects.count(drop) && frames < 20) {
        ++frames;
        EXPECT_FALSE(grass->isOwnVisible());
        qvtest::runFrames(1);
    }
    EXPECT_EQ(frames, 10);
    EXPECT_TRUE(grass->isOwnVisible());
    EXPECT_TRUE(grass->isOwnEnabled());
    EXPECT_EQ(g_drops, 1);
}

TEST_F(FieldEffectsTest, DropThatCannotFlyLandsAtOnce) {
    const char* cases[] = {
        "StartPos='0 100' Gravity='0 0' StartVerticalSpeed='0 0'",      // no gravity
        "StartPos='0 100' Gravity='0 200' StartVerticalSpeed='0 -10'",  // target out of reach above
        "StartPos='0 300' Gravity='0 200' StartVerticalSpeed='0 0'",    // already below, root negative
    };
    for (const char* attributes : cases) {
        SCOPED_TRACE(attributes);
        g_drops = 0;
        grass->hide();
        // The target is 50 to the side, so dividing that by a flight time of 0 would give an
        // infinite velocity. In the second case the upward speed of 10 rises only 100 / 400 = 0.25
        // of the 100 needed.
        auto* drop = new TestDrop(level.view.get(), {50, 0}, grass, attributes);
        EXPECT_EQ(drop->getTimeLeft(), 0.0f);
        EXPECT_TRUE(std::isfinite(drop->getVelocity().x));
        qvtest::runFrames(1);
        EXPECT_EQ(level.objects.count(drop), 0u);
        EXPECT_TRUE(grass->isOwnVisible());
        EXPECT_EQ(g_drops, 1);
    }
}

TEST_F(FieldEffectsTest, OneShotAnimationEndsWhenItsTimeReachesItsLength) {
    // Four steps of 0.25 add up to the length of 1 without rounding, so the frame count can be
    // exact.
    timer.setDt(0.25f);
    auto* waves = new TestWaves(level.view.get(), {100, 50},
                                "Visible='1' Enable='1' Picture='fx/waves.png' size='64 32' position='10 10' "
                                "anim_length='1' frames_count='8' anim_columns='8'");
    EXPECT_EQ(waves->getPosition(), Vector2(110, 60));
    EXPECT_EQ(level.objects.count(waves), 1u);
    int frames = 0;
    while (level.objects.count(waves) && frames < 10) {
        ++frames;
        qvtest::runFrames(1);
    }
    EXPECT_EQ(frames, 4);
}

}  // namespace
