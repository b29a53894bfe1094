#pragma once
// Image decoding: PNG, JNG, JPEG, TGA, BMP and DDS file bytes to 32-bit
// pixels. Every decoder checks sizes and counts against the bytes really
// there before it allocates or reads, and fails with a reason instead of
// reading past the end, whatever the input.
//
// Pixels are packed ARGB (alpha in the high byte), rows top first, exactly
// width × height of them. Thread-safe: decoders keep no shared state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory/LargeBlocks.h"

namespace platform::image {

enum class eImageFormat { Unknown, Png, Jng, Jpeg, Tga, Bmp, Dds };

struct sImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    tPixels pixels;  // ARGB, top row first
};

// Images larger than this are refused before anything is allocated.
constexpr std::uint32_t kMaxImageSide = 16384;
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 26;

// The format the bytes begin like. TGA has no signature: bytes that look like
// a true-colour TGA header and like nothing else count as TGA.
eImageFormat detectImageFormat(const void* data, std::size_t size);
const char* imageFormatName(eImageFormat format);

// The words that end a decoder's reason when the system refused it memory
// ("PNG: out of memory"): a trouble that passes, nothing of the file's.
inline constexpr const char* kNoMemoryWords = "out of memory";
// Whether a decoder's reason says that memory was refused (it ends with
// kNoMemoryWords), not that the bytes are damaged.
[[nodiscard]] bool isNoMemoryReason(const std::string& error);

// Decodes by content. On failure returns false, leaves `out` empty and puts
// the reason in `error` (for example "PNG: truncated data").
[[nodiscard]] bool decodeImage(const void* data, std::size_t size, sImage& out, std::string& error);

[[nodiscard]] bool decodePng(const void* data, std::size_t size, sImage& out, std::string& error);
[[nodiscard]] bool decodeJng(const void* data, std::size_t size, sImage& out, std::string& error);
[[nodiscard]] bool decodeJpeg(const void* data, std::size_t size, sImage& out, std::string& error);
[[nodiscard]] bool decodeTga(const void* data, std::size_t size, sImage& out, std::string& error);
[[nodiscard]] bool decodeBmp(const void* data, std::size_t size, sImage& out, std::string& error);
[[nodiscard]] bool decodeDds(const void* data, std::size_t size, sImage& out, std::string& error);

}  // namespace platform::image
