// Memory the system refuses for a moment while a screen's files are read
// (the graphics device makes no texture for them: E_OUTOFMEMORY): the read
// waits it out as a shortage of descriptors is, and the game goes on to
// the screen asked for; nothing ends the game or is lost.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/NullDevice.h"
#include "shell/MainLoop.h"
#include "shell/WinMain.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/ErrorLog.h"
#include "system/PlayerNotice.h"

using namespace Engine;

namespace {

std::mutex g_linesLock;
std::vector<std::string> g_lines;

void keepLine(const String& _text) {
    const std::lock_guard<std::mutex> hold(g_linesLock);
    g_lines.push_back(_text);
}

// What the "error" log is told while it lives.
struct LogCapture {
    LogCapture() {
        const std::lock_guard<std::mutex> hold(g_linesLock);
        g_lines.clear();
        previous = setErrorLogHook(&keepLine);
    }
    ~LogCapture() { setErrorLogHook(previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    [[nodiscard]] std::string text() const {
        const std::lock_guard<std::mutex> hold(g_linesLock);
        std::string all;
        for (const std::string& line : g_lines) all += line + "\n";
        return all;
    }
    ErrorLogHook previous = nullptr;
};

}  // namespace

TEST(MemoryRefused, ForAMomentAtALeaveOrAtPlayItIsWaitedOutAndTheGameGoesOn) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const struct {
        const char* what;
        bool leave;  // Yes to leaving a level; else Play on the main screen
    } cases[] = {
        {"at the leave of a level", true},
        {"at Play", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        [&] {
            resetPlayerNotices();
            qvtest::GameDriver game;
            if (c.leave) {
                ASSERT_NE(game.startLevel(0), nullptr);
                ASSERT_TRUE(game.runFor(1));
            } else {
                game.start();
                ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
            }
            LogCapture log;
            // The next textures the device is asked for: refused, as a
            // capped address space refuses them, then made again.
            game.device()->failCreations(4, platform::gfx::kErrOutOfMemory);
            if (c.leave)
                ASSERT_TRUE(game.leaveLevel()) << log.text();
            else
                ASSERT_TRUE(game.openMap(false)) << log.text();
            ASSERT_TRUE(game.runFor(1));
            const std::string said = log.text();
            EXPECT_NE(said.find("cannot be read now (cannot allocate memory)"), std::string::npos) << said;
            EXPECT_NE(said.find("could be read again; the game goes on"), std::string::npos) << said;
            game.stop();
            EXPECT_FALSE(playLostAtEnd()) << "the game would end with exit status " << kExitPlayLost;
        }();
    }
}
