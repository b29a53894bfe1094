/*
 * Builds small bitmaps in memory, runs them through encodeJpeg or writeJpeg, and checks the result
 * by decoding it again with libjpeg. The usual path is quadrants for the source pixels, the
 * encoder, decode back to RGB, then expectColour at chosen points, with a tolerance because JPEG
 * is lossy. Further tests pin how five-bit channels widen, what the quality limits do, and which
 * error text and empty output a refused input leaves behind.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>

#include "platform/jpeg/JpegWriter.h"
#include "support/TempDir.h"

using platform::encodeJpeg;
using platform::sBitmapHeader;

namespace {

struct sDecoded {
    int width = 0, height = 0, components = 0;
    std::vector<std::uint8_t> rgb;  // top row first
    bool ok = false;

    [[nodiscard]] std::array<int, 3> at(int x, int y) const {
        // Three bytes a pixel, no row padding: in a picture 40 wide, (4, 2) starts at (2 * 40 + 4)
        // * 3 = 252. The caller keeps x and y inside the picture.
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// mgr has to stay the first member: libjpeg only knows a pointer to it, and decodeFailed casts
// that pointer back to the whole struct to reach jump.
struct sDecodeError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default handler ends the process. Jumping
// back into decode turns a broken JPEG into a failed check instead of the end of the test run.
void decodeFailed(j_common_ptr c) { std::longjmp(reinterpret_cast<sDecodeError*>(c->err)->jump, 1); }

sDecoded decode(const std::vector<std::uint8_t>& bytes) {
    sDecoded d;
    jpeg_decompress_struct cinfo;
    sDecodeError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = decodeFailed;
    // Returns 0 when first reached and 1 when decodeFailed jumps here, so this branch runs only
    // after a libjpeg error. It has to be set before the calls below, as each of them may report
    // one.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        d.ok = false;
        return d;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Goes between the two calls around it: reading the header sets a default output space, and
    // starting the decompression fixes the output format. The three-byte rows below depend on RGB.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    d.width = static_cast<int>(cinfo.output_width);
    d.height = static_cast<int>(cinfo.output_height);
    // The number of components stored in the file, not of the output, which is RGB regardless; a
    // grayscale JPEG would show up here as 1.
    d.components = cinfo.num_components;
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next
    // row. jpeg_finish_decompress reports an error unless all rows were read.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * d.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    d.ok = true;
    return d;
}

// A bottom-up bitmap of four colour quadrants (top-left red, top-right green,
// bottom-left blue, bottom-right white) in the given depth.
std::vector<std::uint8_t> quadrants(int w, int h, int bits) {
    sBitmapHeader hd{w, h, static_cast<std::uint16_t>(bits)};
    const std::size_t stride = platform::jpegSourceStride(hd);
    // The filler differs from the quadrant colours, so an encoder that took padding for pixels
    // would miss the expected values.
    std::vector<std::uint8_t> data(stride * static_cast<std::size_t>(h), 0xCD);  // padding garbage
    for (int y = 0; y < h; ++y) {                                                // y counts from the top of the picture
        // The bottom row comes first in memory: with h = 30, picture row 0 lands in stored row 29.
        std::uint8_t* row = data.data() + static_cast<std::size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            int r = 0, g = 0, b = 0;
            if (!right && !bottom) r = 255;
            if (right && !bottom) g = 255;
            if (!right && bottom) b = 255;
            if (right && bottom) r = g = b = 255;
            if (bits == 16) {
                // Five bits each for red, green and blue, the top bit left 0: pure red is 31 << 10
                // = 0x7C00, stored low byte first as 00 7C.
                const unsigned p = static_cast<unsigned>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                row[x * 2] = static_cast<std::uint8_t>(p);
                row[x * 2 + 1] = static_cast<std::uint8_t>(p >> 8);
            } else {
                // Bytes go blue, green, red. At 32 bits the fourth byte keeps the 0xCD filler, so
                // the encoder must not let it affect the colour.
                const int n = bits / 8;
                row[x * n] = static_cast<std::uint8_t>(b);
                row[x * n + 1] = static_cast<std::uint8_t>(g);
                row[x * n + 2] = static_cast<std::uint8_t>(r);
            }
        }
    }
    return data;
}

void expectColour(const sDecoded& d, int x, int y, std::array<int, 3> want, const std::string& what) {
    const auto got = d.at(x, y);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], 12)
            << what << " at " << x << "," << y << " channel " << i;
}

TEST(JpegWriter, EncodesEveryDepthUprightWithItsSize) {
    // Odd widths exercise the row padding of each depth.
    for (int bits : {16, 24, 32}) {
        for (int w : {40, 37}) {
            const int h = 30;
            const auto data = quadrants(w, h, bits);
            const sBitmapHeader hd{w, h, static_cast<std::uint16_t>(bits)};
            std::vector<std::uint8_t> jpeg;
            // Starts non-empty to prove that a successful call clears it.
            std::string error = "stale";
            const std::string what = std::to_string(bits) + " bits, width " + std::to_string(w);
            ASSERT_TRUE(encodeJpeg(&hd, data.data(), data.size(), platform::kJpegDefaultQuality, jpeg, error))
                << what << ": " << error;
            EXPECT_TRUE(error.empty());
            const sDecoded d = decode(jpeg);
            ASSERT_TRUE(d.ok) << what;
            EXPECT_EQ(d.width, w);
            EXPECT_EQ(d.height, h);
            EXPECT_EQ(d.components, 3);
            // Sample points lie four pixels in from the corners, well away from the quadrant
            // borders, where compression blends neighbouring colours.
            expectColour(d, 4, 4, {255, 0, 0}, what);
            expectColour(d, w - 5, 4, {0, 255, 0}, what);
            expectColour(d, 4, h - 5, {0, 0, 255}, what);
            expectColour(d, w - 5, h - 5, {255, 255, 255}, what);
        }
    }
}

TEST(JpegWriter, WidensFiveBitChannels) {
    // Red 31, green 0, blue 1 becomes (255, 0, 16); 15 becomes 128.
    struct sCase {
        unsigned pixel;
        std::array<int, 3> rgb;
    };
    // The expected values fit (v + 1) * 8 capped at 255, with 0 staying 0: 1 gives 16, 15 gives
    // 128. A plain shift would give 8 and 120, and repeating the top bits 8 and 123, all outside
    // the tolerance of 3 used below.
    const sCase cases[] = {{31u << 10 | 1u, {255, 0, 16}}, {15u << 5, {0, 128, 0}}, {0x7FFF, {255, 255, 255}}};
    for (const sCase& c : cases) {
        const int w = 16, h = 16;
        std::vector<std::uint8_t> data(static_cast<std::size_t>(w * h * 2));
        for (std::size_t i = 0; i < data.size(); i += 2) {
            data[i] = static_cast<std::uint8_t>(c.pixel);
            data[i + 1] = static_cast<std::uint8_t>(c.pixel >> 8);
        }
        const sBitmapHeader hd{w, h, 16};
        std::vector<std::uint8_t> jpeg;
        std::string error;
        // One flat colour at quality 100 keeps the compression loss small enough for that narrow
        // tolerance.
        ASSERT_TRUE(encodeJpeg(&hd, data.data(), data.size(), 100, jpeg, error)) << error;
        const sDecoded d = decode(jpeg);
        ASSERT_TRUE(d.ok);
        const auto got = d.at(8, 8);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.rgb[i], 3) << std::hex << c.pixel;
    }
}

TEST(JpegWriter, QualityChangesTheSize) {
    const int w = 64, h = 64;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(w * h * 4));
    // A fixed seed gives the same noise on every run. Noise compresses badly, so the quality
    // setting has a clear effect on the size.
    std::uint32_t seed = 1;
    for (auto& b : data) {
        seed = seed * 214013u + 2531011u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    const sBitmapHeader hd{w, h, 32};
    std::vector<std::uint8_t> low, high, zero;
    std::string error;
    ASSERT_TRUE(encodeJpeg(&hd, data.data(), data.size(), 10, low, error));
    ASSERT_TRUE(encodeJpeg(&hd, data.data(), data.size(), 100, high, error));
    ASSERT_TRUE(encodeJpeg(&hd, data.data(), data.size(), 0, zero, error)) << "0 is the lowest quality";
    EXPECT_LT(low.size(), high.size());
    EXPECT_TRUE(decode(zero).ok);
}

TEST(JpegWriter, RefusesBadInput) {
    // Large enough for every 8 by 8 case, even 8 * 6 * 8 = 384 bytes at 48 bits, so those refusals
    // cannot come from a short buffer unless the case lowers size itself.
    const std::vector<std::uint8_t> bytes(4096, 0);
    struct sCase {
        const char* what;
        bool header;
        sBitmapHeader hd;
        unsigned quality;
        std::size_t size;
        bool bits;
        const char* error;
    };
    const char* I = platform::kJpegInvalidInput;
    const char* B = platform::kJpegInvalidBitCount;
    // The huge height needs 4 * 0x7FFFFFFF bytes, which wraps to -4 in signed 32-bit arithmetic
    // and would then pass for less than the 4096 available.
    const sCase cases[] = {
        {"quality 101", true, {8, 8, 24}, 101, bytes.size(), true, I},
        {"no header", false, {8, 8, 24}, 80, bytes.size(), true, I},
        {"no bits", true, {8, 8, 24}, 80, bytes.size(), false, I},
        {"1 bit", true, {8, 8, 1}, 80, bytes.size(), true, B},
        {"4 bits", true, {8, 8, 4}, 80, bytes.size(), true, B},
        {"8 bits", true, {8, 8, 8}, 80, bytes.size(), true, B},
        {"0 bits", true, {8, 8, 0}, 80, bytes.size(), true, B},
        {"15 bits", true, {8, 8, 15}, 80, bytes.size(), true, B},
        {"48 bits", true, {8, 8, 48}, 80, bytes.size(), true, B},
        {"width 0", true, {0, 8, 24}, 80, bytes.size(), true, I},
        {"negative width", true, {-8, 8, 24}, 80, bytes.size(), true, I},
        {"height 0", true, {8, 0, 24}, 80, bytes.size(), true, I},
        {"top-down height", true, {8, -8, 24}, 80, bytes.size(), true, I},
        // 8 rows of 24 padded bytes need 192 bytes.
        {"one byte short", true, {8, 8, 24}, 80, 191, true, I},
        {"huge height", true, {1, 0x7FFFFFFF, 32}, 80, bytes.size(), true, I},
    };
    for (const sCase& c : cases) {
        // Filled beforehand so that the check below shows a refusal empties the output rather than
        // leaving it alone.
        std::vector<std::uint8_t> out{1, 2, 3};
        std::string error;
        EXPECT_FALSE(
            encodeJpeg(c.header ? &c.hd : nullptr, c.bits ? bytes.data() : nullptr, c.size, c.quality, out, error))
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // Exactly enough bytes is fine.
    const sBitmapHeader hd{8, 8, 24};
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(encodeJpeg(&hd, bytes.data(), 192, 80, out, error)) << error;
}

TEST(JpegWriter, ReportsTheCompressorsRefusal) {
    // The buffer holds the full 280000 bytes, so the size is in order, but a JPEG stores its width
    // in 16 bits and 70000 does not fit. The wording is the library's own, hence only a check that
    // there is some.
    const sBitmapHeader hd{70000, 1, 32};
    const std::vector<std::uint8_t> bytes(70000 * 4, 0);
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(encodeJpeg(&hd, bytes.data(), bytes.size(), 80, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(out.empty());
}

TEST(JpegWriter, WritesToADescriptor) {
    qvtest::TempDir dir;
    const auto path = dir.path() / "shot.jpg";
    const int w = 20, h = 10;
    const auto data = quadrants(w, h, 32);
    const sBitmapHeader hd{w, h, 32};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string error;
    EXPECT_TRUE(platform::writeJpeg(fd, &hd, data.data(), data.size(), 80, error)) << error;
    ::close(fd);
    const std::string bytes = dir.read("shot.jpg");
    const sDecoded d = decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    expectColour(d, 2, 2, {255, 0, 0}, "file");

    // A descriptor that cannot be written fails with the system's text.
    const int ro = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(ro, 0);
    EXPECT_FALSE(platform::writeJpeg(ro, &hd, data.data(), data.size(), 80, error));
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // system's wording open.
    EXPECT_EQ(error.rfind("Cannot write: ", 0), 0u) << error;
    ::close(ro);
    // Input checks come first: nothing is written.
    EXPECT_FALSE(platform::writeJpeg(-1, &hd, data.data(), data.size(), 101, error));
    // Both the descriptor and the quality are bad here; an attempt to write first would have given
    // the "Cannot write: " text instead.
    EXPECT_EQ(error, platform::kJpegInvalidInput);
}

}  // namespace
