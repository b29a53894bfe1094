/*
 * Checks the folders platform::paths() reports: where the program lies, the per-user data and
 * cache roots, and a fixed replacement set for tests. The roots must follow the environment at the
 * time of the call, since the tests change it between calls in one process. The case without any
 * home runs in forked children, which report back through their exit codes.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/paths/Paths.h"
#include "support/ScopedEnv.h"
#include "support/Unavailable.h"

TEST(Paths, ExecutableFolderHoldsTheTestProgram) {
    const std::string folder = platform::paths().executableFolder();
    // Stops here on an empty string, for which back() and front() below are undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
}

// An absolute XDG value wins; an empty, relative or unset one falls back to HOME plus the default
// subfolder. The result ends in exactly one slash: "/tmp/xdg" and "/tmp/xdg/" both give
// "/tmp/xdg/".
TEST(Paths, UserFolderRootsFollowXdgRules) {
    struct Case {
        const char* variable;  // XDG_DATA_HOME: the common folder's root; XDG_CACHE_HOME: the cache's
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", "/tmp/xdg", "/home/u", "/tmp/xdg/"},
        {"XDG_DATA_HOME", "/tmp/xdg/", "/home/u", "/tmp/xdg/"},
        {"XDG_DATA_HOME", "relative/xdg", "/home/u", "/home/u/.local/share/"},  // relative values are ignored
        {"XDG_DATA_HOME", "", "/home/u", "/home/u/.local/share/"},
        {"XDG_DATA_HOME", nullptr, "/home/u/", "/home/u/.local/share/"},
        {"XDG_CACHE_HOME", "/tmp/cache", "/home/u", "/tmp/cache/"},
        {"XDG_CACHE_HOME", "relative/cache", "/home/u", "/home/u/.cache/"},
        {"XDG_CACHE_HOME", nullptr, "/home/u/", "/home/u/.cache/"},
        // Bytes that are no UTF-8 (a Latin-1 folder name) come as they are.
        {"XDG_DATA_HOME", "/tmp/dat\xE9", "/home/u", "/tmp/dat\xE9/"},
        {"XDG_DATA_HOME", nullptr, "/home/h\xE9me", "/home/h\xE9me/.local/share/"},
        {"XDG_CACHE_HOME", "/tmp/c\xE9", "/home/u", "/tmp/c\xE9/"},
        {"XDG_CACHE_HOME", nullptr, "/home/h\xE9me", "/home/h\xE9me/.cache/"},
    };
    for (const auto& c : cases) {
        qvtest::cScopedEnv xdg(c.variable, c.xdg);
        qvtest::cScopedEnv home("HOME", c.home);
        const bool data = std::string(c.variable) == "XDG_DATA_HOME";
        EXPECT_EQ(data ? platform::paths().commonFolderRoot() : platform::paths().cacheFolderRoot(), c.expected)
            << c.variable << "=" << (c.xdg ? c.xdg : "(unset)");
    }
}

// A user the system names no home for (no passwd entry), whose HOME names
// none either (unset, empty, relative): no per-user root at all, never one
// made from the current folder. Run in a child that becomes such a user.
TEST(Paths, WithoutAHomeThereIsNoUserFolderRoot) {
    if (::geteuid() != 0) QV_UNAVAILABLE() << "needs root to become a user without a passwd entry";
    // Searches upwards for an id without a passwd entry: if 54321 is taken, 54322 is tried next.
    // The bound ends the search at 60000, and the ASSERT then catches an id that is still taken.
    uid_t uid = 54321;
    while (::getpwuid(uid) && uid < 60000) ++uid;
    ASSERT_EQ(::getpwuid(uid), nullptr) << "no free user id";
    const char* homes[] = {nullptr, "", "home", "./home"};
    for (const char* home : homes) {
        SCOPED_TRACE(home ? std::string("HOME=") + home : std::string("HOME unset"));
        qvtest::cScopedEnv data("XDG_DATA_HOME", nullptr);
        qvtest::cScopedEnv cache("XDG_CACHE_HOME", nullptr);
        qvtest::cScopedEnv homeVariable("HOME", home);
        // A child per HOME value, because root cannot be regained after setuid() and the test
        // process must keep it for the next round.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: once setuid() has given up root, changing it would be refused.
            // _exit() leaves without running the exit handlers or flushing the buffers copied from
            // the parent.
            if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
            const bool none = platform::paths().commonFolderRoot().empty() &&
                              platform::paths().cacheFolderRoot().empty();
            ::_exit(none ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code means something only after a normal exit; a child killed by a signal fails
        // here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not become the user";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a root was named without a home";
    }
}

TEST(Paths, FixedBackendForTests) {
    platform::setPaths(std::make_unique<platform::cFixedPaths>("/exe/", "/data/"));
    // EXPECT rather than ASSERT lets a mismatch still reach the reset below, without which the
    // fixed folders would stay for later tests.
    EXPECT_EQ(platform::paths().executableFolder(), "/exe/");
    EXPECT_EQ(platform::paths().commonFolderRoot(), "/data/");
    platform::setPaths(nullptr);
    EXPECT_NE(platform::paths().executableFolder(), "/exe/");
}
