/*
 * Checks the sound encoders and the synthesis functions, which all work on a Pcm buffer of
 * interleaved float samples. The WAV tests read header fields and samples back at fixed byte
 * offsets, while the Ogg test decodes the result and compares format, length and level, since a
 * lossy stream does not return the exact samples. The synthesis tests add tones, noise and sweeps
 * to a buffer and look at its samples directly.
 */
#include "assetlib/Sound.h"

#include "tools/Decode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace assets;
using qvtest::u16At;
using qvtest::u32At;

namespace {

TEST(WavTest, HeaderFieldsDescribeSixteenBitPcm) {
    const struct {
        int rate, channels;
        double seconds;
    } cases[] = {{22050, 1, 0.1}, {44100, 2, 0.05}, {8000, 1, 0}};
    for (const auto& c : cases) {
        Pcm pcm(c.rate, c.channels, c.seconds);
        Bytes b = encodeWav(pcm);
        const std::uint32_t data = static_cast<std::uint32_t>(pcm.samples.size() * 2);
        ASSERT_EQ(b.size(), 44u + data);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // The RIFF size leaves out the first 8 bytes of the file, hence 36 here against 44 for the
        // whole header.
        EXPECT_EQ(u32At(b, 4), 36u + data);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(u32At(b, 16), 16u);
        EXPECT_EQ(u16At(b, 20), 1);  // PCM
        EXPECT_EQ(u16At(b, 22), c.channels);
        EXPECT_EQ(u32At(b, 24), static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(u32At(b, 28), static_cast<std::uint32_t>(c.rate * c.channels * 2));
        EXPECT_EQ(u16At(b, 32), c.channels * 2);
        EXPECT_EQ(u16At(b, 34), 16);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(u32At(b, 40), data);
    }
}

TEST(WavTest, SamplesAreScaledAndClipped) {
    Pcm pcm(8000, 1, 0);
    pcm.samples = {0.0f, 1.0f, -1.0f, 0.5f, 3.0f, -3.0f};
    Bytes b = encodeWav(pcm);
    // Full scale is 32767 on both sides, so -1 gives -32767 and not -32768. 0.5 * 32767 = 16383.5
    // rounds to 16384, and 3 is clipped to 1.
    const std::int16_t expected[] = {0, 32767, -32767, 16384, 32767, -32767};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(static_cast<std::int16_t>(u16At(b, 44 + 2 * i)), expected[i]) << i;
}

TEST(OggTest, DecodesToTheSameLengthAndFormat) {
    const struct {
        int rate, channels;
        double seconds;
    } cases[] = {{22050, 1, 1.0}, {44100, 2, 0.37}, {22050, 1, 0.01}};
    for (const auto& c : cases) {
        Pcm pcm(c.rate, c.channels, c.seconds);
        addTone(pcm, 0, c.seconds, 440, Wave::Sine, 0.5f);
        qvtest::DecodedSound back = qvtest::decodeOgg(encodeOgg(pcm));
        EXPECT_EQ(back.channels, c.channels);
        EXPECT_EQ(back.rate, c.rate);
        EXPECT_EQ(back.frames, static_cast<long long>(pcm.frames())) << c.seconds << " s";
        // Lossy, but the tone is still there at about its level.
        double energy = 0;
        for (float s : back.samples) energy += s * s;
        if (c.seconds >= 0.3) {
            // A sine of peak 0.5 has an RMS of about 0.354; dividing by the samples of all
            // channels together keeps that true for stereo.
            EXPECT_NEAR(std::sqrt(energy / back.samples.size()), 0.5 / std::sqrt(2.0), 0.05);
        }
    }
}

TEST(SynthTest, EnvelopesStartAndEndSilent) {
    Pcm pcm(22050, 1, 0.5);
    addTone(pcm, 0, 0.5, 1000, Wave::Square, 1.0f, {0.01, 0.1});
    EXPECT_EQ(pcm.samples.front(), 0.0f);
    // The last sample lies one step before the end, so it is only near zero: 0.1 s is 2205
    // samples, and a linear fade would leave about 1/2205 = 0.00045.
    EXPECT_LT(std::fabs(pcm.samples.back()), 0.001f);
    float peak = 0;
    for (float s : pcm.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_FLOAT_EQ(peak, 1.0f);
}

TEST(SynthTest, SoundsOutsideTheBufferAreDropped) {
    Pcm pcm(8000, 2, 0.1);
    addTone(pcm, -1, 0.5, 440, Wave::Sine, 1);       // ends before the start
    addNoise(pcm, 0.2, 1, 1, {});                    // starts after the end
    addSweep(pcm, 0.05, 1, 100, 200, Wave::Saw, 1);  // runs past the end
    EXPECT_EQ(pcm.frames(), 800u);
    EXPECT_EQ(pcm.samples[0], 0.0f);
    // Frame 500 is at 0.0625 s, inside the sweep that starts at 0.05 s; its two channels are
    // samples 1000 and 1001.
    EXPECT_NE(pcm.samples[2 * 500], 0.0f);
    EXPECT_EQ(pcm.samples[2 * 500], pcm.samples[2 * 500 + 1]);  // both channels
}

TEST(SynthTest, NoiseRepeatsForTheSameSeed) {
    Pcm a(8000, 1, 0.05), b(8000, 1, 0.05), c(8000, 1, 0.05);
    addNoise(a, 0, 0.05, 1, {}, 3);
    addNoise(b, 0, 0.05, 1, {}, 3);
    addNoise(c, 0, 0.05, 1, {}, 4);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_NE(a.samples, c.samples);
}

TEST(SynthTest, RefusesUnusableFormats) {
    EXPECT_THROW(Pcm(100, 1, 1), std::invalid_argument);
    EXPECT_THROW(Pcm(22050, 3, 1), std::invalid_argument);
    EXPECT_THROW(Pcm(22050, 1, -1), std::invalid_argument);
    Pcm ragged(22050, 2, 0.01);
    // One extra sample leaves the stereo buffer with half a frame, which both encoders must
    // refuse.
    ragged.samples.push_back(0);
    EXPECT_THROW(encodeWav(ragged), std::invalid_argument);
    EXPECT_THROW(encodeOgg(ragged), std::invalid_argument);
}

}  // namespace
