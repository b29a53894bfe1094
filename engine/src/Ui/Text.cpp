/*
 * Turns a line's text into something drawable and measurable. Text comes in through setText or
 * loadXML, is kept by storeText and raises the dirty flag; rebuild then goes to makeTrueTypeText,
 * or to makeLetters, which fills the sprite list or the child letters. Both glyph layouts share
 * placeGlyphs, which walks rightwards from the anchor and adds up the width; only after that walk
 * can they shift the glyphs for the alignment and round their corners to pixels. Setters for font,
 * colour or multiplier raise the same flag instead of laying out at once, so several changes cost
 * one layout.
 */
#include "Ui/Text.h"

#include <algorithm>
#include <cmath>

#include "Ui/Letter.h"
#include "Ui/Scavenger.h"
#include "Ui/TextGlyph.h"
#include "system/ErrorTrace.h"
#include "system/Settings.h"
#include "system/StringManager.h"
#include "system/XML.h"

namespace Engine {

namespace {

const char* const kLetterDiscardWhere = ".\\Ui\\Text183";

const char16_t kLineFeed = 10;
const char16_t kReturn = 13;
const char16_t kSpace = 32;
const char16_t kNoBreakSpace = 160;
const char16_t kTab = 9;

Bool readGameConstant(const char16_t* _name) {
    Bool value = false;
    if (iConstants* constants = iConstants::getInstance()) constants->getPropertyT(u"game", _name, value);
    return value;
}

// An empty name stands for no resource: the line then stays empty.
iResourcePtr takeTexture(const String& _name) {
    iResourceManager* manager = iResourceManager::getInstance();
    if (_name.empty() || !manager) return nullptr;
    return manager->getTexture(_name);
}

iResourcePtr takeFont(const String& _name) {
    iResourceManager* manager = iResourceManager::getInstance();
    if (_name.empty() || !manager) return nullptr;
    return manager->getFont(_name);
}

// Tells rotateString which characters keep their inner order. Only ASCII counts: an accented
// letter or a punctuation mark ends a run, so "3.5" is two runs and comes out as "5.3".
Bool isRunCharacter(char16_t _c) {
    return (_c >= u'0' && _c <= u'9') || (_c >= u'A' && _c <= u'Z') || (_c >= u'a' && _c <= u'z');
}

// Shifts the screen corners alone; the texture rectangle and the size stay as they are, so a glyph
// moved to a whole pixel is not stretched.
void moveSprite(iGraphics::sSprite& _sprite, Float _dx, Float _dy) {
    for (iGraphics::sCorner* corner :
         {&_sprite.m_topLeft, &_sprite.m_topRight, &_sprite.m_bottomLeft, &_sprite.m_bottomRight}) {
        corner->x += _dx;
        corner->y += _dy;
    }
}

// A glyph's edge on the nearest whole pixel, halves to the smaller one. The
// glyphs are drawn texel for pixel with point sampling: from an edge half a
// pixel off, every pixel centre falls on a border between two texel rows
// (or columns), and the rasteriser's rounding picks one or the other letter
// by letter, so that some letters of a line show one pixel lower than the
// rest (a glyph of odd height centred on a whole line position does this).
// An edge within a 64th of a half counts as the half: glyphs of other rows of
// the font image measure a hair apart, and must still land alike.
Float wholePixel(Float _edge) { return std::ceil(_edge - 0.5f - 1.0f / 64); }

}  // namespace

// ---------------------------------------------------------------- life cycle

cTextLine::cTextLine(cView* _parent) : cControl(_parent) {
    QV_TRY
        m_rightToLeft = readGameConstant(u"RightToLeftEnable");
        m_trueType = readGameConstant(u"TTFUsage");
        m_dirty = true;
    QV_CATCH("cTextLine::cTextLine(cView* _parent)")
}

cTextLine::cTextLine(const cTextLine& _src)
    : cControl(_src),
      m_key(_src.m_key),
      m_fontName(_src.m_fontName),
      m_textureName(_src.m_textureName),
      m_spaceWidth(_src.m_spaceWidth),
      m_multiplier(_src.m_multiplier),
      m_width(_src.m_width),
      m_height(_src.m_height),
      m_intersymbol(_src.m_intersymbol),
      m_align(_src.m_align),
      m_localized(_src.m_localized),
      m_ignoreRightToLeft(_src.m_ignoreRightToLeft) {
    QV_TRY
        m_rightToLeft = readGameConstant(u"RightToLeftEnable") && !m_ignoreRightToLeft;
        m_trueType = readGameConstant(u"TTFUsage");
        // The references have to be in place before storeText below: in letter mode it asks m_font
        // which characters need a letter object. In true-type mode there is nothing to share, and
        // the copy makes its own render target at its first layout.
        if (!m_trueType) {
            if (_src.m_font) m_font.reset(_src.m_font->addRef());
            if (_src.m_texture) m_texture.reset(_src.m_texture->addRef());
        }
        // The source holds its translation already: looking it up again
        // would translate twice.
        storeText(_src.m_text);
    QV_CATCH("cTextLine::cTextLine(const cTextLine& _src)")
}

cTextLine::~cTextLine() {
    m_font.reset();
    m_texture.reset();
    if (m_renderTarget) {
        // An exception must not leave a destructor, so a failed delete is swallowed here and the
        // trace it left is cleared.
        try {
            text::deleteRenderTarget(m_renderTarget);
        } catch (...) {
            clearErrorTrace();
        }
        m_renderTarget = nullptr;
    }
}

// ---------------------------------------------------------------- view hooks

void cTextLine::process() {
    QV_TRY
        cControl::process();
        // Comes after the base step, so that a change made to the line during that step is laid
        // out in the same frame.
        if (m_dirty) rebuild();
    QV_CATCH("void cTextLine::process()")
}

// In each branch the layout comes before the base class call, so that the line already has its
// sprites, letters or size when it is reported as shown.
void cTextLine::showed() {
    QV_TRY
        if (m_multiSprites) {
            makeLetters();
            cControl::showed();
            return;
        }
        if (isEnabled()) enabled();
        if (m_trueType) {
            makeTrueTypeText();
            cControl::showed();
        } else {
            // The letters are drawn, not the line: it is not listed among
            // the shown controls.
            makeLetters();
            cView::showed();  // NOLINT(bugprone-parent-virtual-call)
        }
    QV_CATCH("void cTextLine::showed()")
}

void cTextLine::disabled() {
    QV_TRY
        if (m_dirty) {
            if (m_trueType) {
                makeTrueTypeText();
            } else {
                // Called directly rather than through makeLetters, so the dirty flag stays up and
                // the next rebuild lays the line out again.
                makeSprites(m_sprites, getAnimFrame(), 1);
            }
        }
        cView::disabled();
    QV_CATCH("void cTextLine::disabled()")
}

void cTextLine::loadXML(iXML* _xml) {
    QV_TRY
        cControl::loadXML(_xml);
        const iXML& xml = *_xml;
        // Only held here: the text is stored last, after the font, the localisation flag and the
        // drawing mode, because setText and storeText depend on all three.
        WString value = xml[u"String"];
        m_textureName = xml[u"Texture"].narrow();
        m_fontName = xml[u"Font"].narrow();
        fromString(m_spaceWidth, xml[u"SpaceWidth"]);
        fromString(m_multiplier, xml[u"Multiplier"]);
        fromString(m_localized, xml[u"Localized"]);
        fromString(m_intersymbol, xml[u"Intersymbol"]);
        m_ignoreRightToLeft = false;
        fromString(m_ignoreRightToLeft, xml[u"IgnoreRightToLeft"]);
        if (m_ignoreRightToLeft) m_rightToLeft = false;

        // "/n" in the data stands for a line break.
        for (size_t at = value.find(u"/n"); at != WString::npos; at = value.find(u"/n", at)) {
            // The search resumes at the new break, so "a/n/nb" becomes a, two breaks, b. This runs
            // before setText, so a localised line looks up its key with the breaks already
            // replaced. The glyph layouts skip a break without giving it any width.
            value.replace(at, 2, u"\n");
        }

        if (!m_trueType) {
            m_texture.reset();
            m_texture.reset(takeTexture(m_textureName));
            m_font.reset();
            m_font.reset(takeFont(m_fontName));
        }

        // Read through a local that starts at 0, so that a missing attribute centres the line
        // instead of keeping the alignment it had before.
        Int align = 0;
        fromString(align, xml[u"Align"]);
        m_align = align;
        fromString(m_color, xml[u"Color"]);

        if (m_trueType) {
            setText(value);
            makeTrueTypeText();
        } else {
            // From now on the line draws its own sprite list: letter objects
            // made before are not needed any more.
            for (cLetter* letter : m_letters) {
                letter->hide();
                discard(letter, String(kLetterDiscardWhere));
            }
            m_letters.clear();
            // Has to be set before setText: with the flag off, storeText would create a letter
            // object for every drawable character, just after the old ones were discarded.
            m_multiSprites = true;
            setText(value);
            makeLetters();
            // Shown once more: as a sprite-list line it joins the shown
            // controls now.
            if (m_visible) show();
        }
    QV_CATCH("void cTextLine::loadXML(iXML* xml_doc)")
}

// ---------------------------------------------------------------- properties

void cTextLine::setAlpha(const Float& _alpha) {
    QV_TRY
        const Float alpha = _alpha;  // may alias the control's own alpha
        cControl::setAlpha(alpha);
        if (!m_trueType && !m_multiSprites) {
            for (cLetter* letter : m_letters) letter->setAlpha(alpha);
        }
    QV_CATCH("void cTextLine::setAlpha(const Float& v)")
}

void cTextLine::setColor(const DXColor& _color) {
    if (_color.toARGB() == m_color.toARGB()) return;
    cControl::setColor(_color);
    m_dirty = true;
}

void cTextLine::setDeep(const Float& _deep) { cControl::setDeep(_deep); }

iResourcePtr cTextLine::getPicture() const {
    if (m_trueType) return static_cast<iResourcePtr>(m_renderTarget);  // still the line's own
    if (m_multiSprites) return m_texture.get();
    return cState::getPicture();
}

const String& cTextLine::getTextureName() const { return m_textureName; }

void cTextLine::setTexture(const String& _name) {
    QV_TRY
        if (m_trueType || _name == m_textureName) return;
        m_textureName = _name;
        // Emptied before the lookup: should takeTexture throw, the line is left without an image
        // rather than with the old image under the new name. setFont does the same for the font.
        m_texture.reset();
        m_texture.reset(takeTexture(_name));
        m_dirty = true;
    QV_CATCH("cTextLine::setTexture")
}

void cTextLine::setFont(const String& _name) {
    QV_TRY
        if (m_trueType || _name == m_fontName) return;
        m_fontName = _name;
        m_font.reset();
        m_font.reset(takeFont(_name));
        m_dirty = true;
    QV_CATCH("cTextLine::setFont")
}

Float& cTextLine::getMultiplier() { return m_multiplier; }

// An equal value returns early here and in the setters for alignment, space width and intersymbol,
// so sending the same setting every frame costs no layout.
void cTextLine::setMultiplier(const Float& _multiplier) {
    if (_multiplier == m_multiplier) return;
    m_multiplier = _multiplier;
    m_dirty = true;
}

Int& cTextLine::getAlign() { return m_align; }

void cTextLine::setAlign(const Int& _align) {
    if (_align == m_align) return;
    m_align = _align;
    m_dirty = true;
}

Bool& cTextLine::getLocalized() { return m_localized; }
void cTextLine::setLocalized(const Bool& _localized) { m_localized = _localized; }

Float cTextLine::getSpaceWidth() {
    QV_TRY
        return m_spaceWidth;
    QV_CATCH("cTextLine::getSpaceWidth")
}

void cTextLine::setSpaceWidth(Float _width) {
    if (_width == m_spaceWidth) return;
    m_spaceWidth = _width;
    m_dirty = true;
}

void cTextLine::setIntersymbol(Float _intersymbol) {
    if (_intersymbol == m_intersymbol) return;
    m_intersymbol = _intersymbol;
    m_dirty = true;
}

Bool cTextLine::isCharAvail(char16_t _chr) {
    QV_TRY
        if (m_trueType) return true;
        return text::hasGlyph(m_font.get(), _chr);
    QV_CATCH("cTextLine::isCharAvail")
}

Float cTextLine::getWidth() {
    QV_TRY
        if (m_dirty) rebuild();
        return m_width;
    QV_CATCH("Float cTextLine::getWidth()")
}

Float cTextLine::getHeight() {
    QV_TRY
        if (m_dirty) rebuild();
        return m_height;
    QV_CATCH("Float cTextLine::getHeight()")
}

WString cTextLine::fitted(const WString& _text, Float _width) const {
    QV_TRY
        cTextLine probe(*this);
        // Without this, setText on the probe would treat the text, and later each shortened piece
        // of it, as a string-table key.
        probe.setLocalized(false);
        probe.setText(_text);
        if (probe.getWidth() <= _width) return _text;
        const WString dots = u"...";
        // The longest beginning that fits with the dots: a line only grows
        // with each character it is given.
        size_t fits = 0, over = _text.size();
        // Halves the range between a length that fits and one that does not. With 10 characters of
        // which 6 fit, it tries 5 (fits), 7 (too wide) and 6 (fits), then stops as 6 and 7 are
        // neighbours. The full length needs no test, being too wide even without the dots. Length
        // 0 is never measured, so the dots come back alone even if they are wider than _width.
        while (over - fits > 1) {
            const size_t mid = fits + (over - fits) / 2;
            probe.setText(_text.substr(0, mid) + dots);
            if (probe.getWidth() <= _width) {
                fits = mid;
            } else {
                over = mid;
            }
        }
        WString kept = _text.substr(0, fits);
        // A cut can leave at most one leading surrogate half, at the very end, so one check is
        // enough. Blanks are trimmed after it, so "one two" cut after four characters gives
        // "one...". Both steps only shorten the text, so it is not measured again.
        if (!kept.empty() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF) kept.pop_back();
        while (!kept.empty() && (kept.back() == u' ' || kept.back() == u'\t')) kept.pop_back();
        return kept + dots;
    QV_CATCH("WString cTextLine::fitted(const WString& _text, Float _width) const")
}

Vector2 cTextLine::getImageSize() const { return text::getImageSize(m_texture.get()); }

Vector2 cTextLine::getTrueTypeSize() const {
    return m_renderTarget ? text::getRenderTargetSize(m_renderTarget) : Vector2(0, 0);
}

// ---------------------------------------------------------------- text

void cTextLine::setText(const WString& _text) {
    QV_TRY
        if (!m_localized) {
            m_key.clear();
            storeText(_text);
            return;
        }
        // Keeps the text as it was given, before the lookup replaces it, so that getKey can still
        // return it once m_text holds the translation.
        m_key = _text;
        // The string table's answer is only valid until its next miss.
        const WString candidate = iStringManager::getInstance() ? iStringManager::getInstance()->getString(_text)
                                                                : _text;
        storeText(candidate);
    QV_CATCH("void cTextLine::setText(const WString& _text)")
}

void cTextLine::storeText(const WString& _candidate) {
    if (m_trueType || m_multiSprites) {
        if (_candidate == m_text) return;
        m_text = _candidate;
    } else {
        if (_candidate == m_text) return;
        size_t drawable = 0;
        for (char16_t c : _candidate) {
            // Counts how many letter objects the text needs; existing ones are reused. Going from
            // "Hi you" to "Hi", with all glyphs in the font, discards three of five. The count can
            // exceed what the layout places: a no-break space with a glyph counts here but is laid
            // out as a blank. layoutLetters hides the letters left over.
            if (c != kSpace && text::hasGlyph(m_font.get(), c)) ++drawable;
        }
        while (m_letters.size() > drawable) {
            cLetter* letter = m_letters.front();
            m_letters.pop_front();
            letter->hide();
            discard(letter, String(kLetterDiscardWhere));
        }
        m_text = _candidate;
        while (m_letters.size() < drawable) m_letters.push_back(text::newLetter(this));
    }
    m_dirty = true;
    // A shown line without a per-frame step rebuilds now, so that it can be
    // measured at once.
    if (isVisible() && !isEnabled()) rebuild();
}

void cTextLine::rebuild() {
    if (m_trueType) {
        makeTrueTypeText();
    } else {
        makeLetters();
    }
}

// Walks the text backwards and collects each run reversed; flush appends it reversed once more,
// which restores its order. For "ab, 12" the run "21" is flushed as "12" at the blank, then the
// blank and the comma follow, and the last flush adds "ab", giving "12 ,ab". Without that last
// flush a run at the start of the text would be lost.
WString cTextLine::rotateString(const WString& _text) {
    QV_TRY
        WString result;
        WString run;
        result.reserve(_text.size());
        auto flush = [&]() {
            result.append(run.rbegin(), run.rend());
            run.clear();
        };
        for (size_t i = _text.size(); i-- > 0;) {
            const char16_t c = _text[i];
            if (isRunCharacter(c)) {
                run.push_back(c);
            } else {
                flush();
                result.push_back(c);
            }
        }
        flush();
        return result;
    QV_CATCH("cTextLine::rotateString")
}

// ---------------------------------------------------------------- layout

void cTextLine::makeLetters() {
    QV_TRY
        if (!m_dirty) return;
        if (m_multiSprites) {
            // The records get the control's alpha once, through the colour
            // rule of the layout.
            makeSprites(m_sprites, getAnimFrame(), 1);
            m_dirty = false;
            return;
        }
        // Returns with the flag still up, so that the letters are laid out by a later rebuild once
        // both the font and the image are there.
        if (m_textureName.empty() || m_fontName.empty() || !m_font || !m_texture) return;
        layoutLetters();
        m_dirty = false;
    QV_CATCH("cTextLine::makeLetters")
}

void cTextLine::makeSprites(SPRITES& _sprites, UInt _frame, Float _alpha) {
    QV_TRY
        static_cast<void>(_frame);
        // Emptied before the resource check, so that a line without font or image draws nothing
        // instead of its previous glyphs. The text length is an upper bound for the reserve, as a
        // character yields one record at most.
        _sprites.clear();
        _sprites.reserve(m_text.size());
        if (m_textureName.empty() || m_fontName.empty() || !m_font || !m_texture) return;

        m_height = 0;
        // Only this working copy is reordered. m_text keeps its stored order, so laying out again
        // does not turn the line back.
        const WString work = m_rightToLeft ? rotateString(m_text) : m_text;

        DXColor tint(m_color.toARGB());
        // The three factors multiply: a root alpha of 0.5, a colour alpha of 0.8 and an _alpha of
        // 1 give 0.4. The result is packed once and shared by all four corners of every glyph.
        tint.a = getRootAlpha() * m_color.a * _alpha;
        const UInt color = tint.toARGB();

        placeGlyphs(work, true, [&](size_t, const sPlacedGlyph& g) {
            const Float cy = m_position.y;
            iGraphics::sSprite& sprite = _sprites.emplace_back();
            sprite.m_left = g.left;
            sprite.m_top = g.top;
            sprite.m_right = g.right;
            sprite.m_bottom = g.bottom;
            sprite.m_topLeft = {g.x - g.w / 2, cy - g.h / 2, color};
            sprite.m_topRight = {g.x + g.w / 2, cy - g.h / 2, color};
            sprite.m_bottomLeft = {g.x - g.w / 2, cy + g.h / 2, color};
            sprite.m_bottomRight = {g.x + g.w / 2, cy + g.h / 2, color};
            m_height = std::max(m_height, std::fabs(g.h));
        });

        // The glyphs were placed as if the line started at the anchor, since m_width is complete
        // only after the walk. This offset moves them back by half the width (Align 0) or all of
        // it (Align 2).
        const Float dx = m_align == 0 ? -m_width / 2 : (m_align == 2 ? -m_width : 0.0f);
        for (iGraphics::sSprite& sprite : _sprites) {
            const Float left = sprite.m_topLeft.x + dx, top = sprite.m_topLeft.y;
            // Adds the alignment offset and the rounding in one move. With the anchor at 100, a
            // width of 41 and Align 0, a glyph whose left edge was placed at 100 belongs at 79.5
            // and goes to 79, a shift of -21. Each glyph rounds for itself, so gaps between
            // neighbours can differ by a pixel.
            moveSprite(sprite, wholePixel(left) - left + dx, wholePixel(top) - top);
        }
    QV_CATCH("cTextLine::makeSprites")
}

void cTextLine::layoutLetters() {
    m_height = 0;
    const WString work = m_rightToLeft ? rotateString(m_text) : m_text;
    const UInt color = m_color.toARGB();

    auto next = m_letters.begin();
    std::vector<cLetter*> used;
    used.reserve(m_letters.size());
    placeGlyphs(work, false, [&](size_t i, const sPlacedGlyph& g) {
        // The letters were counted when the text was stored. A font set afterwards may have glyphs
        // for more characters, and this check keeps the iterator from passing the end of the list.
        if (next == m_letters.end()) return;
        cLetter* letter = *next++;
        text::setLetterRect(letter, g.left, g.top, g.right, g.bottom);
        if (letter->getPictureName() != m_textureName) letter->setPicture(m_textureName);
        letter->setSize(Vector2(g.w, g.h));
        letter->setPosition(Vector2(g.x, m_position.y));
        // The index counts skipped characters too: in "a b" at depth 5 the b gets 5.02. Each
        // letter thus has a depth of its own.
        letter->setDeep(m_deep + static_cast<Float>(i) * 0.01f);
        letter->setAlpha(m_color.a);
        text::setLetterColor(letter, color);
        letter->setRenderType(m_renderType);
        letter->show();
        letter->enable();
        m_height = std::max(m_height, std::fabs(g.h));
        used.push_back(letter);
    });
    // Letters that no glyph took keep nothing to show.
    for (; next != m_letters.end(); ++next) (*next)->hide();

    // The letter is drawn around its position: its top-left corner goes on
    // a whole pixel.
    const Float dx = m_align == 0 ? -m_width / 2 : (m_align == 2 ? -m_width : 0.0f);
    // Goes only over the letters placed in this walk, as the hidden ones have no new position to
    // correct. The centre is turned into a corner, rounded and turned back: a letter 9 wide
    // centred on 100 after the shift has its corner at 95.5, which becomes 95, so its centre ends
    // at 99.5.
    for (cLetter* letter : used) {
        const Vector2 half = letter->getSize() / 2;
        const Vector2 corner = letter->getPosition() + Vector2(dx, 0) - half;
        letter->setPosition(Vector2(wholePixel(corner.x), wholePixel(corner.y)) + half);
    }
}

void cTextLine::placeGlyphs(const WString& _work, Bool _tabIsSpace,
                            const std::function<void(size_t, const sPlacedGlyph&)>& _place) {
    m_width = 0;
    Float pen = 0;
    const Vector2 image = getImageSize();
    for (size_t i = 0; i < _work.size(); ++i) {
        const char16_t c = _work[i];
        if (c == kLineFeed || c == kReturn) continue;
        if (c == kSpace || c == kNoBreakSpace || (_tabIsSpace && c == kTab)) {
            pen += m_spaceWidth;
            m_width += m_multiplier * m_spaceWidth * m_intersymbol;
            continue;
        }
        text::sGlyph glyph;
        // A character without a glyph moves neither the pen nor the width, so the text closes up
        // over it.
        if (!text::getGlyph(m_font.get(), c, glyph)) continue;
        sPlacedGlyph placed;
        placed.left = glyph.left;
        // Glyph edges are counted from the bottom of the image and sprite edges from the top. A
        // glyph from 0.75 down to 0.5 becomes 0.25 to 0.5, which on an image 256 high with
        // multiplier 1 is 64 units tall.
        placed.top = 1 - glyph.top;
        placed.right = glyph.right;
        placed.bottom = 1 - glyph.bottom;
        const Float advance = image.x * glyph.advance * m_intersymbol;
        placed.w = m_multiplier * (placed.right - placed.left) * image.x;
        placed.h = m_multiplier * (placed.bottom - placed.top) * image.y;
        // Half the advance goes before the glyph and half after, which centres it in its cell. The
        // pen is unscaled; the multiplier comes in with x. With an advance of 16, a multiplier of
        // 2 and the anchor at 100, the first centre is at 116 and a second such glyph's at 148,
        // while m_width grows by 32 each time.
        pen += advance / 2;
        placed.x = pen * m_multiplier + m_position.x;
        _place(i, placed);
        pen += advance / 2;
        m_width += m_multiplier * advance;
    }
}

void cTextLine::makeTrueTypeText() {
    QV_TRY
        if (!m_dirty) return;
        if (!m_renderTarget) {
            m_renderTarget = text::newRenderTarget(m_text);
            m_renderedText = m_text;
        } else if (m_renderedText != m_text) {
            // As the dirty flag stays up after this method, it can run many times for one text;
            // comparing with m_renderedText limits the rendering to real changes. The size is
            // taken over each time.
            text::setRenderTargetText(m_renderTarget, m_text);
            m_renderedText = m_text;
        }
        setSize(getTrueTypeSize());
        m_width = m_size.x;
        m_height = m_size.y;
    QV_CATCH("cTextLine::makeTrueTypeText")
}

void cTextLine::makeSprite(iGraphics::sSprite& _sprite, UInt _frame, Float _alpha) {
    QV_TRY
        if (!m_trueType) {
            cControl::makeSprite(_sprite, _frame, _alpha);
            return;
        }
        _sprite.m_left = 0;
        _sprite.m_top = 0;
        _sprite.m_right = 1;
        _sprite.m_bottom = 1;
        // Becomes the centre of the quad, whatever the alignment. At position 100 with a width of
        // 41, Align 1 moves it to 120.5, so the left edge is 100; Align 2 moves it to 79.5, so the
        // left edge is 59. Align 0 leaves it at 100, and the edge at 79.5 is cut to 79.
        Vector2 anchor = m_position;
        if (m_align == 1) {
            anchor.x += m_size.x / 2;
        } else if (m_align == 2) {
            anchor.x -= m_size.x / 2;
        }
        // Whole units, so that the rendered pixels are not smeared.
        const Float x = std::trunc(anchor.x - m_size.x / 2);
        const Float y = std::trunc(anchor.y - m_size.y / 2);
        DXColor tint = m_color;
        tint.a = m_color.a * getRootAlpha() * _alpha;
        const UInt color = tint.toARGB();
        _sprite.m_topLeft = {x, y, color};
        _sprite.m_topRight = {x + m_size.x, y, color};
        _sprite.m_bottomLeft = {x, y + m_size.y, color};
        _sprite.m_bottomRight = {x + m_size.x, y + m_size.y, color};
    QV_CATCH("cTextLine::makeSprite")
}

}  // namespace Engine
