#pragma once
// JPEG compression of device-independent bitmaps (screenshots), to memory or
// to an open file descriptor. The input is what a Windows bitmap header
// describes: bottom-up rows, each padded to a multiple of 4 bytes, of
//   16 bits: 5-5-5 pixels (bit 15 unused), red in bits 10..14;
//   24 bits: blue, green, red bytes;
//   32 bits: blue, green, red and an unused byte.
// The output is a baseline RGB JPEG, top row first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The fields of a bitmap header the writer reads.
struct sBitmapHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;  // positive: bottom-up rows
    std::uint16_t bitCount = 0;
};

constexpr unsigned kJpegDefaultQuality = 80;
constexpr unsigned kJpegMaxQuality = 100;

// Failure texts.
constexpr const char* kJpegInvalidInput = "Invalid input data";
constexpr const char* kJpegInvalidBitCount = "Invalid bitmap bit count";

// Bytes of one padded row, or 0 for a bit count the writer does not take or
// a width that is not positive.
std::size_t jpegSourceStride(const sBitmapHeader& header);

// Compresses the bitmap into out. bits holds bitsSize bytes; nothing past
// them is read. Fails (false, error set, out empty) on:
//   no header, quality above 100, no bits, a width or height that is not
//   positive, fewer bytes than height rows           -> "Invalid input data"
//   a bit count other than 16, 24 or 32 (palette bitmaps of 1, 4 or 8 bits
//   included: there is no palette to convert them)   -> "Invalid bitmap bit count"
//   a size the compressor refuses (over 65500 pixels) -> the compressor's text
bool encodeJpeg(const sBitmapHeader* header, const void* bits, std::size_t bitsSize, unsigned quality,
                std::vector<std::uint8_t>& out, std::string& error);

// The same, written whole to fd (short writes and interruptions are retried).
// A failed write gives "Cannot write: " and the system's text.
[[nodiscard]] bool writeJpeg(int fd, const sBitmapHeader* header, const void* bits, std::size_t bitsSize,
                             unsigned quality, std::string& error);

}  // namespace platform
