// The fromString readers. They follow how a text input stream in the "C"
// locale reads numbers, written by hand so that neither the process locale
// nor a stream's state can change the result.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "system/String.h"

namespace Engine {

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

int digitValue(char16_t c, int base) {
    int v = 99;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    return v < base ? v : -1;
}

struct Magnitude {
    bool negative = false;
    std::uint64_t value = 0;
};

// One pass over a text, value after value. Like a stream, the first failure
// sticks: every later read fails too.
class Reader {
public:
    explicit Reader(std::u16string_view text) : m_text(text) {}

    // Optional sign and digits of the base; in base 16 a "0x"/"0X" in front of
    // the digits is skipped. Fails without digits or when the magnitude does
    // not fit 64 bits (the digits are consumed all the same).
    bool readInteger(int base, Magnitude& out) {
        if (!startNumber()) return false;
        Magnitude m;
        if (peek() == u'+' || peek() == u'-') m.negative = m_text[m_pos++] == u'-';
        if (base == 16 && peek() == u'0' && (peek(1) == u'x' || peek(1) == u'X')) m_pos += 2;
        bool digits = false;
        bool overflow = false;
        for (int d; (d = digitValue(peek(), base)) >= 0; ++m_pos) {
            digits = true;
            if (m.value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base)
                overflow = true;
            else
                m.value = m.value * base + static_cast<unsigned>(d);
        }
        if (!digits || overflow) return fail();
        out = m;
        return true;
    }

    // Optional sign, digits with an optional "." and fraction (at least one
    // digit in all), optional exponent that then needs digits. Values that
    // overflow or underflow the type fail.
    template <typename T>
    bool readFloat(T& out) {
        if (!startNumber()) return false;
        std::string canon;
        if (peek() == u'+' || peek() == u'-')
            if (m_text[m_pos++] == u'-') canon.push_back('-');
        const size_t intStart = canon.size();
        size_t mantissaDigits = appendDigits(canon);
        if (canon.size() == intStart) canon.push_back('0');
        if (peek() == u'.') {
            ++m_pos;
            canon.push_back('.');
            mantissaDigits += appendDigits(canon);
        }
        if (mantissaDigits == 0) return fail();
        if (peek() == u'e' || peek() == u'E') {
            ++m_pos;
            canon.push_back('e');
            if (peek() == u'+' || peek() == u'-')
                if (m_text[m_pos++] == u'-') canon.push_back('-');
            if (appendDigits(canon) == 0) return fail();
        }
        T value{};
        const auto [end, ec] = std::from_chars(canon.data(), canon.data() + canon.size(), value);
        if (ec != std::errc() || end != canon.data() + canon.size() || std::isinf(value)) return fail();
        if (value == 0 && hasNonZeroMantissa(canon)) return fail();  // underflow to zero
        out = value;
        return true;
    }

    // Takes exactly one character, whatever it is, as the separator.
    bool skipSeparator() {
        if (m_failed || m_pos >= m_text.size()) return fail();
        ++m_pos;
        return true;
    }

private:
    [[nodiscard]] char16_t peek(size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : u'\0';
    }

    bool startNumber() {
        if (m_failed) return false;
        while (m_pos < m_text.size() && isBlank(m_text[m_pos])) ++m_pos;
        if (m_pos >= m_text.size()) return fail();
        return true;
    }

    size_t appendDigits(std::string& canon) {
        size_t n = 0;
        for (; peek() >= u'0' && peek() <= u'9'; ++m_pos, ++n) canon.push_back(static_cast<char>(peek()));
        return n;
    }

    static bool hasNonZeroMantissa(const std::string& canon) {
        for (char c : canon) {
            if (c == 'e') break;
            if (c >= '1' && c <= '9') return true;
        }
        return false;
    }

    bool fail() {
        m_failed = true;
        return false;
    }

    std::u16string_view m_text;
    size_t m_pos = 0;
    bool m_failed = false;
};

bool readSigned(Reader& r, std::int64_t min, std::uint64_t max, std::int64_t& out) {
    Magnitude m;
    if (!r.readInteger(10, m)) return false;
    if (m.negative) {
        if (m.value > static_cast<std::uint64_t>(-(min + 1)) + 1) return false;
        out = m.value == 0 ? 0 : -static_cast<std::int64_t>(m.value - 1) - 1;
    } else {
        if (m.value > max) return false;
        out = static_cast<std::int64_t>(m.value);
    }
    return true;
}

// Unsigned reading: a magnitude above max fails; "-" negates modulo max + 1.
bool readUnsigned(Reader& r, int base, std::uint64_t max, std::uint64_t& out) {
    Magnitude m;
    if (!r.readInteger(base, m)) return false;
    if (m.value > max) return false;
    out = m.negative ? (0 - m.value) & max : m.value;
    return true;
}

bool readInt(Reader& r, Int& out) {
    std::int64_t v = 0;
    if (!readSigned(r, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), v)) return false;
    out = static_cast<Int>(v);
    return true;
}

std::u16string_view view(const WString& text) { return std::u16string_view(text.data(), text.size()); }

}  // namespace

Int& fromString(Int& res, const WString& text) {
    if (text.empty()) return res;
    Reader r(view(text));
    readInt(r, res);
    return res;
}

UInt& fromString(UInt& res, const WString& text) {
    if (text.empty()) return res;
    // Only an exact lower-case "0x" at the very start means hexadecimal.
    const bool hex = text.size() >= 2 && text[0] == u'0' && text[1] == u'x';
    Reader r(hex ? view(text).substr(2) : view(text));
    std::uint64_t v = 0;
    if (readUnsigned(r, hex ? 16 : 10, 0xFFFFFFFFu, v)) res = static_cast<UInt>(v);
    return res;
}

Bool& fromString(Bool& res, const WString& text) {
    if (text.empty()) return res;
    Reader r(view(text));
    Int v = 0;
    if (readInt(r, v) && (v == 0 || v == 1)) res = v == 1;
    return res;
}

UInt16& fromString(UInt16& res, const WString& text) {
    if (text.empty()) return res;
    Reader r(view(text));
    std::uint64_t v = 0;
    if (readUnsigned(r, 10, 0xFFFFu, v)) res = static_cast<UInt16>(v);
    return res;
}

LongLong& fromString(LongLong& res, const WString& text) {
    if (text.empty()) return res;
    Reader r(view(text));
    std::int64_t v = 0;
    if (readSigned(r, std::numeric_limits<LongLong>::min(), std::numeric_limits<LongLong>::max(), v)) res = v;
    return res;
}

Float& fromString(Float& res, const WString& text) {
    if (text.empty()) return res;
    Reader r(view(text));
    r.readFloat(res);
    return res;
}

Double& fromString(Double& res, const WString& text) {
    if (text.empty()) return res;
    Reader r(view(text));
    r.readFloat(res);
    return res;
}

DXColor& fromString(DXColor& res, const WString& text) {
    if (text.empty()) return res;
    Reader r(view(text));
    std::uint64_t v = 0;
    if (!readUnsigned(r, 16, 0xFFFFFFFFu, v)) return res;
    // The length test counts the whole text, prefix and blanks included.
    if (text.size() <= 6)
        res.setRGB(static_cast<UInt>(v));
    else
        res = DXColor(static_cast<UInt>(v));
    return res;
}

Vector2& fromString(Vector2& res, const WString& text) {
    Reader r(view(text));
    r.readFloat(res.x) && r.skipSeparator() && r.readFloat(res.y);
    return res;
}

Vector3& fromString(Vector3& res, const WString& text) {
    Reader r(view(text));
    r.readFloat(res.x) && r.skipSeparator() && r.readFloat(res.y) && r.skipSeparator() && r.readFloat(res.z);
    return res;
}

Rect& fromString(Rect& res, const WString& text) {
    Reader r(view(text));
    r.readFloat(res.x1) && r.skipSeparator() && r.readFloat(res.y1) && r.skipSeparator() && r.readFloat(res.x2) &&
        r.skipSeparator() && r.readFloat(res.y2);
    return res;
}

std::pair<Int, Int>& fromString(std::pair<Int, Int>& res, const WString& text) {
    Reader r(view(text));
    readInt(r, res.first) && r.skipSeparator() && readInt(r, res.second);
    return res;
}

String& fromString(String& res, const WString& text) {
    const String narrowed = text.narrow();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    size_t begin = 0;
    while (begin < narrowed.size() && blank(narrowed[begin])) ++begin;
    if (begin == narrowed.size()) return res;
    size_t end = begin;
    while (end < narrowed.size() && !blank(narrowed[end])) ++end;
    res = narrowed.substr(begin, end - begin);
    return res;
}

// Narrow texts: each byte widens to the unit of the same value, which reads
// exactly as the bytes would.
Int& fromString(Int& res, const String& text) { return fromString(res, text.widen()); }
UInt& fromString(UInt& res, const String& text) { return fromString(res, text.widen()); }
Bool& fromString(Bool& res, const String& text) { return fromString(res, text.widen()); }
UInt16& fromString(UInt16& res, const String& text) { return fromString(res, text.widen()); }
LongLong& fromString(LongLong& res, const String& text) { return fromString(res, text.widen()); }
Float& fromString(Float& res, const String& text) { return fromString(res, text.widen()); }
Double& fromString(Double& res, const String& text) { return fromString(res, text.widen()); }
DXColor& fromString(DXColor& res, const String& text) { return fromString(res, text.widen()); }
Vector2& fromString(Vector2& res, const String& text) { return fromString(res, text.widen()); }
Vector3& fromString(Vector3& res, const String& text) { return fromString(res, text.widen()); }
Rect& fromString(Rect& res, const String& text) { return fromString(res, text.widen()); }
std::pair<Int, Int>& fromString(std::pair<Int, Int>& res, const String& text) { return fromString(res, text.widen()); }

}  // namespace Engine
