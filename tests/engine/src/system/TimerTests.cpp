#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/clock/Clock.h"
#include "support/GameFolders.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"

using namespace Engine;

namespace {

// A manual clock installed for the test, and optionally constants with a
// "Time" section.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto clock = std::make_unique<platform::cManualClock>(1000);
        m_clock = clock.get();
        platform::setClock(std::move(clock));
    }
    void TearDown() override {
        m_timer.reset();
        m_folders.reset();
        platform::setClock(nullptr);
        clearErrorTrace();
    }

    // Constants with the given attributes of <Time ...>; none at all when
    // the text is empty.
    void makeTimer(const std::string& timeAttributes = {}) {
        if (!timeAttributes.empty()) {
            m_folders.emplace();
            m_folders->data("sys/constants.xml", std::string("<main><game app_directory='") +
                                                     qvtest::cGameFolders::kAppDirectory + "'/><Time " +
                                                     timeAttributes + "/></main>");
            m_folders->start(true, false);
        }
        m_timer = std::make_unique<cTimer>();
    }

    // Runs frames; the game's own work takes `workMs` per frame.
    int drawnFrames(int frames, std::uint32_t workMs = 0) {
        int drawn = 0;
        for (int i = 0; i < frames; ++i) {
            m_clock->advance(workMs);
            m_timer->update();
            if (m_timer->takeDrawTick()) ++drawn;
        }
        return drawn;
    }

    platform::cManualClock* m_clock = nullptr;
    std::optional<qvtest::cGameFolders> m_folders;
    std::unique_ptr<cTimer> m_timer;
};

TEST_F(TimerTest, DefaultsWithoutConstants) {
    makeTimer();
    EXPECT_FLOAT_EQ(m_timer->getMinFps(), 15);
    EXPECT_FLOAT_EQ(m_timer->getMaxFps(), 200);
    EXPECT_FLOAT_EQ(m_timer->getMaxDt(), 1.0f / 15);
    EXPECT_FLOAT_EQ(m_timer->getTicksPerSecond(), 60);
    EXPECT_FLOAT_EQ(m_timer->getTime(), 0);
    EXPECT_FLOAT_EQ(m_timer->getDt(), 0);
    EXPECT_FLOAT_EQ(m_timer->getTimeScale(), 1);
    // The first frame is always drawn, and the tick is cleared by taking it.
    EXPECT_TRUE(m_timer->takeDrawTick());
    EXPECT_FALSE(m_timer->takeDrawTick());
    EXPECT_FALSE(m_timer->setDrawTick(true));
    EXPECT_TRUE(m_timer->setDrawTick(false));
}

TEST_F(TimerTest, SecondTimerIsRefused) {
    makeTimer();
    EXPECT_THROW(cTimer(), String);
    EXPECT_EQ(iTimer::getInstance(), m_timer.get());
}

// Out-of-range rates from the data fall back to the defaults, and the
// longest step is never shorter than the shortest frame.
TEST_F(TimerTest, FrameRatesFromConstantsAreGuarded) {
    struct Case {
        const char* attributes;
        float minFps, maxFps, ticks;
    };
    const Case cases[] = {
        {"MaxFps='30'", 15, 30, 30},
        {"MinFps='10' MaxFps='100'", 10, 100, 60},
        {"MaxFps='60'", 15, 60, 60},
        {"MaxFps='0'", 15, 200, 60},
        {"MaxFps='-20'", 15, 200, 60},
        {"MinFps='0'", 15, 200, 60},
        {"MinFps='-1'", 15, 200, 60},
        {"MinFps='nan'", 15, 200, 60},
        {"MinFps='50' MaxFps='20'", 20, 20, 20},
        {"MinFps='300'", 200, 200, 60},
    };
    for (const Case& c : cases) {
        makeTimer(c.attributes);
        EXPECT_FLOAT_EQ(m_timer->getMinFps(), c.minFps) << c.attributes;
        EXPECT_FLOAT_EQ(m_timer->getMaxFps(), c.maxFps) << c.attributes;
        EXPECT_FLOAT_EQ(m_timer->getMaxDt(), 1 / c.minFps) << c.attributes;
        EXPECT_FLOAT_EQ(m_timer->getMinFrameTime(), 1 / c.maxFps) << c.attributes;
        EXPECT_FLOAT_EQ(m_timer->getTicksPerSecond(), c.ticks) << c.attributes;
        m_timer.reset();
        m_folders.reset();
    }
}

TEST_F(TimerTest, SetMinFpsIsGuardedToo) {
    makeTimer("MaxFps='100'");
    m_timer->setMinFps(20);
    EXPECT_FLOAT_EQ(m_timer->getMaxDt(), 1.0f / 20);
    m_timer->setMinFps(0);
    EXPECT_FLOAT_EQ(m_timer->getMinFps(), 15);
    m_timer->setMinFps(500);
    EXPECT_FLOAT_EQ(m_timer->getMinFps(), 100);
    EXPECT_FLOAT_EQ(m_timer->getMaxDt(), 0.01f);
}

// An idle frame sleeps the rest of 1 / MaxFps (truncated to whole
// milliseconds) and its step is the time that really passed. While the
// screen is still a frame lasts at least one draw tick (60 a second at most);
// once it stayed still for SETTLED_AFTER drawn frames, 3/4 of the longest
// step; one frame that is not still starts the count again.
TEST_F(TimerTest, PacesFramesAtMaxFps) {
    struct Case {
        const char* attributes;
        UInt stillFrames;  // still frames drawn in a row before the update
        bool thenMoved;    // and then one that was not
        std::uint32_t sleepMs;
    };
    constexpr UInt settled = cTimer::SETTLED_AFTER;
    const Case cases[] = {
        {"MaxFps='200'", 0, false, 5},
        {"MaxFps='100'", 0, false, 10},
        {"MaxFps='60'", 0, false, 16},
        {"MaxFps='30'", 0, false, 33},
        {"MaxFps='200'", 1, false, 16},
        {"MaxFps='30'", 1, false, 33},
        {"MaxFps='200'", settled - 1, false, 16},
        {"MaxFps='200'", settled, false, 50},
        {"MaxFps='200' MinFps='30'", settled, false, 25},
        {"MaxFps='10' MinFps='10'", settled, false, 100},
        {"MaxFps='200'", settled, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " after " + std::to_string(c.stillFrames) + " still frames" +
                     (c.thenMoved ? " and one that moved" : ""));
        makeTimer(c.attributes);
        for (UInt i = 0; i < c.stillFrames; ++i) m_timer->setStill(true);
        if (c.thenMoved) m_timer->setStill(false);
        const std::size_t before = m_clock->sleeps().size();
        m_timer->update();
        ASSERT_EQ(m_clock->sleeps().size(), before + 1);
        EXPECT_EQ(m_clock->sleeps().back(), c.sleepMs);
        EXPECT_NEAR(m_timer->getRealDt(), c.sleepMs * 0.001f, 1e-6);
        EXPECT_NEAR(m_timer->getTime(), c.sleepMs * 0.001f, 1e-6);
        m_timer.reset();
        m_folders.reset();
    }
}

TEST_F(TimerTest, WorkShortensTheSleepAndLongWorkOnlyYields) {
    makeTimer("MaxFps='50'");
    m_clock->advance(8);
    m_timer->update();
    ASSERT_EQ(m_clock->sleeps().size(), 1u);
    // 20 ms frame, 8 ms of work: about 12 ms left (whole milliseconds, cut down).
    EXPECT_GE(m_clock->sleeps().back(), 11u);
    EXPECT_LE(m_clock->sleeps().back(), 12u);
    EXPECT_EQ(m_clock->yields(), 0);

    m_clock->advance(25);
    m_timer->update();
    EXPECT_EQ(m_clock->sleeps().size(), 1u);
    EXPECT_EQ(m_clock->yields(), 1);
    EXPECT_NEAR(m_timer->getRealDt(), 0.025f, 1e-6);
}

// A frame longer than 1 / MinFps hands out exactly 1 / MinFps and is drawn;
// the timer's own time keeps the real length.
TEST_F(TimerTest, LongFrameIsClampedAndDrawn) {
    makeTimer();
    m_timer->update();
    m_timer->takeDrawTick();
    const Float before = m_timer->getTime();
    m_clock->advance(300);
    m_timer->update();
    EXPECT_FLOAT_EQ(m_timer->getRealDt(), 1.0f / 15);
    EXPECT_FLOAT_EQ(m_timer->getDt(), 1.0f / 15);
    EXPECT_TRUE(m_timer->takeDrawTick());
    EXPECT_NEAR(m_timer->getTime() - before, 0.300f, 1e-5);
}

TEST_F(TimerTest, DrawsAboutSixtyTimesASecondAtMaxFps200) {
    makeTimer();  // MaxFps 200 by default
    const int frames = 2000;
    const int drawn = drawnFrames(frames);
    const double seconds = m_timer->getTime();
    EXPECT_NEAR(seconds, frames * 0.005, 0.01);
    // About three frames in ten.
    EXPECT_GT(drawn, frames * 28 / 100);
    EXPECT_LT(drawn, frames * 33 / 100);
    EXPECT_NEAR(drawn / seconds, 60, 4);
    EXPECT_NEAR(m_timer->getFps(), 200, 12);
}

// Before the first rate is measured (a tenth of a second) the frames count
// as coming at the highest rate: the first screens are drawn at the draw
// rate, not held back until a rate is known.
TEST_F(TimerTest, TheFirstTenthOfASecondIsDrawnAtTheDrawRate) {
    makeTimer();  // MaxFps 200: frames of 5 ms, draws 60 a second
    EXPECT_TRUE(m_timer->takeDrawTick());  // the very first frame
    int drawn = 0;
    while (m_timer->getFps() == 0) drawn += drawnFrames(1);
    EXPECT_NEAR(m_timer->getTime(), 0.1, 0.01);
    EXPECT_GE(drawn, 5);
    EXPECT_LE(drawn, 7);
}

TEST_F(TimerTest, EveryFrameIsDrawnAtThirtyFps) {
    makeTimer("MaxFps='30'");
    EXPECT_TRUE(m_timer->takeDrawTick());
    m_timer->setDrawTick(true);
    while (m_timer->getFps() == 0) drawnFrames(1);
    // Idle frames last 33 ms (the sleep is cut to whole milliseconds): a
    // rate just above 30, nearly every frame drawn.
    EXPECT_GE(drawnFrames(300), 296);
    // Frames of 34 ms: a rate below 30, every frame drawn.
    drawnFrames(10, 34);
    EXPECT_LE(m_timer->getFps(), 30);
    EXPECT_EQ(drawnFrames(300, 34), 300);
}

// The millisecond counter wraps after 49.7 days: that step counts as 1 ms.
TEST_F(TimerTest, CounterWrapCountsAsOneMillisecond) {
    m_clock->set(0xFFFFFFF0u);
    makeTimer();
    m_clock->set(0x20);
    m_timer->advanceTime();
    EXPECT_FLOAT_EQ(m_timer->getTime(), 0.001f);

    // A whole frame across the wrap: 1 ms counted, then the rest of the
    // 5 ms frame slept.
    m_timer.reset();
    m_clock->set(0xFFFFFFFEu);
    makeTimer();
    m_clock->set(3);
    m_timer->update();
    ASSERT_FALSE(m_clock->sleeps().empty());
    EXPECT_NEAR(m_timer->getTime(), 0.001f + m_clock->sleeps().back() * 0.001f, 1e-6);
    EXPECT_NEAR(m_timer->getRealDt(), m_timer->getTime(), 1e-6);
    EXPECT_LT(m_timer->getRealDt(), 0.0055f);
}

TEST_F(TimerTest, FrameAfterResetHasZeroStep) {
    makeTimer();
    m_timer->update();
    m_timer->reset();
    EXPECT_FLOAT_EQ(m_timer->getDt(), 0);
    EXPECT_FLOAT_EQ(m_timer->getRealDt(), 0);
    m_clock->advance(5000);  // a long load
    m_timer->update();
    EXPECT_FLOAT_EQ(m_timer->getDt(), 0);
    EXPECT_FLOAT_EQ(m_timer->getRealDt(), 0);
    m_timer->update();
    EXPECT_NEAR(m_timer->getRealDt(), 0.005f, 1e-6);
}

TEST_F(TimerTest, TimeScaleScalesOnlyTheGameStep) {
    makeTimer("MaxFps='100'");
    m_timer->setTimeScale(2);
    m_timer->update();
    EXPECT_NEAR(m_timer->getRealDt(), 0.01f, 1e-6);
    EXPECT_NEAR(m_timer->getDt(), 0.02f, 1e-6);
    EXPECT_NEAR(m_timer->getScaledDt(), 0.02f, 1e-6);
    m_timer->setTimeScale(0);
    m_timer->update();
    EXPECT_FLOAT_EQ(m_timer->getDt(), 0);
    EXPECT_NEAR(m_timer->getRealDt(), 0.01f, 1e-6);
}

// ---------------------------------------------------------------- delayed tasks

struct TaskLog {
    int fired = 0;
};
void countFire(void* data) { ++static_cast<TaskLog*>(data)->fired; }

// Advances one task frame by frame as the frame driver does; the number of
// frames until it fired, or -1.
int framesUntilFired(cTimer& timer, cSleepingTask*& task, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
        timer.update();
        if (task->process()) {
            delete task;
            task = nullptr;
            return frame;
        }
    }
    return -1;
}

TEST_F(TimerTest, DelayedTaskFollowsTheTimeScale) {
    struct Case {
        float scale;
        int frames;  // 10 ms frames until a 0.5 s task fires; -1: never
    };
    const Case cases[] = {{1, 50}, {2, 25}, {0.5f, 100}, {0, -1}};
    for (const Case& c : cases) {
        makeTimer("MaxFps='100'");
        m_timer->setTimeScale(c.scale);
        TaskLog log;
        auto* task = new cSleepingTask(0.5f, countFire, &log);
        const int frames = framesUntilFired(*m_timer, task, 400);
        // Float sums may need one frame more.
        if (c.frames < 0) {
            EXPECT_EQ(frames, -1) << c.scale;
            EXPECT_EQ(log.fired, 0);
            EXPECT_FLOAT_EQ(task->getElapsed(), 0);
            delete task;
        } else {
            EXPECT_GE(frames, c.frames) << c.scale;
            EXPECT_LE(frames, c.frames + 1) << c.scale;
            EXPECT_EQ(log.fired, 1);
        }
        EXPECT_TRUE(cSleepingTask::getTasks().empty());
        m_timer.reset();
        m_folders.reset();
    }
}

TEST_F(TimerTest, TaskWithoutPeriodOrCallback) {
    makeTimer();
    TaskLog log;
    auto* now = new cSleepingTask(0, countFire, &log);
    auto* negative = new cSleepingTask(-1, countFire, &log);
    auto* silent = new cSleepingTask(0.001f, nullptr, nullptr);
    EXPECT_EQ(cSleepingTask::getTasks().size(), 3u);
    m_timer->update();
    EXPECT_TRUE(now->process());
    EXPECT_TRUE(negative->process());
    EXPECT_TRUE(silent->process());
    EXPECT_EQ(log.fired, 2);
    delete now;
    delete negative;
    delete silent;
    EXPECT_TRUE(cSleepingTask::getTasks().empty());
}

}  // namespace
