/*
 * Gives the text controls plain functions over fonts, textures, letters and render targets, so
 * that they need not know the concrete classes. Resources come in as base pointers and are cast
 * here; a null or a resource of another kind yields false, a zero size or no action.
 */
#include "Ui/TextGlyph.h"

#include "Ui/Letter.h"
#include "graphics/Font.h"
#include "graphics/FontRenderTarget.h"
#include "graphics/Texture.h"
#include "platform/text/TextRasteriser.h"

namespace Engine {
namespace text {

Bool getGlyph(iResourcePtr _font, char16_t _chr, sGlyph& _glyph) {
    const cFont* font = dynamic_cast<const cFont*>(_font);
    cFont::COORD coord;
    if (!font || !font->getCharCoord(_chr, coord)) return false;
    _glyph.left = coord.left;
    _glyph.top = coord.top;
    _glyph.right = coord.right;
    _glyph.bottom = coord.bottom;
    _glyph.advance = coord.advance;
    return true;
}

Bool hasGlyph(iResourcePtr _font, char16_t _chr) {
    const cFont* font = dynamic_cast<const cFont*>(_font);
    return font && font->isCharAvail(_chr);
}

// The scales reduce the texture to the part the image fills: a texture 512 wide with a u scale of
// 0.5 gives 256.
Vector2 getImageSize(iResourcePtr _texture) {
    const cTexture* texture = dynamic_cast<const cTexture*>(_texture);
    if (!texture) return Vector2(0, 0);
    return Vector2(static_cast<Float>(texture->getTextureWidth()) * texture->getUScale(),
                   static_cast<Float>(texture->getTextureHeight()) * texture->getVScale());
}

cLetter* newLetter(cView* _parent) { return treeOwned(new cLetter(_parent)); }

void setLetterRect(cLetter* _letter, Float _left, Float _top, Float _right, Float _bottom) {
    _letter->setTextureRect(Rect(_left, _top, _right, _bottom));
}

void setLetterColor(cLetter* _letter, UInt _argb) { _letter->setColor(_argb); }

gsl::owner<iResourcePtr> newRenderTarget(const WString& _text) { return new cFontRenderTarget(_text); }

// The cast finds only a font render target; another resource is left untouched.
void setRenderTargetText(iResourcePtr _target, const WString& _text) {
    if (cFontRenderTarget* target = dynamic_cast<cFontRenderTarget*>(_target)) target->setText(_text);
}

// Takes the full texture size, without the u and v scales that getImageSize applies.
Vector2 getRenderTargetSize(iResourcePtr _target) {
    const cTexture* texture = dynamic_cast<const cTexture*>(_target);
    if (!texture) return Vector2(0, 0);
    return Vector2(static_cast<Float>(texture->getTextureWidth()), static_cast<Float>(texture->getTextureHeight()));
}

void deleteRenderTarget(gsl::owner<iResourcePtr> _target) { delete _target; }

// The font description has to match the one used for drawing, otherwise a text box would accept or
// refuse characters by a width that differs from the drawn one.
Float measureTrueType(const WString& _text) {
    // The face and size the render target draws with.
    const platform::sFontDesc font{platform::fontHeightForPoints(10), platform::eTextQuality::Mono};
    // An empty text has no width, and the rasteriser is not asked.
    if (_text.empty()) return 0;
    return static_cast<Float>(platform::textRasteriser().measureLine(font, _text).width);
}

}  // namespace text
}  // namespace Engine
