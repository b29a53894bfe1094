#pragma once
// The rules for the player names typed into the first-user and select-user
// panels. A name ends up in "profiles.xml" and in the best-times list, so it
// holds only characters that every one of those files can store and read
// back: no control characters, no lone halves of a surrogate pair and no
// U+FFFE or U+FFFF.
//
// The panels give filterNameChar to their name edit as its character filter.
// Among printable ASCII only letters, digits, the space and the hyphen-minus
// pass; the Latin-1 punctuation, the no-break space and the numero sign are
// refused; any other character passes when the edit can draw it and the
// name is shorter than cProfile::LONGEST_NAME code units (the most the
// player files take). Backspace, line feed and return pass (the edit box
// itself deletes or ignores them).
//
// Characters outside the basic plane arrive as two code units, one event
// each: the high half passes when the edit can draw it, the low half only
// right after a high half. A high half that is not followed by its low half
// is taken out again by the next character, and backspace after a complete
// pair removes both halves.
#include "Ui/TextBox.h"
#include "system/String.h"
#include "system/Types.h"

// How a character fares before the edit's font is asked.
enum eNameChar {
    NAME_CHAR_REFUSED,
    // Passes when the name edit can draw it.
    NAME_CHAR_DRAWABLE,
    // The edit box's own keys: backspace, line feed, return.
    NAME_CHAR_EDIT_KEY
};

// The verdict on one code unit taken alone (surrogate halves count as
// drawable here: pairing is decided by filterNameChar).
eNameChar classifyNameChar(char16_t _chr);

// The character filter of a name edit; the event's view is the edit.
Engine::Bool filterNameChar(const Engine::sCharEvent* _event);

// The name as it may be stored: the typed text without unpaired surrogate
// halves (a pair cut by the edit's width limit leaves its high half behind)
// and without blanks at its ends; empty for a text of blanks alone, which
// names nobody.
Engine::WString completeName(const Engine::WString& _text);
