// The game never starts the network transport: its real start on the demo
// data (the shared driver, manual clock), from the first screen to the main
// menu, runs without a transport instance and without opening a socket.
#include <gtest/gtest.h>

#include <filesystem>

#include "Loopback.h"
#include "MainMenu/MainMenu.h"
#include "network/SockTransition.h"
#include "platform/messagebox/MessageBox.h"
#include "support/GameDriver.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// Sockets the process holds, whatever made them.
int openSockets() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        if (!linkError && target.string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

}  // namespace

TEST(GameNetwork, TheGameStartsNoTransportAndOpensNoSocket) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data";
    qvtest::LoopbackBackend backend;
    qvtest::GameDriver::sOptions options;
    options.startLoop = 0;  // the start screen, as the entry sequence creates it
    qvtest::GameDriver game(options);
    const int socketsBefore = openSockets();
    game.start();

    int transportSeen = 0;
    int socketsSeen = 0;
    const ::testing::AssertionResult menu = game.until(
        [&] {
            if (cSockTransition::getInstance()) ++transportSeen;
            if (openSockets() != socketsBefore) ++socketsSeen;
            cMainMenu* mainMenu = cMainMenu::getInstance();
            return mainMenu && mainMenu->isIdle();
        },
        120, "the main menu");
    const auto frames = game.frames();
    const bool noBoxes = game.messageBoxes().boxes().empty();
    game.stop();

    EXPECT_TRUE(menu) << "after " << frames << " frames";
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(transportSeen, 0);
    EXPECT_EQ(socketsSeen, 0);
    EXPECT_EQ(backend.sockets().created(), 0);
    EXPECT_EQ(cSockTransition::getInstance(), nullptr);
    EXPECT_TRUE(noBoxes);
}
