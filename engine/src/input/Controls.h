#pragma once
// Input control codes. Every keyboard key, mouse button, mouse axis and
// joystick control has one number, and handlers are bound to these numbers:
//
//   0 - 255      key released (the key's scan code, see platform/input/DikCodes.h)
//   256 - 511    key pressed (scan code + 256)
//   512 - 519    mouse button b released (512 + b; 0 left, 1 right, before the swap)
//   520 - 527    mouse button b pressed (520 + b)
//   528 - 530    mouse x, y (downwards), wheel: the motion since the last frame
//   1024 - 1055  joystick button b released
//   1056 - 1087  joystick button b pressed
//   1088 - 1093  joystick axes x, y, z and their rotations (-32768 to 32768)
//   1094, 1095   joystick sliders
//   1096 - 1099  joystick point-of-view controls, hundredths of a degree
//                clockwise from north, reported only while not centred
//   1100         any key, mouse-button or joystick-button event
//
// Codes 531 to 1023 are never produced.
#include "system/Types.h"

namespace Engine {

using eControl = UInt;

inline constexpr eControl CONTROL_KEY_RELEASED = 0;
inline constexpr eControl CONTROL_KEY_PRESSED = 256;
inline constexpr eControl CONTROL_MOUSE_RELEASED = 512;
inline constexpr eControl CONTROL_MOUSE_PRESSED = 520;
inline constexpr eControl CONTROL_MOUSE_LEFT_RELEASED = 512;
inline constexpr eControl CONTROL_MOUSE_RIGHT_RELEASED = 513;
inline constexpr eControl CONTROL_MOUSE_LEFT_PRESSED = 520;
inline constexpr eControl CONTROL_MOUSE_RIGHT_PRESSED = 521;
inline constexpr eControl CONTROL_MOUSE_X = 528;
inline constexpr eControl CONTROL_MOUSE_Y = 529;
inline constexpr eControl CONTROL_MOUSE_WHEEL = 530;
inline constexpr eControl CONTROL_JOYSTICK_RELEASED = 1024;
inline constexpr eControl CONTROL_JOYSTICK_PRESSED = 1056;
inline constexpr eControl CONTROL_JOYSTICK_X = 1088;
inline constexpr eControl CONTROL_JOYSTICK_Y = 1089;
inline constexpr eControl CONTROL_JOYSTICK_Z = 1090;
inline constexpr eControl CONTROL_JOYSTICK_RX = 1091;
inline constexpr eControl CONTROL_JOYSTICK_RY = 1092;
inline constexpr eControl CONTROL_JOYSTICK_RZ = 1093;
inline constexpr eControl CONTROL_JOYSTICK_SLIDER0 = 1094;
inline constexpr eControl CONTROL_JOYSTICK_SLIDER1 = 1095;
inline constexpr eControl CONTROL_JOYSTICK_POV0 = 1096;
inline constexpr eControl CONTROL_ANY = 1100;
// The number of codes, 0 to 1100.
inline constexpr eControl CONTROL_COUNT = 1101;

// Codes the rest of the system uses by number.
inline constexpr eControl CONTROL_ESCAPE = 1;  // Escape released
inline constexpr eControl CONTROL_ENTER = 28;  // Enter released
inline constexpr eControl CONTROL_PRINT_SCREEN = 183;
inline constexpr eControl CONTROL_LEFT_ALT = 56;
inline constexpr eControl CONTROL_RIGHT_ALT = 184;

// A mouse button's press or release (512 to 527).
inline constexpr Bool isMouseButton(eControl _control) {
    return _control >= CONTROL_MOUSE_RELEASED && _control < CONTROL_MOUSE_X;
}

}  // namespace Engine
