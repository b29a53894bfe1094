// The shared driver itself: game time by frames, waits that fail with what
// they waited for, registry lookups, the null device's log kept only when
// asked for.
#include <gtest/gtest.h>

#include "Common/Loop.h"
#include "platform/graphics/NullDevice.h"
#include "Storage.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace {

struct sTracked {
    explicit sTracked(int _id) : id(_id) { cRegistry<sTracked>::add(this); }
    ~sTracked() { cRegistry<sTracked>::remove(this); }
    int id;
};

TEST(GameDriver, FramesAreGameTimeAndWaitsNameWhatTheyWaitedFor) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    qvtest::GameDriver::sOptions options;
    options.frameSeconds = 0.025f;
    qvtest::GameDriver game(options);
    game.start();
    EXPECT_EQ(game.loopId(), LOOP_MAIN_MENU);

    const UInt frames = game.frames();
    const std::uint32_t clock = game.clock().milliseconds();
    ASSERT_TRUE(game.runFor(1.0f));
    EXPECT_EQ(game.frames() - frames, 40u);
    // The clock moved by the frames and by whatever the game slept.
    EXPECT_GE(game.clock().milliseconds() - clock, 1000u);

    const ::testing::AssertionResult waited = game.until([] { return false; }, 0.5f, "a thing that never comes");
    EXPECT_FALSE(waited);
    EXPECT_STREQ(waited.message(), "waited 0.5 s of game time (20 frames) for a thing that never comes; screen 2");

    int calls = 0;
    EXPECT_TRUE(game.until([&] { return ++calls == 3; }, 1, "the third frame"));
    EXPECT_EQ(calls, 3);
    game.stop();
    EXPECT_EQ(game.loopId(), 0);
}

// The null device under the driver counts every frame's calls; it keeps the
// calls themselves only for a test that asks: a long run (the fuzz targets
// play thousands of levels in one process) would otherwise grow with every
// draw until it ran out of memory.
TEST(GameDriver, TheNullDeviceKeepsItsLogOfCallsOnlyWhenAskedTo) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "log asked for" : "by default");
        qvtest::GameDriver::sOptions options;
        options.recordDeviceCalls = asked;
        qvtest::GameDriver game(options);
        game.start();
        platform::gfx::cNullDevice* device = game.device();
        ASSERT_NE(device, nullptr);
        const platform::gfx::sNullCounters before = device->counters();
        ASSERT_TRUE(game.runFor(0.5f));
        const platform::gfx::sNullCounters after = device->counters();
        EXPECT_GT(after.drawCalls, before.drawCalls);
        EXPECT_GT(after.presents, before.presents);
        EXPECT_EQ(device->calls().empty(), !asked);
        EXPECT_EQ(device->draws().empty(), !asked);
        game.stop();
    }
}

TEST(GameDriver, FindsLiveObjectsThroughTheirRegistry) {
    sTracked a(1), b(2);
    {
        sTracked c(3);
        EXPECT_EQ(qvtest::GameDriver::live<sTracked>().size(), 3u);
    }
    EXPECT_EQ(qvtest::GameDriver::live<sTracked>().size(), 2u);
    sTracked* found = qvtest::GameDriver::find<sTracked>([](const sTracked& _t) { return _t.id == 2; });
    EXPECT_EQ(found, &b);
    EXPECT_EQ(qvtest::GameDriver::find<sTracked>([](const sTracked& _t) { return _t.id == 3; }), nullptr);
    EXPECT_NE(qvtest::GameDriver::find<sTracked>(), nullptr);
}

}  // namespace
