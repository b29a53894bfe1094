/*
 * Tests the image decoders by building small files in memory, decoding them and comparing the
 * result with pixels computed separately. The pixels are 32-bit values with alpha in the top byte,
 * then red, green and blue, top row first. Most tests go through decodeOk() and expectPixels(),
 * while the TGA, BMP and JNG tests also call their decoders directly. Later tests check the exact
 * refusal messages and then run damaged copies of good files through decodeImage(), where a
 * failure must leave an error text and no pixels.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/image/Image.h"
#include "tests/platform/image/ImageFixtures.h"

using namespace platform::image;
using namespace qvtest::images;

namespace {

// A 5 × 3 picture with distinct colours and alphas.
const std::uint32_t kW = 5, kH = 3;
// Alpha and green change with x, red and blue with y, so a picture mirrored in either direction
// differs from the original. The pixel at x = 1, y = 2 is 0x60903390: alpha 0x30 * 2, red 0x80 +
// 0x10, green 0x33, blue 0xF0 - 0x60.
std::vector<std::uint32_t> picture() {
    std::vector<std::uint32_t> p;
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x)
            p.push_back((std::uint32_t(0x30 * (x + 1)) << 24) | (std::uint32_t(0x40 * y + 0x10) << 16) |
                        (std::uint32_t(0x33 * x) << 8) | std::uint32_t(0xF0 - 0x30 * y));
    return p;
}

// Gives the expected picture for formats that carry no alpha. It works on its own copy, so the
// source picture can be used again.
std::vector<std::uint32_t> opaque(std::vector<std::uint32_t> p) {
    for (auto& v : p) v |= 0xFF000000u;
    return p;
}

// Records a failure but still returns the image, since ASSERT cannot be used in a function with a
// result. The size checks in expectPixels() then stop the comparison of an empty image.
sImage decodeOk(const Bytes& bytes) {
    sImage img;
    std::string error;
    EXPECT_TRUE(decodeImage(bytes.data(), bytes.size(), img, error)) << error;
    return img;
}

void expectPixels(const sImage& img, std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& want,
                  int tolerance = 0) {
    // The sizes are asserted first because the loop indexes both vectors up to want.size().
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    ASSERT_EQ(img.pixels.size(), want.size());
    // Compares the four bytes of a pixel one at a time, so the tolerance applies per channel.
    // Subtracting whole pixels would let a small difference in alpha or red look enormous.
    for (std::size_t i = 0; i < want.size(); ++i)
        for (int s = 0; s < 32; s += 8)
            ASSERT_NEAR(int((img.pixels[i] >> s) & 0xFF), int((want[i] >> s) & 0xFF), tolerance)
                << "pixel " << i << std::hex << " got 0x" << img.pixels[i] << " want 0x" << want[i];
}

// Rows of samples from a per-pixel sample function, packed at `depth` bits.
std::vector<Bytes> packRows(std::uint32_t w, std::uint32_t h, int channels, int depth,
                            unsigned (*sample)(std::uint32_t x, std::uint32_t y, int c)) {
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Rows are rounded up to whole bytes: five 1-bit samples take one byte, five 4-bit samples
        // take three. The zero fill matters because samples below 8 bits are ORed in.
        Bytes row((w * channels * depth + 7) / 8, 0);
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned v = sample(x, y, c);
                const std::size_t i = std::size_t(x) * channels + c;
                if (depth == 16) {
                    // PNG stores 16-bit samples high byte first.
                    row[2 * i] = std::uint8_t(v >> 8);
                    row[2 * i + 1] = std::uint8_t(v);
                } else if (depth == 8) {
                    row[i] = std::uint8_t(v);
                } else {
                    const std::size_t bit = i * depth;
                    // The leftmost sample goes into the highest bits. At depth 4 the second sample
                    // has bit = 4 and a shift of 0, so it fills the low half of byte 0. A sample
                    // must fit its depth, or it would spill into its neighbour.
                    row[bit / 8] |= std::uint8_t(v << (8 - depth - bit % 8));
                }
            }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// Each case has two functions: one gives the raw samples written to the file, the other the pixel
// the decoder should make of them. They are written separately, so the expected value does not
// come from the packing code.
TEST(ImageDecoders, PngColourTypesAndDepths) {
    struct sCase {
        const char* name;
        int colorType, depth;
        unsigned (*sample)(std::uint32_t, std::uint32_t, int);
        std::uint32_t (*expected)(std::uint32_t, std::uint32_t);
        bool interlaced;
    };
    // Small grey depths are stretched to the full range: 0 to 3 is multiplied by 0x55 and 0 to 15
    // by 0x11, so the largest sample becomes 0xFF. 16-bit samples keep their high byte: 0x7FFF
    // gives 0x7F.
    const sCase cases[] = {
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, [](std::uint32_t x, std::uint32_t, int) { return x & 1u; },
         [](std::uint32_t x, std::uint32_t) { return x & 1 ? 0xFFFFFFFFu : 0xFF000000u; }, false},
        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, [](std::uint32_t x, std::uint32_t, int) { return x % 4; },
         [](std::uint32_t x, std::uint32_t) { return 0xFF000000u | 0x555555u * (x % 4); }, false},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, [](std::uint32_t x, std::uint32_t y, int) { return x + 5 * y; },
         [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | 0x111111u * (x + 5 * y); }, false},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, [](std::uint32_t x, std::uint32_t y, int) { return 40 * x + y; },
         [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | 0x010101u * (40 * x + y); }, false},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, [](std::uint32_t x, std::uint32_t, int) { return 0x1234u * (x + 1); },
         [](std::uint32_t x, std::uint32_t) { return 0xFF000000u | 0x010101u * ((0x1234u * (x + 1)) >> 8); }, false},
        {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8,
         [](std::uint32_t x, std::uint32_t y, int c) { return c ? 50 * y : 30 * x; },
         [](std::uint32_t x, std::uint32_t y) { return ((50 * y) << 24) | 0x010101u * (30 * x); }, false},
        {"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16,
         [](std::uint32_t x, std::uint32_t y, int c) { return c ? 0x7FFFu + y : 0x1000u * x; },
         [](std::uint32_t x, std::uint32_t y) { return (((0x7FFFu + y) >> 8) << 24) | 0x010101u * (0x10 * x); }, false},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8,
         [](std::uint32_t x, std::uint32_t y, int c) { return 10u * (x + 1) * (c + 1) + y; },
         [](std::uint32_t x, std::uint32_t y) {
             return 0xFF000000u | ((10 * (x + 1) + y) << 16) | ((20 * (x + 1) + y) << 8) | (30 * (x + 1) + y);
         },
         false},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16,
         [](std::uint32_t x, std::uint32_t, int c) { return (0x20u * x + c) << 8 | 0xFF; },
         [](std::uint32_t x, std::uint32_t) {
             // The samples have 0xFF as low byte, so rounding instead of dropping it would turn
             // 0x20FF into 0x21 and fail.
             return 0xFF000000u | ((0x20 * x) << 16) | ((0x20 * x + 1) << 8) | (0x20 * x + 2);
         },
         false},
        {"rgba 8", PNG_COLOR_TYPE_RGBA, 8,
         [](std::uint32_t x, std::uint32_t y, int c) { return c == 3 ? 60 * y : 25 * x + c; },
         [](std::uint32_t x, std::uint32_t y) {
             // The file holds red, green, blue, alpha; the decoded value has alpha moved to the
             // top.
             return ((60 * y) << 24) | ((25 * x) << 16) | ((25 * x + 1) << 8) | (25 * x + 2);
         },
         false},
        {"rgba 16 interlaced", PNG_COLOR_TYPE_RGBA, 16,
         [](std::uint32_t x, std::uint32_t y, int c) {
             return ((c == 3 ? 0x11u * (y + 1) : 0x30u * x + c) << 8) | 0x80;
         },
         [](std::uint32_t x, std::uint32_t y) {
             // Same layout as the 8-bit case, but the rows are stored interlaced. A decoder that
             // ignored the passes would put the pixels in the wrong places.
             return ((0x11 * (y + 1)) << 24) | ((0x30 * x) << 16) | ((0x30 * x + 1) << 8) | (0x30 * x + 2);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sPngSpec spec;
        spec.width = kW;
        spec.height = kH;
        spec.colorType = c.colorType;
        spec.bitDepth = c.depth;
        spec.interlaced = c.interlaced;
        // Must agree with the channel count libpng expects for the colour type, because packRows()
        // sizes the rows from it. The last branch stands for RGBA, the remaining type in the
        // table.
        const int channels = c.colorType == PNG_COLOR_TYPE_GRAY         ? 1
                             : c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                             : c.colorType == PNG_COLOR_TYPE_RGB        ? 3
                                                                        : 4;
        spec.rows = packRows(kW, kH, channels, c.depth, c.sample);
        std::vector<std::uint32_t> want;
        for (std::uint32_t y = 0; y < kH; ++y)
            for (std::uint32_t x = 0; x < kW; ++x) want.push_back(c.expected(x, y));
        expectPixels(decodeOk(pngBytes(spec)), kW, kH, want);
    }
}

TEST(ImageDecoders, PngPalettesAndTransparency) {
    // 4-bit palette with partial tRNS: entries past the tRNS list are opaque.
    sPngSpec pal;
    pal.width = kW;
    pal.height = kH;
    pal.colorType = PNG_COLOR_TYPE_PALETTE;
    pal.bitDepth = 4;
    pal.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    pal.paletteAlpha = {0, 128};
    pal.rows = packRows(kW, kH, 1, 4, [](std::uint32_t x, std::uint32_t, int) { return x % 4; });
    // Entry 0 keeps its red although its alpha is 0, so colour is not cleared along with
    // transparency. Entry 1 gets alpha 128 = 0x80, and entries 2 and 3 lie past the two listed
    // alphas and become opaque.
    const std::uint32_t palWant[4] = {0x00FF0000u, 0x8000FF00u, 0xFF0000FFu, 0xFF0A141Eu};
    std::vector<std::uint32_t> want;
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) want.push_back(palWant[x % 4]);
    expectPixels(decodeOk(pngBytes(pal)), kW, kH, want);

    // Grey and RGB with a transparent colour: that colour gets alpha 0.
    sPngSpec grey;
    grey.width = kW;
    grey.height = 1;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 8;
    grey.rows = {{0, 7, 7, 200, 255}};
    grey.hasTransparentColor = true;
    grey.transparentColor.gray = 7;
    // Both samples equal to 7 become transparent and keep their grey value; the rest are opaque,
    // with 200 spread to 0xC8C8C8.
    expectPixels(decodeOk(pngBytes(grey)), kW, 1, {0xFF000000u, 0x00070707u, 0x00070707u, 0xFFC8C8C8u, 0xFFFFFFFFu});

    sPngSpec rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.colorType = PNG_COLOR_TYPE_RGB;
    rgb.bitDepth = 8;
    // The second pixel matches the transparent colour in all three channels. The first shares none
    // of them and stays opaque.
    rgb.rows = {{1, 2, 3, 4, 5, 6}};
    rgb.hasTransparentColor = true;
    rgb.transparentColor.red = 4;
    rgb.transparentColor.green = 5;
    rgb.transparentColor.blue = 6;
    expectPixels(decodeOk(pngBytes(rgb)), 2, 1, {0xFF010203u, 0x00040506u});
}

TEST(ImageDecoders, JpegWithinCompressionTolerance) {
    // JPEG has no alpha, so the expected picture is made opaque before it is both encoded and
    // compared.
    const auto want = opaque(picture());
    expectPixels(decodeOk(jpegBytes(kW, kH, rgbSamples(want), 3, 100)), kW, kH, want, 6);
    // Same picture with the fixture's extra flag set; the result has to meet the same tolerance.
    expectPixels(decodeOk(jpegBytes(kW, kH, rgbSamples(want), 3, 100, true)), kW, kH, want, 6);
    const Bytes greySamples = {0, 50, 100, 150, 200, 10, 60, 110, 160, 210, 20, 70, 120, 170, 220};
    std::vector<std::uint32_t> greyWant;
    // Multiplying by 0x010101 copies the grey sample into red, green and blue.
    for (auto g : greySamples) greyWant.push_back(0xFF000000u | 0x010101u * g);
    expectPixels(decodeOk(jpegBytes(kW, kH, greySamples, 1, 100)), kW, kH, greyWant, 6);
}

// Colour and alpha travel in separate streams in a JNG, so their errors are judged separately:
// colour is lossy in each case, while alpha from the IDAT kind must be exact for its depth.
TEST(ImageDecoders, JngColourAndEveryAlphaKind) {
    const auto pic = picture();
    struct {
        const char* name;
        eJngAlpha alpha;
        int depth;
        bool grey;
    } cases[] = {{"no alpha", eJngAlpha::None, 0, false}, {"idat 1", eJngAlpha::Idat, 1, false},
                 {"idat 2", eJngAlpha::Idat, 2, false},   {"idat 4", eJngAlpha::Idat, 4, false},
                 {"idat 8", eJngAlpha::Idat, 8, false},   {"idat 16", eJngAlpha::Idat, 16, false},
                 {"jdaa", eJngAlpha::Jdaa, 8, false},     {"grey with idat", eJngAlpha::Idat, 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sImage img = decodeOk(jngBytes(kW, kH, pic, c.alpha, c.depth, c.grey));
        ASSERT_EQ(img.pixels.size(), pic.size());
        for (std::size_t i = 0; i < pic.size(); ++i) {
            unsigned want = 0xFF;
            if (c.alpha == eJngAlpha::Jdaa || (c.alpha == eJngAlpha::Idat && c.depth >= 8))
                want = pic[i] >> 24;
            else if (c.alpha == eJngAlpha::Idat) {
                const unsigned maxValue = (1u << c.depth) - 1;
                // Repeats the loss from storing alpha in few bits. At depth 2 an alpha of 144
                // becomes 144 * 3 / 255 = 1, which reads back as 255 / 3 = 85. Both divisions
                // round down, and the decoder must land on exactly this value.
                want = ((pic[i] >> 24) * maxValue / 255) * 255 / maxValue;
            }
            // Jdaa alpha is itself a JPEG stream, hence the tolerance of 4; the other kinds allow
            // none.
            EXPECT_NEAR(int(img.pixels[i] >> 24), int(want), c.alpha == eJngAlpha::Jdaa ? 4 : 0) << "pixel " << i;
            const unsigned g = (img.pixels[i] >> 8) & 0xFF;
            const unsigned wantG = (pic[i] >> 8) & 0xFF;
            // Colour is judged by green alone, which lets the grey case share the loop with the
            // coloured ones.
            EXPECT_NEAR(int(g), int(wantG), 8) << "pixel " << i;
        }
    }
}

TEST(ImageDecoders, JngRefusesBrokenStructure) {
    const Bytes good = jngBytes(kW, kH, picture(), eJngAlpha::Idat, 8);
    std::string error;
    sImage img;
    Bytes badCrc = good;
    // Skips the 8-byte signature and the chunk's length and type, then goes 3 bytes into the body:
    // the lowest byte of the width. The stored checksum is left alone, so the mismatch must be
    // reported before the changed width is used.
    badCrc[8 + 8 + 3] ^= 1;  // inside the JHDR body
    EXPECT_FALSE(decodeJng(badCrc.data(), badCrc.size(), img, error));
    EXPECT_EQ(error, "JNG: chunk checksum mismatch");

    // The header's size must match the colour stream's.
    Bytes other = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes hdr;
    // Announces a width of 6 for a JPEG stream that is 5 wide. The checksums are right here, so
    // the size comparison is what has to fail.
    put32be(hdr, kW + 1);
    put32be(hdr, kH);
    hdr.insert(hdr.end(), {10, 8, 8, 0, 0, 0, 0, 0});
    pngChunk(other, "JHDR", hdr);
    pngChunk(other, "JDAT", jpegBytes(kW, kH, rgbSamples(picture()), 3));
    pngChunk(other, "IEND", {});
    EXPECT_FALSE(decodeJng(other.data(), other.size(), img, error));
    EXPECT_EQ(error, "JNG: image size differs from the header");
    EXPECT_TRUE(img.pixels.empty());

    Bytes noData = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // A valid header followed directly by the end chunk: the structure is sound but there is
    // nothing to decode.
    pngChunk(noData, "JHDR", hdr);
    pngChunk(noData, "IEND", {});
    EXPECT_FALSE(decodeJng(noData.data(), noData.size(), img, error));
    EXPECT_EQ(error, "JNG: no image data");
}

TEST(ImageDecoders, TgaTypesDepthsAndOrigins) {
    const auto pic = picture();
    struct {
        const char* name;
        int depth;
        bool rle, topFirst, rightFirst;
        int alphaBits;
    } cases[] = {{"32 bottom-up", 32, false, false, false, -1},
                 {"32 top-down", 32, false, true, false, -1},
                 {"32 right-to-left", 32, false, true, true, -1},
                 {"24", 24, false, false, false, -1},
                 {"16", 16, false, false, false, -1},
                 {"32 rle", 32, true, false, false, -1},
                 {"24 rle top-down", 24, true, true, false, -1},
                 {"32 no alpha bits", 32, false, false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> want = pic;
        // 24-bit files have no alpha to keep. A 32-bit file that declares zero alpha bits has a
        // fourth byte, but it must be ignored and the picture read as opaque.
        if (c.depth == 24 || c.alphaBits == 0) want = opaque(pic);
        if (c.depth == 16)
            for (auto& v : want) {
                // Cuts a channel to 5 bits and widens it again by repeating its top bits below:
                // 0x33 becomes 6, then 48 + 1 = 0x31. Full 31 widens to 255, so white stays white.
                auto w5 = [](unsigned ch) { return ((ch >> 3) << 3) | ((ch >> 3) >> 2); };
                // One bit is left for alpha: 0x90 has its top bit set and becomes 0xFF, 0x60 does
                // not and becomes 0.
                v = ((v >> 31) ? 0xFF000000u : 0) | (w5((v >> 16) & 0xFF) << 16) | (w5((v >> 8) & 0xFF) << 8) |
                    w5(v & 0xFF);
            }
        sImage img;
        std::string error;
        const Bytes file = tgaBytes(kW, kH, pic, c.depth, c.rle, c.topFirst, c.rightFirst, c.alphaBits);
        ASSERT_TRUE(decodeTga(file.data(), file.size(), img, error)) << error;
        // The expected picture is the same whatever the origin flags say, so the decoder must turn
        // bottom-up and right-to-left files into top-down, left-to-right order.
        expectPixels(img, kW, kH, want);
    }
    // Runs may cross rows: 3 rows of one colour pack into one run packet.
    const std::vector<std::uint32_t> flat(kW * kH, 0x80112233u);
    const Bytes run = tgaBytes(kW, kH, flat, 32, true, true);
    // An 18-byte header, one packet byte and one 4-byte pixel for 15 pixels. This proves that the
    // fixture really made a single run before the decoder is tried on it.
    EXPECT_EQ(run.size(), 18u + 1 + 4);
    expectPixels(decodeOk(run), kW, kH, flat);
}

TEST(ImageDecoders, BmpDepthsAndRowOrder) {
    const auto pic = picture();
    struct {
        const char* name;
        int bits;
        bool topDown, alphaMask;
        bool keepsAlpha;
    } cases[] = {{"8 palette", 8, false, false, false},
                 {"24 padded rows", 24, false, false, false},
                 {"24 top-down", 24, true, false, false},
                 {"32 plain is opaque", 32, false, false, false},
                 {"32 alpha mask", 32, false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sImage img;
        std::string error;
        const Bytes file = bmpBytes(kW, kH, pic, c.bits, c.topDown, c.alphaMask);
        ASSERT_TRUE(decodeBmp(file.data(), file.size(), img, error)) << error;
        // The plain 32-bit case is written from the same picture, yet its fourth byte counts as
        // alpha just when the header has an alpha mask.
        expectPixels(img, kW, kH, c.keepsAlpha ? pic : opaque(pic));
    }
    // A palette index past the palette reads as black, not past the table.
    Bytes small = bmpBytes(2, 1, {0xFFFF0000u, 0xFF00FF00u}, 8);
    // A row of two indices is padded to 4 bytes, so the file's last 4 bytes are the row and the
    // one changed here is the second pixel's index. The first pixel must stay red.
    small[small.size() - 4 + 1] = 200;
    expectPixels(decodeOk(small), 2, 1, {0xFFFF0000u, 0xFF000000u});
}

TEST(ImageDecoders, DdsUncompressedFormats) {
    const auto pic = picture();
    expectPixels(decodeOk(ddsArgb(kW, kH, pic)), kW, kH, pic);
    // Without alpha in the format the same picture has to come back opaque.
    expectPixels(decodeOk(ddsArgb(kW, kH, pic, false)), kW, kH, opaque(pic));

    Bytes rgb565 = ddsHeader(2, 1, kDdsRgb, nullptr, 16, 0xF800, 0x07E0, 0x001F, 0);
    // 0xF800 fills the 5 red bits and 0x07FF fills green and blue. Full fields must widen to 0xFF,
    // not 0xF8 or 0xFC. The alpha mask of 0 means opaque.
    put16le(rgb565, 0xF800);
    put16le(rgb565, 0x07FF);
    expectPixels(decodeOk(rgb565), 2, 1, {0xFFFF0000u, 0xFF00FFFFu});

    Bytes lum = ddsHeader(2, 1, kDdsLuminance, nullptr, 8, 0xFF, 0, 0, 0);
    lum.insert(lum.end(), {0x10, 0xE0});
    expectPixels(decodeOk(lum), 2, 1, {0xFF101010u, 0xFFE0E0E0u});

    // The opposite of the luminance case: the single byte goes to alpha and the colour is black.
    Bytes a8 = ddsHeader(2, 1, kDdsAlpha, nullptr, 8, 0, 0, 0, 0xFF);
    a8.insert(a8.end(), {0x00, 0x80});
    expectPixels(decodeOk(a8), 2, 1, {0x00000000u, 0x80000000u});

    Bytes rgb24 = ddsHeader(1, 1, kDdsRgb, nullptr, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    // The masks apply to a little-endian value, so the bytes 30 20 10 read as 0x102030.
    rgb24.insert(rgb24.end(), {0x30, 0x20, 0x10});
    expectPixels(decodeOk(rgb24), 1, 1, {0xFF102030u});
}

TEST(ImageDecoders, DdsBlockCompression) {
    // Colour block: c0 = red, c1 = blue; indices: row 0 uses 0,1,2,3.
    auto colorBlock = [](std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
        Bytes b;
        put16le(b, c0);
        put16le(b, c1);
        put32le(b, indices);
        return b;
    };
    // Two bits per texel with the first texel lowest, giving 0xE4. The higher bits are zero, so
    // rows 1 to 3 use index 0 throughout.
    const std::uint32_t rowIndices = 0 | (1 << 2) | (2 << 4) | (3 << 6);
    // DXT1, four colours (c0 > c1), a 5 × 3 image: the blocks are clipped.
    Bytes dxt1 = ddsHeader(5, 3, kDdsFourCC, "DXT1", 0, 0, 0, 0, 0);
    // 5 pixels need two 4 * 4 blocks across and 3 rows need one down. Texels beyond the picture's
    // edge are to be dropped, not written.
    for (int i = 0; i < 2; ++i) {
        const Bytes b = colorBlock(0xF800, 0x001F, rowIndices);
        dxt1.insert(dxt1.end(), b.begin(), b.end());
    }
    const sImage img1 = decodeOk(dxt1);
    ASSERT_EQ(img1.width, 5u);
    EXPECT_EQ(img1.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(img1.pixels[1], 0xFF0000FFu);
    EXPECT_EQ(img1.pixels[2], 0xFFAA0055u);  // 2/3 red + 1/3 blue
    EXPECT_EQ(img1.pixels[3], 0xFF5500AAu);
    EXPECT_EQ(img1.pixels[4], 0xFFFF0000u);  // next block's first texel
    EXPECT_EQ(img1.pixels[5], 0xFFFF0000u);  // row 1: indices 0

    // DXT1 three colours (c0 <= c1): index 3 is transparent black.
    Bytes dxt1a = ddsHeader(4, 1, kDdsFourCC, "DXT1", 0, 0, 0, 0, 0);
    // The same two colours in the other order. As c0 is now the smaller number, the block switches
    // to three colours, and index 2 is the halfway mix: 255 / 2 rounds down to 0x7F.
    const Bytes b3 = colorBlock(0x001F, 0xF800, rowIndices);
    dxt1a.insert(dxt1a.end(), b3.begin(), b3.end());
    const sImage img2 = decodeOk(dxt1a);
    EXPECT_EQ(img2.pixels[2], 0xFF7F007Fu);
    EXPECT_EQ(img2.pixels[3], 0x00000000u);

    // DXT3: explicit alpha nibbles.
    Bytes dxt3 = ddsHeader(4, 1, kDdsFourCC, "DXT3", 0, 0, 0, 0, 0);
    dxt3.insert(dxt3.end(), {0x10, 0xF8, 0, 0, 0, 0, 0, 0});  // alphas 0, 1, 8, 15 in row 0
    // White for all texels, so what differs between pixels is the alpha. The DXT5 blocks below use
    // it again.
    const Bytes c3 = colorBlock(0xFFFF, 0x0000, 0);
    dxt3.insert(dxt3.end(), c3.begin(), c3.end());
    const sImage img3 = decodeOk(dxt3);
    EXPECT_EQ(img3.pixels[0], 0x00FFFFFFu);
    // A 4-bit alpha is multiplied by 0x11 to reach the full range: 1 gives 0x11, 8 gives 0x88 and
    // 15 gives 0xFF.
    EXPECT_EQ(img3.pixels[1], 0x11FFFFFFu);
    EXPECT_EQ(img3.pixels[2], 0x88FFFFFFu);
    EXPECT_EQ(img3.pixels[3], 0xFFFFFFFFu);

    // DXT5: eight-value and six-value alpha ramps.
    auto dxt5 = [&](std::uint8_t a0, std::uint8_t a1, std::uint64_t codes) {
        Bytes d = ddsHeader(4, 1, kDdsFourCC, "DXT5", 0, 0, 0, 0, 0);
        d.push_back(a0);
        d.push_back(a1);
        // Sixteen 3-bit codes make 48 bits, stored lowest byte first.
        for (int k = 0; k < 6; ++k) d.push_back(std::uint8_t(codes >> (8 * k)));
        d.insert(d.end(), c3.begin(), c3.end());
        return decodeOk(d);
    };
    const std::uint64_t codes = 0 | (1 << 3) | (2 << 6) | (7 << 9);
    // a0 > a1 selects the eight-value ramp in steps of a seventh. Code 2 is 6/7 of 210 = 180 and
    // code 7 is 1/7 = 30. 210 divides by 7, so rounding plays no part.
    const sImage eight = dxt5(210, 0, codes);
    EXPECT_EQ(eight.pixels[0] >> 24, 210u);
    EXPECT_EQ(eight.pixels[1] >> 24, 0u);
    EXPECT_EQ(eight.pixels[2] >> 24, 180u);  // 6/7 of 210
    EXPECT_EQ(eight.pixels[3] >> 24, 30u);
    const std::uint64_t codes6 = 2 | (5 << 3) | (6 << 6) | (7 << 9);
    // a0 <= a1 selects six values in steps of a fifth: code 2 is 100 / 5 = 20 and code 5 is 80.
    // Codes 6 and 7 are fixed at 0 and 255.
    const sImage six = dxt5(0, 100, codes6);
    EXPECT_EQ(six.pixels[0] >> 24, 20u);
    EXPECT_EQ(six.pixels[1] >> 24, 80u);
    EXPECT_EQ(six.pixels[2] >> 24, 0u);
    EXPECT_EQ(six.pixels[3] >> 24, 255u);
}

// Messages are compared whole, so changing a decoder's wording means changing this table. Most
// cases start from a good file and alter one field, so that nothing else can be the cause of the
// refusal.
TEST(ImageDecoders, RefusalsNameTheReason) {
    struct {
        const char* name;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"unknown bytes", {1, 2, 3, 4, 5}, "unsupported image format (not PNG, JPEG, JNG, DDS, TGA or BMP)"},
        {"no bytes", {}, "the file is empty"},
        {"png too large",
         [] {
             sPngSpec s;
             s.width = 20000;
             s.height = 1;
             s.colorType = PNG_COLOR_TYPE_GRAY;
             s.bitDepth = 1;
             // 20000 pixels of 1 bit fill exactly 2500 bytes. The file is complete and small, so
             // the width itself is what gets refused.
             s.rows = {Bytes(2500, 0)};
             return pngBytes(s);
         }(),
         "PNG: image too large"},
        {"bmp claims more rows than it has",
         [] {
             Bytes b = bmpBytes(4, 4, std::vector<std::uint32_t>(16, 0xFF000000u), 24);
             b[22] = 0xFF;  // height 255
             return b;
         }(),
         "BMP: truncated pixel data"},
        {"bmp rle",
         [] {
             Bytes b = bmpBytes(2, 2, std::vector<std::uint32_t>(4, 0xFF000000u), 8);
             // Byte 30 is the low byte of the compression field in the BMP header; 1 stands for
             // 8-bit run-length coding.
             b[30] = 1;
             return b;
         }(),
         "BMP: unsupported compression 1"},
        {"tga colour-mapped",
         [] {
             Bytes t = tgaBytes(2, 2, std::vector<std::uint32_t>(4, 0), 24, false, true);
             // Byte 2 of a TGA header is the image type, and 1 is the uncompressed colour-mapped
             // kind.
             t[2] = 1;
             return t;
         }(),
         "TGA: unsupported image type 1"},
        {"dds cube map",
         [] {
             Bytes d = ddsArgb(1, 1, {0});
             // Sets bit 0x200 of the second caps field, which starts at byte 112 and marks a cube
             // map.
             d[113] = 0x02;
             return d;
         }(),
         "DDS: cube maps and volumes are not supported"},
        {"dds other fourcc", ddsHeader(4, 4, kDdsFourCC, "ATI2", 0, 0, 0, 0, 0), "DDS: unsupported compressed format"},
    };
    for (const auto& c : cases) {
        sImage img;
        std::string error;
        EXPECT_FALSE(decodeImage(c.bytes.data(), c.bytes.size(), img, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // A refused file must leave neither pixels nor a width behind, so a caller cannot mistake
        // a half-read header for an image.
        EXPECT_TRUE(img.pixels.empty()) << c.name;
        EXPECT_EQ(img.width, 0u) << c.name;
    }
    // A null pointer must give Unknown even with a length that claims ten bytes.
    EXPECT_EQ(detectImageFormat(nullptr, 10), eImageFormat::Unknown);
}

// Every decoder on every prefix of a good file fails cleanly, and on files
// with one byte changed either fails or gives a whole image; nothing reads
// outside the input (the suite runs under AddressSanitizer).
TEST(ImageDecoders, TruncatedAndFlippedFilesFailCleanly) {
    const auto pic = picture();
    sPngSpec png;
    png.width = kW;
    png.height = kH;
    png.colorType = PNG_COLOR_TYPE_RGBA;
    png.rows = packRows(kW, kH, 4, 8, [](std::uint32_t x, std::uint32_t y, int c) { return 20 * x + 7 * y + c; });
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {
        {"png", pngBytes(png)},
        {"jpeg", jpegBytes(kW, kH, rgbSamples(pic), 3)},
        {"jng idat", jngBytes(kW, kH, pic, eJngAlpha::Idat, 4)},
        {"jng jdaa", jngBytes(kW, kH, pic, eJngAlpha::Jdaa)},
        {"tga", tgaBytes(kW, kH, pic, 32, false, false)},
        {"tga rle", tgaBytes(kW, kH, pic, 24, true, false)},
        {"bmp 8", bmpBytes(kW, kH, pic, 8)},
        {"bmp 32", bmpBytes(kW, kH, pic, 32, false, true)},
        {"dds", ddsArgb(kW, kH, pic)},
        {"dds dxt5",
         [] {
             Bytes d = ddsHeader(8, 4, kDdsFourCC, "DXT5", 0, 0, 0, 0, 0);
             // Two 16-byte blocks cover 8 * 4 pixels. The byte values are arbitrary, since any
             // block content decodes to some picture.
             for (int i = 0; i < 32; ++i) d.push_back(std::uint8_t(i * 37));
             return d;
         }()},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const Bytes& good = f.bytes;
        sImage img;
        std::string error;
        // The untouched file has to decode first; otherwise the failures below would prove nothing
        // about truncation.
        ASSERT_TRUE(decodeImage(good.data(), good.size(), img, error)) << error;
        for (std::size_t n = 0; n < good.size(); ++n) {
            // An exact-size copy, so reading one byte past the prefix is caught.
            Bytes prefix(good.begin(), good.begin() + long(n));
            std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[n + 1]);
            if (n) std::memcpy(exact.get(), prefix.data(), n);
            // Holds for n = 0 up to one byte short of the full file, so losing even the last byte
            // must be noticed. img is shared between the rounds, which makes the check for empty
            // pixels also show that the previous image was cleared.
            EXPECT_FALSE(decodeImage(exact.get(), n, img, error)) << "prefix of " << n << " bytes";
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(img.pixels.empty());
        }
        for (std::size_t i = 0; i < good.size(); ++i)
            for (std::uint8_t flip : {std::uint8_t(0xFF), std::uint8_t(0x01), std::uint8_t(0x80)}) {
                // Starts from the good file again, so exactly one byte differs. Three patterns are
                // tried on it: all bits, the lowest bit and the highest bit.
                Bytes bad = good;
                bad[i] ^= flip;
                if (decodeImage(bad.data(), bad.size(), img, error)) {
                    // A changed pixel byte may still give a valid image, so success is allowed.
                    // The pixel count must then match the size, even if the flip hit the width or
                    // height.
                    ASSERT_EQ(img.pixels.size(), std::size_t(img.width) * img.height) << "flip at " << i;
                } else {
                    EXPECT_TRUE(img.pixels.empty());
                    EXPECT_FALSE(error.empty());
                }
            }
    }
}
