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

// An idle wait of the real clock goes to the event waiter while one is set
// (the window service's: it returns when an event comes); without one it
// is a sleep.
TEST(Clock, SystemClockIdlesWithTheEventWaiter) {
    static std::vector<std::uint32_t> waits;
    waits.clear();
    platform::setEventWaiter([](std::uint32_t ms) { waits.push_back(ms); });
    auto& c = platform::clock();
    const std::uint32_t a = c.milliseconds();
    c.idle(40);
    EXPECT_EQ(waits, std::vector<std::uint32_t>{40});
    EXPECT_LT(c.milliseconds() - a, 40u) << "the waiter, not a sleep, decides how long";
    platform::setEventWaiter(nullptr);
    c.idle(5);
    EXPECT_EQ(waits.size(), 1u);
    EXPECT_GE(c.milliseconds() - a, 5u);
}
