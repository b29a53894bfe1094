// The serial number of the next request on a window's X connection, apart
// from the bench's main file: the X library's headers define names (Bool,
// None, Status) that the engine's headers use for themselves.
#include "XRequests.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace spritebench {

std::uint64_t nextXRequest(SDL_Window* _window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!_window || !SDL_GetWindowWMInfo(_window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return 0;
    // The X library SDL loaded: the bench does not link it itself.
    using tNextRequest = unsigned long (*)(Display*);
    static const tNextRequest next = [] {
        void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!library) return tNextRequest{nullptr};
        auto found = reinterpret_cast<tNextRequest>(dlsym(library, "XNextRequest"));
        dlclose(library);  // SDL's own reference keeps it loaded
        return found;
    }();
    return next ? std::uint64_t(next(info.info.x11.display)) : 0;
#else
    (void)_window;
    return 0;
#endif
}

}  // namespace spritebench
