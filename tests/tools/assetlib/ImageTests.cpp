/*
 * Draws on small images and reads single pixels back, covering shapes, blending, gradients,
 * copying and size checks. The shapes share one parameterised test: each case carries its own
 * drawing call and two lists of pixels, and the test body walks both lists. The remaining tests
 * each build the images they need, so no state passes between them.
 */
#include "assetlib/Image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace assets;

namespace {

constexpr Color kRed = Color::rgb(0xFF0000);
constexpr Color kBlue = Color::rgb(0x0000FF);

// A pixel that an edge cuts through is only partly covered and belongs in neither list.
struct ShapeCase {
    std::string name;
    std::function<void(Image&)> draw;
    std::vector<std::pair<int, int>> filled;  // pixels fully covered
    std::vector<std::pair<int, int>> empty;   // pixels left transparent
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, CoversTheInsideAndLeavesTheOutside) {
    const ShapeCase& c = GetParam();
    Image img(32, 32);
    c.draw(img);
    // Compares the whole colour, so a pixel that is red but slightly see-through fails.
    for (auto [x, y] : c.filled) EXPECT_EQ(img.pixel(x, y), kRed) << "(" << x << ", " << y << ")";
    for (auto [x, y] : c.empty) EXPECT_EQ(img.pixel(x, y).a, 0) << "(" << x << ", " << y << ")";
}

// The last argument turns each case's name into part of the test name. Names must therefore be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest,
                         testing::Values(
                             // Whole-pixel edges are exact: no soft pixels around an integer rectangle.
                             ShapeCase{"rect",
                                       [](Image& i) {
                                           // Origin 2, 3 and size 4 by 5 cover columns 2 to 5 and
                                           // rows 3 to 7, so 5, 7 is the last pixel filled.
                                           i.fillRect({2, 3, 4, 5}, kRed);
                                       },
                                       {{2, 3}, {5, 7}, {3, 5}},
                                       {{1, 3}, {6, 3}, {2, 2}, {2, 8}}},
                             ShapeCase{"roundrect",
                                       [](Image& i) {
                                           // The corner's arc is centred on 10, 10. The middle of
                                           // pixel 0, 0 is about 13.4 away from it, beyond the
                                           // radius of 10.
                                           i.fillRoundRect({0, 0, 32, 32}, 10, kRed);
                                       },
                                       {{16, 16}, {0, 16}, {16, 0}},
                                       {{0, 0}, {31, 31}, {31, 0}}},
                             ShapeCase{"circle",
                                       [](Image& i) { i.fillCircle(16, 16, 10, kRed); },
                                       {{16, 16}, {7, 16}, {16, 24}},
                                       {{4, 16}, {16, 28}, {8, 8}}},
                             ShapeCase{"ellipse",
                                       [](Image& i) { i.fillEllipse(16, 16, 14, 5, kRed); },
                                       {{4, 16}, {27, 16}, {16, 12}},
                                       {{16, 8}, {16, 23}, {0, 16}}},
                             ShapeCase{"triangle",
                                       [](Image& i) {
                                           // The slanted edge runs where x + y = 32: pixel 20, 4
                                           // lies inside it, 20, 20 beyond it.
                                           i.fillPolygon({{2, 2}, {30, 2}, {2, 30}}, kRed);
                                       },
                                       {{4, 4}, {20, 4}, {4, 20}},
                                       {{28, 28}, {20, 20}, {0, 0}}},
                             ShapeCase{"stroke",
                                       [](Image& i) {
                                           // The stroke lies wholly inside the rectangle: columns
                                           // 0 and 1 are filled on the left, 30 and 31 on the
                                           // right, which leaves 2 and 29 empty.
                                           i.strokeRect({0, 0, 32, 32}, 2, kRed);
                                       },
                                       {{0, 16}, {1, 16}, {16, 31}},
                                       {{2, 16}, {16, 16}, {29, 16}}},
                             ShapeCase{"line",
                                       [](Image& i) {
                                           // 16.5 is the middle of pixel row 16. A width of 3
                                           // reaches from 15 to 18 and fills rows 15 to 17.
                                           i.drawLine({4, 16.5f}, {28, 16.5f}, 3, kRed);
                                       },
                                       {{10, 16}, {20, 16}},
                                       {{10, 13}, {10, 19}, {0, 16}}}),
                         [](const testing::TestParamInfo<ShapeCase>& param) { return param.param.name; });

TEST(ImageTest, BlendsSourceOverByAlphaAndCoverage) {
    Image img(2, 1, kBlue);
    // 128 of 255 red gives 128, and the blue keeps 255 - 128 = 127. The tolerance of 1 below
    // allows for either way of rounding.
    img.blend(0, 0, kRed.withAlpha(128));  // half red over opaque blue
    img.blend(1, 0, kRed, 0.0f);           // no coverage: unchanged
    EXPECT_NEAR(img.pixel(0, 0).r, 128, 1);
    EXPECT_NEAR(img.pixel(0, 0).b, 127, 1);
    EXPECT_EQ(img.pixel(0, 0).a, 255);
    EXPECT_EQ(img.pixel(1, 0), kBlue);

    // Over a transparent pixel the colour stays whole and only alpha drops,
    // so filtered edges of sprites never turn dark.
    Image clear(1, 1);
    // A quarter of full alpha is 63.75, hence about 64.
    clear.blend(0, 0, kRed, 0.25f);
    EXPECT_EQ(clear.pixel(0, 0).r, 255);
    EXPECT_NEAR(clear.pixel(0, 0).a, 64, 1);
}

TEST(ImageTest, GradientsRunBetweenTheirEnds) {
    Image img(1, 11);
    // The ends sit on the middles of the first and last pixels, so these get the exact end
    // colours. Pixel 5 has its middle at 5.5, halfway, and takes half of 0xC8 = 200.
    img.fill(Paint::vertical(Color::rgb(0x000000), Color::rgb(0xC8C8C8), 0.5f, 10.5f));
    EXPECT_EQ(img.pixel(0, 0).r, 0);
    EXPECT_EQ(img.pixel(0, 5).r, 100);
    EXPECT_EQ(img.pixel(0, 10).r, 200);

    Image wide(11, 1);
    // Runs from light to dark, so swapped ends would show as well as a swapped axis.
    wide.fill(Paint::horizontal(Color::rgb(0xC8C8C8), Color::rgb(0x000000), 0.5f, 10.5f));
    EXPECT_EQ(wide.pixel(0, 0).g, 200);
    EXPECT_EQ(wide.pixel(10, 0).g, 0);
}

TEST(ImageTest, ComposesCopiesAndCrops) {
    Image sheet(4, 2);
    Image cell(2, 2, kRed);
    // The cell lands in columns 2 and 3, and column 1 stays transparent.
    sheet.copyFrom(cell, 2, 0);
    EXPECT_EQ(sheet.pixel(1, 1).a, 0);
    EXPECT_EQ(sheet.pixel(2, 1), kRed);

    Image back(3, 3, kBlue);
    back.draw(cell, 2, 2);  // clipped at the edge, no write outside
    EXPECT_EQ(back.pixel(2, 2), kRed);
    EXPECT_EQ(back.pixel(1, 1), kBlue);

    // Takes columns 1 and 2 of the sheet, one on each side of the cell's left edge, so an offset
    // wrong by one changes a checked pixel.
    Image part = sheet.crop(1, 0, 2, 2);
    EXPECT_EQ(part.width(), 2);
    EXPECT_EQ(part.pixel(0, 0).a, 0);
    EXPECT_EQ(part.pixel(1, 0), kRed);
}

TEST(ImageTest, RefusesUnusableSizes) {
    // The constructor checks each side by itself: one that is zero, negative or as large as 9000
    // is refused although the other is usable.
    EXPECT_THROW(Image(0, 5), std::invalid_argument);
    EXPECT_THROW(Image(5, -1), std::invalid_argument);
    EXPECT_THROW(Image(9000, 1), std::invalid_argument);
}

}  // namespace
