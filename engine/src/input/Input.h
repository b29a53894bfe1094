#pragma once
// The input manager: reads the keyboard, the mouse and, when one is
// attached, a joystick, and hands what happened to handlers bound to control
// codes (input/Controls.h) or to a whole device. It also queues the
// characters and keys the window receives as messages, owns the cursor the
// window shows and can give the mouse and the joystick to the game alone.
//
// All dispatch happens inside process(), once per frame, on the main thread,
// in this order: typed characters, queued keys, the forced mouse event,
// mouse motion, joystick axes, then the control handlers collected from the
// keyboard, the joystick buttons, the simulated click and the mouse buttons.
// A control handler whose view has been destroyed is skipped.
//
// A device that is lost or not acquired is asked for again and gives no data
// that frame; a device that could not be created counts as absent.
//
// Mouse motion is the device's relative motion, or, when it has none, the
// move of the frame driver's cursor since the last read: a pointer that
// jumps (absolute devices, warps, coming into the window) moves the cursor
// without relative motion, and the controls under it must still hear of it.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "input/Controls.h"
#include "platform/input/InputDevices.h"
#include "system/Context.h"
#include "system/Math.h"
#include "system/Singleton.h"
#include "system/String.h"

namespace Engine {

class cView;

// A cursor image of the window layer; 0 is none.
using HCURSOR = std::uintptr_t;

// The window layer's cursor, as the engine root connects it: what the
// window shows now, and show another. Without hooks the cursor is only kept.
struct sCursorHooks {
    HCURSOR (*get)() = nullptr;
    void (*set)(HCURSOR cursor) = nullptr;
};
void setCursorHooks(const sCursorHooks& hooks);

// The creation serial of a view that still exists, 0 for one that does not.
// The view layer installs its lookup when it is linked in; without one every
// bound view counts as alive.
using fViewSerial = std::uint64_t (*)(const cView* _view);
void setViewSerialLookup(fViewSerial _lookup);

// The handlers get back the view given when they were bound (may be null).
typedef void (*fHandler)(void* _instance);
typedef void (*fCharHandler)(char16_t _chr, void* _instance);
typedef void (*fKeyHandler)(UInt _key, void* _instance);
typedef void (*fMouseHandler)(eControl _control, Int _value, void* _instance);
typedef void (*fJoystickHandler)(eControl _control, Int _value, void* _instance);

struct ControlHandler {
    fHandler m_handler = nullptr;
    cView* m_instance = nullptr;
};

class cInput : public cSingleton<cInput> {
public:
    // Room of each device buffer and of the character and key queues.
    static constexpr UInt BUFFER_SIZE = 1024;

    // Creates the devices on the context's window; they are acquired when
    // the window becomes active (acquireDevices) or by the next process().
    explicit cInput(const sContext& _context);
    ~cInput() override;

    // Control handlers: each (handler, view) pair at most once per code.
    // Codes outside 0..1100 and null handlers change nothing.
    virtual void bind(eControl _control, fHandler _handler, cView* _instance);
    virtual void unbind(eControl _control, const ControlHandler& _handler);
    virtual void unbindControl(eControl _control);
    // Empties the control handlers; the device handlers stay.
    virtual void unbindAll();
    virtual void bindKeyboard(fCharHandler _handler, cView* _instance);
    virtual void unbindKeyboard();
    virtual void unbindKeyboard(fCharHandler _handler, cView* _instance);
    virtual void bindMouse(fMouseHandler _handler, cView* _instance);
    virtual void unbindMouse(fMouseHandler _handler, cView* _instance);
    virtual void bindKey(fKeyHandler _handler, cView* _instance);
    virtual void unbindKey(fKeyHandler _handler, cView* _instance);
    virtual void unbindKeys();
    virtual void bindJoystick(fJoystickHandler _handler, cView* _instance);
    virtual void unbindJoystick(fJoystickHandler _handler, cView* _instance);

    // Window messages: a typed character and a pressed virtual key, queued
    // for the next process(); beyond 1024 waiting entries they are dropped.
    virtual void insertChar(const char16_t _chr);
    virtual void insertKey(const UInt _key);
    // The next process() delivers a left click (pressed, released) to the
    // control handlers, without the "any" code.
    virtual void clickCursor();
    // The next process() calls every mouse handler with (530, 0).
    virtual void changeCursor();

    virtual void process();
    // While process() runs the control handlers: the number of the event
    // whose handlers run (it changes from one collected event to the next),
    // so a handler can tell the handlers of one press from the next. The
    // numbers run on over every input the program makes.
    UInt getEventSerial() const;
    Bool isDispatching() const { return m_dispatching; }
    // While process() runs the control handlers: the key, button or
    // simulated click they answer (for CONTROL_ANY, the input that made it);
    // CONTROL_COUNT otherwise.
    eControl getDispatchedInput() const { return m_dispatchedInput; }

    // Whether the key (0..255) is down; the keyboard is read once per frame,
    // so every call of a frame sees the same snapshot. Larger codes: false.
    virtual Bool isKeyPresed(eControl _key);
    // The display name of a scan code; empty for a code without a name.
    virtual const String& getKeyName(UInt _code);

    virtual Bool isMouseExclusive() const { return m_mouseExclusive; }
    virtual void exclusiveMouse(Bool _val);
    virtual Bool hasJoystick() const { return m_joystick != nullptr; }
    virtual void setCursor(HCURSOR _cursor);
    virtual void restoreCursor();
    virtual HCURSOR getCursor() const { return m_cursor; }
    virtual Bool isJoystickExclusive() const { return m_joystickExclusive; }
    virtual void exclusiveJoystick(Bool _val);

    // Window activation: true when no device refused.
    Bool acquireDevices();
    Bool unacquireDevices();
    // Put the device back to shared use with its buffer (and axis range) and
    // take it again.
    void updateMouse();
    void updateJoystick();

    // The number of entries in the key-name table (for tests).
    size_t getKeyNameCount() const { return m_keyNames.size(); }

private:
    template <class F>
    struct sPair {
        F handler;
        cView* instance;
        // The binding's place in the order of bindings: the handlers are
        // called in it, not in the order of the instances' addresses. Not
        // part of the key.
        std::uint64_t order = 0;
        bool operator<(const sPair& o) const;
    };
    using CharSet = std::set<sPair<fCharHandler>>;
    using KeySet = std::set<sPair<fKeyHandler>>;
    using MouseSet = std::set<sPair<fMouseHandler>>;
    using JoystickSet = std::set<sPair<fJoystickHandler>>;
    using ControlSet = std::set<sPair<fHandler>>;

    void makeKeyNames();
    void setupDevices();
    // Reads buffered records; the number of usable records (0 on failure).
    UInt readBuffer(platform::iInputDevice* _device, platform::sInputRecord* _buffer);
    // Whether the result lets the data be used; asks for a device that is
    // lost or not acquired again.
    Bool useResult(platform::iInputDevice* _device, platform::eInputResult _result);
    // Queues the handlers bound to the control; _cause names the input that
    // made a CONTROL_ANY event (CONTROL_COUNT: the control itself).
    void collect(eControl _control, eControl _cause = CONTROL_COUNT);
    // Adds to the device's motion the move of the frame driver's cursor
    // when the device saw none.
    void cursorMotion(platform::sMouseState& _state);
    void setupDevice(platform::iInputDevice* _device, Bool _exclusive);

    HWND m_hwnd = nullptr;
    std::unique_ptr<platform::iInputDevice> m_keyboard;
    std::unique_ptr<platform::iInputDevice> m_mouse;
    std::unique_ptr<platform::iInputDevice> m_joystick;
    platform::sInputRecord m_keyboardBuffer[BUFFER_SIZE];
    platform::sInputRecord m_mouseBuffer[BUFFER_SIZE];
    platform::sInputRecord m_joystickBuffer[BUFFER_SIZE];
    char16_t m_chars[BUFFER_SIZE];
    UInt m_charCount = 0;
    UInt m_keys[BUFFER_SIZE];
    UInt m_keyCount = 0;
    ControlSet m_controls[CONTROL_COUNT];
    MouseSet m_mouseHandlers;
    CharSet m_charHandlers;
    KeySet m_keyHandlers;
    JoystickSet m_joystickHandlers;
    // The handlers of each collected event, each event led by an empty entry.
    // Each keeps the creation serial its view had when the event came: a
    // handler whose view ended meanwhile is skipped, even when another view
    // was made at the address.
    struct sCollected {
        ControlHandler handler;
        std::uint64_t serial = 0;
        // In an event's leading entry: the input it answers.
        eControl input = CONTROL_COUNT;
    };
    std::vector<sCollected> m_collected;
    Bool m_dispatching = false;
    eControl m_dispatchedInput = CONTROL_COUNT;
    platform::sKeyboardState m_keyboardState;
    Bool m_keyboardRead = false;
    Bool m_mouseKeyOpen = false;
    std::map<UInt, String> m_keyNames;
    Bool m_mouseExclusive = false;
    Bool m_joystickExclusive = false;
    HCURSOR m_cursor = 0;
    HCURSOR m_startupCursor = 0;
    // The frame driver's cursor at the last mouse read that succeeded.
    Vector2 m_lastCursor;
    Bool m_cursorKnown = false;
    Bool m_clickRequested = false;
    Bool m_cursorChangeRequested = false;
};

}  // namespace Engine
