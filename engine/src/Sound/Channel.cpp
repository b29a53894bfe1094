/*
 * Turns calls on one channel into sound library calls addressed by the channel's id. Apart from
 * the destructor, these go out only when a manager exists, sound is enabled and the id is not
 * negative. Volumes are scaled by the group's user volume on the way, so setGroup() has to come
 * before setVolume().
 */
#include "Sound/Channel.h"

#include "Sound/SoundManager.h"
#include "platform/sound/SoundLibrary.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

namespace Engine {

namespace {

// The manager when sound plays at all; null while there is none or it is
// disabled.
cSoundManager* liveManager() {
    // isDisabled() waits until the device has opened and throws the opening's failure if there was
    // one, so a channel call that gets here can block or throw.
    cSoundManager* manager = cSoundManager::getInstance();
    return manager && !manager->isDisabled() ? manager : nullptr;
}

}  // namespace

cChannel::cChannel(Int _id, iResourcePtr sound) : m_id(_id) {
    QV_TRY
        if (sound) m_sound.reset(sound->addRef());
    QV_CATCH("cChannel::cChannel(int _id)")
}

// Checks only for a manager: liveManager() calls isDisabled(), which can throw, and an exception
// must not leave a destructor.
cChannel::~cChannel() {
    // With no manager the library has been shut down, and the id may since
    // belong to another channel.
    if (m_id >= 0 && cSoundManager::getInstance()) platform::soundLibrary().channelStop(m_id);
}

Bool cChannel::isLive() const { return m_id >= 0 && liveManager(); }

Bool cChannel::isPaused() {
    // Tested before the id, so a negative id also answers true while sound is disabled.
    if (!liveManager()) return true;
    if (m_id < 0) return false;
    return platform::soundLibrary().channelStatus(m_id) == platform::kChannelPaused;
}

Bool cChannel::isPlaying() {
    if (!isLive()) return false;
    return platform::soundLibrary().channelStatus(m_id) == platform::kChannelPlaying;
}

Int cChannel::getLength() { return isLive() ? platform::soundLibrary().channelGetLength(m_id) : 0; }

Int cChannel::getPlayPosition() { return isLive() ? platform::soundLibrary().channelGetPlayPosition(m_id) : 0; }

void cChannel::setPlayPosition(Int _position) {
    if (isLive()) platform::soundLibrary().channelSetPlayPosition(m_id, _position);
}

Int cChannel::getPan() { return isLive() ? platform::soundLibrary().channelGetPan(m_id) : 0; }

void cChannel::setPan(Int _pan) {
    if (isLive()) platform::soundLibrary().channelSetPan(m_id, _pan);
}

Float cChannel::getGroupVolume() {
    cSoundManager* manager = cSoundManager::getInstance();
    if (!manager) return 0;
    if (m_group == cSoundManager::SOUND_GROUP) return static_cast<Float>(manager->getSoundVolume()) / 100;
    if (m_group == cSoundManager::MUSIC_GROUP) return static_cast<Float>(manager->getMusicVolume()) / 100;
    return 0;
}

Int cChannel::getVolume() {
    if (!isLive()) return 0;
    const Float group = getGroupVolume();
    if (group == 0) return 0;
    return static_cast<Int>(static_cast<Float>(platform::soundLibrary().channelGetVolume(m_id)) / group);
}

// The product is truncated: with the group at 50, volume 75 goes out as 37, which getVolume()
// turns back into 74.
void cChannel::setVolume(UInt _volume) {
    if (!isLive()) return;
    platform::soundLibrary().channelSetVolume(m_id, static_cast<Int>(static_cast<Float>(_volume) * getGroupVolume()));
}

void cChannel::pause() {
    QV_TRY
        if (!isLive()) return;
        if (isPlaying() || !isPaused()) platform::soundLibrary().channelPause(m_id, 1);
    QV_CATCH("void cChannel::pause()")
}

void cChannel::play() {
    QV_TRY
        if (!isLive()) return;
        // Resuming comes first and the status is then read afresh, so a channel that plays again
        // is not started a second time.
        if (isPaused()) platform::soundLibrary().channelPause(m_id, 0);
        if (!isPlaying()) platform::soundLibrary().channelStart(m_id);
    QV_CATCH("cChannel::play")
}

WString getSquallErrorText(Int code) { return WString(platform::soundErrorText(code)); }

}  // namespace Engine
