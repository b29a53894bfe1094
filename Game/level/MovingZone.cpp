/*
 * Keeps points within a rectangle whose corners are cut off by straight lines, and finds
 * whole-number points there. Both isInside and clampPos rest on cornerOf, which sorts a point into
 * a corner box; isInside then tests it against that corner's cut line, and clampPos moves it onto
 * the same line shifted inwards. Loading ends with a search for one whole point, so that
 * getRandPos has something to fall back on when its draws miss.
 */
#include "Game/level/MovingZone.h"

#include <cmath>

#include "Ui/Random.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Points looked at when a zone is checked for a whole-number point.
constexpr LongLong MAX_SCAN = 1LL << 22;

// The projection of p on the line through a and b.
Vector2 project(const Vector2& _p, const Vector2& _a, const Vector2& _b) {
    // The direction from _a to _b is scaled to length 1, so the dot product below is the
    // projection's distance from _a. Equal points have no direction, and _a is returned instead of
    // dividing by zero.
    Float ux = _b.x - _a.x, uy = _b.y - _a.y;
    const Float length = std::sqrt(ux * ux + uy * uy);
    if (length == 0) return _a;
    ux /= length;
    uy /= length;
    const Float along = (_p.x - _a.x) * ux + (_p.y - _a.y) * uy;
    return Vector2(_a.x + ux * along, _a.y + uy * along);
}

}  // namespace

void cMovingZone::loadXML(iXML* xml_doc) {
    QV_TRY
        fromString(&OutsideRect, (*xml_doc)[u"OutsideRect"]);
        fromString(&CutTopLeft, (*xml_doc)[u"CutTopLeft"]);
        fromString(&CutTopRight, (*xml_doc)[u"CutTopRight"]);
        fromString(&CutBottomRight, (*xml_doc)[u"CutBottomRight"]);
        fromString(&CutBottomLeft, (*xml_doc)[u"CutBottomLeft"]);
        m_fallbackLogged = false;
        // The zone can only be judged once all its attributes are in; by then the members already
        // hold the new values, also when it is refused.
        if (!hasWholePoint()) throw "Empty zone.";
    QV_CATCH("void cMovingZone::loadXML(iXML *xml_doc)")
}

Int cMovingZone::cornerOf(const Vector2& _p) const {
    // The first box that holds the point wins, should two overlap. isInside and clampPos switch on
    // these numbers, so they change together.
    if (_p.x < CutTopLeft.x && _p.y < CutTopLeft.y) return 0;
    if (_p.x >= CutTopRight.x && _p.y < CutTopRight.y) return 1;
    if (_p.x >= CutBottomRight.x && _p.y >= CutBottomRight.y) return 2;
    if (_p.x < CutBottomLeft.x && _p.y >= CutBottomLeft.y) return 3;
    return -1;
}

Bool cMovingZone::isInside(const Vector2& _p) const {
    const Rect& r = OutsideRect;
    if (!(r.x1 <= _p.x && _p.x < r.x2 && r.y1 <= _p.y && _p.y < r.y2)) return false;
    Vector2 a, b;
    switch (cornerOf(_p)) {
        case 0: a = {r.x1, CutTopLeft.y}, b = {CutTopLeft.x, r.y1}; break;
        case 1: a = {CutTopRight.x, r.y1}, b = {r.x2, CutTopRight.y}; break;
        case 2: a = {r.x2, CutBottomRight.y}, b = {CutBottomRight.x, r.y2}; break;
        case 3: a = {CutBottomLeft.x, r.y2}, b = {r.x1, CutBottomLeft.y}; break;
        default: return true;
    }
    // The sign of the cross product tells the side. With x1 = y1 = 0 and a top-left cut of (10,
    // 10), the point (9, 9) gives -90 + 10 = -80 and is inside; (1, 1) gives -10 + 90 = 80 and is
    // cut off.
    return (b.y - a.y) * (_p.x - a.x) - (b.x - a.x) * (_p.y - a.y) <= 0;
}

Vector2 cMovingZone::getRandPos() const {
    QV_TRY
        const Rect& r = OutsideRect;
        for (Int draw = 0; draw < MAX_DRAWS; ++draw) {
            // x is drawn first, then y.
            const Float x = std::floor(randomFloat(r.x1, r.x2));
            const Float y = std::floor(randomFloat(r.y1, r.y2));
            const Vector2 p(x, y);
            if (isInside(p)) return p;
        }
        // A zone too thin for random draws: its centre pulled inside, or the
        // first whole-number point inside when that misses.
        Vector2 centre;
        findWholePoint(centre);
        if (!m_fallbackLogged) {
            m_fallbackLogged = true;
            logError("Moving zone: no random point inside after " + std::to_string(MAX_DRAWS) +
                     " draws; its centre is used.");
        }
        return centre;
    QV_CATCH("Vector2 cMovingZone::getRandPos() const")
}

void cMovingZone::clampPos(Vector2& _p) const {
    const Rect& r = OutsideRect;
    if (_p.x < r.x1)
        _p.x = r.x1;
    else if (_p.x >= r.x2)
        _p.x = r.x2 - 1;
    if (_p.y < r.y1)
        _p.y = r.y1;
    else if (_p.y >= r.y2)
        _p.y = r.y2 - 1;
    // With that same cut (1, 1) lands on x + y = 11 at (5.5, 5.5); rounded down, (5, 5) still lies
    // on the cut line and counts as inside.
    switch (cornerOf(_p)) {
        case 0: _p = project(_p, {r.x1, CutTopLeft.y + 1}, {CutTopLeft.x + 1, r.y1}); break;
        case 1: _p = project(_p, {CutTopRight.x - 1, r.y1}, {r.x2, CutTopRight.y + 1}); break;
        case 2: _p = project(_p, {r.x2, CutBottomRight.y - 1}, {CutBottomRight.x - 1, r.y2}); break;
        case 3: _p = project(_p, {CutBottomLeft.x + 1, r.y2}, {r.x1, CutBottomLeft.y - 1}); break;
        default: break;
    }
}

Bool cMovingZone::hasWholePoint() const {
    Vector2 point;
    return findWholePoint(point);
}

Bool cMovingZone::findWholePoint(Vector2& _point) const {
    const Rect& r = OutsideRect;
    Vector2 centre((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    clampPos(centre);
    _point = Vector2(std::floor(centre.x), std::floor(centre.y));
    if (!(r.x1 < r.x2 && r.y1 < r.y2)) return false;
    if (isInside(_point)) return true;
    LongLong looked = 0;
    for (Float y = std::ceil(r.y1); y < r.y2; ++y)
        for (Float x = std::ceil(r.x1); x < r.x2; ++x) {
            if (isInside(Vector2(x, y))) {
                _point = Vector2(x, y);
                return true;
            }
            // Bounds the time of the search at 4194304 points; a zone whose first whole point
            // comes later counts as having none.
            if (++looked >= MAX_SCAN) return false;
        }
    return false;
}
