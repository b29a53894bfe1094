// Message boxes shown with SDL's own dialog.
#include <SDL.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/messagebox/MessageBox.h"
#include "platform/window/Utf8.h"
#include "platform/window/Window.h"

namespace platform {

namespace {

Uint32 iconFlags(eMessageIcon icon) {
    switch (icon) {
        case eMessageIcon::Error: return SDL_MESSAGEBOX_ERROR;
        case eMessageIcon::Warning: return SDL_MESSAGEBOX_WARNING;
        case eMessageIcon::Information: return SDL_MESSAGEBOX_INFORMATION;
        case eMessageIcon::None: break;
    }
    return 0;
}

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool showDialog(const sMessageBox& box) {
    const std::string caption = validUtf8(box.caption);
    // Lines wider than the screen would be cut at both edges: they are
    // broken to fit it.
    int width = 1024;
    SDL_Rect bounds{};
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0) width = bounds.w;
    const std::string text = wrapLines(validUtf8(box.text), dialogColumns(width));
    return SDL_ShowSimpleMessageBox(iconFlags(box.icon), caption.c_str(), text.c_str(), nullptr) == 0;
}

// The processes whose parent is this one.
std::set<pid_t> childProcesses() {
    std::set<pid_t> found;
    const pid_t self = getpid();
    DIR* folder = opendir("/proc");
    if (!folder) return found;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char line[512];
        const ssize_t got = read(fd, line, sizeof line - 1);
        close(fd);
        if (got <= 0) continue;
        line[got] = '\0';
        // "pid (name) state ppid ...": the name may hold anything but ends
        // at the last ')'.
        const char* nameEnd = std::strrchr(line, ')');
        char state = 0;
        long parent = 0;
        if (nameEnd && std::sscanf(nameEnd + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            found.insert(static_cast<pid_t>(pid));
    }
    closedir(folder);
    return found;
}

// Shows the dialog, which SDL runs in a process of its own (forked from this
// one). A termination signal while it is up takes that process down: the
// dialog goes, and the program ends with its save (the signal's request
// stays pending). False when the dialog could not be shown or was taken
// down.
bool showWatched(const sMessageBox& box) {
    // A termination already on its way: no box that would only be taken
    // down (the text goes to standard error).
    if (terminationPending()) return false;
    const std::set<pid_t> before = childProcesses();
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    setMessageBoxUp(true);
    std::thread watcher([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (!done) {
            changed.wait_for(hold, std::chrono::milliseconds(25));
            if (done || !terminationPending()) continue;
            // Only processes that came with the box: anything the program
            // started before is left alone.
            for (const pid_t child : childProcesses())
                if (!before.count(child)) kill(child, SIGKILL);
            changed.wait_for(hold, std::chrono::milliseconds(100));
        }
    });
    bool shown = false;
    try {
        shown = showDialog(box);
    } catch (...) {
    }
    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    watcher.join();
    setMessageBoxUp(false);
    return shown && !terminationPending();
}

class cSdlMessageBox : public iMessageBox {
public:
    void show(const sMessageBox& box) noexcept override {
        // The box is the last word of a failing program: when the dialog
        // cannot be shown, the text still goes to standard error.
        bool shown = false;
        try {
            // Without its display a dialog cannot come up.
            if (!displayLost()) shown = showWatched(box);
        } catch (...) {
        }
        if (shown) return;
        std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
        std::fflush(stderr);
    }
    [[nodiscard]] bool waitsForThePlayer() const noexcept override { return !displayLost() && !terminationPending(); }
};

}  // namespace

bool displayAvailable() { return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY"); }

bool installDisplayMessageBox() {
    if (!displayAvailable()) return false;
    setMessageBox(std::make_unique<cSdlMessageBox>());
    return true;
}

}  // namespace platform
