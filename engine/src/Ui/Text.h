#pragma once
// cTextLine: one line of text. Three ways to draw it:
//
//   sprite list  (MultiSprites on, what loadXML chooses): one sprite record
//                per glyph in the control's own sprite list, all drawn with
//                the font image; the line is one control.
//   letters      (MultiSprites off): one child cLetter per drawable
//                character; the line itself is not drawn.
//   true type    (constants game/TTFUsage): the text is rendered into one
//                texture (a cFontRenderTarget the line owns) and drawn as a
//                single sprite of the texture's size.
//
// The position is the line's anchor: Align 0 centres the line on it, 1 starts
// the line there, 2 ends it there. Every glyph is centred vertically on the
// position; there is no baseline. In the sprite list and the letters, each
// glyph's top-left corner then goes to the nearest whole pixel (halves to the
// smaller), so that the glyph is drawn texel for pixel.
//
// A localised line (Localized, on by default) takes its text as a key of the
// string table: setText looks the key up once and keeps the translation, and
// layouts use the stored text as it is. Right-to-left display order
// (constants game/RightToLeftEnable) reverses the line except for runs of
// Latin letters and digits; IgnoreRightToLeft keeps a line as stored.
//
// The dirty flag drives every rebuild: a line that is processed rebuilds in
// its next process(), a shown but disabled one at once in setText, a hidden
// one when it is shown or measured. Main thread only.
#include <functional>
#include <list>

#include "Ui/Control.h"
#include "system/ResourceRef.h"

namespace Engine {

class cLetter;

class cTextLine : public cControl {
public:
    typedef std::list<cLetter*> LETTERS;

    explicit cTextLine(cView* _parent);
    // The control's copy with the line's settings and its own references to
    // the source's font and image; no letters; the source's text is taken as
    // it is (already translated). Not placed under any parent.
    cTextLine(const cTextLine& _src);
    cTextLine& operator=(const cTextLine&) = delete;
    // Releases the font and the image; deletes the render target.
    ~cTextLine() override;

    // The control's step, then the rebuild when dirty.
    void process() override;
    // The control's attributes, then String, Texture, Font, SpaceWidth,
    // Multiplier, Localized, Intersymbol, IgnoreRightToLeft, Align (0 when
    // missing) and Color; "/n" in String stands for a line break. Outside
    // true-type mode the line switches to its sprite list.
    void loadXML(iXML* _xml) override;
    void showed() override;
    // Rebuilds a dirty line before it leaves the per-frame set.
    void disabled() override;
    // Also the alpha of every letter object.
    void setAlpha(const Float& _alpha) override;
    // Compares packed colours, so that float noise does not force a layout.
    void setColor(const DXColor& _color) override;
    void setDeep(const Float& _deep) override;
    // True type: the render target's quad at whole-unit corners.
    void makeSprite(iGraphics::sSprite& _sprite, UInt _frame, Float _alpha) override;
    // The glyph layout into the list.
    void makeSprites(SPRITES& _sprites, UInt _frame, Float _alpha) override;
    // The font image (or the render target) while the line draws itself,
    // else the state's picture.
    iResourcePtr getPicture() const override;

    virtual const String& getTextureName() const;
    // A changed name releases the old image and takes the new one (not in
    // true-type mode).
    virtual void setTexture(const String& _name);
    virtual Float& getMultiplier();
    virtual void setMultiplier(const Float& _multiplier);
    virtual Int& getAlign();
    virtual void setAlign(const Int& _align);
    // Rebuild first when dirty, then the extent of the last layout.
    virtual Float getWidth();
    virtual Float getHeight();
    virtual Bool& getLocalized();
    // Stores only: the next setText uses it.
    virtual void setLocalized(const Bool& _localized);
    // Rebuilds (sprite list or letter objects) when dirty.
    virtual void makeLetters();
    // Renders the text into the render target when dirty; the control takes
    // the target's size. The flag stays up for the sprite to be made.
    virtual void makeTrueTypeText();

    // Stores the text (its translation when localised); an unchanged text
    // does nothing.
    void setText(const WString& _text);
    const WString& getText() const { return m_text; }
    // The text as this line shows it within _width units: the text itself
    // when it is no wider, else its longest beginning that fits with "..."
    // after it (without a blank or half a surrogate pair before the dots),
    // or "..." alone. Taken as it is (never looked up), measured on a copy:
    // the line keeps its own text.
    WString fitted(const WString& _text, Float _width) const;
    // The string-table key the shown text came from: what the last setText
    // of a localised line was given (empty when the line is not localised).
    const WString& getKey() const { return m_key; }
    const String& getFontName() const { return m_fontName; }
    // Counterpart of setTexture for the font.
    void setFont(const String& _name);
    Float getSpaceWidth();
    void setSpaceWidth(Float _width);
    Float getIntersymbol() const { return m_intersymbol; }
    void setIntersymbol(Float _intersymbol);
    // True in true-type mode; otherwise whether the font has the glyph.
    Bool isCharAvail(char16_t _chr);
    Bool isRightToLeft() const { return m_rightToLeft; }
    Bool isTrueType() const { return m_trueType; }
    const LETTERS& getLetters() const { return m_letters; }
    iResourcePtr getFont() const { return m_font.get(); }
    // The font image (null in true-type mode or without one).
    iResourcePtr getFontTexture() const { return m_texture.get(); }

    // Right-to-left display order: read from the end, every character moves
    // to the mirrored place while runs of ASCII letters and digits keep
    // their inner order ("abc def" -> "def abc", "1,000" -> "000,1").
    static WString rotateString(const WString& _text);

protected:
    // Stores an already translated text (setText's steps after the lookup).
    void storeText(const WString& _candidate);
    // The rebuild a dirty line needs now.
    void rebuild();
    // The letter-object layout.
    void layoutLetters();
    // One glyph of a layout: its texture rectangle (v counted from the top),
    // its size on screen and the screen x of its centre.
    struct sPlacedGlyph {
        Float left, top, right, bottom;
        Float w, h;
        Float x;
    };
    // The layout walk both forms share: from m_width = 0, spaces (tabs too
    // when _tabIsSpace) advance the pen, line breaks and characters the font
    // lacks are skipped, and every other character goes to _place with its
    // index in _work. Adds every advance to m_width.
    void placeGlyphs(const WString& _work, Bool _tabIsSpace,
                     const std::function<void(size_t, const sPlacedGlyph&)>& _place);
    // Image size in pixels: the texture's size times its u and v scales.
    Vector2 getImageSize() const;
    // The render target's own size, 0 x 0 without one.
    Vector2 getTrueTypeSize() const;

    LETTERS m_letters;
    WString m_text;
    WString m_key;
    String m_fontName;
    String m_textureName;
    Float m_spaceWidth = 10.0f;
    Float m_multiplier = 1.0f;
    Float m_width = 0;
    Float m_height = 0;
    Float m_intersymbol = 1.0f;
    Int m_align = 0;
    Bool m_localized = true;
    cResourceRef<iResource> m_font;
    // The font image from the resource manager.
    cResourceRef<iResource> m_texture;
    // True-type mode: the texture the line renders into; owned by the line.
    gsl::owner<iResourcePtr> m_renderTarget = nullptr;
    // The text the render target holds.
    WString m_renderedText;
    Bool m_rightToLeft = false;
    Bool m_ignoreRightToLeft = false;
    Bool m_trueType = false;
};

}  // namespace Engine
