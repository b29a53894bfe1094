// The engine's JPEG files of bitmaps: the checks, the messages and the
// pixels that come back out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/JpegFile.h"
#include "platform/image/Image.h"
#include "support/TempDir.h"
#include "system/String.h"

using namespace Engine;

namespace {

// A bottom-up bitmap of one colour, in the layout of its bit count.
std::vector<Byte> solidBitmap(const sBitmapInfoHeader& _header, UInt _pixel) {
    // The buffer starts out zeroed, so padding between the last pixel of a row and the next stride
    // stays zero. The height must be positive here, because it is cast to an unsigned size.
    const ULong stride = bitmapStride(_header);
    std::vector<Byte> bits(stride * static_cast<ULong>(_header.m_height));
    const UInt bytes = _header.m_bitCount / 8;
    // The low byte of _pixel goes first: 0x204080 at 24 bits is stored as 80 40 20. At 16 bits
    // just the lower two bytes are used.
    for (Int y = 0; y < _header.m_height; ++y)
        for (Int x = 0; x < _header.m_width; ++x)
            for (UInt b = 0; b < bytes; ++b)
                bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * bytes + b] =
                    static_cast<Byte>(_pixel >> (8 * b));
    return bits;
}

sBitmapInfoHeader header(Int _w, Int _h, UInt16 _bits) {
    sBitmapInfoHeader h;
    h.m_width = _w;
    h.m_height = _h;
    h.m_bitCount = _bits;
    return h;
}

class JpegFileTest : public ::testing::Test {
protected:
    // Goes through a narrow string and widens it, because writeJpeg takes a wide path while the
    // directory yields a filesystem path.
    WString path(const char* _name) const { return String((dir.path() / _name).string()).widen(); }
    std::string read(const char* _name) const { return dir.read(_name); }

    qvtest::TempDir dir;
};

// Each row is checked three ways that must agree: the message, the returned flag and whether a
// file exists. Quality is accepted from 0 to 100, and 16, 24 and 32 are the bit counts that get
// written.
TEST_F(JpegFileTest, QualityAndBitCountChecks) {
    struct sCase {
        UInt quality;
        UInt16 bits;
        const char16_t* error;  // empty: written
    } cases[] = {
        {0, 24, u""},
        {80, 24, u""},
        {100, 24, u""},
        {101, 24, u"Invalid input data"},
        {0xFFFFFFFF, 24, u"Invalid input data"},
        {80, 16, u""},
        {80, 32, u""},
        // Palette bitmaps cannot be converted without their palette: refused
        // rather than reported as written.
        {80, 1, u"Invalid bitmap bit count"},
        {80, 4, u"Invalid bitmap bit count"},
        {80, 8, u"Invalid bitmap bit count"},
        {80, 15, u"Invalid bitmap bit count"},
        {80, 0, u"Invalid bitmap bit count"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.quality) + " " + std::to_string(c.bits));
        const sBitmapInfoHeader h = header(8, 8, c.bits);
        // One buffer serves all the rows: 8 x 8 pixels at 32 bits need 256 bytes, and 320 are
        // supplied.
        const std::vector<Byte> bits(8 * 8 * 4 + 64, 0x40);
        // Starts with text in it, so the rows that succeed also prove that a successful write
        // empties the message.
        WString error = u"old";
        // An earlier row may have written the same name, and its file would make a refused row
        // look as if it had been written.
        std::filesystem::remove(dir.path() / "q.jpg");
        const Bool written = writeJpeg(&h, bits.data(), c.quality, path("q.jpg"), &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(written, error.empty());
        EXPECT_EQ(std::filesystem::exists(dir.path() / "q.jpg"), written);
    }
}

// Spoils one argument at a time and leaves the others usable, so each refusal can be traced to
// that argument. The message pointer itself is optional, which the second call shows by passing
// null.
TEST_F(JpegFileTest, InvalidInputIsReported) {
    const sBitmapInfoHeader good = header(4, 4, 24);
    const std::vector<Byte> bits(64, 0);
    WString error;
    EXPECT_FALSE(writeJpeg(nullptr, bits.data(), 80, path("a.jpg"), &error));
    EXPECT_EQ(error, u"Invalid input data");
    EXPECT_FALSE(writeJpeg(nullptr, bits.data(), 80, path("a.jpg"), nullptr));
    EXPECT_FALSE(writeJpeg(&good, bits.data(), 80, WString(), &error));
    EXPECT_EQ(error, u"Invalid input data");
    EXPECT_FALSE(writeJpeg(&good, nullptr, 80, path("a.jpg"), &error));
    EXPECT_EQ(error, u"Invalid input data");
    // Zero and a negative width are refused alike, before the pixels matter.
    for (Int w : {0, -3}) {
        const sBitmapInfoHeader empty = header(w, 4, 24);
        EXPECT_FALSE(writeJpeg(&empty, bits.data(), 80, path("a.jpg"), &error));
        EXPECT_EQ(error, u"Invalid input data");
    }
    // A refusal must come before the file is created, so none of the calls above may leave an
    // empty one behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.jpg"));

    // The arguments are valid here and just the folder is absent, so the failure comes from
    // opening the file, and its message carries the full path.
    const WString missing = path("no/such/folder/a.jpg");
    EXPECT_FALSE(writeJpeg(&good, bits.data(), 80, missing, &error));
    EXPECT_EQ(error, u"Cannot open " + missing);
}

TEST_F(JpegFileTest, PixelsOfEachBitCountComeBack) {
    struct sCase {
        UInt16 bits;
        UInt pixel;     // as stored in the bitmap
        UInt expected;  // RGB decoded
    } cases[] = {
        {24, 0x204080, 0x204080},
        {32, 0xAA103050, 0x103050},
        // 5-5-5: red 31, green 0, blue 1 becomes (255, 0, 16).
        {16, (31u << 10) | 1u, 0xFF0010},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.bits);
        // An odd width: rows are padded.
        const sBitmapInfoHeader h = header(9, 6, c.bits);
        // For the 32-bit row the top byte 0xAA is filler that must not reach the decoded colour.
        const std::vector<Byte> bits = solidBitmap(h, c.pixel);
        WString error;
        ASSERT_TRUE(writeJpeg(&h, bits.data(), 100, path("p.jpg"), &error)) << String(error.narrow());
        const std::string bytes = read("p.jpg");
        platform::image::sImage image;
        std::string decodeError;
        ASSERT_TRUE(platform::image::decodeJpeg(bytes.data(), bytes.size(), image, decodeError)) << decodeError;
        EXPECT_EQ(image.width, 9u);
        EXPECT_EQ(image.height, 6u);
        // Compares blue, green and red separately with a tolerance of 3, since JPEG is lossy even
        // at quality 100. Index 20 is row 2, column 2 of the nine-pixel rows; with a solid colour
        // the position doesn't matter.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((image.pixels[20] >> shift) & 0xFF), int((c.expected >> shift) & 0xFF), 3);
    }
}

TEST_F(JpegFileTest, RowsComeOutTopFirst) {
    // Bottom-up: the bitmap's first row is the picture's bottom row.
    const sBitmapInfoHeader h = header(16, 16, 24);
    std::vector<Byte> bits = solidBitmap(h, 0xFF0000);  // red: blue, green, red bytes 00 00 FF
    const ULong stride = bitmapStride(h);
    // Eight of the sixteen rows are overwritten. The i % 3 test finds the blue byte in each row
    // only because 16 pixels take 48 bytes, a multiple of both 3 and 4, so no padding shifts the
    // pattern.
    for (ULong i = 0; i < 8 * stride; ++i) bits[i] = (i % 3 == 0) ? 0xFF : 0;  // bottom half blue
    WString error;
    ASSERT_TRUE(writeJpeg(&h, bits.data(), 100, path("r.jpg"), &error));
    const std::string bytes = read("r.jpg");
    platform::image::sImage image;
    std::string decodeError;
    ASSERT_TRUE(platform::image::decodeJpeg(bytes.data(), bytes.size(), image, decodeError));
    // Rows 2 and 13 lie well away from the colour edge in the middle, where compression would
    // blend red and blue. A swapped row order would fail both checks.
    EXPECT_GT((image.pixels[2 * 16 + 4] >> 16) & 0xFF, 0xE0u);  // top: red
    EXPECT_GT(image.pixels[13 * 16 + 4] & 0xFF, 0xE0u);         // bottom: blue
}

}  // namespace
