// TGA: uncompressed (type 2) and run-length encoded (type 10) true colour,
// 15/16, 24 and 32 bits per pixel, either row order and either column order.
#include <new>

#include "platform/image/ImageInternal.h"

namespace platform::image {

namespace {

bool fail(std::string& error, const std::string& text) {
    error = "TGA: " + text;
    return false;
}

// Turns one stored pixel of 2, 3 or 4 bytes, blue first, into a packed ARGB value. The caller must
// have checked that `bytes` bytes are readable.
std::uint32_t tgaPixel(const std::uint8_t* p, unsigned bytes, unsigned alphaBits) {
    switch (bytes) {
        // With no alpha bits declared, the fourth byte is ignored and the pixel is opaque.
        case 4: return detail::argb(alphaBits ? p[3] : 0xFF, p[2], p[1], p[0]);
        case 3: return detail::argb(0xFF, p[2], p[1], p[0]);
        default: {
            const unsigned v = detail::le16(p);
            // Repeats the top bits in the low ones so that five bits span the full range: 31
            // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
            auto widen = [](unsigned c) { return (c << 3) | (c >> 2); };
            const unsigned a = alphaBits ? ((v & 0x8000) ? 0xFF : 0) : 0xFF;
            return detail::argb(a, widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
        }
    }
}

}  // namespace

// Decodes into a buffer in the file's own order first, then copies it to `out` top row first and
// left to right.
bool decodeTga(const void* data, std::size_t size, sImage& out, std::string& error) {
    out = {};
    error.clear();
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (!p || size < 18) return fail(error, "truncated header");
    const unsigned idLength = p[0], cmapType = p[1], type = p[2];
    const unsigned cmapLength = detail::le16(p + 5), cmapEntryBits = p[7];
    const std::uint32_t width = detail::le16(p + 12), height = detail::le16(p + 14);
    const unsigned depth = p[16], descriptor = p[17];
    if (type != 2 && type != 10) return fail(error, "unsupported image type " + std::to_string(type));
    if (cmapType > 1) return fail(error, "bad colour map type");
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return fail(error, "unsupported pixel depth " + std::to_string(depth));
    if (!detail::checkImageSize(width, height, "TGA", error)) return false;
    // Rounds up, so 15-bit pixels take 2 bytes just like 16-bit ones.
    const unsigned bytes = (depth + 7) / 8;
    // Non-zero only for 16 and 32 bits with a declared alpha depth; 15- and 24-bit images come out
    // opaque.
    const unsigned alphaBits = (descriptor & 0x0F) && (depth == 32 || depth == 16) ? descriptor & 0x0F : 0;
    std::size_t at = 18 + std::size_t(idLength);
    // A colour map is of no use to true colour but may be present, and has to be skipped: 256
    // entries of 24 bits take 768 bytes.
    if (cmapType == 1) at += std::size_t(cmapLength) * ((cmapEntryBits + 7) / 8);
    if (at > size) return fail(error, "truncated data");
    const std::size_t count = std::size_t(width) * height;
    // Divides the remaining bytes instead of multiplying the count. Passing this check is what
    // lets the type 2 loop below read without further tests.
    if (type == 2 && (size - at) / bytes < count) return fail(error, "truncated data");
    // A run packet covers at most 128 pixels with 1 + bytes input bytes.
    if (type == 10 && (size - at) < (count + 127) / 128 * (1 + bytes)) return fail(error, "truncated data");

    std::vector<std::uint32_t> pixels;
    try {
        pixels.resize(count);
        out.pixels.resize(count);
    } catch (const std::bad_alloc&) {
        return fail(error, "out of memory");
    }
    auto bad = [&](const char* text) {
        out = {};
        return fail(error, text);
    };
    if (type == 2) {
        for (std::size_t i = 0; i < count; ++i) pixels[i] = tgaPixel(p + at + i * bytes, bytes, alphaBits);
    } else {
        std::size_t i = 0;
        while (i < count) {
            if (at >= size) return bad("truncated data");
            const unsigned header = p[at++];
            // The low seven bits store the length minus one, so 0x83 is a run of 4 pixels.
            const std::size_t n = (header & 0x7F) + 1u;
            // Packets may cross row ends, as `i` counts through the whole image, but not the
            // image's end, which would write past `pixels`.
            if (n > count - i) return bad("run past the end of the image");
            if (header & 0x80) {
                // A run stores a single pixel value and repeats it; a raw packet stores n of them,
                // so its check below is for n pixels.
                if (size - at < bytes) return bad("truncated data");
                const std::uint32_t v = tgaPixel(p + at, bytes, alphaBits);
                at += bytes;
                for (std::size_t k = 0; k < n; ++k) pixels[i++] = v;
            } else {
                if ((size - at) / bytes < n) return bad("truncated data");
                for (std::size_t k = 0; k < n; ++k, at += bytes) pixels[i++] = tgaPixel(p + at, bytes, alphaBits);
            }
        }
    }
    // Stored bottom row first unless bit 5 says top first; bit 4: right to left.
    const bool topFirst = (descriptor & 0x20) != 0, rightFirst = (descriptor & 0x10) != 0;
    out.width = width;
    out.height = height;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Maps an output row to its stored row: with height 3 and bottom-first storage, output row
        // 0 comes from stored row 2. Columns are mirrored the same way.
        const std::uint32_t sy = topFirst ? y : height - 1 - y;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t sx = rightFirst ? width - 1 - x : x;
            out.pixels[std::size_t(y) * width + x] = pixels[std::size_t(sy) * width + sx];
        }
    }
    return true;
}

}  // namespace platform::image
