#pragma once
// The frame timer. Once per frame the frame driver calls update, which sleeps
// away what is left of the shortest allowed frame (1 / MaxFps), measures the
// frame on the millisecond clock, clamps the step to 1 / MinFps, scales it by
// the time scale, counts frames per second and decides whether the frame is
// drawn (the draw tick, about min(MaxFps, 60) times per second).
//
// Every view and game object advances by getDt, the scaled time of the
// current frame in seconds; getRealDt is the unscaled step. One instance at a
// time, reached through getInstance.
//
// cSleepingTask is a one-shot delayed callback that the frame driver advances
// by the same scaled time.
#include "system/OrderedSet.h"
#include <set>

#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {

class iTimer : public cSingleton<iTimer> {
public:
    ~iTimer() override = default;

    // One frame's timing.
    virtual void update() = 0;
    // Runs one update, then makes the step of the next frame zero (so that
    // a long load never becomes a time step). The draw tick is not touched.
    virtual void reset() = 0;
    // The scaled frame time in seconds.
    virtual Float getDt() = 0;
    // The unscaled frame time in seconds.
    virtual Float getRealDt() = 0;
    virtual Float getTimeScale() = 0;
    // Takes effect from the next update.
    virtual void setTimeScale(Float _scale) = 0;
    virtual Float getMinFps() = 0;
    virtual void setMinFps(Float _fps) = 0;
    virtual Float getScaledDt() = 0;
    virtual Float getFps() = 0;
    // Time since construction, the sum of all measured steps.
    virtual Float getTime() = 0;
    // Answers the draw tick and clears it.
    virtual Bool takeDrawTick() = 0;
    // Sets the draw tick and answers the previous value.
    virtual Bool setDrawTick(Bool _tick) = 0;
    // Whether the frame just drawn was still (left undrawn, nothing on it
    // changed). A still screen paces frames at the draw rate, not at the
    // highest frame rate; one that stayed still for a while (see cTimer)
    // waits longer, until input comes.
    virtual void setStill(Bool /*_still*/) {}
};

class cTimer : public iTimer {
public:
    static cTimer* getInstance() { return static_cast<cTimer*>(iTimer::getInstance()); }

    static constexpr Float DEFAULT_MIN_FPS = 15;
    static constexpr Float DEFAULT_MAX_FPS = 200;
    // Draws per second aimed at, at most.
    static constexpr Float MAX_TICKS_PER_SECOND = 60;
    // Still frames in a row after which the screen counts as settled: its
    // frames then last SETTLED_SHARE of the longest step (so that no game
    // time is lost), and any event for the program ends the wait at once.
    // An animation that changes its picture a few times a second never
    // settles; a screen waiting for the player does after half a second.
    static constexpr UInt SETTLED_AFTER = 30;
    static constexpr Float SETTLED_SHARE = 0.75f;

    // Reads constants "Time"/"MinFps" and "Time"/"MaxFps" (when the
    // constants exist). A value that is not above 0 falls back to its
    // default, and MinFps is kept at or below MaxFps.
    cTimer();
    ~cTimer() override;

    void update() override;
    void reset() override;
    Float getDt() override { return m_scaledDt; }
    Float getRealDt() override { return m_dt; }
    Float getTimeScale() override { return m_timeScale; }
    void setTimeScale(Float _scale) override { m_timeScale = _scale; }
    Float getMinFps() override { return m_minFps; }
    // A value that is not above 0 means the default; kept at or below MaxFps.
    void setMinFps(Float _fps) override;
    Float getScaledDt() override { return m_scaledDt; }
    Float getFps() override { return m_fps; }
    Float getTime() override { return m_time; }
    Bool takeDrawTick() override;
    Bool setDrawTick(Bool _tick) override;
    void setStill(Bool _still) override;
    Bool isStill() const { return m_stillFrames > 0; }
    Bool isSettled() const { return m_stillFrames >= SETTLED_AFTER; }

    // The measuring step of update alone: the timestamp and the time advance,
    // nothing else.
    void advanceTime();

    Float getMaxFps() const { return m_maxFps; }
    Float getMaxDt() const { return m_maxDt; }
    Float getMinFrameTime() const { return m_minFrameTime; }
    Float getTicksPerSecond() const { return m_ticksPerSecond; }

private:
    UInt m_lastTick = 0;
    Bool m_resetPending = false;
    Float m_time = 0;
    Float m_timeScale = 1;
    Float m_dt = 0;
    Float m_scaledDt = 0;
    Float m_minFrameTime = 1 / DEFAULT_MAX_FPS;
    Float m_maxDt = 1 / DEFAULT_MIN_FPS;
    Float m_minFps = DEFAULT_MIN_FPS;
    Float m_maxFps = DEFAULT_MAX_FPS;
    Float m_fps = 0;
    UInt m_frameCount = 0;
    Float m_fpsTime = 0;
    Bool m_drawTick = true;
    Float m_tickAccumulator = 0;
    Float m_ticksPerSecond = MAX_TICKS_PER_SECOND;
    UInt m_stillFrames = 0;  // still frames drawn in a row
};

// A one-shot delayed callback. It lives in the set of live tasks from its
// construction to its destruction; the frame driver advances every task once
// per updating frame and deletes those that fired. Create it with new and
// leave it to the driver.
class cSleepingTask {
public:
    typedef tOrderedSet<cSleepingTask*> TASK_SET;

    cSleepingTask(Float _period, void (*_callback)(void*), void* _userData);
    ~cSleepingTask();
    cSleepingTask(const cSleepingTask&) = delete;
    cSleepingTask& operator=(const cSleepingTask&) = delete;

    // Adds the timer's scaled step; once the period is reached calls the
    // callback (when set) and answers true. A period of 0 or less fires in
    // the first frame it is processed.
    Bool process();

    Float getElapsed() const { return m_elapsed; }
    Float getPeriod() const { return m_period; }

    // The live tasks, in the order they were made.
    static const TASK_SET& getTasks();

private:
    Float m_elapsed = 0;
    Float m_period;
    void (*m_callback)(void*);
    void* m_userData;
};

// The system's sleep, in milliseconds.
void sleepMs(UInt _ms);

// The seconds of the current frame as the timer measures them; 0 without a
// timer.
inline Float frameDt() {
    iTimer* timer = iTimer::getInstance();
    return timer ? timer->getDt() : 0.0f;
}

}  // namespace Engine
