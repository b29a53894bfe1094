/*
 * Converts between UTF-8 bytes and UTF-16 text, and holds two small checks on plain text.
 * appendUtf8AsWide loses ill-formed bytes to a replacement character, while fromDiskPath keeps
 * each of them as a lone low surrogate that toDiskPath turns back into the byte. fromDiskPath
 * measures each sequence first, so only well-formed ones reach appendUtf8AsWide.
 */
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
        // C0 and C1 could only begin overlong forms, and bytes above F4 only values past U+10FFFF,
        // so they fall to the last branch with stray continuation bytes.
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
        // The lead byte and its continuation bytes must all lie before the end; otherwise the loop
        // below reads nothing.
        bool ok = static_cast<std::size_t>(end - p) > need;
        for (unsigned i = 1; ok && i <= need; ++i) {
            const unsigned b = p[i];
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Only one byte is
        // skipped, so the bytes after it are examined afresh: E2 82 41 gives U+FFFD twice, then
        // "A".
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            *dst++ = kReplacement;
            ++p;
            continue;
        }
        p += need + 1;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            *dst++ = char16_t(0xD800 + (cp >> 10));
            *dst++ = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            *dst++ = char16_t(cp);
        }
    }
    out.resize(start + std::size_t(dst - first));
}

namespace {

constexpr char16_t kByteEscape = 0xDC00;

// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0.
std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned c = *p;
    if (c < 0x80) return 1;
    std::size_t need = 0;
    unsigned low = 0x80, high = 0xBF;  // bounds of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        // These bounds on the second byte shut out overlong forms (E0, F0), surrogates (ED) and
        // values past U+10FFFF (F4) without decoding.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) <= need) return 0;
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned b = p[i];
        if (b < (i == 1 ? low : 0x80u) || b > (i == 1 ? high : 0xBFu)) return 0;
    }
    return need + 1;
}

}  // namespace

WString fromDiskPath(const std::string& path) {
    WString out;
    out.reserve(path.size());
    const auto* p = reinterpret_cast<const unsigned char*>(path.data());
    const auto* end = p + path.size();
    while (p < end) {
        const std::size_t length = sequenceLength(p, end);
        if (length == 0) {
            // Only bytes from 0x80 up get here, as ASCII has length 1: E9 becomes U+DCE9.
            out.push_back(char16_t(kByteEscape + *p++));
            continue;
        }
        appendUtf8AsWide(out, reinterpret_cast<const char*>(p), length);
        p += length;
    }
    return out;
}

String toDiskPath(const WString& path) {
    String out;
    out.reserve(path.size());
    std::size_t run = 0;  // where the text not yet converted begins
    // Runs one step past the last unit, so that the final run is converted too.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        const bool atEnd = i == path.size();
        // An escaped byte is a low surrogate with no high one before it.
        const bool escaped = !atEnd && path[i] >= 0xDC80 && path[i] <= 0xDCFF &&
                             (i == 0 || path[i - 1] < 0xD800 || path[i - 1] > 0xDBFF);
        // U+1F4A9 is D83D DCA9: its second half lies in the escape range, but the high surrogate
        // before it keeps it in the run.
        if (!atEnd && !escaped) continue;
        if (i > run) out += toUTF8(WString(path.substr(run, i - run)));
        if (escaped) out.push_back(static_cast<char>(path[i] - kByteEscape));
        run = i + 1;
    }
    return out;
}

// Bytes from 0x80 up are left alone, so UTF-8 text stays well-formed.
void lowerAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

bool isWrittenInteger(const WString& text, long long low, unsigned long long high) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative) i = 1;
    const size_t digits = text.size() - i;
    // Turns away "", "-" and "007" but takes "0"; 20 digits is the length of the largest 64-bit
    // value.
    if (digits == 0 || digits > 20 || (text[i] == u'0' && digits > 1)) return false;
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        const unsigned digit = unsigned(text[i] - u'0');
        // Tested before multiplying, since an unsigned overflow would wrap unnoticed into a small
        // value.
        if (value > (~0ull - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // For a negative number with low = -128, the last line compares value - 1 with 127: 128
    // passes, 129 fails. Adding 1 before negating keeps the lowest long long from overflowing.
    if (!negative) return value <= high;
    // -0 is never written; the lowest value's magnitude is one more than
    // the highest's.
    return value != 0 && low < 0 && value - 1 <= static_cast<unsigned long long>(-(low + 1));
}

}  // namespace Engine
