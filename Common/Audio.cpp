/*
 * Keeps one owned channel for the ambient music: a play request either leaves it alone, when it
 * already carries the same sound, or deletes it before the sound manager makes the next.
 */
#include "Common/Audio.h"

#include "Sound/Channel.h"
#include "Sound/SoundManager.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cAudio::cAudio() {}

cAudio::~cAudio() {
    delete m_channel;
    m_channel = nullptr;
}

void cAudio::playAmbientMusic(iResourcePtr _sound, Bool _force) {
    QV_TRY
        if (!_force && m_channel && m_channel->getSound() == _sound) return;
        stopAmbientMusic();
        if (iSoundManager* sound = iSoundManager::getInstance()) m_channel = sound->playMusic(_sound, true, true);
    QV_CATCH("void cAudio::playAmbientMusic(iResourcePtr sound, Bool force)")
}

void cAudio::stopAmbientMusic() {
    delete m_channel;
    m_channel = nullptr;
}
