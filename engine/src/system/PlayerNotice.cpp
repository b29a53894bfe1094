#include "system/PlayerNotice.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/messagebox/MessageBox.h"
#include "system/ErrorLog.h"

namespace Engine {

namespace {

std::mutex g_lock;
std::array<bool, static_cast<size_t>(ePlayerNotice::Count)> g_shown{};

}  // namespace

void tellPlayerOnce(ePlayerNotice kind, const String& text) noexcept {
    const size_t index = static_cast<size_t>(kind);
    if (index >= g_shown.size()) return;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        if (g_shown[index]) return;
        g_shown[index] = true;
    }
    logError("Told the player: " + text);
    platform::messageBox().show({"Saved games", text, platform::eMessageIcon::Warning});
}

void resetPlayerNotices() noexcept {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_shown.fill(false);
}

String saveFailureWords(int error) {
    String why;
    switch (error) {
        case ENOSPC:
        case EDQUOT: why = "the disk is full"; break;
        case EROFS:
        case EACCES:
        case EPERM: why = "its folder is read-only"; break;
        case EMFILE:
        case ENFILE: why = "too many files are open"; break;
        default: {
            char buffer[256];
            why = error != 0 ? String(strerror_r(error, buffer, sizeof buffer))
                             : String("the file could not be written");
            for (char& c : why)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            break;
        }
    }
    return "The game cannot save: " + why +
           ". What you have done is kept while the game runs, and saved when it can be.";
}

}  // namespace Engine
