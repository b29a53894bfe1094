#pragma once
// Monotonic millisecond clock. The counter is 32-bit and wraps like the
// original's multimedia timer; callers subtract with unsigned arithmetic.
//
// Every platform service follows the same shape: an abstract interface, a real
// backend installed by default, a test backend, and a process-wide current
// backend that start-up (or a test) replaces with set...().
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class iClock {
public:
    virtual ~iClock() = default;
    virtual std::uint32_t milliseconds() = 0;
    virtual void sleep(std::uint32_t ms) = 0;
    virtual void yield() = 0;
    // A sleep that ends early when an event for the program arrives (input,
    // a window asking to be drawn): the real clock waits with the event
    // waiter when one is set. Other clocks sleep.
    virtual void idle(std::uint32_t ms) { sleep(ms); }
};

// What the real clock's idle waits with: returns once an event is queued for
// the program or ms passed, leaving the event queued. Set by the window
// service while its window exists; null: a plain sleep. Main thread only.
using tEventWaiter = void (*)(std::uint32_t ms);
void setEventWaiter(tEventWaiter waiter);
tEventWaiter eventWaiter();

// The current clock (the real one unless a test installed another).
iClock& clock();
// Installs a clock; null restores the real one. Not thread-safe: call at
// start-up or between tests only.
void setClock(std::unique_ptr<iClock> clock);

// Test clock: time moves only when told; sleeps advance it and are recorded.
// Its time may be read from any thread (a loader's worker reads it while
// the test moves it); sleeps are recorded on the thread that moves it.
class cManualClock : public iClock {
public:
    explicit cManualClock(std::uint32_t start = 0) : m_now(start) {}
    std::uint32_t milliseconds() override { return m_now; }
    void sleep(std::uint32_t ms) override {
        m_sleeps.push_back(ms);
        m_now += ms;
    }
    void yield() override { ++m_yields; }

    void advance(std::uint32_t ms) { m_now += ms; }
    void set(std::uint32_t now) { m_now = now; }
    const std::vector<std::uint32_t>& sleeps() const { return m_sleeps; }
    int yields() const { return m_yields; }

private:
    std::atomic<std::uint32_t> m_now;
    std::vector<std::uint32_t> m_sleeps;
    int m_yields = 0;
};

}  // namespace platform
