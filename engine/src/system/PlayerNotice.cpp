#include "system/PlayerNotice.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/messagebox/MessageBox.h"
#include "system/ErrorLog.h"
#include "system/FileManager.h"
#include "system/TextConvert.h"

namespace Engine {

namespace {

std::mutex g_lock;
std::array<bool, static_cast<size_t>(ePlayerNotice::Count)> g_shown{};
std::set<std::pair<size_t, String>> g_shownFiles;

void show(const String& text) noexcept {
    logError("Told the player: " + text);
    platform::messageBox().show({"Saved games", text, platform::eMessageIcon::Warning});
}

}  // namespace

void tellPlayerOnce(ePlayerNotice kind, const String& text) noexcept {
    const size_t index = static_cast<size_t>(kind);
    if (index >= g_shown.size()) return;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        if (g_shown[index]) return;
        g_shown[index] = true;
    }
    show(text);
}

void tellPlayerOnce(ePlayerNotice kind, const String& file, const String& text) noexcept {
    const size_t index = static_cast<size_t>(kind);
    if (index >= g_shown.size()) return;
    try {
        String key = file;
        lowerAscii(key);
        {
            const std::lock_guard<std::mutex> hold(g_lock);
            if (!g_shownFiles.emplace(index, key).second) return;
        }
    } catch (...) {
        return;
    }
    show(text);
}

void resetPlayerNotices() noexcept {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_shown.fill(false);
    g_shownFiles.clear();
}

String userFileWords(const String& path) {
    String key = path;
    lowerAscii(key);
    const size_t slash = key.rfind('/');
    const String name = slash == String::npos ? key : String(key.substr(slash + 1));
    auto endsWith = [&](const char* tail) {
        const size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    if (name == "profiles.xml") return "the list of players";
    if (endsWith(".save") || endsWith(".save_endless")) return "the unfinished level";
    if (name == "besttimes.xml") return "the best times";
    if (name == "settings.xml") return "the settings";
    if (endsWith(".xml") && !name.empty() && name[0] >= '0' && name[0] <= '9') return "a player's progress";
    return "a saved file";
}

String namedUserFile(const String& path) {
    String shown = path;
    if (iFileManager* files = iFileManager::getInstance()) shown = files->commonDiskPath(path);
    return "The saved file \"" + shown + "\" (" + userFileWords(path) + ")";
}

String saveFailureWords(int error, const String& file) {
    String why;
    switch (error) {
        case ENOSPC:
        case EDQUOT: why = "the disk is full"; break;
        case EROFS: why = "its folder is read-only"; break;
        case EACCES:
        case EPERM: why = "its folder may not be written (permission denied)"; break;
        case ENOENT: why = "its folder is missing and cannot be made"; break;
        case ENOTDIR: why = "a file stands where its folder should be"; break;
        case EISDIR: why = "a folder stands where the file should be"; break;
        case EMFILE:
        case ENFILE: why = "too many files are open"; break;
        default: {
            char buffer[256];
            why = error != 0 ? String(strerror_r(error, buffer, sizeof buffer))
                             : String("the file could not be written");
            lowerAscii(why);
            break;
        }
    }
    String where;
    if (!file.empty()) {
        // Which file, and which setting chose its folder.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const bool fromXdg = xdg && xdg[0] == '/';
        where = " \"" + file + "\" (in the folder that " +
                (fromXdg ? String("XDG_DATA_HOME names") : String("HOME names, under .local/share")) + ")";
    }
    return "The game cannot save" + where + ": " + why +
           ". What you have done is kept while the game runs, and saved when it can be.";
}

}  // namespace Engine
