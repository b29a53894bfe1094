/*
 * Turns a letter's texture rectangle, size, position and colour into the four corners of the
 * picture's sprite. The setters store a differing value and raise the dirty flag; makeTransform
 * later does the work and lowers it, so several changes between two calls cost one rebuild.
 */
#include "Ui/Letter.h"

#include "system/ErrorTrace.h"

namespace Engine {

cLetter::cLetter(cView* _parent) : cPicture(_parent) {}

cLetter::~cLetter() = default;

const UInt& cLetter::getLetterColor() const { return m_letterColor; }

void cLetter::setColor(const UInt& _color) {
    if (_color == m_letterColor) return;
    m_letterColor = _color;
    m_dirty = true;
}

const Rect& cLetter::getTextureRect() const { return m_textureRect; }

void cLetter::setTextureRect(const Rect& _rect) {
    if (_rect == m_textureRect) return;
    m_textureRect = _rect;
    m_dirty = true;
}

void cLetter::makeTransform() {
    QV_TRY
        if (!m_dirty) return;
        m_sprite.m_left = m_textureRect.x1;
        m_sprite.m_top = m_textureRect.y1;
        m_sprite.m_right = m_textureRect.x2;
        m_sprite.m_bottom = m_textureRect.y2;

        const Float x = m_position.x, y = m_position.y;
        // The position is the centre, so half the size goes to either side: x 100 with width 20
        // gives edges 90 and 110.
        const Float hw = m_size.x / 2, hh = m_size.y / 2;
        m_sprite.m_topLeft.x = x - hw;
        m_sprite.m_topLeft.y = y - hh;
        m_sprite.m_topRight.x = x + hw;
        m_sprite.m_topRight.y = y - hh;
        m_sprite.m_bottomLeft.x = x - hw;
        m_sprite.m_bottomLeft.y = y + hh;
        m_sprite.m_bottomRight.x = x + hw;
        m_sprite.m_bottomRight.y = y + hh;

        DXColor color(m_letterColor);
        // Root alpha is baked in here, so a later change to it needs the dirty flag raised again.
        color.a = getRootAlpha() * getAlpha();
        const UInt packed = color.toARGB();
        m_sprite.m_topLeft.color = m_sprite.m_topRight.color = packed;
        m_sprite.m_bottomLeft.color = m_sprite.m_bottomRight.color = packed;
        m_dirty = false;
    QV_CATCH("void cLetter::makeTransform()")
}

}  // namespace Engine
