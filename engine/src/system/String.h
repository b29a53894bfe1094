#pragma once
// The engine's two string types: String holds narrow bytes (paths, tag names,
// log names, error texts; also the one exception type thrown), WString holds
// UTF-16 code units (everything a user sees, XML values, settings values).
#include <string>
#include <string_view>
#include <utility>

#include "system/Math.h"
#include "system/Types.h"

namespace Engine {

class WString;

class String : public std::string {
public:
    using std::string::basic_string;
    String() = default;
    String(const std::string& s) : std::string(s) {}
    String(std::string&& s) noexcept : std::string(std::move(s)) {}
    // From a zero-terminated UTF-16 text: copied into a WString, then narrowed.
    String(const char16_t* wide);

    // Each byte becomes the UTF-16 unit of the same unsigned value
    // (0x00-0xFF give U+0000-U+00FF).
    WString widen() const;
};

class WString : public std::u16string {
public:
    using std::u16string::basic_string;
    WString() = default;
    WString(const std::u16string& s) : std::u16string(s) {}
    WString(std::u16string&& s) noexcept : std::u16string(std::move(s)) {}
    // From a zero-terminated narrow text: copied into a String, then widened.
    WString(const char* narrowText);

    // U+0000-U+00FF become the byte of the same value; U+FF80-U+FFFF (how
    // older texts stored bytes 0x80-0xFF) map back to those bytes; anything
    // else goes through Windows-1252, '?' where it has no byte. A U+0000
    // inside the text ends the result.
    String narrow() const;
};

// Decimal text of a signed value: "-12", "0".
String intToString(Int value);
WString intToWString(Int value);

// Lower-cases "A"-"Z" in place; every other character, also non-ASCII
// capitals, stays. Returns the same string.
WString& toLower(WString& text);
String& toLower(String& text);
// A lower-cased copy.
String lowerCased(String text);

// UTF-16 <-> UTF-8 over the whole text (embedded U+0000 included), no
// byte-order mark. Ill-formed input (a lone surrogate, a bad or overlong
// UTF-8 sequence) becomes U+FFFD instead of failing.
void toUTF8(const WString& in, String& out);
void fromUTF8(const String& in, WString& out);
String toUTF8(const WString& in);
WString fromUTF8(const String& in);

// Text-to-value readers behind every XML loader, settings getter and profile
// reader. Numbers are read as a text stream in the "C" locale reads them:
// white space before each number is skipped, the number ends at the first
// character that cannot continue it and the rest is ignored. An empty text, a
// text without a number or a number out of range leaves the target unchanged;
// nothing is thrown. Readers of several values take exactly one character
// (whatever it is) between values; once one value fails, it and every later
// one keep their previous content.
//
// Int and Long are one type here, and so are UInt and ULong: the unsigned
// reader takes hexadecimal after an exact "0x" at the very start of the text
// ("0X1F" reads as decimal 0), otherwise decimal with an optional sign, where
// "-" negates modulo 2^32 ("-1" gives 4294967295).
Int& fromString(Int& res, const WString& text);        // also Long
UInt& fromString(UInt& res, const WString& text);      // also ULong
Bool& fromString(Bool& res, const WString& text);      // only 0 and 1
UInt16& fromString(UInt16& res, const WString& text);  // "-" negates modulo 65536
LongLong& fromString(LongLong& res, const WString& text);
Float& fromString(Float& res, const WString& text);
Double& fromString(Double& res, const WString& text);
// Hexadecimal, optional "0x"/"0X". A text of at most 6 characters (counting
// everything, prefix and blanks included) sets red, green and blue and keeps
// alpha; a longer text is packed AARRGGBB and replaces all four channels.
DXColor& fromString(DXColor& res, const WString& text);
Vector2& fromString(Vector2& res, const WString& text);
Vector3& fromString(Vector3& res, const WString& text);
Rect& fromString(Rect& res, const WString& text);  // x1, y1, x2, y2
std::pair<Int, Int>& fromString(std::pair<Int, Int>& res, const WString& text);
// The first run of non-blank characters of the narrowed text.
String& fromString(String& res, const WString& text);

// The same readers over a narrow text.
Int& fromString(Int& res, const String& text);
UInt& fromString(UInt& res, const String& text);
Bool& fromString(Bool& res, const String& text);
UInt16& fromString(UInt16& res, const String& text);
LongLong& fromString(LongLong& res, const String& text);
Float& fromString(Float& res, const String& text);
Double& fromString(Double& res, const String& text);
DXColor& fromString(DXColor& res, const String& text);
Vector2& fromString(Vector2& res, const String& text);
Vector3& fromString(Vector3& res, const String& text);
Rect& fromString(Rect& res, const String& text);
std::pair<Int, Int>& fromString(std::pair<Int, Int>& res, const String& text);

// Conveniences: read through a pointer (null does nothing), or into a fresh
// value that starts at its default (zeros): fromString<Vector2>(text).
template <typename T>
void fromString(T* res, const WString& text) {
    if (res) fromString(*res, text);
}
template <typename T>
T fromString(const WString& text) {
    T res{};
    fromString(res, text);
    return res;
}

}  // namespace Engine

template <>
struct std::hash<Engine::String> : std::hash<std::string> {};
template <>
struct std::hash<Engine::WString> : std::hash<std::u16string> {};
