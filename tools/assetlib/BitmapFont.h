#pragma once
// Bitmap fonts: a font picture with every glyph in its own cell, and the "fnt"
// file that maps characters to those cells.
//
// fnt layout, little-endian, no gaps:
//   u32  magic 0x666F6E74 (bytes 74 6E 6F 66)
//   u32  N, the number of character ranges
//   N x  { u16 first character, u16 last character, u16 glyph index of first }
//   u32  M, the number of glyphs
//   M x  { f32 left, top, right, bottom, advance }
// Characters are UTF-16 code units; the glyphs of a range are consecutive.
// left/right are fractions of the picture's width; top/bottom fractions of its
// height measured upwards from the bottom edge (so top > bottom); advance is a
// fraction of the picture's width. The text line centres each glyph's cell on
// its pen position and on the line's y, with no baseline of its own: so every
// cell has the same height and the same baseline inside it, and a cell is its
// advance widened by the same margin on both sides (enough for the outline and
// any ink that overhangs the advance).
#include "Bytes.h"
#include "Image.h"
#include "Text.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace assets {

inline constexpr std::uint32_t kFntMagic = 0x666F6E74;

struct FntRange {
    std::uint16_t first = 0, last = 0, glyphIndex = 0;
};

struct FntGlyph {
    float left = 0, top = 0, right = 0, bottom = 0, advance = 0;
};

struct FntFile {
    std::vector<FntRange> ranges;
    std::vector<FntGlyph> glyphs;

    // Throws std::invalid_argument when a range is reversed or reaches past
    // the glyphs, since the engine trusts both.
    Bytes encode() const;
};

struct FontBakeStyle {
    int pixelSize = 16;
    Color top = Color::rgb(0xFFFFFF);     // fill at the top of each cell
    Color bottom = Color::rgb(0xFFFFFF);  // fill at the bottom of each cell
    Color outline = kTransparent;
    int outlineWidth = 0;
};

// Inclusive character ranges to bake, e.g. {{32, 126}, {160, 255}}.
using CharRanges = std::vector<std::pair<char32_t, char32_t>>;

struct BakedFont {
    Image texture;  // power-of-two sides, so the picture and its texture agree
    FntFile fnt;
    int cellHeight = 0;
};

// Renders every character of the ranges that the face has into cells of one
// picture. Characters the face lacks are left out (a range is split around
// them). Throws when the glyphs do not fit into 2048 x 2048.
BakedFont bakeFont(FontFace& face, const FontBakeStyle& style, const CharRanges& ranges);

}  // namespace assets
