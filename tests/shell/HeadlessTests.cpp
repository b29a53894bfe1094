// The headless switch of the program: which values of QV_HEADLESS ask for a
// headless run of how many frames, and which are refused.
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/Headless.h"

TEST(Headless, FrameCountFromTheVariable) {
    struct Case {
        const char* value;
        long frames;  // 0: no headless run; -1: refused
    };
    const Case cases[] = {
        {nullptr, 0}, {"", 0},     {"1", 1},   {"5000", 5000},    {"100000000", 100000000},     {"0", -1},
        {"-5", -1},   {"12x", -1}, {" 3", -1}, {"100000001", -1}, {"99999999999999999999", -1}, {"1.5", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.frames < 0) {
            EXPECT_THROW(headless::framesRequested(c.value), std::invalid_argument);
            continue;
        }
        const auto frames = headless::framesRequested(c.value);
        EXPECT_EQ(frames.has_value(), c.frames != 0);
        if (frames) {
            EXPECT_EQ(*frames, c.frames);
        }
    }
}
