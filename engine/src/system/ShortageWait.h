#pragma once
// A shortage the system has now (no descriptor or memory to spare) that
// passes by itself: how long the game's own files wait it out, and what
// the player is told meanwhile.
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

}  // namespace Engine
