#pragma once
// A shortage the system has now (no descriptor or memory to spare) that
// passes by itself: how long the game's own files wait it out, and what
// the player is told meanwhile, and the one wait every such trouble is
// waited out by.
#include <cstdint>
#include <functional>

#include "system/String.h"

namespace Engine {

// Past the file manager's usual wait (cFileManager::setShortageWait), an
// open of one of the game's own files goes on waiting out such a shortage
// as long as the predicate holds (the game: play is unsaved and no end was
// asked for), on any thread; the player is told once what the game waits
// for. Null: none (the usual wait only).
using tShortagePatience = bool (*)();
void setShortagePatience(tShortagePatience keepWaiting) noexcept;

// Tells the player what the game waits for and what to do: in a box when
// one can be made right now (one refused is not kept: the wait may be over
// when it could be shown), on standard error and in the "error" log always.
// Any thread. Never throws.
void tellPlayerOfWait(const String& text) noexcept;

// What the screen says while a wait lasts: the words of the wait under way
// (the last one to begin), drawn over every frame the game draws meanwhile
// and, while the main thread itself waits, on frames the wait's own loop
// draws (see setWaitScreen). Standard error and the log are told as before;
// these words only keep the screen from standing black or frozen.
// showWaitWords gives a token that clears them again, and only them: a
// wait that began later keeps its own. Any thread; never throw.
std::uint64_t showWaitWords(const String& words) noexcept;
void clearWaitWords(std::uint64_t token) noexcept;
// The words to draw now: empty until a wait lasted kWaitWordsAfterMs (a
// wait that passes at once leaves the screen as it is) and once it ended.
constexpr std::uint32_t kWaitWordsAfterMs = 500;
String waitWordsToDraw();
// Draws a frame with the words and shows it at once, from a wait on the
// main thread (the graphics installs it; it does nothing on other threads
// or inside a frame). waitOut calls it after each pause while words are to
// be drawn. Null: none.
using tWaitScreen = void (*)(const String& words);
void setWaitScreen(tWaitScreen draw) noexcept;

// The one wait for a trouble that passes by itself. Every wait of the game
// for such a trouble is this one: pauses on the platform clock, each twice
// the one before up to the longest, within a bound, the trouble tried again
// after each pause. The caller says how long it waits, how it tries, and
// what it logs and tells as the wait begins and ends.

// What a try found.
enum class eTried {
    Passed,  // the trouble passed: what was tried went through
    Lasts,   // the same trouble: tried again after the next pause
    Failed,  // a trouble that does not pass: the wait ends at once
};

struct sWaitOut {
    // Milliseconds of the platform clock. The bound counts from the wait's
    // start; the last pause within it is cut short to end on it, so a
    // trouble that passes by then goes through, and the wait never pauses
    // past it but for the patience.
    std::uint32_t firstPause = 5;
    std::uint32_t longestPause = 200;
    std::uint32_t bound = 0;
    // The try after each pause. Required.
    std::function<eTried()> tryAgain;
    // As the wait begins, before its first pause: the first try failed.
    std::function<void()> begins;
    // Asked before each pause once the bound is reached: whether to wait on,
    // with the usual pauses. Null: no.
    std::function<bool()> patience;
    // As the wait ends: whether the trouble passed.
    std::function<void(bool passed)> ends;
};

// Waits out a trouble that the caller's first try met: true when a try
// went through. Any thread; the clock is read only from here. A hook that
// throws ends the wait with its exception (`ends` is not called).
bool waitOut(const sWaitOut& wait);

}  // namespace Engine
