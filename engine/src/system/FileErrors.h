#pragma once
// Load errors that say which file was being read: the error convention's
// trace, with the file's path beside the reason on its first line.
#include "system/String.h"

namespace Engine {

// The trace with " filename: <path>" added to its first line (the reason),
// unless that line names the path already.
String traceNamingFile(const String& trace, const String& path);

// rethrowWithTrace for a reader of a file: the trace it throws names the
// file (see traceNamingFile).
[[noreturn]] void rethrowNamingFile(const String& path, const char* name);

}  // namespace Engine
