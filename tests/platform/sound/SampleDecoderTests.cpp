/*
 * Builds WAV files byte by byte, and Ogg files through the sound fixtures, and checks what
 * decodeSample makes of them. The small helpers nest: le16 and le32 write numbers, chunk wraps a
 * body with its id and size, fmt fills the format chunk and riff puts the outer header round them.
 * A good file must answer 0 with interleaved 16-bit pcm, a bad one kSoundBadSample.
 */
#include <gtest/gtest.h>

#include "platform/sound/SampleDecoder.h"
#include "platform/sound/SoundLibrary.h"
#include "support/SoundFixtures.h"

using namespace platform;

namespace {

// The braces pick the string's initializer-list constructor, so zero bytes are kept: 7 gives the
// two bytes 07 00.
std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// With `declared` left at -1 the size is the body's and an odd body gets a pad byte that the size
// leaves out. A given `declared` is written as it stands, without padding, to make chunks that lie
// about their length; 64 bits let it hold 0xFFFFFFFF.
std::string chunk(const std::string& id, const std::string& body, std::int64_t declared = -1) {
    const auto size = declared >= 0 ? static_cast<std::uint32_t>(declared) : static_cast<std::uint32_t>(body.size());
    std::string s = id + le32(size) + body;
    if (declared < 0 && body.size() % 2) s += '\0';
    return s;
}

std::string fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned blockAlign, unsigned bits) {
    return chunk("fmt ",
                 le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) + le16(bits));
}

std::string riff(const std::string& chunks) {
    // The outer size counts the 4 bytes of "WAVE" plus the chunks, but not the 8 bytes before it.
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::int32_t decode(const std::string& bytes, sDecodedSample& out) {
    return decodeSample(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out);
}

}  // namespace

TEST(SampleDecoder, WavLayouts) {
    // 16-bit mono: values come through unchanged.
    sDecodedSample s;
    const std::vector<std::int16_t> mono{0, 1000, -1000, 32767, -32768};
    ASSERT_EQ(decode(qvtest::makeWav(1, 16, 22050, mono), s), 0);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.rate, 22050);
    EXPECT_EQ(s.pcm, mono);

    // 8-bit stereo: unsigned bytes centred on 128 become 16-bit.
    const std::string bytes = riff(fmt(1, 2, 11025, 2, 8) + chunk("data", std::string("\x80\xFF\x00\x80", 4)));
    // Two frames: (0x80, 0xFF) gives 0 and (255 - 128) * 256 = 32512, (0x00, 0x80) gives -32768
    // and 0. `s` still holds the mono result, so decoding must replace it, not append.
    ASSERT_EQ(decode(bytes, s), 0);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.frames(), 2u);
    EXPECT_EQ(s.pcm, (std::vector<std::int16_t>{0, 127 * 256, -128 * 256, 0}));

    // Unknown chunks (odd sizes padded) before and between are skipped.
    const std::string withList = riff(chunk("LIST", "abc") + fmt(1, 1, 8000, 2, 16) + chunk("junk", "12345") +
                                      chunk("data", le16(7) + le16(9)));
    ASSERT_EQ(decode(withList, s), 0);
    EXPECT_EQ(s.pcm, (std::vector<std::int16_t>{7, 9}));

    // A data chunk claiming more than the file holds plays what is there,
    // in whole frames.
    const std::string cut = riff(fmt(1, 2, 8000, 4, 16) + chunk("data", le16(1) + le16(2) + le16(3), 4000));
    // The chunk claims 4000 bytes but 6 follow. At 4 bytes a frame that is one whole frame, so the
    // lone third value is dropped.
    ASSERT_EQ(decode(cut, s), 0);
    EXPECT_EQ(s.pcm, (std::vector<std::int16_t>{1, 2}));
}

TEST(SampleDecoder, BadWavFilesAreRefused) {
    // A sound data chunk, so that a case using it fails for the fault it names and not for lack of
    // data.
    const std::string data = chunk("data", std::string(64, '\x10'));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not riff", "RIFX" + le32(4) + "WAVE"},
        {"not wave", "RIFF" + le32(4) + "AVI "},
        {"float samples", riff(fmt(3, 1, 8000, 4, 32) + data)},
        {"24-bit", riff(fmt(1, 1, 8000, 3, 24) + data)},
        {"three channels", riff(fmt(1, 3, 8000, 6, 16) + data)},
        {"block align mismatch", riff(fmt(1, 2, 8000, 2, 16) + data)},
        {"zero rate", riff(fmt(1, 1, 0, 2, 16) + data)},
        {"short fmt", riff(chunk("fmt ", std::string(10, '\0')) + data)},
        {"fmt larger than the file", riff(chunk("fmt ", std::string(16, '\0'), 1000))},
        {"no data", riff(fmt(1, 1, 8000, 2, 16))},
        {"no fmt", riff(data)},
        {"no whole frame", riff(fmt(1, 2, 8000, 4, 16) + chunk("data", "abc"))},
        {"chunk size near 4 GiB", riff(fmt(1, 1, 8000, 2, 16) + chunk("junk", "", 0xFFFFFFFF) + data)},
    };
    for (const auto& c : cases) {
        sDecodedSample s;
        EXPECT_EQ(decode(c.bytes, s), kSoundBadSample) << c.what;
        EXPECT_TRUE(s.pcm.empty()) << c.what;
    }
}

TEST(SampleDecoder, OggVorbis) {
    const auto pcm = qvtest::sineWave(22050, 2, 44100, 440.0, 12000);
    const std::string ogg = qvtest::makeOgg(2, 44100, pcm);
    sDecodedSample s;
    ASSERT_EQ(decode(ogg, s), 0);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.frames(), 22050u);
    // Lossy, but close: compare the middle of the wave.
    double err = 0;
    // 22050 stereo frames are 44100 values; the range leaves out both ends of the wave.
    for (std::size_t i = 2000; i < 40000; ++i) err = std::max(err, std::abs(double(s.pcm[i]) - pcm[i]));
    EXPECT_LT(err, 1500.0);

    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"garbage after the magic", "OggS" + std::string(500, '\x5A')},
        {"headers only", ogg.substr(0, 200)},
        {"unknown magic", "fLaC" + ogg.substr(4)},
    };
    for (const auto& c : bad) {
        sDecodedSample b;
        EXPECT_EQ(decode(c.bytes, b), kSoundBadSample) << c.what;
    }
    // A stream cut in the middle gives the part before the cut.
    sDecodedSample part;
    // Half the bytes may or may not be enough to decode, so both outcomes pass, but a success must
    // be shorter than the whole.
    const std::int32_t r = decode(ogg.substr(0, ogg.size() / 2), part);
    if (r == 0) {
        EXPECT_LT(part.frames(), 22050u);
    } else {
        EXPECT_EQ(r, kSoundBadSample);
    }
}
