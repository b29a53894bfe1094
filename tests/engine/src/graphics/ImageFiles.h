/*
 * Builds complete image files in memory, as byte strings, from packed ARGB pixels. The put helpers
 * append integers in a fixed byte order to a growing string, and each format function writes its
 * header fields in file order, then the pixels. PNG and JNG share the length, name, body and
 * checksum framing, and JNG takes its image data from the JPEG function. Nothing is kept between
 * calls. The caller passes at least w * h pixels, since they are read as argb[y * w + x] without a
 * range check.
 */
#pragma once
// Small image files written by hand for the texture tests: PNG (RGBA, stored
// deflate blocks), JNG and JPEG (through the platform's JPEG writer), TGA,
// BMP and uncompressed DDS. Pixels are packed ARGB, top row first.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/jpeg/JpegWriter.h"

namespace qvtest::files {

using Pixels = std::vector<std::uint32_t>;

inline void put16le(std::string& b, unsigned v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
inline void put32le(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}
inline void put32be(std::string& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b += char((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t crc32(const std::string& data) {
    std::uint32_t c = 0xFFFFFFFFu;
    // Read as unsigned, because a plain char of 0x80 or more could be sign-extended and flip the
    // upper bits of the sum.
    for (unsigned char byte : data) {
        c ^= byte;
        // The bracket 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline std::uint32_t adler32(const std::string& data) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        // Reducing at each byte keeps both sums below 65521, so they can't overflow and each fits
        // its 16-bit half. The single byte 'a' (97) gives a = 98, b = 98 and the result
        // 0x00620062.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

inline void chunk(std::string& out, const char* name, const std::string& body) {
    put32be(out, std::uint32_t(body.size()));
    // The length written before this counts the body alone, while the checksum covers name and
    // body. An empty body, as in IEND, therefore still gets a checksum of its name. The name must
    // have at least four characters.
    const std::string typed = std::string(name, 4) + body;
    out += typed;
    put32be(out, crc32(typed));
}

// RGBA, 8 bits per sample, filter 0, one stored deflate block per 65535 bytes.
inline std::string png(std::uint32_t w, std::uint32_t h, const Pixels& argb) {
    std::string raw;
    for (std::uint32_t y = 0; y < h; ++y) {
        raw += '\0';
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = argb[y * w + x];
            raw += char((p >> 16) & 0xFF);
            raw += char((p >> 8) & 0xFF);
            raw += char(p & 0xFF);
            raw += char(p >> 24);
        }
    }
    std::string z = "\x78\x01";
    // A stored block's length field has 16 bits, hence the step of 65535. With 70000 raw bytes
    // this gives blocks of 65535 and 4465. The at == 0 test still writes one block for an empty
    // image.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z += char(at + n >= raw.size() ? 1 : 0);
        put16le(z, unsigned(n));
        // Deflate wants the length repeated as its complement: 18 (0x0012) is followed by 0xFFED.
        put16le(z, unsigned(~n & 0xFFFF));
        z += raw.substr(at, n);
        if (raw.empty()) break;
    }
    put32be(z, adler32(raw));
    std::string out = "\x89PNG\r\n\x1A\n";
    std::string ihdr;
    put32be(ihdr, w);
    put32be(ihdr, h);
    // The explicit length is needed, as the string would otherwise end at the first zero byte.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

// Baseline JPEG of the colours (alpha is not kept).
inline std::string jpeg(std::uint32_t w, std::uint32_t h, const Pixels& argb) {
    platform::sBitmapHeader header;
    header.width = std::int32_t(w);
    header.height = std::int32_t(h);
    header.bitCount = 32;
    std::vector<std::uint8_t> bits;
    for (std::uint32_t row = 0; row < h; ++row) {  // bottom-up
        const std::uint32_t y = h - 1 - row;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = argb[y * w + x];
            bits.push_back(std::uint8_t(p));
            bits.push_back(std::uint8_t(p >> 8));
            bits.push_back(std::uint8_t(p >> 16));
            bits.push_back(0);
        }
    }
    std::vector<std::uint8_t> out;
    std::string error;
    platform::encodeJpeg(&header, bits.data(), bits.size(), 100, out, error);
    return std::string(out.begin(), out.end());
}

// Colour JNG without alpha.
inline std::string jng(std::uint32_t w, std::uint32_t h, const Pixels& argb) {
    std::string out = "\x8BJNG\r\n\x1A\n";
    std::string hdr;
    put32be(hdr, w);
    put32be(hdr, h);
    hdr += std::string("\x0A\x08\x08\x00\x00\x00\x00\x00", 8);
    chunk(out, "JHDR", hdr);
    chunk(out, "JDAT", jpeg(w, h, argb));
    chunk(out, "IEND", "");
    return out;
}

// True-colour TGA, 32 bits; topDown sets the origin bit.
inline std::string tga(std::uint32_t w, std::uint32_t h, const Pixels& argb, bool topDown) {
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(w & 0xFF);
    out[13] = char(w >> 8);
    out[14] = char(h & 0xFF);
    out[15] = char(h >> 8);
    out[16] = 32;
    // Bit 0x20 marks the top-left origin, and the 8 in both values is the number of alpha bits per
    // pixel.
    out[17] = char(topDown ? 0x28 : 0x08);
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::uint32_t y = topDown ? row : h - 1 - row;
        for (std::uint32_t x = 0; x < w; ++x) put32le(out, argb[y * w + x]);
    }
    return out;
}

// 24-bit BMP, bottom-up rows padded to 4 bytes (a negative height: top-down).
inline std::string bmp(std::uint32_t w, std::uint32_t h, const Pixels& argb, bool topDown) {
    // Rounds the row up to a multiple of 4: w = 3 gives 9 bytes and a stride of 12, w = 4 stays at
    // 12.
    const std::uint32_t stride = (w * 3 + 3) & ~3u;
    std::string out = "BM";
    put32le(out, 54 + stride * h);
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, w);
    put32le(out, topDown ? std::uint32_t(-std::int32_t(h)) : h);
    put16le(out, 1);
    put16le(out, 24);
    put32le(out, 0);
    put32le(out, stride * h);
    put32le(out, 2835);
    put32le(out, 2835);
    put32le(out, 0);
    put32le(out, 0);
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::uint32_t y = topDown ? row : h - 1 - row;
        std::string line;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = argb[y * w + x];
            line += char(p & 0xFF);
            line += char((p >> 8) & 0xFF);
            line += char((p >> 16) & 0xFF);
        }
        line.resize(stride, '\0');
        out += line;
    }
    return out;
}

// Uncompressed 32-bit A8R8G8B8 DDS.
inline std::string dds(std::uint32_t w, std::uint32_t h, const Pixels& argb) {
    std::string out = "DDS ";
    put32le(out, 124);
    put32le(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8);  // caps, height, width, pixel format, pitch
    put32le(out, h);
    put32le(out, w);
    put32le(out, w * 4);
    put32le(out, 0);
    put32le(out, 0);
    for (int i = 0; i < 11; ++i) put32le(out, 0);
    put32le(out, 32);
    put32le(out, 0x41);  // RGB with alpha
    put32le(out, 0);
    put32le(out, 32);
    put32le(out, 0x00FF0000);
    put32le(out, 0x0000FF00);
    put32le(out, 0x000000FF);
    put32le(out, 0xFF000000);
    put32le(out, 0x1000);
    for (int i = 0; i < 4; ++i) put32le(out, 0);
    // Rows need no padding at four bytes per pixel, and the masks above match the packed layout,
    // so the words go out unchanged. The amount written follows argb.size(), not w * h.
    for (std::uint32_t p : argb) put32le(out, p);
    return out;
}

}  // namespace qvtest::files
