#pragma once
// The engine's two string types: String holds narrow bytes (paths, tag names,
// log names, error texts; also the one exception type thrown), WString holds
// UTF-16 code units (everything a user sees, XML values, settings values).
#include <string>
#include <string_view>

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

}  // namespace Engine

template <>
struct std::hash<Engine::String> : std::hash<std::string> {};
template <>
struct std::hash<Engine::WString> : std::hash<std::u16string> {};
