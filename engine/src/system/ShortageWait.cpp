#include "system/ShortageWait.h"

#include <algorithm>

#include "platform/clock/Clock.h"

namespace Engine {

bool waitOut(const sWaitOut& wait) {
    // The platform clock: a test's manual clock moves by what the wait sleeps.
    platform::iClock& clock = platform::clock();
    const std::uint32_t start = clock.milliseconds();
    if (wait.begins) wait.begins();
    // A pause of 0 would never let the clock move.
    const std::uint32_t longest = std::max<std::uint32_t>(wait.longestPause, 1);
    std::uint32_t pause = std::clamp<std::uint32_t>(wait.firstPause, 1, longest);
    bool passed = false;
    for (;;) {
        // Differences of the 32-bit clock's readings stay right across its wrap.
        const std::uint32_t spent = clock.milliseconds() - start;
        std::uint32_t next = pause;
        if (spent < wait.bound) {
            next = std::min(pause, wait.bound - spent);
        } else if (!wait.patience || !wait.patience()) {
            break;
        }
        clock.sleep(next);
        const eTried tried = wait.tryAgain();
        if (tried != eTried::Lasts) {
            passed = tried == eTried::Passed;
            break;
        }
        pause = pause > longest / 2 ? longest : pause * 2;
    }
    if (wait.ends) wait.ends(passed);
    return passed;
}

}  // namespace Engine
