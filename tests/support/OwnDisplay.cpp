#include "support/OwnDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Sanitizers.h"

namespace qvtest {

namespace {

#if QV_ADDRESS_SANITIZER
// A process that opened windows on the virtual display has run Mesa's
// software rasteriser: LeakSanitizer's tracer, stopping the process's threads
// at exit, now and then crashes on the threads the driver leaves behind, and
// turns a passed test into a failed one. Such a process ends with the tests'
// own result before that check runs (exit handlers run last-registered
// first); every other test process keeps the leak check at exit.
void endWithoutExitLeakCheck() {
    const int status = ::testing::UnitTest::GetInstance()->Failed() ? 1 : 0;
    std::fflush(nullptr);
    std::_Exit(status);
}
#endif

// The first Xvfb on the search path; empty when there is none.
std::string serverProgram() {
    const char* path = std::getenv("PATH");
    const std::string list = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = list.find(':', from);
        const std::string dir = list.substr(from, end == std::string::npos ? std::string::npos : end - from);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) return {};
        from = end + 1;
    }
}

}  // namespace

sXvfb startXvfb(int _width, int _height, std::chrono::seconds _limit) {
    sXvfb result;
    const std::string program = serverProgram();
    if (program.empty()) {
        result.why =
            "Xvfb could not be started: no Xvfb program on the search path (scripts/install-deps.sh installs it)";
        return result;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        result.why = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    // Everything the child needs is made before the fork.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(_width) + "x" + std::to_string(_height) + "x24";
    std::vector<std::string> args = {program,     "-displayfd", fd,         "-screen",    "0",    screen,
                                     "-nolisten", "tcp",        "-noreset", "+extension", "XTEST"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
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
        // Its chatter stays out of the test's output, and it holds no pipe
        // of the test runner open.
        const int quiet = ::open("/dev/null", O_RDWR);
        if (quiet >= 0) {
            ::dup2(quiet, STDIN_FILENO);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes the display number and a newline once it accepts
    // clients; end of file means it failed.
    std::string number;
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + _limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.why = "Xvfb did not start within " + std::to_string(_limit.count()) + " s";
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
            result.why = "Xvfb could not be started";
            break;
        }
        if (c == '\n') {
            started = !number.empty();
            if (!started) result.why = "Xvfb gave no display number";
            break;
        }
        number += c;
    }
    ::close(fds[0]);
    if (!started) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return result;
    }
    result.pid = pid;
    result.display = ":" + number;
    return result;
}

namespace {

struct sOwnDisplay {
    bool started = false;
    std::string why;
};

sOwnDisplay start() {
    sOwnDisplay result;
#if QV_ADDRESS_SANITIZER
    std::atexit(endWithoutExitLeakCheck);
#endif
    const sXvfb server = startXvfb(1280, 1024, std::chrono::seconds(30));
    result.started = !server.display.empty();
    result.why = server.why;
    if (!result.started) return result;
    ::setenv("DISPLAY", server.display.c_str(), 1);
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
