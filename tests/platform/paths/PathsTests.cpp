#include <gtest/gtest.h>

#include <string>

#include "platform/paths/Paths.h"
#include "support/ScopedEnv.h"

TEST(Paths, ExecutableFolderHoldsTheTestProgram) {
    const std::string folder = platform::paths().executableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
}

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

TEST(Paths, FixedBackendForTests) {
    platform::setPaths(std::make_unique<platform::cFixedPaths>("/exe/", "/data/"));
    EXPECT_EQ(platform::paths().executableFolder(), "/exe/");
    EXPECT_EQ(platform::paths().commonFolderRoot(), "/data/");
    platform::setPaths(nullptr);
    EXPECT_NE(platform::paths().executableFolder(), "/exe/");
}
