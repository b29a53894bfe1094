// The game on the demo data in a real window under the virtual display, on
// the shared driver's clock: the logo, the main menu reached by skipping the
// splash images, Exit and yes closing the game. The logo and the menu are read back from the
// OpenGL device and compared with the demo pictures where they should be.
// Keys and mouse buttons are injected; the cursor is placed through the
// window. Skipped without a display or without the demo data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MainMenu/Logo.h"
#include "MainMenu/MainMenu.h"
#include "graphics/Graphics.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/graphics/GLDevice.h"
#include "platform/image/Image.h"
#include "platform/input/DikCodes.h"
#include "platform/input/FakeInput.h"
#include "platform/instance/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "support/CursorWindow.h"
#include "support/GameDriver.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/window/Window.h"
#include "shell/MainLoop.h"
#include "shell/ShellFixtures.h"
#include "shell/WinMain.h"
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

using qvtest::cCursorWindow;

using qvtest::readImage;
using qvtest::samePixel;

// The frame as the device drew it, 800 x 600 packed ARGB.
std::vector<UInt> screenshot() {
    iLogic::getInstance()->drawProcess();
    std::vector<UInt> pixels;
    EXPECT_EQ(cGraphics::getInstance()->getDevice()->readBackBuffer({0, 0, 800, 600}, pixels), platform::gfx::kOk);
    return pixels;
}

// The game in its own window on the OpenGL device, with a player from an
// earlier run, so the main screen shows with its name.
qvtest::GameDriver::sOptions playerInRealWindow(cCursorWindow*& _window) {
    qvtest::GameDriver::sOptions options;
    options.keepFocus = false;
    options.commonFiles["profiles/profiles.xml"] =
        "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>";
    qvtest::useRealWindow(options, _window);
    return options;
}

TEST(MenuWindowTest, LogoThenMainMenuThenExitAndYesCloseTheGame) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    const fs::path data = qvtest::GameDriver::builtData();
    qvtest::prepareRealWindows();

    // The game's own window and the OpenGL device, on the driver's clock.
    cCursorWindow* window = nullptr;
    qvtest::GameDriver::sOptions options = playerInRealWindow(window);
    options.startLoop = 0;  // the logo first
    qvtest::GameDriver game(options);
    if (std::string why; !game.tryStart(why)) QV_UNAVAILABLE() << "no game window: " << why;

    // The first image, fully faded in (2 s after it was set).
    ASSERT_TRUE(game.until([] { return cLogo::getInstance() && cLogo::getInstance()->getPicture().getAlpha() >= 1.0f; },
                           20, "the first logo picture"));
    ASSERT_EQ(cLogo::getInstance()->getPicture().getPictureName(), "logo/logo.jpg");
    {
        const std::vector<UInt> pixels = screenshot();
        ASSERT_EQ(pixels.size(), 800u * 600u);
        const platform::image::sImage logo = readImage(data / "logo" / "logo.jpg");
        ASSERT_EQ(logo.width, 800u);
        ASSERT_EQ(logo.height, 600u);
        // The picture covers the whole screen, centred.
        for (auto [x, y] : {std::pair{400, 300}, {40, 40}, {760, 40}, {40, 560}, {760, 560}, {400, 200}, {250, 450}})
            EXPECT_TRUE(samePixel(pixels[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)],
                                  logo.pixels[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)]))
                << "logo at " << x << "," << y;
    }

    // Each press skips one image; after the third the logo fades out and the
    // switcher loads the main menu.
    for (int i = 0; i < 3; ++i) game.key(platform::dik::Space);
    // The third image had just been set: its fade-out may be over already.
    ASSERT_TRUE(!cLogo::getInstance() || cLogo::getInstance()->isLoopFinished());
    ASSERT_TRUE(
        game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, 20, "the main menu"));
    cMainMenu& menu = *cMainMenu::getInstance();
    ASSERT_TRUE(menu.getMainScreen().isVisible());
    EXPECT_EQ(menu.getMainScreen().getUserNameText().getText(), u"Ann");
    {
        const std::vector<UInt> pixels = screenshot();
        ASSERT_EQ(pixels.size(), 800u * 600u);
        auto at = [&](int _x, int _y) { return pixels[static_cast<size_t>(_y) * 800 + static_cast<size_t>(_x)]; };
        // The backdrop where nothing covers it.
        const platform::image::sImage back = readImage(data / "MainMenu" / "background.png");
        ASSERT_EQ(back.width, 800u);
        for (auto [x, y] : {std::pair{40, 40}, {600, 200}, {200, 120}, {560, 300}})
            EXPECT_TRUE(samePixel(at(x, y), back.pixels[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)]))
                << "backdrop at " << x << "," << y;
        // The board of the page: 240 x 470 around (400, 312).
        const platform::image::sImage board = readImage(data / "MainMenu" / "menu_panel.png");
        ASSERT_EQ(board.width, 240u);
        for (auto [x, y] : {std::pair{295, 300}, {505, 200}, {300, 520}})
            EXPECT_TRUE(
                samePixel(at(x, y), board.pixels[static_cast<size_t>(y - 77) * 240 + static_cast<size_t>(x - 280)]))
                << "board at " << x << "," << y;
        // Play at the top of the column and Exit at its foot, in their
        // normal look (the first column of the button picture).
        const platform::image::sImage button = readImage(data / "Common" / "button.png");
        ASSERT_EQ(button.width, 640u);
        for (auto [x, y] : {std::pair{335, 160}, {465, 150}, {335, 490}, {465, 500}}) {
            const int centreY = y < 300 ? 160 : 490;
            const size_t bx = static_cast<size_t>(x - 320), by = static_cast<size_t>(y - (centreY - 24));
            EXPECT_TRUE(samePixel(at(x, y), button.pixels[by * 640 + bx])) << "button at " << x << "," << y;
        }
    }

    // Exit asks; the quit question drops in and settles.
    game.key(platform::dik::Escape);
    cYesNoExitPanel& panel = menu.getExitPanel();
    ASSERT_TRUE(panel.isVisible());
    ASSERT_TRUE(game.until([&] { return panel.isIdle() && panel.getYesButton().getPosition() == panel.getYesHome(); },
                           10, "the exit question at rest"));

    // Yes, clicked where it rests: the menu closes and so does the game.
    game.click(panel.getYesButton());
    EXPECT_TRUE(menu.isLoopFinished());
    EXPECT_EQ(menu.getLoopResult(), 3);
    bool quit = false;
    for (int i = 0; i < 1000 && !quit; ++i) quit = !game.step();
    EXPECT_TRUE(quit) << "the game did not close";
    game.stop();
    EXPECT_TRUE(game.messageBoxes().boxes().empty());
}

// The idle main menu on the OpenGL device: its waves and houses change a
// little of the screen at a time, and those frames are drawn only where
// they change, over the last. The screen then holds exactly what the same
// frame drawn whole gives.
TEST(MenuWindowPartTest, TheIdleMenuDrawnInPartsReadsAsTheFrameDrawnWhole) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    qvtest::prepareRealWindows();
    cCursorWindow* window = nullptr;
    const qvtest::GameDriver::sOptions options = playerInRealWindow(window);
    qvtest::GameDriver game(options);
    if (std::string why; !game.tryStart(why)) QV_UNAVAILABLE() << "no game window: " << why;
    ASSERT_TRUE(
        game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, 20, "the main menu"));
    cGraphics* graphics = cGraphics::getInstance();
    ASSERT_NE(graphics, nullptr);
    ASSERT_TRUE(graphics->getDevice()->keepsDrawnFrame());
    const std::uint64_t parts = graphics->getPartFrameCount();
    ASSERT_TRUE(
        game.until([&] { return graphics->getPartFrameCount() - parts >= 10; }, 20, "ten frames drawn in part"));
    // A few frames on, wherever the last one stopped.
    game.step(7);

    std::vector<UInt> kept, whole;
    ASSERT_EQ(graphics->getDevice()->readBackBuffer({0, 0, 800, 600}, kept), platform::gfx::kOk);
    graphics->setRedrawSaving(false);
    iLogic::getInstance()->drawProcess();  // the same frame, nothing updated in between
    ASSERT_EQ(graphics->getDevice()->readBackBuffer({0, 0, 800, 600}, whole), platform::gfx::kOk);
    graphics->setRedrawSaving(true);
    ASSERT_EQ(kept.size(), whole.size());
    size_t differing = 0;
    for (size_t i = 0; i < kept.size(); ++i) differing += kept[i] != whole[i];
    EXPECT_EQ(differing, 0u) << "pixels of the menu drawn in parts that differ from the frame drawn whole";
    game.stop();
}

}  // namespace
