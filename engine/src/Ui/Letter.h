#pragma once
// One letter of a bitmap-font text: a picture with its own texture rectangle
// (the glyph's place in the font texture) and its own packed colour, drawn
// with a simplified transform: an upright rectangle around the control's
// centre, without angle, scale or mirroring. The text line control creates
// one per drawable character and sets its rectangle, size, position and
// colour.
#include "Ui/Picture.h"
#include "system/Math.h"
#include "system/Types.h"

namespace Engine {

class cLetter : public cPicture {
public:
    explicit cLetter(cView* _parent);
    ~cLetter() override;

    // Only while the dirty flag is up: the sprite takes the letter's texture
    // rectangle, the corners of the upright rectangle and, on all four, the
    // letter colour's red, green and blue with alpha = root alpha x the
    // control's alpha (the colour's own alpha byte plays no part).
    void makeTransform() override;

    // The letter colour, packed 0xAARRGGBB (opaque white at first). It is
    // not cControl's colour, whose getter keeps the name getColor.
    virtual const UInt& getLetterColor() const;
    // Raises the dirty flag only when the value differs.
    virtual void setColor(const UInt& _color);
    using cControl::setColor;
    // Texture coordinates left, top, right, bottom (0, 0, 1, 1 at first).
    virtual const Rect& getTextureRect() const;
    // Raises the dirty flag only when one of the four values differs.
    virtual void setTextureRect(const Rect& _rect);

private:
    Rect m_textureRect{0, 0, 1, 1};
    UInt m_letterColor = 0xFFFFFFFF;
};

}  // namespace Engine
