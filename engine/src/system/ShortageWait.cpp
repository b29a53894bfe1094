#include "system/ShortageWait.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/clock/Clock.h"

namespace Engine {

namespace {

std::mutex g_wordsLock;
String g_words;
std::uint64_t g_wordsToken = 0;
std::uint32_t g_wordsSince = 0;
// Read every frame without the lock: most frames have no words to draw.
std::atomic<bool> g_anyWords{false};
std::atomic<tWaitScreen> g_waitScreen{nullptr};

void drawWaitScreen() noexcept {
    const tWaitScreen draw = g_waitScreen.load();
    if (!draw || !g_anyWords.load()) return;
    try {
        const String words = waitWordsToDraw();
        if (!words.empty()) draw(words);
    } catch (...) {
        // A frame that cannot be drawn leaves the screen as it is.
    }
}

}  // namespace

std::uint64_t showWaitWords(const String& words) noexcept {
    try {
        const std::uint32_t now = platform::clock().milliseconds();
        const std::lock_guard<std::mutex> hold(g_wordsLock);
        g_words = words;
        g_wordsSince = now;
        g_anyWords.store(true);
        return ++g_wordsToken;
    } catch (...) {
        return 0;
    }
}

void clearWaitWords(std::uint64_t token) noexcept {
    const std::lock_guard<std::mutex> hold(g_wordsLock);
    if (token == 0 || token != g_wordsToken) return;
    g_words.clear();
    g_anyWords.store(false);
}

String waitWordsToDraw() {
    if (!g_anyWords.load()) return String();
    const std::uint32_t now = platform::clock().milliseconds();
    const std::lock_guard<std::mutex> hold(g_wordsLock);
    if (now - g_wordsSince < kWaitWordsAfterMs) return String();
    return g_words;
}

void setWaitScreen(tWaitScreen draw) noexcept { g_waitScreen.store(draw); }

bool waitOut(const sWaitOut& wait) {
    // The platform clock: a test's manual clock moves by what the wait sleeps.
    platform::iClock& clock = platform::clock();
    const std::uint32_t start = clock.milliseconds();
    if (wait.begins) wait.begins();
    // A pause of 0 would never let the clock move.
    const std::uint32_t longest = std::max<std::uint32_t>(wait.longestPause, 1);
    std::uint32_t pause = std::clamp<std::uint32_t>(wait.firstPause, 1, longest);
    bool passed = false;
    for (;;) {
        // Differences of the 32-bit clock's readings stay right across its wrap.
        const std::uint32_t spent = clock.milliseconds() - start;
        std::uint32_t next = pause;
        if (spent < wait.bound) {
            next = std::min(pause, wait.bound - spent);
        } else if (!wait.patience || !wait.patience()) {
            break;
        }
        clock.sleep(next);
        drawWaitScreen();
        const eTried tried = wait.tryAgain();
        if (tried != eTried::Lasts) {
            passed = tried == eTried::Passed;
            break;
        }
        pause = pause > longest / 2 ? longest : pause * 2;
    }
    if (wait.ends) wait.ends(passed);
    return passed;
}

}  // namespace Engine
