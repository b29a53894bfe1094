/*
 * Turns a bottom-up bitmap into a JPEG in memory through libjpeg and, when asked, writes it to a
 * file descriptor. writeJpeg calls encodeJpeg, which rejects bad headers and short buffers first;
 * compress and convertRow rely on those checks and repeat none of them. Rows are taken from the
 * end of the bitmap, converted to RGB and handed over one at a time. A libjpeg error jumps back
 * into compress, which turns it into false and a text.
 */
#include "platform/jpeg/JpegWriter.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <jpeglib.h>
#include <unistd.h>

#include "platform/Owner.h"

namespace platform {

namespace {

// mgr has to stay the first member: libjpeg knows only its address, and onError casts that back to
// the whole struct to reach jump and message.
struct sErrorManager {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default handler exits the process: jump back instead.
void onError(j_common_ptr c) {
    auto* e = reinterpret_cast<sErrorManager*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Replaces the default that prints to standard error, so libjpeg's warnings are dropped.
void onMessage(j_common_ptr) {}

// 5-bit channel to 8 bits: 0 stays 0, 31 becomes 255, the rest 8v + 8.
inline JSAMPLE widen5(unsigned v) { return static_cast<JSAMPLE>(v == 0 ? 0 : v == 31 ? 255 : 8 * v + 8); }

// Reads exactly width pixels and leaves the row's padding alone. dst needs room for 3 * width
// samples, in red, green, blue order.
void convertRow(const std::uint8_t* src, int width, int bitCount, JSAMPLE* dst) {
    switch (bitCount) {
        case 16:
            for (int x = 0; x < width; ++x, src += 2) {
                // Low byte first: the bytes 00 7C give 0x7C00, so red is 31 and becomes 255, while
                // green and blue are 0.
                const unsigned p = static_cast<unsigned>(src[0]) | static_cast<unsigned>(src[1]) << 8;
                *dst++ = widen5((p >> 10) & 31);
                *dst++ = widen5((p >> 5) & 31);
                *dst++ = widen5(p & 31);
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x, src += 3) {
                *dst++ = src[2];
                *dst++ = src[1];
                *dst++ = src[0];
            }
            break;
        default:  // 32
            for (int x = 0; x < width; ++x, src += 4) {
                *dst++ = src[2];
                *dst++ = src[1];
                *dst++ = src[0];
            }
            break;
    }
}

// Plain C flow only between setjmp and longjmp: nothing here owns a
// destructor. *buffer is malloc'ed by libjpeg and belongs to the caller, on
// failure too.
bool compress(const sBitmapHeader& h, const std::uint8_t* bits, std::size_t stride, int quality, unsigned char** buffer,
              unsigned long* size, char* message) {
    jpeg_compress_struct cinfo;
    sErrorManager err;
    // jpeg_std_error fills in the whole table, so the two handlers must be replaced after it.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    err.mgr.output_message = onMessage;
    // Returns 0 when first called and 1 when onError jumps here. The text is copied out because
    // err ends with this call; message must hold JMSG_LENGTH_MAX characters.
    if (setjmp(err.jump)) {
        std::memcpy(message, err.message, sizeof err.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(h.width);
    cinfo.image_height = static_cast<JDIMENSION>(h.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, which must be set before, and they reset the quality,
    // which must be set after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The row comes from the library's own pool, so destroying cinfo frees it even after a jump.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(h.width) * 3, 1);
    while (cinfo.next_scanline < cinfo.image_height) {
        // JPEG wants the top row first, the bitmap holds it last: with height 3, scanline 0 reads
        // row 2 and scanline 2 reads row 0. jpeg_write_scanlines advances next_scanline.
        const std::size_t source = static_cast<std::size_t>(h.height) - 1 - cinfo.next_scanline;
        convertRow(bits + source * stride, h.width, h.bitCount, row[0]);
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

std::size_t jpegSourceStride(const sBitmapHeader& header) {
    if (header.width <= 0) return 0;
    const std::size_t w = static_cast<std::size_t>(header.width);
    switch (header.bitCount) {
        // Width 3 is padded to 4 pixels, 8 bytes.
        case 16: return (w + (w & 1)) * 2;  // an even number of pixels
        // Width 5 takes 15 bytes, rounded up to 16.
        case 24: return (w * 3 + 3) & ~std::size_t{3};
        case 32: return w * 4;
        default: return 0;
    }
}

bool encodeJpeg(const sBitmapHeader* header, const void* bits, std::size_t bitsSize, unsigned quality,
                std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    error.clear();
    if (!header || quality > kJpegMaxQuality) {
        error = kJpegInvalidInput;
        return false;
    }
    if (header->bitCount != 16 && header->bitCount != 24 && header->bitCount != 32) {
        error = kJpegInvalidBitCount;
        return false;
    }
    const std::size_t stride = jpegSourceStride(*header);
    // A zero stride can only mean a bad width here, and testing it first keeps the division valid.
    // Dividing avoids an overflow of stride * height: with stride 8 and height 3, 23 bytes give 2
    // rows and fail, 24 pass.
    if (stride == 0 || header->height <= 0 || !bits || bitsSize / stride < static_cast<std::size_t>(header->height)) {
        error = kJpegInvalidInput;
        return false;
    }
    // The library allocates the output with malloc; it is ours to free.
    gsl::owner<unsigned char*> buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = compress(*header, static_cast<const std::uint8_t*>(bits), stride, static_cast<int>(quality),
                             &buffer, &size, message);
    if (ok) {
        try {
            // Growing the vector can throw, and the plain pointer has no destructor to free the
            // buffer.
            out.assign(buffer, buffer + size);
        } catch (...) {
            std::free(buffer);
            throw;
        }
    } else {
        error = message[0] ? message : kJpegInvalidInput;
    }
    std::free(buffer);
    return ok;
}

// Encoding ends before the first write, so a rejected bitmap leaves fd untouched; a failed write
// may leave part of the data there. fd stays open either way.
bool writeJpeg(int fd, const sBitmapHeader* header, const void* bits, std::size_t bitsSize, unsigned quality,
               std::string& error) {
    std::vector<std::uint8_t> data;
    if (!encodeJpeg(header, bits, bitsSize, quality, data, error)) return false;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::string("Cannot write: ") +
                    (n < 0 ? std::error_code(errno, std::generic_category()).message() : "nothing written");
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
