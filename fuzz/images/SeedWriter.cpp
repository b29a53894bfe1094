// Writes the image fuzz target's seed corpus into the folder given.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/platform/image/ImageFixtures.h"

using namespace qvtest::images;

// Builds small samples of several image formats in memory, most from one shared 7 × 6 picture,
// then writes each under its own name; the folder must already exist.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::vector<std::uint32_t> pic;
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 7; ++x) pic.push_back(((40 * x) << 24) | ((30 * y) << 16) | ((35 * x) << 8) | 90);
    sPngSpec png;
    png.width = 7;
    png.height = 6;
    png.colorType = PNG_COLOR_TYPE_PALETTE;
    png.bitDepth = 4;
    png.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png.paletteAlpha = {0, 128};
    // Seven 4-bit indices fill three and a half bytes: 0, 1, 2, 0, 1, 2, 0, then a padding nibble.
    // None may exceed 2, the last palette entry.
    for (int y = 0; y < 6; ++y) png.rows.push_back(Bytes{0x01, 0x20, 0x12, 0x00});
    Bytes dxt = ddsHeader(8, 4, kDdsFourCC, "DXT5", 0, 0, 0, 0, 0);
    // DXT5 stores each 4 × 4 block in 16 bytes, so 8 × 4 pixels need 32; values wrap, 7 * 37 = 259
    // giving 3.
    for (int i = 0; i < 32; ++i) dxt.push_back(std::uint8_t(i * 37));
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"palette.png", pngBytes(png)},
        {"photo.jpg", jpegBytes(7, 6, rgbSamples(pic), 3, 80, true)},
        {"idat.jng", jngBytes(7, 6, pic, eJngAlpha::Idat, 2)},
        {"jdaa.jng", jngBytes(7, 6, pic, eJngAlpha::Jdaa)},
        {"rle.tga", tgaBytes(7, 6, pic, 32, true, false)},
        {"plain.tga", tgaBytes(7, 6, pic, 16, false, true, true)},
        {"palette.bmp", bmpBytes(7, 6, pic, 8)},
        {"alpha.bmp", bmpBytes(7, 6, pic, 32, true, true)},
        {"argb.dds", ddsArgb(7, 6, pic)},
        {"dxt5.dds", dxt},
    };
    for (const auto& s : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
        // A failed open also lands here; seeds written earlier stay.
        if (!out) return 1;
    }
    return 0;
}
