#pragma once
// When the screen next changes by itself. Whatever shows something that
// changes on a clock (an animation reaching its next picture, a rest or a
// delayed task running out) tells how much game time is left before it
// does; the frame timer reads the earliest told during a frame and lets a
// still screen wait until then instead of waking at the draw rate. Main
// thread only.
#include "system/Types.h"

namespace Engine {

// Something shown changes after _seconds of game time (scaled) from the
// current frame. A negative or not-a-number value counts as 0: due now.
void changeWithin(Float _seconds);
// The earliest change told since the last take, in game seconds, and
// forgets it; negative when nothing was told.
Float takeNextChange();

// The time left, at the clock's own pace, before a clock at _position that
// splits _length into _cells equal parts enters another part: going forward
// the next part's start, going backward the current part's start. Negative
// when it cannot tell (no length, fewer than two parts).
Float timeToNextCell(Float _position, Float _length, UInt _cells, Bool _forward);

}  // namespace Engine
