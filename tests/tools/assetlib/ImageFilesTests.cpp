/*
 * Encodes small pictures as PNG and JPEG and decodes them again, expecting identical pixels from
 * the first and close colours from the second.
 */
#include "assetlib/ImageFiles.h"

#include "tools/Decode.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace assets;

namespace {

TEST(PngTest, DecodesBackToTheSamePixelsAndSize) {
    Image img(5, 3);
    const Color colours[] = {Color::rgb(0xFF0000), Color::argb(0x8000FF00), Color::argb(0x00000000),
                             Color::argb(0x01FFFFFF), Color::rgb(0x123456)};
    // The pattern moves on by one colour per row, so pixels that slip sideways or between rows
    // show up.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img.setPixel(x, y, colours[(x + y) % 5]);

    Image back = qvtest::decodePng(encodePng(img));
    ASSERT_EQ(back.width(), 5);
    ASSERT_EQ(back.height(), 3);
    EXPECT_EQ(back.pixels(), img.pixels());
}

TEST(PngTest, SamePictureGivesTheSameBytes) {
    Image img(16, 16, Color::rgb(0x336699));
    img.fillCircle(8, 8, 5, Color::rgb(0xFFCC00));
    EXPECT_EQ(encodePng(img), encodePng(img));  // no time stamp inside
}

TEST(JpegTest, DecodesToTheSizeAndNearlyTheColours) {
    // Flat 16x16 blocks, so colour subsampling keeps each block's colour.
    Image img(48, 16, Color::rgb(0x2060A0));
    img.fillRect({16, 0, 16, 16}, Color::rgb(0xF0C020));
    // The blue has to be replaced by transparent pixels. Blending them over it would leave it in
    // place, and the background passed to encodeJpeg would never show.
    img.copyFrom(Image(16, 16), 32, 0);  // transparent: shows the background

    Image back = qvtest::decodeJpeg(encodeJpeg(img, 90, Color::rgb(0xFFFFFF)));
    ASSERT_EQ(back.width(), 48);
    ASSERT_EQ(back.height(), 16);
    // JPEG is lossy, so each channel may be off by 8.
    auto near = [](Color a, Color b) {
        return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
    };
    // The probes lie inside the three blocks, away from the borders at x = 16 and x = 32.
    EXPECT_TRUE(near(back.pixel(4, 2), Color::rgb(0x2060A0)));
    EXPECT_TRUE(near(back.pixel(26, 8), Color::rgb(0xF0C020)));
    EXPECT_TRUE(near(back.pixel(40, 8), Color::rgb(0xFFFFFF)));
}

}  // namespace
