#pragma once
// Small text helpers of the file and XML layers beside those of String.h.
#include <cstddef>

#include "system/String.h"

namespace Engine {

// Appends the UTF-16 form of `length` bytes of UTF-8 to out (expat delivers
// UTF-8); an ill-formed sequence becomes U+FFFD.
void appendUtf8AsWide(WString& out, const char* text, std::size_t length);

// A path as the system gives it (its bytes, UTF-8 as a rule) in wide form,
// and back. Each byte that is no part of a UTF-8 sequence becomes U+DC80 +
// (byte - 0x80), which no well-formed text holds, and toDiskPath makes it
// that byte again: a folder named in another encoding (a Latin-1 home
// folder) is the very folder used, not one with U+FFFD in its name.
// Every other character goes as toUTF8 and fromUTF8 take it.
WString fromDiskPath(const std::string& path);
String toDiskPath(const WString& path);

// "A"-"Z" to "a"-"z" in place; nothing else changes (paths and index keys).
void lowerAscii(std::string& text);

// Whether the text is a whole number as the game's writers write one: an
// optional "-", then digits without a leading zero, within [low, high].
bool isWrittenInteger(const WString& text, long long low, unsigned long long high);

}  // namespace Engine
