#pragma once
// Load errors that say which file was being read: the error convention's
// trace, with the file's path beside the reason on its first line.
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

}  // namespace Engine
