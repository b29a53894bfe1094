/*
 * Decodes a PNG held in memory to 32-bit pixels through libpng. decodePng creates the library
 * structures and a source record that serves as both read cursor and error store, then runs
 * readPng. That function asks libpng to convert the file's formats to four bytes per pixel before
 * any buffer is allocated, and reads straight into the output image. Library errors jump back into
 * readPng, and decodePng frees the structures, turns the step code into a message and clears the
 * image.
 */
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>
#include <cstring>

#include "platform/image/ImageInternal.h"

namespace platform::image {

namespace {

struct sPngSource {
    const std::uint8_t* data;
    std::size_t size;
    // Read position; it never exceeds `size`, which pngRead's bounds check depends on.
    std::size_t at;
    // Keeps a copy of the error text, because it is read after the jump and after libpng's
    // structures are destroyed.
    char message[160];
    bool noMemory;
};

// The library's own words when an allocation of its failed ("Out of
// memory", "Insufficient memory ..."): memory refused, not damage.
bool isPngMemoryFailure(png_const_charp text) {
    return text && (std::strncmp(text, "Out of memory", 13) == 0 || std::strncmp(text, "out of memory", 13) == 0 ||
                    std::strncmp(text, "Insufficient memory", 19) == 0);
}

// libpng does not allow this handler to return, so it records the failure and jumps to the setjmp
// in readPng. Long texts are cut to 159 characters and a terminator.
void pngError(png_structp png, png_const_charp text) {
    auto* src = static_cast<sPngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "%s", text ? text : "bad data");
    src->noMemory = isPngMemoryFailure(text);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<sPngSource*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when enough bytes remain. Comparing
    // with the remainder avoids overflow in at + count.
    if (count > src->size - src->at) png_error(png, "truncated data");
    std::memcpy(out, src->data + src->at, count);
    src->at += count;
}

enum ePngStep { kPngOk, kPngFailed, kPngTooLarge, kPngLayout, kPngNoMemory };

// Allocation outside the function that calls setjmp keeps its locals plain.
[[gnu::noinline]] bool allocatePng(sImage& out, std::vector<png_bytep>& rows, png_uint_32 w, png_uint_32 h) noexcept {
    try {
        out.pixels.assign(std::size_t(w) * h, 0);
        rows.resize(h);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.width = w;
    out.height = h;
    // The row pointers point into out.pixels, so that vector must not be resized or moved until
    // png_read_image is done.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(&out.pixels[std::size_t(y) * w]);
    return true;
}

// Only plain data between setjmp and a possible longjmp; the buffers live in
// the caller, so no destructor is skipped.
int readPng(png_structp png, png_infop info, sImage& out, std::vector<png_bytep>& rows) {
    // A library error from any call below lands here, possibly with some rows already written.
    if (setjmp(png_jmpbuf(png))) return kPngFailed;
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!detail::sizeWithinLimits(w, h)) return kPngTooLarge;
    png_set_expand(png);  // palette and low depths to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // opaque alpha where the file has none
    png_set_interlace_handling(png);
    // Has to come after the conversion requests and before the row size is queried, since it makes
    // `info` describe the converted rows.
    png_read_update_info(png, info);
    // Confirms that the conversions gave four bytes per pixel, 400 for a width of 100. A longer
    // row would overrun the buffers allocated next.
    if (png_get_rowbytes(png, info) != png_size_t(w) * 4) return kPngLayout;
    if (!allocatePng(out, rows, w, h)) return kPngNoMemory;
    png_read_image(png, rows.data());
    // Reads on to the end of the file's chunks, so one cut off after its last row still fails.
    png_read_end(png, nullptr);
    return kPngOk;
}

}  // namespace

bool decodePng(const void* data, std::size_t size, sImage& out, std::string& error) {
    out = {};
    error.clear();
    // Null data is given size 0, so the first read fails with an error instead of touching the
    // pointer. `src` must outlive `png`, which keeps its address.
    sPngSource src{static_cast<const std::uint8_t*>(data), data ? size : 0, 0, {}, false};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Accepts null handles, so it also covers the case where only the first structure was
        // created.
        png_destroy_read_struct(&png, &info, nullptr);
        error = "PNG: out of memory";
        return false;
    }
    png_set_read_fn(png, &src, pngRead);
    std::vector<png_bytep> rows;
    const int step = readPng(png, info, out, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    switch (step) {
        case kPngOk: return true;
        case kPngTooLarge: error = "PNG: image too large"; break;
        case kPngLayout: error = "PNG: unexpected pixel layout"; break;
        case kPngNoMemory: error = "PNG: out of memory"; break;
        // A memory failure inside libpng arrives as an ordinary error; the flag set in pngError
        // tells it apart from bad data.
        default: error = src.noMemory ? "PNG: out of memory" : std::string("PNG: ") + src.message; break;
    }
    out = {};
    return false;
}

}  // namespace platform::image
