#pragma once
// Sounds synthesised from simple waveforms, written as WAV (16-bit PCM) or
// Ogg Vorbis.
#include "Bytes.h"

#include <cstdint>
#include <vector>

namespace assets {

struct Pcm {
    int sampleRate = 22050;
    int channels = 1;
    std::vector<float> samples;  // interleaved, nominally -1..1

    Pcm() = default;
    Pcm(int rate, int channelCount, double seconds);
    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

enum class Wave { Sine, Square, Triangle, Saw };

// Attack and release in seconds; the level holds in between.
struct Envelope {
    double attack = 0.005;
    double release = 0.05;
};

// Adds a tone to every channel; the parts outside the buffer are dropped.
void addTone(Pcm& pcm, double start, double duration, double frequency, Wave wave, float amplitude,
             Envelope envelope = {});
// A tone whose frequency slides from one value to another.
void addSweep(Pcm& pcm, double start, double duration, double fromHz, double toHz, Wave wave, float amplitude,
              Envelope envelope = {});
// Deterministic white noise (the same seed gives the same sound).
void addNoise(Pcm& pcm, double start, double duration, float amplitude, Envelope envelope, std::uint32_t seed = 1);
// Scales the whole sound so its loudest sample reaches the given peak.
void normalise(Pcm& pcm, float peak = 0.9f);

// RIFF/WAVE with a 16-byte "fmt " chunk (PCM, 16 bits) and one "data" chunk;
// samples are clipped to -1..1.
Bytes encodeWav(const Pcm& pcm);

// Ogg Vorbis at a quality of -0.1..1 (libvorbisenc's VBR scale) with a fixed
// stream serial number, so a build repeats byte for byte.
Bytes encodeOgg(const Pcm& pcm, float quality = 0.2f);

}  // namespace assets
