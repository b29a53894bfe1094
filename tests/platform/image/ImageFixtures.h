/*
 * Builds complete image files in memory and returns each one as a byte vector. Most builders take
 * 32-bit pixels with alpha in the top byte, top row first; the PNG builder takes rows already
 * packed for the file, and the JPEG builder takes interleaved samples. The JNG builder encodes
 * colour, and optionally alpha, through the JPEG builder and wraps the results in PNG-style
 * chunks. Fields are appended strictly in file order, so moving a write shifts everything after
 * it. Pixel counts are not checked: the input must hold width × height pixels.
 */
#pragma once
// Small image files written on the fly: PNG and JPEG through libpng and
// libjpeg, JNG, TGA, BMP and DDS by hand. Shared by the decoder tests and the
// fuzz target's seed writer.
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qvtest::images {

using Bytes = std::vector<std::uint8_t>;

// Bits above the low sixteen are dropped: 0x12345 is written as 45 23.
inline void put16le(Bytes& b, unsigned v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void put32le(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline void put32be(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// ---------------------------------------------------------------- PNG

struct sPngSpec {
    std::uint32_t width = 0, height = 0;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    bool interlaced = false;
    // Needs height entries, each covering a full row rounded up to whole bytes: five 2-bit grey
    // samples take 2 bytes. Interlaced images use the same full rows, because libpng picks out the
    // passes itself.
    std::vector<Bytes> rows;  // packed samples as the file stores them
    std::vector<png_color> palette;
    // May be shorter than the palette; entries beyond its end count as opaque.
    Bytes paletteAlpha;                // tRNS for palettes
    bool hasTransparentColor = false;  // tRNS for grey and RGB
    png_color_16 transparentColor{};
};

// The spec must be one libpng accepts. With null error callbacks and no setjmp, a libpng error
// aborts the process instead of returning.
inline Bytes pngBytes(const sPngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
    if (spec.hasTransparentColor) png_set_tRNS(png, info, nullptr, 0, &spec.transparentColor);
    // Writes everything set on info so far, so the header, palette and transparency must be set
    // before this call to land ahead of the pixel data.
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // libpng wants non-const row pointers and spec is const, hence the copy. It must outlive
    // png_write_image, which walks the rows once per pass when interlaced.
    std::vector<Bytes> copy = spec.rows;
    for (auto& r : copy) rows.push_back(r.data());
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---------------------------------------------------------------- JPEG

// samples: width × height × components bytes (1: grey, 3: RGB).
inline Bytes jpegBytes(std::uint32_t width, std::uint32_t height, const Bytes& samples, int components,
                       int quality = 95, bool progressive = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // Must be in place before jpeg_create_compress, which can already report errors. The standard
    // handler exits the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from null makes jpeg_mem_dest allocate the buffer and grow it as needed. It then
    // belongs to this function.
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    // Has to precede jpeg_set_defaults, which derives the stored colour space and component count
    // from it.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    // Full-resolution chroma, so small coloured areas keep their colour.
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < height) {
        // libjpeg only reads the row, so casting away const is harmless. For a 4-pixel RGB image,
        // scanline 2 starts at byte 2 × 4 × 3 = 24. jpeg_write_scanlines advances next_scanline,
        // which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(&samples[std::size_t(c.next_scanline) * width * components]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // Valid only after jpeg_finish_compress, which flushes the last bytes and stores the final
    // pointer and size. Destroying the compressor does not release this buffer, so it is freed
    // separately.
    Bytes out(mem, mem + memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// RGB samples of ARGB pixels.
inline Bytes rgbSamples(const std::vector<std::uint32_t>& argb) {
    Bytes s;
    for (std::uint32_t p : argb) {
        s.push_back(std::uint8_t(p >> 16));
        s.push_back(std::uint8_t(p >> 8));
        s.push_back(std::uint8_t(p));
    }
    return s;
}

// ---------------------------------------------------------------- JNG

inline void pngChunk(Bytes& out, const char* type, const Bytes& body) {
    put32be(out, std::uint32_t(body.size()));
    // The checksum covers the type and body but not the length, so the start is taken after the
    // length is written.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32be(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

enum class eJngAlpha { None, Idat, Jdaa };

// A JNG of the given pixels. Alpha from the pixels' high bytes, stored as
// IDAT samples of `alphaDepth` bits (rows filtered with each PNG filter in
// turn) or as a greyscale JPEG (JDAA). Colour chunks split in two.
inline Bytes jngBytes(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& argb,
                      eJngAlpha alpha, int alphaDepth = 8, bool grey = false) {
    Bytes out = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes hdr;
    put32be(hdr, width);
    put32be(hdr, height);
    // Colour gives 10 and grey 8, plus 4 with alpha: colour with alpha is 14.
    const std::uint8_t colorType = std::uint8_t((grey ? 8 : 10) + (alpha == eJngAlpha::None ? 0 : 4));
    hdr.push_back(colorType);
    hdr.push_back(8);  // sample depth
    hdr.push_back(8);  // huffman
    hdr.push_back(0);  // sequential
    // JPEG alpha is stored at 8 bits whatever alphaDepth says; the next byte tells the reader
    // which alpha compression applies.
    hdr.push_back(std::uint8_t(alpha == eJngAlpha::None ? 0 : alpha == eJngAlpha::Jdaa ? 8 : alphaDepth));
    hdr.push_back(std::uint8_t(alpha == eJngAlpha::Jdaa ? 8 : 0));
    hdr.push_back(0);
    hdr.push_back(0);
    pngChunk(out, "JHDR", hdr);

    Bytes samples;
    if (grey) {
        // Grey is taken from the green byte alone, so the pixels should have equal channels.
        for (std::uint32_t p : argb) samples.push_back(std::uint8_t(p >> 8));
    } else {
        samples = rgbSamples(argb);
    }
    const Bytes jpeg = jpegBytes(width, height, samples, grey ? 1 : 3);
    // The cut falls at an arbitrary byte of the JPEG stream, so a reader has to join the chunk
    // bodies before decoding.
    const std::size_t half = jpeg.size() / 2;
    pngChunk(out, "JDAT", Bytes(jpeg.begin(), jpeg.begin() + long(half)));
    pngChunk(out, "JDAT", Bytes(jpeg.begin() + long(half), jpeg.end()));

    if (alpha == eJngAlpha::Jdaa) {
        Bytes a;
        for (std::uint32_t p : argb) a.push_back(std::uint8_t(p >> 24));
        pngChunk(out, "JDAA", jpegBytes(width, height, a, 1));
    } else if (alpha == eJngAlpha::Idat) {
        // Rows round up to whole bytes: 5 samples of 2 bits are 10 bits, so 2 bytes. bpp is the
        // filters' distance to the left neighbour, and stays 1 when several samples share a byte.
        const std::size_t rowBytes = (std::size_t(width) * alphaDepth + 7) / 8, bpp = alphaDepth == 16 ? 2 : 1;
        Bytes raw, filtered;
        std::vector<Bytes> rows;
        const unsigned maxValue = alphaDepth >= 8 ? 255 : (1u << alphaDepth) - 1;
        for (std::uint32_t y = 0; y < height; ++y) {
            Bytes row(rowBytes, 0);
            for (std::uint32_t x = 0; x < width; ++x) {
                const unsigned a8 = argb[y * width + x] >> 24;
                if (alphaDepth == 16) {
                    row[2 * x] = std::uint8_t(a8);
                    row[2 * x + 1] = std::uint8_t(a8 ^ 0x5A);  // low byte: ignored
                } else if (alphaDepth == 8) {
                    row[x] = std::uint8_t(a8);
                } else {
                    // Scaling truncates: at 4 bits, 128 becomes 128 × 15 / 255 = 7, and at 1 bit
                    // only 255 gives 1.
                    const unsigned v = a8 * maxValue / 255;
                    const std::size_t bit = std::size_t(x) * alphaDepth;
                    // The leftmost sample takes the highest bits: at depth 2, x = 1 shifts by 8 -
                    // 2 - 2 = 4. The OR relies on the row starting zeroed, and depths 1, 2 and 4
                    // keep a sample within one byte.
                    row[bit / 8] |= std::uint8_t(v << (8 - alphaDepth - bit % 8));
                }
            }
            rows.push_back(row);
        }
        // Filtering predicts from the unfiltered rows, so they are all built first. Neighbours
        // outside the image count as 0. At least five rows are needed to use every filter.
        for (std::uint32_t y = 0; y < height; ++y) {
            const int filter = int(y % 5);
            filtered.push_back(std::uint8_t(filter));
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const int a = i >= bpp ? rows[y][i - bpp] : 0, b = y ? rows[y - 1][i] : 0,
                          c = (y && i >= bpp) ? rows[y - 1][i - bpp] : 0;
                int pred = 0;
                if (filter == 1) pred = a;
                if (filter == 2) pred = b;
                if (filter == 3) pred = (a + b) / 2;
                if (filter == 4) {
                    // Paeth picks the neighbour closest to a + b - c. With a = 10, b = 20, c = 12,
                    // p is 18 and the distances are 8, 2 and 6, so b wins. Ties must go to a, then
                    // b, or the reader's prediction differs.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                }
                // The difference wraps modulo 256: 5 - 10 is stored as 251, and adding 10 back
                // gives 5.
                filtered.push_back(std::uint8_t(rows[y][i] - pred));
            }
        }
        // compressBound gives the worst-case size; compress2 replaces len with the real one, and
        // the buffer is trimmed to it.
        uLongf len = compressBound(uLong(filtered.size()));
        Bytes z(len);
        compress2(z.data(), &len, filtered.data(), uLong(filtered.size()), 9);
        z.resize(len);
        pngChunk(out, "IDAT", z);
    }
    pngChunk(out, "IEND", {});
    return out;
}

// ---------------------------------------------------------------- TGA

// Pixels top row first; depth 16, 24 or 32; rle packs runs of equal pixels.
inline Bytes tgaBytes(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& argb, int depth,
                      bool rle, bool topFirst, bool rightFirst = false, int alphaBits = -1) {
    Bytes out = {0, 0, std::uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0};
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, width);
    put16le(out, height);
    out.push_back(std::uint8_t(depth));
    // A negative value picks the usual count for the depth. An explicit count changes only the
    // descriptor, not the stored pixels.
    if (alphaBits < 0) alphaBits = depth == 32 ? 8 : depth == 16 ? 1 : 0;
    out.push_back(std::uint8_t(alphaBits | (topFirst ? 0x20 : 0) | (rightFirst ? 0x10 : 0)));
    std::vector<Bytes> px;
    for (std::uint32_t sy = 0; sy < height; ++sy)
        for (std::uint32_t sx = 0; sx < width; ++sx) {
            // Maps a storage position back to the source pixel: in a bottom-first image of height
            // 3, stored row 0 is source row 2.
            const std::uint32_t y = topFirst ? sy : height - 1 - sy, x = rightFirst ? width - 1 - sx : sx;
            const std::uint32_t p = argb[y * width + x];
            Bytes b;
            if (depth == 32)
                b = {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16), std::uint8_t(p >> 24)};
            else if (depth == 24)
                b = {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)};
            else {
                // Keeps the top alpha bit and the top five bits of each channel: 0xFF8040FF
                // becomes 0xC11F, stored as 1F C1.
                const unsigned v = ((p >> 31) << 15) | (((p >> 19) & 31) << 10) | (((p >> 11) & 31) << 5) |
                                   ((p >> 3) & 31);
                b = {std::uint8_t(v), std::uint8_t(v >> 8)};
            }
            px.push_back(b);
        }
    if (!rle) {
        for (const auto& b : px) out.insert(out.end(), b.begin(), b.end());
        return out;
    }
    // Packets are cut from one list of pixels in storage order, so they may cross row ends. Each
    // holds at most 128 pixels, as the count less one has seven bits.
    for (std::size_t i = 0; i < px.size();) {
        std::size_t run = 1;
        while (i + run < px.size() && run < 128 && px[i + run] == px[i]) ++run;
        if (run > 1) {
            out.push_back(std::uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), px[i].begin(), px[i].end());
            i += run;
        } else {
            std::size_t raw = 1;
            // Stops before a pixel that equals its successor, leaving that run for the next
            // packet. A B C C C gives header 0x01 with A B, then 0x82 with C.
            while (i + raw < px.size() && raw < 128 && !(i + raw + 1 < px.size() && px[i + raw] == px[i + raw + 1]))
                ++raw;
            out.push_back(std::uint8_t(raw - 1));
            for (std::size_t k = 0; k < raw; ++k) out.insert(out.end(), px[i + k].begin(), px[i + k].end());
            i += raw;
        }
    }
    return out;
}

// ---------------------------------------------------------------- BMP

// bits 8 (palette = the distinct colours, in order), 24, 32 (BI_RGB), or
// 32 with an alpha bit field (v5 header) when alphaMask.
inline Bytes bmpBytes(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& argb, int bits,
                      bool topDown = false, bool alphaMask = false) {
    std::vector<std::uint32_t> palette;
    if (bits == 8)
        for (std::uint32_t p : argb) {
            bool found = false;
            // Alpha is forced opaque, so pixels differing only in alpha share an entry. Indices
            // are one byte, so the image may have at most 256 distinct colours.
            for (std::uint32_t q : palette) found |= q == (p | 0xFF000000u);
            if (!found) palette.push_back(p | 0xFF000000u);
        }
    const std::uint32_t headerSize = alphaMask ? 124 : 40;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, giving a stride of 16.
    const std::uint32_t stride = (width * bits + 31) / 32 * 4;
    const std::uint32_t offBits = 14 + headerSize + std::uint32_t(palette.size()) * 4;
    Bytes out = {'B', 'M'};
    put32le(out, offBits + stride * height);
    put32le(out, 0);
    put32le(out, offBits);
    put32le(out, headerSize);
    put32le(out, width);
    // A negative height tells the reader that the top row comes first.
    put32le(out, topDown ? std::uint32_t(-std::int32_t(height)) : height);
    put16le(out, 1);
    put16le(out, unsigned(bits));
    put32le(out, alphaMask ? 3 : 0);
    put32le(out, stride * height);
    put32le(out, 2835);
    put32le(out, 2835);
    put32le(out, std::uint32_t(palette.size()));
    put32le(out, 0);
    if (alphaMask) {
        put32le(out, 0x00FF0000);
        put32le(out, 0x0000FF00);
        put32le(out, 0x000000FF);
        put32le(out, 0xFF000000);
        // Fills the rest of the longer header with zeros, from 70 bytes up to 138, so the pixels
        // start at offBits.
        out.resize(14 + headerSize, 0);
    }
    for (std::uint32_t p : palette) put32le(out, p & 0x00FFFFFFu);
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint32_t y = topDown ? r : height - 1 - r;
        Bytes row;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = argb[y * width + x];
            if (bits == 8) {
                // The search ends because the first pass entered every pixel's colour with the
                // same forced alpha.
                std::uint8_t index = 0;
                while (palette[index] != (p | 0xFF000000u)) ++index;
                row.push_back(index);
            } else if (bits == 24) {
                row.insert(row.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)});
            } else {
                put32le(row, p);
            }
        }
        row.resize(stride, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// ---------------------------------------------------------------- DDS

constexpr std::uint32_t kDdsAlphaPixels = 0x1, kDdsAlpha = 0x2, kDdsFourCC = 0x4, kDdsRgb = 0x40,
                        kDdsLuminance = 0x20000;

// Returns 128 bytes, the 4-byte magic and a 124-byte header; pixel or block data is appended right
// after it.
inline Bytes ddsHeader(std::uint32_t width, std::uint32_t height, std::uint32_t pfFlags, const char* fourCC,
                       std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    Bytes out = {'D', 'D', 'S', ' '};
    put32le(out, 124);
    put32le(out, 0x1007);  // caps, height, width, pixel format
    put32le(out, height);
    put32le(out, width);
    put32le(out, 0);
    put32le(out, 0);
    put32le(out, 1);
    for (int i = 0; i < 11; ++i) put32le(out, 0);
    put32le(out, 32);
    put32le(out, pfFlags);
    // Packed so that the little-endian write puts the characters out in order; null stores 0.
    put32le(out, fourCC ? std::uint32_t(std::uint8_t(fourCC[0])) | (std::uint32_t(std::uint8_t(fourCC[1])) << 8) |
                              (std::uint32_t(std::uint8_t(fourCC[2])) << 16) |
                              (std::uint32_t(std::uint8_t(fourCC[3])) << 24)
                        : 0);
    put32le(out, bits);
    put32le(out, r);
    put32le(out, g);
    put32le(out, b);
    put32le(out, a);
    put32le(out, 0x1000);
    for (int i = 0; i < 4; ++i) put32le(out, 0);
    return out;
}

// Uncompressed A8R8G8B8 (or X8R8G8B8 without alpha) of the pixels.
inline Bytes ddsArgb(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& argb,
                     bool alpha = true) {
    // Without alpha the flag and mask are cleared, but the pixels' high bytes are still written as
    // given.
    Bytes out = ddsHeader(width, height, kDdsRgb | (alpha ? kDdsAlphaPixels : 0), nullptr, 32, 0x00FF0000, 0x0000FF00,
                          0x000000FF, alpha ? 0xFF000000u : 0);
    for (std::uint32_t p : argb) put32le(out, p);
    return out;
}

}  // namespace qvtest::images
