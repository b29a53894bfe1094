#pragma once
// Input devices over SDL2. The SDL window's event pump hands every event it
// takes to sdlInputHandleEvent, which turns keyboard, mouse and joystick
// events into records and states, and window focus events into acquire/lose.
#include <cstdint>

#include "platform/input/InputDevices.h"

namespace platform {

class cSdlInputSystem : public iInputSystem {
public:
    // Keyboard and mouse always exist. The joystick is SDL's joystick 0
    // (the joystick subsystem is started for it and stopped with it); null
    // when none is attached.
    std::unique_ptr<iInputDevice> createDevice(eInputDevice kind) override;
};

// Feeds one SDL event (a `const SDL_Event*`) to the live SDL input devices.
// The SDL window's pump calls it for every event, before the engine reacts
// to the same event: window focus changes decide whether the devices may be
// acquired. Main thread; events the input layer does not use are ignored.
void sdlInputHandleEvent(const void* sdlEvent);

// The scan code (DIK value) of an SDL scancode; 0 for keys without one.
std::uint8_t dikFromSdlScancode(int scancode);

}  // namespace platform
