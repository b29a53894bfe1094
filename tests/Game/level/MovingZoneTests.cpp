// The field zone: inside tests at the rectangle's edges and on the cut
// lines, random points, clamping, and the refusal of an empty zone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Game/level/MovingZone.h"
#include "support/Thrown.h"
#include "system/XML.h"

using namespace Engine;
using qvtest::thrownText;

namespace {

// The rectangle (100, 50)-(300, 250) with the top-left corner cut along
// (100, 90)-(140, 50) and the bottom-right along (300, 200)-(250, 250); the
// other cuts sit at their own corners.
cMovingZone makeZone() {
    cMovingZone zone;
    zone.OutsideRect = Rect(100, 50, 300, 250);
    zone.CutTopLeft = Vector2(140, 90);
    zone.CutTopRight = Vector2(300, 50);
    zone.CutBottomRight = Vector2(250, 200);
    zone.CutBottomLeft = Vector2(100, 250);
    return zone;
}

std::unique_ptr<cXML> element(const std::string& _xml) {
    return std::make_unique<cXML>(_xml.data(), static_cast<Int>(_xml.size()));
}

TEST(MovingZone, InsideHonoursTheHalfOpenRectangleAndTheCuts) {
    const cMovingZone zone = makeZone();
    struct sCase {
        Float x, y;
        bool inside;
    } cases[] = {
        {200, 150, true},                                       // middle
        {100, 150, true},                                       // on x1
        {200, 50, true},                                        // on y1
        {299, 150, true},  {300, 150, false},                   // x2 is outside
        {200, 249, true},  {200, 250, false},                   // y2 is outside
        {99, 150, false},  {200, 49, false},  {120, 70, true},  // exactly on the top-left cut line
        {105, 55, false},                                       // cut off
        {130, 80, true},                                        // in the corner box, on the zone's side
        {275, 225, true},                                       // on the bottom-right cut line
        {290, 240, false}, {260, 210, true},
    };
    for (const sCase& c : cases) EXPECT_EQ(zone.isInside(Vector2(c.x, c.y)), c.inside) << c.x << ", " << c.y;
}

TEST(MovingZone, ClampPullsIntoTheRectangleThenOntoTheInnerCutLine) {
    const cMovingZone zone = makeZone();
    struct sCase {
        Float x, y, ex, ey;
    } cases[] = {
        {350, 150, 299, 150},  // past x2: x2 - 1, no corner
        {50, 20, 0, 0},        // into (100, 50), then onto the top-left line
        {130, 80, 0, 0},       // inside already, in the box: still moved
        {200, 150, 200, 150},  // no corner box: stays
        {200, 400, 200, 249},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Vector2 p(c.x, c.y);
        zone.clampPos(p);
        if (c.ex != 0 || c.ey != 0) {
            EXPECT_FLOAT_EQ(p.x, c.ex);
            EXPECT_FLOAT_EQ(p.y, c.ey);
            continue;
        }
        // On the top-left line moved one unit in: from (100, 91) to (141, 50).
        const Float cross = (50 - 91) * (p.x - 100) - (141 - 100) * (p.y - 91);
        EXPECT_NEAR(cross, 0, 1e-2);
        EXPECT_TRUE(zone.isInside(p));
    }
    // With every cut at its own corner the zone only clamps.
    cMovingZone plain;
    plain.OutsideRect = Rect(0, 0, 10, 10);
    plain.CutTopLeft = Vector2(0, 0);
    plain.CutTopRight = Vector2(10, 0);
    plain.CutBottomRight = Vector2(10, 10);
    plain.CutBottomLeft = Vector2(0, 10);
    Vector2 p(-5, 20);
    plain.clampPos(p);
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 9);
    EXPECT_TRUE(plain.isInside(Vector2(0, 0)));
    EXPECT_FALSE(plain.isInside(Vector2(10, 5)));
}

TEST(MovingZone, RandomPointsAreWholeAndInside) {
    const cMovingZone zone = makeZone();
    for (int i = 0; i < 2000; ++i) {
        const Vector2 p = zone.getRandPos();
        ASSERT_EQ(p.x, std::floor(p.x));
        ASSERT_EQ(p.y, std::floor(p.y));
        ASSERT_TRUE(zone.isInside(p)) << p.x << ", " << p.y;
        ASSERT_LT(p.x, 300);
        ASSERT_LT(p.y, 250);
    }
}

// A zone without a whole-number point is refused at load; one that random
// draws cannot hit still answers, with its clamped centre.
TEST(MovingZone, AnEmptyZoneIsRefusedAndAThinOneFallsBackToItsCentre) {
    struct sCase {
        const char* xml;
        bool refused;
    } cases[] = {
        {"<MovingZone OutsideRect='10 10 10 20' CutTopLeft='10 10' CutTopRight='10 10' CutBottomRight='10 20' "
         "CutBottomLeft='10 20'/>",
         true},
        {"<MovingZone OutsideRect='10.2 10 10.8 20' CutTopLeft='10 10' CutTopRight='11 10' CutBottomRight='11 20' "
         "CutBottomLeft='10 20'/>",
         true},
        {"<MovingZone/>", true},
        {"<MovingZone OutsideRect='0 0 800 600' CutTopLeft='0 0' CutTopRight='800 0' CutBottomRight='800 600' "
         "CutBottomLeft='0 600'/>",
         false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.xml);
        cMovingZone zone;
        auto xml = element(c.xml);
        const std::string thrown = thrownText([&] { zone.loadXML(xml.get()); });
        if (c.refused)
            EXPECT_EQ(thrown, "Empty zone.\nvoid cMovingZone::loadXML(iXML *xml_doc)");
        else
            EXPECT_EQ(thrown, "(nothing thrown)");
    }
    // One whole point in 100000 x 1: the draws give up and the centre, pulled
    // onto the zone, comes back.
    cMovingZone thin;
    thin.OutsideRect = Rect(0, 0, 100000, 1);
    thin.CutTopLeft = Vector2(0, 0);
    thin.CutTopRight = Vector2(1, 1);
    thin.CutBottomRight = Vector2(100000, 1);
    thin.CutBottomLeft = Vector2(0, 1);
    EXPECT_TRUE(thin.hasWholePoint());
    for (int i = 0; i < 3; ++i) {
        const Vector2 p = thin.getRandPos();
        EXPECT_EQ(p.x, std::floor(p.x));
        EXPECT_EQ(p.y, std::floor(p.y));
        EXPECT_TRUE(thin.isInside(p)) << p.x << ", " << p.y;
    }
}

}  // namespace
