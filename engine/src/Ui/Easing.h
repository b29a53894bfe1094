#pragma once
// Easing curves: each maps the time elapsed in a transition to the value it
// has reached. Every operation takes t (time elapsed), b (start value), c
// (total change) and d (duration); every curve gives b at t = 0 and b + c at
// t = d (Elastic and Back overshoot on the way). easeInOut runs the ease-in
// curve over the first half of the duration and the ease-out curve over the
// second, each covering half the change. All arithmetic is in Float.
#include "system/Types.h"

namespace Engine {
namespace tween {

class Easing {
public:
    virtual ~Easing() = default;
    // Slow start.
    virtual Float easeIn(Float t, Float b, Float c, Float d) = 0;
    // Slow end.
    virtual Float easeOut(Float t, Float b, Float c, Float d) = 0;
    // Slow start and end.
    virtual Float easeInOut(Float t, Float b, Float c, Float d) = 0;
};

#define QV_EASING_CLASS(name)                                         \
    class name : public Easing {                                      \
    public:                                                           \
        Float easeIn(Float t, Float b, Float c, Float d) override;    \
        Float easeOut(Float t, Float b, Float c, Float d) override;   \
        Float easeInOut(Float t, Float b, Float c, Float d) override; \
    };

// The same straight line for all three.
QV_EASING_CLASS(Linear)
QV_EASING_CLASS(Quad)
QV_EASING_CLASS(Cubic)
QV_EASING_CLASS(Quart)
QV_EASING_CLASS(Quint)
QV_EASING_CLASS(Sine)
QV_EASING_CLASS(Expo)
QV_EASING_CLASS(Circ)
// Springs past the target and settles.
QV_EASING_CLASS(Elastic)
// Pulls back before it goes (easeIn dips to about b - 0.1 c).
QV_EASING_CLASS(Back)
// Bounces at the target: easeOut touches b + c four times. easeIn and
// easeInOut go through the object's own easeOut and easeIn.
QV_EASING_CLASS(Bounce)

#undef QV_EASING_CLASS

}  // namespace tween
}  // namespace Engine
