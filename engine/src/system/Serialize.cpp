/*
 * Turns strings into byte sequences for files and memory, and text into forms fit for XML or
 * display. The raw functions move characters between buffer and file; the length-prefixed ones put
 * a count before them and build on the raw ones and the little-endian helpers. Reading from a file
 * shortens the string to what is there, while reading from memory refuses it whole. The XML writer
 * only encodes and stores, so its callers must escape values first. No state is kept between
 * calls, apart from the position of the file passed in.
 */
#include "system/Serialize.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "system/ErrorTrace.h"
#include "system/FileManager.h"

namespace Engine {

namespace {

void putU32(Byte* out, ULong value) {
    out[0] = Byte(value);
    out[1] = Byte(value >> 8);
    out[2] = Byte(value >> 16);
    out[3] = Byte(value >> 24);
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as a signed
// int would not fit. Bytes 2C 01 00 00 give 300.
ULong getU32(const Byte* in) { return ULong(in[0]) | ULong(in[1]) << 8 | ULong(in[2]) << 16 | ULong(in[3]) << 24; }

// Bytes the file still holds after its position.
ULong remaining(iFile* file) {
    const ULong size = file->getSize();
    // Seeking by zero from the current place asks for the position without moving it.
    const ULong here = file->seek(0, SEEK_FROM_CURRENT);
    // A position at or past the end yields 0, because the unsigned subtraction would otherwise
    // wrap to a huge size.
    return here == 0xFFFFFFFFu || here >= size ? 0 : size - here;
}

ULong readCount(iFile* file, ULong& count) {
    Byte raw[4] = {};
    const ULong got = file->read(raw, 4);
    // A prefix cut short counts as 0, so callers read no characters, yet the bytes it did use are
    // still returned for their totals.
    count = got == 4 ? getU32(raw) : 0;
    return got;
}

}  // namespace

ULong writeStringAsRaw(iFile* file, const char* data, ULong length) {
    ULong written = 0;
    QV_TRY
        written = file->write(data, length);
    QV_CATCH("ULong writeStringAsRaw(iFile* file, const char* data, ULong length)")
    return written;
}

ULong readStringAsRaw(iFile* file, char* buffer, ULong length) {
    ULong read = 0;
    QV_TRY
        read = file->read(buffer, length);
    QV_CATCH("ULong readStringAsRaw(iFile* file, char* buffer, ULong length)")
    return read;
}

ULong writeWStringAsRaw(iFile* file, const char16_t* data, ULong length) {
    ULong written = 0;
    QV_TRY
        std::vector<Byte> bytes(size_t(length) * 2);
        for (ULong i = 0; i < length; ++i) {
            // Splitting units by shifts fixes the file's byte order whatever the machine's own:
            // 0x0416 is stored as 16 04.
            bytes[2 * i] = Byte(data[i]);
            bytes[2 * i + 1] = Byte(data[i] >> 8);
        }
        written = file->write(bytes.data(), ULong(bytes.size()));
    QV_CATCH("ULong writeWStringAsRaw(iFile* file, const char16_t* data, ULong length)")
    return written;
}

ULong readWStringAsRaw(iFile* file, char16_t* buffer, ULong length) {
    ULong read = 0;
    QV_TRY
        std::vector<Byte> bytes(size_t(length) * 2);
        read = file->read(bytes.data(), ULong(bytes.size()));
        // Only whole units are stored; an odd last byte is dropped here but still counted in the
        // result.
        for (ULong i = 0; i < read / 2; ++i) buffer[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    QV_CATCH("ULong readWStringAsRaw(iFile* file, char16_t* buffer, ULong length)")
    return read;
}

void writeStringAsPascal(iFile* file, const String& data) {
    QV_TRY
        Byte count[4];
        putU32(count, ULong(data.size()));
        file->write(count, 4);
        writeStringAsRaw(file, data.data(), ULong(data.size()));
    QV_CATCH("void writeStringAsPascal(iFile* file, const String& data)")
}

void writeWStringAsPascal(iFile* file, const WString& data) {
    QV_TRY
        Byte count[4];
        putU32(count, ULong(data.size()));
        file->write(count, 4);
        writeWStringAsRaw(file, data.data(), ULong(data.size()));
    QV_CATCH("void writeWStringAsPascal(iFile* file, const WString& data)")
}

ULong readStringAsPascal(iFile* file, String& target) {
    ULong total = 0;
    QV_TRY
        ULong count = 0;
        total = readCount(file, count);
        if (count != 0) {
            // The count comes from the file, so it is capped before memory is sized by it: a count
            // of 1000 with 10 bytes left reads 10 and returns 14.
            const ULong fits = std::min(count, remaining(file));
            target.resize(fits);
            const ULong got = readStringAsRaw(file, target.data(), fits);
            // Cuts off the filler characters left by resize when the read came up short.
            target.resize(got);
            total += got;
        }
    QV_CATCH("ULong readStringAsPascal(iFile* file, String& target)")
    return total;
}

ULong readWStringAsPascal(iFile* file, WString& target) {
    ULong total = 0;
    QV_TRY
        ULong count = 0;
        total = readCount(file, count);
        if (count != 0) {
            // The count is in units and the remainder in bytes, hence the halving.
            const ULong fits = std::min(count, remaining(file) / 2);
            // The extra unit keeps the buffer non-empty even when nothing fits.
            std::vector<char16_t> units(size_t(fits) + 1, 0);
            const ULong got = readWStringAsRaw(file, units.data(), fits);
            target.assign(units.data(), got / 2);
            total += got;
        }
    QV_CATCH("ULong readWStringAsPascal(iFile* file, WString& target)")
    return total;
}

ULong readStringAsPascal(const Byte* data, ULong available, String& target) {
    if (available < 4) return 0;
    const ULong count = getU32(data);
    // Compared by subtraction, which the check above keeps from wrapping; 4 + count could overflow
    // 32 bits and pass.
    if (count > available - 4) return 0;
    target.assign(reinterpret_cast<const char*>(data + 4), count);
    return 4 + count;
}

ULong readWStringAsPascal(const Byte* data, ULong available, WString& target) {
    if (available < 4) return 0;
    const ULong count = getU32(data);
    // Dividing avoids overflow in 2 * count. With 9 bytes available, at most 2 units fit.
    if (count > (available - 4) / 2) return 0;
    target.resize(count);
    const Byte* p = data + 4;
    for (ULong i = 0; i < count; ++i) target[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
    return 4 + 2 * count;
}

std::vector<Byte> xmlFileBytes(const WString& text) {
    // Empty text still gives the two mark bytes; "A" gives FF FE 41 00.
    std::vector<Byte> bytes(2 + text.size() * 2);
    bytes[0] = 0xFF;
    bytes[1] = 0xFE;
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 + 2 * i] = Byte(text[i]);
        bytes[3 + 2 * i] = Byte(text[i] >> 8);
    }
    return bytes;
}

ULong writeWStringAsXml(const String& file_name, const WString& text) {
    ULong written = 0;
    QV_TRY
        const std::vector<Byte> bytes = xmlFileBytes(text);
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw String("Can't write file \"" + file_name + "\".");
        files->writeFile(file_name, bytes.data(), ULong(bytes.size()));
        // Reached only when writeFile did not throw.
        written = ULong(bytes.size());
    QV_CATCH("ULong writeWStringAsXml(const String& file_name, const WString& text)")
    return written;
}

void replaceAll(WString& text, const WString& what, const WString& with) {
    // An empty search text matches everywhere, so the loop would never end.
    if (what.empty()) return;
    // The search resumes behind the inserted text; otherwise replacing & with &amp; would keep
    // finding its own &.
    for (size_t at = text.find(what); at != WString::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

WString escapeXml(const WString& text) {
    WString out = text;
    // The ampersand must go first, or the entities inserted below would be escaped again: < would
    // end up as &amp;lt;.
    replaceAll(out, u"&", u"&amp;");
    replaceAll(out, u"'", u"&apos;");
    replaceAll(out, u">", u"&gt;");
    replaceAll(out, u"<", u"&lt;");
    replaceAll(out, u"\"", u"&quot;");
    // Characters an XML reader would refuse, or fold into blanks.
    bool plain = true;
    // A quick scan spares ordinary text the second pass. It is deliberately coarse: valid
    // characters above the surrogates also take the slow path, which copies them unchanged.
    for (char16_t c : out)
        if (c < 0x20 || c >= 0xD800) plain = false;
    if (plain) return out;
    WString safe;
    safe.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        if (c == u'\t') {
            safe += u"&#9;";
        } else if (c == u'\n') {
            safe += u"&#10;";
        } else if (c == u'\r') {
            safe += u"&#13;";
        } else if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xDC00 && c <= 0xDFFF)) {
            // Not allowed in XML text, and a low surrogate without its high one.
            continue;
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            // A pair is copied whole and the index moved past its low half, which the branch above
            // would otherwise drop. A high half without a partner adds nothing.
            if (i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
                safe += c;
                safe += out[++i];
            }
        } else {
            safe += c;
        }
    }
    return safe;
}

WString formatTime(Float seconds) {
    // Out of the 64-bit range (or not a number) the conversion yields the
    // value whose low 32 bits are 0.
    const bool inRange = seconds > -9.2e18f && seconds < 9.2e18f;
    // The fraction is cut off, not rounded: 125.7 becomes 125, shown as "02:05". Minutes are not
    // split into hours, so 3600 gives "60:00".
    const UInt total = inRange ? UInt(static_cast<std::uint64_t>(static_cast<LongLong>(seconds))) : 0u;
    const UInt minutes = total / 60;
    const UInt rest = total % 60;
    WString text;
    if (minutes < 10) text += u'0';
    text += String(std::to_string(minutes)).widen();
    text += u':';
    if (rest < 10) text += u'0';
    text += String(std::to_string(rest)).widen();
    return text;
}

}  // namespace Engine
