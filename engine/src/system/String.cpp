#include "system/String.h"

#include <cstring>

namespace Engine {

namespace {

// Windows-1252 bytes 0x80-0x9F and the characters they stand for.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char narrowUnit(char16_t c) {
    if (c <= 0xFF) return static_cast<char>(c);
    if (c >= 0xFF80) return static_cast<char>(c & 0xFF);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

String::String(const char16_t* wide) : std::string(WString(wide).narrow()) {}

WString String::widen() const {
    WString out;
    out.resize(size());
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
