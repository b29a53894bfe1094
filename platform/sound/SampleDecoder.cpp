/*
 * Decodes WAV and Ogg Vorbis bytes held in memory into interleaved 16-bit PCM. decodeSample picks
 * a decoder from the first four bytes: decodeWav walks the chunks itself, while decodeOgg lets
 * vorbisfile pull from the memory block through the read, seek and tell functions. Both clear the
 * result first and leave it empty on failure. No state outlives a call, so the input bytes need to
 * stay valid only until it returns.
 */
#include "platform/sound/SampleDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/sound/SoundLibrary.h"

namespace platform {

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::int32_t kMinRate = 1000;
constexpr std::int32_t kMaxRate = 384000;

// --- Ogg Vorbis from memory -------------------------------------------------

struct sMemorySource {
    const std::uint8_t* data;
    std::size_t size;
    // Stays within 0..size: memoryRead subtracts it from size without a check and relies on
    // memorySeek to refuse other targets.
    std::size_t position;
};

// Follows fread: copies whole items only and returns their number. With 10 bytes left, size 4 and
// count 5, it copies 2 items and moves on by 8 bytes. At the end it returns 0, which vorbisfile
// takes as end of file.
size_t memoryRead(void* ptr, size_t size, size_t count, void* source) {
    auto* m = static_cast<sMemorySource*>(source);
    if (size == 0) return 0;
    const std::size_t left = m->size - m->position;
    const std::size_t items = std::min(count, left / size);
    std::memcpy(ptr, m->data + m->position, items * size);
    m->position += items * size;
    return items;
}

int memorySeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<sMemorySource*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(m->position);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(m->size);
    else if (whence != SEEK_SET)
        return -1;
    const ogg_int64_t target = base + offset;
    // A target equal to size is allowed, because vorbisfile seeks to the end to learn the length.
    // A refused seek leaves the position as it was.
    if (target < 0 || target > static_cast<ogg_int64_t>(m->size)) return -1;
    m->position = static_cast<std::size_t>(target);
    return 0;
}

long memoryTell(void* source) { return static_cast<long>(static_cast<sMemorySource*>(source)->position); }

}  // namespace

std::int32_t decodeSample(const std::uint8_t* data, std::size_t size, sDecodedSample& out) {
    out = sDecodedSample{};
    // The comparisons below read four bytes, so shorter input must be turned away first.
    if (!data || size < 4) return kSoundBadSample;
    if (std::memcmp(data, "RIFF", 4) == 0) return decodeWav(data, size, out);
    if (std::memcmp(data, "OggS", 4) == 0) return decodeOgg(data, size, out);
    return kSoundBadSample;
}

std::int32_t decodeWav(const std::uint8_t* data, std::size_t size, sDecodedSample& out) {
    out = sDecodedSample{};
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return kSoundBadSample;

    const std::uint8_t* fmt = nullptr;
    const std::uint8_t* body = nullptr;
    std::size_t bodySize = 0;
    std::size_t pos = 12;
    // pos never passes size, so the unsigned subtraction cannot wrap.
    while (size - pos >= 8) {
        const std::uint8_t* id = data + pos;
        const std::size_t chunk = le32(data + pos + 4);
        const std::size_t left = size - pos - 8;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (chunk < 16 || chunk > left) return kSoundBadSample;
            // A repeated fmt chunk replaces the earlier one, while the first data chunk wins.
            // Their order does not matter as long as the data chunk does not run to the end of the
            // file.
            fmt = data + pos + 8;
        } else if (std::memcmp(id, "data", 4) == 0 && !body) {
            // A data chunk that claims more than the file holds was cut short
            // while being written: play what is there.
            body = data + pos + 8;
            bodySize = std::min(chunk, left);
        }
        // A chunk that reaches the end is the last one. Stopping here also keeps a huge claimed
        // length out of the addition below.
        if (chunk >= left) break;
        // Chunks are padded to an even length: a 5-byte chunk moves pos by 8 + 5 + 1 = 14.
        pos += 8 + chunk + (chunk & 1);
        if (pos > size) break;
    }
    if (!fmt || !body) return kSoundBadSample;

    const std::uint16_t tag = le16(fmt);
    const std::uint16_t channels = le16(fmt + 2);
    const std::uint32_t rate = le32(fmt + 4);
    const std::uint16_t blockAlign = le16(fmt + 12);
    const std::uint16_t bits = le16(fmt + 14);
    // Only plain PCM (tag 1) passes. The blockAlign test, 2 * (16 / 8) = 4 for 16-bit stereo, also
    // guarantees a divisor above zero for the frame count.
    if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < kMinRate ||
        rate > kMaxRate || blockAlign != channels * (bits / 8))
        return kSoundBadSample;

    // Drops an incomplete last frame: 10 bytes at 4 bytes per frame give 2 frames.
    const std::size_t frames = bodySize / blockAlign;
    if (frames == 0) return kSoundBadSample;
    // Measures the decoded size, which for 8-bit input is twice the size in the file.
    if (frames * channels * sizeof(std::int16_t) > kMaxDecodedSampleBytes) return kSoundTooLarge;
    try {
        out.pcm.resize(frames * channels);
    } catch (const std::bad_alloc&) {
        return kSoundOutOfMemory;
    }
    const std::size_t values = frames * channels;
    // 8-bit WAV is unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    if (bits == 8) {
        for (std::size_t i = 0; i < values; ++i)
            out.pcm[i] = static_cast<std::int16_t>((static_cast<int>(body[i]) - 128) * 256);
    } else {
        for (std::size_t i = 0; i < values; ++i) out.pcm[i] = static_cast<std::int16_t>(le16(body + 2 * i));
    }
    out.channels = channels;
    out.rate = static_cast<std::int32_t>(rate);
    return 0;
}

std::int32_t decodeOgg(const std::uint8_t* data, std::size_t size, sDecodedSample& out) {
    out = sDecodedSample{};
    if (!data || size == 0) return kSoundBadSample;
    sMemorySource source{data, size, 0};
    // The close callback is null because the bytes belong to the caller.
    const ov_callbacks callbacks{memoryRead, memorySeek, nullptr, memoryTell};
    OggVorbis_File file;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) return kSoundBadSample;

    std::int32_t result = 0;
    const vorbis_info* info = ov_info(&file, -1);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate < kMinRate || info->rate > kMaxRate) {
        // The open succeeded, so every way out from here on has to release the decoder's memory.
        ov_clear(&file);
        return kSoundBadSample;
    }
    // Copied because info points into the decoder's own data, which ov_clear frees before these
    // values are last used.
    const int channels = info->channels;
    const long rate = info->rate;
    constexpr int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    char buffer[16384];
    try {
        for (;;) {
            int section = 0;
            // Asks for signed 16-bit values in native byte order, so the bytes can be copied
            // straight into pcm.
            const long got = ov_read(&file, buffer, sizeof buffer, bigEndian, 2, 1, &section);
            if (got == 0) break;
            if (got == OV_HOLE) continue;  // a gap in the stream: go on after it
            if (got < 0) {
                result = kSoundBadSample;
                break;
            }
            // Chained streams must keep one layout: the mixer holds one.
            const vorbis_info* now = ov_info(&file, section);
            if (!now || now->channels != channels || now->rate != rate) {
                result = kSoundBadSample;
                break;
            }
            const std::size_t values = static_cast<std::size_t>(got) / sizeof(std::int16_t);
            // Checked before growing, since the total length is not known in advance and the limit
            // must hold at each step.
            if ((out.pcm.size() + values) * sizeof(std::int16_t) > kMaxDecodedSampleBytes) {
                result = kSoundTooLarge;
                break;
            }
            const std::size_t at = out.pcm.size();
            out.pcm.resize(at + values);
            std::memcpy(out.pcm.data() + at, buffer, values * sizeof(std::int16_t));
        }
    } catch (const std::bad_alloc&) {
        result = kSoundOutOfMemory;
    }
    ov_clear(&file);
    // Has to come before frames() is used: with channels still 0 it would answer 0, and the resize
    // would throw away all the PCM.
    out.channels = channels;
    out.rate = static_cast<std::int32_t>(rate);
    out.pcm.resize(out.frames() * static_cast<std::size_t>(channels));
    if (result == 0 && out.frames() == 0) result = kSoundBadSample;
    // An error part-way through discards what was decoded so far.
    if (result != 0) out = sDecodedSample{};
    return result;
}

}  // namespace platform
