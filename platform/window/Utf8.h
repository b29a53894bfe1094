#pragma once
// UTF-8 <-> UTF-16 for the texts that cross into the system (window titles,
// typed text, message boxes). Broken input never fails: each bad byte or lone
// surrogate becomes U+FFFD.
#include <string>
#include <string_view>

namespace platform {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
// The text with every broken sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace platform
