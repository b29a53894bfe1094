#include "system/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
        throwTraceAsCaught(named);
    }
}

bool isPassingError(int error) noexcept {
    switch (error) {
        case EMFILE:
        case ENFILE:
        case ENOMEM:
        case ENOBUFS:
        case EIO:
        case EINTR:
        case EAGAIN:
        case EBUSY:
        case ETIMEDOUT:
        case ENOLCK:
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return true;
        default: return false;
    }
}

bool isShortage(int error) noexcept { return error == EMFILE || error == ENFILE || error == ENOMEM; }

String systemErrorWords(int error) {
    char buffer[256];
    String words = error != 0 ? String(strerror_r(error, buffer, sizeof buffer)) : String("unknown error");
    for (char& c : words)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return words;
}

}  // namespace Engine
