#pragma once
// Readers used only by the tests, to check what the writers produced with the
// same libraries the game's readers sit on.
#include "assetlib/Bytes.h"
#include "assetlib/Image.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

// Throws std::runtime_error when the bytes do not decode.
assets::Image decodePng(const assets::Bytes& bytes);
assets::Image decodeJpeg(const assets::Bytes& bytes);

struct DecodedSound {
    int channels = 0;
    long rate = 0;
    long long frames = 0;        // as the stream reports it
    std::vector<float> samples;  // interleaved, all of them
};
DecodedSound decodeOgg(const assets::Bytes& bytes);

struct PackListing {
    std::string name;
    int method = -1;  // 0 stored, 8 deflated
    assets::Bytes data;
};
std::vector<PackListing> listPack(const std::filesystem::path& path);

// Little-endian readers over a byte vector.
std::uint32_t u32At(const assets::Bytes& b, std::size_t at);
std::uint16_t u16At(const assets::Bytes& b, std::size_t at);
float f32At(const assets::Bytes& b, std::size_t at);

}  // namespace qvtest
