#pragma once
// The sound manager: plays sounds and music through the sound library
// (platform/sound/SoundLibrary.h), which reads every sound file through the
// engine's file manager, so that sounds inside packs play like loose files.
//
// Two channel groups: 1 for sounds, 2 for music, each with a volume 0..100
// that the options set and that persists in the settings (section "Sound",
// keys "Sound" and "Music"). The library gets the square root of the volume,
// so the ear hears an even slope.
//
// When the library cannot start the manager is disabled: every operation
// quietly does nothing and the game runs without sound.
//
// The device opens on a thread of its own, beside the window's first frames;
// every operation waits for it first. A failure to set the library up (other
// than a missing device) is thrown by the first operation after it.
//
// Threads: playing, pausing and the volumes belong to the main thread;
// loadResource runs on the thread that creates the sound resource (the
// screen loader's worker during a load). The library calls the file
// callbacks on that thread, during the load; a lock guards the table of
// open files.
#include <future>
#include <map>
#include <mutex>

#include "system/File.h"
#include "system/Resource.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cChannel;

class iSoundManager : public cSingleton<iSoundManager> {
public:
    ~iSoundManager() override = default;

    // A new channel the caller owns (deleting it stops the sound), or null
    // when disabled, paused or the library refused.
    virtual gsl::owner<cChannel*> playSound(iResourcePtr sound, Bool _loop, Bool _start) = 0;
    // Once, in the sound group, without a channel.
    virtual void playSoundImmediately(iResourcePtr sound) = 0;
    virtual gsl::owner<cChannel*> playMusic(iResourcePtr sound, Bool _loop, Bool _start) = 0;
    virtual Bool isDisabled() = 0;
    virtual UInt getSoundVolume() = 0;
    // 0..100; larger values are taken as 100.
    virtual void setSoundVolume(UInt _volume) = 0;
    virtual UInt getMusicVolume() = 0;
    virtual void setMusicVolume(UInt _volume) = 0;
    // Puts both volumes into the settings (which the caller then saves);
    // nothing when disabled.
    virtual void storeVolumes() = 0;
    virtual Bool isPaused() = 0;
    // Holds or releases all output (the window's activation).
    virtual void pause(Bool _pause) = 0;
};

class cSoundManager : public iSoundManager {
public:
    static cSoundManager* getInstance() { return static_cast<cSoundManager*>(iSoundManager::getInstance()); }

    // The channel groups.
    static constexpr Int SOUND_GROUP = 1;
    static constexpr Int MUSIC_GROUP = 2;

    // Reads the volumes from the settings (when they exist) and starts the
    // library on its own thread, with those volumes; a library that cannot
    // start leaves the manager disabled.
    cSoundManager();
    // Writes the volumes to the settings and stops the library (unless
    // disabled).
    ~cSoundManager() override;

    gsl::owner<cChannel*> playSound(iResourcePtr sound, Bool _loop, Bool _start) override;
    void playSoundImmediately(iResourcePtr sound) override;
    gsl::owner<cChannel*> playMusic(iResourcePtr sound, Bool _loop, Bool _start) override;
    Bool isDisabled() override {
        waitForDevice();
        return m_disabled;
    }
    UInt getSoundVolume() override {
        waitForDevice();
        return m_soundVolume;
    }
    void setSoundVolume(UInt _volume) override;
    UInt getMusicVolume() override {
        waitForDevice();
        return m_musicVolume;
    }
    void setMusicVolume(UInt _volume) override;
    void storeVolumes() override;
    Bool isPaused() override { return m_paused; }
    void pause(Bool _pause) override;

    // The library's sample handle for a sound file (0 while disabled);
    // throws when the file cannot be read or decoded.
    Int loadResource(const String& _name);
    void releaseSound(Int sound);

    // The library's volume of a group as the curve gives it.
    Int getSoundGroupVolume() {
        waitForDevice();
        return m_soundGroupVolume;
    }
    Int getMusicGroupVolume() {
        waitForDevice();
        return m_musicGroupVolume;
    }
    // The volume curve: 100 * sqrt(v / 100) as the engine's approximation
    // gives it, truncated.
    static Int groupVolume(UInt _volume);
    // Files the library has open now.
    size_t getOpenFileCount() const;

    // The library's file callbacks. They never throw: a failure keeps its
    // trace on the calling thread and answers a negative value (open: all
    // bits set), and loadResource turns it back into the error.
    static UInt fileOpen(const char* Name);
    static Int fileSeek(UInt Handle, Int Position, Int SeekMode);
    static Int fileRead(UInt Handle, void* Buffer, Int Size);
    static Int fileClose(UInt Handle);

private:
    // The opening thread's work: the library with the fixed record, the file
    // callbacks, then the volumes given.
    void open(UInt _music, UInt _sound) noexcept;
    // Waits until the device is open (or known missing); the first throws
    // the opening's failure, when it had one.
    void waitForDevice();
    void waitForDeviceQuietly() noexcept;
    void applySoundVolume(UInt _volume);
    void applyMusicVolume(UInt _volume);
    gsl::owner<cChannel*> play(iResourcePtr sound, Bool _loop, Int _group, Bool _start);
    iFile* findFile(UInt Handle);

    Bool m_paused = false;
    std::map<UInt, iFile*> m_files;
    UInt m_musicVolume = 100;
    UInt m_soundVolume = 100;
    Int m_musicGroupVolume = 100;
    Int m_soundGroupVolume = 100;
    Bool m_disabled = false;
    // The opening thread; its failure's trace, empty when none. Both are
    // read only after waitForDevice.
    std::future<void> m_opening;
    std::once_flag m_opened;
    String m_openFailure;
    // Guards m_files and the handle counter.
    mutable std::mutex m_filesLock;
};

}  // namespace Engine
