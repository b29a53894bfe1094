#include "Decode.h"

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <csetjmp>
#include <png.h>
#include <stdexcept>
#include <unzip.h>
#include <vorbis/vorbisfile.h>

namespace qvtest {

assets::Image decodePng(const assets::Bytes& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw std::runtime_error(std::string("PNG does not decode: ") + image.message);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error(std::string("PNG does not decode: ") + image.message);
    }
    assets::Image out(static_cast<int>(image.width), static_cast<int>(image.height));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * out.width() + x) * 4];
            out.setPixel(x, y, {p[0], p[1], p[2], p[3]});
        }
    return out;
}

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// Fills rgb and the size; false when the bytes are no JPEG.
bool readJpeg(const assets::Bytes& bytes, std::vector<std::uint8_t>& rgb, int& width, int& height) {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

assets::Image decodeJpeg(const assets::Bytes& bytes) {
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    if (!readJpeg(bytes, rgb, width, height)) throw std::runtime_error("JPEG does not decode");
    assets::Image out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            out.setPixel(x, y, {p[0], p[1], p[2], 255});
        }
    return out;
}

namespace {

struct MemoryStream {
    const assets::Bytes* bytes;
    std::size_t pos = 0;
};

size_t readMemory(void* out, size_t size, size_t count, void* source) {
    auto* s = static_cast<MemoryStream*>(source);
    size_t n = std::min(size * count, s->bytes->size() - s->pos);
    std::memcpy(out, s->bytes->data() + s->pos, n);
    s->pos += n;
    return size ? n / size : 0;
}

}  // namespace

DecodedSound decodeOgg(const assets::Bytes& bytes) {
    MemoryStream stream{&bytes};
    OggVorbis_File file;
    ov_callbacks callbacks{readMemory, nullptr, nullptr, nullptr};  // unseekable
    if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0)
        throw std::runtime_error("Ogg Vorbis does not open");
    DecodedSound out;
    vorbis_info* info = ov_info(&file, -1);
    out.channels = info->channels;
    out.rate = info->rate;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&file);
            throw std::runtime_error("Ogg Vorbis does not decode");
        }
        if (n == 0) break;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < out.channels; ++c) out.samples.push_back(pcm[c][i]);
        out.frames += n;
    }
    ov_clear(&file);
    return out;
}

std::vector<PackListing> listPack(const std::filesystem::path& path) {
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) throw std::runtime_error("pack does not open: " + path.string());
    std::vector<PackListing> out;
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[512];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        PackListing entry{name, static_cast<int>(info.compression_method), {}};
        entry.data.resize(info.uncompressed_size);
        if (unzOpenCurrentFile(zip) != UNZ_OK ||
            (!entry.data.empty() &&
             unzReadCurrentFile(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) !=
                 static_cast<int>(entry.data.size())) ||
            unzCloseCurrentFile(zip) != UNZ_OK) {
            unzClose(zip);
            throw std::runtime_error("pack entry does not read: " + entry.name);
        }
        out.push_back(std::move(entry));
    }
    unzClose(zip);
    return out;
}

std::uint32_t u32At(const assets::Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

std::uint16_t u16At(const assets::Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

float f32At(const assets::Bytes& b, std::size_t at) {
    std::uint32_t bits = u32At(b, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace qvtest
