#include "system/TextConvert.h"

namespace Engine {

namespace {
constexpr char16_t kReplacement = 0xFFFD;
}

void appendUtf8AsWide(WString& out, const char* text, std::size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    out.reserve(out.size() + length);
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            // Runs of ASCII are the common case in data files.
            const auto* run = p;
            while (run < end && *run < 0x80) ++run;
            out.append(p, run);
            p = run;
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
            out.push_back(kReplacement);
            ++p;
            continue;
        }
        if (static_cast<std::size_t>(end - p) <= need) {
            out.push_back(kReplacement);
            ++p;
            continue;
        }
        bool ok = true;
        for (unsigned i = 1; i <= need; ++i) {
            const unsigned b = p[i];
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++p;
            continue;
        }
        p += need + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

void lowerAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace Engine
