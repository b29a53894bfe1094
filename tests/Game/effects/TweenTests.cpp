/*
 * Steps four tween classes through process passes with a fixed dt and compares position, size,
 * angle and callbacks with values worked out by hand. Each tween is made from a prototype picture
 * and a parent view, runs by itself during the passes, and reports its end through a callback that
 * writes into a log owned by the test. A finished tween is only queued in the scavenger, so it can
 * still be read until the queue is freed. The later tests pin where the classes differ: who
 * registers in the level, and what a tween has done to itself before it calls back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Game/effects/MoveScaleEffect.h"
#include "Game/effects/MoveSizeRotateEffect.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/effects/SinusMoveEffect.h"
#include "Ui/Picture.h"
#include "Ui/Scavenger.h"
#include "tests/Game/EffectTestSupport.h"

using namespace Engine;

namespace {

class TweenTest : public ::testing::Test {
protected:
    // The prototype's size of 40 by 20 is the starting size that the shrink figures below build
    // on. Its position is the starting point for the simple and the scaling tween, while the sine
    // and arc tweens are given theirs as an argument.
    void SetUp() override {
        parent = std::make_unique<cView>(nullptr);
        parent->show();
        parent->enable();
        proto = std::make_unique<cPicture>(nullptr);
        proto->setSize(Vector2(40, 20));
        proto->show();
        proto->enable();
    }
    // Frees the finished tweens while their parent still exists, then runs the queue again for
    // whatever deleting the two views may have added.
    void TearDown() override {
        cScavenger::freeAll();
        parent.reset();
        proto.reset();
        cScavenger::freeAll();
    }

    qvtest::FakeResources resources;
    // Unless a test sets another dt, a pass is 0.1 s, so a speed of 100 means 10 units a frame.
    qvtest::ManualTimer timer{0.1f};
    std::unique_ptr<cView> parent;
    std::unique_ptr<cPicture> proto;
};

struct sCallbackLog {
    int calls = 0;
    Bool queued = false;
    Bool visible = false;
    Vector2 position;
};

// Copies the tween's state at the moment of the call, so the test need not read the tween after it
// has ended.
void simpleCallback(cSimpleMoveEffect* _tween, void* _data) {
    auto* log = static_cast<sCallbackLog*>(_data);
    ++log->calls;
    log->queued = cScavenger::isQueued(_tween);
    log->position = _tween->getPosition();
}

void plainCallback(void* _data) { ++static_cast<sCallbackLog*>(_data)->calls; }

// A straight move: where it stands after some frames of a given dt, and
// whether it has arrived (its callback ran).
struct sStraightCase {
    const char* name;
    Vector2 start;
    Vector2 target;
    Float speed;
    Float dt;
    Float delay;
    int frames;
    Vector2 expected;
    // Expected number of callbacks after the given frames: 1 if the tween has arrived, 0 if it is
    // still under way.
    int callbacks;
};

TEST_F(TweenTest, StraightMovesOfTheSimpleTween) {
    const sStraightCase cases[] = {
        {"start on the target ends in the first moving frame", {50, 50}, {50, 50}, 100, 0.1f, 0, 1, {50, 50}, 1},
        {"a dt of 0 changes nothing", {0, 0}, {100, 0}, 100, 0.0f, 0, 3, {0, 0}, 0},
        {"a step past the target ends exactly on it", {0, 0}, {5, 0}, 100, 0.1f, 0, 1, {5, 0}, 1},
        {"an ordinary step", {0, 0}, {100, 0}, 100, 0.1f, 0, 1, {10, 0}, 0},
        {"a delay of 0.25 waits three frames", {0, 0}, {100, 0}, 100, 0.1f, 0.25f, 3, {0, 0}, 0},
        {"and moves in the fourth", {0, 0}, {100, 0}, 100, 0.1f, 0.25f, 4, {10, 0}, 0},
    };
    // With a delay of 0.25 the third frame brings the clock to 0.3 but still only waits, and the
    // 0.05 left over is not turned into movement. The fourth frame then makes a full step of 10,
    // not 15.
    for (const sStraightCase& c : cases) {
        SCOPED_TRACE(c.name);
        timer.setDt(c.dt);
        proto->setPosition(c.start);
        sCallbackLog log;
        auto* tween = new cSimpleMoveEffect(parent.get(), proto.get(), c.target, c.speed, &simpleCallback, &log, false,
                                            1, c.delay);
        for (int i = 0; i < c.frames; ++i) UI::runProcessPass();
        EXPECT_EQ(log.calls, c.callbacks);
        const Vector2 at = log.calls ? log.position : tween->getPosition();
        EXPECT_NEAR(at.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(at.y, c.expected.y, 1e-4f);
        // An arrived tween is already in the scavenger's queue and must not be deleted by hand as
        // well. One still under way is in no queue, and would stay under the shared parent into
        // the next case.
        if (log.calls) {
            EXPECT_TRUE(log.queued) << "queued for deletion before its callback, alive during it";
        } else {
            delete tween;
        }
        cScavenger::freeAll();
    }
}

TEST_F(TweenTest, MoveScaleShrinksAndTurnsOnItsWayAndMadeOnItsTargetShowsItsEndSize) {
    proto->setPosition(Vector2(0, 0));
    sCallbackLog log;
    auto* tween = new cMoveScaleEffect(parent.get(), proto.get(), Vector2(100, 0), Vector2(20, 10), 100, 90,
                                       &plainCallback, &log);
    // The way of 100 at speed 100 takes 1 s, in which the width goes from 40 to 20, hence 20 a
    // second. One frame of 0.1 s therefore leaves a width of 38 and an angle of 9 degrees.
    EXPECT_FLOAT_EQ(tween->getSizeSpeed().x, 20.0f);
    UI::runProcessPass();
    EXPECT_NEAR(tween->getSize().x, 38.0f, 1e-4f);
    EXPECT_NEAR(tween->getAngle(), 9.0f, 1e-4f);
    for (int i = 0; i < 11 && log.calls == 0; ++i) UI::runProcessPass();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(tween->getPosition(), Vector2(100, 0));
    // One frame's shrink at most past the end size.
    EXPECT_NEAR(tween->getSize().x, 19.0f, 1.01f);
    cScavenger::freeAll();

    proto->setPosition(Vector2(30, 30));
    auto* onTarget = new cMoveScaleEffect(parent.get(), proto.get(), Vector2(30, 30), Vector2(8, 4), 100, 0,
                                          &plainCallback, &log);
    // With no distance there is no travel time to spread the shrink over. The end size is set at
    // once and the size speed is zero, which keeps a division by zero out of the size. The log is
    // shared with the first tween, so the next callback makes two.
    EXPECT_EQ(onTarget->getSize(), Vector2(8, 4));
    EXPECT_EQ(onTarget->getSizeSpeed(), Vector2(0, 0));
    UI::runProcessPass();
    EXPECT_EQ(log.calls, 2);
    EXPECT_TRUE(std::isfinite(onTarget->getSize().x));
    EXPECT_EQ(onTarget->getSize(), Vector2(8, 4));
}

TEST_F(TweenTest, SinePathOffsetIsZeroAtBothEndsAndFollowsAmplitudeAndWavelength) {
    auto make = [&](Float amplitude, Float wavelength) {
        return new cSinusMoveEffect(parent.get(), proto.get(), Vector2(0, 0), Vector2(200, 0), 100, amplitude, 0,
                                    wavelength, nullptr, nullptr, 0, false);
    };
    cSinusMoveEffect* wave = make(40, 70);
    cSinusMoveEffect* straight = make(0, 70);
    cSinusMoveEffect* mirrored = make(40, -70);
    // The line of 200 at speed 100 lasts 2 s, so offsets are asked for between 0 and 2. A negative
    // wavelength gives the same wave on the other side of the line.
    EXPECT_FLOAT_EQ(wave->getDuration(), 2.0f);
    EXPECT_NEAR(wave->offsetAt(0), 0.0f, 1e-5f);
    EXPECT_NEAR(wave->offsetAt(2.0f), 0.0f, 1e-4f);
    EXPECT_GT(std::abs(wave->offsetAt(0.5f)), 1.0f);
    EXPECT_EQ(straight->offsetAt(0.5f), 0.0f);
    EXPECT_NEAR(mirrored->offsetAt(0.5f), -wave->offsetAt(0.5f), 1e-4f);

    // The frames follow the path: after 0.5 s the tween is 50 along and
    // pushed sideways by the wave (the normal of a rightward line is +y).
    for (int i = 0; i < 5; ++i) UI::runProcessPass();
    EXPECT_NEAR(wave->getPosition().x, 50.0f, 1e-3f);
    EXPECT_NEAR(wave->getPosition().y, wave->offsetAt(0.5f), 1e-3f);
    EXPECT_NEAR(straight->getPosition().y, 0.0f, 1e-5f);
}

TEST_F(TweenTest, SinePathWithStartOnTargetEndsHiddenAfterItsDelay) {
    sCallbackLog log;
    proto->setPosition(Vector2(7, 7));
    // The prototype stands at (7, 7), yet the tween ends on (10, 10), because its own start point
    // counts. The first pass reaches 0.1 of the 0.15 delay; the second passes it and ends the
    // tween in that same frame.
    auto* tween = new cSinusMoveEffect(parent.get(), proto.get(), Vector2(10, 10), Vector2(10, 10), 100, 40, 0, 70,
                                       &plainCallback, &log, 0.15f, false);
    UI::runProcessPass();
    EXPECT_EQ(log.calls, 0);
    UI::runProcessPass();
    EXPECT_EQ(log.calls, 1);
    EXPECT_FALSE(tween->isOwnVisible());
    EXPECT_EQ(tween->getPosition(), Vector2(10, 10));
}

struct sArcCase {
    const char* name;
    Vector2 start;
    Vector2 end;
    // The height of the arc's top as an absolute y, not a rise above the start; y grows downward,
    // so a smaller value is higher.
    Float peak;
};

TEST_F(TweenTest, ArcLandsOnItsEndPointWhetherTheEndIsAboveOrBelowTheStart) {
    qvtest::FakeEffectLevel level;
    const sArcCase cases[] = {
        {"end above the start", {100, 400}, {300, 300}, 100},
        {"end below the start", {100, 300}, {300, 500}, 100},
        {"end level with the start", {100, 300}, {300, 300}, 150},
    };
    for (const sArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* arc = new cMoveSizeRotateEffect(level.view.get(), proto.get(), c.start, c.end, c.start.y - 10, c.peak, 90,
                                              500, nullptr, nullptr);
        const Float t = arc->getFlightTime();
        ASSERT_GT(t, 0.0f);
        const Vector2 landing = arc->positionAt(t);
        EXPECT_NEAR(landing.x, c.end.x, 0.05f);
        EXPECT_NEAR(landing.y, c.end.y, 0.05f);
        // It passes the peak height at its top.
        Float top = c.start.y;
        // Samples the path at 101 evenly spaced times and keeps the smallest y, the highest point
        // reached. In all three cases the peak lies above both ends, so it is the value expected.
        for (int i = 0; i <= 100; ++i) top = std::min(top, arc->positionAt(t * Float(i) / 100).y);
        EXPECT_NEAR(top, std::min(c.peak, std::min(c.start.y, c.end.y)), 2.0f);
        delete arc;
    }
}

TEST_F(TweenTest, ArcThatCannotBeFlownLandsAtOnce) {
    qvtest::FakeEffectLevel level;
    sCallbackLog log;
    // No gravity.
    auto* flat = new cMoveSizeRotateEffect(level.view.get(), proto.get(), Vector2(0, 100), Vector2(50, 100), 90, 50, 90,
                                           0, &plainCallback, &log);
    // The shrink line lies beyond the whole flight.
    auto* late = new cMoveSizeRotateEffect(level.view.get(), proto.get(), Vector2(0, 100), Vector2(50, 100), -900, 90,
                                           90, 500, &plainCallback, &log);
    // Both arcs write to one log, so two calls after a single pass mean that each landed in its
    // first frame. Neither has been freed yet, so their end positions can still be read.
    UI::runProcessPass();
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(flat->getPosition(), Vector2(50, 100));
    EXPECT_EQ(late->getPosition(), Vector2(50, 100));
    EXPECT_TRUE(std::isfinite(flat->getSize().x));
}

TEST_F(TweenTest, ArcEndsAfterItsFlightTimeShrunkToAboutNothing) {
    qvtest::FakeEffectLevel level;
    timer.setDt(0.01f);
    sCallbackLog log;
    auto* arc = new cMoveSizeRotateEffect(level.view.get(), proto.get(), Vector2(0, 300), Vector2(100, 300), 250, 100,
                                          90, 500, &plainCallback, &log);
    // Rising 200 at gravity 500 takes about 0.89 s and falling back as long, so the flight is
    // about 1.79 s or 179 frames. The two extra frames cover the fraction cut off by the
    // conversion and rounding in the summed time. Near the ground the arc moves about 4.5 units a
    // frame, well within the tolerance of 10 on the landing height.
    const int frames = int(arc->getFlightTime() / 0.01f) + 2;
    for (int i = 0; i < frames && log.calls == 0; ++i) UI::runProcessPass();
    EXPECT_EQ(log.calls, 1);
    EXPECT_LT(arc->getSize().x, 2.0f);
    EXPECT_NEAR(arc->getPosition().y, 300.0f, 10.0f);
}

TEST_F(TweenTest, RegistrationInTheLevelPerClass) {
    qvtest::FakeEffectLevel level;
    cView* back = parent.get();
    auto* simpleInLevel = new cSimpleMoveEffect(level.view.get(), proto.get(), {1, 1}, 10, nullptr, nullptr, false, 1,
                                                0);
    auto* simpleOnBack = new cSimpleMoveEffect(back, proto.get(), {1, 1}, 10, nullptr, nullptr, false, 1, 0);
    auto* sinusOnBack = new cSinusMoveEffect(back, proto.get(), {0, 0}, {1, 1}, 10, 0, 0, 70, nullptr, nullptr, 0,
                                             false);
    auto* arc = new cMoveSizeRotateEffect(level.view.get(), proto.get(), {0, 0}, {10, 0}, -5, -20, 0, 100, nullptr,
                                          nullptr);
    auto* scale = new cMoveScaleEffect(level.view.get(), proto.get(), {1, 1}, {1, 1}, 10, 0, nullptr, nullptr);
    // The simple tween registers only when its parent is the level's view, the sine tween even
    // under another parent, and the scaling tween not even under the level's view.
    EXPECT_EQ(level.objects.count(simpleInLevel), 1u);
    EXPECT_EQ(level.objects.count(simpleOnBack), 0u);
    EXPECT_EQ(level.objects.count(sinusOnBack), 1u);
    EXPECT_EQ(level.objects.count(arc), 1u);
    EXPECT_EQ(level.objects.count(scale), 0u);
    delete simpleInLevel;
    delete sinusOnBack;
    delete arc;
    // Deleting a registered tween takes it out of the level's objects, so nothing is left pointing
    // to a dead view. The other two were never in there.
    EXPECT_TRUE(level.objects.empty());
    delete simpleOnBack;
    delete scale;
}

// What each class has done to itself when the caller's callback runs.
struct sOrderLog {
    cView* tween = nullptr;
    Bool queued = false;
    Bool visible = false;
    int calls = 0;
};

void orderCallback(void* _data) {
    auto* log = static_cast<sOrderLog*>(_data);
    ++log->calls;
    log->queued = cScavenger::isQueued(log->tween);
    log->visible = log->tween->isOwnVisible();
}

TEST_F(TweenTest, CallbackOrderPerClass) {
    qvtest::FakeEffectLevel level;
    proto->setPosition(Vector2(0, 0));
    sOrderLog scaleLog, sinusLog, arcLog;
    // The log learns its tween only after the constructor returns, so this relies on the callback
    // coming in a later pass and not during construction. All three end in the first one: two
    // start on their target and the arc has no gravity.
    scaleLog.tween = new cMoveScaleEffect(parent.get(), proto.get(), {0, 0}, {1, 1}, 10, 0, &orderCallback, &scaleLog);
    sinusLog.tween = new cSinusMoveEffect(parent.get(), proto.get(), {0, 0}, {0, 0}, 10, 0, 0, 70, &orderCallback,
                                          &sinusLog, 0, false);
    arcLog.tween = new cMoveSizeRotateEffect(level.view.get(), proto.get(), {0, 0}, {10, 0}, 0, -20, 0, 0,
                                             &orderCallback, &arcLog);
    UI::runProcessPass();
    for (sOrderLog* log : {&scaleLog, &sinusLog, &arcLog}) EXPECT_EQ(log->calls, 1);
    EXPECT_TRUE(scaleLog.queued);
    EXPECT_TRUE(arcLog.queued);
    // The sine tween calls back first, then hides and queues itself.
    EXPECT_FALSE(sinusLog.queued);
    EXPECT_TRUE(sinusLog.visible);
    EXPECT_FALSE(sinusLog.tween->isOwnVisible());
    EXPECT_TRUE(cScavenger::isQueued(sinusLog.tween));
    // The arc's parent belongs to the local level, which is gone by the time TearDown runs, so the
    // queue is emptied here.
    cScavenger::freeAll();
}

TEST_F(TweenTest, AboutHalfOfTheArcsTurnEachWay) {
    qvtest::FakeEffectLevel level;
    int forward = 0;
    for (int i = 0; i < 200; ++i) {
        auto* arc = new cMoveSizeRotateEffect(level.view.get(), proto.get(), {0, 0}, {10, 0}, -5, -20, 0, 100, nullptr,
                                              nullptr);
        forward += arc->isTurnForward() ? 1 : 0;
        delete arc;
    }
    // For 200 even draws the expected count is 100 with a standard deviation of about 7. The
    // limits lie more than five deviations away, so a chance failure is very unlikely, while a
    // fixed direction would give 0 or 200 and fail.
    EXPECT_GT(forward, 60);
    EXPECT_LT(forward, 140);
}

}  // namespace
