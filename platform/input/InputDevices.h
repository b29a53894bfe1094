#pragma once
// Keyboard, mouse and joystick as the engine's input manager reads them:
// each device is acquired while the window has the focus, keeps a buffer of
// timestamped records {offset, data, timestamp, sequence} and answers an
// immediate state.
//
// Records: the keyboard's offset is the key's scan code (the DIK value, see
// platform/input/DikCodes.h); the mouse's and the joystick's offsets are the
// byte offsets of the control inside sMouseState and sJoystickState. Button
// and key data have bit 0x80 set while pressed; mouse axes carry the relative
// motion, joystick axes their position, point-of-view controls hundredths of
// a degree clockwise from north (kPovCentred when centred).
//
// Backends: cSdlInputSystem (platform/input/SdlInput.h) and cFakeInputSystem
// (platform/input/FakeInput.h) for tests.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

enum class eInputDevice { Keyboard, Mouse, Joystick };

enum class eInputResult : std::int32_t {
    Ok = 0,
    BufferOverflow = 1,  // success; records were dropped since the last read because the buffer was full
    InputLost = -1,      // the device was taken away (focus lost, unplugged) and is no longer acquired
    NotAcquired = -2,
    Failed = -3,  // any other failure: no focus to acquire, device acquired, wrong device kind...
};
inline bool inputSucceeded(eInputResult r) { return static_cast<std::int32_t>(r) >= 0; }

struct sInputRecord {
    std::uint32_t offset = 0;
    std::uint32_t data = 0;
    std::uint32_t timestamp = 0;  // milliseconds
    std::uint32_t sequence = 0;   // rises by one per record, across all devices
};

// The record buffer size the engine asks for.
constexpr std::uint32_t kInputBufferRecords = 1024;

struct sKeyboardState {
    std::uint8_t keys[256] = {};  // by DIK value, 0x80 while down
};

// Relative axes: the motion since the previous state read.
struct sMouseState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;  // wheel, 120 per notch, positive away from the user
    std::uint8_t buttons[8] = {};
};

constexpr std::uint32_t kPovCentred = 0xFFFFFFFFu;

struct sJoystickState {
    std::int32_t x = 0, y = 0, z = 0;
    std::int32_t rx = 0, ry = 0, rz = 0;
    std::int32_t sliders[2] = {};
    std::uint32_t pov[4] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
    std::uint8_t buttons[32] = {};
};

namespace mouseOffset {
constexpr std::uint32_t X = offsetof(sMouseState, x);
constexpr std::uint32_t Y = offsetof(sMouseState, y);
constexpr std::uint32_t Z = offsetof(sMouseState, z);
constexpr std::uint32_t Button0 = offsetof(sMouseState, buttons);  // button b at Button0 + b
}  // namespace mouseOffset

namespace joystickOffset {
constexpr std::uint32_t X = offsetof(sJoystickState, x);
constexpr std::uint32_t Y = offsetof(sJoystickState, y);
constexpr std::uint32_t Z = offsetof(sJoystickState, z);
constexpr std::uint32_t Rx = offsetof(sJoystickState, rx);
constexpr std::uint32_t Ry = offsetof(sJoystickState, ry);
constexpr std::uint32_t Rz = offsetof(sJoystickState, rz);
constexpr std::uint32_t Slider0 = offsetof(sJoystickState, sliders);  // slider i at Slider0 + 4 i
constexpr std::uint32_t Pov0 = offsetof(sJoystickState, pov);         // control i at Pov0 + 4 i
constexpr std::uint32_t Button0 = offsetof(sJoystickState, buttons);  // button b at Button0 + b
}  // namespace joystickOffset

static_assert(mouseOffset::Button0 == 12 && joystickOffset::Pov0 == 32 && joystickOffset::Button0 == 48,
              "record offsets are part of the input contract");

class iInputDevice {
public:
    virtual ~iInputDevice() = default;
    virtual eInputDevice kind() const = 0;

    // Exclusive use of the mouse hides the cursor and keeps every motion for
    // the game (relative mode, input grabbed to the window). `window` is the
    // window layer's handle, or null for the window that has the focus.
    // Fails while the device is acquired.
    virtual eInputResult setCooperativeLevel(void* window, bool exclusive) = 0;
    // Records kept between reads; 0 (the start) keeps none. Fails while acquired.
    virtual eInputResult setBufferSize(std::uint32_t records) = 0;
    // Joystick only: the range axis and slider positions are reported in
    // (0 to 65535 at start). Fails while acquired.
    virtual eInputResult setAxisRange(std::int32_t min, std::int32_t max) = 0;

    // Fails while the window has no focus (or the device was unplugged).
    virtual eInputResult acquire() = 0;
    // Empties the buffer; always succeeds.
    virtual eInputResult unacquire() = 0;

    // Moves up to `count` buffered records into `records` (null just drops
    // them) and sets `count` to how many were taken.
    virtual eInputResult getDeviceData(sInputRecord* records, std::uint32_t& count) = 0;
    // Immediate state; the overload must match the device kind.
    virtual eInputResult getState(sKeyboardState& state) = 0;
    virtual eInputResult getState(sMouseState& state) = 0;
    virtual eInputResult getState(sJoystickState& state) = 0;
};

class iInputSystem {
public:
    virtual ~iInputSystem() = default;
    // The system keyboard, the system mouse or the first attached joystick;
    // null when that device does not exist or cannot be opened.
    virtual std::unique_ptr<iInputDevice> createDevice(eInputDevice kind) = 0;
};

// The current input system (the SDL one unless start-up or a test installed
// another). Replace it at start-up or between tests only.
iInputSystem& inputSystem();
// Installs a system; null restores the SDL one.
void setInputSystem(std::unique_ptr<iInputSystem> system);

}  // namespace platform
