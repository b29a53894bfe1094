/*
 * Holds the process-wide sound library, turns error codes into text, reads sample files through
 * caller-supplied callbacks, and implements the silent backend that models samples and channels.
 * In that backend an operation takes the mutex, lets a queued forced result replace its own,
 * otherwise checks that init has run and that the arguments are valid, changes the model, and ends
 * by recording the call with its answer. Loading is the exception: it releases the mutex while the
 * callbacks run. File callbacks are refused before init and dropped by shutdown, so they have to
 * be set again after each restart.
 */
#include "platform/sound/SoundLibrary.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/sound/SdlSoundLibrary.h"

namespace platform {

namespace {

// The function-local static is built on first use, so the SDL library exists even if another
// static initialiser asks for it early. It is handed out as a reference to the pointer so that
// setSoundLibrary can replace the object.
std::unique_ptr<iSoundLibrary>& current() {
    static std::unique_ptr<iSoundLibrary> instance = std::make_unique<cSdlSoundLibrary>();
    return instance;
}

// Files larger than this are refused before anything is allocated for them.
constexpr std::int32_t kMaxSoundFileBytes = 256 * 1024 * 1024;
// Upper bound of one read request, and so also of how far the buffer grows beyond the bytes
// already received.
constexpr std::int32_t kReadChunk = 64 * 1024;

}  // namespace

iSoundLibrary& soundLibrary() { return *current(); }

// The assignment destroys the previous library, so a reference obtained earlier from
// soundLibrary() dangles afterwards and must be fetched again.
void setSoundLibrary(std::unique_ptr<iSoundLibrary> library) {
    current() = library ? std::move(library) : std::make_unique<cSdlSoundLibrary>();
}

std::u16string soundErrorText(std::int32_t code) {
    // Entry i belongs to code -(i + 1), so the order must follow eSoundError: a text inserted or
    // removed in the middle shifts the texts of all codes after it.
    static const char16_t* const texts[] = {
        u"в системе нет звукового устройства",
        u"ошибка выделения памяти",
        u"класс не инициализирован",
        u"ошибка параметры не годяться",
        u"невозможно создать скрытое окно",
        u"ошибка при создании DirectSound объекта",
        u"ошибка создания потока",
        u"ошибка установки параметром слушателя",
        u"ошибка получения параметров слушателя",
        u"ошибка нет свободного канала для воспроизведения",
        u"ошибка создания 3х мерного звукового буфера",
        u"ошибка создания 3х мерного звукового буфера",
        u"ошибка заполнения звукового буфера",
        u"ошибка установки уровня громкости канала",
        u"ошибка вызываетый метод не поддерживается",
        u"ошибка 3D алгоритм не поддерживаеться ",
        u"ошибка EAX не поддерживаеться",
        u"ошибка версия EAX не поддерживаеться",
        u"ошибка установки EAX параметров слушателя",
        u"ошибка получения EAX параметров слушателя",
        u"ошибка ZOOMFX не поддерживается",
        u"ошибка установки ZOOMFX параметров буфера",
        u"ошибка получения ZOOMFX параметров буфера",
        u"неизвестная ошибка",
        u"ошибка инициализации звуковых данных",
        u"плохой семпл",
        u"ошибка установки параметров микшера",
        u"ошибка получения параметров микшера",
    };
    constexpr std::int32_t count = static_cast<std::int32_t>(sizeof(texts) / sizeof(texts[0]));
    // Code -1 gives index 0 and -28 gives index 27, the last entry. The range test comes first, so
    // the negation never sees a value that would overflow. kSoundTooLarge (-29) has no entry and
    // comes out as "-29".
    if (code <= -1 && code >= -count) return texts[-code - 1];
    const std::string digits = std::to_string(code);
    // Digits and the minus sign are plain ASCII, so widening char by char gives correct UTF-16.
    return std::u16string(digits.begin(), digits.end());
}

// On failure the buffer comes back empty, so a caller never sees a partial file. An empty file is
// a success with no bytes. Once open has succeeded, the paths below all lead to the single close
// call.
std::int32_t readSoundFile(const sSoundFileCallbacks& cb, const char* name, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (!cb.open || !cb.seek || !cb.read || !cb.close || !name) return kSoundInvalidParameter;
    const std::uint32_t handle = cb.open(name);
    // Nothing was opened here, so close must not be called.
    if (handle == kSoundInvalidFile) return kSoundSampleInit;

    std::int32_t result = 0;
    try {
        // Mode 2 with position 0 seeks to the end and answers the file size; the second seek, mode
        // 0, returns to the start before reading.
        const std::int32_t size = cb.seek(handle, 0, 2);
        if (size < 0 || cb.seek(handle, 0, 0) < 0) {
            result = kSoundSampleInit;
        } else if (size > kMaxSoundFileBytes) {
            result = kSoundTooLarge;
        } else {
            // Grow with what really arrives instead of trusting the size.
            std::size_t total = 0;
            // For 150000 bytes the requests are 65536, 65536 and 18928, provided each read
            // delivers all it was asked for. After a shorter read the next request continues from
            // the bytes actually received.
            while (total < static_cast<std::size_t>(size)) {
                const std::int32_t want = std::min<std::int32_t>(kReadChunk, size - static_cast<std::int32_t>(total));
                // Makes room for this request only. The resize may move the storage, which is why
                // the target address is computed from data() again for each read.
                bytes.resize(total + static_cast<std::size_t>(want));
                const std::int32_t got = cb.read(handle, bytes.data() + total, want);
                // An answer above the request is treated as a failure too: adding it would push
                // total past the bytes the buffer holds.
                if (got < 0 || got > want) {
                    result = kSoundSampleInit;
                    break;
                }
                total += static_cast<std::size_t>(got);
                // A read of 0 ends the file early without an error; the bytes received so far are
                // kept.
                if (got == 0) break;
            }
            // Cuts off the room that the last, shorter read left unfilled.
            bytes.resize(total);
        }
    } catch (const std::bad_alloc&) {
        // Caught here rather than passed on, so that the handle is still closed below and the
        // caller gets a status.
        result = kSoundOutOfMemory;
    }
    // A close failure counts only when everything before it worked; otherwise the first error is
    // the one reported.
    if (cb.close(handle) < 0 && result == 0) result = kSoundSampleInit;
    if (result != 0) bytes.clear();
    return result;
}

// ---------------------------------------------------------------------------
// cNullSoundLibrary

std::int32_t cNullSoundLibrary::record(const char* name, std::vector<std::int64_t> args, std::int32_t result,
                                       std::string text) {
    // Called at the end of an operation, when the answer is known, so refused and forced calls
    // appear in the list as well. The caller must already hold m_mutex.
    m_calls.push_back(sSoundCall{name, std::move(args), std::move(text), result});
    return result;
}

// Removes the entry it uses, so one forced result affects one call. When it answers false, result
// is left as the caller set it. Needs m_mutex held.
bool cNullSoundLibrary::forced(const char* name, std::int32_t& result) {
    const auto it = m_forced.find(name);
    if (it == m_forced.end()) return false;
    result = it->second;
    m_forced.erase(it);
    return true;
}

// The pointer stays valid while other channels come and go, but not past the erasure of this one,
// so use it only while m_mutex is held.
cNullSoundLibrary::sChannel* cNullSoundLibrary::findChannel(std::int32_t id) {
    const auto it = m_channels.find(id);
    return it == m_channels.end() ? nullptr : &it->second;
}

std::int32_t cNullSoundLibrary::init(const sSoundInit& init) {
    std::lock_guard lock(m_mutex);
    const std::vector<std::int64_t> args{init.field1,
                                         init.field2,
                                         init.sampleRate,
                                         init.bitsPerSample,
                                         init.field5,
                                         init.field6,
                                         init.field7,
                                         init.field8,
                                         init.field9,
                                         init.field10,
                                         static_cast<std::int64_t>(init.field11 * 1000.0f),
                                         static_cast<std::int64_t>(init.field12 * 1000.0f),
                                         static_cast<std::int64_t>(init.field13 * 1000.0f)};
    std::int32_t r = 0;
    if (!forced("init", r)) r = m_initialised ? kSoundInvalidParameter : 0;
    // Decided by the result, not by how it came about: a forced success really starts the library,
    // while a refused or forced failure leaves the running state and the group volumes as they
    // were.
    if (r >= 0) {
        m_initialised = true;
        m_paused = false;
        std::fill(std::begin(m_groupVolume), std::end(m_groupVolume), 100);
    }
    return record("init", args, r);
}

// The call list, the queued forced results and the id counters survive, so a test can still
// inspect calls afterwards and ids do not repeat after a restart. Group volumes return to 100 at
// the next init.
void cNullSoundLibrary::shutdown() {
    std::lock_guard lock(m_mutex);
    m_initialised = false;
    m_paused = false;
    m_samples.clear();
    m_channels.clear();
    m_callbacks = {};
    record("shutdown", {}, 0);
}

std::int32_t cNullSoundLibrary::setFileCallbacks(const sSoundFileCallbacks& callbacks) {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("setFileCallbacks", r)) {
        if (!m_initialised)
            r = kSoundNotInitialised;
        else if (!callbacks.open || !callbacks.seek || !callbacks.read || !callbacks.close)
            r = kSoundInvalidParameter;
    }
    // A forced success stores the callbacks without the checks above; a failure keeps the previous
    // set.
    if (r >= 0) m_callbacks = callbacks;
    return record("setFileCallbacks", {}, r);
}

std::int32_t cNullSoundLibrary::setEnvironmentPreset(std::int32_t preset) {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("setEnvironmentPreset", r)) r = m_initialised ? 0 : kSoundNotInitialised;
    return record("setEnvironmentPreset", {preset}, r);
}

std::int32_t cNullSoundLibrary::groupSetVolume(std::int32_t group, std::int32_t volume) {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("groupSetVolume", r)) {
        if (!m_initialised)
            r = kSoundNotInitialised;
        else if (group < 0 || group >= kSoundGroups)
            r = kSoundInvalidParameter;
        else
            m_groupVolume[group] = clampPercent(volume);
    }
    // The record keeps the volume as the caller passed it, so setting 130 is recorded as 130 while
    // groupGetVolume answers 100.
    return record("groupSetVolume", {group, volume}, r);
}

std::int32_t cNullSoundLibrary::groupGetVolume(std::int32_t group) {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("groupGetVolume", r)) {
        if (!m_initialised)
            r = kSoundNotInitialised;
        else if (group < 0 || group >= kSoundGroups)
            r = kSoundInvalidParameter;
        else
            r = m_groupVolume[group];
    }
    return record("groupGetVolume", {group}, r);
}

// Takes the lock twice: first to check the state and copy the callbacks, then to register the
// sample. Without callbacks the load succeeds without touching a file. With them the file must be
// readable, but its bytes are thrown away undecoded, so their format does not matter.
std::int32_t cNullSoundLibrary::sampleLoadFile(const char* name, std::int32_t wholeInMemory) {
    sSoundFileCallbacks callbacks;
    std::int32_t r = 0;
    bool isForced = false;
    {
        std::lock_guard lock(m_mutex);
        // A forced result skips both the reading and the registering, so a forced positive id does
        // not become a known sample.
        isForced = forced("sampleLoadFile", r);
        if (!isForced && !m_initialised) r = kSoundNotInitialised;
        callbacks = m_callbacks;
    }
    // The callbacks run without the lock, as in the real library: they reach
    // into the caller's file system and may take their own locks.
    if (!isForced && r == 0 && callbacks.open) {
        std::vector<std::uint8_t> bytes;
        r = readSoundFile(callbacks, name, bytes);
    }
    std::lock_guard lock(m_mutex);
    if (!isForced && r == 0) {
        // Up to here 0 means "no error yet"; now it is replaced by the id. Ids start at 1, so a
        // loaded sample cannot be mistaken for that 0.
        r = m_nextSample++;
        m_samples[r] = name ? name : "";
    }
    return record("sampleLoadFile", {wholeInMemory}, r, name ? name : "");
}

std::int32_t cNullSoundLibrary::sampleUnload(std::int32_t sample) {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("sampleUnload", r)) {
        if (!m_initialised) {
            r = kSoundNotInitialised;
        } else if (m_samples.erase(sample) == 0) {
            r = kSoundInvalidParameter;
        } else {
            // Channels refer to their sample by id, so they go together with it; otherwise they
            // would keep answering for a sample that no longer exists.
            std::erase_if(m_channels, [&](const auto& c) { return c.second.sample == sample; });
        }
    }
    return record("sampleUnload", {sample}, r);
}

// Volume and pan are clamped, but a bad sample, group or frequency is refused. The priority has no
// effect here beyond appearing in the record.
std::int32_t cNullSoundLibrary::samplePlayEx(std::int32_t sample, std::int32_t loop, std::int32_t group,
                                             std::int32_t start, std::int32_t priority, std::int32_t volume,
                                             std::int32_t frequency, std::int32_t pan) {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("samplePlayEx", r)) {
        if (!m_initialised) {
            r = kSoundNotInitialised;
        } else if (!m_samples.count(sample) || group < 0 || group >= kSoundGroups || frequency <= 0) {
            r = kSoundInvalidParameter;
        } else if (m_channels.size() >= kSoundMaxChannels) {
            r = kSoundNoFreeChannel;
        } else {
            // Ids start at 0, so the first channel's id equals the plain success value of other
            // calls; only a negative answer means failure.
            r = m_nextChannel++;
            sChannel c;
            c.sample = sample;
            c.group = group;
            c.loop = loop;
            c.status = start ? kChannelPlaying : kChannelStopped;
            c.volume = clampPercent(volume);
            c.pan = clampPercent(pan);
            c.frequency = frequency;
            // Copied at creation: a later setSampleLength changes new channels, not this one.
            c.length = m_sampleLength;
            m_channels[r] = c;
        }
    }
    return record("samplePlayEx", {sample, loop, group, start, priority, volume, frequency, pan}, r);
}

// Answers the one rate shared by all samples at the time of the question, so setSampleFrequency
// also affects samples already loaded.
std::int32_t cNullSoundLibrary::sampleGetFileFrequency(std::int32_t sample) {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("sampleGetFileFrequency", r)) {
        if (!m_initialised)
            r = kSoundNotInitialised;
        else
            r = m_samples.count(sample) ? m_sampleFrequency : kSoundInvalidParameter;
    }
    return record("sampleGetFileFrequency", {sample}, r);
}

std::int32_t cNullSoundLibrary::pause(std::int32_t paused) {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("pause", r)) {
        if (!m_initialised)
            r = kSoundNotInitialised;
        else
            m_paused = paused != 0;
    }
    return record("pause", {paused}, r);
}

// Samples stay loaded and can be played again, but the old channel ids are refused from now on.
std::int32_t cNullSoundLibrary::stop() {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("stop", r)) {
        if (!m_initialised)
            r = kSoundNotInitialised;
        else
            m_channels.clear();
    }
    return record("stop", {}, r);
}

std::int32_t cNullSoundLibrary::channelStop(std::int32_t channel) {
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced("channelStop", r)) {
        if (!m_initialised)
            r = kSoundNotInitialised;
        else if (m_channels.erase(channel) == 0)
            r = kSoundInvalidParameter;
    }
    return record("channelStop", {channel}, r);
}

// The channel getters and setters share one shape: look the channel up, then
// answer or change one of its values.
template <class F>
std::int32_t cNullSoundLibrary::channelOp(const char* name, std::vector<std::int64_t> args, std::int32_t channel,
                                          F&& op) {
    // The lock is held while op runs, so op must not call another public method of this class: the
    // mutex is not recursive and the thread would block itself. A forced result skips both the
    // lookup and op.
    std::lock_guard lock(m_mutex);
    std::int32_t r = 0;
    if (!forced(name, r)) {
        if (!m_initialised)
            r = kSoundNotInitialised;
        else if (sChannel* c = findChannel(channel))
            r = op(*c);
        else
            r = kSoundInvalidParameter;
    }
    return record(name, std::move(args), r);
}

std::int32_t cNullSoundLibrary::channelStatus(std::int32_t channel) {
    return channelOp("channelStatus", {channel}, channel, [](sChannel& c) { return c.status; });
}
std::int32_t cNullSoundLibrary::channelGetLength(std::int32_t channel) {
    return channelOp("channelGetLength", {channel}, channel, [](sChannel& c) { return c.length; });
}
std::int32_t cNullSoundLibrary::channelGetPlayPosition(std::int32_t channel) {
    return channelOp("channelGetPlayPosition", {channel}, channel, [](sChannel& c) { return c.position; });
}
std::int32_t cNullSoundLibrary::channelSetPlayPosition(std::int32_t channel, std::int32_t position) {
    return channelOp("channelSetPlayPosition", {channel, position}, channel, [&](sChannel& c) {
        // With a length of 1000, positions 0 to 999 are accepted and 1000 is refused. Both returns
        // name std::int32_t because a lambda needs one return type, and the bare error constant
        // would have the enum's type.
        if (position < 0 || position >= c.length) return std::int32_t{kSoundInvalidParameter};
        // Nothing in this class advances the position by itself; it stays at this value until the
        // next set.
        c.position = position;
        return std::int32_t{0};
    });
}
std::int32_t cNullSoundLibrary::channelGetPan(std::int32_t channel) {
    return channelOp("channelGetPan", {channel}, channel, [](sChannel& c) { return c.pan; });
}
std::int32_t cNullSoundLibrary::channelSetPan(std::int32_t channel, std::int32_t pan) {
    return channelOp("channelSetPan", {channel, pan}, channel, [&](sChannel& c) {
        c.pan = clampPercent(pan);
        return 0;
    });
}
std::int32_t cNullSoundLibrary::channelGetVolume(std::int32_t channel) {
    return channelOp("channelGetVolume", {channel}, channel, [](sChannel& c) { return c.volume; });
}
std::int32_t cNullSoundLibrary::channelSetVolume(std::int32_t channel, std::int32_t volume) {
    return channelOp("channelSetVolume", {channel, volume}, channel, [&](sChannel& c) {
        c.volume = clampPercent(volume);
        return 0;
    });
}
std::int32_t cNullSoundLibrary::channelPause(std::int32_t channel, std::int32_t paused) {
    return channelOp("channelPause", {channel, paused}, channel, [&](sChannel& c) {
        // Pausing a stopped channel and then resuming it leaves it playing, since the paused state
        // does not remember what came before.
        c.status = statusAfterPause(c.status, paused);
        return 0;
    });
}
std::int32_t cNullSoundLibrary::channelStart(std::int32_t channel) {
    return channelOp("channelStart", {channel}, channel, [](sChannel& c) {
        // Leaves the position alone, so a paused channel goes on from where it was.
        c.status = kChannelPlaying;
        return 0;
    });
}

// Gives a copy taken under the lock, so the caller can walk through it while other threads keep
// recording.
std::vector<sSoundCall> cNullSoundLibrary::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<sSoundCall> cNullSoundLibrary::calls(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    std::vector<sSoundCall> out;
    for (const auto& c : m_calls)
        if (c.name == name) out.push_back(c);
    return out;
}

std::size_t cNullSoundLibrary::count(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const sSoundCall& c) { return c.name == name; }));
}

void cNullSoundLibrary::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// The name must match the operation's recorded name exactly, such as "samplePlayEx"; a result
// queued under another name is never picked up and simply stays in the queue.
void cNullSoundLibrary::forceResult(const std::string& name, std::int32_t result) {
    std::lock_guard lock(m_mutex);
    m_forced.emplace(name, result);
}

void cNullSoundLibrary::setSampleFrequency(std::int32_t hz) {
    std::lock_guard lock(m_mutex);
    m_sampleFrequency = hz;
}

void cNullSoundLibrary::setSampleLength(std::int32_t frames) {
    std::lock_guard lock(m_mutex);
    m_sampleLength = frames;
}

// Works without init, ignores an unknown channel and leaves no entry in the call list, so tests
// can simulate the end of a sound without disturbing what they count. The channel itself stays and
// still takes up a place.
void cNullSoundLibrary::setChannelStatus(std::int32_t channel, std::int32_t status) {
    std::lock_guard lock(m_mutex);
    if (sChannel* c = findChannel(channel)) c->status = status;
}

bool cNullSoundLibrary::initialised() const {
    std::lock_guard lock(m_mutex);
    return m_initialised;
}

bool cNullSoundLibrary::paused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

std::map<std::int32_t, std::string> cNullSoundLibrary::samples() const {
    std::lock_guard lock(m_mutex);
    return m_samples;
}

// Counts stopped and paused channels too; a channel leaves the map only through channelStop, stop,
// shutdown or the unloading of its sample.
std::size_t cNullSoundLibrary::channelCount() const {
    std::lock_guard lock(m_mutex);
    return m_channels.size();
}

}  // namespace platform
