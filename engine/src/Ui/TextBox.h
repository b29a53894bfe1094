#pragma once
// cTextBox: the editable text field. While it is effectively enabled it
// receives the characters the player types: backspace deletes the last
// character, line feed and return never enter, and any other character is
// appended while text and caret stay narrower than MaxLength (screen units,
// not a count of characters). A caret made from the font's underscore glyph
// blinks after the text.
//
// The owner decides which characters are accepted (the character filter,
// asked first) and learns of every character event that passed the filter
// (the change callback), whether the text changed or not.
//
// Typed text is never looked up in the string table unless the element says
// Localized="1".
#include "Ui/Text.h"

namespace Engine {

class cTextBox;

// A typed character as the box receives it: the UTF-16 code unit and the
// view the handler was bound for.
struct sCharEvent {
    char16_t m_char = 0;
    cView* m_view = nullptr;
};

class cTextBox : public cTextLine {
public:
    // False drops the character (and skips the change callback).
    typedef Bool (*CHAR_FILTER)(const sCharEvent* _event);
    typedef void (*CHANGE_CALLBACK)(cTextBox* _box);
    // Whether the keyboard layout in use writes right to left.
    typedef Bool (*LAYOUT_QUERY)();

    explicit cTextBox(cView* _parent);
    cTextBox(const cTextBox&) = delete;
    cTextBox& operator=(const cTextBox&) = delete;
    // Leaves the per-frame set and stops receiving characters.
    ~cTextBox() override;

    // The caret blink, then the line's step.
    void process() override;
    // The line's attributes, then MaxLength and BlinkingPeriod; makes the
    // caret (once) and configures it from the underscore glyph.
    void loadXML(iXML* _xml) override;
    void parentTransparenty() override;
    // Starts receiving typed characters.
    void enabled() override;
    // Stops receiving them.
    void disabled() override;
    // The line's rebuild, then the caret's place after the text.
    void makeLetters() override;

    void setCharFilter(CHAR_FILTER _filter) { m_charFilter = _filter; }
    void setOnChange(CHANGE_CALLBACK _onChange) { m_onChange = _onChange; }

    // One typed character for the box the event names.
    static void onChar(const sCharEvent& _event);
    // The input manager's character handler.
    static void onCharHandler(char16_t _chr, void* _instance);

    // How the box learns the keyboard layout's direction; without a query
    // the layout counts as left to right.
    static void setLayoutQuery(LAYOUT_QUERY _query);

    Float getMaxLength() const { return m_maxLength; }
    void setMaxLength(Float _length) { m_maxLength = _length; }
    Float getBlinkingPeriod() const { return m_blinkingPeriod; }
    Bool isCaretShown() const { return m_caretShown; }
    cLetter* getCaret() const { return m_caret; }
    Float getCaretWidth() const { return m_caretWidth; }
    Bool isRightToLeftTyped() const { return m_rightToLeftTyped; }

protected:
    void typeChar(char16_t _chr);
    void placeCaret();
    // Whether a character of this advance still fits beside text and caret.
    Bool fits(Float _advance);

    Bool m_rightToLeftTyped = false;
    CHAR_FILTER m_charFilter = nullptr;
    CHANGE_CALLBACK m_onChange = nullptr;
    Float m_maxLength = 10.0f;
    Float m_blinkingPeriod = 0.7f;
    Bool m_caretShown = true;
    Float m_blinkTimer = 0;
    cLetter* m_caret = nullptr;
    Float m_caretWidth = 0;
};

}  // namespace Engine
