/*
 * Runs the easing curves through their three operations, each called with time, start value b,
 * change c and duration d. One test walks a table of curves against a table of member pointers and
 * checks the values common to them; the other samples single curves for the shape that sets them
 * apart. The curves share no state between calls that the tests rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Easing.h"

using namespace Engine;
using namespace Engine::tween;

namespace {

// Shared ownership lets the entries be copied out of the braced list in allCurves(), which a
// unique_ptr would not allow.
struct Curve {
    const char* name;
    std::shared_ptr<Easing> easing;
};

std::vector<Curve> allCurves() {
    return {{"Linear", std::make_shared<Linear>()},   {"Quad", std::make_shared<Quad>()},
            {"Cubic", std::make_shared<Cubic>()},     {"Quart", std::make_shared<Quart>()},
            {"Quint", std::make_shared<Quint>()},     {"Sine", std::make_shared<Sine>()},
            {"Expo", std::make_shared<Expo>()},       {"Circ", std::make_shared<Circ>()},
            {"Elastic", std::make_shared<Elastic>()}, {"Back", std::make_shared<Back>()},
            {"Bounce", std::make_shared<Bounce>()}};
}

// Called on an Easing reference, a pointer to a virtual member still reaches the curve's own
// override.
typedef Float (Easing::*Operation)(Float, Float, Float, Float);
const struct {
    const char* name;
    Operation op;
} kOperations[] = {{"easeIn", &Easing::easeIn}, {"easeOut", &Easing::easeOut}, {"easeInOut", &Easing::easeInOut}};

}  // namespace

TEST(Easing, EveryCurveStartsAtBAndEndsAtBPlusC) {
    // A start other than 0 shows up a curve that forgets b: the ends are 10 and 40, the middle 25.
    const Float b = 10, c = 30, d = 2;
    for (const Curve& curve : allCurves()) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(curve.name) + "::" + op.name);
            Easing& e = *curve.easing;
            EXPECT_NEAR((e.*op.op)(0, b, c, d), b, 1e-3);
            EXPECT_NEAR((e.*op.op)(d, b, c, d), b + c, 1e-3);
            // The in-out forms pass the middle of the change half-way.
            if (op.op == &Easing::easeInOut) {
                EXPECT_NEAR((e.*op.op)(d / 2, b, c, d), b + c / 2, 1e-3);
            }
        }
    }
}

TEST(Easing, CurveShapes) {
    const Float b = 0, c = 100, d = 1;
    Quad quad;
    // Half-way in, 100 * 0.5² = 25; easing out mirrors it, 100 - 25 = 75.
    EXPECT_NEAR(quad.easeIn(0.5f, b, c, d), 25, 1e-4);
    EXPECT_NEAR(quad.easeOut(0.5f, b, c, d), 75, 1e-4);
    Linear linear;
    EXPECT_NEAR(linear.easeInOut(0.25f, b, c, d), 25, 1e-4);

    // Back pulls back to about -0.1 c before it goes.
    Back back;
    Float lowest = 0;
    for (int i = 0; i <= 100; ++i) lowest = std::min(lowest, back.easeIn(i / 100.0f, b, c, d));
    EXPECT_NEAR(lowest, -10, 0.5);

    // Elastic overshoots the target before it settles.
    Elastic elastic;
    Float highest = 0;
    for (int i = 0; i <= 100; ++i) highest = std::max(highest, elastic.easeOut(i / 100.0f, b, c, d));
    EXPECT_GT(highest, c + 1);

    // Bounce touches the target four times.
    Bounce bounce;
    for (Float u : {1 / 2.75f, 2 / 2.75f, 2.5f / 2.75f, 1.0f}) EXPECT_NEAR(bounce.easeOut(u, b, c, d), c, 1e-3) << u;
    // 1.5 / 2.75 lies midway between the first two touches, where the curve has fallen back.
    EXPECT_LT(bounce.easeOut(1.5f / 2.75f, b, c, d), c);
}
