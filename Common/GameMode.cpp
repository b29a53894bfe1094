/*
 * Defines session values that screens share; modeKey reads isStoryMode on every call, and the slot
 * pointer is only stored here, never freed.
 */
#include "Common/GameMode.h"

Engine::Bool isStoryMode = false;
Engine::Bool isMapFromMenu = true;
Engine::UInt accesibilityAfterLevel = 0;

namespace {

Engine::Int* g_newCompletedLevel = nullptr;

}  // namespace

Engine::WString modeKey(const Engine::WString& _name) {
    Engine::WString key;
    if (isStoryMode) key = u"s_";
    key += _name;
    return key;
}

Engine::Int* newCompletedLevelSlot() { return g_newCompletedLevel; }

void setNewCompletedLevelSlot(Engine::Int* _slot) { g_newCompletedLevel = _slot; }
