#pragma once
// Lines for the "error" log from code that recovers and goes on (a broken
// common-folder file set aside, a destructor that could not save). The log
// service installs its writer here; until then lines go to standard error.
#include "system/String.h"

namespace Engine {

using ErrorLogHook = void (*)(const String& text);

// Installs the writer; null restores the standard-error one. Gives the
// writer it replaces, so that whoever installs one for a while can put the
// earlier one back. Thread-safe.
ErrorLogHook setErrorLogHook(ErrorLogHook hook);
// Hands one line to the current writer. Never throws.
void logError(const String& text) noexcept;

}  // namespace Engine
