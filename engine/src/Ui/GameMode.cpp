/*
 * Puts "s_" before a per-mode property name while isStoryMode is set.
 */
#include "Ui/GameMode.h"

Engine::Bool isStoryMode = false;

Engine::WString modeKey(const Engine::WString& _name) {
    Engine::WString key;
    if (isStoryMode) key = u"s_";
    key += _name;
    return key;
}
