#pragma once
// cMovingZone: a region of the field, a rectangle with its four corners cut
// off by straight lines. The level keeps two: "MovingZone" (where animals
// walk and random field points are drawn) and "GrassZone" (where a click
// waters grass).
//
// A corner box holds the points beyond its cut point on both axes, e.g. the
// top-left box x < CutTopLeft.x and y < CutTopLeft.y; a point there is
// inside when it lies on the zone's side of the cut line or on it. A cut at
// the rectangle's own corner cuts nothing.
#include "system/Math.h"
#include "system/Types.h"

namespace Engine {
class iXML;
}

class cMovingZone {
public:
    // The most random draws getRandPos makes before it gives the zone's
    // clamped centre instead.
    static constexpr Engine::Int MAX_DRAWS = 10000;

    // Reads "OutsideRect", "CutTopLeft", "CutTopRight", "CutBottomRight" and
    // "CutBottomLeft"; a missing attribute keeps its value. A zone without a
    // whole-number point inside is refused ("Empty zone.").
    void loadXML(Engine::iXML* xml_doc);

    // x1 <= x < x2 and y1 <= y < y2, and not cut off.
    Engine::Bool isInside(const Engine::Vector2& _pos) const;
    // A random whole-number point inside; after MAX_DRAWS misses the
    // zone's clamped centre (or its first whole point), logged once.
    Engine::Vector2 getRandPos() const;
    // Into the rectangle, then onto the cut line moved one unit inwards when
    // the point lies in a corner box.
    void clampPos(Engine::Vector2& _pos) const;
    // Some whole-number point lies inside.
    Engine::Bool hasWholePoint() const;

    Engine::Rect OutsideRect{0, 0, 0, 0};
    Engine::Vector2 CutTopLeft{0, 0};
    Engine::Vector2 CutTopRight{0, 0};
    Engine::Vector2 CutBottomRight{0, 0};
    Engine::Vector2 CutBottomLeft{0, 0};

private:
    // The corner box holding the point (0..3 top-left, top-right,
    // bottom-right, bottom-left), -1 for none.
    Engine::Int cornerOf(const Engine::Vector2& _pos) const;
    // The clamped centre cut to whole numbers when it lies inside, else the
    // first whole-number point inside (rows from the top); false when there
    // is none (the point is then the clamped centre).
    Engine::Bool findWholePoint(Engine::Vector2& _point) const;

    mutable Engine::Bool m_fallbackLogged = false;
};
