#pragma once
// The game's way to the engine's fatal-error box: the entry point stores
// the callback that runs when the box closes, and every reporter (the entry
// point, the crash reporter) hands its text here.
#include "system/String.h"

// Hands the text to the engine's fatal-error box with the stored callback.
void reportFatalError(const Engine::String& _text, const Engine::String& _caption);
void setFatalErrorCallback(void (*_callback)());
