// BMP: palette (1, 4, 8 bits), 16, 24 and 32 bits per pixel, uncompressed
// or with bit-field masks; bottom-up or top-down rows.
#include <new>

#include "platform/image/ImageInternal.h"

namespace platform::image {

namespace {

// Returns false so that a caller can set the reason and leave in a single statement.
bool fail(std::string& error, const std::string& text) {
    error = "BMP: " + text;
    return false;
}

}  // namespace

bool decodeBmp(const void* data, std::size_t size, sImage& out, std::string& error) {
    out = {};
    error.clear();
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The 18-byte minimum covers the two 32-bit reads just below, the last of which ends at byte
    // 17, and keeps size - 14 from wrapping.
    if (!p || size < 18 || p[0] != 'B' || p[1] != 'M') return fail(error, "not a BMP file");
    const std::uint32_t offBits = detail::le32(p + 10);
    const std::uint32_t headerSize = detail::le32(p + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return fail(error, "unknown header");
    if (size - 14 < headerSize) return fail(error, "truncated header");
    const std::uint8_t* h = p + 14;
    std::int64_t width, height;
    unsigned bits, compression = 0, colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    // The palette follows the header directly, unless a 40-byte header has its masks in between;
    // those move this offset on below.
    std::size_t paletteAt = 14 + std::size_t(headerSize);
    unsigned paletteEntry = 4;
    // The 12-byte header has 16-bit sizes, no compression or colour count, and three-byte palette
    // entries without the fourth, unused byte.
    if (headerSize == 12) {
        width = detail::le16(h + 4);
        height = std::int16_t(detail::le16(h + 6));
        bits = detail::le16(h + 10);
        paletteEntry = 3;
    } else {
        width = std::int32_t(detail::le32(h + 4));
        height = std::int32_t(detail::le32(h + 8));
        bits = detail::le16(h + 14);
        compression = detail::le32(h + 16);
        colorsUsed = detail::le32(h + 32);
        if (headerSize >= 52)
            for (int i = 0; i < 3; ++i) masks[i] = detail::le32(h + 40 + 4 * i);
        if (headerSize >= 56) masks[3] = detail::le32(h + 52);
        // A 40-byte header has no room for masks, so they come right after it: three for
        // compression 3, four with alpha for compression 6.
        if (headerSize == 40 && (compression == 3 || compression == 6)) {
            const unsigned n = compression == 6 ? 4 : 3;
            if (size - paletteAt < 4u * n) return fail(error, "truncated header");
            for (unsigned i = 0; i < n; ++i) masks[i] = detail::le32(p + paletteAt + 4 * i);
            paletteAt += 4u * n;
        }
    }
    const bool topDown = height < 0;
    // The height is held in 64 bits, so negating even the lowest 32-bit value cannot overflow.
    if (topDown) height = -height;
    // A width of zero or less skips checkImageSize and leaves error empty, so the reason is
    // supplied here; otherwise checkImageSize has already written its own.
    if (width <= 0 || !detail::checkImageSize(std::uint64_t(width), std::uint64_t(height), "BMP", error))
        return error.empty() ? fail(error, "bad size") : false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail(error, "unsupported bit count " + std::to_string(bits));
    const bool fields = compression == 3 || compression == 6;
    if (compression != 0 && !(fields && (bits == 16 || bits == 32)))
        return fail(error, "unsupported compression " + std::to_string(compression));
    if (!fields) {  // the fixed layouts; only bit fields give alpha
        if (bits == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
        } else if (bits == 32) {
            masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0;
        }
    }

    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        // A colour count of 0 means the full range for the depth, for example 16 entries at 4
        // bits.
        const std::size_t entries = colorsUsed ? colorsUsed : (1u << bits);
        if (entries > 256) return fail(error, "bad palette size");
        if (paletteAt > size || (size - paletteAt) / paletteEntry < entries) return fail(error, "truncated palette");
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = p + paletteAt + i * paletteEntry;
            palette.push_back(detail::argb(0xFF, e[2], e[1], e[0]));
        }
    }

    const std::size_t w = std::size_t(width), rows = std::size_t(height);
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes and give a
    // stride of 16. With w at least 1 the stride is never 0, so the division below is sound.
    const std::size_t stride = (w * bits + 31) / 32 * 4;
    if (offBits > size || (size - offBits) / stride < rows) return fail(error, "truncated pixel data");
    try {
        // The size is set only once this succeeds, so a refused allocation leaves out at 0 by 0.
        out.pixels.resize(w * rows);
    } catch (const std::bad_alloc&) {
        return fail(error, "out of memory");
    }
    out.width = std::uint32_t(w);
    out.height = std::uint32_t(rows);
    for (std::size_t y = 0; y < rows; ++y) {
        // Output is top row first. In a bottom-up file of 3 rows, y = 0 reads stored row 2.
        const std::uint8_t* src = p + offBits + (topDown ? y : rows - 1 - y) * stride;
        std::uint32_t* dst = &out.pixels[y * w];
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t v;
            switch (bits) {
                // Bytes are stored blue, green, red. The continue skips the mask step after the
                // switch, which only 16 and 32 bits need.
                case 24: dst[x] = detail::argb(0xFF, src[3 * x + 2], src[3 * x + 1], src[3 * x]); continue;
                case 32: v = detail::le32(src + 4 * x); break;
                case 16: v = detail::le16(src + 2 * x); break;
                default: {  // palette index; indices past the palette read as black
                    const std::size_t bit = x * bits;
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12:
                    // byte 1, shift 0, the low half.
                    const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                    dst[x] = index < palette.size() ? palette[index] : 0xFF000000u;
                    continue;
                }
            }
            // A zero alpha mask gives opaque pixels, while a zero colour mask gives 0 for that
            // channel.
            dst[x] = detail::argb(detail::maskedChannel(v, masks[3], 0xFF), detail::maskedChannel(v, masks[0], 0),
                                  detail::maskedChannel(v, masks[1], 0), detail::maskedChannel(v, masks[2], 0));
        }
    }
    return true;
}

}  // namespace platform::image
