/*
 * Mixes simple waveforms and noise into a float buffer and encodes the result as WAV or Ogg
 * Vorbis. A Pcm is sized once by its constructor; the add functions then sum into it, so sounds
 * may overlap and temporarily exceed -1..1. They share one path: forFrames picks the frames, the
 * envelope shapes the level and addToFrame writes the same value to each channel. Scaling with
 * normalise belongs after the last addition and before encoding.
 */
#include "Sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vorbis/vorbisenc.h>

namespace assets {

Pcm::Pcm(int rate, int channelCount, double seconds) : sampleRate(rate), channels(channelCount) {
    // The negated comparison also turns away a NaN length.
    if (rate < 8000 || rate > 192000 || channelCount < 1 || channelCount > 2 || !(seconds >= 0) || seconds > 600)
        throw std::invalid_argument("unusable sound format or length");
    // Frames are rounded before multiplying by the channels, so the buffer holds whole frames: 0.5
    // s at 22050 Hz in stereo is 11025 frames, or 22050 samples.
    samples.assign(static_cast<std::size_t>(std::lround(seconds * rate)) * static_cast<std::size_t>(channelCount),
                   0.0f);
}

namespace {

// Subtracting the floor wraps the phase into one cycle, for negative phases too. At phase 0 the
// sine starts at 0, the square at 1, the triangle and saw at -1.
float waveAt(Wave wave, double phase)  // phase in cycles
{
    double f = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine: return static_cast<float>(std::sin(2 * std::numbers::pi * f));
        case Wave::Square: return f < 0.5 ? 1.0f : -1.0f;
        case Wave::Triangle: return static_cast<float>(f < 0.5 ? 4 * f - 1 : 3 - 4 * f);
        case Wave::Saw: return static_cast<float>(2 * f - 1);
    }
    return 0;
}

float envelopeAt(const Envelope& e, double t, double duration) {
    float level = 1;
    if (e.attack > 0 && t < e.attack) level = static_cast<float>(t / e.attack);
    if (e.release > 0 && t > duration - e.release)
        level = std::min(level, static_cast<float>((duration - t) / e.release));
    return std::clamp(level, 0.0f, 1.0f);
}

// Calls fn(frame index, seconds since start) for the frames of [start,
// start + duration) that lie inside the buffer.
template <class Fn>
void forFrames(const Pcm& pcm, double start, double duration, Fn fn) {
    if (!(duration > 0)) return;
    // Rounding both ends up makes the range half-open, so a span that starts exactly where another
    // ends neither repeats nor skips a frame.
    auto first = static_cast<long long>(std::ceil(start * pcm.sampleRate));
    auto last = static_cast<long long>(std::ceil((start + duration) * pcm.sampleRate));
    // Clipping moves only the frame range. The time passed to fn still counts from the requested
    // start, so a sound that begins before 0 enters partway through.
    first = std::max(first, 0LL);
    last = std::min(last, static_cast<long long>(pcm.frames()));
    for (long long i = first; i < last; ++i)
        fn(static_cast<std::size_t>(i), static_cast<double>(i) / pcm.sampleRate - start);
}

void addToFrame(Pcm& pcm, std::size_t frame, float value) {
    for (int c = 0; c < pcm.channels; ++c)
        pcm.samples[frame * static_cast<std::size_t>(pcm.channels) + static_cast<std::size_t>(c)] += value;
}

}  // namespace

// With equal end frequencies the sweep's quadratic term vanishes and the phase is simply frequency
// x t.
void addTone(Pcm& pcm, double start, double duration, double frequency, Wave wave, float amplitude, Envelope envelope) {
    addSweep(pcm, start, duration, frequency, frequency, wave, amplitude, envelope);
}

void addSweep(Pcm& pcm, double start, double duration, double fromHz, double toHz, Wave wave, float amplitude,
              Envelope envelope) {
    // From 100 to 200 Hz over 1 s the phase ends at 150 cycles, the average frequency times the
    // time. The division is defined because forFrames calls back only for a positive duration.
    forFrames(pcm, start, duration, [&](std::size_t frame, double t) {
        // Phase of a linear sweep: the integral of the frequency.
        double phase = fromHz * t + (toHz - fromHz) * t * t / (2 * duration);
        addToFrame(pcm, frame, amplitude * envelopeAt(envelope, t, duration) * waveAt(wave, phase));
    });
}

void addNoise(Pcm& pcm, double start, double duration, float amplitude, Envelope envelope, std::uint32_t seed) {
    std::uint32_t state = seed;
    forFrames(pcm, start, duration, [&](std::size_t frame, double t) {
        // A linear congruential step that relies on unsigned wrap-around. The top 24 bits fit a
        // float exactly and map to -1 up to just below 1. One step is taken per frame inside the
        // buffer, so clipping the start shifts the sequence.
        state = state * 1664525u + 1013904223u;
        float white = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2 - 1;
        addToFrame(pcm, frame, amplitude * envelopeAt(envelope, t, duration) * white);
    });
}

// Quiet sounds are raised as well as loud ones lowered; a silent buffer stays as it is, which
// avoids dividing by zero.
void normalise(Pcm& pcm, float peak) {
    float loudest = 0;
    for (float s : pcm.samples) loudest = std::max(loudest, std::fabs(s));
    if (loudest > 0)
        for (float& s : pcm.samples) s *= peak / loudest;
}

Bytes encodeWav(const Pcm& pcm) {
    if (pcm.channels < 1 || pcm.sampleRate <= 0 || pcm.samples.size() % static_cast<std::size_t>(pcm.channels) != 0)
        throw std::invalid_argument("sound samples do not fill whole frames");
    const auto dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    const auto blockAlign = static_cast<std::uint16_t>(pcm.channels * 2);
    ByteWriter w;
    w.text("RIFF");
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk, 8 for the
    // data chunk's header, then the samples.
    w.u32(36 + dataBytes);
    w.text("WAVE");
    w.text("fmt ");
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(static_cast<std::uint16_t>(pcm.channels));
    w.u32(static_cast<std::uint32_t>(pcm.sampleRate));
    w.u32(static_cast<std::uint32_t>(pcm.sampleRate) * blockAlign);
    w.u16(blockAlign);
    w.u16(16);
    w.text("data");
    w.u32(dataBytes);
    // Clamping before scaling keeps the value within 16 bits: 1 becomes 32767 and -1 becomes
    // -32767.
    for (float s : pcm.samples)
        w.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
    return w.take();
}

namespace {

// The page points into libogg's own memory, so its bytes must be copied out before the stream is
// used again.
void appendPage(Bytes& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

Bytes encodeOgg(const Pcm& pcm, float quality) {
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.samples.size() % static_cast<std::size_t>(pcm.channels) != 0)
        throw std::invalid_argument("sound samples do not fill whole frames");
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, pcm.channels, pcm.sampleRate, std::clamp(quality, -0.1f, 1.0f)) != 0) {
        // The info was initialised before the refusal, so it is cleared before the throw.
        vorbis_info_clear(&info);
        throw std::runtime_error("the Vorbis encoder refuses this sound format");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51564F47);

    Bytes out;
    ogg_page page;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // The headers end on a page of their own, as decoders expect.
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

    const std::size_t frames = pcm.frames();
    const std::size_t chunk = 4096;
    std::size_t done = 0;
    bool finished = false;
    // Each pass submits up to 4096 frames and then drains the encoder; a last pass with none left
    // marks the end. 10000 frames go in as 4096, 4096, 1808 and the end mark, while an empty sound
    // goes straight to the mark.
    while (!finished) {
        std::size_t n = std::min(chunk, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // end of stream
            finished = true;
        } else {
            // The encoder takes one array per channel, so the interleaved samples are split here.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < pcm.channels; ++c)
                    buffer[c][i] =
                        pcm.samples[(done + i) * static_cast<std::size_t>(pcm.channels) + static_cast<std::size_t>(c)];
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        // Blocks rarely line up with the chunks: one submission may yield none or several, so
        // draining goes on until nothing is ready.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) appendPage(out, page);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);
    // Torn down in reverse order of set-up, since the block refers to the dsp state and that to
    // the info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace assets
