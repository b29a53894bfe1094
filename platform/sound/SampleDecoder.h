#pragma once
// Turns the bytes of a sample file into 16-bit PCM: RIFF/WAVE with 8- or
// 16-bit PCM, and Ogg Vorbis; mono or stereo. The format is recognised by the
// file's leading bytes, not by its name.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct sDecodedSample {
    std::int32_t channels = 0;      // 1 or 2
    std::int32_t rate = 0;          // frames per second
    std::vector<std::int16_t> pcm;  // interleaved, channels values per frame
    std::size_t frames() const { return channels ? pcm.size() / static_cast<std::size_t>(channels) : 0; }
};

// Decoded samples larger than this are refused (about 25 minutes of 44.1 kHz
// stereo), so a tiny file cannot make the loader allocate without bound.
constexpr std::size_t kMaxDecodedSampleBytes = 256u * 1024u * 1024u;

// 0 on success; kSoundBadSample for bytes that are not a supported sample
// (including one without any frame), kSoundTooLarge when the sample is too
// large, kSoundOutOfMemory when memory was refused.
std::int32_t decodeSample(const std::uint8_t* data, std::size_t size, sDecodedSample& out);
std::int32_t decodeWav(const std::uint8_t* data, std::size_t size, sDecodedSample& out);
std::int32_t decodeOgg(const std::uint8_t* data, std::size_t size, sDecodedSample& out);

}  // namespace platform
