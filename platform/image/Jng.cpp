// JNG: a JPEG colour stream (JDAT chunks) with an optional alpha channel,
// either PNG-style deflated and filtered samples (IDAT) or a greyscale JPEG
// stream (JDAA), in PNG's chunk structure.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/image/ImageInternal.h"

namespace platform::image {

namespace {

using detail::be32;

// Writes the prefixed message and returns false, so a caller can set the error and leave with one
// return statement.
bool fail(std::string& error, const char* text) {
    error = std::string("JNG: ") + text;
    return false;
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. Ties go to
// a, then b, then c, and this order must match the encoder's or the later bytes of the image
// drift. With a=10, b=20, c=15 the estimate is 15, the distances are 5, 5 and 0, and c is
// returned.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Inflates exactly `expected` bytes of filtered rows.
bool inflateAll(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, std::size_t expected,
                std::string& error) {
    // The buffer has its final size up front, so zlib can't write past it whatever the stream
    // claims to hold. Bytes beyond `expected` are left undecoded.
    out.assign(expected, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fail(error, "cannot inflate alpha");
    // zlib's input pointer is not const in its default build, but inflate only reads through it,
    // so the cast changes nothing in the chunk data.
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(expected);
    int r = Z_OK;
    while (r == Z_OK && z.avail_out > 0) r = inflate(&z, Z_NO_FLUSH);
    // Measured before inflateEnd, from the room left over. Input that runs dry makes the next
    // inflate call return Z_BUF_ERROR and is reported as corrupt, while a stream that ends
    // properly but early gives Z_STREAM_END and is caught by the count below.
    const std::size_t produced = expected - z.avail_out;
    inflateEnd(&z);
    if (r != Z_OK && r != Z_STREAM_END && !(r == Z_BUF_ERROR && produced == expected))
        return fail(error, "corrupt alpha data");
    if (produced != expected) return fail(error, "alpha data too short");
    return true;
}

// Undoes the PNG row filters in place; returns the samples of each row.
bool unfilter(std::vector<std::uint8_t>& data, std::size_t rowBytes, std::uint32_t rows, std::size_t bpp,
              std::string& error) {
    // Each row is stored as one filter byte followed by rowBytes of samples, so the caller must
    // size `data` as rows * (rowBytes + 1). The filter bytes stay where they are, and later
    // readers have to step over them.
    const std::size_t stride = rowBytes + 1;
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = &data[y * stride + 1];
        // Rows are restored top to bottom, so the previous row already holds final samples when
        // this one refers to it. The first row has none and uses zeros instead.
        const std::uint8_t* prev = y ? &data[(y - 1) * stride + 1] : nullptr;
        const std::uint8_t filter = data[y * stride];
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Neighbours outside the image count as 0. The left neighbour is one whole sample
            // back, bpp bytes, and was restored earlier in this same loop, so i must run upwards.
            const int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0,
                      c = (prev && i >= bpp) ? prev[i - bpp] : 0;
            int add = 0;
            switch (filter) {
                case 0: break;
                case 1: add = a; break;
                case 2: add = b; break;
                // The sum is taken in int, so it keeps its ninth bit: 200 and 100 average to 150,
                // not to half of a wrapped 44.
                case 3: add = (a + b) / 2; break;
                case 4: add = paeth(a, b, c); break;
                default: return fail(error, "unknown alpha filter");
            }
            // Addition is modulo 256, as the filters need: a stored 200 plus a predicted 100 gives
            // 44.
            row[i] = std::uint8_t(row[i] + add);
        }
    }
    return true;
}

}  // namespace

// Walks the chunks first and only collects their bytes, then decodes colour, then merges alpha
// into the top byte of each pixel. On failure `out` is left empty and `error` is set.
bool decodeJng(const void* data, std::size_t size, sImage& out, std::string& error) {
    out = {};
    error.clear();
    const auto* p = static_cast<const std::uint8_t*>(data);
    static const std::uint8_t kSig[8] = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!p || size < 8 || std::memcmp(p, kSig, 8) != 0) return fail(error, "not a JNG file");

    std::uint32_t width = 0, height = 0;
    std::uint8_t colorType = 0, alphaDepth = 0, alphaCompression = 0;
    bool header = false, ended = false;
    // A stream may be cut between chunks at any byte, so the pieces of each kind are joined here
    // and decoded only once IEND is reached.
    std::vector<std::uint8_t> jdat, idat, jdaa;
    try {
        std::size_t at = 8;
        while (!ended) {
            // Twelve bytes are the length, type and checksum around a chunk body. `at` never
            // passes `size`, so the subtraction can't wrap; data that ends without IEND stops
            // here.
            if (size - at < 12) return fail(error, "truncated data");
            const std::uint32_t length = be32(p + at);
            // Compares the length with what remains instead of adding it to `at`, so a huge length
            // can't overflow the sum.
            if (length > size - at - 12) return fail(error, "truncated data");
            const std::uint8_t* type = p + at + 4;
            const std::uint8_t* body = p + at + 8;
            const std::uint32_t crc = be32(body + length);
            // The checksum covers the four type bytes and the body but not the length field, hence
            // length + 4 starting at `type`.
            if (crc32(crc32(0L, Z_NULL, 0), type, length + 4) != crc) return fail(error, "chunk checksum mismatch");
            const std::string name(reinterpret_cast<const char*>(type), 4);
            // Advances before the chunk is handled, so the `continue` after the header is already
            // at the next chunk. A 16-byte header body moves `at` from 8 to 36.
            at += std::size_t(length) + 12;

            if (!header) {
                if (name != "JHDR" || length != 16) return fail(error, "missing header");
                header = true;
                width = be32(body);
                height = be32(body + 4);
                colorType = body[8];
                const std::uint8_t depth = body[9], compression = body[10], interlace = body[11];
                alphaDepth = body[12];
                alphaCompression = body[13];
                const std::uint8_t alphaFilter = body[14], alphaInterlace = body[15];
                if (!detail::checkImageSize(width, height, "JNG", error)) return false;
                if (colorType != 8 && colorType != 10 && colorType != 12 && colorType != 14)
                    return fail(error, "unknown colour type");
                if (depth != 8) return fail(error, "only 8-bit samples are supported");
                if (compression != 8 || (interlace != 0 && interlace != 8)) return fail(error, "bad header");
                // From here on, 12 and above means an alpha channel must follow; the same
                // threshold decides the early return after the colour decode.
                const bool hasAlpha = colorType >= 12;
                if (!hasAlpha && alphaDepth != 0) return fail(error, "bad header");
                if (hasAlpha) {
                    // Compression 0 selects IDAT samples of 1 to 16 bits, 8 selects the JDAA
                    // stream, which is accepted with 8-bit samples only. The pixel code later
                    // relies on these combinations having been ruled out here.
                    if (alphaCompression == 0) {
                        if (alphaDepth != 1 && alphaDepth != 2 && alphaDepth != 4 && alphaDepth != 8 &&
                            alphaDepth != 16)
                            return fail(error, "bad alpha depth");
                    } else if (alphaCompression != 8 || alphaDepth != 8) {
                        return fail(error, "bad alpha compression");
                    }
                    if (alphaFilter != 0 || alphaInterlace != 0) return fail(error, "bad header");
                }
                continue;
            }
            if (name == "JDAT")
                jdat.insert(jdat.end(), body, body + length);
            else if (name == "IDAT")
                idat.insert(idat.end(), body, body + length);
            else if (name == "JDAA")
                jdaa.insert(jdaa.end(), body, body + length);
            else if (name == "IEND")
                ended = true;
            else if (name == "JHDR")
                return fail(error, "second header");
            else if (name != "JSEP" && (type[0] & 0x20) == 0)
                return fail(error, "unknown critical chunk");
        }
        if (jdat.empty()) return fail(error, "no image data");

        std::vector<std::uint8_t> gray;
        // Fills `out` with colour; `gray` stays empty in this call and is reused for a JPEG alpha
        // stream below.
        if (!detail::decodeJpegStream(jdat.data(), jdat.size(), false, out, gray, "JNG", error)) return false;
        // The header's size drives the alpha buffers, so it must equal the decoded size before
        // pixels and alpha are indexed together.
        if (out.width != width || out.height != height) {
            out = {};
            return fail(error, "image size differs from the header");
        }
        if (colorType < 12) return true;

        // Clears the colour already decoded, so no half-finished image is returned. A null text
        // keeps the message that a helper has already written.
        auto bad = [&](const char* text) {
            out = {};
            return text ? fail(error, text) : false;
        };
        std::vector<std::uint8_t> alpha(std::size_t(width) * height);
        if (alphaCompression == 8) {
            // Receives just the alpha stream's width and height; its samples go to `gray`.
            sImage unused;
            if (jdaa.empty()) return bad("missing alpha");
            if (!detail::decodeJpegStream(jdaa.data(), jdaa.size(), true, unused, gray, "JNG", error))
                return bad(nullptr);
            if (unused.width != width || unused.height != height) return bad("alpha size differs from the header");
            alpha = gray;
        } else {
            if (idat.empty()) return bad("missing alpha");
            // Rounds up to whole bytes, as each row starts on a byte boundary: 10 samples of 1 bit
            // take 2 bytes.
            const std::size_t rowBytes = (std::size_t(width) * alphaDepth + 7) / 8;
            std::vector<std::uint8_t> rows;
            if (!inflateAll(idat, rows, (rowBytes + 1) * height, error) ||
                !unfilter(rows, rowBytes, height, alphaDepth == 16 ? 2 : 1, error))
                return bad(nullptr);
            const unsigned maxValue = alphaDepth >= 8 ? 255 : (1u << alphaDepth) - 1;
            for (std::uint32_t y = 0; y < height; ++y) {
                const std::uint8_t* row = &rows[y * (rowBytes + 1) + 1];
                for (std::uint32_t x = 0; x < width; ++x) {
                    unsigned v;
                    if (alphaDepth == 16)
                        v = row[2 * x];  // high byte
                    else if (alphaDepth == 8)
                        v = row[x];
                    else {
                        const std::size_t bit = std::size_t(x) * alphaDepth;
                        // Samples are packed from the high bit down. At depth 2, x=5 starts at bit
                        // 10, which is byte 1 shifted right by 4.
                        v = (row[bit / 8] >> (8 - alphaDepth - bit % 8)) & maxValue;
                        // Stretches the range so the largest sample becomes fully opaque: at depth
                        // 4, 9 becomes 9 * 255 / 15 = 153.
                        v = v * 255 / maxValue;
                    }
                    alpha[std::size_t(y) * width + x] = std::uint8_t(v);
                }
            }
        }
        // Both arrays hold width * height entries in the same row order, so one index serves both.
        // The alpha byte left by the colour decode is masked off first.
        for (std::size_t i = 0; i < out.pixels.size(); ++i)
            out.pixels[i] = (out.pixels[i] & 0x00FFFFFFu) | (std::uint32_t(alpha[i]) << 24);
        return true;
    } catch (const std::bad_alloc&) {
        out = {};
        return fail(error, "out of memory");
    }
}

}  // namespace platform::image
