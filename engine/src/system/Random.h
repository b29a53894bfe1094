#pragma once
// The one random sequence of the process: a 15-bit linear congruential
// generator (state * 214013 + 2531011, result bits 16-30), seeded with 1.
#include "system/Types.h"

namespace Engine {

// The seed the sequence starts from in a new process.
inline constexpr UInt kRandomStartSeed = 1;

void randomSeed(UInt seed);
// The next value of the sequence, 0..0x7FFF.
Int randomNext();

inline constexpr Int kRandomMax = 0x7FFF;

}  // namespace Engine
