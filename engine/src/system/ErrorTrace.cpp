#include "system/ErrorTrace.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace Engine {

String& errorTrace() {
    thread_local String trace;
    return trace;
}

void clearErrorTrace() { errorTrace().clear(); }

void rethrowWithTrace(const char* name) {
    String& trace = errorTrace();
    try {
        throw;
    } catch (const cNoMemoryTrace& text) {
        trace = text + "\n" + name;
        throw cNoMemoryTrace(trace);
    } catch (const std::bad_alloc&) {
        // Nothing of what a reader was reading is to blame: the failure
        // passes, and the trace says so by its kind.
        trace = String("Not enough memory.\n") + name;
        throw cNoMemoryTrace(trace);
    } catch (const cSystemErrorTrace& text) {
        trace = text + "\n" + name;
        throw cSystemErrorTrace(trace, text.error());
    } catch (const std::string& text) {  // String derives from std::string
        trace = text + "\n" + name;
    } catch (const char* text) {
        trace = String(text ? text : "") + "\n" + name;
    } catch (const char16_t* text) {  // the child helpers' missing-element texts
        trace = WString(text ? text : u"").narrow() + "\n" + name;
    } catch (const std::u16string& text) {  // WString derives from std::u16string
        trace = WString(text).narrow() + "\n" + name;
    } catch (const std::exception& error) {
        // A system error or the like, thrown where no trace began (a thread
        // the system would not make): its own words are the reason.
        const char* words = error.what();
        trace = String(words && *words ? words : "unknown error") + "\n" + name;
    } catch (...) {
        trace += "\n";
        trace += name;
    }
    throw String(trace);
}

void throwTraceAsCaught(const String& _trace) {
    bool noMemory = false;
    int error = 0;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        noMemory = true;
    } catch (const cSystemErrorTrace& caught) {
        error = caught.error();
    } catch (...) {
    }
    if (noMemory) throw cNoMemoryTrace(_trace);
    if (error != 0) throw cSystemErrorTrace(_trace, error);
    throw String(_trace);
}

int caughtSystemError() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const cSystemErrorTrace& caught) {
        return caught.error();
    } catch (...) {
        return 0;
    }
}

String& lastErrorText(String& out) {
    const int code = errno;
    out.clear();
    if (code != 0) {
        char buffer[256];
        // GNU strerror_r returns the text, which may or may not be our buffer.
        out = strerror_r(code, buffer, sizeof buffer);
    }
    return out;
}

}  // namespace Engine
