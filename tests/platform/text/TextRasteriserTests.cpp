/*
 * Measures, renders and draws text through the shared rasteriser and checks the results as numbers
 * and pixels. Drawn bitmaps go through ink(), which reduces them to the box of lit pixels, so that
 * placement and clipping can be tested with a few comparisons. Columns are counted in multiples of
 * advance(), the cell width of kFont, which works because the face is monospaced. The expected
 * sizes hold only for DejaVu Sans Mono Bold, so a failure of the first test explains failures in
 * the others.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/text/TextRasteriser.h"

using platform::eTextQuality;
using platform::sFontDesc;
using platform::sTextBitmap;
using platform::sTextRect;
using platform::textRasteriser;

namespace {

// The box of lit pixels; empty when none.
struct sInk {
    // The starting values are the reverse of a box, so the first lit pixel replaces all four
    // through min and max. With no lit pixel they stay as they are, so check empty() before using
    // an edge.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    int count = 0;
    bool grey = false;  // a value other than 0 and 255
    [[nodiscard]] bool empty() const { return count == 0; }
};

// Scans the rows from y0 up to but not including y1; a negative y1 means the bottom of the bitmap.
// The edges are in bitmap coordinates, not relative to y0.
sInk ink(const sTextBitmap& b, int y0 = 0, int y1 = -1) {
    sInk k;
    if (y1 < 0) y1 = b.height;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < b.width; ++x) {
            const std::uint8_t* p = b.pixel(x, y);
            // Equal channels are checked first because everything after this line looks at p[0]
            // alone.
            if (p[0] != p[1] || p[1] != p[2]) ADD_FAILURE() << "not grey at " << x << "," << y;
            if (!p[0]) continue;
            ++k.count;
            k.grey = k.grey || p[0] != 255;
            k.left = std::min(k.left, x);
            k.right = std::max(k.right, x);
            k.top = std::min(k.top, y);
            k.bottom = std::max(k.bottom, y);
        }
    return k;
}

// Mono keeps each lit pixel at 255, so the tests on this font need not choose a threshold for ink.
const sFontDesc kFont{platform::fontHeightForPoints(10), eTextQuality::Mono};

int advance() { return textRasteriser().measureLine(kFont, u"M").width; }

TEST(TextRasteriser, PinsTheBoldMonospacedFace) {
    const std::string file = textRasteriser().fontFile();
    EXPECT_NE(file.find("DejaVuSansMono-Bold"), std::string::npos) << file;
    // The search function and the loaded rasteriser must name the same file; otherwise the tests
    // could measure another face than the one found.
    EXPECT_EQ(platform::findPinnedFontFile(), file);
}

TEST(TextRasteriser, PointSizesAt96Dpi) {
    struct sCase {
        int points, dpi, height;
    };
    // The height is minus points * dpi / 72, rounded to the nearest integer: 10 * 96 / 72 = 13.33
    // gives -13, while 8 * 96 / 72 = 10.67 gives -11, where cutting off the fraction would give
    // -10. Negative points turn the sign round.
    const sCase cases[] = {{10, 96, -13}, {12, 96, -16}, {8, 96, -11}, {9, 96, -12},
                           {0, 96, 0},    {10, 72, -10}, {-10, 96, 13}};
    for (const sCase& c : cases) EXPECT_EQ(platform::fontHeightForPoints(c.points, c.dpi), c.height) << c.points;
}

TEST(TextRasteriser, HeightsFollowTheWindowsRule) {
    auto& r = textRasteriser();
    // Negative: the em height; the line is taller than the em.
    const auto m13 = r.metrics({-13, eTextQuality::Mono});
    EXPECT_EQ(m13.emPixels, 13);
    EXPECT_EQ(m13.height, m13.ascent + m13.descent);
    EXPECT_GE(m13.height, 13);
    EXPECT_LE(m13.height, 17);
    // Positive: the line (cell) height itself, as the debug font asks.
    const auto m16 = r.metrics({16, eTextQuality::Mono});
    EXPECT_EQ(m16.height, 16);
    // The 16 pixels have to hold ascent and descent together, so the em that fits is smaller than
    // the number asked for.
    EXPECT_LT(m16.emPixels, 16);
    EXPECT_EQ(r.measureLine({16, eTextQuality::Mono}, u"x").height, 16);
    // Height 0 is the default size.
    EXPECT_EQ(r.metrics({0, eTextQuality::Mono}).height, m13.height);
}

TEST(TextRasteriser, WidthsAreMonospacedAndDeterministic) {
    auto& r = textRasteriser();
    const int a = advance();
    EXPECT_EQ(a, 8) << "DejaVu Sans Mono Bold at 13 pixels advances 8 pixels";
    // Each string has five characters, narrow, wide, blank or punctuation, so each must measure 5
    // * 8 = 40 pixels.
    for (std::u16string_view s : {u"iiiii", u"WWWWW", u"a b.c", u"12345"})
        EXPECT_EQ(r.measureLine(kFont, s).width, 5 * a);
    EXPECT_EQ(r.measureLine(kFont, u"Hello, World").width, 12 * a);
    // A line feed is measured, not interpreted.
    EXPECT_EQ(r.measureLine(kFont, u"AB\nCD").width, 5 * a);
    // A character outside the basic plane is one glyph, a lone surrogate too.
    EXPECT_EQ(r.measureLine(kFont, u"\U0001F600").width, a);
    EXPECT_EQ(r.measureLine(kFont, std::u16string(1, char16_t(0xD800))).width, a);
}

TEST(TextRasteriser, EmptyText) {
    auto& r = textRasteriser();
    const auto e = r.measureLine(kFont, u"");
    EXPECT_EQ(e.width, 0);
    // An empty line still has the height of the font when measured, although rendering it gives a
    // bitmap of 0 by 0.
    EXPECT_EQ(e.height, r.metrics(kFont).height);
    const sTextBitmap b = r.renderLine(kFont, u"");
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);
    EXPECT_TRUE(b.bits.empty());
    sTextBitmap target;
    target.reset(10, 10);
    EXPECT_EQ(r.drawText(kFont, u"", sTextRect{0, 0, 10, 10}, target), 0);
    EXPECT_TRUE(ink(target).empty());
}

TEST(TextRasteriser, DrawnLineFitsItsMeasuredExtent) {
    auto& r = textRasteriser();
    for (eTextQuality q : {eTextQuality::Mono, eTextQuality::Antialiased}) {
        const sFontDesc font{kFont.height, q};
        const std::u16string text = u"Hello, World";
        const auto e = r.measureLine(font, text);
        const sTextBitmap b = r.renderLine(font, text);
        // These two are assertions because the loops below index pixels by the measured size.
        ASSERT_EQ(b.width, e.width);
        ASSERT_EQ(b.height, e.height);
        // Rows are three bytes per pixel, rounded up to a multiple of four: 5 pixels take 15 bytes
        // and a stride of 16, 96 pixels take 288 and need no padding.
        EXPECT_EQ(b.stride, (static_cast<std::size_t>(b.width) * 3 + 3) & ~std::size_t{3});
        EXPECT_EQ(b.bits.size(), b.stride * static_cast<std::size_t>(b.height));
        const sInk k = ink(b);
        ASSERT_FALSE(k.empty());
        EXPECT_EQ(k.grey, q == eTextQuality::Antialiased);
        // "H" starts within the first cell, "d" ends within the last.
        EXPECT_LT(k.left, advance());
        // advance() measures the Mono font, so using it here also requires the antialiased font to
        // have the same cells. At 12 cells of 8 pixels the last lit column must lie in 88 to 95.
        EXPECT_GE(k.right, e.width - advance());
        EXPECT_LT(k.right, e.width);
        // Capitals reach near the top; the comma's tail goes below the baseline.
        const int ascent = r.metrics(font).ascent;
        // Row number ascent is the first one below the baseline, so ink there can only come from a
        // descending part.
        EXPECT_LE(k.top, ascent - 8);
        EXPECT_GE(k.bottom, ascent);
        // Every character cell holds ink except the space.
        for (int c = 0; c < 12; ++c) {
            int count = 0;
            for (int y = 0; y < b.height; ++y)
                for (int x = c * advance(); x < (c + 1) * advance(); ++x) count += b.pixel(x, y)[0] != 0;
            // Cell 6 is the space that follows the six characters of "Hello,".
            EXPECT_EQ(count == 0, c == 6) << "cell " << c;
        }
    }
}

TEST(TextRasteriser, RowsAreBottomUp) {
    auto& r = textRasteriser();
    const int lineHeight = r.metrics(kFont).height;
    sTextBitmap b;
    b.reset(40, lineHeight * 4);
    // The loop below reads the raw bytes instead of pixel(), which takes y from the top and so
    // hides the order of storage.
    r.drawText(kFont, u"X", sTextRect{0, 0, 40, lineHeight}, b);
    // The text sits in the top line, which is stored last.
    const std::size_t firstTopByte = b.stride * static_cast<std::size_t>(b.height - lineHeight);
    std::size_t lit = 0;
    for (std::size_t i = 0; i < b.bits.size(); ++i)
        if (b.bits[i]) {
            EXPECT_GE(i, firstTopByte);
            ++lit;
        }
    // Without this the loop would also pass on a bitmap that stayed black.
    EXPECT_GT(lit, 0u);
    // Padding bytes stay black: width 5 rows are 15 bytes padded to 16.
    sTextBitmap narrow;
    narrow.reset(5, lineHeight);
    // Two cells need 16 pixels and only 5 exist, so a row written without clipping would run into
    // the padding byte at index 15.
    r.drawText(kFont, u"WW", sTextRect{0, 0, 5, lineHeight}, narrow);
    ASSERT_EQ(narrow.stride, 16u);
    for (int y = 0; y < lineHeight; ++y) EXPECT_EQ(narrow.bits[static_cast<std::size_t>(y) * 16 + 15], 0);
}

TEST(TextRasteriser, LineBreaksStartNewLines) {
    auto& r = textRasteriser();
    const int lh = r.metrics(kFont).height;
    const int a = advance();
    // Every call draws into a fresh bitmap of the same size, so two results can be compared byte
    // by byte.
    auto draw = [&](std::u16string_view text, int& height) {
        sTextBitmap b;
        b.reset(10 * a, 4 * lh);
        height = r.drawText(kFont, text, sTextRect{0, 0, 10 * a, 4 * lh}, b);
        return b;
    };
    int h = 0;
    const sTextBitmap lf = draw(u"AB\nCD", h);
    EXPECT_EQ(h, 2 * lh);
    EXPECT_FALSE(ink(lf, 0, lh).empty());
    EXPECT_FALSE(ink(lf, lh, 2 * lh).empty());
    EXPECT_TRUE(ink(lf, 2 * lh, 4 * lh).empty());
    // The second line starts again at the left edge, two cells wide.
    const sInk second = ink(lf, lh, 2 * lh);
    EXPECT_LT(second.left, a);
    EXPECT_LT(second.right, 2 * a);
    EXPECT_EQ(draw(u"AB\r\nCD", h).bits, lf.bits) << "CR LF is one break";
    EXPECT_EQ(draw(u"AB\rCD", h).bits, lf.bits) << "a lone CR breaks too";
    const sTextBitmap blank = draw(u"AB\n\nCD", h);
    EXPECT_EQ(h, 3 * lh);
    EXPECT_TRUE(ink(blank, lh, 2 * lh).empty());
    EXPECT_FALSE(ink(blank, 2 * lh, 3 * lh).empty());
    // The overlay's text ends with line feeds: they add empty lines only.
    const sTextBitmap trailing = draw(u"AB\nCD\n\n", h);
    EXPECT_EQ(trailing.bits, lf.bits);
    // Three line feeds make four lines, the last of them empty, and each counts in the returned
    // height.
    EXPECT_EQ(h, 4 * lh);
}

TEST(TextRasteriser, ClipsToTheRectangleAndTheBitmap) {
    auto& r = textRasteriser();
    const int lh = r.metrics(kFont).height;
    const int a = advance();
    // A rectangle two cells wide and one line high, away from the corner.
    sTextBitmap b;
    b.reset(8 * a, 3 * lh);
    // Right and bottom are exclusive: with 8-pixel cells the lit columns must lie in 8 to 23. The
    // text is four cells by two lines, so it overruns the rectangle in both directions.
    const sTextRect rect{a, lh, 3 * a, 2 * lh};
    r.drawText(kFont, u"MMMM\nMMMM", rect, b);
    const sInk k = ink(b);
    ASSERT_FALSE(k.empty());
    EXPECT_GE(k.left, rect.left);
    EXPECT_LT(k.right, rect.right);
    EXPECT_GE(k.top, rect.top);
    EXPECT_LT(k.bottom, rect.bottom);
    // Text running off the bitmap, and a rectangle larger than it, are cut.
    sTextBitmap small;
    small.reset(a, lh / 2);
    // The negative origin cuts the first glyph at its left and top, and the far edges lie well
    // outside the bitmap.
    r.drawText(kFont, u"MMMM\nMMMM", sTextRect{-a / 2, -lh / 4, 1000, 1000}, small);
    EXPECT_FALSE(ink(small).empty());
    sTextBitmap none;
    none.reset(0, 0);
    // The result is the height of the text, not of what became visible, so a bitmap without pixels
    // still gives one line.
    EXPECT_EQ(r.drawText(kFont, u"M", sTextRect{0, 0, 10, 10}, none), lh);
}

TEST(TextRasteriser, SafeFromSeveralThreads) {
    auto& r = textRasteriser();
    const sTextBitmap want = r.renderLine(kFont, u"Loading 42%");
    const sTextBitmap wantBig = r.renderLine({16, eTextQuality::Antialiased}, u"FPS: 60");
    // Each thread writes only its own element, and the main thread reads them after both joins, so
    // no lock is needed here.
    bool same[2] = {true, true};
    std::thread t1([&] {
        for (int i = 0; i < 50; ++i) same[0] = same[0] && r.renderLine(kFont, u"Loading 42%").bits == want.bits;
    });
    // This thread uses another size and quality than the first, so a font setting leaking from one
    // call into the other would change the pixels.
    std::thread t2([&] {
        for (int i = 0; i < 50; ++i)
            same[1] = same[1] && r.renderLine({16, eTextQuality::Antialiased}, u"FPS: 60").bits == wantBig.bits;
    });
    t1.join();
    t2.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

TEST(TextRasteriser, MissingFontFileFails) {
    try {
        // The error is thrown as a std::string, not as a std::exception, and must contain the path
        // that could not be opened.
        platform::createFreeTypeTextRasteriser("/nonexistent/font.ttf");
        ADD_FAILURE() << "no exception";
    } catch (const std::string& e) {
        EXPECT_NE(e.find("/nonexistent/font.ttf"), std::string::npos) << e;
    }
}

}  // namespace
