/*
 * Drives a cFadeEffect frame by frame and checks its alpha, its visibility and the moment its
 * finish callback runs. A test makes the effect with a starting alpha, calls start with a target
 * and a duration, then runs process passes of 0.1 seconds each. A timed fade ends in two steps:
 * one frame lands on the target, the next sets done and calls back. A fade without duration or
 * distance does both in one frame. The callback reports through a log that also holds a pointer to
 * the fade under test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/Composite.h"
#include "Ui/Scavenger.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

struct FinishLog {
    int calls = 0;
    // The fade's done flag and alpha as the callback saw them.
    bool doneSeen = false;
    // Outside the range of an alpha, so a callback that never ran cannot be mistaken for one that
    // saw 0.
    Float alphaSeen = -1;
    cFadeEffect* fade = nullptr;
};

void onFinish(void* data) {
    auto* log = static_cast<FinishLog*>(data);
    ++log->calls;
    log->doneSeen = log->fade->isDone();
    log->alphaSeen = log->fade->getCurrent();
}

class FadeEffectTest : public ::testing::Test {
protected:
    void TearDown() override {
        fade.reset();
        cScavenger::freeAll();
    }

    cFadeEffect& make(Float alpha) {
        fade = std::make_unique<cFadeEffect>(alpha);
        log.fade = fade.get();
        return *fade;
    }
    void start(Float target, Float duration) { fade->start({target, duration, onFinish, &log}); }
    // One frame of the driver's process pass.
    void frame() { UI::runProcessPass(); }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.1f};
    std::unique_ptr<cFadeEffect> fade;
    FinishLog log;
};

}  // namespace

TEST_F(FadeEffectTest, ConstructionClampsTheAlphaAndShowsOnlyACover) {
    struct Case {
        Float alpha;
        Float expected;
        bool shown;
    };
    // The effect is shown when its clamped alpha is above 0: 2 becomes 1 and covers, -1 becomes 0
    // and stays hidden. Before any start it counts as done.
    for (const Case& c : {Case{1.0f, 1.0f, true}, Case{0.4f, 0.4f, true}, Case{2.0f, 1.0f, true},
                          Case{0.0f, 0.0f, false}, Case{-1.0f, 0.0f, false}}) {
        SCOPED_TRACE(c.alpha);
        cFadeEffect& f = make(c.alpha);
        EXPECT_FLOAT_EQ(f.getCurrent(), c.expected);
        EXPECT_FLOAT_EQ(f.getAlpha(), c.expected);
        EXPECT_EQ(f.isVisible(), c.shown);
        EXPECT_EQ(f.isEnabled(), c.shown);
        EXPECT_TRUE(f.isDone());
        EXPECT_EQ(f.getParent(), nullptr);
    }
}

TEST_F(FadeEffectTest, FadeToZeroArrivesThenFinishesOnTheNextFrameAndHides) {
    cFadeEffect& f = make(1.0f);
    start(0, 0.33f);
    EXPECT_FALSE(f.isDone());
    // The speed is signed, in alpha per second: (0 - 1) / 0.33 is about -3.03, so a frame of 0.1
    // seconds takes off 0.303.
    EXPECT_NEAR(f.getSpeed(), -1.0f / 0.33f, 1e-4f);

    const Float expected[] = {1 - 0.30303f, 1 - 0.60606f, 1 - 0.90909f};
    for (Float e : expected) {
        frame();
        EXPECT_NEAR(f.getAlpha(), e, 1e-4f);
        EXPECT_EQ(log.calls, 0);
    }
    // The fourth frame passes 0: the alpha lands on the target, nothing is
    // reported yet.
    frame();
    // 1 - 4 x 0.303 would be about -0.21; the alpha is cut to the target itself and the speed
    // dropped.
    EXPECT_EQ(f.getAlpha(), 0.0f);
    EXPECT_EQ(f.getSpeed(), 0.0f);
    EXPECT_FALSE(f.isDone());
    EXPECT_EQ(log.calls, 0);
    EXPECT_TRUE(f.isVisible());

    // The next frame reports the arrival once, with done already set, and
    // takes the cover away.
    frame();
    EXPECT_EQ(log.calls, 1);
    EXPECT_TRUE(log.doneSeen);
    EXPECT_EQ(log.alphaSeen, 0.0f);
    EXPECT_TRUE(f.isDone());
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.isEnabled());

    frame();
    frame();
    EXPECT_EQ(log.calls, 1);
}

TEST_F(FadeEffectTest, TargetsAreClampedAndShortOrEmptyFadesJumpOnTheNextFrame) {
    struct Case {
        const char* name;
        Float from, target, duration;
        Float expected;
        int framesToArrive;  // frames until the callback has run
    };
    // At 0.1 seconds a frame, 0.25 seconds are passed in the third frame (0.3) and reported in the
    // fourth.
    const Case cases[] = {
        {"above one fades to one", 0.0f, 1.5f, 0.25f, 1.0f, 4},
        {"below zero fades to zero", 1.0f, -1.0f, 0.25f, 0.0f, 4},
        {"zero duration", 0.2f, 0.8f, 0.0f, 0.8f, 1},
        {"negative duration", 0.9f, 0.1f, -2.0f, 0.1f, 1},
        {"already at the target", 0.5f, 0.5f, 3.0f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before make, which stores the new fade's pointer in the log; the other way round
        // the callback would follow a null pointer.
        log = {};
        cFadeEffect& f = make(c.from);
        start(c.target, c.duration);
        EXPECT_EQ(f.getTarget(), c.expected);
        for (int i = 1; i < c.framesToArrive; ++i) {
            frame();
            EXPECT_EQ(log.calls, 0) << "frame " << i;
        }
        frame();
        EXPECT_EQ(log.calls, 1);
        EXPECT_TRUE(f.isDone());
        EXPECT_FLOAT_EQ(f.getAlpha(), c.expected);
        EXPECT_EQ(f.isVisible(), c.expected > 0);
    }
}

TEST_F(FadeEffectTest, ACallbackThatStartsTheNextFadeKeepsItRunning) {
    cFadeEffect& f = make(1.0f);
    struct Chain {
        cFadeEffect* fade;
        int first = 0;
        int second = 0;
    } chain{&f};
    fFadeFinish first = [](void* d) {
        auto* c = static_cast<Chain*>(d);
        ++c->first;
        // The next fade starts inside the callback of the first. An effect that marked itself done
        // or hid itself after the call would undo this start.
        c->fade->start({1.0f, 0.2f, [](void* d2) { ++static_cast<Chain*>(d2)->second; }, c});
    };
    f.start({0.0f, 0.0f, first, &chain});
    frame();  // arrives at 0 and starts the way back up
    EXPECT_EQ(chain.first, 1);
    EXPECT_FALSE(f.isDone());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isEnabled());
    // From 0 to 1 in 0.2 seconds takes about two frames and the report one more; the fourth leaves
    // room for rounding.
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(chain.second, 1);
    EXPECT_EQ(chain.first, 1);
    EXPECT_FLOAT_EQ(f.getAlpha(), 1.0f);
}

TEST_F(FadeEffectTest, AFadeWithoutCallbackStillFinishes) {
    cFadeEffect& f = make(0.0f);
    EXPECT_FALSE(f.isVisible());
    f.start({1.0f, 0.1f, nullptr, nullptr});
    // Visible as soon as start returns, before a frame has raised the alpha from 0.
    EXPECT_TRUE(f.isVisible());
    // The first frame arrives, the second finishes and has to pass over the null callback.
    frame();
    frame();
    EXPECT_TRUE(f.isDone());
    EXPECT_TRUE(f.isVisible());
    EXPECT_FLOAT_EQ(f.getAlpha(), 1.0f);
}
