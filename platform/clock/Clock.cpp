/*
 * Keeps one process-wide clock behind a holder that starts with a steady-clock backend and can be
 * swapped at run time. Only that backend's idle consults the stored event waiter.
 */
#include "platform/clock/Clock.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {

class cSystemClock : public iClock {
public:
    std::uint32_t milliseconds() override {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds_t>(steady_clock::now().time_since_epoch()).count();
        // Unsigned subtraction survives the wrap: from 4294967290 to 4 gives 10.
        return static_cast<std::uint32_t>(ms);  // wraps every 49.7 days, as intended
    }
    void sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void yield() override { std::this_thread::yield(); }
    void idle(std::uint32_t ms) override {
        if (tEventWaiter waiter = eventWaiter())
            waiter(ms);
        else
            sleep(ms);
    }

private:
    using milliseconds_t = std::chrono::milliseconds;
};

tEventWaiter g_eventWaiter = nullptr;

// Built on first use, so it is ready even for another file's static initialisers.
std::unique_ptr<iClock>& current() {
    static std::unique_ptr<iClock> instance = std::make_unique<cSystemClock>();
    return instance;
}

}  // namespace

iClock& clock() { return *current(); }

void setEventWaiter(tEventWaiter waiter) { g_eventWaiter = waiter; }
tEventWaiter eventWaiter() { return g_eventWaiter; }

// The assignment destroys the previous clock, so references taken earlier from clock() must not be
// kept.
void setClock(std::unique_ptr<iClock> clock) {
    current() = clock ? std::move(clock) : std::make_unique<cSystemClock>();
}

}  // namespace platform
