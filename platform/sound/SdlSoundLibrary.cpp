/*
 * Plays decoded samples through an SDL audio device, mixing the channels in software to 16-bit
 * stereo. Loading stores a sample under an id, playing creates a channel that shares it, and the
 * device callback regularly takes the lock and lets mixLocked advance each playing channel. One
 * mutex guards the state shared by the callers and SDL's audio thread. init must come first, as
 * the other calls with a result code otherwise answer kSoundNotInitialised; shutdown closes the
 * device before it drops channels and samples.
 */
#include "platform/sound/SdlSoundLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "platform/sound/SampleDecoder.h"

namespace platform {

namespace {

// Highest playback frequency that samplePlayEx accepts. On an 8000 Hz device it makes a step of
// 125 sample frames per output frame.
constexpr std::int32_t kMaxFrequency = 1000000;
constexpr int kDeviceFrames = 1024;  // about 23 ms at 44.1 kHz

// Linear balance: the centre plays both sides at full level, each step
// towards one side lowers the other side only.
float leftGain(std::int32_t pan) { return pan <= 50 ? 1.0f : static_cast<float>(100 - pan) / 50.0f; }
// At pan 75 the left side plays at (100 - 75) / 50 = 0.5 and the right at 1.0; at pan 0 the right
// side is silent.
float rightGain(std::int32_t pan) { return pan >= 50 ? 1.0f : static_cast<float>(pan) / 50.0f; }

// The next free id at or after `next`, wrapping to `first` before INT_MAX.
template <class Map>
std::int32_t allocateId(const Map& used, std::int32_t& next, std::int32_t first) {
    while (used.count(next)) next = next == INT_MAX ? first : next + 1;
    const std::int32_t id = next;
    // Moves on even if the id is soon freed, so a stale id held by a caller does not name a newer
    // entry until the counter has wrapped.
    next = next == INT_MAX ? first : next + 1;
    return id;
}

}  // namespace

// All state behind the public class, kept at one heap address because SDL holds a raw pointer to
// it while the device is open.
struct cSdlSoundLibrary::sImpl {
    struct sChannel {
        // Shared with the samples map, so the PCM lives at least as long as a channel refers to
        // it.
        std::shared_ptr<const sDecodedSample> sample;
        std::int32_t sampleId = 0;
        std::int32_t group = 0;
        std::int32_t status = kChannelStopped;
        bool loop = false;
        std::int32_t priority = 0;
        std::int32_t volume = 100;
        std::int32_t pan = 50;
        // Sample frames consumed per second, independent of the device rate; mixLocked turns the
        // ratio of the two into a step.
        std::int32_t frequency = 0;
        // Stays below the sample's frame count between mixes, because mixLocked indexes the PCM
        // with it unchecked. The fraction carries over from one block to the next.
        double position = 0.0;  // in frames of the sample
    };

    // Also taken on SDL's audio thread, so whatever holds it for long delays the sound.
    mutable std::mutex mutex;
    bool initialised = false;
    bool paused = false;
    SDL_AudioDeviceID device = 0;
    std::int32_t rate = 0;
    sSoundFileCallbacks callbacks;
    std::int32_t groupVolume[kSoundGroups] = {};
    std::map<std::int32_t, std::shared_ptr<const sDecodedSample>> samples;
    std::map<std::int32_t, sChannel> channels;
    // Neither counter is reset by shutdown, so ids continue from where they were after another
    // init. Sample ids start at 1, but 0 is a valid channel id.
    std::int32_t nextSample = 1;
    std::int32_t nextChannel = 0;
    std::vector<float> accumulator;  // the mixer's scratch, used under the lock

    // The pointer is good only under the lock and until that channel is erased.
    sChannel* find(std::int32_t id) {
        const auto it = channels.find(id);
        return it == channels.end() ? nullptr : &it->second;
    }

    // Runs `op` on the channel under the lock; the usual answers otherwise.
    template <class F>
    std::int32_t withChannel(std::int32_t id, F&& op) {
        std::lock_guard lock(mutex);
        if (!initialised) return kSoundNotInitialised;
        sChannel* c = find(id);
        return c ? op(*c) : std::int32_t{kSoundInvalidParameter};
    }

    // The caller must hold the mutex, and out must have room for frames * 2 values.
    void mixLocked(std::int16_t* out, std::size_t frames);
    static void SDLCALL deviceCallback(void* user, Uint8* stream, int bytes);
};

void cSdlSoundLibrary::sImpl::mixLocked(std::int16_t* out, std::size_t frames) {
    // The buffer is always filled, with silence if need be. Channels do not advance during a
    // global pause, so they resume where they were.
    if (!initialised || paused || rate <= 0) {
        std::memset(out, 0, frames * 2 * sizeof(std::int16_t));
        return;
    }
    // Only ever grows, so blocks of a steady size allocate just once.
    if (accumulator.size() < frames * 2) accumulator.resize(frames * 2);
    std::fill(accumulator.begin(), accumulator.begin() + static_cast<std::ptrdiff_t>(frames * 2), 0.0f);

    for (auto& [id, c] : channels) {
        if (c.status != kChannelPlaying) continue;
        const sDecodedSample& s = *c.sample;
        const std::size_t length = s.frames();
        const std::int16_t* pcm = s.pcm.data();
        const bool stereo = s.channels == 2;
        // Volumes multiply: a group at 50 and a channel at 80 give 0.4. They are read once per
        // block, so a change is heard from the next block on.
        const float gain = static_cast<float>(groupVolume[c.group]) / 100.0f * static_cast<float>(c.volume) / 100.0f;
        const float gl = gain * leftGain(c.pan);
        const float gr = gain * rightGain(c.pan);
        // A 22050 Hz sample on a 44100 Hz device steps by 0.5, so each of its frames spans two
        // output frames.
        const double step = static_cast<double>(c.frequency) / static_cast<double>(rate);
        for (std::size_t f = 0; f < frames; ++f) {
            const std::size_t i = static_cast<std::size_t>(c.position);
            std::size_t j = i + 1;
            // The last frame has no successor: a loop blends into frame 0 to avoid a jump, a
            // single play holds the last value.
            if (j >= length) j = c.loop ? 0 : i;
            // Weight of the second frame: at position 3.25, values 100 and 200 blend to 125.
            const float t = static_cast<float>(c.position - static_cast<double>(i));
            float l0, r0, l1, r1;
            if (stereo) {
                l0 = pcm[2 * i];
                r0 = pcm[2 * i + 1];
                l1 = pcm[2 * j];
                r1 = pcm[2 * j + 1];
            } else {
                l0 = r0 = pcm[i];
                l1 = r1 = pcm[j];
            }
            accumulator[2 * f] += (l0 + (l1 - l0) * t) * gl;
            accumulator[2 * f + 1] += (r0 + (r1 - r0) * t) * gr;
            c.position += step;
            if (c.position >= static_cast<double>(length)) {
                if (c.loop) {
                    // One step can exceed a short sample's whole length, so subtracting the length
                    // once would not do. With 3 frames, position 127.5 becomes 1.5.
                    c.position = std::fmod(c.position, static_cast<double>(length));
                } else {
                    // Finished: a later start plays it again from the beginning.
                    c.status = kChannelStopped;
                    // Also restores the rule that the position lies inside the sample, which
                    // channelStart relies on.
                    c.position = 0.0;
                    break;
                }
            }
        }
    }
    // Clipping waits until all channels are summed: two at 30000 add up to 60000 and come out as
    // 32767, not wrapped to a negative value.
    for (std::size_t k = 0; k < frames * 2; ++k) {
        const long v = std::lrint(accumulator[k]);
        out[k] = static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767));
    }
}

void SDLCALL cSdlSoundLibrary::sImpl::deviceCallback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<sImpl*>(user);
    std::lock_guard lock(self->mutex);
    // A stereo frame of 16-bit values takes 4 bytes, so a 4096-byte buffer holds 1024 frames.
    self->mixLocked(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / 4);
}

cSdlSoundLibrary::cSdlSoundLibrary() : m(std::make_unique<sImpl>()) {}

// The device must be closed before the members go, since the callback works on them.
cSdlSoundLibrary::~cSdlSoundLibrary() { shutdown(); }

// Opens the device first and publishes the state afterwards, undoing the SDL set-up on failure. A
// second call without a shutdown in between is refused.
std::int32_t cSdlSoundLibrary::init(const sSoundInit& init) {
    {
        std::lock_guard lock(m->mutex);
        if (m->initialised) return kSoundInvalidParameter;
    }
    if (init.sampleRate < 8000 || init.sampleRate > 192000 || (init.bitsPerSample != 8 && init.bitsPerSample != 16))
        return kSoundInvalidParameter;

    // No SDL call may run under our lock: the device callback takes it while
    // SDL holds the device's own lock.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kSoundNoDevice;
    SDL_AudioSpec want{};
    want.freq = init.sampleRate;
    // Output is 16-bit whichever of the two accepted depths was asked for.
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = &sImpl::deviceCallback;
    want.userdata = m.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        // SDL counts subsystem starts, so the one made above has to be given back.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return kSoundCreateOutput;
    }
    {
        std::lock_guard lock(m->mutex);
        m->initialised = true;
        m->paused = false;
        m->device = device;
        m->rate = init.sampleRate;
        std::fill(std::begin(m->groupVolume), std::end(m->groupVolume), 100);
    }
    // SDL opens devices paused; playback starts only now that the state is complete.
    SDL_PauseAudioDevice(device, 0);
    return 0;
}

// Works in three steps so that SDL is called without our lock. Without a prior init it does
// nothing, so the destructor can call it at any time.
void cSdlSoundLibrary::shutdown() {
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard lock(m->mutex);
        if (!m->initialised) return;
        device = m->device;
        // From here on holdDevice finds no device and leaves the closing one alone.
        m->device = 0;
    }
    // Closing under our lock could deadlock: a running callback may be waiting for that very lock.
    SDL_CloseAudioDevice(device);  // waits for a running callback to end
    {
        std::lock_guard lock(m->mutex);
        m->initialised = false;
        m->paused = false;
        m->rate = 0;
        m->callbacks = {};
        m->channels.clear();
        m->samples.clear();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Has to run on the thread that is ending, because SDL_TLSCleanup frees the data of the calling
// thread.
void cSdlSoundLibrary::threadDone() { SDL_TLSCleanup(); }

// All four functions are required. shutdown clears them, so they must be set again after the next
// init.
std::int32_t cSdlSoundLibrary::setFileCallbacks(const sSoundFileCallbacks& callbacks) {
    std::lock_guard lock(m->mutex);
    if (!m->initialised) return kSoundNotInitialised;
    if (!callbacks.open || !callbacks.seek || !callbacks.read || !callbacks.close) return kSoundInvalidParameter;
    m->callbacks = callbacks;
    return 0;
}

// The preset is accepted but has no effect on the mix.
std::int32_t cSdlSoundLibrary::setEnvironmentPreset(std::int32_t) {
    std::lock_guard lock(m->mutex);
    return m->initialised ? 0 : kSoundNotInitialised;
}

std::int32_t cSdlSoundLibrary::groupSetVolume(std::int32_t group, std::int32_t volume) {
    std::lock_guard lock(m->mutex);
    if (!m->initialised) return kSoundNotInitialised;
    if (group < 0 || group >= kSoundGroups) return kSoundInvalidParameter;
    m->groupVolume[group] = clampPercent(volume);
    return 0;
}

std::int32_t cSdlSoundLibrary::groupGetVolume(std::int32_t group) {
    std::lock_guard lock(m->mutex);
    if (!m->initialised) return kSoundNotInitialised;
    if (group < 0 || group >= kSoundGroups) return kSoundInvalidParameter;
    return m->groupVolume[group];
}

std::int32_t cSdlSoundLibrary::sampleLoadFile(const char* name, std::int32_t) {
    sSoundFileCallbacks callbacks;
    {
        std::lock_guard lock(m->mutex);
        if (!m->initialised) return kSoundNotInitialised;
        // Copied so that the file can be read after the lock is released; a slow load then does
        // not hold up the audio thread.
        callbacks = m->callbacks;
    }
    try {
        // Reading and decoding run without the lock, on the caller's thread.
        std::vector<std::uint8_t> bytes;
        std::int32_t r = readSoundFile(callbacks, name, bytes);
        if (r != 0) return r;
        auto decoded = std::make_shared<sDecodedSample>();
        r = decodeSample(bytes.data(), bytes.size(), *decoded);
        if (r != 0) return r;
        std::lock_guard lock(m->mutex);
        // shutdown may have run during the load, so the earlier check no longer counts.
        if (!m->initialised) return kSoundNotInitialised;
        const std::int32_t id = allocateId(m->samples, m->nextSample, 1);
        m->samples[id] = std::move(decoded);
        return id;
    } catch (const std::bad_alloc&) {
        return kSoundOutOfMemory;
    }
}

std::int32_t cSdlSoundLibrary::sampleUnload(std::int32_t sample) {
    std::lock_guard lock(m->mutex);
    if (!m->initialised) return kSoundNotInitialised;
    if (m->samples.erase(sample) == 0) return kSoundInvalidParameter;
    // Channels share ownership of the PCM and would play on after the unload, so they are removed
    // too and their ids become invalid.
    std::erase_if(m->channels, [&](const auto& c) { return c.second.sampleId == sample; });
    return 0;
}

std::int32_t cSdlSoundLibrary::samplePlayEx(std::int32_t sample, std::int32_t loop, std::int32_t group,
                                            std::int32_t start, std::int32_t priority, std::int32_t volume,
                                            std::int32_t frequency, std::int32_t pan) {
    std::lock_guard lock(m->mutex);
    if (!m->initialised) return kSoundNotInitialised;
    const auto it = m->samples.find(sample);
    if (it == m->samples.end() || group < 0 || group >= kSoundGroups || frequency <= 0 || frequency > kMaxFrequency)
        return kSoundInvalidParameter;
    // A channel created with start 0 counts as stopped as well, so it can be the one that gives
    // way.
    if (m->channels.size() >= kSoundMaxChannels) {
        // Forget the oldest channel that no longer plays; its owner's later
        // calls then answer an invalid id.
        const auto done = std::find_if(m->channels.begin(), m->channels.end(),
                                       [](const auto& c) { return c.second.status == kChannelStopped; });
        if (done == m->channels.end()) return kSoundNoFreeChannel;
        m->channels.erase(done);
    }
    try {
        sImpl::sChannel c;
        c.sample = it->second;
        c.sampleId = sample;
        c.group = group;
        // Without start the channel waits at frame 0 until channelStart.
        c.status = start ? kChannelPlaying : kChannelStopped;
        c.loop = loop != 0;
        c.priority = priority;
        c.volume = clampPercent(volume);
        c.pan = clampPercent(pan);
        c.frequency = frequency;
        const std::int32_t id = allocateId(m->channels, m->nextChannel, 0);
        m->channels.emplace(id, std::move(c));
        return id;
    } catch (const std::bad_alloc&) {
        return kSoundOutOfMemory;
    }
}

// The rate stored in the file, whatever frequency its channels play at.
std::int32_t cSdlSoundLibrary::sampleGetFileFrequency(std::int32_t sample) {
    std::lock_guard lock(m->mutex);
    if (!m->initialised) return kSoundNotInitialised;
    const auto it = m->samples.find(sample);
    return it == m->samples.end() ? std::int32_t{kSoundInvalidParameter} : it->second->rate;
}

// Channel statuses are untouched: a playing channel still reports kChannelPlaying during the
// pause.
std::int32_t cSdlSoundLibrary::pause(std::int32_t paused) {
    std::lock_guard lock(m->mutex);
    if (!m->initialised) return kSoundNotInitialised;
    m->paused = paused != 0;
    return 0;
}

// Removes the channels, which makes their ids invalid; samples stay loaded.
std::int32_t cSdlSoundLibrary::stop() {
    std::lock_guard lock(m->mutex);
    if (!m->initialised) return kSoundNotInitialised;
    m->channels.clear();
    return 0;
}

// Erases the channel, so channelStart cannot revive it, unlike one that merely ran to its end.
std::int32_t cSdlSoundLibrary::channelStop(std::int32_t channel) {
    std::lock_guard lock(m->mutex);
    if (!m->initialised) return kSoundNotInitialised;
    return m->channels.erase(channel) ? 0 : kSoundInvalidParameter;
}

std::int32_t cSdlSoundLibrary::channelStatus(std::int32_t channel) {
    return m->withChannel(channel, [](sImpl::sChannel& c) { return c.status; });
}

std::int32_t cSdlSoundLibrary::channelGetLength(std::int32_t channel) {
    return m->withChannel(channel, [](sImpl::sChannel& c) {
        // Counted in frames of the sample, not of the output.
        return static_cast<std::int32_t>(std::min<std::size_t>(c.sample->frames(), INT_MAX));
    });
}

std::int32_t cSdlSoundLibrary::channelGetPlayPosition(std::int32_t channel) {
    // Drops the fraction, so 10.75 reads as 10.
    return m->withChannel(channel, [](sImpl::sChannel& c) { return static_cast<std::int32_t>(c.position); });
}

std::int32_t cSdlSoundLibrary::channelSetPlayPosition(std::int32_t channel, std::int32_t position) {
    return m->withChannel(channel, [&](sImpl::sChannel& c) {
        // For 100 frames, 0 to 99 are accepted; mixLocked would read past the PCM otherwise.
        if (position < 0 || static_cast<std::size_t>(position) >= c.sample->frames())
            return std::int32_t{kSoundInvalidParameter};
        c.position = position;
        return std::int32_t{0};
    });
}

std::int32_t cSdlSoundLibrary::channelGetPan(std::int32_t channel) {
    return m->withChannel(channel, [](sImpl::sChannel& c) { return c.pan; });
}

std::int32_t cSdlSoundLibrary::channelSetPan(std::int32_t channel, std::int32_t pan) {
    return m->withChannel(channel, [&](sImpl::sChannel& c) {
        c.pan = clampPercent(pan);
        return 0;
    });
}

std::int32_t cSdlSoundLibrary::channelGetVolume(std::int32_t channel) {
    return m->withChannel(channel, [](sImpl::sChannel& c) { return c.volume; });
}

std::int32_t cSdlSoundLibrary::channelSetVolume(std::int32_t channel, std::int32_t volume) {
    return m->withChannel(channel, [&](sImpl::sChannel& c) {
        c.volume = clampPercent(volume);
        return 0;
    });
}

std::int32_t cSdlSoundLibrary::channelPause(std::int32_t channel, std::int32_t paused) {
    return m->withChannel(channel, [&](sImpl::sChannel& c) {
        // The position is kept, and mixLocked skips any channel whose status is not
        // kChannelPlaying.
        c.status = statusAfterPause(c.status, paused);
        return 0;
    });
}

// Continues from the stored position, which is 0 for a channel that has finished.
std::int32_t cSdlSoundLibrary::channelStart(std::int32_t channel) {
    return m->withChannel(channel, [](sImpl::sChannel& c) {
        c.status = kChannelPlaying;
        return 0;
    });
}

// Advances the same channels as the device callback, so hold the device first if the output must
// be predictable.
void cSdlSoundLibrary::mix(std::int16_t* out, std::size_t frames) {
    std::lock_guard lock(m->mutex);
    m->mixLocked(out, frames);
}

std::vector<std::int16_t> cSdlSoundLibrary::mix(std::size_t frames) {
    std::vector<std::int16_t> out(frames * 2);
    mix(out.data(), frames);
    return out;
}

void cSdlSoundLibrary::holdDevice(bool hold) {
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard lock(m->mutex);
        device = m->device;
    }
    // Called outside our lock because SDL takes the device lock here. While held, the callback
    // does not run and positions stand still.
    if (device) SDL_PauseAudioDevice(device, hold ? 1 : 0);
}

// Answers 0 before init and after shutdown.
std::int32_t cSdlSoundLibrary::outputRate() const {
    std::lock_guard lock(m->mutex);
    return m->rate;
}

}  // namespace platform
