// The window service over SDL2.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/input/SdlInput.h"
#include "platform/window/X11Display.h"
#include "platform/window/Utf8.h"
#include "platform/window/Window.h"

namespace platform {

namespace {

// A cursor handle is the SDL cursor's address.
SDL_Cursor* sdlCursor(tCursor _handle) {
    return reinterpret_cast<SDL_Cursor*>(_handle);  // NOLINT(performance-no-int-to-ptr)
}

bool isSystemKey(Uint16 mod) {
    // A key pressed with Alt (but without Ctrl: Ctrl+Alt is an ordinary chord,
    // AltGr on many layouts) is a system key: no key-down, no character;
    // Alt+Enter is the only one the engine reacts to.
    return (mod & KMOD_ALT) != 0 && (mod & KMOD_CTRL) == 0;
}

// The Windows virtual-key code of a key; 0 for keys that have none.
std::uint32_t virtualKey(const SDL_Keysym& key) {
    const SDL_Keycode sym = key.sym;
    // Letters and digits follow the keyboard layout, as virtual keys do.
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<std::uint32_t>('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<std::uint32_t>('0' + (sym - SDLK_0));

    const SDL_Scancode sc = key.scancode;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return vk::F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return vk::F1 + 12 + (sc - SDL_SCANCODE_F13);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return vk::Numpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_BACKSPACE: return vk::Back;
        case SDL_SCANCODE_TAB: return vk::Tab;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return vk::Return;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT: return vk::Shift;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return vk::Control;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT: return vk::Menu;
        case SDL_SCANCODE_PAUSE: return vk::Pause;
        case SDL_SCANCODE_CAPSLOCK: return vk::Capital;
        case SDL_SCANCODE_ESCAPE: return vk::Escape;
        case SDL_SCANCODE_SPACE: return vk::Space;
        case SDL_SCANCODE_PAGEUP: return vk::Prior;
        case SDL_SCANCODE_PAGEDOWN: return vk::Next;
        case SDL_SCANCODE_END: return vk::End;
        case SDL_SCANCODE_HOME: return vk::Home;
        case SDL_SCANCODE_LEFT: return vk::Left;
        case SDL_SCANCODE_UP: return vk::Up;
        case SDL_SCANCODE_RIGHT: return vk::Right;
        case SDL_SCANCODE_DOWN: return vk::Down;
        case SDL_SCANCODE_PRINTSCREEN: return vk::Snapshot;
        case SDL_SCANCODE_INSERT: return vk::Insert;
        case SDL_SCANCODE_DELETE: return vk::Delete;
        case SDL_SCANCODE_LGUI: return vk::LWin;
        case SDL_SCANCODE_RGUI: return vk::RWin;
        case SDL_SCANCODE_APPLICATION: return vk::Apps;
        case SDL_SCANCODE_KP_0: return vk::Numpad0;
        case SDL_SCANCODE_KP_MULTIPLY: return vk::Multiply;
        case SDL_SCANCODE_KP_PLUS: return vk::Add;
        case SDL_SCANCODE_KP_MINUS: return vk::Subtract;
        case SDL_SCANCODE_KP_PERIOD: return vk::Decimal;
        case SDL_SCANCODE_KP_DIVIDE: return vk::Divide;
        case SDL_SCANCODE_NUMLOCKCLEAR: return vk::NumLock;
        case SDL_SCANCODE_SCROLLLOCK: return vk::Scroll;
        case SDL_SCANCODE_SEMICOLON: return vk::Oem1;
        case SDL_SCANCODE_EQUALS: return vk::OemPlus;
        case SDL_SCANCODE_COMMA: return vk::OemComma;
        case SDL_SCANCODE_MINUS: return vk::OemMinus;
        case SDL_SCANCODE_PERIOD: return vk::OemPeriod;
        case SDL_SCANCODE_SLASH: return vk::Oem2;
        case SDL_SCANCODE_GRAVE: return vk::Oem3;
        case SDL_SCANCODE_LEFTBRACKET: return vk::Oem4;
        case SDL_SCANCODE_BACKSLASH: return vk::Oem5;
        case SDL_SCANCODE_RIGHTBRACKET: return vk::Oem6;
        case SDL_SCANCODE_APOSTROPHE: return vk::Oem7;
        default: break;
    }
    // A key found only by its symbol (the event may carry no scancode).
    switch (sym) {
        case SDLK_BACKSPACE: return vk::Back;
        case SDLK_TAB: return vk::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return vk::Return;
        case SDLK_ESCAPE: return vk::Escape;
        case SDLK_SPACE: return vk::Space;
        case SDLK_LEFT: return vk::Left;
        case SDLK_UP: return vk::Up;
        case SDLK_RIGHT: return vk::Right;
        case SDLK_DOWN: return vk::Down;
        case SDLK_DELETE: return vk::Delete;
        default: return 0;
    }
}

// SDL sends no text for these keys; the engine expects them as characters.
char16_t controlCharacter(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        case SDLK_ESCAPE: return 27;
        default: return 0;
    }
}

class cSdlWindow : public iWindow {
public:
    cSdlWindow() = default;
    ~cSdlWindow() override {
        destroy();
        if (!displayLost()) {
            for (auto* c : m_ownCursors) SDL_FreeCursor(c);
            if (m_arrow) SDL_FreeCursor(m_arrow);
        }
        // After the display's loss SDL's video would talk to a dead
        // connection: it is left as it is, the program is ending.
        if (m_videoStarted && !displayLost()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            // The last user of SDL also lets go of SDL's own global state (its
            // connection to the session bus, among others).
            if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        }
    }
    cSdlWindow(const cSdlWindow&) = delete;
    cSdlWindow& operator=(const cSdlWindow&) = delete;

    bool create(const sWindowCreate& params) override {
        if (m_window) {
            m_error = "The window exists already.";
            return false;
        }
        if (!startVideo()) return false;
        // The visual is chosen when the window is made: the depth and stencil
        // buffers the renderer needs must be asked for now.
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, params.depthBits);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, params.stencilBits);
        const int w = params.width > 0 ? params.width : 800;
        const int h = params.height > 0 ? params.height : 600;
        m_window = SDL_CreateWindow(validUtf8(params.title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                    h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window) {
            m_error = SDL_GetError();
            return false;
        }
        m_windowId = SDL_GetWindowID(m_window);
        // An idle frame waits for the window's events instead of sleeping
        // blind: input ends the wait at once.
        setEventWaiter(waitForEvent);
        watchDisplayLoss(m_window);
        SDL_StartTextInput();
        applyCursor();
        return true;
    }

    void destroy() override {
        if (!m_window) return;
        if (eventWaiter() == waitForEvent) setEventWaiter(nullptr);
        // A window whose display went away is only forgotten.
        if (!displayLost()) SDL_DestroyWindow(m_window);
        m_window = nullptr;
        m_windowId = 0;
    }

    [[nodiscard]] bool exists() const override { return m_window != nullptr; }
    [[nodiscard]] std::string errorText() const override { return m_error; }
    [[nodiscard]] void* nativeHandle() const override { return m_window; }
    void noticeDisplayLoss() override {
        if (m_window) platform::noticeDisplayLoss(m_window);
    }

    void setTitle(const std::string& title) override {
        if (m_window) SDL_SetWindowTitle(m_window, validUtf8(title).c_str());
    }

    void setIcon(const std::uint32_t* argb, int width, int height) override {
        if (!m_window || !argb || width <= 0 || height <= 0) return;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width, height, 32,
                                                                  width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return;
        SDL_SetWindowIcon(m_window, surface);
        SDL_FreeSurface(surface);
    }

    void show() override {
        if (m_window) SDL_ShowWindow(m_window);
    }
    void hide() override {
        if (m_window) SDL_HideWindow(m_window);
    }
    void minimize() override {
        if (m_window) SDL_MinimizeWindow(m_window);
    }
    void restore() override {
        if (m_window) SDL_RestoreWindow(m_window);
    }
    void raise() override {
        if (m_window) SDL_RaiseWindow(m_window);
    }
    [[nodiscard]] bool isVisible() const override { return hasFlag(SDL_WINDOW_SHOWN); }
    [[nodiscard]] bool isMinimized() const override { return hasFlag(SDL_WINDOW_MINIMIZED); }

    void setClientSize(sSize size) override {
        if (m_window && size.width > 0 && size.height > 0) SDL_SetWindowSize(m_window, size.width, size.height);
    }
    [[nodiscard]] sSize clientSize() const override {
        sSize size;
        if (m_window) SDL_GetWindowSize(m_window, &size.width, &size.height);
        return size;
    }
    void setPosition(sPoint position) override {
        if (m_window) SDL_SetWindowPosition(m_window, position.x, position.y);
    }
    [[nodiscard]] sPoint position() const override {
        sPoint position;
        if (m_window) SDL_GetWindowPosition(m_window, &position.x, &position.y);
        return position;
    }
    [[nodiscard]] sFrameExtents frameExtents() const override {
        sFrameExtents frame;
        if (m_window && SDL_GetWindowBordersSize(m_window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
            frame = {};
        return frame;
    }

    void setFullscreen(bool on) override {
        if (!m_window) return;
        // The desktop's own mode: the renderer letterboxes into it.
        SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (on) {
            // SDL counts the window as covering the desktop now; make it so
            // also where no window manager does it.
            const sRect desktop = desktopBounds();
            coverWithoutWindowManager(m_window, desktop.x, desktop.y, desktop.width, desktop.height);
        }
    }
    [[nodiscard]] bool isFullscreen() const override {
        return m_window &&
               (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    [[nodiscard]] sRect desktopBounds() const override {
        sRect rect;
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return rect;
        const int display = displayIndex();
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display, &bounds) == 0) rect = {bounds.x, bounds.y, bounds.w, bounds.h};
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(display, &mode) == 0) {
            rect.width = mode.w;
            rect.height = mode.h;
        }
        return rect;
    }
    [[nodiscard]] sRect workArea() const override {
        sRect rect;
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return rect;
        SDL_Rect bounds;
        if (SDL_GetDisplayUsableBounds(displayIndex(), &bounds) == 0) rect = {bounds.x, bounds.y, bounds.w, bounds.h};
        return rect;
    }

    tCursor arrowCursor() override {
        if (!m_arrow && startVideo()) m_arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        return reinterpret_cast<tCursor>(m_arrow);
    }

    tCursor createCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY) override {
        if (!argb || width <= 0 || height <= 0 || !startVideo()) return kNoCursor;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width, height, 32,
                                                                  width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return kNoCursor;
        SDL_Cursor* c = SDL_CreateColorCursor(surface, std::clamp(hotX, 0, width - 1), std::clamp(hotY, 0, height - 1));
        SDL_FreeSurface(surface);
        if (!c) return kNoCursor;
        m_ownCursors.push_back(c);
        return reinterpret_cast<tCursor>(c);
    }

    void destroyCursor(tCursor handle) override {
        auto* c = sdlCursor(handle);
        const auto it = std::find(m_ownCursors.begin(), m_ownCursors.end(), c);
        if (it == m_ownCursors.end()) return;  // not ours, or the arrow
        if (m_cursor == handle) {
            m_cursor = arrowCursor();
            applyCursor();
        }
        m_ownCursors.erase(it);
        SDL_FreeCursor(c);
    }

    void setCursor(tCursor handle) override {
        m_cursor = handle;
        m_cursorChosen = true;
        applyCursor();
    }
    [[nodiscard]] tCursor cursor() const override { return m_cursor; }
    void showCursor(bool show) override {
        m_cursorShown = show;
        applyCursor();
    }

    [[nodiscard]] sPoint cursorPosition() const override {
        sPoint p;
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return p;
        // While the pointer is over the window, the window's own motion and
        // crossing events tell where it is: the same events the mouse device
        // reads, whatever moved the pointer (a hand, an absolute jump, a
        // warp, a touch).
        if (m_window && SDL_GetMouseFocus() == m_window) {
            SDL_GetMouseState(&p.x, &p.y);
            return p;
        }
        // Elsewhere the X server is asked: SDL's last position inside the
        // window stays at its edge, and its desktop-wide state follows only
        // raw relative motion (an absolute jump or a warp leaves it behind).
        if (m_window && queryPointer(m_window, p.x, p.y)) return p;
        SDL_GetGlobalMouseState(&p.x, &p.y);
        const sPoint origin = position();
        return {p.x - origin.x, p.y - origin.y};
    }

protected:
    bool pollMessage(sWindowMessage& out) override {
        if (!m_window || displayLost()) return false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // The SDL input devices read keys, mouse and joystick from the
            // same events, before the engine reacts to them: a focus change
            // decides whether the devices may be acquired.
            sdlInputHandleEvent(&event);
            if (tRawEventHook hook = rawEventHook()) hook(&event);
            translate(event);
            if (takeQueued(out)) return true;
        }
        return false;
    }

private:
    // The event stays queued for the next poll. The wait leaves SDL's mark of
    // the end of a poll cycle in the queue, ahead of what comes after it; the
    // next poll would stop at that mark and leave the event for a frame later.
    static void waitForEvent(std::uint32_t ms) {
        if (displayLost()) {
            SDL_Delay(std::min<std::uint32_t>(ms, 1000));
            return;
        }
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::uint32_t>(ms, 1000)));
        SDL_FlushEvent(SDL_POLLSENTINEL);
    }

    bool startVideo() {
        if (m_videoStarted) return true;
        // Closing the window is a message for the engine, not a quit of its own.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            m_error = SDL_GetError();
            return false;
        }
        // When the display the environment names cannot be reached, SDL falls
        // back to a driver that draws nowhere: the game would run unseen.
        // That is a failure unless such a driver was asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        const bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
        if (invisible && !(asked && std::strcmp(asked, driver) == 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            const char* x = std::getenv("DISPLAY");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            m_error = std::string("No display can be reached");
            if (x && *x) m_error += std::string(" (DISPLAY is \"") + x + "\")";
            if (wayland && *wayland) m_error += std::string(" (WAYLAND_DISPLAY is \"") + wayland + "\")";
            m_error += ": the game cannot open its window.";
            return false;
        }
        m_videoStarted = true;
        return true;
    }

    [[nodiscard]] bool hasFlag(Uint32 flag) const { return m_window && (SDL_GetWindowFlags(m_window) & flag) != 0; }

    [[nodiscard]] int displayIndex() const {
        const int i = m_window ? SDL_GetWindowDisplayIndex(m_window) : 0;
        return i < 0 ? 0 : i;
    }

    [[nodiscard]] bool ours(Uint32 windowId) const { return windowId == 0 || windowId == m_windowId; }

    void applyCursor() {
        if (!m_videoStarted) return;
        // Until someone chooses, the window shows the arrow.
        if (!m_cursorChosen && m_cursor == kNoCursor) m_cursor = arrowCursor();
        if (m_cursor != kNoCursor) SDL_SetCursor(sdlCursor(m_cursor));
        SDL_ShowCursor(m_cursorShown && m_cursor != kNoCursor ? SDL_ENABLE : SDL_DISABLE);
    }

    void post(eWindowMessage type, int x = 0, int y = 0, std::uint32_t key = 0, char16_t unit = 0) {
        sWindowMessage message;
        message.type = type;
        message.x = x;
        message.y = y;
        message.key = key;
        message.unit = unit;
        message.minimized = isMinimized();
        m_queue.push_back(message);
    }

    bool takeQueued(sWindowMessage& out) {
        if (m_queue.empty()) return false;
        out = m_queue.front();
        for (std::size_t i = 1; i < m_queue.size(); ++i) queueMessage(m_queue[i]);
        m_queue.clear();
        return true;
    }

    void translate(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:  // a signal asked the program to end
                post(eWindowMessage::Close);
                break;
            case SDL_WINDOWEVENT:
                if (!ours(event.window.windowID)) break;
                translateWindowEvent(event.window);
                break;
            case SDL_KEYDOWN: {
                if (!ours(event.key.windowID)) break;
                const SDL_Keysym& key = event.key.keysym;
                if (isSystemKey(key.mod)) {
                    // Held down, Alt+Enter would flip the display on every repeat.
                    if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && !event.key.repeat)
                        post(eWindowMessage::AltEnter);
                    break;
                }
                if (const std::uint32_t code = virtualKey(key)) post(eWindowMessage::KeyDown, 0, 0, code);
                if (const char16_t c = controlCharacter(key.sym)) post(eWindowMessage::Char, 0, 0, 0, c);
                break;
            }
            case SDL_TEXTINPUT:
                if (!ours(event.text.windowID)) break;
                for (char16_t unit : utf8ToUtf16(event.text.text)) post(eWindowMessage::Char, 0, 0, 0, unit);
                break;
            case SDL_MOUSEMOTION:
                if (!ours(event.motion.windowID)) break;
                post(eWindowMessage::MouseMove, event.motion.x, event.motion.y);
                break;
            default: break;
        }
    }

    void translateWindowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: post(eWindowMessage::Activate); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: post(eWindowMessage::Deactivate); break;
            case SDL_WINDOWEVENT_MINIMIZED: post(eWindowMessage::Minimize); break;
            case SDL_WINDOWEVENT_RESTORED: post(eWindowMessage::Restore); break;
            case SDL_WINDOWEVENT_MAXIMIZED:
                // A full-screen window may be reported maximised by the window
                // manager; that is our own doing, not the user's.
                if (isFullscreen()) break;
                // Maximising never enlarges the window: it is put back, and the
                // engine switches to full screen instead.
                SDL_RestoreWindow(m_window);
                post(eWindowMessage::Maximize);
                break;
            case SDL_WINDOWEVENT_CLOSE: post(eWindowMessage::Close); break;
            default: break;
        }
        switch (event.event) {
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: requestRepaint(); break;
            default: break;
        }
    }

    SDL_Window* m_window = nullptr;
    Uint32 m_windowId = 0;
    bool m_videoStarted = false;
    std::string m_error;
    std::vector<sWindowMessage> m_queue;
    SDL_Cursor* m_arrow = nullptr;
    std::vector<SDL_Cursor*> m_ownCursors;
    tCursor m_cursor = kNoCursor;
    bool m_cursorChosen = false;
    bool m_cursorShown = true;
};

}  // namespace

std::unique_ptr<iWindow> createSdlWindow() { return std::make_unique<cSdlWindow>(); }

}  // namespace platform
