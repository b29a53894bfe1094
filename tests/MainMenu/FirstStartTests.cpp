// The game on the demo data, from its engine and screen switcher to the
// renderer (over the recording graphics device), with a test window that
// takes typed characters and the cursor and fake input devices for keys and
// buttons: the first start asks for a name, the main menu then shows that
// player, and after a restart the same player is current with the volume set
// before; another player is then added and the first one deleted. (A real
// window would take the focus from other windowed tests running beside it,
// and an unfocused game stops its frames.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/Options.h"
#include "MainMenu/SelectUser.h"
#include "Sound/SoundManager.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/graphics/NullDevice.h"
#include "platform/input/DikCodes.h"
#include "platform/input/FakeInput.h"
#include "platform/instance/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/window/FakeWindow.h"
#include "shell/MainLoop.h"
#include "shell/WinMain.h"
#include "support/TempDir.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "tests/shell/ShellFixtures.h"
#include "support/Unavailable.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

fs::path programFolder() {
    const char* data = std::getenv("QV_DATA_DIR");
    return data ? fs::path(data).parent_path() : fs::path();
}

// Restores the process-wide state the test changes.
struct ProcessState {
    ProcessState() {
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) previousXdg = xdg, hadXdg = true;
        previousFolder = fs::current_path();
    }
    ~ProcessState() {
        fs::current_path(previousFolder);
        if (hadXdg)
            setenv("XDG_DATA_HOME", previousXdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        setGraphicsFactory(nullptr);
        platform::gfx::setGraphicsSystem(nullptr);
        platform::setWindow(nullptr);
        platform::setInputSystem(nullptr);
        platform::setSingleInstance(nullptr);
        platform::setSoundLibrary(nullptr);
        platform::setPaths(nullptr);
        clearErrorTrace();
    }
    std::string previousXdg;
    bool hadXdg = false;
    fs::path previousFolder;
};

// The game's run on the test's devices, frame by frame.
class GameRun {
public:
    GameRun() {
        auto window = std::make_unique<platform::cFakeWindow>();
        m_window = window.get();
        platform::setWindow(std::move(window));
        platform::gfx::setGraphicsSystem(std::make_unique<platform::gfx::cNullGraphicsSystem>());
        auto devices = std::make_unique<platform::cFakeInputSystem>();
        m_devices = devices.get();
        platform::setInputSystem(std::move(devices));
        cGraphics::registerFactory();
        sContext context;
        context.m_dataFolder = "Data";
        createEngine(context);
        // Straight to the main menu: the splash screens are not what this
        // test is about, and they cost seconds of a busy machine.
        cMainLoop::create(LOOP_MAIN_MENU);
    }
    ~GameRun() { shutdownGame(); }

    // One frame of the message loop.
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
    // Frames until the condition holds (at most three minutes of real time:
    // the suite runs several windows at once under a software renderer).
    bool until(const std::function<bool()>& _done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (std::chrono::steady_clock::now() < limit) {
            if (!frame()) return false;
            if (_done()) return true;
        }
        return false;
    }
    void frames(int _count) {
        for (int i = 0; i < _count; ++i) frame();
    }
    void key(std::uint8_t _code) {
        m_devices->key(_code, true);
        m_devices->key(_code, false);
    }
    // Characters as the window's character messages deliver them.
    void type(const std::u16string& _text) {
        for (char16_t c : _text) {
            m_window->injectChar(c);
            frame();
        }
    }
    // A left click at the control's centre (the 800 x 600 window maps its
    // client area one to one onto the virtual screen).
    void click(const cControl& _control) { clickAt(_control.getPosition().x, _control.getPosition().y); }
    void clickAt(Float _x, Float _y) {
        m_window->setCursorPosition({static_cast<int>(_x), static_cast<int>(_y)});
        m_devices->mouseMove(1, 0);
        frame();
        m_devices->mouseButton(0, true);
        frame();
        m_devices->mouseButton(0, false);
        frame();
    }

private:
    platform::cFakeWindow* m_window = nullptr;
    platform::cFakeInputSystem* m_devices = nullptr;
};

bool menuSettled() {
    cMainMenu* menu = cMainMenu::getInstance();
    return menu && menu->isIdle();
}

}  // namespace

TEST(FirstStart, TheNamedPlayerIsCurrentAfterARestart) {
    const fs::path program = programFolder();
    if (!fs::exists(program / "Data" / "MainMenu" / "FirstUser.xml")) QV_UNAVAILABLE() << "no demo data";

    ProcessState state;
    qvtest::TempDir root;
    fs::create_directories(root.path() / "share");
    setenv("XDG_DATA_HOME", (root.path() / "share").c_str(), 1);
    fs::current_path(root.path());  // logs land here
    platform::setPaths(std::make_unique<platform::cFixedPaths>(program.string() + "/",
                                                               (root.path() / "share").string() + "/", "quorvin"));
    platform::setSingleInstance(std::make_unique<platform::cFakeSingleInstance>());
    platform::setSoundLibrary(std::make_unique<platform::cNullSoundLibrary>());
    qvtest::RecordedDialogs dialogs;

    {
        auto game = std::make_unique<GameRun>();
        // No player yet: the first-user panel takes the main screen's place.
        ASSERT_TRUE(game->until([] {
            cFirstUser* panel = cFirstUser::getInstance();
            return menuSettled() && panel && panel->isIdle() && panel->isVisible();
        }));
        cMainMenu& menu = *cMainMenu::getInstance();
        EXPECT_FALSE(menu.getMainScreen().isVisible());
        EXPECT_EQ(cProfile::getInstance(), nullptr);

        game->type(u"Ann!e");
        EXPECT_EQ(cFirstUser::getInstance()->getNameEdit().getText(), u"Anne");
        game->key(platform::dik::Return);
        ASSERT_TRUE(game->until([&] { return menu.getMainScreen().isVisible(); }));
        game->frames(30);
        EXPECT_FALSE(cFirstUser::getInstance()->isVisible());
        EXPECT_EQ(menu.getMainScreen().getUserNameText().getText(), u"Anne");
        ASSERT_NE(cProfile::getInstance(), nullptr);
        EXPECT_EQ(cProfile::getInstance()->getName(), u"Anne");

        // The sound volume: the slider's track pressed at 91 of its 240 units.
        game->click(menu.getMainScreen().getOptionsButton());
        cOptions& options = *cOptions::getInstance();
        ASSERT_TRUE(game->until([&] { return options.isIdle() && options.isVisible(); }));
        cScrollBox& slider = options.getSoundSlider();
        game->clickAt(slider.getPosition().x - slider.getSize().x / 2 + 91, slider.getPosition().y);
        EXPECT_NEAR(options.getSoundBar().getCurrentValue(), 91.0f * 100 / 240, 1e-3f);
        EXPECT_EQ(iSoundManager::getInstance()->getSoundVolume(), 37u);
        game->click(options.getOkButton());
        game->frames(30);
        EXPECT_FALSE(options.isVisible());
        EXPECT_TRUE(menu.getMainScreen().isVisible());
    }
    EXPECT_TRUE(fs::exists(root.path() / "share" / "Quorvin Farm" / "profiles" / "profiles.xml"));
    EXPECT_TRUE(fs::exists(root.path() / "share" / "Quorvin Farm" / "profiles" / "00000001.xml"));

    {
        // The restart: the same player, straight to the main screen.
        GameRun game;
        ASSERT_TRUE(game.until([] { return menuSettled() && cMainMenu::getInstance()->getMainScreen().isVisible(); }));
        EXPECT_EQ(cFirstUser::getInstance(), nullptr);
        ASSERT_NE(cProfile::getInstance(), nullptr);
        EXPECT_EQ(cProfile::getInstance()->getName(), u"Anne");
        game.frames(30);
        cMainMenu& menu = *cMainMenu::getInstance();
        EXPECT_EQ(menu.getMainScreen().getUserNameText().getText(), u"Anne");
        // The volume outlived the run.
        EXPECT_EQ(iSoundManager::getInstance()->getSoundVolume(), 37u);
        EXPECT_EQ(cOptions::getInstance()->getSoundSlider().getValue(), 37.0f);

        // Another player: added and current.
        cSelectUser& select = *cSelectUser::getInstance();
        game.click(menu.getMainScreen().getChangeUserButton());
        ASSERT_TRUE(game.until([&] { return select.isIdle() && select.isVisible(); }));
        game.type(u"Bob");
        game.key(platform::dik::Return);
        ASSERT_TRUE(game.until([&] { return menu.getMainScreen().isVisible(); }));
        game.frames(30);
        EXPECT_EQ(menu.getMainScreen().getUserNameText().getText(), u"Bob");
        EXPECT_EQ(cProfile::getInstance()->getProfiles().size(), 2u);

        // The first player deleted: Bob goes on.
        game.click(menu.getMainScreen().getChangeUserButton());
        ASSERT_TRUE(game.until([&] { return select.isIdle() && select.isVisible(); }));
        ASSERT_EQ(select.getUserList().getRowCount(), 2u);
        game.click(*select.getUserList().getRows()[0]);
        EXPECT_EQ(select.getNameEdit().getText(), u"Anne");
        game.click(select.getDeleteButton());
        game.frames(30);
        game.key(platform::dik::Return);  // yes
        ASSERT_TRUE(game.until([&] { return select.isIdle() && select.isVisible(); }));
        EXPECT_EQ(select.getUserList().getRowCount(), 1u);
        EXPECT_FALSE(select.getExitButton().isVisible());
        EXPECT_EQ(cProfile::getInstance()->getName(), u"Bob");
        EXPECT_FALSE(fs::exists(root.path() / "share" / "Quorvin Farm" / "profiles" / "00000001.xml"));
        game.key(platform::dik::Escape);  // no way out but OK
        game.frames(5);
        EXPECT_TRUE(select.isVisible());
        game.type(u"Bob");
        game.key(platform::dik::Return);
        ASSERT_TRUE(game.until([&] { return menu.getMainScreen().isVisible(); }));
        game.frames(30);
        EXPECT_EQ(menu.getMainScreen().getUserNameText().getText(), u"Bob");
    }
    EXPECT_TRUE(dialogs.boxes->boxes().empty());
}
