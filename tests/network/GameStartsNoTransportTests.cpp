// The game never starts the network transport: its real start on the demo
// data, from the first screen to the main menu, runs without a transport
// instance and without opening a socket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "Loopback.h"
#include "MainMenu/MainMenu.h"
#include "graphics/Graphics.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "network/SockTransition.h"
#include "platform/graphics/NullDevice.h"
#include "platform/input/FakeInput.h"
#include "platform/instance/SingleInstance.h"
#include "platform/links/LinkOpener.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/paths/Paths.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/window/FakeWindow.h"
#include "shell/MainLoop.h"
#include "shell/WinMain.h"
#include "support/TempDir.h"
#include "support/WindowTestSupport.h"
#include "system/ErrorTrace.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// Sockets the process holds, whatever made them.
int openSockets() {
    // Linux shows each open descriptor as a link in this folder, and a socket's link reads
    // "socket:" and a number. If the folder cannot be read, the count is 0.
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        // A descriptor can go away between the listing and the reading of its link, so a failed
        // link is passed over. rfind with position 0 tests only the start of the text.
        if (!linkError && target.string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

// Declared first in the test and so destroyed last, after the socket backend and the temporary
// folder. Its own body runs before the destructor of ProcessState.
struct RestoreProcess : qvtest::ProcessState {
    ~RestoreProcess() {
        platform::setMessageBox(nullptr);
        // Back to a recorder: no test may ever start a browser.
        platform::setLinkOpener(std::make_unique<platform::cRecordingLinkOpener>());
    }
};

}  // namespace

TEST(GameNetwork, TheGameStartsNoTransportAndOpensNoSocket) {
    const char* dataDir = std::getenv("QV_DATA_DIR");
    ASSERT_NE(dataDir, nullptr) << "QV_DATA_DIR is not set";
    // The variable names the data folder itself, while the game wants the folder above it, in
    // which "Data" is looked up.
    const fs::path program = fs::path(dataDir).parent_path();
    ASSERT_TRUE(fs::exists(program / "Data" / "MainMenu")) << "no demo data in " << program;

    RestoreProcess restore;
    qvtest::LoopbackBackend backend;
    qvtest::TempDir root;
    fs::create_directories(root.path() / "share");
    // User data is pointed into the temporary folder, both here and in the fixed paths below,
    // before the engine is created.
    setenv("XDG_DATA_HOME", (root.path() / "share").c_str(), 1);
    fs::current_path(root.path());
    platform::setPaths(std::make_unique<platform::cFixedPaths>(program.string() + "/",
                                                               (root.path() / "share").string() + "/", "quorvin"));
    platform::setSingleInstance(std::make_unique<platform::cFakeSingleInstance>());
    platform::setSoundLibrary(std::make_unique<platform::cNullSoundLibrary>());
    auto boxes = std::make_unique<platform::cRecordingMessageBox>();
    // Taken before the box is moved away, and read once more after the shutdown. It stays good
    // until RestoreProcess puts in another message box.
    platform::cRecordingMessageBox* dialogs = boxes.get();
    platform::setMessageBox(std::move(boxes));
    platform::setLinkOpener(std::make_unique<platform::cRecordingLinkOpener>());
    // The test runner may hold sockets of its own, so later counts are compared with this one. It
    // is taken before the window, graphics and input are set up, so a socket opened by those would
    // show.
    const int socketsBefore = openSockets();

    platform::setWindow(std::make_unique<platform::cFakeWindow>());
    platform::gfx::setGraphicsSystem(std::make_unique<platform::gfx::cNullGraphicsSystem>());
    platform::setInputSystem(std::make_unique<platform::cFakeInputSystem>());
    cGraphics::registerFactory();
    sContext context;
    context.m_dataFolder = "Data";
    createEngine(context);
    // The start screen, as the entry sequence creates it.
    cMainLoop::create(0);

    // The loop only counts what it sees and asserts nothing, so shutdownGame() is reached even
    // when something is wrong.
    int frames = 0;
    int transportSeen = 0;
    int socketsSeen = 0;
    bool menu = false;
    // Real time and not a number of frames, as loading the demo data takes as long as the machine
    // needs.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limit) {
        platform::sWindowMessage message;
        bool quit = false;
        // All waiting messages are handed on before the frame runs, those behind a Quit included;
        // only then does the loop end.
        while (platform::window().peekMessage(message)) {
            if (message.type == platform::eWindowMessage::Quit) quit = true;
            cEngine::windowProc(message);
        }
        if (quit) break;
        iLogic::getInstance()->process();
        onEngineFrame(nullptr);
        ++frames;
        // Looked at after each frame, so a transport or socket that is gone again before the menu
        // is still counted.
        if (cSockTransition::getInstance()) ++transportSeen;
        if (openSockets() != socketsBefore) ++socketsSeen;
        cMainMenu* mainMenu = cMainMenu::getInstance();
        // The menu existing is not enough: it must also be idle before the start counts as done.
        if (mainMenu && mainMenu->isIdle()) {
            menu = true;
            break;
        }
    }
    shutdownGame();

    EXPECT_TRUE(menu) << "the main menu did not come up in " << frames << " frames";
    EXPECT_GT(frames, 0);
    EXPECT_EQ(transportSeen, 0);
    EXPECT_EQ(socketsSeen, 0);
    // This also catches a socket opened and closed within one frame, which the descriptor count
    // would miss. The descriptor count in turn sees sockets that did not come from this backend.
    EXPECT_EQ(backend.sockets().created(), 0);
    EXPECT_EQ(cSockTransition::getInstance(), nullptr);
    EXPECT_TRUE(dialogs->boxes().empty());
}
