#include "system/ErrorTrace.h"

#include <cerrno>
#include <cstring>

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
    } catch (const std::string& text) {  // String derives from std::string
        trace = text + "\n" + name;
    } catch (const char* text) {
        trace = String(text ? text : "") + "\n" + name;
    } catch (const char16_t* text) {  // the child helpers' missing-element texts
        trace = WString(text ? text : u"").narrow() + "\n" + name;
    } catch (...) {
        trace += "\n";
        trace += name;
    }
    throw String(trace);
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
