// DDS: the top level of a two-dimensional surface, uncompressed (RGB,
// luminance or alpha described by bit masks) or block compressed DXT1 to
// DXT5, decompressed.
#include <new>

#include "platform/image/ImageInternal.h"

namespace platform::image {

namespace {

bool fail(std::string& error, const std::string& text) {
    error = "DDS: " + text;
    return false;
}

// Puts the first character in the lowest byte, so the result compares directly with le32 of the
// file's bytes. Going through uint8_t stops a negative char from spreading its sign into the
// higher bytes.
constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
           (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

// These bits are tested in the pixel format flags at offset 80; the two below are tested in the
// separate capability word at offset 112.
constexpr std::uint32_t kAlphaPixels = 0x1, kAlpha = 0x2, kFourCC = 0x4, kRgb = 0x40, kLuminance = 0x20000;
constexpr std::uint32_t kCubeMap = 0x200, kVolume = 0x200000;

// Builds the four colours a block can pick from: its two endpoints, then either two blends at one
// and two thirds, or the midpoint and a transparent entry. Low bits are filled from the top ones
// so that full scale stays full: 31 becomes 248 | 7 = 255.
void colors565(std::uint16_t c0, std::uint16_t c1, bool fourColors, std::uint32_t out[4]) {
    auto expand = [](std::uint16_t c, unsigned rgb[3]) {
        const unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        rgb[0] = (r << 3) | (r >> 2);
        rgb[1] = (g << 2) | (g >> 4);
        rgb[2] = (b << 3) | (b >> 2);
    };
    unsigned a[3], b[3];
    expand(c0, a);
    expand(c1, b);
    out[0] = detail::argb(0xFF, a[0], a[1], a[2]);
    out[1] = detail::argb(0xFF, b[0], b[1], b[2]);
    if (fourColors) {
        out[2] = detail::argb(0xFF, (2 * a[0] + b[0]) / 3, (2 * a[1] + b[1]) / 3, (2 * a[2] + b[2]) / 3);
        out[3] = detail::argb(0xFF, (a[0] + 2 * b[0]) / 3, (a[1] + 2 * b[1]) / 3, (a[2] + 2 * b[2]) / 3);
    } else {
        out[2] = detail::argb(0xFF, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
        out[3] = 0;  // transparent black
    }
}

// One 4x4 block into the image, clipped at its edges.
void decodeBlock(const std::uint8_t* block, unsigned kind, sImage& img, std::uint32_t bx, std::uint32_t by) {
    std::uint32_t texel[16];
    // Kind 1 blocks are 8 bytes of colour only; the others put 8 bytes of alpha before the colour.
    const std::uint8_t* color = kind == 1 ? block : block + 8;
    const std::uint16_t c0 = detail::le16(color), c1 = detail::le16(color + 2);
    std::uint32_t palette[4];
    // In kind 1 the order of the endpoints selects the mode: c0 > c1 means four colours, equal or
    // lower means three and transparent. The other kinds carry their own alpha and always use
    // four.
    colors565(c0, c1, kind != 1 || c0 > c1, palette);
    const std::uint32_t indices = detail::le32(color + 4);
    for (int i = 0; i < 16; ++i) texel[i] = palette[(indices >> (2 * i)) & 3];
    if (kind == 3) {  // explicit 4-bit alpha
        for (int i = 0; i < 16; ++i) {
            // Two texels share a byte, the low half first: texel 5 is the high half of byte 2.
            // Multiplying by 17 then widens 0..15 to 0..255 exactly.
            const unsigned a = (block[i / 2] >> (4 * (i & 1))) & 0xF;
            texel[i] = (texel[i] & 0x00FFFFFFu) | (std::uint32_t(a * 17) << 24);
        }
    } else if (kind == 5) {  // interpolated alpha
        const unsigned a0 = block[0], a1 = block[1];
        unsigned alpha[8] = {a0, a1};
        // The order of the endpoints selects the mode here too. With a0 = 200 and a1 = 60 there
        // are six steps between them, the first (6 * 200 + 60) / 7 = 180. Otherwise there are four
        // steps, and the last two entries are fixed at 0 and 255.
        if (a0 > a1) {
            for (unsigned k = 1; k < 7; ++k) alpha[k + 1] = ((7 - k) * a0 + k * a1) / 7;
        } else {
            for (unsigned k = 1; k < 5; ++k) alpha[k + 1] = ((5 - k) * a0 + k * a1) / 5;
            alpha[6] = 0;
            alpha[7] = 255;
        }
        // The 16 three-bit indices cross byte boundaries (texel 5 uses bits 15 to 17), so all 48
        // bits are gathered into one integer first.
        std::uint64_t bits = 0;
        for (int k = 0; k < 6; ++k) bits |= std::uint64_t(block[2 + k]) << (8 * k);
        for (int i = 0; i < 16; ++i)
            texel[i] = (texel[i] & 0x00FFFFFFu) | (std::uint32_t(alpha[(bits >> (3 * i)) & 7]) << 24);
    }
    // In an image 5 wide, the block at bx = 4 writes only its first column. Without the clip the
    // rest would land in the next row or past the buffer, so img must have its size and pixels set
    // before the call.
    for (std::uint32_t y = 0; y < 4 && by + y < img.height; ++y)
        for (std::uint32_t x = 0; x < 4 && bx + x < img.width; ++x)
            img.pixels[std::size_t(by + y) * img.width + bx + x] = texel[y * 4 + x];
}

}  // namespace

bool decodeDds(const void* data, std::size_t size, sImage& out, std::string& error) {
    out = {};
    error.clear();
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The pixel data starts at byte 128, after the 4-byte signature and the 124-byte header, so
    // this one check covers every header read below.
    if (!p || size < 128 || detail::le32(p) != fourCC('D', 'D', 'S', ' ')) return fail(error, "truncated header");
    if (detail::le32(p + 4) != 124 || detail::le32(p + 76) != 32) return fail(error, "bad header");
    const std::uint32_t height = detail::le32(p + 12), width = detail::le32(p + 16);
    const std::uint32_t pfFlags = detail::le32(p + 80), code = detail::le32(p + 84), bits = detail::le32(p + 88);
    const std::uint32_t masks[4] = {detail::le32(p + 92), detail::le32(p + 96), detail::le32(p + 100),
                                    detail::le32(p + 104)};
    const std::uint32_t caps2 = detail::le32(p + 112);
    if (caps2 & (kCubeMap | kVolume)) return fail(error, "cube maps and volumes are not supported");
    if (!detail::checkImageSize(width, height, "DDS", error)) return false;
    const std::uint8_t* pixels = p + 128;
    const std::size_t available = size - 128;

    if (pfFlags & kFourCC) {
        unsigned kind;
        if (code == fourCC('D', 'X', 'T', '1'))
            kind = 1;
        else if (code == fourCC('D', 'X', 'T', '2') || code == fourCC('D', 'X', 'T', '3'))
            kind = 3;
        else if (code == fourCC('D', 'X', 'T', '4') || code == fourCC('D', 'X', 'T', '5'))
            kind = 5;
        else
            return fail(error, "unsupported compressed format");
        // Partial blocks at the right and bottom edges are stored whole, so the counts round up: a
        // width of 5 needs 2 blocks.
        const std::size_t bw = (std::size_t(width) + 3) / 4, bh = (std::size_t(height) + 3) / 4;
        const std::size_t blockBytes = kind == 1 ? 8 : 16;
        // Dividing counts the complete blocks present. Bytes beyond the top level are simply not
        // read.
        if (available / blockBytes < bw * bh) return fail(error, "truncated pixel data");
        try {
            out.pixels.assign(std::size_t(width) * height, 0);
        } catch (const std::bad_alloc&) {
            return fail(error, "out of memory");
        }
        out.width = width;
        out.height = height;
        for (std::size_t y = 0; y < bh; ++y)
            for (std::size_t x = 0; x < bw; ++x)
                decodeBlock(pixels + (y * bw + x) * blockBytes, kind, out, std::uint32_t(x * 4), std::uint32_t(y * 4));
        return true;
    }

    if (!(pfFlags & (kRgb | kLuminance | kAlpha))) return fail(error, "unsupported pixel format");
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return fail(error, "unsupported bit count");
    // Rows are read as packed without padding, so pixel i starts at i * bytes. The accepted bit
    // counts and the nonzero width keep pitch above 0 for the division below.
    const std::size_t bytes = bits / 8, pitch = std::size_t(width) * bytes;
    if (available / pitch < height) return fail(error, "truncated pixel data");
    try {
        out.pixels.resize(std::size_t(width) * height);
    } catch (const std::bad_alloc&) {
        return fail(error, "out of memory");
    }
    out.width = width;
    out.height = height;
    // Without either alpha flag the alpha mask is ignored and pixels come out opaque.
    const bool hasAlpha = (pfFlags & (kAlphaPixels | kAlpha)) != 0;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const std::uint8_t* s = pixels + i * bytes;
        std::uint32_t v = 0;
        // Builds the value from 1 to 4 little-endian bytes; a 32-bit read would run past the end
        // on the last pixel of narrower formats.
        for (std::size_t k = 0; k < bytes; ++k) v |= std::uint32_t(s[k]) << (8 * k);
        const std::uint32_t a = hasAlpha ? detail::maskedChannel(v, masks[3], 0xFF) : 0xFF;
        // Luminance is described by the first mask alone, and its value is copied to all three
        // colour channels. It is tested before RGB, so it wins if both flags are set.
        if (pfFlags & kLuminance) {
            const std::uint32_t l = detail::maskedChannel(v, masks[0], 0);
            out.pixels[i] = detail::argb(a, l, l, l);
        } else if (!(pfFlags & kRgb)) {  // alpha only
            out.pixels[i] = detail::argb(a, 0, 0, 0);
        } else {
            out.pixels[i] = detail::argb(a, detail::maskedChannel(v, masks[0], 0),
                                         detail::maskedChannel(v, masks[1], 0), detail::maskedChannel(v, masks[2], 0));
        }
    }
    return true;
}

}  // namespace platform::image
