// Message boxes shown with SDL's own dialog.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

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

class cSdlMessageBox : public iMessageBox {
public:
    void show(const sMessageBox& box) noexcept override {
        // The box is the last word of a failing program: when the dialog
        // cannot be shown, the text still goes to standard error.
        bool shown = false;
        try {
            // Without its display a dialog cannot come up.
            if (!displayLost()) shown = showDialog(box);
        } catch (...) {
        }
        if (shown) return;
        std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
        std::fflush(stderr);
    }
};

}  // namespace

bool displayAvailable() { return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY"); }

bool installDisplayMessageBox() {
    if (!displayAvailable()) return false;
    setMessageBox(std::make_unique<cSdlMessageBox>());
    return true;
}

}  // namespace platform
