#include "Sound/SoundManager.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "Sound/Channel.h"
#include "Sound/Sound.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/thread/ThreadStart.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Math.h"
#include "system/Settings.h"

namespace Engine {

namespace {

// Handles given to the library for the files it opens; the first is 2 and
// none is used twice.
std::atomic<UInt> g_fileHandles{1};

// The first failure of a file callback during the current load on this
// thread: the callbacks cannot throw through the library, so they leave the
// trace here and loadResource throws it once the library has returned.
struct sCallbackError {
    Bool failed = false;
    String trace;
};
thread_local sCallbackError t_callbackError;

// The device opens on the thread that made the manager (no thread of its
// own could be made): that thread goes on using the library.
thread_local Bool t_openingHere = false;

template <class R, class F>
R callback(const char* name, R failure, F&& body) {
    try {
        return body();
    } catch (...) {
        try {
            rethrowWithTrace(name);
        } catch (const String& trace) {
            if (!t_callbackError.failed) {
                t_callbackError.failed = true;
                t_callbackError.trace = trace;
            }
        } catch (...) {
        }
        return failure;
    }
}

Int sampleOf(iResourcePtr sound) {
    const cSound* resource = dynamic_cast<const cSound*>(sound);
    return resource ? resource->getHandle() : 0;
}

// Why the library refused a sound file, in words.
String loadFailureReason(const String& _name, Int _code) {
    try {
        if (iFileManager* files = iFileManager::getInstance()) {
            std::vector<Byte> bytes;
            if (files->isExist(_name) && files->readFile(_name, bytes) == 0) return "empty file";
        }
    } catch (...) {
        clearErrorTrace();  // the code below still says what went wrong
    }
    switch (_code) {
        case platform::kSoundBadSample: return "not a WAV or Ogg Vorbis sound the game plays (damaged or cut short)";
        case platform::kSoundSampleInit: return "the file could not be read";
        case platform::kSoundTooLarge: return "the sound is too large";
        case platform::kSoundOutOfMemory: return "not enough memory";
        default: return "error code " + std::to_string(_code);
    }
}

// What the trace shows for an error inside the library's load.
constexpr const char* kLoadStatement =
    "id = platform::soundLibrary().sampleLoadFile(_name.c_str(), 1) \"Sound\\SoundManagerWin\" 89";

}  // namespace

cSoundManager::cSoundManager() {
    QV_TRY
        // Sound files become cSound resources from now on (also while
        // disabled: they then hold no sample).
        cSound::registerCreator();
        // The settings belong to the main thread: the stored volumes are read
        // here and applied once the device is open.
        UInt music = m_musicVolume;
        UInt sound = m_soundVolume;
        if (iSettings* settings = iSettings::getInstance()) {
            settings->getPropertyT(u"Sound", u"Music", music);
            settings->getPropertyT(u"Sound", u"Sound", sound);
        }
        // Opening a device can take a good part of a second (a sound server to
        // reach, or a device that is missing and whose search has to wind
        // down), and nothing is heard before the first screen is up: the
        // device opens beside the window's first frames, and every use of the
        // manager waits for it.
        // A thread the system will not make now (a task limit reached): the
        // device opens here instead, before the first frame.
        try {
            m_opening = platform::startTask([this, music, sound] { open(music, sound); });
        } catch (const platform::cNotMade& _refused) {
            logError(String(_refused.what()) + ": the sound device opens on the main thread.");
            t_openingHere = true;
            open(music, sound);
            t_openingHere = false;
        }
    QV_CATCH("cSoundManager::cSoundManager()")
}

void cSoundManager::open(UInt _music, UInt _sound) noexcept {
    platform::iSoundLibrary& library = platform::soundLibrary();
    // A thread of its own makes no more library calls once it ends here.
    struct sThreadDone {
        platform::iSoundLibrary& library;
        Bool ownThread;
        ~sThreadDone() {
            if (ownThread) library.threadDone();
        }
    } done{library, !t_openingHere};
    try {
        const platform::sSoundInit record{0, 0, 44100, 16, 16, 0, 0, 3, 200, 0, 1.0f, 0.001f, 1.0f};
        if (library.init(record) < 0) {
            // No output: the game runs without sound.
            library.shutdown();
            m_disabled = true;
            return;
        }
        platform::sSoundFileCallbacks callbacks;
        callbacks.open = &cSoundManager::fileOpen;
        callbacks.seek = &cSoundManager::fileSeek;
        callbacks.read = &cSoundManager::fileRead;
        callbacks.close = &cSoundManager::fileClose;
        if (library.setFileCallbacks(callbacks) < 0) throw u"Can't setup squall file callbacks.";
        library.setEnvironmentPreset(3);
        applyMusicVolume(_music);
        applySoundVolume(_sound);
    } catch (...) {
        // The trace goes to whoever waits for the device: no exception
        // leaves this thread.
        library.shutdown();
        m_disabled = true;
        try {
            rethrowWithTrace("cSoundManager::open()");
        } catch (const String& trace) {
            m_openFailure = trace;
        } catch (...) {
            m_openFailure = "cSoundManager::open()";
        }
        clearErrorTrace();
    }
}

void cSoundManager::waitForDevice() {
    waitForDeviceQuietly();
    if (!m_openFailure.empty()) throw m_openFailure;
}

void cSoundManager::waitForDeviceQuietly() noexcept {
    std::call_once(m_opened, [this] {
        if (m_opening.valid()) m_opening.wait();
    });
}

void cSoundManager::storeVolumes() {
    waitForDevice();
    if (m_disabled) return;
    if (iSettings* settings = iSettings::getInstance()) {
        settings->setPropertyT(u"Sound", u"Music", m_musicVolume);
        settings->setPropertyT(u"Sound", u"Sound", m_soundVolume);
    }
}

cSoundManager::~cSoundManager() {
    waitForDeviceQuietly();
    if (m_disabled) return;
    try {
        storeVolumes();
    } catch (...) {
        try {
            rethrowWithTrace("cSoundManager::~cSoundManager()");
        } catch (const String& trace) {
            logError(trace);
        } catch (...) {
        }
    }
    platform::iSoundLibrary& library = platform::soundLibrary();
    library.stop();
    library.shutdown();
    std::lock_guard<std::mutex> hold(m_filesLock);
    for (auto& [handle, file] : m_files) deleteOwned(file);
    m_files.clear();
}

// ---- volumes

Int cSoundManager::groupVolume(UInt _volume) {
    const Float x = static_cast<Float>(_volume) / 100;
    return static_cast<Int>(100 * x * fastInvSqrt(x));
}

void cSoundManager::setSoundVolume(UInt _volume) {
    waitForDevice();
    applySoundVolume(_volume);
}

void cSoundManager::setMusicVolume(UInt _volume) {
    waitForDevice();
    applyMusicVolume(_volume);
}

void cSoundManager::applySoundVolume(UInt _volume) {
    m_soundVolume = std::min<UInt>(_volume, 100);
    m_soundGroupVolume = groupVolume(m_soundVolume);
    if (!m_disabled) platform::soundLibrary().groupSetVolume(SOUND_GROUP, m_soundGroupVolume);
}

void cSoundManager::applyMusicVolume(UInt _volume) {
    m_musicVolume = std::min<UInt>(_volume, 100);
    m_musicGroupVolume = groupVolume(m_musicVolume);
    if (!m_disabled) platform::soundLibrary().groupSetVolume(MUSIC_GROUP, m_musicGroupVolume);
}

// ---- playing

gsl::owner<cChannel*> cSoundManager::play(iResourcePtr sound, Bool _loop, Int _group, Bool _start) {
    platform::iSoundLibrary& library = platform::soundLibrary();
    const Int sample = sampleOf(sound);
    const Int volume = _group == SOUND_GROUP ? m_soundGroupVolume : m_musicGroupVolume;
    // Created held when it should not start yet, so nothing is heard of it.
    const Int id = library.samplePlayEx(sample, _loop ? 1 : 0, _group, _start ? 1 : 0, 0, volume,
                                        library.sampleGetFileFrequency(sample), 50);
    gsl::owner<cChannel*> channel = new cChannel(id, sound);
    channel->setGroup(_group);
    return channel;
}

gsl::owner<cChannel*> cSoundManager::playSound(iResourcePtr sound, Bool _loop, Bool _start) {
    gsl::owner<cChannel*> channel = nullptr;
    QV_TRY
        waitForDevice();
        if (m_disabled || m_paused) return nullptr;
        channel = play(sound, _loop, SOUND_GROUP, _start);
        // A sound asked for without start answers "paused", not "stopped".
        if (!_start) channel->pause();
    QV_CATCH("cChannel * cSoundManager::playSound(iResourcePtr, Bool _loop, Bool _start)")
    return channel;
}

gsl::owner<cChannel*> cSoundManager::playMusic(iResourcePtr sound, Bool _loop, Bool _start) {
    gsl::owner<cChannel*> channel = nullptr;
    QV_TRY
        waitForDevice();
        if (m_disabled || m_paused) return nullptr;
        channel = play(sound, _loop, MUSIC_GROUP, _start);
    QV_CATCH("cChannel * cSoundManager::playMusic(iResourcePtr, Bool _loop, Bool _start)")
    return channel;
}

void cSoundManager::playSoundImmediately(iResourcePtr sound) {
    QV_TRY
        waitForDevice();
        if (m_disabled || m_paused) return;
        platform::iSoundLibrary& library = platform::soundLibrary();
        const Int sample = sampleOf(sound);
        library.samplePlayEx(sample, 0, SOUND_GROUP, 1, 0, m_soundGroupVolume, library.sampleGetFileFrequency(sample),
                             50);
    QV_CATCH("void cSoundManager::playSoundImmediately(iResourcePtr)")
}

void cSoundManager::pause(Bool _pause) {
    // The flag belongs to the main thread: no change, no wait for the device.
    if (_pause == m_paused) return;
    waitForDevice();
    m_paused = _pause;
    if (!m_disabled) platform::soundLibrary().pause(_pause ? 1 : 0);
}

// ---- samples

Int cSoundManager::loadResource(const String& _name) {
    Int id = 0;
    QV_TRY
        waitForDevice();
        if (m_disabled) return 0;
        t_callbackError = {};
        try {
            id = platform::soundLibrary().sampleLoadFile(_name.c_str(), 1);
            if (t_callbackError.failed) {
                if (id >= 0) platform::soundLibrary().sampleUnload(id);
                const String trace = t_callbackError.trace;
                t_callbackError = {};
                throw trace;
            }
        } catch (...) {
            rethrowWithTrace(kLoadStatement);
        }
        // Memory the system refused says nothing of the file: the trace says
        // so by its kind, and the load is waited out as for any of the
        // game's own files.
        if (id == platform::kSoundOutOfMemory)
            throw cNoMemoryTrace("Error loading sound file \"" + _name + "\": not enough memory.");
        if (id < 0) throw std::string("Error loading sound file \"" + _name + "\": " + loadFailureReason(_name, id));
    QV_CATCH("int cSoundManager::loadResource(const String& _name)")
    return id;
}

void cSoundManager::releaseSound(Int sound) {
    QV_TRY
        waitForDevice();
        if (!m_disabled) platform::soundLibrary().sampleUnload(sound);
    QV_CATCH("void cSoundManager::releaseSound(int sound)")
}

// ---- file callbacks

size_t cSoundManager::getOpenFileCount() const {
    std::lock_guard<std::mutex> hold(m_filesLock);
    return m_files.size();
}

iFile* cSoundManager::findFile(UInt Handle) {
    std::lock_guard<std::mutex> hold(m_filesLock);
    const auto found = m_files.find(Handle);
    if (found == m_files.end()) throw u"Invalid handle.";
    return found->second;
}

UInt cSoundManager::fileOpen(const char* Name) {
    return callback("unsigned int cSoundManager::fileOpen (const char* Name)", platform::kSoundInvalidFile, [&] {
        cSoundManager* self = getInstance();
        iFileManager* files = iFileManager::getInstance();
        if (!self || !files || !Name) return platform::kSoundInvalidFile;
        iFile* file = files->open(Name);
        if (!file) return platform::kSoundInvalidFile;
        const UInt handle = ++g_fileHandles;
        std::lock_guard<std::mutex> hold(self->m_filesLock);
        self->m_files[handle] = file;
        return handle;
    });
}

Int cSoundManager::fileSeek(UInt Handle, Int Position, Int SeekMode) {
    return callback("int cSoundManager::fileSeek (unsigned int Handle, int Position, int SeekMode)",
                    Int(platform::kSoundSampleInit), [&]() -> Int {
                        cSoundManager* self = getInstance();
                        if (!self) throw u"Invalid handle.";
                        iFile* file = self->findFile(Handle);
                        // Only the size is answered; the library reads from the start on.
                        if (Position == 0 && SeekMode == SEEK_FROM_END) return static_cast<Int>(file->getSize());
                        return 0;
                    });
}

Int cSoundManager::fileRead(UInt Handle, void* Buffer, Int Size) {
    return callback("int cSoundManager::fileRead (unsigned int Handle, void* Buffer, int Size)",
                    Int(platform::kSoundSampleInit), [&]() -> Int {
                        cSoundManager* self = getInstance();
                        if (!self) throw u"Invalid handle.";
                        iFile* file = self->findFile(Handle);
                        if (Size <= 0 || !Buffer) return 0;
                        return static_cast<Int>(file->read(Buffer, static_cast<ULong>(Size)));
                    });
}

Int cSoundManager::fileClose(UInt Handle) {
    return callback("void cSoundManager::fileClose (unsigned int Handle)", Int(platform::kSoundSampleInit),
                    [&]() -> Int {
                        cSoundManager* self = getInstance();
                        if (!self) throw u"Invalid handle.";
                        std::unique_ptr<iFile> file;
                        {
                            std::lock_guard<std::mutex> hold(self->m_filesLock);
                            const auto found = self->m_files.find(Handle);
                            if (found == self->m_files.end()) throw u"Invalid handle.";
                            file.reset(found->second);
                            self->m_files.erase(found);
                        }
                        file->close();
                        return 0;
                    });
}

}  // namespace Engine
