#include "Ui/Random.h"

#include <cmath>

#include "system/Random.h"

namespace Engine {

Float randomFloat(Float a, Float b, Float seed) {
    if (seed > 0) {
        // The integer part, cut toward zero; huge seeds wrap like an unsigned
        // conversion would instead of overflowing.
        const Double whole = std::fmod(std::trunc(static_cast<Double>(seed)), 4294967296.0);
        randomSeed(static_cast<UInt>(whole));
    }
    const Int r = randomNext();
    const Double result = (static_cast<Double>(b) - static_cast<Double>(a)) * r / 32767.0 + a;
    return static_cast<Float>(result);
}

Int randomInt(Int a, Int b, Int seed) {
    if (seed > 0) randomSeed(static_cast<UInt>(seed));
    const Int r = randomNext();
    const Float f = static_cast<Float>(r) / 32768.0f;
    // Wrapping difference: ranges that do not fit an Int are outside the
    // contract, but must not be undefined behaviour.
    const Int d = static_cast<Int>(static_cast<UInt>(b) - static_cast<UInt>(a));
    Double result = a + static_cast<Double>(d) * f;
    if (result > 2147483647.0) result = 2147483647.0;
    if (result < -2147483648.0) result = -2147483648.0;
    return static_cast<Int>(result);
}

}  // namespace Engine
