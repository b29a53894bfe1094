#include "system/FileErrors.h"

#include <algorithm>

#include "system/ErrorTrace.h"
#include "system/FileManager.h"

namespace Engine {

String traceNamingFile(const String& trace, const String& path) {
    // A device report ("Direct3D function call failed", the call, the result
    // code, its reason when it has one, then an empty line and the call
    // trail): its first lines stay as they are; the file goes beside the
    // reason, or on a line of its own where there is none.
    const size_t trail = trace.find(CALL_TRAIL_HEADING);
    if (trail != String::npos) {
        const String head = trace.substr(0, trail);
        if (path.empty() || head.find(path) != String::npos) return trace;
        const bool hasReason = std::count(head.begin(), head.end(), '\n') >= 3;
        return head + (hasReason ? " filename: " : "\nfilename: ") + path + trace.substr(trail);
    }
    const size_t lineEnd = trace.find('\n');
    const size_t reasonEnd = lineEnd == String::npos ? trace.size() : lineEnd;
    if (path.empty() || trace.substr(0, reasonEnd).find(path) != String::npos) return trace;
    return trace.substr(0, reasonEnd) + " filename: " + path + trace.substr(reasonEnd);
}

void rethrowNamingFile(const String& path, const char* name) {
    try {
        rethrowWithTrace(name);
    } catch (const String& trace) {
        // An entry of a pack is named with the pack it came from.
        String shown = path;
        if (iFileManager* files = iFileManager::getInstance()) {
            const String pack = files->packOf(path);
            if (!pack.empty()) shown = path + " in the pack \"" + pack + "\"";
        }
        String named = traceNamingFile(trace, shown);
        errorTrace() = named;
        throw named;
    }
}

}  // namespace Engine
