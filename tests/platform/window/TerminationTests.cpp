// The termination signals as the program installs them (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT): one signal becomes a close request at the next look at
// the message queue, whichever window service is current; the handler is
// used once; the request stays known as the system's until the end has run.
// A write to a pipe whose reader has gone, or past the file-size limit,
// fails instead of ending the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/filesystem/FileSystem.h"
#include "platform/window/EndBound.h"
#include "platform/window/FakeWindow.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

void restoreDefaults() {
    for (const int number : kTerminationSignals) signal(number, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    forgetTermination();
}

}  // namespace

TEST(TerminationSignals, EachBecomesOneCloseRequestAndTheHandlerIsUsedOnce) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(number));
        cFakeWindow window;
        installTerminationHandlers();
        struct sigaction now {};
        sigaction(number, nullptr, &now);
        // Without a handler the signal would end the test program.
        ASSERT_NE(now.sa_handler, SIG_DFL) << "the signal ends the program unsaved";
        sWindowMessage message;
        EXPECT_FALSE(window.peekMessage(message));
        EXPECT_FALSE(terminationAsked());
        ASSERT_EQ(raise(number), 0);
        ASSERT_TRUE(window.peekMessage(message));
        EXPECT_EQ(message.type, eWindowMessage::Close);
        // Asked once: nothing more comes, and the end knows who asked.
        EXPECT_FALSE(window.peekMessage(message));
        EXPECT_FALSE(terminationPending());
        EXPECT_TRUE(terminationAsked());
        // A second signal, of any kind, would end the program at once.
        for (const int second : kTerminationSignals) {
            sigaction(second, nullptr, &now);
            EXPECT_EQ(now.sa_handler, SIG_DFL) << strsignal(second);
        }
        restoreDefaults();
        EXPECT_FALSE(terminationAsked());
    }
}

TEST(TerminationSignals, ARequestFromElsewhereIsAlsoOneCloseRequest) {
    cFakeWindow window;
    requestTermination();
    sWindowMessage message;
    ASSERT_TRUE(window.peekMessage(message));
    EXPECT_EQ(message.type, eWindowMessage::Close);
    EXPECT_FALSE(window.peekMessage(message));
    EXPECT_TRUE(terminationAsked());
    forgetTermination();
}

// Standard output on a pipe whose reader has gone (a launcher that ended):
// the write fails with EPIPE, and the program goes on.
TEST(TerminationSignals, AWriteToAClosedPipeDoesNotEndTheProgram) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        installTerminationHandlers();
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(2);
        ::close(ends[0]);
        const char line[] = "a line nobody reads\n";
        const bool failed = ::write(ends[1], line, sizeof line - 1) < 0 && errno == EPIPE;
        ::_exit(failed ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(qvtest::waitChild(pid, &status, std::chrono::seconds(20)), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by " << strsignal(WTERMSIG(status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file written past the user's file-size limit: the write is refused as
// too large and the file writer's refusal path runs (the file that was
// there stays as it was, no temporary file is left), instead of the signal
// ending the program with nothing saved.
TEST(TerminationSignals, AWritePastTheFileSizeLimitIsARefusedWrite) {
    const qvtest::TempDir folder;
    folder.write("settings.xml", "kept");
    const std::string target = (folder.path() / "settings.xml").string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        installTerminationHandlers();
        const rlimit small{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(2);
        const std::string bytes(4096, 'x');
        const platform::sReplaceFailure failure = platform::replaceFile(target + ".new", target, folder.path().string(),
                                                                        bytes.data(), bytes.size());
        ::_exit(failure.error == EFBIG ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(qvtest::waitChild(pid, &status, std::chrono::seconds(20)), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by " << strsignal(WTERMSIG(status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was not refused as too large";
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    EXPECT_FALSE(std::filesystem::exists(target + ".new"));
}

// A program whose end is stuck (a teardown that never returns): a second
// termination signal of another kind than the first ends it at once, and
// an end bounded by the program ends it by itself with the status given.
TEST(TerminationSignals, AStuckEndIsEndedByASecondSignalOfAnyKindOrByItsBound) {
    const struct {
        const char* what;
        int first;   // 0: none sent
        int second;  // 0: none sent
        bool bounded;
        int signalled;  // the signal that ends it, 0: it exits with status 7
    } cases[] = {
        {"SIGTERM, then SIGINT", SIGTERM, SIGINT, false, SIGINT},
        {"SIGINT, then SIGHUP", SIGINT, SIGHUP, false, SIGHUP},
        {"SIGHUP, then SIGTERM", SIGHUP, SIGTERM, false, SIGTERM},
        {"no signal, the end bounded", 0, 0, true, 0},
        {"SIGTERM, the end bounded", SIGTERM, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            installTerminationHandlers();
            if (c.bounded) {
                allowBoundedEnd(true);
                boundTheEnd(1, 7);
            }
            const char one = 1;
            if (::write(ready[1], &one, 1) != 1) ::_exit(2);
            // The end that never comes.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char one = 0;
        ASSERT_EQ(::read(ready[0], &one, 1), 1);
        ::close(ready[0]);
        if (c.first != 0) {
            ASSERT_EQ(::kill(pid, c.first), 0);
        }
        if (c.second != 0) {
            // The first one taken before the second comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ASSERT_EQ(::kill(pid, c.second), 0);
        }
        int status = 0;
        ASSERT_EQ(qvtest::waitChild(pid, &status, std::chrono::seconds(10)), pid) << "the program did not end";
        if (c.signalled != 0) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signalled) << strsignal(WTERMSIG(status));
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
            EXPECT_EQ(WEXITSTATUS(status), 7);
        }
    }
}
