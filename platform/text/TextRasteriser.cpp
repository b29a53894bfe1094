/*
 * Turns UTF-16 text into pixel coverage with FreeType, using a face that fontconfig locates.
 * Measuring and drawing both go from the requested height to a cached size, and from there to a
 * cached glyph, so they add up the same rounded advances. The face, its sizes and the glyphs
 * belong to one rasteriser object and are used under its mutex, because choosing a size changes
 * the state of the shared face. A second mutex guards the program-wide current rasteriser.
 */
#include "platform/text/TextRasteriser.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

namespace platform {

int fontHeightForPoints(int points, int dpi) {
    // Rounded like a 64-bit multiply-then-divide to the nearest integer.
    const long long p = static_cast<long long>(points) * dpi;
    // Adding half of 72 before the truncating division rounds to nearest; a negative product is
    // mirrored so that halves go away from zero. 10 points at 96 dpi: 960 + 36 = 996, 996 / 72 =
    // 13, returned as -13.
    const long long q = p >= 0 ? (p + 36) / 72 : -((-p + 36) / 72);
    return static_cast<int>(-q);
}

void sTextBitmap::reset(int w, int h) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    // Rounds the row up to a multiple of 4: width 5 needs 15 bytes, and 18 & ~3 gives 16.
    stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    bits.assign(stride * static_cast<std::size_t>(height), 0);
}

std::uint8_t* sTextBitmap::pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    // Rows are stored bottom-up, so y = 0 is the last row of the buffer.
    const std::size_t row = static_cast<std::size_t>(height - 1 - y);
    const std::size_t at = row * stride + static_cast<std::size_t>(x) * 3;
    // The fields are public, so the offset is also checked against the buffer, in case width or
    // height was changed without reset.
    return at + 3 <= bits.size() ? bits.data() + at : nullptr;
}

const std::uint8_t* sTextBitmap::pixel(int x, int y) const { return const_cast<sTextBitmap*>(this)->pixel(x, y); }

sTextBitmap iTextRasteriser::renderLine(const sFontDesc& font, std::u16string_view text) {
    sTextBitmap b;
    if (text.empty()) return b;
    // Measuring counts a line break as a glyph, while drawText starts a new line there; rows below
    // the first line's height are then clipped away.
    const sTextExtent e = measureLine(font, text);
    b.reset(e.width, e.height);
    drawText(font, text, sTextRect{0, 0, e.width, e.height}, b);
    return b;
}

namespace {

constexpr const char* kPinnedFamily = "DejaVu Sans Mono";
// Limits heights before they become cache keys, so at most 512 sizes can exist.
constexpr int kMaxPixels = 256;

// Code points of UTF-16 text; unpaired surrogates become U+FFFD.
template <class F>
void forEachCodePoint(std::u16string_view s, F f) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        f(c);
    }
}

// A copy of what FreeType rendered, needed because the face's single glyph slot is overwritten by
// the next load. The default values stand for a glyph that moves nothing and draws nothing.
struct sGlyph {
    int advance = 0;  // pixels
    int left = 0;     // from the pen to the first column
    int top = 0;      // from the baseline up to the first row
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;  // width * rows, 0..255
};

class cFreeTypeRasteriser : public iTextRasteriser {
public:
    // The destructor does not run when a constructor throws, so each failure below releases by
    // hand what was made before it.
    explicit cFreeTypeRasteriser(const std::string& file) : m_file(file) {
        if (FT_Init_FreeType(&m_library) != 0) throw std::string("Cannot initialise FreeType");
        if (FT_New_Face(m_library, file.c_str(), 0, &m_face) != 0) {
            FT_Done_FreeType(m_library);
            throw std::string("Cannot load the font file ") + file;
        }
        if (!FT_IS_SCALABLE(m_face) || m_face->units_per_EM == 0) {
            FT_Done_Face(m_face);
            FT_Done_FreeType(m_library);
            throw std::string("The font file is not scalable: ") + file;
        }
        // Windows places lines by the OS/2 table's Windows ascent and descent.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            m_winAscent = os2->usWinAscent;
            m_winDescent = os2->usWinDescent;
        } else {
            m_winAscent = m_face->ascender;
            // FreeType gives the descender as a negative number below the baseline; here it is
            // kept as a positive distance.
            m_winDescent = -m_face->descender;
        }
        // size() divides by this sum, so it must be above zero.
        if (m_winAscent + m_winDescent <= 0) {
            m_winAscent = m_face->units_per_EM;
            m_winDescent = 0;
        }
    }

    ~cFreeTypeRasteriser() override {
        FT_Done_Face(m_face);  // also frees its sizes
        FT_Done_FreeType(m_library);
    }

    sTextMetrics metrics(const sFontDesc& font) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return size(font).metrics;
    }

    sTextExtent measureLine(const sFontDesc& font, std::u16string_view text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        sSize& s = size(font);
        long long width = 0;
        forEachCodePoint(text, [&](char32_t c) { width += glyph(s, font.quality, c).advance; });
        // The sum is kept in 64 bits and capped, so a very long text cannot wrap to a negative
        // width.
        return {static_cast<int>(std::min<long long>(width, 0x7FFFFFFF)), s.metrics.height};
    }

    int drawText(const sFontDesc& font, std::u16string_view text, const sTextRect& rect, sTextBitmap& bitmap) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (text.empty()) return 0;
        sSize& s = size(font);
        // The rectangle and the bitmap are intersected once; x1 and y1 are exclusive.
        const int x0 = std::max(rect.left, 0), y0 = std::max(rect.top, 0);
        const int x1 = std::min(rect.right, bitmap.width), y1 = std::min(rect.bottom, bitmap.height);
        long long lineTop = rect.top;
        long long pen = rect.left;
        int lines = 1;
        bool afterCr = false;
        forEachCodePoint(text, [&](char32_t c) {
            // Only a line feed directly after a carriage return is swallowed: CR LF LF makes two
            // breaks, and so does LF CR.
            if (c == U'\n' && afterCr) {  // CR LF is one break
                afterCr = false;
                return;
            }
            afterCr = c == U'\r';
            if (c == U'\r' || c == U'\n') {
                ++lines;
                lineTop += s.metrics.height;
                pen = rect.left;
                return;
            }
            // The reference is used only until the next glyph() call, which may empty the cache.
            const sGlyph& g = glyph(s, font.quality, c);
            const long long baseline = lineTop + s.metrics.ascent;
            for (int j = 0; j < g.rows; ++j) {
                // top counts upwards from the baseline: with ascent 12 and top 10, the first row
                // lies 2 pixels below the line's top.
                const long long y = baseline - g.top + j;
                if (y < y0 || y >= y1) continue;
                for (int i = 0; i < g.width; ++i) {
                    const long long x = pen + g.left + i;
                    if (x < x0 || x >= x1) continue;
                    const std::uint8_t v = g.coverage[static_cast<std::size_t>(j) * g.width + i];
                    if (!v) continue;
                    std::uint8_t* p = bitmap.pixel(static_cast<int>(x), static_cast<int>(y));
                    if (!p) continue;
                    // Taking the maximum keeps an overlapping neighbour's faint edge from
                    // darkening pixels already drawn.
                    for (int k = 0; k < 3; ++k) p[k] = std::max(p[k], v);
                }
            }
            pen += g.advance;
        });
        // Lines that were clipped away count too, so the result does not depend on the rectangle's
        // size.
        return lines * s.metrics.height;
    }

    [[nodiscard]] const std::string& fontFile() const override { return m_file; }

private:
    struct sSize {
        FT_Size size = nullptr;
        sTextMetrics metrics;
        std::map<std::pair<int, char32_t>, sGlyph> glyphs;  // (quality, code point)
    };

    // The size object of a height, made on first use; left active.
    sSize& size(const sFontDesc& font) {
        // 0 asks for the default size; glyphs past a few hundred pixels are
        // no use for interface text and would only fill the glyph cache.
        const int h = font.height == 0 ? -13 : std::clamp(font.height, -kMaxPixels, kMaxPixels);
        auto it = m_sizes.find(h);
        if (it == m_sizes.end()) {
            sSize s;
            const double upem = m_face->units_per_EM;
            const double cell = m_winAscent + m_winDescent;
            // A positive height fixes the whole cell. With ascent 1900, descent 500, 2048 units
            // per em and height 24, the em is 24 * 2048 / 2400 = 20 pixels and the ascent 19.
            if (h >= 0) {
                const int cellHeight = std::max(h, 1);
                s.metrics.emPixels = std::max(1, static_cast<int>(std::lround(cellHeight * upem / cell)));
                s.metrics.ascent = static_cast<int>(std::lround(m_winAscent * cellHeight / cell));
                // Taken as the remainder, 5 in that example, so that ascent and descent add up to
                // exactly the requested cell.
                s.metrics.descent = cellHeight - s.metrics.ascent;
            } else {
                // A negative height fixes the em instead: the same face at -13 gets ascent 12 and
                // descent 3, so a line of 15 pixels.
                s.metrics.emPixels = -h;
                s.metrics.ascent = static_cast<int>(std::lround(m_winAscent * -h / upem));
                s.metrics.descent = static_cast<int>(std::lround(m_winDescent * -h / upem));
            }
            s.metrics.height = s.metrics.ascent + s.metrics.descent;
            if (FT_New_Size(m_face, &s.size) != 0) throw std::string("Cannot make a font size");
            // FT_Set_Pixel_Sizes works on the face's active size, so the new one must be activated
            // first.
            FT_Activate_Size(s.size);
            if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(s.metrics.emPixels)) != 0)
                throw std::string("Cannot set the font size ") + std::to_string(s.metrics.emPixels);
            // Stored only after every step succeeded, so a height that failed is tried afresh next
            // time.
            it = m_sizes.emplace(h, std::move(s)).first;
        }
        // Needed for a cached size as well, since another height may have been active since.
        FT_Activate_Size(it->second.size);
        return it->second;
    }

    // Expects the mutex held and s to be the active size, as size() leaves it; otherwise a glyph
    // of another size would be cached under s.
    const sGlyph& glyph(sSize& s, eTextQuality quality, char32_t c) {
        const auto key = std::make_pair(static_cast<int>(quality), c);
        auto it = s.glyphs.find(key);
        if (it != s.glyphs.end()) return it->second;
        if (s.glyphs.size() > 4096) s.glyphs.clear();  // bounded: text is mostly a small alphabet
        sGlyph g;
        const bool mono = quality == eTextQuality::Mono;
        // A character the face lacks gives index 0, its missing-glyph shape.
        const FT_UInt index = FT_Get_Char_Index(m_face, c);
        if (FT_Load_Glyph(m_face, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL) == 0) {
            // Advances are in 1/64 pixel; adding 32 rounds to nearest: 500 becomes 532 >> 6 = 8.
            g.advance = static_cast<int>((m_face->glyph->advance.x + 32) >> 6);
            // If rendering fails, the advance is kept, so the text after it stays in place.
            if (FT_Render_Glyph(m_face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
                const FT_Bitmap& b = m_face->glyph->bitmap;
                g.left = m_face->glyph->bitmap_left;
                g.top = m_face->glyph->bitmap_top;
                g.width = static_cast<int>(b.width);
                g.rows = static_cast<int>(b.rows);
                g.coverage.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
                for (int j = 0; j < g.rows; ++j) {
                    // Rows are pitch bytes apart, which can be more than the pixels need.
                    const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(j) * b.pitch;
                    for (int i = 0; i < g.width; ++i) {
                        std::uint8_t v = 0;
                        // One-bit rows pack 8 pixels per byte, leftmost in the highest bit: column
                        // 10 is byte 1, mask 0x20. Grey values are scaled to 0..255 where the
                        // level count differs; other modes stay 0.
                        if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                            v = (row[i >> 3] & (0x80 >> (i & 7))) ? 255 : 0;
                        else if (b.pixel_mode == FT_PIXEL_MODE_GRAY)
                            v = static_cast<std::uint8_t>(b.num_grays == 256 ? row[i]
                                                                             : row[i] * 255 / (b.num_grays - 1));
                        g.coverage[static_cast<std::size_t>(j) * g.width + i] = v;
                    }
                }
            }
        }
        // A glyph that failed to load is cached as well, so it is not retried on each use.
        return s.glyphs.emplace(key, std::move(g)).first->second;
    }

    std::string m_file;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    long m_winAscent = 0;
    long m_winDescent = 0;
    std::map<int, sSize> m_sizes;
    // Taken by metrics, measureLine and drawText. The private helpers rely on it and must not lock
    // it again, as it is not recursive.
    std::mutex m_mutex;
};

std::mutex g_currentMutex;
std::unique_ptr<iTextRasteriser> g_current;

}  // namespace

std::string findPinnedFontFile() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) throw std::string("Cannot initialise fontconfig");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kPinnedFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must come before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string file, family;
    // Starting values that fail the check below if the match lacks these properties.
    int weight = 0, slant = -1;
    if (match) {
        FcChar8* value = nullptr;
        // The string belongs to the match, so it is copied before the match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch && value)
            file = reinterpret_cast<const char*>(value);
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
            family = reinterpret_cast<const char*>(value);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    // FcFontMatch returns the nearest font it has, not necessarily the one asked for, so the
    // result is compared with the request. A weight above bold passes.
    if (file.empty() || family != kPinnedFamily || weight < FC_WEIGHT_BOLD || slant != FC_SLANT_ROMAN)
        throw std::string("The font DejaVu Sans Mono Bold was not found (Debian package fonts-dejavu-core)");
    return file;
}

std::unique_ptr<iTextRasteriser> createFreeTypeTextRasteriser(const std::string& fontFile) {
    return std::make_unique<cFreeTypeRasteriser>(fontFile.empty() ? findPinnedFontFile() : fontFile);
}

iTextRasteriser& textRasteriser() {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    // If creation throws, g_current stays null and the next call tries again.
    if (!g_current) g_current = createFreeTypeTextRasteriser();
    return *g_current;
}

void setTextRasteriser(std::unique_ptr<iTextRasteriser> rasteriser) {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    // The previous rasteriser is destroyed here, so references from textRasteriser() to it end.
    g_current = std::move(rasteriser);
}

}  // namespace platform
