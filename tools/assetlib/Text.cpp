/*
 * Turns UTF-8 text into blended pixels. fontconfig locates one exact face, FreeType renders each
 * character to a coverage mask, and the masks are laid along a pen that moves right by each
 * glyph's advance. measureText and drawText decode and sum whole-pixel advances in the same way,
 * so a measured width equals the drawn one. Both set the size on the shared FontFace first and
 * leave it there, so a direct render call afterwards uses that size.
 */
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdexcept>

namespace assets {

namespace {

constexpr const char* kPinnedFamily = "DejaVu Sans Mono";
constexpr const char* kPinnedStyle = "Bold";

}  // namespace

std::string pinnedFontPath() {
    // A private configuration, destroyed again, so no cache outlives the call.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) throw std::runtime_error("fontconfig cannot load its configuration");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kPinnedFamily));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(kPinnedStyle));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFontMatch returns the nearest font it has, not only an exact one, so a non-null match
    // proves nothing until its names are compared below.
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string path, family, style;
    if (match) {
        // The strings fontconfig hands back belong to match, so they are copied into std::string
        // before the pattern is destroyed.
        FcChar8* value = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch) path = reinterpret_cast<const char*>(value);
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
            family = reinterpret_cast<const char*>(value);
        if (FcPatternGetString(match, FC_STYLE, 0, &value) == FcResultMatch)
            style = reinterpret_cast<const char*>(value);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    if (path.empty() || family != kPinnedFamily || style != kPinnedStyle)
        throw std::runtime_error(std::string("the font ") + kPinnedFamily + " " + kPinnedStyle +
                                 " is not installed (package fonts-dejavu-core)");
    return path;
}

// Keeps the FreeType types out of the header. The face belongs to the library, which fixes the
// order of release.
struct FontFace::Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

FontFace::FontFace(const std::string& path) : m_library(std::make_unique<Library>()) {
    if (FT_Init_FreeType(&m_library->library) != 0) throw std::runtime_error("FreeType cannot start");
    if (FT_New_Face(m_library->library, path.c_str(), 0, &m_library->face) != 0) {
        // A constructor that throws never reaches its destructor, so the library is released by
        // hand here.
        FT_Done_FreeType(m_library->library);
        throw std::runtime_error("FreeType cannot open " + path);
    }
    // m_size starts at 0, so this call gets past the equal-size check and the face has a usable
    // size before the first render.
    setPixelSize(16);
}

FontFace::~FontFace() {
    // The face goes first: closing the library frees its faces too, and the handle would then
    // dangle.
    FT_Done_Face(m_library->face);
    FT_Done_FreeType(m_library->library);
}

void FontFace::setPixelSize(int size) {
    if (size == m_size) return;
    if (size <= 0 || size > 512 || FT_Set_Pixel_Sizes(m_library->face, 0, static_cast<FT_UInt>(size)) != 0)
        throw std::runtime_error("unusable font size " + std::to_string(size));
    // Stored only after FreeType accepts the size, so a refused one leaves the recorded value
    // unchanged.
    m_size = size;
}

// Index 0 is the font's missing-glyph entry. render does not check for it and draws that glyph
// instead of failing.
bool FontFace::hasGlyph(char32_t c) const { return FT_Get_Char_Index(m_library->face, c) != 0; }

GlyphBitmap FontFace::render(char32_t c) const {
    FT_Face face = m_library->face;
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        throw std::runtime_error("FreeType cannot render character " + std::to_string(static_cast<unsigned>(c)));
    // The glyph slot is overwritten by the next load on this face, so everything is copied out
    // before returning. A space has an empty bitmap and contributes only its advance.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    GlyphBitmap out;
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    // Advances come in 64ths of a pixel, and adding 32 rounds to the nearest whole: 620 becomes
    // 652 >> 6 = 10.
    out.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    // FreeType rows are pitch bytes apart, which can exceed the width, so they are repacked here
    // without gaps.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.coverage[static_cast<std::size_t>(y) * out.width + x] = bitmap.buffer[y * bitmap.pitch + x];
    return out;
}

// Adding 63 rounds up, so a partly used row counts: 950 64ths give 1013 >> 6 = 15.
int FontFace::ascender() const { return static_cast<int>((m_library->face->size->metrics.ascender + 63) >> 6); }

// FreeType's descender is negative below the baseline. Negating before rounding up gives -226 as
// 289 >> 6 = 4.
int FontFace::descender() const { return static_cast<int>((-m_library->face->size->metrics.descender + 63) >> 6); }

std::u32string fromUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow; -1 marks a stray continuation
        // byte or an impossible lead.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // The last continuation byte must lie inside the text, so a sequence cut off at the end is
        // rejected without reading past it.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (n & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Only one byte is skipped, so decoding can pick up again at the very next one. A text
            // ending in E2 82 gives two replacement characters.
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

int measureText(FontFace& face, std::string_view utf8, const TextStyle& style) {
    face.setPixelSize(style.size);
    int width = 0;
    for (char32_t c : fromUtf8(utf8)) width += face.render(c).advance;
    return width;
}

// The mask must hold w * h values. The result has the same size and growth stops at its edges, so
// the caller pads the mask first.
std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t>& mask, int w, int h, int width) {
    std::vector<std::uint8_t> out(mask.size(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int best = 0;
            for (int dy = -width; dy <= width && best < 255; ++dy) {
                for (int dx = -width; dx <= width; ++dx) {
                    int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    // Soft disc: full weight inside the radius, fading over the
                    // last pixel so the outline's edge stays smooth.
                    float reach = std::clamp(width + 0.5f - std::hypot(static_cast<float>(dx), static_cast<float>(dy)),
                                             0.0f, 1.0f);
                    // Takes the strongest contribution instead of a sum, so overlapping discs do
                    // not build up. With width 2, a 255 pixel at offset (2, 1) has reach 0.264 and
                    // gives 67.
                    best = std::max(best, static_cast<int>(mask[static_cast<std::size_t>(sy) * w + sx] * reach + 0.5f));
                }
            }
            out[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(best);
        }
    }
    return out;
}

void drawText(Image& image, FontFace& face, std::string_view utf8, float x, float baseline, const TextStyle& style) {
    face.setPixelSize(style.size);
    // Every glyph is rendered once up front, because centre and right alignment need the full
    // width before the first pixel is placed.
    std::vector<GlyphBitmap> glyphs;
    int width = 0;
    for (char32_t c : fromUtf8(utf8)) {
        glyphs.push_back(face.render(c));
        width += glyphs.back().advance;
    }
    float left = style.align == Align::Left     ? x
                 : style.align == Align::Centre ? x - width / 2.0f
                                                : x - static_cast<float>(width);
    int pen0 = static_cast<int>(std::lround(left));
    int base = static_cast<int>(std::lround(baseline));
    // A fully transparent outline or a negative width turns the outline pass off.
    int o = style.outline.a != 0 ? std::max(0, style.outlineWidth) : 0;

    // Outlines of the whole line first, so they never cover a neighbour's fill.
    if (o > 0) {
        int pen = pen0;
        for (const GlyphBitmap& g : glyphs) {
            // The mask gets o extra pixels on each side for dilate to grow into: an 8 by 10 glyph
            // with o = 2 becomes 12 by 14.
            int w = g.width + 2 * o, h = g.height + 2 * o;
            std::vector<std::uint8_t> padded(static_cast<std::size_t>(w) * h, 0);
            for (int y = 0; y < g.height; ++y)
                for (int xx = 0; xx < g.width; ++xx)
                    padded[static_cast<std::size_t>(y + o) * w + xx + o] =
                        g.coverage[static_cast<std::size_t>(y) * g.width + xx];
            std::vector<std::uint8_t> grown = dilate(padded, w, h, o);
            // Moving the origin back by o cancels the padding, so the outline stays centred on its
            // glyph.
            int ox = pen + g.left - o, oy = base - g.top - o;
            for (int y = 0; y < h; ++y)
                for (int xx = 0; xx < w; ++xx)
                    if (std::uint8_t cov = grown[static_cast<std::size_t>(y) * w + xx])
                        image.blend(ox + xx, oy + y, style.outline, cov / 255.0f);
            pen += g.advance;
        }
    }
    // The second pass restarts at the same pen position, which keeps the fills aligned with their
    // outlines.
    int pen = pen0;
    for (const GlyphBitmap& g : glyphs) {
        // The fill is asked for its colour at pixel centres in image coordinates, not relative to
        // the glyph.
        int ox = pen + g.left, oy = base - g.top;
        for (int y = 0; y < g.height; ++y)
            for (int xx = 0; xx < g.width; ++xx)
                if (std::uint8_t cov = g.coverage[static_cast<std::size_t>(y) * g.width + xx])
                    image.blend(ox + xx, oy + y, style.fill.at(ox + xx + 0.5f, oy + y + 0.5f), cov / 255.0f);
        pen += g.advance;
    }
}

}  // namespace assets
