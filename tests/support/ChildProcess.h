#pragma once
// Waiting for a forked child with a bound: a child that hangs is killed and
// the wait fails, instead of holding up the test until its time-out.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace qvtest {

// The child's pid once it has ended (its status in _status), or -1 when it
// was still running after _limit (it is then killed and reaped).
inline pid_t waitChild(pid_t _pid, int* _status, std::chrono::seconds _limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + _limit;
    for (;;) {
        const pid_t done = ::waitpid(_pid, _status, WNOHANG);
        if (done != 0) return done;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, _status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace qvtest
