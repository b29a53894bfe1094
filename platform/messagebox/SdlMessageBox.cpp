// Message boxes shown with SDL's own dialog.
#include <SDL.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "platform/messagebox/MessageBox.h"
#include "platform/thread/ThreadStart.h"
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

// The dialog's own process. SDL shows the dialog in a process forked from
// the thread that shows it; the fork runs boxProcessStarts in that process,
// which ties it to the program's life and tells its ID through a pipe (the
// only process told there is the dialog's: nothing else the program starts
// meanwhile, on this thread or another, is ever taken for it).
thread_local bool t_showingBox = false;
std::atomic<int> g_boxPipe{-1};
std::atomic<pid_t> g_boxParent{0};

extern "C" void boxProcessStarts() {
    if (!t_showingBox) return;
    // The program may end any way at all (a signal not asked for, a crash):
    // the dialog goes with it, never left on the screen without its game.
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_boxParent.load()) _exit(1);  // it ended before the line above
    const pid_t self = getpid();
    const int pipe = g_boxPipe.load();
    if (pipe >= 0) (void)!write(pipe, &self, sizeof self);
}

void watchForks() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, boxProcessStarts); });
}

// Whether the system's error is one that passes: no descriptor, memory or
// task left for now.
bool passes(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN; }

// What a dialog needs besides the box's own pipe: SDL's pipe to the dialog's
// process, that process's connection to the display and the files its
// library reads as it starts.
constexpr int kDialogDescriptors = 8;

// Whether the process can open the descriptors a dialog needs now; when it
// cannot for a reason that passes, _why says so in the system's words. The
// descriptors are closed again at once.
bool descriptorsForADialog(std::string& _why) {
    int opened[kDialogDescriptors];
    int count = 0;
    int error = 0;
    for (; count < kDialogDescriptors; ++count) {
        opened[count] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (opened[count] < 0) {
            error = errno;
            break;
        }
    }
    for (int i = 0; i < count; ++i) close(opened[i]);
    if (count == kDialogDescriptors || !passes(error)) return true;
    _why = notMadeWords("a dialog", error);
    return false;
}

// How a box went: shown; refused for a reason that passes (nothing was
// shown, it can be shown later); or not shown (the game is ending, the
// display is gone, or the dialog failed), its text to be written out.
enum class eBoxOutcome { Shown, Refused, NotShown };

// Shows the dialog, which SDL runs in a process of its own (forked from this
// one). A termination signal while it is up takes that process down: the
// dialog goes, and the program ends with its save (the signal's request
// stays pending). _trouble says why a box was refused, or why the dialog
// failed; never for a box the end of the game took down.
eBoxOutcome showWatched(const sMessageBox& box, std::string& _trouble) {
    // A termination asked for: no box that would hold the end up or only be
    // taken down (the text goes to standard error).
    if (terminationAsked()) return eBoxOutcome::NotShown;
    watchForks();
    int told[2];
    if (pipe2(told, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        _trouble = notMadeWords("a pipe", error);
        return passes(error) ? eBoxOutcome::Refused : eBoxOutcome::NotShown;
    }
    // On every way out, the box is down again and its pipe closed: a flag
    // left up would keep a termination signal from ever ending the program.
    struct sBoxDown {
        int* pipe;
        ~sBoxDown() {
            g_boxPipe.store(-1);
            close(pipe[0]);
            close(pipe[1]);
            setMessageBoxUp(false);
        }
    } down{told};
    // Without the descriptors the dialog's process needs, SDL would fork it
    // only to fail: the box waits until they are there.
    if (!descriptorsForADialog(_trouble)) return eBoxOutcome::Refused;
    g_boxParent.store(getpid());
    g_boxPipe.store(told[1]);
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    setMessageBoxUp(true);
    std::thread watcher;
    try {
        watcher = startThread([&] {
            std::set<pid_t> boxProcesses;
            std::unique_lock<std::mutex> hold(lock);
            while (!done) {
                changed.wait_for(hold, std::chrono::milliseconds(25));
                pid_t pid = 0;
                while (read(told[0], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid)) boxProcesses.insert(pid);
                if (done || !terminationPending()) continue;
                // The dialog's process, not yet reaped by SDL (it waits for it
                // until this thread is told it is done).
                for (const pid_t process : boxProcesses) kill(process, SIGKILL);
                changed.wait_for(hold, std::chrono::milliseconds(100));
            }
        });
    } catch (const std::system_error& _refused) {
        _trouble = _refused.what();
        return passes(_refused.code().value()) ? eBoxOutcome::Refused : eBoxOutcome::NotShown;
    } catch (const std::exception& _refused) {
        _trouble = _refused.what();
        return eBoxOutcome::NotShown;
    }
    bool shown = false;
    t_showingBox = true;
    try {
        // An error SDL kept from an earlier call is not this dialog's.
        SDL_ClearError();
        shown = showDialog(box);
    } catch (...) {
    }
    t_showingBox = false;
    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    watcher.join();
    // The end of the game took the box down: there is nothing wrong with it
    // to tell.
    if (terminationPending() || terminationAsked()) return eBoxOutcome::NotShown;
    if (shown) return eBoxOutcome::Shown;
    // The dialog's process met the end of the descriptors itself.
    if (!descriptorsForADialog(_trouble)) return eBoxOutcome::Refused;
    // SDL's own words: the dialog's process could not be made, or the
    // display would not show it.
    const char* words = SDL_GetError();
    _trouble = std::string("the dialog could not be shown") + (words && *words ? std::string(": ") + words : "");
    return eBoxOutcome::NotShown;
}

// Shows the box, or writes it out when it is not shown; false, with _why,
// when it was refused for a reason that passes (nothing written). A plain
// function: a member call would have the sanitizers look the class up, which
// takes descriptors the refusal may have none of.
bool showOrRefuse(const sMessageBox& box, std::string& _why) noexcept {
    // The box is the last word of a failing program: when the dialog
    // cannot be shown, the text still goes to standard error.
    eBoxOutcome outcome = eBoxOutcome::NotShown;
    std::string trouble;
    try {
        // Without its display a dialog cannot come up.
        if (!displayLost()) outcome = showWatched(box, trouble);
    } catch (...) {
    }
    if (outcome == eBoxOutcome::Shown) return true;
    if (outcome == eBoxOutcome::Refused) {
        try {
            _why = trouble;
        } catch (...) {
        }
        return false;
    }
    writeToStandardError(box, trouble);
    return true;
}

class cSdlMessageBox : public iMessageBox {
public:
    void show(const sMessageBox& box) noexcept override {
        std::string trouble;
        if (!showOrRefuse(box, trouble)) writeToStandardError(box, trouble);
    }
    bool showUnlessRefused(const sMessageBox& box, std::string& _why) noexcept override {
        return showOrRefuse(box, _why);
    }
    [[nodiscard]] bool waitsForThePlayer() const noexcept override { return !displayLost() && !terminationAsked(); }
};

}  // namespace

bool displayAvailable() { return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY"); }

bool installDisplayMessageBox() {
    if (!displayAvailable()) return false;
    setMessageBox(std::make_unique<cSdlMessageBox>());
    return true;
}

}  // namespace platform
