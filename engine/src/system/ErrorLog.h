#pragma once
// Lines for the "error" log from code that recovers and goes on (a broken
// common-folder file set aside, a destructor that could not save). The log
// service installs its writer here; until then lines go to standard error.
#include "system/ErrorTrace.h"
#include "system/String.h"

namespace Engine {

using ErrorLogHook = void (*)(const String& text);

// Installs the writer; null restores the standard-error one. Gives the
// writer it replaces, so that whoever installs one for a while can put the
// earlier one back. Thread-safe.
ErrorLogHook setErrorLogHook(ErrorLogHook hook);
// Hands one line to the current writer. Never throws.
void logError(const String& text) noexcept;
// Logs the line that `make` puts together, for a handler that must not
// throw (a destructor's): the text may need memory the system has not to
// spare, and then the thread's error trace is logged as it stands.
template <class F>
void logErrorOf(F&& make) noexcept {
    try {
        logError(make());
    } catch (...) {
        logError(errorTrace());
    }
}

}  // namespace Engine
