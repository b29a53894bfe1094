/*
 * Exercises the binary font record and the baking of a font face into a texture. The FntFile tests
 * build a font by hand, encode it and read the bytes back at computed offsets, or expect the
 * encoder to refuse it. The BakeTest tests run bakeFont on one FontFace shared by the suite, then
 * turn the glyph records back into pixel rectangles and compare them with the picture. The face
 * keeps the pixel size it was last given, so a test that renders with it directly sets the size
 * first.
 */
#include "assetlib/BitmapFont.h"

#include "tools/Decode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace assets;
using qvtest::f32At;
using qvtest::u16At;
using qvtest::u32At;

namespace {

TEST(FntFileTest, LaysOutHeaderRangesAndGlyphRecords) {
    FntFile fnt;
    // A range holds its first character, its last one and the index of its first glyph. 0x41 to
    // 0x5A are 26 characters, so the second range starts at glyph 26 and the two need 52 glyphs.
    fnt.ranges = {{0x41, 0x5A, 0}, {0x61, 0x7A, 26}};
    for (int i = 0; i < 52; ++i) fnt.glyphs.push_back({i / 100.0f, 1.0f, i / 100.0f + 0.01f, 0.9f, 0.015f});
    Bytes b = fnt.encode();

    // 12 bytes are the tag and two counts, a range is three 16-bit values and a glyph five floats:
    // 12 + 12 + 1040 = 1064.
    ASSERT_EQ(b.size(), 12u + 6 * 2 + 20 * 52);
    EXPECT_EQ((Bytes{b[0], b[1], b[2], b[3]}), (Bytes{0x74, 0x6E, 0x6F, 0x66}));
    EXPECT_EQ(u32At(b, 4), 2u);
    EXPECT_EQ(u16At(b, 8), 0x41);
    EXPECT_EQ(u16At(b, 10), 0x5A);
    EXPECT_EQ(u16At(b, 12), 0);
    EXPECT_EQ(u16At(b, 14), 0x61);
    EXPECT_EQ(u16At(b, 16), 0x7A);
    EXPECT_EQ(u16At(b, 18), 26);
    // The glyph count comes after the ranges, at 8 + 6 * 2 = 20, so its place moves with the
    // number of ranges.
    EXPECT_EQ(u32At(b, 20), 52u);
    // Records start at 24 here. Glyph 27 lies inside the second range, so a wrong record size
    // would add up to a visible shift by then.
    const std::size_t g27 = 24 + 20 * 27;  // left, top, right, bottom, advance
    EXPECT_FLOAT_EQ(f32At(b, g27), 0.27f);
    EXPECT_FLOAT_EQ(f32At(b, g27 + 4), 1.0f);
    EXPECT_FLOAT_EQ(f32At(b, g27 + 8), 0.28f);
    EXPECT_FLOAT_EQ(f32At(b, g27 + 12), 0.9f);
    EXPECT_FLOAT_EQ(f32At(b, g27 + 16), 0.015f);
}

// A font without ranges or glyphs is valid and keeps both of its counts.
TEST(FntFileTest, EmptyFontIsTwelveBytes) {
    Bytes b = FntFile{}.encode();
    EXPECT_EQ(b.size(), 12u);
    EXPECT_EQ(u32At(b, 0), kFntMagic);
}

TEST(FntFileTest, RefusesRangesTheGlyphsDoNotCover) {
    FntFile past;
    // The last character needs glyph 1 + (0x43 - 0x41) = 3, while three glyphs end at index 2.
    past.ranges = {{0x41, 0x43, 1}};
    past.glyphs.resize(3);  // 'C' would need glyph 3
    EXPECT_THROW(past.encode(), std::invalid_argument);

    FntFile reversed;
    // Enough glyphs are present, so the refusal can come only from the range running backwards.
    reversed.ranges = {{0x43, 0x41, 0}};
    reversed.glyphs.resize(3);
    EXPECT_THROW(reversed.encode(), std::invalid_argument);
}

class BakeTest : public testing::Test {
protected:
    // Runs once before the first test of the suite, so the font is opened a single time. The
    // fixture owns the face until TearDownTestSuite.
    static void SetUpTestSuite() { s_face = new FontFace(pinnedFontPath()); }
    static void TearDownTestSuite() {
        delete s_face;
        s_face = nullptr;
    }
    static FontFace* s_face;

    struct PixelRect {
        int x0, y0, x1, y1;  // x1, y1 exclusive
    };
    // A glyph record back in pixels of the picture, y down.
    static PixelRect pixels(const FntGlyph& g, const Image& tex) {
        // Rounding is needed because a fraction times the size may land just below the whole
        // number, and a plain cast would lose a pixel. Top and bottom are flipped: in a texture
        // 128 high, a top of 0.75 gives y0 = 0.25 * 128 = 32.
        return {static_cast<int>(std::lround(g.left * tex.width())),
                static_cast<int>(std::lround((1 - g.top) * tex.height())),
                static_cast<int>(std::lround(g.right * tex.width())),
                static_cast<int>(std::lround((1 - g.bottom) * tex.height()))};
    }
    // Counts even the faintest pixel, the same threshold the test below applies to a glyph's
    // coverage values.
    static int inkIn(const Image& tex, const PixelRect& r) {
        int n = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) n += tex.pixel(x, y).a > 0;
        return n;
    }
};

FontFace* BakeTest::s_face = nullptr;

TEST_F(BakeTest, RangesAndGlyphsCoverTheRequestedCharacters) {
    BakedFont font = bakeFont(*s_face, {}, {{32, 126}, {160, 255}});
    // Stops the test here on a mismatch, since the next lines index both ranges.
    ASSERT_EQ(font.fnt.ranges.size(), 2u);
    EXPECT_EQ(font.fnt.ranges[0].first, 32);
    EXPECT_EQ(font.fnt.ranges[0].last, 126);
    EXPECT_EQ(font.fnt.ranges[0].glyphIndex, 0);
    EXPECT_EQ(font.fnt.ranges[1].first, 160);
    EXPECT_EQ(font.fnt.ranges[1].last, 255);
    // 32 to 126 are 95 characters, which take glyphs 0 to 94.
    EXPECT_EQ(font.fnt.ranges[1].glyphIndex, 95);
    EXPECT_EQ(font.fnt.glyphs.size(), 95u + 96u);
    // encode throws when a range reaches past the glyphs, so this also checks that the two lists
    // fit together.
    EXPECT_NO_THROW(font.fnt.encode());

    // Power-of-two sides: the picture is its own texture, so the records'
    // fractions mean the same for both.
    auto pow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    EXPECT_TRUE(pow2(font.texture.width()));
    EXPECT_TRUE(pow2(font.texture.height()));
}

TEST_F(BakeTest, CellsShareOneHeightHoldAllTheInkAndNeverOverlap) {
    FontBakeStyle style;
    // Must equal the size set on the face further down, or the ink counts would compare glyphs of
    // different sizes.
    style.pixelSize = 20;
    BakedFont font = bakeFont(*s_face, style, {{32, 126}, {160, 255}});
    const Image& tex = font.texture;
    std::vector<PixelRect> rects;
    for (std::size_t i = 0; i < font.fnt.glyphs.size(); ++i) {
        const FntGlyph& g = font.fnt.glyphs[i];
        // Holds for the space too: a glyph without ink still gets a cell with some width.
        EXPECT_LT(g.left, g.right);
        EXPECT_GT(g.top, g.bottom);  // measured upwards from the bottom edge
        EXPECT_GE(g.left, 0.0f);
        EXPECT_LE(g.right, 1.0f);
        EXPECT_GE(g.bottom, 0.0f);
        EXPECT_LE(g.top, 1.0f);
        PixelRect r = pixels(g, tex);
        EXPECT_EQ(r.y1 - r.y0, font.cellHeight) << i;
        rects.push_back(r);
    }
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            // Two rectangles are apart when one ends before the other begins on either axis. Ends
            // are exclusive, so cells that merely touch pass.
            bool apart = rects[i].x1 <= rects[j].x0 || rects[j].x1 <= rects[i].x0 || rects[i].y1 <= rects[j].y0 ||
                         rects[j].y1 <= rects[i].y0;
            EXPECT_TRUE(apart) << i << " and " << j;
        }

    // Every rendered pixel of a glyph landed inside its own cell: nothing of
    // descenders, accents or overhangs was cut off.
    s_face->setPixelSize(20);
    const char32_t probes[] = {U'A', U'g', U'j', U'W', U'_', U'\u00C9', U'\u00FF', U'|'};
    for (char32_t c : probes) {
        const FntRange& range = c < 160 ? font.fnt.ranges[0] : font.fnt.ranges[1];
        const FntGlyph& g = font.fnt.glyphs[range.glyphIndex + (c - range.first)];
        GlyphBitmap bitmap = s_face->render(c);
        int rendered = 0;
        for (std::uint8_t v : bitmap.coverage) rendered += v > 0;
        // Equality works both ways: fewer pixels mean a clipped glyph, more mean ink from
        // elsewhere in the cell.
        EXPECT_EQ(inkIn(tex, pixels(g, tex)), rendered) << static_cast<unsigned>(c);
    }
    EXPECT_EQ(inkIn(tex, pixels(font.fnt.glyphs[0], tex)), 0);  // the space
}

TEST_F(BakeTest, OutlineWidensEveryCellOnBothSides) {
    FontBakeStyle plain;
    plain.pixelSize = 16;
    // Copied from the plain style, so that the outline is the only difference between the two
    // bakes.
    FontBakeStyle outlined = plain;
    outlined.outline = Color::rgb(0x000000);
    outlined.outlineWidth = 2;
    BakedFont a = bakeFont(*s_face, plain, {{65, 90}});
    BakedFont b = bakeFont(*s_face, outlined, {{65, 90}});
    // An outline of 2 adds two pixels above and two below.
    EXPECT_EQ(b.cellHeight, a.cellHeight + 4);
    for (std::size_t i = 0; i < a.fnt.glyphs.size(); ++i) {
        // Each width is scaled by its own texture, because the larger cells may need a larger
        // picture and fractions of different pictures can't be compared.
        int wa = static_cast<int>(std::lround((a.fnt.glyphs[i].right - a.fnt.glyphs[i].left) * a.texture.width()));
        int wb = static_cast<int>(std::lround((b.fnt.glyphs[i].right - b.fnt.glyphs[i].left) * b.texture.width()));
        EXPECT_EQ(wb, wa + 4) << i;
        // The advance itself is the font's, outline or not.
        EXPECT_EQ(std::lround(a.fnt.glyphs[i].advance * a.texture.width()),
                  std::lround(b.fnt.glyphs[i].advance * b.texture.width()));
    }
}

TEST_F(BakeTest, SplitsARangeAroundMissingCharacters) {
    // The control characters 0x7F-0x9F have no glyphs.
    BakedFont font = bakeFont(*s_face, {}, {{0x7D, 0xA1}});
    ASSERT_EQ(font.fnt.ranges.size(), 2u);
    EXPECT_EQ(font.fnt.ranges[0].first, 0x7D);
    EXPECT_EQ(font.fnt.ranges[0].last, 0x7E);
    EXPECT_EQ(font.fnt.ranges[1].first, 0xA0);
    EXPECT_EQ(font.fnt.ranges[1].last, 0xA1);
    // The first part keeps 0x7D and 0x7E as glyphs 0 and 1. Missing characters take no glyph slot,
    // so 0xA0 follows at 2.
    EXPECT_EQ(font.fnt.ranges[1].glyphIndex, 2);
    EXPECT_EQ(font.fnt.glyphs.size(), 4u);
}

}  // namespace
