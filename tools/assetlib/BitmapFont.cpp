#include "BitmapFont.h"

#include <algorithm>
#include <stdexcept>

namespace assets {

Bytes FntFile::encode() const {
    ByteWriter w;
    w.u32(kFntMagic);
    w.u32(static_cast<std::uint32_t>(ranges.size()));
    for (const FntRange& r : ranges) {
        if (r.last < r.first || static_cast<std::size_t>(r.glyphIndex) + (r.last - r.first) >= glyphs.size())
            throw std::invalid_argument("font range reaches past its glyphs");
        w.u16(r.first);
        w.u16(r.last);
        w.u16(r.glyphIndex);
    }
    w.u32(static_cast<std::uint32_t>(glyphs.size()));
    for (const FntGlyph& g : glyphs) {
        w.f32(g.left);
        w.f32(g.top);
        w.f32(g.right);
        w.f32(g.bottom);
        w.f32(g.advance);
    }
    return w.take();
}

namespace {

struct Cell {
    char32_t c;
    GlyphBitmap glyph;
    int x = 0, y = 0, w = 0;
    int pad = 0;  // pixels left of the pen position (and right of the advance)
};

constexpr int kGap = 1;  // empty pixels between cells, so filtering never bleeds

}  // namespace

BakedFont bakeFont(FontFace& face, const FontBakeStyle& style, const CharRanges& ranges) {
    face.setPixelSize(style.pixelSize);
    int margin = style.outline.a != 0 ? std::max(0, style.outlineWidth) : 0;

    // Render first: the cell height comes from the tallest ink of the set.
    std::vector<Cell> cells;
    int above = 0, below = 0;
    for (auto [first, last] : ranges) {
        if (last < first || last > 0xFFFF)
            throw std::invalid_argument("character range out of order or beyond 16 bits");
        for (char32_t c = first; c <= last; ++c) {
            if (!face.hasGlyph(c)) continue;
            Cell cell{c, face.render(c)};
            if (cell.glyph.height > 0) {
                above = std::max(above, cell.glyph.top);
                below = std::max(below, cell.glyph.height - cell.glyph.top);
            }
            // The text line centres a cell on the middle of the advance: widen
            // the cell evenly on both sides until it holds all the ink.
            const GlyphBitmap& g = cell.glyph;
            int extra = 0;
            if (g.width > 0) extra = std::max({0, -g.left, g.left + g.width - g.advance});
            cell.pad = extra + margin;
            cell.w = g.advance + 2 * cell.pad;
            cells.push_back(std::move(cell));
        }
    }
    above = std::max(above, face.ascender());
    int cellHeight = above + below + 2 * margin;
    int baseline = margin + above;  // inside a cell, from its top

    // Shelf packing into the smallest power-of-two picture that holds it all,
    // preferring square-ish sides.
    auto fits = [&](int width, int height) {
        int x = kGap, y = kGap;
        for (Cell& cell : cells) {
            if (x + cell.w + kGap > width) {
                x = kGap;
                y += cellHeight + kGap;
            }
            if (x + cell.w + kGap > width) return false;
            cell.x = x;
            cell.y = y;
            x += cell.w + kGap;
        }
        return y + cellHeight + kGap <= height;
    };
    int width = 0, height = 0;
    for (int area = 64 * 64; area <= 2048 * 2048 && width == 0; area *= 2) {
        for (int w = 64; w <= 2048; w *= 2) {
            int h = area / w;
            if (h < 64 || h > 2048 || w < h || w > 2 * h) continue;
            if (fits(w, h)) {
                width = w, height = h;
                break;
            }
        }
    }
    if (width == 0) throw std::runtime_error("the glyphs do not fit into a 2048 x 2048 font picture");
    fits(width, height);

    BakedFont out;
    out.cellHeight = cellHeight;
    // Transparent pixels carry the edge colour, so a filtered edge never
    // darkens towards black.
    out.texture = Image(width, height, (margin > 0 ? style.outline : style.bottom).withAlpha(0));
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    for (Cell& cell : cells) {
        const GlyphBitmap& g = cell.glyph;
        int ox = cell.x + cell.pad + g.left, oy = cell.y + baseline - g.top;
        // The cell holds the ink by construction; the check only guards the
        // neighbouring cell.
        auto inCell = [&](int px, int py) {
            return px >= cell.x && px < cell.x + cell.w && py >= cell.y && py < cell.y + cellHeight;
        };
        if (margin > 0) {
            int w = g.width + 2 * margin, h = g.height + 2 * margin;
            std::vector<std::uint8_t> padded(static_cast<std::size_t>(w) * h, 0);
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                    padded[static_cast<std::size_t>(y + margin) * w + x + margin] =
                        g.coverage[static_cast<std::size_t>(y) * g.width + x];
            std::vector<std::uint8_t> grown = dilate(padded, w, h, margin);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int px = ox - margin + x, py = oy - margin + y;
                    if (std::uint8_t cov = grown[static_cast<std::size_t>(y) * w + x]; cov && inCell(px, py))
                        out.texture.blend(px, py, style.outline, cov / 255.0f);
                }
        }
        Paint fill = Paint::vertical(style.top, style.bottom, static_cast<float>(cell.y + margin),
                                     static_cast<float>(cell.y + cellHeight - margin));
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                int px = ox + x, py = oy + y;
                if (std::uint8_t cov = g.coverage[static_cast<std::size_t>(y) * g.width + x]; cov && inCell(px, py))
                    out.texture.blend(px, py, fill.at(px + 0.5f, py + 0.5f), cov / 255.0f);
            }
    }

    // Glyph records in character order, one range per run of present
    // characters.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        if (i == 0 || cell.c != cells[i - 1].c + 1)
            out.fnt.ranges.push_back({static_cast<std::uint16_t>(cell.c), static_cast<std::uint16_t>(cell.c),
                                      static_cast<std::uint16_t>(i)});
        else
            out.fnt.ranges.back().last = static_cast<std::uint16_t>(cell.c);
        out.fnt.glyphs.push_back({cell.x / fw, 1.0f - cell.y / fh, (cell.x + cell.w) / fw,
                                  1.0f - (cell.y + cellHeight) / fh, cell.glyph.advance / fw});
    }
    return out;
}

}  // namespace assets
