// The game on the demo data in a real window under the virtual display:
// the logo, the main menu reached by skipping the splash images, Exit and
// yes closing the game. The logo and the menu are read back from the
// OpenGL device and compared with the demo pictures where they should be.
// Keys and mouse buttons are injected; the cursor is placed through the
// window. Skipped without a display or without the demo data.
#include <gtest/gtest.h>

#include <chrono>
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

// Keeps the video subsystem up until the process ends (see the renderer's
// window tests).
platform::gfx::iGraphicsSystem* g_videoKeeper = nullptr;

// The real window with the cursor where the test puts it: the virtual
// display has no pointer that a test could move.
class cCursorWindow : public platform::iWindow {
public:
    explicit cCursorWindow(std::unique_ptr<platform::iWindow> _real) : m_real(std::move(_real)) {}

    bool create(const platform::sWindowCreate& p) override { return m_real->create(p); }
    void destroy() override { m_real->destroy(); }
    bool exists() const override { return m_real->exists(); }
    std::string errorText() const override { return m_real->errorText(); }
    void* nativeHandle() const override { return m_real->nativeHandle(); }
    void setTitle(const std::string& t) override { m_real->setTitle(t); }
    void setIcon(const std::uint32_t* argb, int w, int h) override { m_real->setIcon(argb, w, h); }
    void show() override { m_real->show(); }
    void hide() override { m_real->hide(); }
    void minimize() override { m_real->minimize(); }
    void restore() override { m_real->restore(); }
    void raise() override { m_real->raise(); }
    bool isVisible() const override { return m_real->isVisible(); }
    bool isMinimized() const override { return m_real->isMinimized(); }
    void setClientSize(platform::sSize s) override { m_real->setClientSize(s); }
    platform::sSize clientSize() const override { return m_real->clientSize(); }
    void setPosition(platform::sPoint p) override { m_real->setPosition(p); }
    platform::sPoint position() const override { return m_real->position(); }
    platform::sFrameExtents frameExtents() const override { return m_real->frameExtents(); }
    void setFullscreen(bool on) override { m_real->setFullscreen(on); }
    bool isFullscreen() const override { return m_real->isFullscreen(); }
    platform::sRect desktopBounds() const override { return m_real->desktopBounds(); }
    platform::sRect workArea() const override { return m_real->workArea(); }
    platform::tCursor arrowCursor() override { return m_real->arrowCursor(); }
    platform::tCursor createCursor(const std::uint32_t* argb, int w, int h, int x, int y) override {
        return m_real->createCursor(argb, w, h, x, y);
    }
    void destroyCursor(platform::tCursor c) override { m_real->destroyCursor(c); }
    void setCursor(platform::tCursor c) override { m_real->setCursor(c); }
    platform::tCursor cursor() const override { return m_real->cursor(); }
    void showCursor(bool s) override { m_real->showCursor(s); }
    platform::sPoint cursorPosition() const override { return m_cursor; }

    platform::sPoint m_cursor;

protected:
    bool pollMessage(platform::sWindowMessage& out) override { return m_real->peekMessage(out); }

private:
    std::unique_ptr<platform::iWindow> m_real;
};

using qvtest::ProcessState;
using qvtest::readImage;
using qvtest::samePixel;

class MenuWindowTest : public ::testing::Test {
protected:
    // One frame as the engine runs it when its queue is empty; false once
    // the quit message came. The test has a display of its own: every
    // message, focus changes included, goes where the engine sends it.
    bool frame() {
        platform::sWindowMessage message;
        while (platform::window().peekMessage(message)) {
            if (message.type == platform::eWindowMessage::Quit) return false;
            cEngine::windowProc(message);
        }
        iLogic::getInstance()->process();
        onEngineFrame(nullptr);
        return true;
    }
    // Frames until the condition holds; false when the game quit or the
    // time ran out first.
    bool until(const std::function<bool()>& _done, int _seconds = 60) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(_seconds);
        while (std::chrono::steady_clock::now() < limit) {
            if (_done()) return true;
            if (!frame()) return false;
        }
        return _done();
    }
    void key(std::uint8_t _dik) {
        m_input->key(_dik, true);
        frame();
        m_input->key(_dik, false);
        frame();
    }
    // The frame as the device drew it, 800 x 600 packed ARGB.
    std::vector<UInt> screenshot() {
        iLogic::getInstance()->drawProcess();
        std::vector<UInt> pixels;
        EXPECT_EQ(cGraphics::getInstance()->getDevice()->readBackBuffer({0, 0, 800, 600}, pixels),
                  platform::gfx::kOk);
        return pixels;
    }

    platform::cFakeInputSystem* m_input = nullptr;
    cCursorWindow* m_window = nullptr;
};

TEST_F(MenuWindowTest, LogoThenMainMenuThenExitAndYesCloseTheGame) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    const char* dataDir = std::getenv("QV_DATA_DIR");
    const fs::path program = dataDir ? fs::path(dataDir).parent_path() : fs::path();
    const fs::path data = program / "Data";
    if (!fs::exists(data / "MainMenu" / "MainMenu.xml") || !fs::exists(data / "logo" / "logo.jpg"))
        QV_UNAVAILABLE() << "no demo data";
    qvtest::avoidSessionBusAutolaunch();
    setenv("LP_NUM_THREADS", "0", 0);

    ProcessState state;
    qvtest::TempDir root;
    const fs::path share = root.path() / "share";
    // A player from an earlier run, so the main screen shows with its name.
    fs::create_directories(share / "Quorvin Farm" / "profiles");
    std::ofstream(share / "Quorvin Farm" / "profiles" / "profiles.xml")
        << "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>";
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    fs::current_path(root.path());  // logs land here
    platform::setPaths(std::make_unique<platform::cFixedPaths>(program.string() + "/", share.string() + "/",
                                                               "quorvin"));
    platform::setSingleInstance(std::make_unique<platform::cFakeSingleInstance>());
    platform::setSoundLibrary(std::make_unique<platform::cNullSoundLibrary>());
    auto input = std::make_unique<platform::cFakeInputSystem>();
    m_input = input.get();
    platform::setInputSystem(std::move(input));
    qvtest::RecordedDialogs dialogs;
    if (!g_videoKeeper) g_videoKeeper = platform::gfx::createGLGraphicsSystem().release();
    auto window = std::make_unique<cCursorWindow>(platform::createSdlWindow());
    m_window = window.get();
    platform::setWindow(std::move(window));
    platform::gfx::setGraphicsSystem(platform::gfx::createGLGraphicsSystem());
    cGraphics::registerFactory();

    sContext context;
    context.m_dataFolder = "Data";
    try {
        createEngine(context);
        cMainLoop::create(0);
    } catch (const std::string& _text) {
        shutdownGame();
        QV_UNAVAILABLE() << "no game window: " << _text;
    }
    // A failed assertion leaves the test here: the game ends all the same,
    // its loader's worker with it.
    struct sShutdown {
        bool done = false;
        ~sShutdown() {
            if (!done) shutdownGame();
        }
    } shutdown;

    // The first image, fully faded in (2 s after it was set).
    ASSERT_TRUE(until([] { return cLogo::getInstance() && cLogo::getInstance()->getPicture().getAlpha() >= 1.0f; }));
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
    for (int i = 0; i < 3; ++i) key(platform::dik::Space);
    // The third image had just been set: its fade-out may be over already.
    ASSERT_TRUE(!cLogo::getInstance() || cLogo::getInstance()->isLoopFinished());
    ASSERT_TRUE(until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }));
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
            EXPECT_TRUE(samePixel(at(x, y), board.pixels[static_cast<size_t>(y - 77) * 240 + static_cast<size_t>(x - 280)]))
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
    key(platform::dik::Escape);
    cYesNoExitPanel& panel = menu.getExitPanel();
    ASSERT_TRUE(panel.isVisible());
    ASSERT_TRUE(until([&] { return panel.isIdle() && panel.getYesButton().getPosition() == panel.getYesHome(); }));

    // Yes, clicked where it rests: the menu closes and so does the game.
    const Vector2 yes = panel.getYesHome();
    m_window->m_cursor = platform::sPoint{static_cast<int>(yes.x), static_cast<int>(yes.y)};
    m_input->mouseMove(1, 0);
    frame();
    EXPECT_EQ(panel.getYesButton().getState(), BUTTON_HOVER);
    m_input->mouseButton(0, true);
    frame();
    m_input->mouseButton(0, false);
    frame();
    EXPECT_TRUE(menu.isLoopFinished());
    EXPECT_EQ(menu.getLoopResult(), 3);
    bool quit = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!quit && std::chrono::steady_clock::now() < limit) quit = !frame();
    EXPECT_TRUE(quit) << "the game did not close";
    shutdown.done = true;
    shutdownGame();
    EXPECT_TRUE(dialogs.boxes->boxes().empty());
}

}  // namespace
