#pragma once
// Sample files made by tests: PCM wav written by hand and Ogg Vorbis encoded
// with the reference encoder, from interleaved 16-bit values.
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// `frames` frames of a sine wave of `hz` with peak `amplitude`, the same on
// every channel (or only on channel `onlyChannel` when it is 0 or more).
std::vector<std::int16_t> sineWave(std::size_t frames, int channels, int rate, double hz, int amplitude,
                                   int onlyChannel = -1);

// A RIFF/WAVE file with PCM of 8 or 16 bits; 8-bit values are the upper
// byte of the 16-bit ones.
std::string makeWav(int channels, int bits, int rate, const std::vector<std::int16_t>& samples);

// An Ogg Vorbis file (quality 0.6).
std::string makeOgg(int channels, int rate, const std::vector<std::int16_t>& samples);

}  // namespace qvtest
