// The software rasteriser's threads: where the threads it would start cannot
// all be made now, it is asked to use none (it would otherwise wait for ever
// on the one it could not make), unless the user chose a count.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/graphics/GLDevice.h"
#include "platform/thread/ThreadStart.h"
#include "support/ScopedEnv.h"

namespace {

// The variable's value for the life of the object (none: unset), put back
// as it was after.
class cRasteriserThreads {
public:
    explicit cRasteriserThreads(const char* _value) : m_env(kName, _value) {}
    static std::optional<std::string> now() {
        const char* value = std::getenv(kName);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

private:
    static constexpr const char* kName = "LP_NUM_THREADS";
    qvtest::cScopedEnv m_env;
};

TEST(RasteriserThreads, WhereTheyCannotAllBeMadeNoneAreAskedFor) {
    const struct {
        const char* what;
        const char* chosen;  // the user's count, or none
        int refusedAfter;    // starts made before one is refused; -1: none refused
        bool asked;
        std::optional<std::string> after;
    } cases[] = {
        {"all can be made", nullptr, -1, false, std::nullopt},
        {"the first is refused", nullptr, 0, true, "0"},
        {"the third is refused", nullptr, 2, true, "0"},
        {"the user chose a count", "3", 0, false, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cRasteriserThreads variable(c.chosen);
        if (c.refusedAfter >= 0) platform::failThreadStarts(1, EAGAIN, c.refusedAfter);
        EXPECT_EQ(platform::gfx::fitRasteriserToThreads(), c.asked);
        platform::failThreadStarts(0);
        EXPECT_EQ(cRasteriserThreads::now(), c.after);
    }
}

}  // namespace
