/*
 * Computes the value of an animated quantity at time t, moving from b at t = 0 to b + c at t = d
 * along a curve chosen by the struct and method. So c is the change, not the target: Linear with t
 * 1, b 10, c 20, d 2 gives 20. The functions keep no state, do not clamp t, and use d as a
 * divisor, so it must not be zero. Apart from Linear, Sine and Bounce, each easeInOut rescales
 * time to v in 0..2 and joins two halves at b + c / 2 when v is 1.
 */
#include "Ui/Easing.h"

#include <cmath>

namespace Engine {
namespace tween {

namespace {
const Float kPi = 3.1415927f;
Float pow2(Float e) { return std::pow(2.0f, e); }
}  // namespace

// ---------------------------------------------------------------- Linear

Float Linear::easeIn(Float t, Float b, Float c, Float d) { return c * t / d + b; }
Float Linear::easeOut(Float t, Float b, Float c, Float d) { return c * t / d + b; }
Float Linear::easeInOut(Float t, Float b, Float c, Float d) { return c * t / d + b; }

// ---------------------------------------------------------------- Quad

Float Quad::easeIn(Float t, Float b, Float c, Float d) {
    const Float u = t / d;
    return c * u * u + b;
}
Float Quad::easeOut(Float t, Float b, Float c, Float d) {
    const Float u = t / d;
    return -c * u * (u - 2) + b;
}
Float Quad::easeInOut(Float t, Float b, Float c, Float d) {
    const Float v = t / (d / 2);
    if (v < 1) return c / 2 * v * v + b;
    // Restarts the second half at 0: w = 0 gives c / 2 and w = 1 gives c, so the halves meet
    // without a jump.
    const Float w = v - 1;
    return -c / 2 * (w * (w - 2) - 1) + b;
}

// ---------------------------------------------------------------- Cubic

Float Cubic::easeIn(Float t, Float b, Float c, Float d) {
    const Float u = t / d;
    return c * u * u * u + b;
}
Float Cubic::easeOut(Float t, Float b, Float c, Float d) {
    // Runs from -1 to 0, so the cube rises from -1 to 0 and the added 1 turns that into 0..1.
    const Float w = t / d - 1;
    return c * (w * w * w + 1) + b;
}
Float Cubic::easeInOut(Float t, Float b, Float c, Float d) {
    const Float v = t / (d / 2);
    if (v < 1) return c / 2 * v * v * v + b;
    const Float w = v - 2;
    return c / 2 * (w * w * w + 2) + b;
}

// ---------------------------------------------------------------- Quart

Float Quart::easeIn(Float t, Float b, Float c, Float d) {
    const Float u = t / d;
    return c * u * u * u * u + b;
}
Float Quart::easeOut(Float t, Float b, Float c, Float d) {
    const Float w = t / d - 1;
    // An even power loses the sign of w, so the curve is negated here, unlike in Cubic and Quint.
    return -c * (w * w * w * w - 1) + b;
}
Float Quart::easeInOut(Float t, Float b, Float c, Float d) {
    const Float v = t / (d / 2);
    if (v < 1) return c / 2 * v * v * v * v + b;
    const Float w = v - 2;
    return -c / 2 * (w * w * w * w - 2) + b;
}

// ---------------------------------------------------------------- Quint

Float Quint::easeIn(Float t, Float b, Float c, Float d) {
    const Float u = t / d;
    return c * u * u * u * u * u + b;
}
Float Quint::easeOut(Float t, Float b, Float c, Float d) {
    const Float w = t / d - 1;
    return c * (w * w * w * w * w + 1) + b;
}
Float Quint::easeInOut(Float t, Float b, Float c, Float d) {
    const Float v = t / (d / 2);
    if (v < 1) return c / 2 * v * v * v * v * v + b;
    const Float w = v - 2;
    return c / 2 * (w * w * w * w * w + 2) + b;
}

// ---------------------------------------------------------------- Sine

Float Sine::easeIn(Float t, Float b, Float c, Float d) { return -c * std::cos(t / d * (kPi / 2)) + c + b; }
Float Sine::easeOut(Float t, Float b, Float c, Float d) { return c * std::sin(t / d * (kPi / 2)) + b; }
// The cosine falls from 1 to -1 over the whole duration, so one formula covers both halves.
Float Sine::easeInOut(Float t, Float b, Float c, Float d) { return -c / 2 * (std::cos(kPi * t / d) - 1) + b; }

// ---------------------------------------------------------------- Expo

Float Expo::easeIn(Float t, Float b, Float c, Float d) {
    // The exponential never reaches zero: without this test the start would be off by c / 1024, as
    // pow2(-10) is 1 / 1024.
    if (t == 0) return b;
    return c * pow2(10 * (t / d - 1)) + b;
}
Float Expo::easeOut(Float t, Float b, Float c, Float d) {
    // The formula alone would stop at 1023 / 1024 of the change.
    if (t == d) return b + c;
    return c * (1 - pow2(-10 * t / d)) + b;
}
Float Expo::easeInOut(Float t, Float b, Float c, Float d) {
    if (t == 0) return b;
    if (t == d) return b + c;
    const Float v = t / (d / 2);
    if (v < 1) return c / 2 * pow2(10 * (v - 1)) + b;
    return c / 2 * (2 - pow2(-10 * (v - 1))) + b;
}

// ---------------------------------------------------------------- Circ

Float Circ::easeIn(Float t, Float b, Float c, Float d) {
    const Float u = t / d;
    // Needs t no greater than d: beyond it the root's argument is negative and the result is NaN.
    return -c * (std::sqrt(1 - u * u) - 1) + b;
}
Float Circ::easeOut(Float t, Float b, Float c, Float d) {
    const Float w = t / d - 1;
    return c * std::sqrt(1 - w * w) + b;
}
Float Circ::easeInOut(Float t, Float b, Float c, Float d) {
    const Float v = t / (d / 2);
    if (v < 1) return -c / 2 * (std::sqrt(1 - v * v) - 1) + b;
    const Float w = v - 2;
    return c / 2 * (std::sqrt(1 - w * w) + 1) + b;
}

// ---------------------------------------------------------------- Elastic

Float Elastic::easeIn(Float t, Float b, Float c, Float d) {
    if (t == 0) return b;
    const Float u = t / d;
    if (u == 1) return b + c;
    const Float p = d * 0.3f;
    // A quarter period of phase shift makes the sine -1 at w = 0, so the swing peaks exactly at b
    // + c.
    const Float s = p / 4;
    const Float w = u - 1;
    return -(c * pow2(10 * w) * std::sin((w * d - s) * (2 * kPi) / p)) + b;
}
Float Elastic::easeOut(Float t, Float b, Float c, Float d) {
    if (t == 0) return b;
    const Float u = t / d;
    if (u == 1) return b + c;
    const Float p = d * 0.3f;
    const Float s = p / 4;
    return c * pow2(-10 * u) * std::sin((u * d - s) * (2 * kPi) / p) + c + b;
}
Float Elastic::easeInOut(Float t, Float b, Float c, Float d) {
    if (t == 0) return b;
    const Float v = t / (d / 2);
    if (v == 2) return b + c;
    // Here w * d spans -d..d, twice the range of the one-way versions. At w = 0 both branches give
    // c / 2.
    const Float p = d * 0.45f;
    const Float s = p / 4;
    const Float w = v - 1;
    if (v < 1) return -0.5f * c * pow2(10 * w) * std::sin((w * d - s) * (2 * kPi) / p) + b;
    return 0.5f * c * pow2(-10 * w) * std::sin((w * d - s) * (2 * kPi) / p) + c + b;
}

// ---------------------------------------------------------------- Back

Float Back::easeIn(Float t, Float b, Float c, Float d) {
    const Float u = t / d;
    // Dips below b first: at u = 0.5 the factor is about -0.088. The two constants differ by 1, so
    // it still ends at c.
    return c * u * u * (2.70158f * u - 1.70158f) + b;
}
Float Back::easeOut(Float t, Float b, Float c, Float d) {
    const Float w = t / d - 1;
    // Overshoots b + c before settling, reaching about 1.088 of the change at half time.
    return c * (w * w * (2.70158f * w + 1.70158f) + 1) + b;
}
Float Back::easeInOut(Float t, Float b, Float c, Float d) {
    const Float v = t / (d / 2);
    if (v < 1) return c / 2 * (v * v * (3.5949094f * v - 2.5949094f)) + b;
    const Float w = v - 2;
    return c / 2 * (w * w * (3.5949094f * w + 2.5949094f) + 2) + b;
}

// ---------------------------------------------------------------- Bounce

Float Bounce::easeIn(Float t, Float b, Float c, Float d) { return c - easeOut(d - t, 0, c, d) + b; }
Float Bounce::easeOut(Float t, Float b, Float c, Float d) {
    const Float u = t / d;
    // Four parabolas share one steepness and touch c where they meet; each later one is narrower
    // and shallower.
    if (u < 0.36363637f) return c * (7.5625f * u * u) + b;
    if (u < 0.72727275f) {
        // Measured from the middle of the arc, where the value dips to 0.75 c. For u = 0.5, w is
        // about -0.045 and the result about 0.766 c.
        const Float w = u - 0.54545456f;
        return c * (7.5625f * w * w + 0.75f) + b;
    }
    if (u < 0.9090909f) {
        const Float w = u - 0.8181818f;
        return c * (7.5625f * w * w + 0.9375f) + b;
    }
    const Float w = u - 0.95454544f;
    return c * (7.5625f * w * w + 0.984375f) + b;
}
Float Bounce::easeInOut(Float t, Float b, Float c, Float d) {
    // Each half runs a full curve at double speed and half height; the second adds c / 2 to
    // continue from the first.
    if (t < d / 2) return easeIn(t * 2, 0, c, d) * 0.5f + b;
    return easeOut(t * 2 - d, 0, c, d) * 0.5f + c * 0.5f + b;
}

}  // namespace tween
}  // namespace Engine
