#pragma once
// Strings to and from files and memory. A length-prefixed ("Pascal") string
// is an unsigned 32-bit little-endian count of characters (bytes for String,
// UTF-16 units for WString) followed by the characters, no terminator.
// Byte counts are returned, never character counts.
#include "system/File.h"
#include "system/String.h"
#include "system/Types.h"

#include <vector>

namespace Engine {

// The characters alone, without a count.
ULong writeStringAsRaw(iFile* file, const char* data, ULong length);
ULong readStringAsRaw(iFile* file, char* buffer, ULong length);
// length in UTF-16 units; the units travel little-endian.
ULong writeWStringAsRaw(iFile* file, const char16_t* data, ULong length);
ULong readWStringAsRaw(iFile* file, char16_t* buffer, ULong length);

void writeStringAsPascal(iFile* file, const String& data);
void writeWStringAsPascal(iFile* file, const WString& data);
// Read into an empty target; 4 + the string's bytes on a complete read. A
// count larger than what the file still holds reads only what is there.
ULong readStringAsPascal(iFile* file, String& target);
ULong readWStringAsPascal(iFile* file, WString& target);
// From memory holding `available` bytes: the bytes consumed, or 0 when the
// count or the characters do not fit in them (the target then stays empty).
ULong readStringAsPascal(const Byte* data, ULong available, String& target);
ULong readWStringAsPascal(const Byte* data, ULong available, WString& target);

// Writes a whole UTF-16 little-endian file beginning with the byte-order mark
// FF FE into the common folder (safely: temporary file, full-write check,
// sync, rename). Returns the bytes written (2 + 2 x length); throws when the
// file cannot be written.
ULong writeWStringAsXml(const String& file_name, const WString& text);
// The bytes writeWStringAsXml writes for the text.
std::vector<Byte> xmlFileBytes(const WString& text);

// A text made safe as an XML attribute value or text: & ' > < " become
// entity references; tab, line feed and carriage return become character
// references (so attribute values keep them); other characters XML cannot
// hold (other control characters, U+FFFE, U+FFFF, an unpaired surrogate)
// are left out.
WString escapeXml(const WString& text);
// Replaces every occurrence of what (never empty) in place; inserted text is
// not searched again.
void replaceAll(WString& text, const WString& what, const WString& with);
// Seconds as minutes and seconds, at least two digits each: "01:01".
WString formatTime(Float seconds);

}  // namespace Engine
