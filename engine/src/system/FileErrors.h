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

// The system's words for an error, lower case ("too many open files").
String systemErrorWords(int error);

}  // namespace Engine
