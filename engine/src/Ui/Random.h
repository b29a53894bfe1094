#pragma once
// Random values between two bounds, drawn from the process's one 15-bit
// sequence (system/Random.h). Every caller passes seed 0, so a run draws the
// same values from its start; a positive seed reseeds first.
#include "system/Types.h"

namespace Engine {

// A value from a to b, both bounds included: a + (b - a) * r / 32767.
// A seed above 0 reseeds with its integer part first.
Float randomFloat(Float a, Float b, Float seed = 0);

// For 0 <= a < b a value from a up to b - 1: a + (b - a) * (r / 32768), cut
// toward zero. A seed above 0 reseeds first.
Int randomInt(Int a, Int b, Int seed = 0);

}  // namespace Engine
