#pragma once
// The error convention: a failing operation throws; every function on the way
// out appends a line feed and its own name to the calling thread's error trace
// and rethrows the trace as a String, so the final message reads like a call
// stack.
//
//   void cProfile::load() {
//       QV_TRY
//           ...
//       QV_CATCH("void cProfile::load()")
//   }
#include "system/String.h"

namespace Engine {

// The calling thread's error trace, empty until the first error.
String& errorTrace();

// Called from a catch handler: a narrow text exception (String, std::string,
// const char*) replaces the trace with "<text>\n<name>", a standard exception
// with "<its words>\n<name>" ("not enough memory" for a failed allocation),
// any other exception appends "\n<name>" to the trace so far; then a copy of
// the trace is thrown.
[[noreturn]] void rethrowWithTrace(const char* name);

// Places that catch an error and go on call this so that a later error does
// not carry a stale trace.
void clearErrorTrace();

// The system's message text for the calling thread's last error code (errno),
// or an empty text when there is none. Fills out and returns it.
String& lastErrorText(String& out);

}  // namespace Engine

#define QV_TRY try {
#define QV_CATCH(name)                    \
    }                                     \
    catch (...) {                         \
        ::Engine::rethrowWithTrace(name); \
    }
