#pragma once
// What the text controls use of the bitmap fonts, the letters and the text
// render target, in one place.
#include "system/Math.h"
#include "system/Owner.h"
#include "system/Resource.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cView;
class cLetter;

namespace text {

// A glyph as the font stores it: left and right edges as fractions of the
// image's width, top and bottom edges as fractions of its height counted from
// the image's bottom (top > bottom), and the pen advance as a fraction of the
// width.
struct sGlyph {
    Float left = 0;
    Float top = 0;
    Float right = 0;
    Float bottom = 0;
    Float advance = 0;
};

// The glyph of a character; false (glyph untouched) without a font or glyph.
Bool getGlyph(iResourcePtr _font, char16_t _chr, sGlyph& _glyph);
Bool hasGlyph(iResourcePtr _font, char16_t _chr);

// Size in pixels of the image a texture holds: texture size times the u and
// v scales; 0 x 0 without a texture.
Vector2 getImageSize(iResourcePtr _texture);

// A letter under a parent, and its texture rectangle (texture coordinates,
// v downwards) and packed ARGB colour.
cLetter* newLetter(cView* _parent);
void setLetterRect(cLetter* _letter, Float _left, Float _top, Float _right, Float _bottom);
void setLetterColor(cLetter* _letter, UInt _argb);

// True-type rendering: a new render target holding the text (the caller owns
// it), a new text for it, its size in pixels, and deletion.
gsl::owner<iResourcePtr> newRenderTarget(const WString& _text);
void setRenderTargetText(iResourcePtr _target, const WString& _text);
Vector2 getRenderTargetSize(iResourcePtr _target);
void deleteRenderTarget(gsl::owner<iResourcePtr> _target);
// The width in pixels a render target would take for the text.
Float measureTrueType(const WString& _text);

}  // namespace text

}  // namespace Engine
