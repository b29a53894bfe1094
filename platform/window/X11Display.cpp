#include "platform/window/X11Display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace platform {

// From the window service; its header cannot come here, after the X
// library's macros (None, Bool).
using tDisplayLostHook = void (*)();
tDisplayLostHook displayLostHook();

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
std::atomic<bool> g_watching{false};
std::atomic<bool> g_lost{false};

// Called by the X library, on the thread that used the connection, once the
// connection failed; it must not return (the library would end the process
// with code 1).
int onConnectionLost(Display*) {
    if (!g_lost.exchange(true)) {
        std::fputs("The display connection was lost: the game ends.\n", stderr);
        if (tDisplayLostHook hook = displayLostHook()) hook();
    }
    _exit(0);
}
#endif

}  // namespace

void watchDisplayLoss() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!g_watching.exchange(true)) XSetIOErrorHandler(onConnectionLost);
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
    // A window manager names its check window on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &count, &after, &data);
        if (data) XFree(data);
        if (got == Success && type == XA_WINDOW && count == 1) return;
    }
    XMoveResizeWindow(display, info.info.x11.window, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XRaiseWindow(display, info.info.x11.window);
    XFlush(display);
#else
    (void)sdlWindow, (void)x, (void)y, (void)width, (void)height;
#endif
}

}  // namespace platform
