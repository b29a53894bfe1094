// A message box and the end of its program: a signal that ends the program
// while a box is up takes the box with it, whichever signal it is; the box's
// watcher ends only the box's own process; and once the system asked the
// program to end, no box waits for the player. Each case runs in a process
// of its own that shows a real dialog on the test's display. A box that
// cannot make what it needs leaves everything as it was; one refused for
// want of descriptors says so to its caller, writes nothing, and comes up once
// they are back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/messagebox/MessageBox.h"
#include "platform/thread/ThreadStart.h"
#include "platform/window/FakeWindow.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"
#include "support/OwnDisplay.h"
#include "support/Unavailable.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct sProcess {
    pid_t pid = 0;
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
};

// Every living process (zombies left out) that _match accepts.
std::vector<sProcess> processes(const std::function<bool(const sProcess&)>& _match) {
    std::vector<sProcess> found;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // "pid (name) state ppid pgrp ...": the name ends at the last ')'.
        const std::size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos) continue;
        sProcess process;
        process.pid = std::stoi(name);
        long parent = 0, group = 0;
        if (std::sscanf(line.c_str() + nameEnd + 1, " %c %ld %ld", &process.state, &parent, &group) != 3) continue;
        process.parent = static_cast<pid_t>(parent);
        process.group = static_cast<pid_t>(group);
        if (process.state != 'Z' && _match(process)) found.push_back(process);
    }
    return found;
}

bool waitUntil(const std::function<bool()>& _done, std::chrono::milliseconds _limit) {
    const auto end = std::chrono::steady_clock::now() + _limit;
    while (!_done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The processes of the group other than its leader: the box's.
std::vector<sProcess> othersInGroup(pid_t _group) {
    return processes([_group](const sProcess& p) { return p.group == _group && p.pid != _group; });
}

// The program of a case: a group of its own (so that whatever it leaves
// behind can be found and ended), no output, no core file; the window
// layer's handlers and the dialog backend as the game installs them.
void becomeTheProgram() {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    platform::installTerminationHandlers();
    if (!platform::installDisplayMessageBox()) ::_exit(2);
}

const platform::sMessageBox kBox{"Not saved", "The unfinished level was not saved.", platform::eMessageIcon::Warning};

// Ends the group of a case whatever happened.
struct sGroupEnd {
    pid_t group;
    ~sGroupEnd() {
        if (group > 0) ::kill(-group, SIGKILL);
    }
};

TEST(BoxAndTheEnd, ASignalThatEndsTheProgramTakesItsBoxWithIt) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    const struct {
        int signal;
        bool endsWithItsSave;  // the program goes on to its end
    } cases[] = {{SIGTERM, true}, {SIGQUIT, true}, {SIGKILL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            becomeTheProgram();
            platform::messageBox().show(kBox);
            // The box went: the end, and its save, would run now.
            ::_exit(platform::terminationPending() ? 3 : 4);
        }
        ::setpgid(pid, pid);
        const sGroupEnd end{pid};
        ASSERT_TRUE(waitUntil([&] { return !othersInGroup(pid).empty(); }, 30s)) << "the box did not come up";
        ASSERT_EQ(::kill(pid, c.signal), 0);
        int status = 0;
        ASSERT_EQ(qvtest::waitChild(pid, &status, std::chrono::seconds(30)), pid) << "the program did not end";
        if (c.endsWithItsSave) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3)
                << (WIFSIGNALED(status) ? std::string("ended by ") + strsignal(WTERMSIG(status))
                                        : "exit status " + std::to_string(WEXITSTATUS(status)));
        }
        EXPECT_TRUE(waitUntil([&] { return othersInGroup(pid).empty(); }, 10s)) << "the box stayed on the screen";
    }
}

// A process the program starts while its box is up (here "sleep") is not
// the box's: the signal's end takes the box down and leaves it alone.
TEST(BoxAndTheEnd, OnlyTheBoxsOwnProcessIsEnded) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        becomeTheProgram();
        std::atomic<pid_t> bystander{0};
        std::thread starter([&bystander] {
            const pid_t self = ::getpid();
            if (!waitUntil(
                    [self] { return !processes([self](const sProcess& p) { return p.parent == self; }).empty(); }, 30s))
                return;
            char program[] = "sleep";
            char seconds[] = "60";
            char* argv[] = {program, seconds, nullptr};
            pid_t started = 0;
            if (::posix_spawnp(&started, "sleep", nullptr, nullptr, argv, environ) != 0) return;
            bystander.store(started);
            ::kill(self, SIGTERM);
        });
        platform::messageBox().show(kBox);
        starter.join();
        const pid_t other = bystander.load();
        if (other <= 0) ::_exit(5);
        int status = 0;
        const bool alive = ::waitpid(other, &status, WNOHANG) == 0;
        ::kill(other, SIGKILL);
        ::waitpid(other, &status, 0);
        ::_exit(alive ? 0 : 4);
    }
    ::setpgid(pid, pid);
    const sGroupEnd end{pid};
    int status = 0;
    ASSERT_EQ(qvtest::waitChild(pid, &status, std::chrono::seconds(60)), pid) << "the box was not taken down";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 5) << "no process could be started beside the box";
    EXPECT_NE(WEXITSTATUS(status), 4) << "the process started beside the box was ended with it";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What the pipe's read end _fd holds, without waiting for more (a process
// left behind may still hold its other end); _fd is closed.
std::string takeWhatIsWritten(int _fd) {
    std::string text;
    char buffer[256];
    ::fcntl(_fd, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(_fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(_fd);
    return text;
}

// How a child run as the program ended, and what it wrote to standard
// error; ended is not the child's pid when it did not end in time.
struct sProgramEnd {
    pid_t ended = -1;
    int status = 0;
    std::string err;
};

// Runs _child in a process that is the program (see becomeTheProgram), in a
// process group of its own with its standard error into a pipe; _child ends
// the process itself. _meanwhile(pid) runs in the test while it does, then
// the child is waited for up to _limit and whatever is left of its group is
// ended.
template <class Child, class Meanwhile>
sProgramEnd runAsTheProgram(Child _child, Meanwhile _meanwhile, std::chrono::seconds _limit) {
    sProgramEnd end;
    int output[2];
    if (::pipe(output) != 0) return end;
    const pid_t pid = ::fork();
    if (pid < 0) return end;
    if (pid == 0) {
        ::close(output[0]);
        becomeTheProgram();
        ::dup2(output[1], 2);
        ::close(output[1]);
        _child();
        ::_exit(0);
    }
    ::close(output[1]);
    ::setpgid(pid, pid);
    const sGroupEnd group{pid};
    _meanwhile(pid);
    end.ended = qvtest::waitChild(pid, &end.status, _limit);
    end.err = takeWhatIsWritten(output[0]);
    return end;
}

// After a termination signal, taken as the close of the game (the end
// runs), a box the end shows does not wait for the player: its text goes
// to standard error and the end goes on.
TEST(BoxAndTheEnd, AfterATerminationSignalNoBoxWaitsForThePlayer) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    const sProgramEnd end = runAsTheProgram(
        [] {
            platform::cFakeWindow window;
            ::raise(SIGTERM);
            platform::sWindowMessage message;
            if (!window.peekMessage(message) || message.type != platform::eWindowMessage::Close) ::_exit(5);
            if (platform::messageBox().waitsForThePlayer()) ::_exit(4);
            platform::messageBox().show(kBox);
        },
        [](pid_t) {}, std::chrono::seconds(30));
    ASSERT_GT(end.ended, 0) << "the box waited for the player";
    ASSERT_TRUE(WIFEXITED(end.status));
    EXPECT_NE(WEXITSTATUS(end.status), 4) << "the box would wait for the player";
    EXPECT_EQ(WEXITSTATUS(end.status), 0);
    EXPECT_NE(end.err.find("[Not saved] The unfinished level was not saved."), std::string::npos) << end.err;
}

// The descriptors the process has open.
int openDescriptors() {
    int count = 0;
    std::error_code failed;
    for (auto it = fs::directory_iterator("/proc/self/fd", failed); !failed && it != fs::directory_iterator();
         it.increment(failed))
        ++count;
    return count;
}

// A box that cannot make its watching thread or its pipe (a task or a
// descriptor limit reached) writes its text and the reason to standard
// error, and leaves no pipe open and no box flag up: a termination signal
// then ends the failing program as it ends one that runs (the first asks
// for the end, a second ends it at once), instead of it staying deaf.
TEST(BoxAndTheEnd, ABoxThatCannotMakeWhatItNeedsLeavesTheSignalsAsTheyWere) {
    const struct {
        const char* what;
        void (*refuse)();
        const char* reason;
    } cases[] = {
        {"no thread", [] { platform::failThreadStarts(1); },
         "a thread could not be made: resource temporarily unavailable"},
        {"no descriptor for a pipe",
         [] {
             rlimit none{};
             ::getrlimit(RLIMIT_NOFILE, &none);
             none.rlim_cur = 3;
             ::setrlimit(RLIMIT_NOFILE, &none);
         },
         "a pipe could not be made: too many open files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int output[2];
        ASSERT_EQ(::pipe(output), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(output[0]);
            ::dup2(output[1], 2);
            ::close(output[1]);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // A display that does not answer: nothing would come up anyway.
            ::setenv("DISPLAY", ":4242", 1);
            ::unsetenv("WAYLAND_DISPLAY");
            platform::installTerminationHandlers();
            if (!platform::installDisplayMessageBox()) ::_exit(2);
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            // First calls on the box and on the system's error words while
            // descriptors are there: the sanitizers' own check of their
            // types needs two (and keeps what it found).
            (void)platform::messageBox().waitsForThePlayer();
            (void)platform::notMadeWords("a pipe", EMFILE);
            const int before = openDescriptors();
            c.refuse();
            platform::messageBox().show(kBox);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            if (openDescriptors() != before) ::_exit(5);
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            ::_exit(4);
        }
        ::close(output[1]);
        int status = 0;
        const pid_t ended = qvtest::waitChild(pid, &status, std::chrono::seconds(30));
        const std::string err = takeWhatIsWritten(output[0]);
        ASSERT_EQ(ended, pid) << "the program did not end";
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << "the box's pipe was left open";
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << "the program stayed deaf to the signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "exit status " << WEXITSTATUS(status);
        EXPECT_NE(err.find("[Not saved] The unfinished level was not saved."), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

// A box the end of the game took down was shown: what goes to standard error
// then is its text, never a trouble of its own, whatever error SDL kept from
// an earlier dialog.
TEST(BoxAndTheEnd, ABoxTheEndTookDownTellsNoTroubleOfItsOwn) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    const sProgramEnd end = runAsTheProgram(
        [] {
            SDL_SetError("an earlier dialog failed");
            platform::messageBox().show(kBox);
            ::_exit(platform::terminationPending() ? 3 : 4);
        },
        [](pid_t _pid) {
            ASSERT_TRUE(waitUntil([&] { return !othersInGroup(_pid).empty(); }, 30s)) << "the box did not come up";
            ASSERT_EQ(::kill(_pid, SIGTERM), 0);
        },
        std::chrono::seconds(30));
    ASSERT_GT(end.ended, 0) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 3);
    EXPECT_NE(end.err.find("[Not saved] The unfinished level was not saved."), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find("not shown in a box"), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find("earlier dialog"), std::string::npos) << end.err;
}

// Without the descriptors a box needs (none for its pipe, or too few for the
// dialog's process), the box is refused: the caller is told why, nothing is
// written or left open, and the same box comes up once descriptors are back.
TEST(BoxAndTheEnd, ABoxRefusedForWantOfDescriptorsComesUpOnceTheyAreBack) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    const struct {
        const char* what;
        int left;  // descriptors left free below the limit
        const char* reason;
    } cases[] = {
        {"none left", 0, "a pipe could not be made: too many open files"},
        {"three left", 3, "a dialog could not be made: too many open files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool up = false;
        const sProgramEnd end = runAsTheProgram(
            [&c] {
                // First calls while descriptors are there (see above).
                (void)platform::messageBox().waitsForThePlayer();
                (void)platform::notMadeWords("a pipe", EMFILE);
                rlimit limit{};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                // The lowest free numbers are the ones a new descriptor takes:
                // a limit just above the last of them leaves that many.
                rlimit lowered = limit;
                lowered.rlim_cur = static_cast<rlim_t>(::fcntl(2, F_DUPFD, 0));
                ::close(static_cast<int>(lowered.rlim_cur));
                if (c.left > 0) {
                    int taken[8];
                    for (int i = 0; i < c.left; ++i) taken[i] = ::fcntl(2, F_DUPFD, 0);
                    lowered.rlim_cur = static_cast<rlim_t>(taken[c.left - 1]) + 1;
                    for (int i = 0; i < c.left; ++i) ::close(taken[i]);
                }
                const int before = openDescriptors();
                ::setrlimit(RLIMIT_NOFILE, &lowered);
                std::string why;
                const bool shown = platform::messageBox().showUnlessRefused(kBox, why);
                ::setrlimit(RLIMIT_NOFILE, &limit);
                if (shown) ::_exit(5);
                if (openDescriptors() != before) ::_exit(6);
                std::fprintf(stderr, "refused: %s\n", why.c_str());
                std::fflush(stderr);
                why.clear();
                (void)platform::messageBox().showUnlessRefused(kBox, why);
                ::_exit(platform::terminationPending() ? 3 : 4);
            },
            [&up](pid_t _pid) {
                up = waitUntil([&] { return !othersInGroup(_pid).empty(); }, 30s);
                ::kill(_pid, SIGTERM);
            },
            std::chrono::seconds(30));
        const int status = end.status;
        const std::string& err = end.err;
        ASSERT_GT(end.ended, 0) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(status)) << err;
        EXPECT_NE(WEXITSTATUS(status), 5) << "the box was not refused";
        EXPECT_NE(WEXITSTATUS(status), 6) << "a descriptor was left open";
        EXPECT_TRUE(up) << "the box did not come up once descriptors were back: " << err;
        EXPECT_EQ(WEXITSTATUS(status), 3) << err;
        // Nothing was written before the refusal's own line.
        EXPECT_EQ(err.rfind(std::string("refused: ") + c.reason, 0), 0u) << err;
    }
}

}  // namespace
