/*
 * Turns a value and its maximum into one cut and rotated sprite, and keeps a child picture on the
 * moving edge. The two value setters, loadXML and the copy constructor end in progressChanged,
 * which raises the dirty flag, has makeTransform rebuild m_sprite and then reads the turned
 * corners back to place the Lid. That order matters, because the Lid's position exists only once
 * the sprite is built.
 */
#include "Ui/ProgressFloat.h"

#include <cmath>

#include "graphics/Texture.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

namespace Engine {

namespace {

// Maps 0..1 to 0..255 with rounding, so 0.5 gives 128. The negated test also catches a value that
// is not a number and turns it into 0 before it can reach lround.
UInt packChannel(Float _c) {
    if (_c >= 1) return 255;
    if (!(_c > 0)) return 0;
    return static_cast<UInt>(std::lround(_c * 255.0f));
}

// Alpha goes into the top byte, then red, green and blue: opaque red gives 0xFF0000FF with its
// last byte moved up, that is 0xFFFF0000. The alpha inside _c is ignored, so the caller must
// multiply it in.
UInt packColor(const DXColor& _c, Float _alpha) {
    return (packChannel(_alpha) << 24) | (packChannel(_c.r) << 16) | (packChannel(_c.g) << 8) | packChannel(_c.b);
}

}  // namespace

cProgressFloat::cProgressFloat(cView* _parent) : cPicture(_parent) {}

cProgressFloat::cProgressFloat(const cProgressFloat& _src)
    : cPicture(_src), m_maxValue(_src.m_maxValue), m_currentValue(_src.m_currentValue), m_side(_src.m_side) {
    if (_src.m_lid) {
        m_lid = treeOwned(new cPicture(*_src.m_lid));
        // The copy constructor of the Lid takes no parent, so it is attached here, before
        // progressChanged places it.
        m_lid->setParent(this);
    }
    progressChanged();
}

cProgressFloat::~cProgressFloat() = default;

const UInt& cProgressFloat::getSide() const { return m_side; }
void cProgressFloat::setSide(const UInt& _side) { m_side = _side; }

void cProgressFloat::setMaxValue(Float _value) {
    m_maxValue = _value;
    progressChanged();
}

void cProgressFloat::setCurrentValue(Float _value) {
    m_currentValue = _value;
    progressChanged();
}

void cProgressFloat::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        const iXML& xml = *_xml;
        fromString(m_maxValue, xml[u"ProgressMaxValue"]);
        fromString(m_currentValue, xml[u"ProgressCurrentValue"]);
        // Starts at 0, so a document without Side gives 0 and not the member's initial 2 or the
        // side of an earlier load.
        UInt side = 0;
        fromString(side, xml[u"Side"]);
        setSide(side);
        iXML* lid = nullptr;
        if (xml.get("Lid", lid)) {
            // A second load replaces the Lid rather than stacking another.
            deleteView(m_lid);
            m_lid = treeOwned(new cPicture(this));
            m_lid->loadXML(lid);
        }
        // Comes last because it needs the values, the side and the Lid together. For sides 0 to 3
        // it replaces any position the Lid's own element gave.
        progressChanged();
    QV_CATCH("void cProgressFloat::loadXML(iXML* xml_doc)")
}

void cProgressFloat::makeTransform() {
    QV_TRY
        if (!m_dirty) return;
        m_animPosition = wrapAnimationTime(m_animPosition);

        // The frame's cell of the picture, in texture units.
        const UInt frame = getAnimFrame();
        const UInt columns = getAnimColumns();
        // Frames run along the rows: with 4 columns, frame 6 is column 2 of row 1.
        const UInt column = frame % columns;
        const UInt row = frame / columns;
        Vector2 origin(0, 0);
        Vector2 extent(1, 1);
        const cTexture* texture = getTexture();
        // Without an atlas entry or a texture of known size the cell grid covers the whole
        // texture, 0 to 1. The size checks also keep the divisions below from dividing by zero.
        if (getAtlasIndex() >= 0 && texture && texture->getTextureWidth() && texture->getTextureHeight()) {
            const Float w = static_cast<Float>(texture->getTextureWidth());
            const Float h = static_cast<Float>(texture->getTextureHeight());
            origin = Vector2(getAtlasX() / w, getAtlasY() / h);
            extent = Vector2(getAtlasWidth() / w, getAtlasHeight() / h);
        }
        const Float du = extent.x / static_cast<Float>(columns);
        const Float dv = extent.y / static_cast<Float>(getAnimRows());
        const Float left = origin.x + static_cast<Float>(column) * du;
        const Float top = origin.y + static_cast<Float>(row) * dv;

        iGraphics::sSprite& sprite = m_sprite;
        sprite.m_left = m_inverseX ? left + du : left;
        sprite.m_right = m_inverseX ? left : left + du;
        sprite.m_top = m_inverseY ? top + dv : top;
        sprite.m_bottom = m_inverseY ? top : top + dv;

        const Float hw = m_size.x * 0.5f;
        const Float hh = m_size.y * 0.5f;
        // The corners are relative to the middle of the quad, so the rotation below turns the bar
        // about m_position.
        Vector2 topLeft(-hw, -hh);
        Vector2 topRight(hw, -hh);
        Vector2 bottomLeft(-hw, hh);
        Vector2 bottomRight(hw, hh);
        m_dirty = false;

        // The upper bound goes first, so a negative maximum still ends at 0: 3 with maximum -5
        // becomes -5, then 0. The clamp is lasting: with maximum 100, setting 150 and then raising
        // the maximum to 200 leaves 100. Raise the maximum first.
        if (m_currentValue > m_maxValue) m_currentValue = m_maxValue;
        if (m_currentValue < 0) m_currentValue = 0;
        // Without a positive maximum there is nothing to fill.
        const Float filled = m_maxValue > 0 ? m_currentValue / m_maxValue : 0.0f;
        const Float empty = 1 - filled;
        switch (m_side) {
            case 0:
                // A bar 200 wide at 25 of 100 has 0.75 empty, so its left edge moves from -100 to
                // 50.
                topLeft.x += m_size.x * empty;
                bottomLeft.x += m_size.x * empty;
                sprite.m_left += du * empty;
                break;
            case 1:
                topRight.x -= m_size.x * empty;
                bottomRight.x -= m_size.x * empty;
                sprite.m_right -= du * empty;
                break;
            case 2:
                topLeft.y += m_size.y * empty;
                topRight.y += m_size.y * empty;
                sprite.m_top += dv * empty;
                break;
            case 3:
                bottomLeft.y -= m_size.y * empty;
                bottomRight.y -= m_size.y * empty;
                sprite.m_bottom -= dv * empty;
                break;
            default: break;
        }

        const Float a = m_angle * kDegToRad;
        const Float c = std::cos(a);
        const Float s = std::sin(a);
        auto place = [&](iGraphics::sCorner& _corner, const Vector2& _p) {
            // Top is the smaller y here, so a positive angle turns counter-clockwise: at 90
            // degrees the point (10, 0) goes to (0, -10).
            _corner.x = m_position.x + (_p.x * c + _p.y * s);
            _corner.y = m_position.y + (-_p.x * s + _p.y * c);
        };
        place(sprite.m_topLeft, topLeft);
        place(sprite.m_topRight, topRight);
        place(sprite.m_bottomLeft, bottomLeft);
        place(sprite.m_bottomRight, bottomRight);

        const UInt color = packColor(m_color, getRootAlpha() * m_color.a);
        sprite.m_topLeft.color = sprite.m_topRight.color = color;
        sprite.m_bottomLeft.color = sprite.m_bottomRight.color = color;
    QV_CATCH("void cProgressFloat::makeTransform()")
}

void cProgressFloat::progressChanged() {
    QV_TRY
        setDirty();
        // Built now rather than at the next draw, because the Lid is placed from the new corners.
        makeTransform();
        if (!m_lid || m_side > 3) return;
        // The middle of the moving edge, from the turned corners.
        const iGraphics::sSprite& s = m_sprite;
        auto middle = [](const iGraphics::sCorner& _a, const iGraphics::sCorner& _b) {
            return Vector2((_a.x + _b.x) * 0.5f, (_a.y + _b.y) * 0.5f);
        };
        Vector2 edge;
        switch (m_side) {
            // For the 200 wide bar above, unturned at (300, 100), the left corners lie at x 350
            // and the Lid goes to (350, 100).
            case 0: edge = middle(s.m_topLeft, s.m_bottomLeft); break;
            case 1: edge = middle(s.m_topRight, s.m_bottomRight); break;
            case 2: edge = middle(s.m_topLeft, s.m_topRight); break;
            default: edge = middle(s.m_bottomLeft, s.m_bottomRight); break;
        }
        m_lid->setPosition(edge);
    QV_CATCH("void cProgressFloat::progressChanged()")
}

}  // namespace Engine
