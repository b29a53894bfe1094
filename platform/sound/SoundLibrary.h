#pragma once
// The sound library: samples loaded whole into memory, channels that play
// them, channel groups with their own volume, and a global pause.
//
// Every call answers a status the way the engine's sound manager expects:
// negative numbers are the library's error codes (eSoundError), 0 or more is
// success or the value asked for. Nothing here throws.
//
// Backends: cSdlSoundLibrary (platform/sound/SdlSoundLibrary.h) decodes ogg
// and wav and mixes into the SDL audio device; cNullSoundLibrary plays nothing,
// keeps a small model of samples and channels and records every call.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum eSoundError : std::int32_t {
    kSoundNoDevice = -1,
    kSoundOutOfMemory = -2,
    kSoundNotInitialised = -3,
    kSoundInvalidParameter = -4,
    kSoundCreateWindow = -5,
    kSoundCreateOutput = -6,
    kSoundCreateThread = -7,
    kSoundSetListener = -8,
    kSoundGetListener = -9,
    kSoundNoFreeChannel = -10,
    kSoundCreateBuffer3D = -11,
    kSoundCreateBuffer = -12,
    kSoundFillBuffer = -13,
    kSoundSetVolume = -14,
    kSoundNotSupported = -15,
    kSoundAlgorithm3DNotSupported = -16,
    kSoundEnvironmentNotSupported = -17,
    kSoundEnvironmentVersion = -18,
    kSoundSetEnvironment = -19,
    kSoundGetEnvironment = -20,
    kSoundZoomNotSupported = -21,
    kSoundSetZoom = -22,
    kSoundGetZoom = -23,
    kSoundUnknown = -24,
    kSoundSampleInit = -25,  // the file could not be opened or read through the callbacks
    kSoundBadSample = -26,   // the bytes are not a sample this library decodes
    kSoundSetMixer = -27,
    kSoundGetMixer = -28,
    // The file or its decoded sample is larger than any sound the game
    // plays: refused by its size. kSoundOutOfMemory is kept for memory the
    // system refused, which passes.
    kSoundTooLarge = -29,
};

// The text of one error code; any other code gives its decimal text.
std::u16string soundErrorText(std::int32_t code);

// Channel status as channelStatus answers it.
enum eChannelStatus : std::int32_t {
    kChannelStopped = 0,  // never started, finished, or stopped
    kChannelPlaying = 1,
    kChannelPaused = 2,
};

// The rules every backend applies to a channel's settings: a non-zero
// channelPause pauses the channel, zero resumes only a paused one (a stopped
// channel stays stopped); volumes and pans are kept within 0..100.
inline std::int32_t statusAfterPause(std::int32_t status, std::int32_t paused) {
    if (paused) return kChannelPaused;
    return status == kChannelPaused ? std::int32_t{kChannelPlaying} : status;
}
inline std::int32_t clampPercent(std::int32_t value) { return value < 0 ? 0 : (value > 100 ? 100 : value); }

// The start-up record, thirteen 32-bit fields. Only the output rate and the
// sample width mean something to our backends; the other fields are kept so
// the caller's record passes through unchanged and can be checked in tests.
struct sSoundInit {
    std::int32_t field1 = 0;
    std::int32_t field2 = 0;
    std::int32_t sampleRate = 44100;  // output rate in Hz
    std::int32_t bitsPerSample = 16;  // 8 or 16
    std::int32_t field5 = 0;
    std::int32_t field6 = 0;
    std::int32_t field7 = 0;
    std::int32_t field8 = 0;
    std::int32_t field9 = 0;
    std::int32_t field10 = 0;
    float field11 = 0.0f;
    float field12 = 0.0f;
    float field13 = 0.0f;
};

// How the library reads sample files. A load calls them on the loading
// thread, during the load and never later: open, seek(0, 2) for the size,
// seek(0, 0), reads until the size is reached or a read answers 0, close.
// They must not throw; failures are negative answers (open: 0xFFFFFFFF).
struct sSoundFileCallbacks {
    std::uint32_t (*open)(const char* name) = nullptr;
    std::int32_t (*seek)(std::uint32_t handle, std::int32_t position, std::int32_t mode) = nullptr;
    std::int32_t (*read)(std::uint32_t handle, void* buffer, std::int32_t size) = nullptr;
    std::int32_t (*close)(std::uint32_t handle) = nullptr;
};
constexpr std::uint32_t kSoundInvalidFile = 0xFFFFFFFFu;

class iSoundLibrary {
public:
    virtual ~iSoundLibrary() = default;

    // Starts the library; negative when no output can be opened.
    virtual std::int32_t init(const sSoundInit& init) = 0;
    // Stops everything, drops all samples and channels, closes the output.
    virtual void shutdown() = 0;
    // The calling thread makes no more calls: what the library keeps for
    // that thread alone goes now (a thread that only started the library).
    virtual void threadDone() {}
    virtual std::int32_t setFileCallbacks(const sSoundFileCallbacks& callbacks) = 0;
    // Room-effect presets are not supported by our output; accepted and ignored.
    virtual std::int32_t setEnvironmentPreset(std::int32_t preset) = 0;

    // Groups 0 to kSoundGroups - 1, each with a volume 0..100 (100 at start)
    // that scales every channel of the group.
    virtual std::int32_t groupSetVolume(std::int32_t group, std::int32_t volume) = 0;
    virtual std::int32_t groupGetVolume(std::int32_t group) = 0;

    // Reads the whole file through the callbacks and decodes it; answers a
    // sample id (1 or more). `wholeInMemory` is accepted for the caller's
    // sake: samples are always held whole.
    virtual std::int32_t sampleLoadFile(const char* name, std::int32_t wholeInMemory) = 0;
    // Stops the sample's channels and frees it.
    virtual std::int32_t sampleUnload(std::int32_t sample) = 0;
    // Starts (or, with start 0, only creates) a channel; answers its id
    // (0 or more). Volume and pan are 0..100 (pan 50 is the centre),
    // frequency in Hz is the playback rate (the file's own rate plays it
    // unchanged). Channel ids are never reused while the library runs.
    virtual std::int32_t samplePlayEx(std::int32_t sample, std::int32_t loop, std::int32_t group, std::int32_t start,
                                      std::int32_t priority, std::int32_t volume, std::int32_t frequency,
                                      std::int32_t pan) = 0;
    virtual std::int32_t sampleGetFileFrequency(std::int32_t sample) = 0;

    // Holds (1) or releases (0) all output; channel states are kept.
    virtual std::int32_t pause(std::int32_t paused) = 0;
    // Stops and forgets every channel.
    virtual std::int32_t stop() = 0;

    // Stops the channel and forgets it.
    virtual std::int32_t channelStop(std::int32_t channel) = 0;
    virtual std::int32_t channelStatus(std::int32_t channel) = 0;  // eChannelStatus
    // Length and positions count sample frames at the file's own rate.
    virtual std::int32_t channelGetLength(std::int32_t channel) = 0;
    virtual std::int32_t channelGetPlayPosition(std::int32_t channel) = 0;
    virtual std::int32_t channelSetPlayPosition(std::int32_t channel, std::int32_t position) = 0;
    virtual std::int32_t channelGetPan(std::int32_t channel) = 0;
    virtual std::int32_t channelSetPan(std::int32_t channel, std::int32_t pan) = 0;
    virtual std::int32_t channelGetVolume(std::int32_t channel) = 0;
    virtual std::int32_t channelSetVolume(std::int32_t channel, std::int32_t volume) = 0;
    // 1 pauses a playing or stopped channel; 0 resumes a paused one.
    virtual std::int32_t channelPause(std::int32_t channel, std::int32_t paused) = 0;
    // Plays a stopped or paused channel from its current position.
    virtual std::int32_t channelStart(std::int32_t channel) = 0;
};

constexpr std::int32_t kSoundGroups = 16;
// Channels the library keeps at once (playing, paused or finished but not yet
// stopped by their owner); finished ones are forgotten first when it is full.
constexpr std::size_t kSoundMaxChannels = 256;

// The current library (the SDL one unless start-up or a test installed
// another). Not thread-safe: replace it at start-up or between tests only.
iSoundLibrary& soundLibrary();
// Installs a library; null restores the SDL one.
void setSoundLibrary(std::unique_ptr<iSoundLibrary> library);

// Reads a whole file through the callbacks as every load does. Answers 0 or
// kSoundSampleInit (open, size, read or close failed), kSoundTooLarge (a file
// larger than any sound) or kSoundOutOfMemory (memory refused).
std::int32_t readSoundFile(const sSoundFileCallbacks& callbacks, const char* name, std::vector<std::uint8_t>& bytes);

// One recorded call of the null library.
struct sSoundCall {
    std::string name;                // the operation, e.g. "samplePlayEx"
    std::vector<std::int64_t> args;  // its numeric arguments in order
    std::string text;                // its text argument (file names)
    std::int32_t result = 0;         // what it answered
    bool operator==(const sSoundCall&) const = default;
};

// Plays nothing. Keeps samples, channels, groups and the pause state so that
// statuses, volumes and positions answer what was set; records every call.
// Loads read the file through the callbacks when they are set. Thread-safe.
class cNullSoundLibrary : public iSoundLibrary {
public:
    std::int32_t init(const sSoundInit& init) override;
    void shutdown() override;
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

    // --- test controls ---
    std::vector<sSoundCall> calls() const;
    // The calls of one operation, in order.
    std::vector<sSoundCall> calls(const std::string& name) const;
    std::size_t count(const std::string& name) const;
    void clearCalls();
    // The next call of that operation answers `result` instead of doing its
    // work (queued: several forced results are used in order).
    void forceResult(const std::string& name, std::int32_t result);
    // The rate loads report as the file frequency (22050 at start) and the
    // length in frames every new channel reports (1000 at start).
    void setSampleFrequency(std::int32_t hz);
    void setSampleLength(std::int32_t frames);
    // Sets a channel's status as if it had finished (kChannelStopped) etc.
    void setChannelStatus(std::int32_t channel, std::int32_t status);
    bool initialised() const;
    bool paused() const;
    // Ids of the samples loaded now, and the file each was loaded from.
    std::map<std::int32_t, std::string> samples() const;
    std::size_t channelCount() const;

private:
    struct sChannel {
        std::int32_t sample = 0, group = 0, status = kChannelStopped, loop = 0;
        std::int32_t volume = 100, pan = 50, frequency = 0, position = 0, length = 0;
    };
    std::int32_t record(const char* name, std::vector<std::int64_t> args, std::int32_t result, std::string text = {});
    bool forced(const char* name, std::int32_t& result);
    sChannel* findChannel(std::int32_t id);
    template <class F>
    std::int32_t channelOp(const char* name, std::vector<std::int64_t> args, std::int32_t channel, F&& op);

    mutable std::mutex m_mutex;
    std::vector<sSoundCall> m_calls;
    std::multimap<std::string, std::int32_t> m_forced;
    bool m_initialised = false;
    bool m_paused = false;
    sSoundFileCallbacks m_callbacks;
    std::int32_t m_groupVolume[kSoundGroups] = {};
    std::map<std::int32_t, std::string> m_samples;
    std::map<std::int32_t, sChannel> m_channels;
    std::int32_t m_nextSample = 1;
    std::int32_t m_nextChannel = 0;
    std::int32_t m_sampleFrequency = 22050;
    std::int32_t m_sampleLength = 1000;
};

}  // namespace platform
