// The loader on the shared driver: its progress bar runs in game time, so a
// screen switch costs the same frames whatever the machine does meanwhile,
// and game/disable_loader still turns it off.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/Loop.h"
#include "shell/LoadProgress.h"
#include "shell/MainLoop.h"
#include "shell/ResourceLoader.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace {

struct sSwitch {
    UInt frames = 0;
    double seconds = 0;
    bool sawProgress = false;
};

// Frames from the start until the main menu exists.
sSwitch untilMainMenu(qvtest::GameDriver& _game) {
    sSwitch result;
    _game.start();
    const UInt first = _game.frames();
    const double start = _game.gameTime();
    EXPECT_TRUE(_game.until(
        [&] {
            cResourceLoader* loader = cMainLoop::getInstance()->getResourceLoader();
            if (loader && loader->getProgress()) result.sawProgress = true;
            return cMainLoop::getInstance()->getLoop() != nullptr;
        },
        20, "the main menu"));
    result.frames = _game.frames() - first;
    result.seconds = _game.gameTime() - start;
    _game.stop();
    return result;
}

TEST(LoaderGameTime, TheBarTakesItsTimeInGameTimeWhateverTheFrameTime) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    for (Float frame : {0.02f, 0.05f}) {
        SCOPED_TRACE(frame);
        qvtest::GameDriver::sOptions options;
        options.frameSeconds = frame;
        qvtest::GameDriver game(options);
        const sSwitch first = untilMainMenu(game);
        EXPECT_TRUE(first.sawProgress);
        // The whole bar, then its fade: at least the bar time, not much more.
        EXPECT_GE(first.seconds, cResourceLoader::SCREEN_BAR_TIME - 0.001);
        EXPECT_LE(first.seconds, cResourceLoader::SCREEN_BAR_TIME + 2);
        // The same again: the same frames.
        const sSwitch second = untilMainMenu(game);
        EXPECT_EQ(second.frames, first.frames);
    }
}

TEST(LoaderGameTime, DisabledLoaderShowsNoBar) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    std::ifstream in(qvtest::GameDriver::builtData() / "sys" / "constants.xml", std::ios::binary);
    std::string constants((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = constants.find("disable_loader=\"0\"");
    ASSERT_NE(at, std::string::npos);
    constants.replace(at, 18, "disable_loader=\"1\"");

    qvtest::GameDriver::sOptions options;
    options.files["sys/constants.xml"] = constants;
    qvtest::GameDriver game(options);
    const sSwitch result = untilMainMenu(game);
    EXPECT_FALSE(result.sawProgress);
    EXPECT_LE(result.frames, 3u);
}

}  // namespace
