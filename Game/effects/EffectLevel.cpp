/*
 * Keeps one pointer to the current level, which effects join while they are built and leave as
 * they are destroyed. An exception raised on leaving is logged here, because it must not escape a
 * destructor.
 */
#include "Game/effects/EffectLevel.h"

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

namespace {
iEffectLevel* s_level = nullptr;
}

void setEffectLevel(iEffectLevel* _level) { s_level = _level; }

iEffectLevel* getEffectLevel() { return s_level; }

void leaveEffectLevel(Engine::cView* _object, const char* _who) noexcept {
    try {
        if (iEffectLevel* level = getEffectLevel()) level->removeObject(_object);
    } catch (...) {
        Engine::logError(Engine::String(_who) + ": " + Engine::errorTrace());
        Engine::clearErrorTrace();
    }
}
