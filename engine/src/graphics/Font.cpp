#include "graphics/Font.h"

#include <cstdio>

#include "graphics/SourceReader.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"

namespace Engine {

namespace {

gsl::owner<iResourcePtr> createFont(const String& _path) { return new cFont(_path); }

// Why bytes of at least four are not a font file, in words: what they start
// with instead of the font mark.
String notFontReason(const void* _source) {
    const Byte* bytes = static_cast<const Byte*>(_source);
    char start[32];
    std::snprintf(start, sizeof start, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return String("The file does not begin with the font mark 74 6E 6F 66 but with ") + start + ".";
}

}  // namespace

cFont::cFont(const String& _path) : iResource(_path) {
    QV_TRY
        // A local buffer: fonts may load on the loader thread while another
        // reader runs elsewhere.
        std::vector<Byte> bytes;
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw "File manager not created.";
        const ULong size = files->readFile(_path, bytes);
        if (size == 0) throw "empty file";
        parse(_path, bytes.data(), size);
}
catch (...) {
    rethrowNamingFile(_path, "cFont::cFont(const String& path)");
}
}

cFont::cFont(const String& _path, const void* _source, ULong _size) : iResource(_path) {
    QV_TRY
        parse(_path, _source, _size);
    QV_CATCH("cFont::cFont(const String& path)")
}

cFont::~cFont() = default;

void cFont::parse(const String& _path, const void* _source, ULong _size) {
    cSourceReader in(_source, _size);
    if (in.readUInt() != kMagic)
        throw String("Specified resourse (" + _path + ") is not font. " + notFontReason(_source));

    const UInt rangeCount = in.readUInt();
    // The whole table must be there before anything is kept.
    in.need(6ull * rangeCount);
    std::vector<sRange> ranges(rangeCount);
    for (sRange& r : ranges) {
        r.first = in.readUInt16();
        r.last = in.readUInt16();
        r.glyph = in.readUInt16();
    }

    const UInt glyphCount = in.readUInt();
    in.need(20ull * glyphCount);
    // Every glyph a range can hand out must exist. A range whose first
    // character lies after its last covers no character and reads nothing.
    for (const sRange& r : ranges) {
        if (r.first > r.last) continue;
        const std::uint64_t lastGlyph = std::uint64_t(r.glyph) + (r.last - r.first);
        if (lastGlyph >= glyphCount) throw "Invalid resource format";
    }

    m_glyphs.resize(glyphCount);
    for (COORD& g : m_glyphs) {
        g.left = in.readFloat();
        g.top = in.readFloat();
        g.right = in.readFloat();
        g.bottom = in.readFloat();
        g.advance = in.readFloat();
    }
    for (const sRange& r : ranges) m_ranges[r.last] = r;
}

const cFont::COORD* cFont::find(char16_t _chr) const {
    const auto range = m_ranges.lower_bound(static_cast<UInt16>(_chr));
    if (range == m_ranges.end() || _chr < range->second.first) return nullptr;
    const size_t index = size_t(range->second.glyph) + (_chr - range->second.first);
    // Checked at load; kept as a guard against a range of an empty span.
    if (index >= m_glyphs.size()) return nullptr;
    return &m_glyphs[index];
}

Bool cFont::isCharAvail(const char16_t _chr) const { return find(_chr) != nullptr; }

Bool cFont::getCharCoord(const char16_t _chr, COORD& _coord) const {
    const COORD* glyph = find(_chr);
    if (!glyph) return false;
    _coord = *glyph;
    return true;
}

void cFont::registerCreator() { cResourceManager::setCreator(RESOURCE_FONT, createFont); }

}  // namespace Engine
