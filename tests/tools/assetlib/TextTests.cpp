#include "assetlib/Text.h"

#include <gtest/gtest.h>

#include <climits>

using namespace assets;

namespace {

class TextTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_face = new FontFace(pinnedFontPath()); }
    static void TearDownTestSuite() {
        delete s_face;
        s_face = nullptr;
    }
    static FontFace* s_face;

    // Left and right ends of the ink in a picture (INT_MAX, -1 when none).
    static std::pair<int, int> inkSpan(const Image& img) {
        int lo = INT_MAX, hi = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y).a > 0) lo = std::min(lo, x), hi = std::max(hi, x);
        return {lo, hi};
    }
};

FontFace* TextTest::s_face = nullptr;

TEST(PinnedFontTest, IsTheBoldMonospacedFace) {
    EXPECT_TRUE(pinnedFontPath().ends_with("DejaVuSansMono-Bold.ttf")) << pinnedFontPath();
}

TEST(Utf8Test, DecodesAndReplacesBadBytes) {
    const struct {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"Ab", U"Ab"},
        {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x90\x94", U"\U0001F414"},
        {"a\xFFz", U"a\uFFFDz"},  // a byte no sequence starts with
        {"a\xC3", U"a\uFFFD"},    // cut short at the end
        {"\xC3(", U"\uFFFD("},    // a lead byte without its follower
    };
    for (const auto& c : cases) EXPECT_EQ(fromUtf8(c.in), c.out) << c.in;
}

TEST_F(TextTest, MonospacedWidthsAddUp) {
    TextStyle style;
    style.size = 20;
    int one = measureText(*s_face, "W", style);
    EXPECT_GT(one, 0);
    EXPECT_EQ(measureText(*s_face, "Wi.W", style), 4 * one);
    EXPECT_EQ(measureText(*s_face, "", style), 0);
}

TEST_F(TextTest, AlignmentPlacesTheLineAroundX) {
    TextStyle style;
    style.size = 20;
    const int width = measureText(*s_face, "HHHH", style);
    const struct {
        Align align;
        int expectedLeft;  // where the line starts
    } cases[] = {{Align::Left, 100}, {Align::Centre, 100 - width / 2}, {Align::Right, 100 - width}};
    for (const auto& c : cases) {
        Image img(200, 40);
        style.align = c.align;
        drawText(img, *s_face, "HHHH", 100, 30, style);
        auto [lo, hi] = inkSpan(img);
        // 'H' has a small side bearing: the ink starts a little after the pen.
        EXPECT_GE(lo, c.expectedLeft) << static_cast<int>(c.align);
        EXPECT_LE(lo, c.expectedLeft + 4) << static_cast<int>(c.align);
        EXPECT_LE(hi, c.expectedLeft + width) << static_cast<int>(c.align);
        EXPECT_GE(hi, c.expectedLeft + width - 5) << static_cast<int>(c.align);
    }
}

TEST_F(TextTest, OutlineSurroundsTheFill) {
    TextStyle plain;
    plain.size = 24;
    plain.fill = Color::rgb(0xFFFFFF);
    TextStyle outlined = plain;
    outlined.outline = Color::rgb(0x000000);
    outlined.outlineWidth = 2;

    Image a(60, 40), b(60, 40);
    drawText(a, *s_face, "I", 20, 30, plain);
    drawText(b, *s_face, "I", 20, 30, outlined);
    auto [lo, hi] = inkSpan(a);
    auto [olo, ohi] = inkSpan(b);
    EXPECT_EQ(olo, lo - 2);
    EXPECT_EQ(ohi, hi + 2);
    // The fill stays on top: the middle of the stem is still white.
    int mid = (lo + hi) / 2;
    EXPECT_EQ(b.pixel(mid, 20), Color::rgb(0xFFFFFF));
    EXPECT_EQ(b.pixel(olo, 20).r, 0);
}

}  // namespace
