#pragma once
// Test input: devices that behave like the real ones (acquire needs the
// focus, records only while acquired, buffers with overflow, states) but
// whose input comes from the test. Timestamps come from platform::clock().
//
//   auto fake = std::make_unique<platform::cFakeInputSystem>();
//   auto* input = fake.get();
//   platform::setInputSystem(std::move(fake));
//   ... the engine creates and acquires its devices ...
//   input->key(platform::dik::Return, true);
//   input->forceResult(eInputDevice::Mouse, eInputCall::DeviceData, eInputResult::InputLost);
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/input/InputDeviceBase.h"

namespace platform {

enum class eInputCall { DeviceData, State, Acquire };

class cFakeInputSystem;

class cFakeInputDevice final : public cInputDeviceBase {
public:
    struct sShared;
    cFakeInputDevice(eInputDevice kind, std::shared_ptr<sShared> shared);
    ~cFakeInputDevice() override;

    eInputResult acquire() override;
    eInputResult getDeviceData(sInputRecord* records, std::uint32_t& count) override;
    eInputResult getState(sKeyboardState& state) override;
    eInputResult getState(sMouseState& state) override;
    eInputResult getState(sJoystickState& state) override;

    int acquireCalls() const;
    int readCalls() const;  // getDeviceData and getState together

protected:
    bool canAcquire() override;

private:
    bool takeForced(eInputCall call, eInputResult& result);
    template <class T>
    eInputResult readState(T& state);

    std::shared_ptr<sShared> m_shared;
    mutable std::mutex m_mutex;
    int m_acquireCalls = 0;
    int m_readCalls = 0;
};

class cFakeInputSystem : public iInputSystem {
public:
    cFakeInputSystem();
    ~cFakeInputSystem() override;

    std::unique_ptr<iInputDevice> createDevice(eInputDevice kind) override;

    // Whether createDevice makes that device (all three at start).
    void setAvailable(eInputDevice kind, bool available);
    // The window's focus (on at start). Losing it loses every acquired device.
    void setFocus(bool focus);
    bool focus() const;
    // The joystick is pulled out: lost now, never acquired again.
    void unplugJoystick();

    // One record for the live device of that kind, with the state updated as
    // the real device does it; dropped when the device is not acquired.
    void inject(eInputDevice kind, std::uint32_t offset, std::uint32_t data);
    void key(std::uint8_t dik, bool pressed);
    void mouseButton(int button, bool pressed);
    void mouseMove(std::int32_t dx, std::int32_t dy, std::int32_t wheel = 0);
    // Axis 0-5 (x, y, z, rotations) and 6-7 (sliders), in the device's range.
    void joystickAxis(int axis, std::int32_t value);
    void joystickPov(int index, std::uint32_t hundredths);
    void joystickButton(int button, bool pressed);

    // The next such call on that device answers `result` and does nothing
    // else (queued; several forced results are used in order).
    void forceResult(eInputDevice kind, eInputCall call, eInputResult result);

    // The live device of that kind (the newest), or null.
    cFakeInputDevice* device(eInputDevice kind) const;
    int created(eInputDevice kind) const;

private:
    std::shared_ptr<cFakeInputDevice::sShared> m_shared;
};

}  // namespace platform
