#include "system/NextChange.h"

#include <cmath>

namespace Engine {

namespace {

// Per thread: only the main thread's is read (by the frame timer).
thread_local Float g_nextChange = -1;

}  // namespace

void changeWithin(Float _seconds) {
    if (!(_seconds >= 0)) _seconds = 0;
    if (g_nextChange < 0 || _seconds < g_nextChange) g_nextChange = _seconds;
}

Float takeNextChange() {
    const Float next = g_nextChange;
    g_nextChange = -1;
    return next;
}

Float timeToNextCell(Float _position, Float _length, UInt _cells, Bool _forward) {
    if (!(_length > 0) || _cells < 2) return -1;
    const Float cell = _length / static_cast<Float>(_cells);
    const Float start = std::floor(_position / cell) * cell;
    return _forward ? start + cell - _position : _position - start;
}

}  // namespace Engine
