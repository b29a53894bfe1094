#include "system/Timer.h"

#include <algorithm>
#include <cmath>

#include "platform/clock/Clock.h"
#include "system/ErrorTrace.h"
#include "system/NextChange.h"
#include "system/Settings.h"

namespace Engine {

namespace {

// Frame rates come from a data file: anything that is not a positive number
// (0 would make the timer sleep for ever, a negative value would make every
// step negative) means the default.
Float validFps(Float _fps, Float _default) { return _fps > 0 ? _fps : _default; }

cSleepingTask::TASK_SET& tasks() {
    static cSleepingTask::TASK_SET s;
    return s;
}

}  // namespace

void sleepMs(UInt _ms) { platform::clock().sleep(_ms); }

// ---------------------------------------------------------------- cTimer

cTimer::cTimer() {
    QV_TRY
        Float minFps = DEFAULT_MIN_FPS;
        Float maxFps = DEFAULT_MAX_FPS;
        if (iConstants* constants = iConstants::getInstance()) {
            constants->getPropertyT(u"Time", u"MinFps", minFps);
            constants->getPropertyT(u"Time", u"MaxFps", maxFps);
        }
        m_maxFps = validFps(maxFps, DEFAULT_MAX_FPS);
        m_minFrameTime = 1 / m_maxFps;
        m_ticksPerSecond = m_maxFps > MAX_TICKS_PER_SECOND ? MAX_TICKS_PER_SECOND : m_maxFps;
        setMinFps(minFps);
        m_lastTick = platform::clock().milliseconds();
    QV_CATCH("cTimer::cTimer")
}

cTimer::~cTimer() = default;

void cTimer::setMinFps(Float _fps) {
    m_minFps = validFps(_fps, DEFAULT_MIN_FPS);
    // A longest step shorter than the shortest frame would slow the game
    // down below real time.
    if (m_minFps > m_maxFps) m_minFps = m_maxFps;
    m_maxDt = 1 / m_minFps;
}

void cTimer::advanceTime() {
    const UInt now = platform::clock().milliseconds();
    // The counter wrapped: count the step as one millisecond.
    const UInt elapsed = now < m_lastTick ? 1u : now - m_lastTick;
    m_lastTick = now;
    m_time += static_cast<Float>(elapsed) * 0.001f;
}

void cTimer::update() {
    const Float start = m_time;

    advanceTime();

    // Frames per second over windows of more than 0.1 s, the frame that
    // ends a window counted in it (a single frame longer than a window, as
    // after a still screen's wait, is a low rate, not none).
    if (m_time - m_fpsTime > 0.1f) {
        m_fps = static_cast<Float>(m_frameCount + 1) / (m_time - m_fpsTime);
        m_frameCount = 0;
        m_fpsTime = m_time;
    } else {
        ++m_frameCount;
    }

    // The draw tick: ticksPerSecond / fps is the share of frames drawn. At
    // most one tick is carried over. Until the first window has given a
    // rate, the frames count as coming at the highest rate: the screens of
    // the first tenth of a second are drawn at the draw rate, not held back
    // until a rate is known.
    const Float fps = m_fps > 0 ? m_fps : m_maxFps;
    if (fps > 0) {
        m_tickAccumulator += m_ticksPerSecond / fps;
        if (m_tickAccumulator >= 1) {
            m_drawTick = true;
            m_tickAccumulator -= 1;
            if (m_tickAccumulator > 1) m_tickAccumulator = 0;
        }
    }

    // Pacing: sleep away the rest of the shortest frame, or at least yield.
    // While the screen is still, a frame lasts one draw tick (nothing is
    // shown faster), and once it settled most of the longest step. A still
    // screen on which something told when it changes next (an animation's
    // next picture, see NextChange.h) waits for that change instead, within
    // the same bounds: one slow animation wakes the screen at its own rate.
    // Still waits end when an event comes.
    const Float spent = m_time - start;
    const Float tick = 1 / m_ticksPerSecond;
    const Float longest = SETTLED_SHARE * m_maxDt;
    const Float next = takeNextChange();
    Float shortest = m_minFrameTime;
    Bool toChange = false;  // the wait ends just after a change told
    if (isStill() && next >= 0 && m_timeScale > 0) {
        // Real seconds up to the change, and a millisecond more: the wait
        // counts whole milliseconds and must not end just before it.
        const Float change = next / m_timeScale + 0.001f;
        Float wait = change;
        // Beyond the longest wait: wake early enough that the change itself
        // is still met by a wait of its own, not a draw tick late.
        if (wait > longest) wait = std::min(longest, change - tick);
        if (wait <= tick)
            wait = tick;
        else
            toChange = wait == change;
        shortest = std::max(shortest, wait);
    } else if (isSettled()) {
        shortest = std::max(shortest, longest);
    } else if (isStill()) {
        shortest = std::max(shortest, tick);
    }
    if (shortest <= spent) {
        platform::clock().yield();
    } else if (isStill()) {
        // Up to the change: rounded up (a float's last bit must not make it
        // a millisecond short).
        platform::clock().idle(static_cast<UInt>(toChange ? std::ceil((shortest - spent) * 1000.0f - 0.01f)
                                                          : (shortest - spent) * 1000.0f));
        // A still wait lasts a draw tick at least: the frame after it is
        // drawn (it may show the change waited for).
        m_drawTick = true;
    } else {
        sleepMs(static_cast<UInt>((shortest - spent) * 1000.0f));
    }

    advanceTime();

    m_dt = m_time - start;
    if (m_dt > m_maxDt) {
        // A frame that ran too long is always drawn.
        m_dt = m_maxDt;
        m_drawTick = true;
    }
    if (m_dt == 0) m_dt = 0.000001f;
    m_scaledDt = m_timeScale * m_dt;

    if (m_resetPending) {
        m_dt = 0;
        m_scaledDt = 0;
        m_resetPending = false;
    }
}

void cTimer::reset() {
    QV_TRY
        update();
        m_resetPending = true;
        m_dt = 0;
        m_scaledDt = 0;
    QV_CATCH("void cTimer::reset")
}

void cTimer::setStill(Bool _still) {
    if (!_still)
        m_stillFrames = 0;
    else if (m_stillFrames < SETTLED_AFTER)
        ++m_stillFrames;
}

Bool cTimer::takeDrawTick() {
    const Bool tick = m_drawTick;
    m_drawTick = false;
    return tick;
}

Bool cTimer::setDrawTick(Bool _tick) {
    const Bool previous = m_drawTick;
    m_drawTick = _tick;
    return previous;
}

// ---------------------------------------------------------------- cSleepingTask

cSleepingTask::cSleepingTask(Float _period, void (*_callback)(void*), void* _userData)
    : m_period(_period), m_callback(_callback), m_userData(_userData) {
    tasks().insert(this);
}

cSleepingTask::~cSleepingTask() { tasks().erase(this); }

const cSleepingTask::TASK_SET& cSleepingTask::getTasks() { return tasks(); }

Bool cSleepingTask::process() {
    QV_TRY
        iTimer* timer = iTimer::getInstance();
        m_elapsed += timer ? timer->getDt() : 0.0f;
        if (m_elapsed < m_period) {
            // What the callback does may show: a still screen waits no longer.
            changeWithin(m_period - m_elapsed);
            return false;
        }
        if (m_callback) m_callback(m_userData);
        return true;
    QV_CATCH("Bool cSleepingTask::process()")
}

}  // namespace Engine
