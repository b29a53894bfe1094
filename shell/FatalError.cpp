/*
 * Holds one callback, null until setFatalErrorCallback stores it, and passes it on to
 * showFatalError with every reported text.
 */
#include "shell/FatalError.h"

#include "logic/Engine.h"

using namespace Engine;

namespace {

void (*g_fatalErrorCallback)() = nullptr;

}  // namespace

void reportFatalError(const String& _text, const String& _caption) {
    showFatalError(_text, _caption, g_fatalErrorCallback);
}

void setFatalErrorCallback(void (*_callback)()) { g_fatalErrorCallback = _callback; }
