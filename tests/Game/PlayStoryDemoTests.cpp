// Play and Story on the demo data: the main menu re-reads the catalogue of
// the mode, the switcher finds no map yet, logs it and comes back to the
// main menu; nothing crashes, and the exit writes the best times. In each
// mode the first level's screen is then built on the demo data and played
// through its start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Game/BestTimes.h"
#include "Game/Game.h"
#include "Game/Level.h"
#include "Game/LevelStartPanel.h"
#include "Game/StatusPanel.h"
#include "Game/Levels.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/GameMode.h"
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
#include "shell/ComicsLoop.h"
#include "shell/MainLoop.h"
#include "shell/WinMain.h"
#include "support/TempDir.h"
#include "support/Unavailable.h"
#include "support/WindowTestSupport.h"
#include "system/ErrorTrace.h"
#include "tests/shell/ShellFixtures.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

fs::path programFolder() {
    const char* data = std::getenv("QV_DATA_DIR");
    return data ? fs::path(data).parent_path() : fs::path();
}

std::string readText(const fs::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Restores the process-wide state the test changes, the story's too.
struct ProcessState : qvtest::ProcessState {
    ~ProcessState() {
        isStoryMode = false;
        cComicsLoop::resetSchedule();
    }
};

// The game's run on the test's devices, frame by frame, from the main menu.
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
        cMainLoop::create(LOOP_MAIN_MENU);
    }
    ~GameRun() { shutdownGame(); }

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
    // Frames until the condition holds (at most two minutes of real time).
    bool until(const std::function<bool()>& _done, const std::function<void()>& _each = nullptr) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < limit) {
            if (!frame()) return false;
            if (_done()) return true;
            if (_each) _each();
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
    void type(const std::u16string& _text) {
        for (char16_t c : _text) {
            m_window->injectChar(c);
            frame();
        }
    }
    void click(const cControl& _control) {
        m_window->setCursorPosition(
            {static_cast<int>(_control.getPosition().x), static_cast<int>(_control.getPosition().y)});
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

// A level screen built on the demo data for the mode's first level: it
// fades in, drops its start panel, runs its clock after OK and fades out.
void playFirstLevel(GameRun& _game) {
    cLevels::getInstance()->currentLevel = 0;
    cGame* screen = new cGame();
    EXPECT_FLOAT_EQ(screen->getFade()->getCurrent(), 1.0f);
    EXPECT_TRUE(_game.until([&] { return !screen->isStartPanelPending(); }));
    EXPECT_LE(screen->getFade()->getCurrent(), cGame::START_PANEL_ALPHA);
    EXPECT_TRUE(_game.until([&] { return screen->isIdle(); }));
    EXPECT_FLOAT_EQ(screen->getLevel()->getLevelTime(), 0);
    cLevelStartPanel::onOk(cLevelStartPanel::getInstance()->getOkButton());
    _game.frames(20);
    EXPECT_GT(screen->getLevel()->getLevelTime(), 0);
    EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), 200u);
    screen->exitLevel(3);
    EXPECT_FALSE(screen->isIdle());
    EXPECT_TRUE(_game.until([&] { return screen->isIdle(); }));
    delete screen;
}

bool mainScreenShown() {
    cMainMenu* menu = cMainMenu::getInstance();
    cMainLoop* loop = cMainLoop::getInstance();
    return menu && menu->isIdle() && menu->getMainScreen().isVisible() && loop &&
           loop->getCurrentLoop() == LOOP_MAIN_MENU;
}

TEST(PlayStoryDemo, PlayAndStoryComeBackToTheMainMenuAndTheExitWritesTheBestTimes) {
    const fs::path program = programFolder();
    if (!fs::exists(program / "Data" / "Levels.xml")) QV_UNAVAILABLE() << "no demo data";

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
    cComicsLoop::resetSchedule();

    {
        GameRun game;
        ASSERT_TRUE(game.until([] {
            cFirstUser* panel = cFirstUser::getInstance();
            cMainMenu* menu = cMainMenu::getInstance();
            return menu && menu->isIdle() && panel && panel->isIdle() && panel->isVisible();
        }));
        game.type(u"Anne");
        game.key(platform::dik::Return);
        ASSERT_TRUE(game.until(mainScreenShown));
        game.frames(30);

        // Play: the normal catalogue, no map yet, back to the main menu.
        game.click(cMainMenu::getInstance()->getMainScreen().getPlayButton());
        // The switch to the map re-reads the catalogue, and without a map
        // the main menu comes back, possibly within one frame.
        ASSERT_TRUE(game.until([] { return !cLevels::getInstance()->records.empty(); }));
        ASSERT_TRUE(game.until(mainScreenShown));
        EXPECT_FALSE(isStoryMode);
        ASSERT_EQ(cLevels::getInstance()->records.size(), 3u);
        EXPECT_EQ(cLevels::getInstance()->records[0].Name, u"Meadow");
        EXPECT_EQ(cLevels::getInstance()->records[0].Prize, 50u);
        EXPECT_EQ(cLevels::getInstance()->firstMarketLevel, 3u);
        game.frames(30);
        playFirstLevel(game);
        game.frames(5);

        // Story: the comics when due (Escape pages through them), then no
        // map: the main menu again.
        game.click(cMainMenu::getInstance()->getMainScreen().getStoryButton());
        ASSERT_TRUE(game.until([] { return isStoryMode && !cLevels::getInstance()->records[2].Accessibility.empty(); }));
        int frames = 0;
        ASSERT_TRUE(game.until(mainScreenShown, [&] {
            if (cMainLoop::getInstance()->getCurrentLoop() == LOOP_COMICS && ++frames % 20 == 0)
                game.key(platform::dik::Escape);
        }));
        EXPECT_TRUE(isStoryMode);
        ASSERT_EQ(cLevels::getInstance()->records.size(), 3u);
        EXPECT_FALSE(cLevels::getInstance()->records[2].Accessibility.empty());
        playFirstLevel(game);
    }
    const std::string log = readText(root.path() / "error.log");
    EXPECT_NE(log.find("Screen map does not exist yet: going to the main menu."), std::string::npos) << log;
    EXPECT_EQ(log.find("cLevels"), std::string::npos) << log;
    EXPECT_TRUE(dialogs.boxes->boxes().empty());
    // The first start wrote the designers' times under the name " ".
    const fs::path times = root.path() / "share" / "Quorvin Farm" / "besttimes.xml";
    ASSERT_TRUE(fs::exists(times));
    const std::string bytes = readText(times);
    std::string ascii;
    for (size_t i = 2; i < bytes.size(); i += 2) ascii += bytes[i];
    EXPECT_NE(ascii.find("<Normal><level time=\"300\" name=\" \" /><level time=\"360\" name=\" \" />"),
              std::string::npos)
        << ascii;
}

}  // namespace
