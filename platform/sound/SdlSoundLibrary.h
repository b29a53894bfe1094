#pragma once
// The real sound library: samples decoded whole at load time (ogg, wav), a
// software mixer, and SDL audio output (stereo, 16-bit, at the rate of the
// start-up record, 44100 Hz in the engine).
//
// Threads: the output device's callback runs the mixer on SDL's audio thread;
// every other call may come from any thread. One lock guards samples,
// channels, groups and the pause state. A load reads and decodes its file
// without the lock, on the calling thread, so playing never waits for it.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/SoundLibrary.h"

namespace platform {

class cSdlSoundLibrary : public iSoundLibrary {
public:
    cSdlSoundLibrary();
    ~cSdlSoundLibrary() override;
    cSdlSoundLibrary(const cSdlSoundLibrary&) = delete;
    cSdlSoundLibrary& operator=(const cSdlSoundLibrary&) = delete;

    std::int32_t init(const sSoundInit& init) override;
    void shutdown() override;
    // SDL's state of the calling thread (its error text) goes: SDL frees it
    // by itself only for the threads it made.
    void threadDone() override;
    std::int32_t setFileCallbacks(const sSoundFileCallbacks& callbacks) override;
    std::int32_t setEnvironmentPreset(std::int32_t preset) override;
    std::int32_t groupSetVolume(std::int32_t group, std::int32_t volume) override;
    std::int32_t groupGetVolume(std::int32_t group) override;
    std::int32_t sampleLoadFile(const char* name, std::int32_t wholeInMemory) override;
    std::int32_t sampleUnload(std::int32_t sample) override;
    std::int32_t samplePlayEx(std::int32_t sample, std::int32_t loop, std::int32_t group, std::int32_t start,
                              std::int32_t priority, std::int32_t volume, std::int32_t frequency,
                              std::int32_t pan) override;
    std::int32_t sampleGetFileFrequency(std::int32_t sample) override;
    std::int32_t pause(std::int32_t paused) override;
    std::int32_t stop() override;
    std::int32_t channelStop(std::int32_t channel) override;
    std::int32_t channelStatus(std::int32_t channel) override;
    std::int32_t channelGetLength(std::int32_t channel) override;
    std::int32_t channelGetPlayPosition(std::int32_t channel) override;
    std::int32_t channelSetPlayPosition(std::int32_t channel, std::int32_t position) override;
    std::int32_t channelGetPan(std::int32_t channel) override;
    std::int32_t channelSetPan(std::int32_t channel, std::int32_t pan) override;
    std::int32_t channelGetVolume(std::int32_t channel) override;
    std::int32_t channelSetVolume(std::int32_t channel, std::int32_t volume) override;
    std::int32_t channelPause(std::int32_t channel, std::int32_t paused) override;
    std::int32_t channelStart(std::int32_t channel) override;

    // Mixes the next `frames` stereo frames (left, right interleaved) exactly
    // as the device callback does, advancing the channels. Lets tests look at
    // the mixer's output without the device.
    void mix(std::int16_t* out, std::size_t frames);
    std::vector<std::int16_t> mix(std::size_t frames);
    // Holds the output device (its callback then stops asking the mixer), so
    // that only mix() advances the channels; false lets the device run again.
    void holdDevice(bool hold);
    // The mixer's output rate (0 before init).
    std::int32_t outputRate() const;

private:
    struct sImpl;
    std::unique_ptr<sImpl> m;
};

}  // namespace platform
