/*
 * Words the errors for things the system would not make, and keeps the lock-guarded counters by
 * which tests make chosen thread starts fail.
 */
#include "platform/thread/ThreadStart.h"

#include <mutex>

namespace platform {

namespace {

// Under a lock: a start takes one skip or one failure, never both.
std::mutex g_lock;
int g_skipsLeft = 0;
int g_failuresLeft = 0;
int g_failure = 0;

std::string lowerCase(std::string text) {
    // Only ASCII letters change, so bytes of multi-byte characters stay intact.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string notMadeWords(const char* what, int error) {
    return std::string(what) + " could not be made: " +
           lowerCase(error != 0 ? std::generic_category().message(error) : std::string("unknown error"));
}

cNotMade::cNotMade(const char* what, int error)
    : std::system_error(error, std::generic_category()), m_words(notMadeWords(what, error)) {}

void failThreadStarts(int count, int error, int skip) {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_failure = error;
    g_failuresLeft = count > 0 ? count : 0;
    g_skipsLeft = count > 0 && skip > 0 ? skip : 0;
}

int takeThreadStartFailure() noexcept {
    const std::lock_guard<std::mutex> hold(g_lock);
    if (g_failuresLeft == 0) return 0;
    // Skips are used up before failures: count 2 with skip 1 returns 0, the error, the error, then
    // 0 from there on.
    if (g_skipsLeft > 0) {
        --g_skipsLeft;
        return 0;
    }
    --g_failuresLeft;
    return g_failure;
}

}  // namespace platform
