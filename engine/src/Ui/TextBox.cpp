/*
 * Turns typed characters into edits of a single text line and keeps a blinking caret beside it.
 * The input manager calls the static handler with the bound instance; the event then passes a
 * validity check, the optional filter and the typing step, and the change callback runs last.
 * Binding follows enabled and disabled, so bind and unbind must name the same handler and
 * instance. The caret is a child letter, configured while loading and placed again whenever the
 * line rebuilds its letters.
 */
#include "Ui/TextBox.h"

#include "Ui/Letter.h"
#include "Ui/TextGlyph.h"
#include "input/Input.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

namespace Engine {

namespace {

const char16_t kBackspace = 8;
const char16_t kLineFeed = 10;
const char16_t kReturn = 13;
const char16_t kSpace = 32;
const char16_t kNoBreakSpace = 160;
const char16_t kUnderscore = 95;

// One query serves all boxes. Being a function-local static, it is initialised on the first call,
// and it stays null until setLayoutQuery stores something.
cTextBox::LAYOUT_QUERY& layoutQuery() {
    static cTextBox::LAYOUT_QUERY query = nullptr;
    return query;
}

}  // namespace

cTextBox::cTextBox(cView* _parent) : cTextLine(_parent) {
    // Typed text is the player's own, not a key of the string table.
    m_localized = false;
}

cTextBox::~cTextBox() {
    // An exception leaving a destructor would end the program, so whatever is thrown here is
    // swallowed and its error trace cleared.
    try {
        // The view's own step only, skipping the text line's.
        cView::disabled();  // NOLINT(bugprone-parent-virtual-call)
        // The binding holds a bare pointer to this box, so it has to go before the memory does.
        // The input manager may not exist at this point, hence the test.
        if (cInput* input = cInput::getInstance()) input->unbindKeyboard(onCharHandler, this);
    } catch (...) {
        clearErrorTrace();
    }
}

void cTextBox::setLayoutQuery(LAYOUT_QUERY _query) { layoutQuery() = _query; }

// ---------------------------------------------------------------- view hooks

void cTextBox::process() {
    QV_TRY
        m_blinkTimer += UI::getDt();
        // The timer restarts at zero and the excess is dropped: with a period of 0.7, a frame that
        // brings it to 0.75 toggles the caret once and the next wait is a full 0.7. A very long
        // frame also toggles only once.
        if (m_blinkTimer > m_blinkingPeriod) {
            m_blinkTimer = 0;
            m_caretShown = !m_caretShown;
            if (m_caret) {
                if (m_caretShown) {
                    m_caret->show();
                } else {
                    m_caret->hide();
                }
            }
        }
        cTextLine::process();
    QV_CATCH("void cTextBox::process()")
}

void cTextBox::enabled() {
    cTextLine::enabled();
    if (cInput* input = cInput::getInstance()) input->bindKeyboard(onCharHandler, this);
}

void cTextBox::disabled() {
    cTextLine::disabled();
    if (cInput* input = cInput::getInstance()) input->unbindKeyboard(onCharHandler, this);
}

void cTextBox::parentTransparenty() {
    QV_TRY
        cTextLine::parentTransparenty();
        if (m_caret) m_caret->setDirty();
    QV_CATCH("void cTextBox::parentTransparenty()")
}

void cTextBox::loadXML(iXML* _xml) {
    QV_TRY
        cTextLine::loadXML(_xml);
        fromString(m_maxLength, (*_xml)[u"MaxLength"]);
        fromString(m_blinkingPeriod, (*_xml)[u"BlinkingPeriod"]);

        iResourceManager* manager = iResourceManager::getInstance();
        cResourceRef<iResource> texture;
        cResourceRef<iResource> font;
        if (manager && !m_textureName.empty()) texture.reset(manager->getTexture(m_textureName));
        if (manager && !m_fontName.empty()) font.reset(manager->getFont(m_fontName));
        const Vector2 image = text::getImageSize(texture.get());

        // Loading again reuses the existing letter. If the font has no underscore, the letter
        // still exists but stays unconfigured and m_caretWidth keeps its earlier value.
        if (!m_caret) m_caret = text::newLetter(this);
        text::sGlyph glyph;
        if (text::getGlyph(font.get(), kUnderscore, glyph)) {
            m_caretWidth = glyph.advance * image.x;
            // The font counts top and bottom from the image's lower edge, texture coordinates run
            // downwards, so both are flipped: a top of 0.9 becomes 0.1 and a bottom of 0.8 becomes
            // 0.2.
            text::setLetterRect(m_caret, glyph.left, 1 - glyph.top, glyph.right, 1 - glyph.bottom);
            m_caret->setPicture(m_textureName);
            m_caret->setSize(Vector2(m_multiplier * (glyph.right - glyph.left) * image.x,
                                     m_multiplier * (glyph.top - glyph.bottom) * image.y));
            m_caret->setDeep(m_deep + 20.0f);
            m_caret->setAlpha(m_color.a);
            text::setLetterColor(m_caret, m_color.toARGB());
            m_caret->setRenderType(m_renderType);
            m_caret->show();
            m_caret->enable();
        }
        // Placed now: the line laid itself out before the caret existed.
        placeCaret();
    QV_CATCH("void cTextBox::loadXML(iXML* xml_doc)")
}

void cTextBox::makeLetters() {
    QV_TRY
        cTextLine::makeLetters();
        // Comes after the line's rebuild because the caret's place is computed from the line's
        // width.
        placeCaret();
    QV_CATCH("void cTextBox::makeLetters()")
}

void cTextBox::placeCaret() {
    if (!m_caret) return;
    const Float w = m_width;
    const Float c = m_caretWidth;
    Float dx = 0;
    // The offset depends on where m_position lies within the line. With a width of 100 and a caret
    // width of 10, the three alignments give 55, 105 and 5, or the same values negated after
    // right-to-left typing. Another alignment leaves the caret where it was.
    switch (m_align) {
        case 0: dx = m_rightToLeftTyped ? -w / 2 - c / 2 : w / 2 + c / 2; break;
        case 1: dx = m_rightToLeftTyped ? -w - c / 2 : w + c / 2; break;
        case 2: dx = m_rightToLeftTyped ? -c / 2 : c / 2; break;
        default: return;
    }
    m_caret->setPosition(Vector2(m_position.x + dx, m_position.y));
}

// ---------------------------------------------------------------- typing

void cTextBox::onCharHandler(char16_t _chr, void* _instance) {
    sCharEvent event;
    event.m_char = _chr;
    event.m_view = static_cast<cView*>(_instance);
    onChar(event);
}

void cTextBox::onChar(const sCharEvent& _event) {
    QV_TRY
        // A handler run before this one may have ended the box.
        if (!cView::isValid(_event.m_view)) return;
        cTextBox* box = dynamic_cast<cTextBox*>(_event.m_view);
        if (!box) return;
        if (box->m_charFilter && !box->m_charFilter(&_event)) return;
        box->typeChar(_event.m_char);
        // Runs after the edit, so the callback sees the new text. Nothing here uses the box once
        // it returns.
        if (box->m_onChange) box->m_onChange(box);
    QV_CATCH("void cTextBox::onChar(const sCharEvent& _event)")
}

// The text's width as it stands now: characters typed within one frame
// have not been laid out yet.
Bool cTextBox::fits(Float _advance) { return m_caretWidth + getWidth() + _advance < m_maxLength; }

void cTextBox::typeChar(char16_t _chr) {
    // The caret's side follows the last character typed on a right-to-left
    // layout; backspace keeps it.
    const Bool typedBefore = m_rightToLeftTyped;
    m_rightToLeftTyped = false;
    // The first call fetches the stored query, the second asks it. On a right-to-left layout a
    // Hebrew alef (1488) sets the flag, while a digit such as 5 (code 53) leaves it false. This is
    // settled before the text changes, so a rebuild of the letters reads the new side.
    if (m_rightToLeft && layoutQuery() && layoutQuery()()) {
        if (_chr == kBackspace) {
            m_rightToLeftTyped = typedBefore;
        } else if (_chr >= 255) {
            m_rightToLeftTyped = true;
        }
    }

    if (_chr == kBackspace) {
        // Removes one UTF-16 code unit. The empty test keeps size() - 1 from wrapping round to a
        // huge length.
        if (!m_text.empty()) setText(m_text.substr(0, m_text.size() - 1));
        return;
    }
    if (_chr == kLineFeed || _chr == kReturn) return;

    if (m_trueType) {
        // No bitmap font here: the text is measured as the render target
        // would draw it. Control characters have no picture in any font.
        if (_chr < kSpace) return;
        WString candidate = m_text;
        candidate.push_back(_chr);
        // The whole candidate is measured, not the old width plus one advance. The limit is
        // strict: with a caret width of 4 and a maximum of 100, a text of 95 enters and one of 96
        // does not.
        if (m_caretWidth + text::measureTrueType(candidate) < m_maxLength) setText(candidate);
        return;
    }

    if (!m_font || !m_texture) return;
    Float advance = 0;
    // Both spaces take their width from m_spaceWidth, so they can be typed even when the font has
    // no glyph for them.
    if (_chr == kSpace || _chr == kNoBreakSpace) {
        advance = m_multiplier * m_spaceWidth;
    } else {
        text::sGlyph glyph;
        // A character the font cannot draw is dropped.
        if (!text::getGlyph(m_font.get(), _chr, glyph)) return;
        advance = glyph.advance * getImageSize().x;
    }
    if (!fits(advance)) return;
    WString longer = m_text;
    longer.push_back(_chr);
    setText(longer);
}

}  // namespace Engine
