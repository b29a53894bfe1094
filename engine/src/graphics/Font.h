#pragma once
// A bitmap font: the "fnt" file that maps characters to rectangles of a font
// image. The image is an ordinary texture that the text control loads by its
// own name; the font only answers whether a character has a glyph and where.
//
// File (little-endian, no gaps):
//   0        4       magic 0x666F6E74 (the bytes 74 6E 6F 66)
//   4        4       N, the number of character ranges
//   8        6 x N   ranges: UInt16 first character, UInt16 last character,
//                    UInt16 glyph index of the first character
//   8 + 6N   4       M, the number of glyphs
//   12 + 6N  20 x M  glyphs: five Float32 in COORD order
// Characters are UTF-16 code units. Ranges may come in any order; of two
// ranges with the same last character the later one wins. Bytes after the
// last glyph are ignored.
//
// Loading checks every count against the bytes really there and every range
// against the glyph count, so a lookup never reads outside the glyphs.
#include <map>
#include <vector>

#include "system/Resource.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cFont : public iResource {
public:
    // One glyph. Edges are texture coordinates of the font texture, top and
    // bottom measured upwards from its bottom edge (bottom < top); advance is
    // a fraction of the font image's width.
    struct COORD {
        Float left = 0;
        Float top = 0;
        Float right = 0;
        Float bottom = 0;
        Float advance = 0;
    };
    struct sRange {
        UInt16 first = 0;
        UInt16 last = 0;
        UInt16 glyph = 0;  // glyph index of the first character
    };

    static constexpr UInt kMagic = 0x666F6E74;

    // Reads and checks the file. Throws "Specified resourse (<path>) is not
    // font." for a wrong magic, "Unexpected end of source" for a file that
    // ends before a count says it should and "Invalid resource format" for a
    // range whose glyphs lie beyond the glyph count.
    explicit cFont(const String& _path);
    // Parses a font from bytes in memory (the same checks); the path is
    // only named in the error text.
    cFont(const String& _path, const void* _source, ULong _size);
    ~cFont() override;

    Int getType() const override { return RESOURCE_FONT; }

    Bool isCharAvail(const char16_t _chr) const;
    // Copies the glyph of the character and returns true; false and coord
    // unchanged when the font has no glyph for it.
    Bool getCharCoord(const char16_t _chr, COORD& _coord) const;

    const std::map<UInt16, sRange>& getRanges() const { return m_ranges; }
    const std::vector<COORD>& getGlyphs() const { return m_glyphs; }

    // Makes the resource manager create a cFont for "fnt" paths.
    static void registerCreator();

private:
    void parse(const String& _path, const void* _source, ULong _size);
    // The glyph of the character, or null.
    const COORD* find(char16_t _chr) const;

    // Keyed by the range's last character.
    std::map<UInt16, sRange> m_ranges;
    std::vector<COORD> m_glyphs;
};

}  // namespace Engine
