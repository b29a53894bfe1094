/*
 * Keeps one shared level pointer, null until set and not deleted here.
 */
#include "Game/EffectLevel.h"

namespace {
iEffectLevel* s_level = nullptr;
}

void setEffectLevel(iEffectLevel* _level) { s_level = _level; }

iEffectLevel* getEffectLevel() { return s_level; }
