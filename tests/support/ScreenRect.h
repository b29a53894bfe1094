#pragma once
// Rectangles of the screen as the layout checks read them: a sprite's
// corners, or a text line's extent as its anchor and alignment lay it out.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>

#include "Ui/Text.h"
#include "graphics/Graphics.h"
#include "system/Math.h"
#include "system/Types.h"

namespace qvtest {

struct sRect {
    Engine::Float left = 0, top = 0, right = 0, bottom = 0;
    [[nodiscard]] Engine::Float width() const { return right - left; }
    [[nodiscard]] Engine::Float height() const { return bottom - top; }
    [[nodiscard]] Engine::Float area() const { return std::max(0.0f, width()) * std::max(0.0f, height()); }
    // _o lies inside, _margin in from the left and the right.
    [[nodiscard]] bool contains(const sRect& _o, Engine::Float _margin) const {
        return _o.left >= left + _margin && _o.right <= right - _margin && _o.top >= top && _o.bottom <= bottom;
    }
    [[nodiscard]] bool containsPoint(Engine::Float _x, Engine::Float _y) const {
        return _x >= left && _x <= right && _y >= top && _y <= bottom;
    }
    [[nodiscard]] sRect intersect(const sRect& _o) const {
        return {std::max(left, _o.left), std::max(top, _o.top), std::min(right, _o.right), std::min(bottom, _o.bottom)};
    }
    // Both ways more than _touch in common.
    [[nodiscard]] bool overlaps(const sRect& _o, Engine::Float _touch) const {
        const sRect i = intersect(_o);
        return i.width() > _touch && i.height() > _touch;
    }
};

// "(left,top)-(right,bottom)" in whole pixels.
inline std::string str(const sRect& _r) {
    std::ostringstream out;
    out << "(" << std::lround(_r.left) << "," << std::lround(_r.top) << ")-(" << std::lround(_r.right) << ","
        << std::lround(_r.bottom) << ")";
    return out.str();
}

inline sRect spriteRect(const Engine::iGraphics::sSprite& _s) {
    const Engine::Float xs[] = {_s.m_topLeft.x, _s.m_topRight.x, _s.m_bottomLeft.x, _s.m_bottomRight.x};
    const Engine::Float ys[] = {_s.m_topLeft.y, _s.m_topRight.y, _s.m_bottomLeft.y, _s.m_bottomRight.y};
    return {*std::min_element(std::begin(xs), std::end(xs)), *std::min_element(std::begin(ys), std::end(ys)),
            *std::max_element(std::begin(xs), std::end(xs)), *std::max_element(std::begin(ys), std::end(ys))};
}

// The extent of a text _width by _height laid out as _line lays out its
// text: at the line's anchor, with its alignment.
inline sRect textRect(Engine::cTextLine& _line, Engine::Float _width, Engine::Float _height) {
    const Engine::Vector2& p = _line.getPosition();
    const Engine::Int align = _line.getAlign();
    const Engine::Float left = align == 0 ? p.x - _width / 2 : align == 2 ? p.x - _width : p.x;
    return {left, p.y - _height / 2, left + _width, p.y + _height / 2};
}

}  // namespace qvtest
