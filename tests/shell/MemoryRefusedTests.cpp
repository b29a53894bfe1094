// Memory the system refuses for a moment while a screen's files are read
// (the graphics device makes no texture for them: E_OUTOFMEMORY): the read
// waits it out as a shortage of descriptors is, and the game goes on to
// the screen asked for; nothing ends the game or is lost.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/NullDevice.h"
#include "platform/text/TextRasteriser.h"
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

// The usual face, with every line it draws kept (any thread).
class cKeepingRasteriser final : public platform::iTextRasteriser {
public:
    cKeepingRasteriser() : m_face(platform::createFreeTypeTextRasteriser()) {}
    platform::sTextMetrics metrics(const platform::sFontDesc& _font) override { return m_face->metrics(_font); }
    platform::sTextExtent measureLine(const platform::sFontDesc& _font, std::u16string_view _text) override {
        return m_face->measureLine(_font, _text);
    }
    int drawText(const platform::sFontDesc& _font, std::u16string_view _text, const platform::sTextRect& _rect,
                 platform::sTextBitmap& _bitmap) override {
        {
            const std::lock_guard<std::mutex> hold(s_lock);
            s_drawn += WString(_text).narrow() + "\n";
        }
        return m_face->drawText(_font, _text, _rect, _bitmap);
    }
    [[nodiscard]] const std::string& fontFile() const override { return m_face->fontFile(); }

    static std::string drawn() {
        const std::lock_guard<std::mutex> hold(s_lock);
        return s_drawn;
    }
    static void forget() {
        const std::lock_guard<std::mutex> hold(s_lock);
        s_drawn.clear();
    }

private:
    std::unique_ptr<platform::iTextRasteriser> m_face;
    static inline std::mutex s_lock;
    static inline std::string s_drawn;
};

// The moments a shortage of memory was met at: the leave of a level (Yes to
// leaving it) and Play on the main screen.
struct sMoment {
    const char* what;
    bool leave;
};
constexpr sMoment kMoments[] = {
    {"at the leave of a level", true},
    {"at Play", false},
};

// The game brought to the moment: a level played a second, or a new
// player's main screen.
::testing::AssertionResult reach(qvtest::GameDriver& _game, const sMoment& _moment) {
    if (!_moment.leave) {
        _game.start();
        return _game.nameFirstPlayer(u"Anne") ? ::testing::AssertionSuccess()
                                              : ::testing::AssertionFailure() << "no first player";
    }
    if (_game.startLevel(0) == nullptr) return ::testing::AssertionFailure() << "no level";
    return _game.runFor(1) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the level stopped";
}

// The moment's step: the level left, or the map opened by Play.
bool pass(qvtest::GameDriver& _game, const sMoment& _moment) {
    return _moment.leave ? _game.leaveLevel() : _game.openMap(false);
}

}  // namespace

TEST(MemoryRefused, ForAMomentAtALeaveOrAtPlayItIsWaitedOutAndTheGameGoesOn) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    for (const sMoment& moment : kMoments) {
        SCOPED_TRACE(moment.what);
        [&] {
            resetPlayerNotices();
            qvtest::GameDriver game;
            ASSERT_TRUE(reach(game, moment));
            LogCapture log;
            // The next textures the device is asked for: refused, as a
            // capped address space refuses them, then made again.
            game.device()->failCreations(4, platform::gfx::kErrOutOfMemory);
            ASSERT_TRUE(pass(game, moment)) << log.text();
            ASSERT_TRUE(game.runFor(1));
            const std::string said = log.text();
            EXPECT_NE(said.find("cannot be read now (cannot allocate memory)"), std::string::npos) << said;
            EXPECT_NE(said.find("could be read again; the game goes on"), std::string::npos) << said;
            game.stop();
            EXPECT_FALSE(playLostAtEnd()) << "the game would end with exit status " << kExitPlayLost;
        }();
    }
}

// While memory stays refused the screen says so: the words of the wait are
// drawn on frames shown during it, not only written to the log, and made
// with what the game set aside beforehand (the device refuses every new
// object meanwhile).
TEST(MemoryRefused, WhileItLastsTheScreenSaysWhatTheGameWaitsFor) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    std::unique_ptr<platform::iTextRasteriser> face;
    try {
        face = std::make_unique<cKeepingRasteriser>();
    } catch (const std::string& why) {
        QV_UNAVAILABLE() << "no face for the words: " << why;
    }
    platform::setTextRasteriser(std::move(face));
    struct sRestore {
        ~sRestore() { platform::setTextRasteriser(nullptr); }
    } restore;
    for (const sMoment& moment : kMoments) {
        SCOPED_TRACE(moment.what);
        [&] {
            resetPlayerNotices();
            qvtest::GameDriver game;
            ASSERT_TRUE(reach(game, moment));
            LogCapture log;
            cKeepingRasteriser::forget();
            // Refused for about two seconds of the wait's pauses.
            game.device()->failCreations(16, platform::gfx::kErrOutOfMemory);
            ASSERT_TRUE(pass(game, moment)) << log.text();
            const std::string drawn = cKeepingRasteriser::drawn();
            const std::string said = log.text();
            ASSERT_NE(said.find("could be read again; the game goes on"), std::string::npos) << said;
            EXPECT_NE(drawn.find("The game cannot read its file"), std::string::npos) << drawn;
            EXPECT_NE(drawn.find("goes on by itself"), std::string::npos) << drawn;
            // Once the memory came back the words are gone from the frames.
            cKeepingRasteriser::forget();
            ASSERT_TRUE(game.runFor(1));
            EXPECT_EQ(cKeepingRasteriser::drawn().find("The game cannot"), std::string::npos)
                << cKeepingRasteriser::drawn();
            game.stop();
        }();
    }
}
