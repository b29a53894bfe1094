#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/paths/Paths.h"

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace

TEST(Paths, ExecutableFolderHoldsTheTestProgram) {
    const std::string folder = platform::paths().executableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
}

TEST(Paths, CommonFolderRootFollowsXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/tmp/xdg", "/home/u", "/tmp/xdg/"},
        {"/tmp/xdg/", "/home/u", "/tmp/xdg/"},
        {"relative/xdg", "/home/u", "/home/u/.local/share/"},  // relative values are ignored
        {"", "/home/u", "/home/u/.local/share/"},
        {nullptr, "/home/u/", "/home/u/.local/share/"},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(platform::paths().commonFolderRoot(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(Paths, FixedBackendForTests) {
    platform::setPaths(std::make_unique<platform::cFixedPaths>("/exe/", "/data/"));
    EXPECT_EQ(platform::paths().executableFolder(), "/exe/");
    EXPECT_EQ(platform::paths().commonFolderRoot(), "/data/");
    platform::setPaths(nullptr);
    EXPECT_NE(platform::paths().executableFolder(), "/exe/");
}
