#include "MainMenu/NameFilter.h"

#include "system/ErrorTrace.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

const char16_t kBackspace = 8;
const char16_t kLineFeed = 10;
const char16_t kReturn = 13;

Bool isHighSurrogate(char16_t _chr) { return _chr >= 0xD800 && _chr <= 0xDBFF; }
Bool isLowSurrogate(char16_t _chr) { return _chr >= 0xDC00 && _chr <= 0xDFFF; }

// The punctuation and symbols a name never holds.
Bool isRefusedSymbol(char16_t _chr) {
    return (_chr >= 0x21 && _chr <= 0x2F && _chr != 0x2D) || (_chr >= 0x3A && _chr <= 0x40) ||
           (_chr >= 0x5B && _chr <= 0x60) || (_chr >= 0x7B && _chr <= 0x7E) || (_chr >= 0xA0 && _chr <= 0xBF) ||
           _chr == 0x2116;
}

// The blanks a name may hold inside but never at its ends: the space and
// the other spaces a keyboard or an input method can type (the no-break
// space never gets in).
Bool isBlank(char16_t _chr) {
    return _chr == 0x20 || _chr == 0x1680 || (_chr >= 0x2000 && _chr <= 0x200B) || _chr == 0x202F ||
           _chr == 0x205F || _chr == 0x3000;
}

Bool endsWithHighSurrogate(const WString& _text) { return !_text.empty() && isHighSurrogate(_text.back()); }

Bool endsWithPair(const WString& _text) {
    const size_t n = _text.size();
    return n >= 2 && isHighSurrogate(_text[n - 2]) && isLowSurrogate(_text[n - 1]);
}

}  // namespace

eNameChar classifyNameChar(char16_t _chr) {
    if (_chr == kBackspace || _chr == kLineFeed || _chr == kReturn) return NAME_CHAR_EDIT_KEY;
    // Control characters: not even escaped are they allowed in an XML 1.0
    // document, and one of them would make the player files unreadable.
    if (_chr < 0x20 || (_chr >= 0x7F && _chr <= 0x9F)) return NAME_CHAR_REFUSED;
    if (_chr == 0xFFFE || _chr == 0xFFFF) return NAME_CHAR_REFUSED;
    if (isRefusedSymbol(_chr)) return NAME_CHAR_REFUSED;
    return NAME_CHAR_DRAWABLE;
}

Bool filterNameChar(const sCharEvent* _event) {
    QV_TRY
        if (!_event) return false;
        const char16_t chr = _event->m_char;
        cTextBox* box = dynamic_cast<cTextBox*>(_event->m_view);

        if (box && !isLowSurrogate(chr) && chr != kBackspace && endsWithHighSurrogate(box->getText())) {
            // The high half typed last never got its low half.
            const WString& text = box->getText();
            box->setText(text.substr(0, text.size() - 1));
        }

        switch (classifyNameChar(chr)) {
            case NAME_CHAR_REFUSED: return false;
            case NAME_CHAR_EDIT_KEY:
                if (chr == kBackspace && box && endsWithPair(box->getText())) {
                    // The box deletes one code unit: take the low half here
                    // so that the whole character goes.
                    const WString& text = box->getText();
                    box->setText(text.substr(0, text.size() - 1));
                }
                return true;
            case NAME_CHAR_DRAWABLE: break;
        }
        if (!box) return false;
        if (isLowSurrogate(chr) && !endsWithHighSurrogate(box->getText())) return false;
        // No longer than the player files take a name (the edit's width
        // stops a name far sooner with any font that draws every character
        // it takes).
        if (box->getText().size() >= cProfile::LONGEST_NAME) return false;
        return box->isCharAvail(chr);
    QV_CATCH("filterNameChar")
}

WString completeName(const WString& _text) {
    WString out;
    out.reserve(_text.size());
    for (size_t i = 0; i < _text.size(); ++i) {
        const char16_t chr = _text[i];
        if (isHighSurrogate(chr)) {
            if (i + 1 < _text.size() && isLowSurrogate(_text[i + 1])) {
                out.push_back(chr);
                out.push_back(_text[++i]);
            }
            continue;
        }
        if (isLowSurrogate(chr)) continue;
        out.push_back(chr);
    }
    // Blanks at the ends would make names that look alike (or look like
    // nothing at all) differ.
    size_t first = 0;
    while (first < out.size() && isBlank(out[first])) ++first;
    size_t last = out.size();
    while (last > first && isBlank(out[last - 1])) --last;
    return out.substr(first, last - first);
}
