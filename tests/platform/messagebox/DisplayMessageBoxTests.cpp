// The dialog backend of the message box: installed only with a display, and a
// box that cannot be shown still reaches standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "platform/messagebox/MessageBox.h"
#include "support/OwnDisplay.h"
#include "support/ScopedEnv.h"
#include "support/Unavailable.h"

namespace {

TEST(DisplayMessageBox, WithoutADisplayTheCurrentBackendStays) {
    qvtest::cScopedEnv display("DISPLAY", nullptr);
    qvtest::cScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    auto recording = std::make_unique<platform::cRecordingMessageBox>();
    auto* boxes = recording.get();
    platform::setMessageBox(std::move(recording));
    EXPECT_FALSE(platform::displayAvailable());
    EXPECT_FALSE(platform::installDisplayMessageBox());
    platform::messageBox().show({"Error", "trace", platform::eMessageIcon::Warning});
    EXPECT_EQ(boxes->boxes().size(), 1u);
    platform::setMessageBox(nullptr);
}

TEST(DisplayMessageBox, ABoxThatCannotBeShownGoesToStandardError) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        // A display that does not answer: the dialog fails.
        ::setenv("DISPLAY", ":4242", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        if (!platform::installDisplayMessageBox()) ::_exit(2);
        platform::messageBox().show({"Error", "Error code 00002a. \xE9", platform::eMessageIcon::Warning});
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string err;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(qvtest::waitChild(pid, &status), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(err.find("[Error] Error code 00002a. \xE9"), std::string::npos) << err;
}

TEST(DisplayMessageBox, ShowsAModalDialogOnTheDisplay) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing can press OK here: the box waits until the test ends it,
        // with every process the dialog may have started (hence a group of
        // its own), none of them holding the test's output open.
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (!platform::installDisplayMessageBox()) ::_exit(2);
        platform::messageBox().show(
            {"Error", "Something failed.\nvoid cEngine::process()", platform::eMessageIcon::Warning});
        ::_exit(3);  // the box went away (or was never shown)
    }
    ASSERT_GT(pid, 0);
    ::setpgid(pid, pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    ::kill(-pid, SIGKILL);
    if (done == 0) ::waitpid(pid, &status, 0);
    EXPECT_EQ(done, 0) << "the box did not stay up; exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// A dialog's lines are broken to fit the screen: at the last blank, "/" or
// "\\" within the width, else at the width; lines that fit and the line
// breaks of the text stay; characters count, not bytes.
TEST(DisplayMessageBox, LongLinesAreBrokenToFitTheScreen) {
    const struct {
        const char* what;
        std::string text;
        std::size_t columns;
        std::string expected;
    } cases[] = {
        {"fits", "Error code 00002a. Restart the game please.", 60, "Error code 00002a. Restart the game please."},
        {"at a blank", "one two three four", 9, "one two\nthree\nfour"},
        {"at a slash", "/home/ann/.local/share/game", 12, "/home/ann/\n.local/\nshare/game"},
        {"no break at all", "abcdefghij", 4, "abcd\nefgh\nij"},
        {"line breaks stay", "a b\n\nc d e", 3, "a b\n\nc d\ne"},
        {"characters, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9", 4,
         "\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::wrapLines(c.text, c.columns), c.expected);
    }
    // On a 1024-pixel screen a line of the box (9 pixels a character at
    // most, margins counted) stays within the screen.
    EXPECT_LE(platform::dialogColumns(1024) * 9 + 160, 1024u);
    EXPECT_GE(platform::dialogColumns(1024), 80u);
    EXPECT_EQ(platform::dialogColumns(300), 40u);
}

}  // namespace
