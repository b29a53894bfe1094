#pragma once
// Load errors that say which file was being read: the error convention's
// trace, with the file's path beside the reason on its first line.
#include <cerrno>

#include "system/String.h"

namespace Engine {

// Where a device report's call trail begins (see graphics/DirectXError.h).
inline constexpr const char* CALL_TRAIL_HEADING = "\n\nCall Stack:";

// The trace with " filename: <path>" added to its first line (the reason),
// unless that line names the path already. A device report keeps its first
// three lines: the path goes beside its reason line, or on a line of its own
// before the call trail.
String traceNamingFile(const String& trace, const String& path);

// rethrowWithTrace for a reader of a file: the trace it throws names the
// file (see traceNamingFile), and for an entry of a pack the pack as well:
// ` filename: <path> in the pack "<the pack's full path>"`.
[[noreturn]] void rethrowNamingFile(const String& path, const char* name);

// Whether a system error of a read or a write passes: too many open files
// (of the process or the system), no memory, an I/O error, an interrupted
// or refused-for-now call, no locks, a full disk or quota, a file too large
// for the process's limit. Such a failure says nothing of what
// the file holds: the file is never set aside, called damaged, deleted or
// replaced for it (see the conventions on user files).
bool isPassingError(int error) noexcept;

// Whether a system error is a shortage the system has now (no descriptor of
// the process or the system to spare, no memory): one of the errors that
// pass, and one a wait may see through.
bool isShortage(int error) noexcept;

// The read failures of files on this thread: the file layer notes every
// open and every read of a file that failed (the system's error code), so a
// reader can tell whether what it read failed for a reason that passes.
struct sReadFailure {
    int error = 0;
    // Failures noted so far on this thread, and of those the ones that pass.
    unsigned long count = 0;
    unsigned long passing = 0;
};
void noteReadFailure(int error) noexcept;
sReadFailure lastReadFailure() noexcept;

// The system's words for an error, lower case ("too many open files").
String systemErrorWords(int error);

// Watches an attempt to read (or restore) a file for a failure that passes:
// a failed open or read the file layer noted (lastReadFailure) with an
// error that passes since the watch began, or memory running out (told by
// the reader that caught it).
class cPassingReadWatch {
public:
    void outOfMemory() noexcept { m_outOfMemory = true; }
    [[nodiscard]] bool seen() const noexcept { return m_outOfMemory || lastReadFailure().passing != m_before; }
    // The system's error of it (ENOMEM when memory ran out).
    [[nodiscard]] int error() const noexcept {
        return lastReadFailure().passing != m_before ? lastReadFailure().error : ENOMEM;
    }
    // Why, in the system's words.
    [[nodiscard]] String why() const {
        if (lastReadFailure().passing != m_before) return systemErrorWords(lastReadFailure().error);
        return "not enough memory";
    }

private:
    unsigned long m_before = lastReadFailure().passing;
    bool m_outOfMemory = false;
};

}  // namespace Engine
