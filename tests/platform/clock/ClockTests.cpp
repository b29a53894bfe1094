#include <gtest/gtest.h>

#include "platform/clock/Clock.h"

TEST(Clock, ManualClockWrapsAndRecordsSleeps) {
    platform::setClock(std::make_unique<platform::cManualClock>(0xFFFFFFF0u));
    auto& c = static_cast<platform::cManualClock&>(platform::clock());
    const std::uint32_t before = c.milliseconds();
    c.sleep(0x20);
    EXPECT_EQ(c.milliseconds() - before, 0x20u);
    EXPECT_LT(c.milliseconds(), before);
    EXPECT_EQ(c.sleeps(), std::vector<std::uint32_t>{0x20});
    platform::setClock(nullptr);
}

TEST(Clock, SystemClockMoves) {
    auto& c = platform::clock();
    const std::uint32_t a = c.milliseconds();
    c.sleep(5);
    EXPECT_GE(c.milliseconds() - a, 5u);
}
