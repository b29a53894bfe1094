// The game on the demo data in a real window under the virtual display: the
// progress screen read back from the OpenGL device (on the shared driver's
// clock), and the game program
// ended by a close request. Skipped without a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/ResourceLoader.h"
#include "ShellFixtures.h"
#include "Ui/ProgressFloat.h"
#include "graphics/Graphics.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/graphics/GLDevice.h"
#include "platform/image/Image.h"
#include "platform/instance/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/window/Window.h"
#include "shell/LoadProgress.h"
#include "shell/MainLoop.h"
#include "shell/WinMain.h"
#include "support/ChildProcess.h"
#include "support/CursorWindow.h"
#include "support/GameDriver.h"
#include "support/SdlTestSupport.h"
#include "support/TempDir.h"
#include "support/WindowTestSupport.h"
#include "system/ErrorTrace.h"
#include "support/OwnDisplay.h"
#include "support/Unavailable.h"

// Mesa's driver and the desktop bus keep a few allocations for the life of
// the process; leak checking would report them at exit.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libgallium\nleak:swrast_dri.so\nleak:libLLVM\n";
}

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// The folder of the built program: the data folder's parent.
fs::path programFolder() {
    const char* data = std::getenv("QV_DATA_DIR");
    return data ? fs::path(data).parent_path() : fs::path();
}

using qvtest::readImage;
using qvtest::samePixel;

}  // namespace

// The first frames of the game on the demo data: the progress screen of the
// main menu's load, its background and its bar, as the device drew them.
TEST(GameWindow, ProgressScreenIsDrawn) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    const fs::path program = programFolder();
    qvtest::prepareRealWindows();

    // The game's own window and the OpenGL device, on the driver's clock.
    qvtest::GameDriver::sOptions options;
    options.startLoop = 0;
    options.keepFocus = false;
    options.makeWindow = [] { return platform::createSdlWindow(); };
    options.makeGraphics = [] { return platform::gfx::createGLGraphicsSystem(); };
    qvtest::GameDriver game(options);
    if (std::string why; !game.tryStart(why)) QV_UNAVAILABLE() << "no game window: " << why;

    // Frames until the bar of the progress screen is half way.
    cLoadProgress* progress = nullptr;
    ASSERT_TRUE(game.until(
        [&] {
            cResourceLoader* loader = cResourceLoader::getInstance();
            progress = loader ? loader->getProgress() : nullptr;
            return progress && progress->getBar()->getCurrentValue() >= 50;
        },
        20, "the progress bar half way"));
    const Float edge = progress->getBar()->getLid()->getPosition().x;

    iLogic::getInstance()->drawProcess();
    std::vector<UInt> pixels;
    ASSERT_EQ(cGraphics::getInstance()->getDevice()->readBackBuffer({0, 0, 800, 600}, pixels), platform::gfx::kOk);
    ASSERT_EQ(pixels.size(), 800u * 600u);
    auto at = [&](int _x, int _y) { return pixels[static_cast<size_t>(_y) * 800 + static_cast<size_t>(_x)]; };

    // The background away from the bar and the runner.
    const platform::image::sImage background = readImage(program / "Data" / "Loader" / "background.png");
    ASSERT_EQ(background.width, 800u);
    for (auto [x, y] : {std::pair{40, 40}, {400, 150}, {760, 300}, {100, 560}, {700, 580}})
        EXPECT_TRUE(samePixel(at(x, y), background.pixels[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)]))
            << x << "," << y;
    // The filled part of the bar, left of its moving edge.
    const platform::image::sImage bar = readImage(program / "Data" / "Loader" / "bar.png");
    ASSERT_EQ(bar.width, 400u);
    const int x = 200 + static_cast<int>((edge - 200) / 2);
    EXPECT_TRUE(samePixel(at(x, 512), bar.pixels[12 * 400 + static_cast<size_t>(x - 200)])) << x;

    // A close request ends the loop; the settings are written on the way out.
    platform::window().requestClose();
    bool quit = false;
    for (int i = 0; i < 1000 && !quit; ++i) quit = !game.step();
    EXPECT_TRUE(quit);
    game.stop();
    EXPECT_TRUE(fs::exists(game.commonRoot() / "Quorvin Farm" / "sys" / "settings.xml"));
    EXPECT_TRUE(game.messageBoxes().boxes().empty());
}

// The game program itself: started on the demo data, asked to close by the
// signal the window layer turns into a close request, it ends with exit code
// 0 and writes its settings.
TEST(GameProcess, EndsOnCloseRequestWithItsSettingsWritten) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    const fs::path program = programFolder() / "quorvin";
    if (!fs::exists(program)) QV_UNAVAILABLE() << "no game program";

    qvtest::TempDir root;
    const fs::path share = root.path() / "share";
    const fs::path runtime = root.path() / "run";
    fs::create_directories(share);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    qvtest::sProgramStart run;
    run.program = program;
    run.folder = root.path();
    run.environment = {"XDG_DATA_HOME=" + share.string(),
                       // A private runtime folder: another copy of the game
                       // on this machine must not take the single-instance lock.
                       "XDG_RUNTIME_DIR=" + runtime.string(),
                       // The program's own leak report would count the GL
                       // driver's memory.
                       "ASAN_OPTIONS=detect_leaks=0", "SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=0",
                       "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    std::string why;
    const pid_t pid = qvtest::startProgram(run, why);
    ASSERT_GT(pid, 0) << why;

    // The game is up once it holds its single-instance lock; its window comes
    // right after, and the progress screen then runs for seconds.
    const auto start = std::chrono::steady_clock::now();
    auto waited = [&] { return std::chrono::steady_clock::now() - start; };
    int status = 0;
    bool ended = false;
    while (!ended && fs::is_empty(runtime) && waited() < std::chrono::seconds(30)) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    EXPECT_FALSE(ended) << "the game ended before the close request";
    if (!ended) {
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        const auto left = std::chrono::seconds(90) - std::chrono::duration_cast<std::chrono::seconds>(waited());
        if (qvtest::waitChild(pid, &status, left) != pid) FAIL() << "the game did not end after the close request";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const fs::path settings = share / "Quorvin Farm" / "sys" / "settings.xml";
    EXPECT_TRUE(fs::exists(settings));
}
