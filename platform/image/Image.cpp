/*
 * Picks a decoder from the leading bytes of the data and hands the same buffer on to it.
 * decodeImage switches on the result of detectImageFormat, which tries fixed signatures first and
 * falls back to a plausibility test of the TGA header. When nothing matches, no decoder runs and
 * decodeImage itself clears the output and gives the reason. No state is kept between calls.
 */
#include "platform/image/Image.h"

#include <cstring>

#include "platform/image/ImageInternal.h"

namespace platform::image {

namespace {

// Accepts only if every tested header field holds a plausible value, including a nonzero width at
// offset 12 and height at offset 14. The 18-byte minimum covers all these reads.
bool looksLikeTga(const std::uint8_t* p, std::size_t size) {
    if (size < 18) return false;
    const std::uint8_t cmapType = p[1], type = p[2], depth = p[16];
    if (cmapType > 1) return false;
    // Colour-mapped, true-colour and grey, plain or run-length encoded; the
    // decoder names the kinds it does not read.
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    return detail::le16(p + 12) != 0 && detail::le16(p + 14) != 0;
}

}  // namespace

eImageFormat detectImageFormat(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (!p) return eImageFormat::Unknown;
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const std::uint8_t kJng[8] = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(p, kPng, 8) == 0) return eImageFormat::Png;
    if (size >= 8 && std::memcmp(p, kJng, 8) == 0) return eImageFormat::Jng;
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return eImageFormat::Jpeg;
    if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0) return eImageFormat::Dds;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M') return eImageFormat::Bmp;
    // Tried last because this test is the loosest; the signatures above must have their say first.
    if (looksLikeTga(p, size)) return eImageFormat::Tga;
    return eImageFormat::Unknown;
}

const char* imageFormatName(eImageFormat format) {
    switch (format) {
        case eImageFormat::Png: return "PNG";
        case eImageFormat::Jng: return "JNG";
        case eImageFormat::Jpeg: return "JPEG";
        case eImageFormat::Tga: return "TGA";
        case eImageFormat::Bmp: return "BMP";
        case eImageFormat::Dds: return "DDS";
        default: return "unknown";
    }
}

bool isNoMemoryReason(const std::string& error) {
    const std::size_t words = std::strlen(kNoMemoryWords);
    // The length test keeps the subtraction from wrapping. "PNG: out of memory" has 18 characters
    // and the words 13, so the comparison starts at 5.
    return error.size() >= words && error.compare(error.size() - words, words, kNoMemoryWords) == 0;
}

bool decodeImage(const void* data, std::size_t size, sImage& out, std::string& error) {
    switch (detectImageFormat(data, size)) {
        case eImageFormat::Png: return decodePng(data, size, out, error);
        case eImageFormat::Jng: return decodeJng(data, size, out, error);
        case eImageFormat::Jpeg: return decodeJpeg(data, size, out, error);
        case eImageFormat::Tga: return decodeTga(data, size, out, error);
        case eImageFormat::Bmp: return decodeBmp(data, size, out, error);
        case eImageFormat::Dds: return decodeDds(data, size, out, error);
        // Null data also ends up here, since detection reports it as Unknown.
        default:
            out = {};
            error = size == 0 ? "the file is empty" : "unsupported image format (not PNG, JPEG, JNG, DDS, TGA or BMP)";
            return false;
    }
}

}  // namespace platform::image
