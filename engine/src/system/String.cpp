/*
 * Converts text between narrow bytes, UTF-16 units and UTF-8, and also formats integers and
 * lower-cases ASCII. Two separate routes link String and WString: widen and narrow map one byte to
 * one unit, while toUTF8 and fromUTF8 work on whole code points, so non-ASCII text written by one
 * route must be read back by the same one. The pointer constructors and intToWString take the
 * first route. The functions keep no state between calls.
 */
#include "system/String.h"

#include <cstring>
#include <utility>

namespace Engine {

namespace {

// Windows-1252 bytes 0x80-0x9F and the characters they stand for.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The order of the tests matters: the unused slots of the table hold 0, and no unit can match them
// because everything up to 0xFF has returned by then. For example, 0x20AC is found at index 0 and
// gives byte 0x80.
char narrowUnit(char16_t c) {
    if (c <= 0xFF) return static_cast<char>(c);
    if (c >= 0xFF80) return static_cast<char>(c & 0xFF);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

// The text must not be null, since the standard string constructor reads it up to its terminator.
String::String(const char16_t* wide) : std::string(WString(wide).narrow()) {}

WString String::widen() const {
    WString out;
    out.resize(size());
    // Without the cast, a platform with signed char would sign-extend the high bytes: 0xE9 would
    // become 0xFFE9 instead of 0x00E9.
    for (size_t i = 0; i < size(); ++i) out[i] = static_cast<unsigned char>((*this)[i]);
    return out;
}

WString::WString(const char* narrowText) : std::u16string(String(narrowText).widen()) {}

String WString::narrow() const {
    String out;
    out.reserve(size());
    for (char16_t c : *this) {
        if (c == 0) break;
        out.push_back(narrowUnit(c));
    }
    return out;
}

}  // namespace Engine

namespace Engine {

String intToString(Int value) { return String(std::to_string(value)); }

WString intToWString(Int value) { return String(std::to_string(value)).widen(); }

WString& toLower(WString& text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

String& toLower(String& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// toLower returns a reference to the parameter, so the move is needed to hand its buffer on
// instead of copying it.
String lowerCased(String text) { return std::move(toLower(text)); }

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is no surrogate; the callers see to that. For example,
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // The remaining 20 bits are split in two halves: 0x1F600 leaves 0xF600, which gives 0xD83D
        // and 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

}  // namespace

void toUTF8(const WString& in, String& out) {
    // Built aside and moved at the end, so an allocation that throws leaves the target as it was.
    String result;
    result.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            appendUtf8(result, cp);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            appendUtf8(result, kReplacement);  // lone surrogate
        } else {
            appendUtf8(result, c);
        }
    }
    out = std::move(result);
}

void fromUTF8(const String& in, WString& out) {
    WString result;
    // Enough for the whole result: no sequence gives more units than it has bytes, four bytes
    // giving two at most.
    result.reserve(in.size());
    const size_t n = in.size();
    size_t i = 0;
    auto byteAt = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < n) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            result.push_back(lead);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        // Bounds of the first continuation byte rule out overlong forms,
        // surrogates and values above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        // 0xC0 and 0xC1 could only start overlong forms, so they fall to the last branch with
        // stray continuation bytes and leads above 0xF4, each giving its own U+FFFD.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            result.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const unsigned char c = byteAt(j);
            const unsigned char min = k == 0 ? lo : 0x80;
            const unsigned char max = k == 0 ? hi : 0xBF;
            if (c < min || c > max) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // A broken sequence gives one U+FFFD for the bytes that looked
        // right so far; reading resumes at the offending byte.
        appendUtf16(result, ok ? cp : kReplacement);
        // j is at least i + 1 even after a failure, so the loop always advances. E0 80 80 stops at
        // its second byte and gives three U+FFFD in all.
        i = j;
    }
    out = std::move(result);
}

String toUTF8(const WString& in) {
    String out;
    toUTF8(in, out);
    return out;
}

WString fromUTF8(const String& in) {
    WString out;
    fromUTF8(in, out);
    return out;
}

}  // namespace Engine
