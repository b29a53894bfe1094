#include "platform/window/X11Display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif
#include <dlfcn.h>
#include <pthread.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace platform {

// From the window service; its header cannot come here, after the X
// library's macros (None, Bool).
using tDisplayLostHook = void (*)();
tDisplayLostHook displayLostHook();
int cutShortEndStatus();
void reportDisplayLost();
bool displayLost();

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The X library's functions, from the copy SDL loaded for its window: the
// program does not link the library itself.
// The type comes from the declaration alone (unevaluated), so that nothing
// refers to the library's symbols at link time.
template <class F>
F x11(const char* _name) {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return nullptr;
    void* found = dlsym(library, _name);
    dlclose(library);  // SDL's own reference keeps it loaded
    return reinterpret_cast<F>(found);
}
#define QV_X11(name) x11<decltype(&name)>(#name)

std::atomic<bool> g_watching{false};
std::atomic<bool> g_told{false};
// The window's connection: the library hands its loss back to the program
// (see keepRunning), which then ends the way a termination signal ends it.
std::atomic<Display*> g_windowDisplay{nullptr};
// The game's window on that connection, and whether another program
// destroyed it (see onXError).
std::atomic<Display*> g_windowConnection{nullptr};
std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_windowGone{false};
// The error handler before ours (SDL's, then the library's own, which ends
// the process): errors that are not about the game's window go there.
std::atomic<XErrorHandler> g_previousErrorHandler{nullptr};
// The process and thread that watch: the game's main thread. A process
// forked from the game (a message box's) inherits the handlers and must
// never run the game's end.
std::atomic<pid_t> g_watchingProcess{0};
pthread_t g_mainThread{};
std::atomic<bool> g_mainThreadKnown{false};
// The fallback end (see onConnectionLost) has begun.
std::atomic<bool> g_fallbackBegun{false};
// The monotonic time in ms of the last look at the window's connection (see
// noticeDisplayLoss).
constexpr std::int64_t kLookPeriodMs = 10;
constexpr std::int64_t kNoLook = INT64_MIN;
std::atomic<std::int64_t> g_lastLook{kNoLook};

bool onMainThread() { return g_mainThreadKnown.load() && pthread_equal(pthread_self(), g_mainThread) != 0; }

// Waits for the main thread to end the process; should it never, the
// process ends after a while rather than hang, with the status of what its
// end had not saved.
[[noreturn]] void waitForTheEnd() {
    for (int tenths = 0; tenths < 600; ++tenths) usleep(100000);
    _exit(cutShortEndStatus());
}

// Called by the X library once a connection failed, on the thread that used
// it. From here on every call on that connection returns at once without
// asking the server anything.
int onConnectionLost(Display* _display) {
    // A message box's process, forked from the game: it only goes.
    if (getpid() != g_watchingProcess.load()) _exit(1);
    if (!g_told.exchange(true)) std::fputs("The display connection was lost: the game ends.\n", stderr);
    reportDisplayLost();
    // The window's connection comes back to the program: the frame under
    // way ends, the next look at the message queue is a close request, and
    // the game is saved and ended on its usual way, drawing nothing.
    if (_display && _display == g_windowDisplay.load()) return 0;
    // Another connection, or a library that cannot hand the loss back: on
    // return the library would end the process at once. The program's end
    // runs instead, once and on the main thread: another thread that meets
    // the loss leaves it to the main thread (asked to end above, it ends
    // from its loop or meets the loss itself) and waits, so that two ends
    // never save through the same temporary names.
    if (!onMainThread()) waitForTheEnd();
    if (g_fallbackBegun.exchange(true)) {
        // The end itself met the loss again: what it had not saved yet is
        // lost (the library cannot go on from here), and the exit status
        // says so as the normal end's would.
        _exit(cutShortEndStatus());
    }
    if (tDisplayLostHook hook = displayLostHook()) hook();
    _exit(0);
}

// Every X error of the process. One about the game's window (another
// program destroyed it, and drawing on it fails) ends the game the way the
// display's loss does: the next look at the queue is a close, and the game
// is saved and ended drawing nothing more. Others go where they went.
int onXError(Display* _display, XErrorEvent* _error) {
    if (_display && _display == g_windowConnection.load() && getpid() == g_watchingProcess.load()) {
        const bool aboutTheWindow = _error && g_window.load() != 0 && _error->resourceid == g_window.load();
        if (aboutTheWindow || g_windowGone.load()) {
            if (!g_windowGone.exchange(true)) {
                std::fputs("The game's window was destroyed by another program: the game ends.\n", stderr);
                reportDisplayLost();
            }
            return 0;
        }
    }
    if (XErrorHandler previous = g_previousErrorHandler.load()) return previous(_display, _error);
    return 0;
}

// Run by the X library after onConnectionLost for the window's connection;
// returning keeps the process alive (the library's own would exit).
void keepRunning(Display*, void*) {}
#endif

}  // namespace

void watchDisplayLoss(void* sdlWindow) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!g_watching.load()) {
        g_watchingProcess.store(getpid());
        g_mainThread = pthread_self();
        g_mainThreadKnown.store(true);
        if (auto setHandler = QV_X11(XSetIOErrorHandler)) {
            setHandler(onConnectionLost);
            g_watching.store(true);
        }
        if (auto setErrorHandler = QV_X11(XSetErrorHandler)) g_previousErrorHandler.store(setErrorHandler(onXError));
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdlWindow || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) ||
        info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    // Since version 1.7 the library lets a program live on after a lost
    // connection; an older one (and its header) does not have the call.
    using tSetExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);
    if (auto setExitHandler = x11<tSetExitHandler>("XSetIOErrorExitHandler")) {
        setExitHandler(info.info.x11.display, keepRunning, nullptr);
        g_windowDisplay.store(info.info.x11.display);
    }
    g_windowConnection.store(info.info.x11.display);
    g_window.store(info.info.x11.window);
#else
    (void)sdlWindow;
#endif
}

void coverWithoutWindowManager(void* sdlWindow, int x, int y, int width, int height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdlWindow || width <= 0 || height <= 0) return;
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (!display) return;
    const auto internAtom = QV_X11(XInternAtom);
    const auto getProperty = QV_X11(XGetWindowProperty);
    const auto release = QV_X11(XFree);
    const auto moveResize = QV_X11(XMoveResizeWindow);
    const auto raiseWindow = QV_X11(XRaiseWindow);
    const auto flush = QV_X11(XFlush);
    if (!internAtom || !getProperty || !release || !moveResize || !raiseWindow || !flush) return;
    // A window manager names its check window on the root window.
    const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int got = getProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                    &count, &after, &data);
        if (data) release(data);
        if (got == Success && type == XA_WINDOW && count == 1) return;
    }
    moveResize(display, info.info.x11.window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    raiseWindow(display, info.info.x11.window);
    flush(display);
#else
    (void)sdlWindow, (void)x, (void)y, (void)width, (void)height;
#endif
}

bool queryPointer(void* sdlWindow, int& x, int& y) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdlWindow) return false;
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    if (!display) return false;
    static const auto query = QV_X11(XQueryPointer);
    if (!query) return false;
    Window root = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!query(display, info.info.x11.window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) return false;
    x = windowX;
    y = windowY;
    return true;
#else
    (void)sdlWindow, (void)x, (void)y;
    return false;
#endif
}

void noticeDisplayLoss(void* sdlWindow) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!sdlWindow || !g_watching.load() || displayLost()) return;
    // The look is a system call: it is taken once in a look period of the
    // monotonic clock, so a frame at a player's rate (60 a second) still has
    // its look and a faster one shares it with the frames of the period.
    // SDL's event pump reads the connection in every frame too, and meets a
    // loss from before the frame there. The coarse clock (a few ms fine) is
    // read without a system call on every clock source; the fine one costs
    // one on some virtual machines.
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &monotonic);
    const std::int64_t now = std::int64_t(monotonic.tv_sec) * 1000 + std::int64_t(monotonic.tv_nsec) / 1000000;
    const std::int64_t last = g_lastLook.load(std::memory_order_relaxed);
    if (last != kNoLook && now - last < kLookPeriodMs) return;
    g_lastLook.store(now, std::memory_order_relaxed);
    // The connection of the window, kept as the window was made: asked of
    // SDL on every frame it would cost a look-up for nothing.
    Display* display = g_windowConnection.load();
    static const auto sync = QV_X11(XSync);
    if (!display || !sync) return;
    // A server that went away has closed its end of the connection, which
    // then reads as ready. Only then does the library take one round trip
    // here, so that the loss is met in it (onConnectionLost reports it)
    // rather than in the OpenGL library's next look at the window size; a
    // server that only sent events costs the same round trip, a quiet one
    // nothing.
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (poll(&connection, 1, 0) > 0) sync(display, False);
#else
    (void)sdlWindow;
#endif
}

}  // namespace platform
