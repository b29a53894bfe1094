#include "platform/window/DisplayLoss.h"

#include <SDL.h>
#include <SDL_syswm.h>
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

}  // namespace platform
