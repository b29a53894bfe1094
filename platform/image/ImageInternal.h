#pragma once
// Helpers shared by the decoders (internal to platform/image).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/Image.h"

namespace platform::image::detail {

inline bool sizeWithinLimits(std::uint64_t width, std::uint64_t height) {
    return width != 0 && height != 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// Checks a size before anything is allocated for it.
inline bool checkImageSize(std::uint64_t width, std::uint64_t height, const char* format, std::string& error) {
    if (width == 0 || height == 0) {
        error = std::string(format) + ": empty image";
        return false;
    }
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
        error = std::string(format) + ": image too large";
        return false;
    }
    return true;
}

inline std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

inline std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A channel described by a bit mask, widened to 8 bits; `absent` when the
// mask is 0.
inline std::uint32_t maskedChannel(std::uint32_t value, std::uint32_t mask, std::uint32_t absent) {
    if (mask == 0) return absent;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const std::uint64_t max = mask >> shift;
    const std::uint64_t v = (value & mask) >> shift;
    return std::uint32_t((v * 255 + max / 2) / max);
}

// JPEG streams, used by the JPEG and JNG decoders. gray: one byte per pixel
// into `gray`; otherwise ARGB (alpha 0xFF) into `out`.
[[nodiscard]] bool decodeJpegStream(const std::uint8_t* data, std::size_t size, bool gray, sImage& out,
                                    std::vector<std::uint8_t>& grayPixels, const char* format, std::string& error);

}  // namespace platform::image::detail
