/*
 * Encodes pictures in memory, as PNG through libpng and as JPEG through libjpeg. Errors inside
 * either library come back by longjmp to a setjmp here, where the library's state is released and
 * the failure becomes a std::runtime_error. The PNG bytes gather in a Bytes by way of a write
 * callback, while the JPEG ends in a malloc buffer that is copied out.
 */
#include "ImageFiles.h"

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>
#include <string>

namespace assets {

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void pngFlush(png_structp) {}

// An empty handler keeps libpng from printing its warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

// The libpng part, with nothing that needs a destructor between setjmp and
// the library's longjmp on error. Returns false on failure.
bool writePng(Bytes* out, const std::uint8_t* rgba, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 when first called; a libpng error further down returns here with a non-zero
    // value, and both structures are freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Bytes encodePng(const Image& image) {
    // The pixel array is handed over as raw RGBA bytes, so Color must stay four bytes in the order
    // r, g, b, a.
    static_assert(sizeof(Color) == 4);
    Bytes out;
    out.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    if (!writePng(&out, reinterpret_cast<const std::uint8_t*>(image.pixels().data()), image.width(), image.height()))
        throw std::runtime_error("PNG encoder failed");
    return out;
}

namespace {

struct JpegError {
    // Must stay the first member: jpegExit casts the manager's address back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegExit(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->format_message(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

}  // namespace

Bytes encodeJpeg(const Image& image, int quality, Color background) {
    // Flatten first so that nothing with a destructor lives across setjmp.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width()) * image.height() * 3);
    for (std::size_t i = 0; i < image.pixels().size(); ++i) {
        Color c = image.pixels()[i];
        float a = c.a / 255.0f;
        // Adding 0.5 makes the truncating cast round: 200 at alpha 128 over 100 gives 150.2 + 0.5,
        // stored as 150.
        rgb[i * 3 + 0] = static_cast<std::uint8_t>(c.r * a + background.r * (1 - a) + 0.5f);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(c.g * a + background.g * (1 - a) + 0.5f);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(c.b * a + background.b * (1 - a) + 0.5f);
    }

    jpeg_compress_struct cinfo{};
    JpegError error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Set before jpeg_create_compress, which can already fail; jpeg_std_error fills in the default
    // handlers, so error_exit is replaced after it.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        throw std::runtime_error(std::string("JPEG encoder: ") + error.message);
    }
    jpeg_create_compress(&cinfo);
    // With a null buffer libjpeg allocates with malloc, hence std::free; buffer and size are final
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set first.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) * cinfo.image_width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace assets
