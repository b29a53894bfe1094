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
#include <cerrno>
#include <new>

#include "system/String.h"

namespace Engine {

// The trace of a failure the system gave its error for (an open or a read of
// a file that failed): a String like every trace, that keeps the system's
// error code through any number of QV_CATCH on the way out, so that a reader
// tells a failure that passes (see FileErrors.h) from damage by what it
// caught.
class cSystemErrorTrace : public String {
public:
    cSystemErrorTrace(const String& _trace, int _error) : String(_trace), m_error(_error) {}
    [[nodiscard]] int error() const noexcept { return m_error; }

private:
    int m_error;
};

// The trace of a failed allocation: a system error trace of ENOMEM, and a
// std::bad_alloc as well, so that a reader's `catch (const std::bad_alloc&)`
// still tells no memory (a trouble that passes) from damage after any number
// of QV_CATCH on the way out. Its first line says "Not enough memory.".
class cNoMemoryTrace : public cSystemErrorTrace, public std::bad_alloc {
public:
    explicit cNoMemoryTrace(const String& _trace) : cSystemErrorTrace(_trace, ENOMEM) {}
    const char* what() const noexcept override { return "not enough memory"; }
};

// The calling thread's error trace, empty until the first error.
String& errorTrace();

// Called from a catch handler: a text exception (String, std::string, const char*, WString, const char16_t*)
// replaces the trace with "<text>\n<name>" (a wide one in UTF-8), a failed allocation
// (std::bad_alloc) with "Not enough memory.\n<name>", another standard
// exception with "<its words>\n<name>" (never an empty reason), any other
// exception appends "\n<name>" to the trace so far; then a copy of the trace
// is thrown, as a cNoMemoryTrace when the allocation failed, as a
// cSystemErrorTrace of the same error when one was caught.
[[noreturn]] void rethrowWithTrace(const char* name);

// Called from a catch handler: throws _trace as the kind of the exception in
// hand, a cNoMemoryTrace for a failed allocation, a cSystemErrorTrace of its
// error for one, else a String. For a handler that makes a trace of its own
// from the one it caught.
[[noreturn]] void throwTraceAsCaught(const String& _trace);

// Called from a catch handler: the system's error the exception in hand
// carries (a cSystemErrorTrace's; ENOMEM for a failed allocation), 0 when it
// carries none.
int caughtSystemError() noexcept;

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
