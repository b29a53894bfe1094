/*
 * Ties a sample's lifetime to a resource: construction loads it through the sound manager,
 * destruction releases it, and registerCreator() installs the factory for such resources.
 */
#include "Sound/Sound.h"

#include "Sound/SoundManager.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"

namespace Engine {

namespace {

gsl::owner<iResourcePtr> createSound(const String& path) { return new cSound(path); }

}  // namespace

cSound::cSound(const String& name) : iResource(name) {
    QV_TRY
        m_handle = 0;
        if (cSoundManager* manager = cSoundManager::getInstance()) m_handle = manager->loadResource(name);
    QV_CATCH("cSound::cSound(const String& name)")
}

cSound::~cSound() {
    // releaseSound() can throw, and an exception leaving a destructor ends the program, so the
    // trace is logged here and a failure while logging is dropped.
    try {
        if (cSoundManager* manager = cSoundManager::getInstance()) manager->releaseSound(m_handle);
    } catch (...) {
        try {
            rethrowWithTrace("cSound::~cSound()");
        } catch (const String& trace) {
            logError(trace);
        } catch (...) {
        }
    }
}

void cSound::registerCreator() { cResourceManager::setCreator(RESOURCE_SOUND, createSound); }

}  // namespace Engine
