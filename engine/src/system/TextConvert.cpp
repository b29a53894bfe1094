#include "system/TextConvert.h"

namespace Engine {

namespace {
constexpr char16_t kReplacement = 0xFFFD;
}

void appendUtf8AsWide(WString& out, const char* text, std::size_t length) {
    // No sequence gives more UTF-16 units than it has bytes: write in place
    // into room for `length` units, then cut to what was written.
    const std::size_t start = out.size();
    out.resize(start + length);
    char16_t* const first = out.data() + start;
    char16_t* dst = first;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *dst++ = char16_t(c);
            ++p;
            continue;
        }
        unsigned need = 0;
        unsigned cp = 0;
        unsigned min = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3, cp = c & 0x07, min = 0x10000;
        } else {
            *dst++ = kReplacement;
            ++p;
            continue;
        }
        bool ok = static_cast<std::size_t>(end - p) > need;
        for (unsigned i = 1; ok && i <= need; ++i) {
            const unsigned b = p[i];
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            *dst++ = kReplacement;
            ++p;
            continue;
        }
        p += need + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *dst++ = char16_t(0xD800 + (cp >> 10));
            *dst++ = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            *dst++ = char16_t(cp);
        }
    }
    out.resize(start + std::size_t(dst - first));
}

void lowerAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

bool isWrittenInteger(const WString& text, long long low, unsigned long long high) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative) i = 1;
    const size_t digits = text.size() - i;
    if (digits == 0 || digits > 20 || (text[i] == u'0' && digits > 1)) return false;
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        const unsigned digit = unsigned(text[i] - u'0');
        if (value > (~0ull - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (!negative) return value <= high;
    // -0 is never written; the lowest value's magnitude is one more than
    // the highest's.
    return value != 0 && low < 0 && value - 1 <= static_cast<unsigned long long>(-(low + 1));
}

}  // namespace Engine
