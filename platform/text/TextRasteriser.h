#pragma once
// Text drawn into bitmaps, for the text render target and the debug overlay's
// system font. One bold monospaced face is pinned at start-up (found through
// fontconfig and never substituted afterwards), so that measured widths are
// the same on every run.
//
// Sizes follow the Windows font-height rule: a negative height is the
// character (em) height in pixels, a positive one the cell height (ascent +
// descent). fontHeightForPoints gives the height of a point size at 96 dpi.
//
// Bitmaps are laid out as a 24-bit device-independent bitmap: bottom-up rows
// of blue, green, red bytes, each row padded to a multiple of 4 bytes. Text is
// drawn white on black: each channel holds the coverage.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// -(points * dpi / 72) rounded to the nearest integer.
int fontHeightForPoints(int points, int dpi = 96);

enum class eTextQuality {
    Mono,         // every pixel fully on or off (a one-bit target)
    Antialiased,  // grey coverage
};

struct sFontDesc {
    int height = -13;  // 10 points at 96 dpi; 0 means that too; limited to +-256
    eTextQuality quality = eTextQuality::Mono;
};

struct sTextMetrics {
    int ascent = 0;   // pixels above the baseline
    int descent = 0;  // pixels below it
    int height = 0;   // ascent + descent: the height of one line
    int emPixels = 0;
};

struct sTextExtent {
    int width = 0;
    int height = 0;
};

// right and bottom are outside the rectangle.
struct sTextRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct sTextBitmap {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;          // (3 * width + 3) & ~3
    std::vector<std::uint8_t> bits;  // stride * height bytes, bottom row first

    // Resizes and fills with black; sizes below 0 count as 0.
    void reset(int w, int h);
    // The blue byte of pixel (x, y), y counted from the top; null outside.
    std::uint8_t* pixel(int x, int y);
    const std::uint8_t* pixel(int x, int y) const;
};

class iTextRasteriser {
public:
    virtual ~iTextRasteriser() = default;

    virtual sTextMetrics metrics(const sFontDesc& font) = 0;
    // The extent of text as one line: the sum of the glyph advances (no
    // kerning) and the line height. Characters are not interpreted: a line
    // feed measures as the glyph the face gives it. Empty text: width 0.
    virtual sTextExtent measureLine(const sFontDesc& font, std::u16string_view text) = 0;
    // Draws text white into bitmap, top-left aligned in rect and clipped to it
    // (and to the bitmap). CR LF, CR and LF each start a new line; nothing
    // else is interpreted. Pixels keep the brighter of old and new. Returns
    // the height of the lines drawn (lines * line height; 0 for empty text).
    virtual int drawText(const sFontDesc& font, std::u16string_view text, const sTextRect& rect,
                         sTextBitmap& bitmap) = 0;
    // The pinned face's file.
    virtual const std::string& fontFile() const = 0;

    // A bitmap of exactly the line's extent with the line drawn in it; an
    // empty text gives a 0 x 0 bitmap.
    sTextBitmap renderLine(const sFontDesc& font, std::u16string_view text);
};

// The current rasteriser: the FreeType one over the pinned face, made on
// first use. Throws a std::string when the face cannot be found or loaded.
// All calls are safe from several threads.
iTextRasteriser& textRasteriser();
// Installs a rasteriser; null goes back to the FreeType one. Not thread-safe:
// call at start-up or between tests only.
void setTextRasteriser(std::unique_ptr<iTextRasteriser> rasteriser);

// The pinned face: DejaVu Sans Mono Bold as fontconfig finds it. Throws a
// std::string when fontconfig knows no such face (no substitutes: another
// face would change every measured width).
std::string findPinnedFontFile();

// A FreeType rasteriser over a font file (the pinned one when empty). Throws
// a std::string when the file cannot be loaded.
std::unique_ptr<iTextRasteriser> createFreeTypeTextRasteriser(const std::string& fontFile = {});

}  // namespace platform
