#include "support/OwnDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace qvtest {

namespace {

struct sOwnDisplay {
    bool started = false;
    std::string why;
};

// How long the server may take to say which display it took.
constexpr std::chrono::seconds kStartLimit{30};

sOwnDisplay start() {
    sOwnDisplay result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.why = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.why = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        // The server goes when the test process does, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::close(fds[0]);
        const int quiet = ::open("/dev/null", O_RDWR);
        if (quiet >= 0) {
            ::dup2(quiet, STDIN_FILENO);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes the display number and a newline once it accepts
    // clients; end of file means it failed.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.why = "Xvfb did not start within " + std::to_string(kStartLimit.count()) + " s";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char c = 0;
        const ssize_t got = ::read(fds[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            result.why = "Xvfb could not be started (is it installed?)";
            break;
        }
        if (c == '\n') {
            result.started = !number.empty();
            if (!result.started) result.why = "Xvfb gave no display number";
            break;
        }
        number += c;
    }
    ::close(fds[0]);
    if (!result.started) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return result;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    return result;
}

}  // namespace

bool ownDisplay(std::string* _why) {
    static const sOwnDisplay display = start();
    if (_why) *_why = display.why;
    return display.started;
}

}  // namespace qvtest

namespace qvtest {

bool displayForTest(std::string& _why) {
    std::string why;
    if (ownDisplay(&why)) return true;
    const char* require = std::getenv("QV_REQUIRE_ALL");
    const bool required = require && *require && std::strcmp(require, "0") != 0;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!required && ((x && *x) || (wayland && *wayland))) return true;
    _why = "no display of its own: " + why;
    return false;
}

}  // namespace qvtest
