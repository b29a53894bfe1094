#include "input/Input.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/registry/Registry.h"
#include "system/ErrorTrace.h"
#include "system/FrameDriver.h"

namespace Engine {

namespace {

sCursorHooks g_cursorHooks;
fViewSerial g_viewSerial = nullptr;

HCURSOR systemCursor() { return g_cursorHooks.get ? g_cursorHooks.get() : 0; }
void showSystemCursor(HCURSOR cursor) {
    if (g_cursorHooks.set) g_cursorHooks.set(cursor);
}

Bool isPressed(UInt data) { return (data & 0x80u) != 0; }

// The creation serial of a bound view, 0 when it is no live view (or no
// view layer is linked in).
std::uint64_t serialOf(const cView* _instance) { return _instance && g_viewSerial ? g_viewSerial(_instance) : 0; }

// Handlers are walked over copies, so that a handler may bind and unbind
// while it runs, in the order they were bound. A view that ends during the
// walk (another made at its address or not) gets no call.
template <class Set, class Call>
void callEach(const Set& handlers, Call&& call) {
    struct sEntry {
        typename Set::value_type pair;
        std::uint64_t serial;
    };
    std::vector<sEntry> copy;
    copy.reserve(handlers.size());
    for (const auto& pair : handlers) copy.push_back({pair, serialOf(pair.instance)});
    std::sort(copy.begin(), copy.end(),
              [](const sEntry& _a, const sEntry& _b) { return _a.pair.order < _b.pair.order; });
    for (const sEntry& entry : copy) {
        if (entry.serial != 0 && serialOf(entry.pair.instance) != entry.serial) continue;
        call(entry.pair.handler, entry.pair.instance);
    }
}

std::uint64_t nextBindingOrder() {
    static std::uint64_t s = 0;
    return ++s;
}

// A binding made again keeps its first place.
template <class Set, class F>
void insertPair(Set& set, F handler, cView* instance) {
    if (handler) set.insert({handler, instance, nextBindingOrder()});
}

template <class Set, class F>
void erasePair(Set& set, F handler, cView* instance) {
    if (handler) set.erase({handler, instance});
}

}  // namespace

void setCursorHooks(const sCursorHooks& hooks) { g_cursorHooks = hooks; }
void setViewSerialLookup(fViewSerial _lookup) { g_viewSerial = _lookup; }

template <class F>
bool cInput::sPair<F>::operator<(const sPair& o) const {
    // std::less gives function and object pointers a total order.
    if (handler != o.handler) return std::less<F>()(handler, o.handler);
    return std::less<cView*>()(instance, o.instance);
}

cInput::cInput(const sContext& _context) {
    QV_TRY
        m_hwnd = _context.m_hwnd;
        std::memset(m_keyboardState.keys, 0, sizeof m_keyboardState.keys);
        m_startupCursor = systemCursor();
        // Without the settings key the buttons are never swapped.
        m_mouseKeyOpen = platform::registry().hasKey(platform::kMouseSettingsKey);
        makeKeyNames();
        unbindAll();
        m_collected.reserve(BUFFER_SIZE);
        setupDevices();
    QV_CATCH("cInput::cInput(const sContext& _context)")
}

cInput::~cInput() {
    m_keyboard.reset();
    m_mouse.reset();
    m_joystick.reset();
    showSystemCursor(m_startupCursor);
}

void cInput::setupDevice(platform::iInputDevice* _device, Bool _exclusive) {
    // As on the system this was made for, the set-up results are not
    // checked: a device that refuses a step simply gives no data later.
    _device->setCooperativeLevel(m_hwnd, _exclusive);
    _device->setBufferSize(BUFFER_SIZE);
    if (_device->kind() == platform::eInputDevice::Joystick) _device->setAxisRange(-32768, 32768);
}

void cInput::setupDevices() {
    platform::iInputSystem& system = platform::inputSystem();
    // A device that cannot be made stays null and is treated as absent.
    m_keyboard = system.createDevice(platform::eInputDevice::Keyboard);
    if (m_keyboard) setupDevice(m_keyboard.get(), false);
    m_mouse = system.createDevice(platform::eInputDevice::Mouse);
    if (m_mouse) setupDevice(m_mouse.get(), false);
    m_mouseExclusive = false;
    m_joystick = system.createDevice(platform::eInputDevice::Joystick);
    if (m_joystick) setupDevice(m_joystick.get(), false);
    m_joystickExclusive = false;
}

// ---- binding

void cInput::bind(eControl _control, fHandler _handler, cView* _instance) {
    if (_control >= CONTROL_COUNT) return;
    insertPair(m_controls[_control], _handler, _instance);
}

void cInput::unbind(eControl _control, const ControlHandler& _handler) {
    if (_control >= CONTROL_COUNT) return;
    erasePair(m_controls[_control], _handler.m_handler, _handler.m_instance);
}

void cInput::unbindControl(eControl _control) {
    if (_control >= CONTROL_COUNT) return;
    m_controls[_control].clear();
}

void cInput::unbindAll() {
    for (auto& set : m_controls) set.clear();
}

void cInput::bindKeyboard(fCharHandler _handler, cView* _instance) { insertPair(m_charHandlers, _handler, _instance); }
void cInput::unbindKeyboard() { m_charHandlers.clear(); }
void cInput::unbindKeyboard(fCharHandler _handler, cView* _instance) { erasePair(m_charHandlers, _handler, _instance); }
void cInput::bindMouse(fMouseHandler _handler, cView* _instance) { insertPair(m_mouseHandlers, _handler, _instance); }
void cInput::unbindMouse(fMouseHandler _handler, cView* _instance) { erasePair(m_mouseHandlers, _handler, _instance); }
void cInput::bindKey(fKeyHandler _handler, cView* _instance) { insertPair(m_keyHandlers, _handler, _instance); }
void cInput::unbindKey(fKeyHandler _handler, cView* _instance) { erasePair(m_keyHandlers, _handler, _instance); }
void cInput::unbindKeys() { m_keyHandlers.clear(); }
void cInput::bindJoystick(fJoystickHandler _handler, cView* _instance) {
    insertPair(m_joystickHandlers, _handler, _instance);
}
void cInput::unbindJoystick(fJoystickHandler _handler, cView* _instance) {
    erasePair(m_joystickHandlers, _handler, _instance);
}

// ---- window messages and requests

void cInput::insertChar(const char16_t _chr) {
    if (m_charCount < BUFFER_SIZE) m_chars[m_charCount++] = _chr;
}

void cInput::insertKey(const UInt _key) {
    if (m_keyCount < BUFFER_SIZE) m_keys[m_keyCount++] = _key;
}

void cInput::clickCursor() { m_clickRequested = true; }
void cInput::changeCursor() { m_cursorChangeRequested = true; }

// ---- devices

Bool cInput::useResult(platform::iInputDevice* _device, platform::eInputResult _result) {
    switch (_result) {
        case platform::eInputResult::Ok:
        case platform::eInputResult::BufferOverflow: return true;
        case platform::eInputResult::InputLost:
        case platform::eInputResult::NotAcquired:
            // A lost device is one that is no longer acquired: ask for it
            // again (this fails quietly while the window is in the
            // background) and use nothing this frame.
            _device->acquire();
            return false;
        default: return false;
    }
}

UInt cInput::readBuffer(platform::iInputDevice* _device, platform::sInputRecord* _buffer) {
    std::uint32_t count = BUFFER_SIZE;
    const platform::eInputResult result = _device->getDeviceData(_buffer, count);
    if (!useResult(_device, result)) return 0;
    return count > BUFFER_SIZE ? BUFFER_SIZE : count;
}

namespace {

// A change of the cursor position as motion: rounded, and never less than
// one unit when the cursor moved at all.
Int motionOf(Float _change) {
    if (_change == 0) return 0;
    const Int rounded = static_cast<Int>(std::lround(_change));
    if (rounded != 0) return rounded;
    return _change > 0 ? 1 : -1;
}

}  // namespace

void cInput::cursorMotion(platform::sMouseState& _state) {
    iLogic* logic = iLogic::getInstance();
    if (!logic) return;
    const Vector2 cursor = logic->getCursorPosition();
    // The device counts relative motion only: a pointer that jumps (an
    // absolute device such as a tablet, a touch screen or a remote desktop,
    // a warp, the pointer coming into the window from elsewhere) moves the
    // cursor without any. A cursor that moved since the last frame is
    // motion all the same, so that hover follows the pointer however it got
    // there.
    if (m_cursorKnown && !_state.x && !_state.y) {
        _state.x = motionOf(cursor.x - m_lastCursor.x);
        _state.y = motionOf(cursor.y - m_lastCursor.y);
    }
    m_lastCursor = cursor;
    m_cursorKnown = true;
}

namespace {
// Runs on over every input the program makes, so that a number seen with
// one input is never taken for an event of the next.
std::atomic<UInt> g_eventSerial{0};
}  // namespace

UInt cInput::getEventSerial() const { return g_eventSerial.load(); }

void cInput::collect(eControl _control, eControl _cause) {
    if (m_controls[_control].empty()) return;
    // The leading entry names the input the handlers answer.
    m_collected.push_back({{}, 0, _cause == CONTROL_COUNT ? _control : _cause});
    // In the order of binding, as callEach calls them, not in the set's
    // order of instance addresses: which of two controls under the cursor
    // acts first on one press (a good picked up over a house) is the same in
    // every run.
    std::vector<sPair<fHandler>> bound(m_controls[_control].begin(), m_controls[_control].end());
    std::sort(bound.begin(), bound.end(), [](const auto& _a, const auto& _b) { return _a.order < _b.order; });
    for (const auto& entry : bound)
        m_collected.push_back({{entry.handler, entry.instance}, serialOf(entry.instance), CONTROL_COUNT});
}

Bool cInput::acquireDevices() {
    Bool ok = true;
    QV_TRY
        for (platform::iInputDevice* device : {m_keyboard.get(), m_mouse.get(), m_joystick.get()})
            if (device && !platform::inputSucceeded(device->acquire())) ok = false;
    QV_CATCH("Bool cInput::acquireDevices()")
    return ok;
}

Bool cInput::unacquireDevices() {
    Bool ok = true;
    QV_TRY
        for (platform::iInputDevice* device : {m_keyboard.get(), m_mouse.get(), m_joystick.get()})
            if (device && !platform::inputSucceeded(device->unacquire())) ok = false;
    QV_CATCH("Bool cInput::unacquireDevices()")
    return ok;
}

void cInput::updateMouse() {
    QV_TRY
        if (!m_mouse) return;
        m_mouse->unacquire();
        setupDevice(m_mouse.get(), false);
        m_mouse->acquire();
    QV_CATCH("void cInput::updateMouse()")
}

void cInput::updateJoystick() {
    QV_TRY
        if (!m_joystick) return;
        m_joystick->unacquire();
        setupDevice(m_joystick.get(), false);
        m_joystick->acquire();
    QV_CATCH("void cInput::updateJoystick()")
}

void cInput::exclusiveMouse(Bool _val) {
    QV_TRY
        if (_val == m_mouseExclusive) return;
        m_mouseExclusive = _val;
        if (!m_mouse) return;
        m_mouse->unacquire();
        m_mouse->setCooperativeLevel(m_hwnd, _val);
        m_mouse->acquire();
    QV_CATCH("void cInput::exclusiveMouse(Bool _val)")
}

void cInput::exclusiveJoystick(Bool _val) {
    QV_TRY
        if (!m_joystick || _val == m_joystickExclusive) return;
        m_joystickExclusive = _val;
        m_joystick->unacquire();
        m_joystick->setCooperativeLevel(m_hwnd, _val);
        m_joystick->acquire();
    QV_CATCH("void cInput::exclusiveJoystick(Bool _val)")
}

// ---- cursor

void cInput::setCursor(HCURSOR _cursor) {
    if (_cursor == m_cursor) return;
    m_cursor = _cursor;
    showSystemCursor(_cursor);
}

void cInput::restoreCursor() {
    m_cursor = m_startupCursor;
    showSystemCursor(m_cursor);
}

// ---- reading

Bool cInput::isKeyPresed(eControl _key) {
    Bool down = false;
    QV_TRY
        if (_key > 255) return false;
        if (!m_keyboardRead) {
            std::memset(m_keyboardState.keys, 0, sizeof m_keyboardState.keys);
            if (m_keyboard) {
                platform::sKeyboardState state;
                if (useResult(m_keyboard.get(), m_keyboard->getState(state))) m_keyboardState = state;
            }
            m_keyboardRead = true;
        }
        down = (m_keyboardState.keys[_key] & 0x80) != 0;
    QV_CATCH("Bool cInput::isKeyPresed(eControl _key)")
    return down;
}

void cInput::process() {
    // The keyboard snapshot of isKeyPresed lasts until the end of this call,
    // also when a handler throws.
    struct sSnapshotEnd {
        Bool& read;
        ~sSnapshotEnd() { read = false; }
    } snapshotEnd{m_keyboardRead};

    QV_TRY
        // Typed characters and keys: the queues are taken first, so what a
        // handler queues waits for the next frame.
        if (m_charCount) {
            const UInt count = m_charCount;
            char16_t chars[BUFFER_SIZE];
            std::memcpy(chars, m_chars, count * sizeof chars[0]);
            m_charCount = 0;
            for (UInt i = 0; i < count; ++i)
                callEach(m_charHandlers, [&](fCharHandler h, cView* v) { h(chars[i], v); });
        }
        if (m_keyCount) {
            const UInt count = m_keyCount;
            UInt keys[BUFFER_SIZE];
            std::memcpy(keys, m_keys, count * sizeof keys[0]);
            m_keyCount = 0;
            for (UInt i = 0; i < count; ++i) callEach(m_keyHandlers, [&](fKeyHandler h, cView* v) { h(keys[i], v); });
        }

        m_collected.clear();

        // Keys: pressed and released in one frame give both events in order.
        if (m_keyboard) {
            const UInt count = readBuffer(m_keyboard.get(), m_keyboardBuffer);
            for (UInt i = 0; i < count; ++i) {
                const platform::sInputRecord& record = m_keyboardBuffer[i];
                if (record.offset > 255) continue;
                const eControl control = record.offset +
                                         (isPressed(record.data) ? CONTROL_KEY_PRESSED : CONTROL_KEY_RELEASED);
                collect(control);
                collect(CONTROL_ANY, control);
            }
        }

        // Joystick buttons.
        if (m_joystick) {
            const UInt count = readBuffer(m_joystick.get(), m_joystickBuffer);
            for (UInt i = 0; i < count; ++i) {
                const platform::sInputRecord& record = m_joystickBuffer[i];
                const UInt first = platform::joystickOffset::Button0;
                if (record.offset < first || record.offset >= first + 32) continue;
                const UInt button = record.offset - first;
                const eControl control = button + (isPressed(record.data) ? CONTROL_JOYSTICK_PRESSED
                                                                          : CONTROL_JOYSTICK_RELEASED);
                collect(control);
                collect(CONTROL_ANY, control);
            }
        }

        // The simulated click needs no mouse.
        if (m_clickRequested) {
            m_clickRequested = false;
            collect(CONTROL_MOUSE_LEFT_PRESSED);
            collect(CONTROL_MOUSE_LEFT_RELEASED);
        }

        if (m_cursorChangeRequested) {
            m_cursorChangeRequested = false;
            callEach(m_mouseHandlers, [](fMouseHandler h, cView* v) { h(CONTROL_MOUSE_WHEEL, 0, v); });
        }

        // Mouse motion.
        if (m_mouse) {
            platform::sMouseState state;
            if (useResult(m_mouse.get(), m_mouse->getState(state))) {
                cursorMotion(state);
                if (state.x || state.y || state.z) {
                    callEach(m_mouseHandlers, [&](fMouseHandler h, cView* v) {
                        if (state.x) h(CONTROL_MOUSE_X, state.x, v);
                        if (state.y) h(CONTROL_MOUSE_Y, state.y, v);
                        if (state.z) h(CONTROL_MOUSE_WHEEL, state.z, v);
                    });
                }
            }
        }

        // Joystick axes, every frame.
        if (m_joystick) {
            platform::sJoystickState state;
            if (useResult(m_joystick.get(), m_joystick->getState(state))) {
                callEach(m_joystickHandlers, [&](fJoystickHandler h, cView* v) {
                    h(CONTROL_JOYSTICK_X, state.x, v);
                    h(CONTROL_JOYSTICK_Y, state.y, v);
                    h(CONTROL_JOYSTICK_Z, state.z, v);
                    h(CONTROL_JOYSTICK_RX, state.rx, v);
                    h(CONTROL_JOYSTICK_RY, state.ry, v);
                    h(CONTROL_JOYSTICK_RZ, state.rz, v);
                    h(CONTROL_JOYSTICK_SLIDER0, state.sliders[0], v);
                    h(CONTROL_JOYSTICK_SLIDER1, state.sliders[1], v);
                    for (UInt i = 0; i < 4; ++i)
                        if (state.pov[i] != platform::kPovCentred)
                            h(CONTROL_JOYSTICK_POV0 + i, static_cast<Int>(state.pov[i]), v);
                });
            }
        }

        // Mouse buttons; the swap setting is read again on every frame that
        // has mouse records.
        if (m_mouse) {
            const UInt count = readBuffer(m_mouse.get(), m_mouseBuffer);
            const Bool swapped = count > 0 && m_mouseKeyOpen && platform::mouseButtonsSwapped(platform::registry());
            for (UInt i = 0; i < count; ++i) {
                const platform::sInputRecord& record = m_mouseBuffer[i];
                const UInt first = platform::mouseOffset::Button0;
                if (record.offset < first || record.offset >= first + 8) continue;
                UInt button = record.offset - first;
                if (swapped && button < 2) button = 1 - button;
                const eControl control = button +
                                         (isPressed(record.data) ? CONTROL_MOUSE_PRESSED : CONTROL_MOUSE_RELEASED);
                collect(control);
                collect(CONTROL_ANY, control);
            }
        }

        // The control handlers, last; those of views that are gone are skipped.
        const std::vector<sCollected> collected = std::move(m_collected);
        m_collected.clear();
        struct sDispatching {
            Bool& flag;
            eControl& input;
            ~sDispatching() {
                flag = false;
                input = CONTROL_COUNT;
            }
        } dispatching{m_dispatching, m_dispatchedInput};
        m_dispatching = true;
        for (const sCollected& entry : collected) {
            const ControlHandler& it = entry.handler;
            if (!it.m_handler) {
                ++g_eventSerial;
                m_dispatchedInput = entry.input;
                continue;
            }
            if (it.m_instance && g_viewSerial && (entry.serial == 0 || g_viewSerial(it.m_instance) != entry.serial))
                continue;
            try {
                it.m_handler(it.m_instance);
            } catch (...) {
                rethrowWithTrace("it.m_handler(it.m_instance) \"input\\InputWin\" 702");
            }
        }
    QV_CATCH("void cInput::process()")
}

}  // namespace Engine
