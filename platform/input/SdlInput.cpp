/*
 * Feeds SDL events into the keyboard, mouse and joystick devices. The application passes its
 * events to sdlInputHandleEvent(), which converts key codes, button numbers, wheel steps and hat
 * positions and calls feed() on the matching devices; buffering and state are left to
 * cInputDeviceBase. Devices made by createDevice() enter themselves in a shared hub and leave it
 * when destroyed, and the hub also remembers the window focus that decides whether they can be
 * acquired. Locks are taken in one order, the hub's first and then a device's, and code added here
 * must keep to it.
 */
#include "platform/input/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/input/DikCodes.h"
#include "platform/input/InputDeviceBase.h"

namespace platform {

// Maps SDL's physical key positions, not the characters they type, so the result does not depend
// on the keyboard layout. Returns 0 for a key without a counterpart, which the event handler takes
// as "ignore". Where two scancodes share a result they also share one entry in the keyboard state,
// so releasing either one clears it.
std::uint8_t dikFromSdlScancode(int scancode) {
    using namespace dik;
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE: return Escape;
        case SDL_SCANCODE_1: return Key1;
        case SDL_SCANCODE_2: return Key2;
        case SDL_SCANCODE_3: return Key3;
        case SDL_SCANCODE_4: return Key4;
        case SDL_SCANCODE_5: return Key5;
        case SDL_SCANCODE_6: return Key6;
        case SDL_SCANCODE_7: return Key7;
        case SDL_SCANCODE_8: return Key8;
        case SDL_SCANCODE_9: return Key9;
        case SDL_SCANCODE_0: return Key0;
        case SDL_SCANCODE_MINUS: return Minus;
        case SDL_SCANCODE_EQUALS: return Equals;
        case SDL_SCANCODE_BACKSPACE: return Back;
        case SDL_SCANCODE_TAB: return Tab;
        case SDL_SCANCODE_Q: return Q;
        case SDL_SCANCODE_W: return W;
        case SDL_SCANCODE_E: return E;
        case SDL_SCANCODE_R: return R;
        case SDL_SCANCODE_T: return T;
        case SDL_SCANCODE_Y: return Y;
        case SDL_SCANCODE_U: return U;
        case SDL_SCANCODE_I: return I;
        case SDL_SCANCODE_O: return O;
        case SDL_SCANCODE_P: return P;
        case SDL_SCANCODE_LEFTBRACKET: return LBracket;
        case SDL_SCANCODE_RIGHTBRACKET: return RBracket;
        case SDL_SCANCODE_RETURN: return Return;
        case SDL_SCANCODE_LCTRL: return LControl;
        case SDL_SCANCODE_A: return A;
        case SDL_SCANCODE_S: return S;
        case SDL_SCANCODE_D: return D;
        case SDL_SCANCODE_F: return F;
        case SDL_SCANCODE_G: return G;
        case SDL_SCANCODE_H: return H;
        case SDL_SCANCODE_J: return J;
        case SDL_SCANCODE_K: return K;
        case SDL_SCANCODE_L: return L;
        case SDL_SCANCODE_SEMICOLON: return Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return Apostrophe;
        case SDL_SCANCODE_GRAVE: return Grave;
        case SDL_SCANCODE_LSHIFT: return LShift;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return Backslash;  // the same key position on ISO boards
        case SDL_SCANCODE_Z: return Z;
        case SDL_SCANCODE_X: return X;
        case SDL_SCANCODE_C: return C;
        case SDL_SCANCODE_V: return V;
        case SDL_SCANCODE_B: return B;
        case SDL_SCANCODE_N: return N;
        case SDL_SCANCODE_M: return M;
        case SDL_SCANCODE_COMMA: return Comma;
        case SDL_SCANCODE_PERIOD: return Period;
        case SDL_SCANCODE_SLASH: return Slash;
        case SDL_SCANCODE_RSHIFT: return RShift;
        case SDL_SCANCODE_KP_MULTIPLY: return Multiply;
        case SDL_SCANCODE_LALT: return LMenu;
        case SDL_SCANCODE_SPACE: return Space;
        case SDL_SCANCODE_CAPSLOCK: return Capital;
        case SDL_SCANCODE_F1: return F1;
        case SDL_SCANCODE_F2: return F2;
        case SDL_SCANCODE_F3: return F3;
        case SDL_SCANCODE_F4: return F4;
        case SDL_SCANCODE_F5: return F5;
        case SDL_SCANCODE_F6: return F6;
        case SDL_SCANCODE_F7: return F7;
        case SDL_SCANCODE_F8: return F8;
        case SDL_SCANCODE_F9: return F9;
        case SDL_SCANCODE_F10: return F10;
        case SDL_SCANCODE_NUMLOCKCLEAR: return NumLock;
        case SDL_SCANCODE_SCROLLLOCK: return Scroll;
        case SDL_SCANCODE_KP_7: return Numpad7;
        case SDL_SCANCODE_KP_8: return Numpad8;
        case SDL_SCANCODE_KP_9: return Numpad9;
        case SDL_SCANCODE_KP_MINUS: return Subtract;
        case SDL_SCANCODE_KP_4: return Numpad4;
        case SDL_SCANCODE_KP_5: return Numpad5;
        case SDL_SCANCODE_KP_6: return Numpad6;
        case SDL_SCANCODE_KP_PLUS: return Add;
        case SDL_SCANCODE_KP_1: return Numpad1;
        case SDL_SCANCODE_KP_2: return Numpad2;
        case SDL_SCANCODE_KP_3: return Numpad3;
        case SDL_SCANCODE_KP_0: return Numpad0;
        case SDL_SCANCODE_KP_PERIOD: return Decimal;
        case SDL_SCANCODE_NONUSBACKSLASH: return Oem102;
        case SDL_SCANCODE_F11: return F11;
        case SDL_SCANCODE_F12: return F12;
        case SDL_SCANCODE_F13: return F13;
        case SDL_SCANCODE_F14: return F14;
        case SDL_SCANCODE_F15: return F15;
        case SDL_SCANCODE_INTERNATIONAL2: return Kana;
        case SDL_SCANCODE_INTERNATIONAL1: return AbntC1;
        case SDL_SCANCODE_INTERNATIONAL4: return Convert;
        case SDL_SCANCODE_INTERNATIONAL5: return NoConvert;
        case SDL_SCANCODE_INTERNATIONAL3: return Yen;
        case SDL_SCANCODE_KP_EQUALS: return NumpadEquals;
        case SDL_SCANCODE_AUDIOPREV: return PrevTrack;
        case SDL_SCANCODE_STOP: return Stop;
        case SDL_SCANCODE_AUDIONEXT: return NextTrack;
        case SDL_SCANCODE_KP_ENTER: return NumpadEnter;
        case SDL_SCANCODE_RCTRL: return RControl;
        case SDL_SCANCODE_MUTE:
        case SDL_SCANCODE_AUDIOMUTE: return Mute;
        case SDL_SCANCODE_CALCULATOR: return Calculator;
        case SDL_SCANCODE_AUDIOPLAY: return PlayPause;
        case SDL_SCANCODE_AUDIOSTOP: return MediaStop;
        case SDL_SCANCODE_VOLUMEDOWN: return VolumeDown;
        case SDL_SCANCODE_VOLUMEUP: return VolumeUp;
        case SDL_SCANCODE_AC_HOME: return WebHome;
        case SDL_SCANCODE_KP_COMMA: return NumpadComma;
        case SDL_SCANCODE_KP_DIVIDE: return Divide;
        case SDL_SCANCODE_PRINTSCREEN:
        case SDL_SCANCODE_SYSREQ: return SysRq;
        case SDL_SCANCODE_RALT: return RMenu;
        case SDL_SCANCODE_PAUSE: return Pause;
        case SDL_SCANCODE_HOME: return Home;
        case SDL_SCANCODE_UP: return Up;
        case SDL_SCANCODE_PAGEUP: return Prior;
        case SDL_SCANCODE_LEFT: return Left;
        case SDL_SCANCODE_RIGHT: return Right;
        case SDL_SCANCODE_END: return End;
        case SDL_SCANCODE_DOWN: return Down;
        case SDL_SCANCODE_PAGEDOWN: return Next;
        case SDL_SCANCODE_INSERT: return Insert;
        case SDL_SCANCODE_DELETE: return Delete;
        case SDL_SCANCODE_LGUI: return LWin;
        case SDL_SCANCODE_RGUI: return RWin;
        case SDL_SCANCODE_APPLICATION: return Apps;
        case SDL_SCANCODE_POWER: return Power;
        case SDL_SCANCODE_SLEEP: return Sleep;
        case SDL_SCANCODE_AC_SEARCH: return WebSearch;
        case SDL_SCANCODE_AC_BOOKMARKS: return WebFavorites;
        case SDL_SCANCODE_AC_REFRESH: return WebRefresh;
        case SDL_SCANCODE_AC_STOP: return WebStop;
        case SDL_SCANCODE_AC_FORWARD: return WebForward;
        case SDL_SCANCODE_AC_BACK: return WebBack;
        case SDL_SCANCODE_COMPUTER: return MyComputer;
        case SDL_SCANCODE_MAIL: return Mail;
        case SDL_SCANCODE_MEDIASELECT: return MediaSelect;
        default: return 0;
    }
}

namespace {

// Declared ahead because the hub stores pointers to devices whose class needs the hub in turn.
class cSdlInputDevice;

// Every live SDL device, and whether the game's window has the focus. Events
// arrive on the main thread; the lock keeps device creation and destruction
// on other threads safe. It is recursive because a device's reaction (mouse
// grab) calls into SDL, which may hand a new event to an event watch that
// comes back here.
struct sHub {
    std::recursive_mutex mutex;
    // Not owned: the constructor adds the pointer and the destructor removes it, both under the
    // mutex.
    std::vector<cSdlInputDevice*> devices;
    // Stays false until the first focus event; until then `focus` means nothing and hasFocus()
    // asks SDL instead.
    bool focusKnown = false;
    bool focus = false;
};

sHub& hub() {
    static sHub& instance = *new sHub;  // outlives any device destroyed at exit
    return instance;
}

// Once a focus event has been handled, the remembered value wins over SDL's own answer, so
// acquiring agrees with the events the devices have been given. The lock is dropped before SDL is
// asked.
bool hasFocus() {
    {
        std::lock_guard lock(hub().mutex);
        if (hub().focusKnown) return hub().focus;
    }
    // No focus event seen yet: ask SDL about the window it knows.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() != nullptr;
}

// Eight directions in steps of 45 degrees, in hundredths: right and down together is 135 degrees,
// so 13500. The centred position, and any combination not listed, falls to the default.
std::uint32_t povFromHat(Uint8 hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return kPovCentred;
    }
}

// SDL numbers left 1, middle 2, right 3, then the extra buttons; records
// number left 0, right 1, middle 2, then the extra buttons.
int mouseButtonIndex(Uint8 button) {
    // The extra buttons 4 to 8 become 3 to 7, which fills the eight entries of
    // sMouseState::buttons. Anything else gives -1 and must not be used as an index; the event
    // handler drops it.
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return button >= 4 && button <= 8 ? button - 1 : -1;
    }
}

// One class serves all three kinds. A joystick device owns its open SDL handle and one reference
// to SDL's joystick subsystem; for keyboard and mouse the handle is null. Only the mouse reacts to
// applyMode().
class cSdlInputDevice final : public cInputDeviceBase {
public:
    // The starting state is loaded before the device joins the hub, so this snapshot cannot
    // overwrite a newer value delivered by an event.
    cSdlInputDevice(eInputDevice kind, SDL_Joystick* joystick) : cInputDeviceBase(kind), m_joystick(joystick) {
        if (m_joystick) {
            m_instance = SDL_JoystickInstanceID(m_joystick);
            loadJoystickState();
        }
        std::lock_guard lock(hub().mutex);
        hub().devices.push_back(this);
    }

    ~cSdlInputDevice() override {
        {
            // Leaving the hub comes first, so no later event reaches a device being torn down. If
            // another thread is handling an event, this waits until it is done, since the handler
            // holds the mutex throughout.
            std::lock_guard lock(hub().mutex);
            std::erase(hub().devices, this);
        }
        // Gives the pointer back when a mouse is destroyed while still acquired in exclusive mode;
        // otherwise it returns early and does nothing.
        applyMode(false, false, nullptr);
        if (m_joystick) {
            // The handle has to be closed while the subsystem is still up. The quit then balances
            // the SDL_InitSubSystem() made in createDevice().
            SDL_JoystickClose(m_joystick);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        }
    }

    // Compares SDL's instance id, which stays with one connection of a joystick, unlike the device
    // index used to open it. Always false for keyboard and mouse.
    bool isJoystick(SDL_JoystickID id) const { return m_joystick && m_instance == id; }

protected:
    // The focus rule applies to the joystick as well, not just to keyboard and mouse.
    bool canAcquire() override { return hasFocus(); }

    // Exclusive use of an acquired mouse: relative motion and the pointer
    // kept inside the window that has the focus (the game's only window).
    void applyMode(bool acquired, bool exclusive, void*) override {
        if (kind() != eInputDevice::Mouse) return;
        const bool want = acquired && exclusive;
        // Goes on only when the wanted mode differs from the last one. Setting the cooperative
        // level of a free mouse, for example, asks for false while m_grabbed is already false, so
        // SDL is not touched. The atomic exchange matters because the base class calls this
        // without holding its lock.
        if (m_grabbed.exchange(want) == want) return;
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
        if (want) {
            // Falls back to the window under the pointer if none has the keyboard focus. With
            // neither, relative mode is still switched on but no window is grabbed, and the id
            // stays 0.
            SDL_Window* window = SDL_GetKeyboardFocus();
            if (!window) window = SDL_GetMouseFocus();
            m_grabWindow = window ? SDL_GetWindowID(window) : 0;
            SDL_SetRelativeMouseMode(SDL_TRUE);
            if (window) SDL_SetWindowGrab(window, SDL_TRUE);
        } else {
            SDL_SetRelativeMouseMode(SDL_FALSE);
            // By id: the window may be gone already.
            if (SDL_Window* window = m_grabWindow ? SDL_GetWindowFromID(m_grabWindow) : nullptr)
                SDL_SetWindowGrab(window, SDL_FALSE);
            m_grabWindow = 0;
        }
    }

private:
    // SDL's events report changes only, so a stick already pushed or a button already held would
    // otherwise go unnoticed until it moved. The device is not acquired yet, so these feeds set
    // the state and buffer no records; the timestamp 0 is therefore never seen by a reader.
    void loadJoystickState() {
        // The limits match the 8 axes, 4 point-of-view controls and 32 buttons of sJoystickState;
        // further controls are ignored. SDL answers a negative count on failure, in which case the
        // loop does not run.
        const int axes = std::min(SDL_JoystickNumAxes(m_joystick), 8);
        for (int a = 0; a < axes; ++a) feedJoystickAxisRaw(a, SDL_JoystickGetAxis(m_joystick, a), 0);
        const int hats = std::min(SDL_JoystickNumHats(m_joystick), 4);
        for (int h = 0; h < hats; ++h)
            feed(joystickOffset::Pov0 + 4 * static_cast<std::uint32_t>(h),
                 povFromHat(SDL_JoystickGetHat(m_joystick, h)), 0);
        const int buttons = std::min(SDL_JoystickNumButtons(m_joystick), 32);
        for (int b = 0; b < buttons; ++b)
            feed(joystickOffset::Button0 + static_cast<std::uint32_t>(b),
                 SDL_JoystickGetButton(m_joystick, b) ? 0x80u : 0u, 0);
    }

    SDL_Joystick* m_joystick = nullptr;
    SDL_JoystickID m_instance = -1;
    std::atomic<bool> m_grabbed{false};
    // Kept as an id, not a pointer, so that a window destroyed in the meantime is simply not found
    // on release.
    Uint32 m_grabWindow = 0;
};

}  // namespace

// Keyboard and mouse devices are always created, whether or not such hardware is attached. For a
// joystick, null means that the subsystem did not start, none is attached or the first one did not
// open.
std::unique_ptr<iInputDevice> cSdlInputSystem::createDevice(eInputDevice kind) {
    if (kind != eInputDevice::Joystick) return std::make_unique<cSdlInputDevice>(kind, nullptr);
    // SDL counts these calls, so each joystick device holds its own reference. It is given back
    // below when opening fails, otherwise by the device's destructor.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    SDL_Joystick* joystick = SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : nullptr;
    if (!joystick) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return nullptr;
    }
    return std::make_unique<cSdlInputDevice>(kind, joystick);
}

// Expects a pointer to an SDL_Event; null is ignored. The hub stays locked for the whole event, so
// devices cannot join or leave from another thread meanwhile. Event types not listed are ignored.
void sdlInputHandleEvent(const void* sdlEvent) {
    if (!sdlEvent) return;
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    sHub& h = hub();
    std::lock_guard lock(h.mutex);
    // Looping over a copy matters because the recursive mutex lets a nested call on this thread
    // add a device, and growing h.devices would invalidate the iterators of a loop over it.
    const std::vector<cSdlInputDevice*> devices =
        h.devices;  // a device made during a reaction waits for the next event
    const auto each = [&](eInputDevice kind, auto&& op) {
        for (cSdlInputDevice* d : devices)
            if (d->kind() == kind) op(*d);
    };
    switch (e.type) {
        case SDL_WINDOWEVENT:
            // Regaining the focus only allows acquiring again. No device is reacquired here; its
            // user has to call acquire().
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                h.focusKnown = true;
                h.focus = true;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                h.focusKnown = true;
                // Cleared before the devices are told, so an acquire() made in reaction to the
                // loss is already refused.
                h.focus = false;
                for (cSdlInputDevice* d : devices) d->lose();
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) break;  // records carry changes only
            const std::uint8_t code = dikFromSdlScancode(e.key.keysym.scancode);
            // 0 marks an unmapped key; feeding it would record a change at offset 0.
            if (!code) break;
            const std::uint32_t data = e.type == SDL_KEYDOWN ? 0x80u : 0u;
            each(eInputDevice::Keyboard, [&](cSdlInputDevice& d) { d.feed(code, data, e.key.timestamp); });
            break;
        }
        case SDL_MOUSEMOTION:
            // One event gives up to two records with the same timestamp, and an axis that did not
            // move gives none: a motion of (5, 0) buffers X alone. Negative motion survives the
            // unsigned cast, as feedLocked() casts it back.
            each(eInputDevice::Mouse, [&](cSdlInputDevice& d) {
                if (e.motion.xrel)
                    d.feed(mouseOffset::X, static_cast<std::uint32_t>(e.motion.xrel), e.motion.timestamp);
                if (e.motion.yrel)
                    d.feed(mouseOffset::Y, static_cast<std::uint32_t>(e.motion.yrel), e.motion.timestamp);
            });
            break;
        case SDL_MOUSEWHEEL: {
            // 120 per notch, as sMouseState::z expects. SDL reports a flipped wheel with the sign
            // reversed, so one notch of y = -1 becomes -120 and then, if flipped, 120. Purely
            // horizontal scrolling leaves dz at 0 and is dropped.
            std::int32_t dz = e.wheel.y * 120;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dz = -dz;
            if (!dz) break;
            each(eInputDevice::Mouse, [&](cSdlInputDevice& d) {
                d.feed(mouseOffset::Z, static_cast<std::uint32_t>(dz), e.wheel.timestamp);
            });
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int b = mouseButtonIndex(e.button.button);
            if (b < 0) break;
            const std::uint32_t data = e.type == SDL_MOUSEBUTTONDOWN ? 0x80u : 0u;
            each(eInputDevice::Mouse, [&](cSdlInputDevice& d) {
                d.feed(mouseOffset::Button0 + static_cast<std::uint32_t>(b), data, e.button.timestamp);
            });
            break;
        }
        case SDL_JOYAXISMOTION:
            if (e.jaxis.axis >= 8) break;
            // With several sticks attached, SDL may report all those that are open, so each device
            // takes only events carrying its own instance id. The raw value is scaled into the
            // axis range by the base class.
            each(eInputDevice::Joystick, [&](cSdlInputDevice& d) {
                if (d.isJoystick(e.jaxis.which)) d.feedJoystickAxisRaw(e.jaxis.axis, e.jaxis.value, e.jaxis.timestamp);
            });
            break;
        case SDL_JOYHATMOTION:
            // Needed to keep the offset inside the point-of-view controls: hat 4 would give 32 +
            // 16 = 48, which is button 0.
            if (e.jhat.hat >= 4) break;
            each(eInputDevice::Joystick, [&](cSdlInputDevice& d) {
                if (d.isJoystick(e.jhat.which))
                    d.feed(joystickOffset::Pov0 + 4u * e.jhat.hat, povFromHat(e.jhat.value), e.jhat.timestamp);
            });
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            // Only 32 buttons fit into sJoystickState.
            if (e.jbutton.button >= 32) break;
            each(eInputDevice::Joystick, [&](cSdlInputDevice& d) {
                if (d.isJoystick(e.jbutton.which))
                    d.feed(joystickOffset::Button0 + e.jbutton.button, e.jbutton.state == SDL_PRESSED ? 0x80u : 0u,
                           e.jbutton.timestamp);
            });
            break;
        case SDL_JOYDEVICEREMOVED:
            // On removal, `which` is the instance id, so the same test applies. The device object
            // stays in the hub until its owner destroys it; if it was acquired it reports
            // InputLost once, and later acquire() calls fail. A stick plugged in again needs a new
            // device from createDevice().
            each(eInputDevice::Joystick, [&](cSdlInputDevice& d) {
                if (d.isJoystick(e.jdevice.which)) d.detach();
            });
            break;
        default: break;
    }
}

}  // namespace platform
