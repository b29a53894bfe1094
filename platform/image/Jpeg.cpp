/*
 * Decodes a JPEG held in memory to 32-bit pixels or to 8-bit grey samples. decodeJpegStream sets
 * up the error handlers and hands the work to readJpeg, which reports a step code; fatal library
 * errors come back there through longjmp. Control then returns to decodeJpegStream, which destroys
 * the decoder, words the error and empties the outputs on failure. The JNG decoder calls it for
 * both of its streams, and decodeJpeg is the plain colour entry.
 */
#include <cstdio>  // libjpeg's header needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <new>

#include "platform/image/ImageInternal.h"

namespace platform::image {

namespace {

// `mgr` must stay the first member: libjpeg knows just a pointer to it, and jpegErrorExit casts
// that pointer back to the whole struct.
struct sJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires this handler not to return, and its default one ends the process. The text is
// formatted before the jump, while the error's parameters are still in place.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<sJpegError*>(cinfo->err);
    cinfo->err->format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings are quiet, except running out of data: libjpeg would pad the
// missing rows with grey and report success.
void jpegEmit(j_common_ptr cinfo, int level) {
    // Negative levels are warnings, the rest trace messages. Raising the end-of-data warning to an
    // error turns a cut-off file into a failure.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(cinfo);
}

// Stops the library from printing to stderr.
void jpegOutput(j_common_ptr) {}

enum eJpegStep { kJpegOk, kJpegFailed, kJpegTooLarge, kJpegCmyk, kJpegTruncated, kJpegNoMemory };

struct sJpegSink {
    bool gray;
    sImage* out;
    std::vector<std::uint8_t>* grayPixels;
};

// Allocation outside the function that calls setjmp keeps its locals plain.
[[gnu::noinline]] std::uint8_t* allocateJpeg(sJpegSink& sink, std::uint32_t w, std::uint32_t h) noexcept {
    // An exception must not travel through readJpeg's setjmp region, so a refused allocation is
    // turned into a null pointer.
    try {
        sink.out->width = w;
        sink.out->height = h;
        if (sink.gray) {
            sink.grayPixels->assign(std::size_t(w) * h, 0);
            return sink.grayPixels->data();
        }
        sink.out->pixels.assign(std::size_t(w) * h, 0);
        // The library writes the bytes B, G, R, A into each 32-bit pixel, which reads as
        // 0xAARRGGBB on a little-endian machine.
        return reinterpret_cast<std::uint8_t*>(sink.out->pixels.data());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Only plain data between setjmp and a possible longjmp; the buffers live in
// the caller.
int readJpeg(jpeg_decompress_struct& cinfo, sJpegError& err, const std::uint8_t* data, std::size_t size,
             sJpegSink& sink) {
    // A failed allocation of the library's own is memory refused, not damage.
    if (setjmp(err.jump)) return err.mgr.msg_code == JERR_OUT_OF_MEMORY ? kJpegNoMemory : kJpegFailed;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Checked as soon as the header is known, before the decoder or the output buffer takes memory
    // for the image. Returning midway is fine because the caller destroys the decoder.
    if (!detail::sizeWithinLimits(cinfo.image_width, cinfo.image_height)) return kJpegTooLarge;
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) return kJpegCmyk;
    cinfo.out_color_space = sink.gray ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const std::uint32_t h = cinfo.output_height;
    // Bytes per output row: a width of 100 gives 400 in colour and 100 in grey.
    const std::size_t stride = std::size_t(cinfo.output_width) * (sink.gray ? 1 : 4);
    std::uint8_t* base = allocateJpeg(sink, cinfo.output_width, h);
    if (!base) return kJpegNoMemory;
    // jpeg_read_scanlines advances output_scanline itself, so the row address follows from it and
    // no counter is kept.
    while (cinfo.output_scanline < h) {
        JSAMPROW row = base + std::size_t(cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return kJpegTruncated;
    }
    // Still reads up to the end marker, so an error can jump out even after the last row is
    // written; the caller then drops the finished rows.
    jpeg_finish_decompress(&cinfo);
    return kJpegOk;
}

}  // namespace

namespace detail {

bool decodeJpegStream(const std::uint8_t* data, std::size_t size, bool gray, sImage& out,
                      std::vector<std::uint8_t>& grayPixels, const char* format, std::string& error) {
    out = {};
    grayPixels.clear();
    if (!data || size == 0) {
        error = std::string(format) + ": no data";
        return false;
    }
    jpeg_decompress_struct cinfo{};
    sJpegError err{};
    // The handlers have to be in place before readJpeg creates the decoder, since creation can
    // already report an error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegEmit;
    err.mgr.output_message = jpegOutput;
    sJpegSink sink{gray, &out, &grayPixels};
    const int step = readJpeg(cinfo, err, data, size, sink);
    // Reached for every step code, including the one after a longjmp. The message survives because
    // it lives in `err`, not in the decoder.
    jpeg_destroy_decompress(&cinfo);
    if (step == kJpegOk) return true;
    const std::string prefix = std::string(format) + ": ";
    switch (step) {
        case kJpegTooLarge: error = prefix + "image too large"; break;
        case kJpegCmyk: error = prefix + "CMYK JPEG is not supported"; break;
        case kJpegTruncated: error = prefix + "truncated data"; break;
        case kJpegNoMemory: error = prefix + "out of memory"; break;
        default: error = prefix + err.message; break;
    }
    out = {};
    grayPixels.clear();
    return false;
}

}  // namespace detail

bool decodeJpeg(const void* data, std::size_t size, sImage& out, std::string& error) {
    std::vector<std::uint8_t> unused;
    error.clear();
    return detail::decodeJpegStream(static_cast<const std::uint8_t*>(data), size, false, out, unused, "JPEG", error);
}

}  // namespace platform::image
