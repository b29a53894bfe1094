/*
 * Keeps the current log writer in one atomic pointer that is never null, so logError calls it
 * unchecked and drops whatever the writer throws.
 */
#include "system/ErrorLog.h"

#include <atomic>
#include <cstdio>

namespace Engine {

namespace {

void toStandardError(const String& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::atomic<ErrorLogHook> g_hook{&toStandardError};

}  // namespace

ErrorLogHook setErrorLogHook(ErrorLogHook hook) { return g_hook.exchange(hook ? hook : &toStandardError); }

void logError(const String& text) noexcept {
    try {
        g_hook.load()(text);
    } catch (...) {
    }
}

}  // namespace Engine
