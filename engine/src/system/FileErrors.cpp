#include "system/FileErrors.h"

#include "system/ErrorTrace.h"

namespace Engine {

String traceNamingFile(const String& trace, const String& path) {
    const size_t lineEnd = trace.find('\n');
    const size_t reasonEnd = lineEnd == String::npos ? trace.size() : lineEnd;
    if (path.empty() || trace.substr(0, reasonEnd).find(path) != String::npos) return trace;
    return trace.substr(0, reasonEnd) + " filename: " + path + trace.substr(reasonEnd);
}

void rethrowNamingFile(const String& path, const char* name) {
    try {
        rethrowWithTrace(name);
    } catch (const String& trace) {
        String named = traceNamingFile(trace, path);
        errorTrace() = named;
        throw named;
    }
}

}  // namespace Engine
