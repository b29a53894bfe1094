#pragma once
// Text drawn with FreeType from the one pinned font file, so every build draws
// the same pixels whatever fonts the machine has.
#include "Image.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

// The path of DejaVu Sans Mono Bold as fontconfig finds it. Throws when
// fontconfig offers only a substitute, since a different face would change
// every generated picture.
std::string pinnedFontPath();

// One glyph rendered at the face's current size: an 8-bit coverage mask whose
// top-left corner lies at (pen x + left, baseline - top).
struct GlyphBitmap {
    int left = 0, top = 0, width = 0, height = 0;
    int advance = 0;  // whole pixels
    std::vector<std::uint8_t> coverage;
};

class FontFace {
public:
    explicit FontFace(const std::string& path);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    void setPixelSize(int size);
    int pixelSize() const { return m_size; }
    bool hasGlyph(char32_t c) const;
    GlyphBitmap render(char32_t c) const;
    int ascender() const;   // pixels above the baseline
    int descender() const;  // pixels below the baseline, positive

private:
    struct Library;
    std::unique_ptr<Library> m_library;
    int m_size = 0;
};

enum class Align { Left, Centre, Right };

struct TextStyle {
    int size = 16;
    Paint fill = Color::rgb(0xFFFFFF);
    Color outline = kTransparent;
    int outlineWidth = 0;  // pixels around every glyph, drawn under the fill
    Align align = Align::Left;
};

// Decodes UTF-8 (invalid bytes become U+FFFD).
std::u32string fromUtf8(std::string_view text);

// Width in pixels of one line at the style's size (outline not counted).
int measureText(FontFace& face, std::string_view utf8, const TextStyle& style);

// Draws one line with its baseline at y; x is the left end, the middle or the
// right end of the line as the style's alignment says.
void drawText(Image& image, FontFace& face, std::string_view utf8, float x, float baseline, const TextStyle& style);

// Every pixel within `width` pixels of a covered one, as coverage: the outline
// mask of a glyph, grown by width on each side.
std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t>& mask, int w, int h, int width);

}  // namespace assets
