#pragma once
// What every input backend shares: the acquire/lost life cycle, the record
// buffer with its overflow flag, and the immediate state kept up to date from
// the records a backend feeds in. A backend decides when the device may be
// acquired (focus) and what exclusive use means for it.
#include <deque>
#include <mutex>

#include "platform/input/InputDevices.h"

namespace platform {

class cInputDeviceBase : public iInputDevice {
public:
    explicit cInputDeviceBase(eInputDevice kind);

    eInputDevice kind() const override { return m_kind; }
    eInputResult setCooperativeLevel(void* window, bool exclusive) override;
    eInputResult setBufferSize(std::uint32_t records) override;
    eInputResult setAxisRange(std::int32_t min, std::int32_t max) override;
    eInputResult acquire() override;
    eInputResult unacquire() override;
    eInputResult getDeviceData(sInputRecord* records, std::uint32_t& count) override;
    eInputResult getState(sKeyboardState& state) override;
    eInputResult getState(sMouseState& state) override;
    eInputResult getState(sJoystickState& state) override;

    // One control changed: updates the state and, while acquired, buffers the
    // record. Joystick axis data is taken as already in the axis range.
    void feed(std::uint32_t offset, std::uint32_t data, std::uint32_t timestamp);
    // A joystick axis (0-5 the axes, 6-7 the sliders) in the raw range
    // -32768..32767, scaled into the device's axis range.
    void feedJoystickAxisRaw(int axis, std::int32_t raw, std::uint32_t timestamp);
    // The window lost the focus: an acquired device reports InputLost once
    // and then NotAcquired; pressed keys and buttons are let go.
    void lose();
    // The device went away for good: lost, and it can never be acquired again.
    void detach();

    bool acquired() const;
    bool exclusive() const;
    void* window() const;
    std::uint32_t bufferSize() const;
    std::int32_t axisMin() const;
    std::int32_t axisMax() const;

protected:
    // Whether acquire may succeed now (the window has the focus).
    virtual bool canAcquire() = 0;
    // Called without the lock after the acquired state or the cooperative
    // level changed, with the new values.
    virtual void applyMode(bool /*acquired*/, bool /*exclusive*/, void* /*window*/) {}

private:
    void feedLocked(std::uint32_t offset, std::uint32_t data, std::uint32_t timestamp);
    void releaseHeld();  // under the lock
    std::int32_t scale(std::int32_t raw) const;
    void setJoystickAxis(int axis, std::int32_t value);

    const eInputDevice m_kind;
    mutable std::mutex m_mutex;
    bool m_acquired = false;
    bool m_lost = false;
    bool m_detached = false;
    bool m_overflow = false;
    bool m_exclusive = false;
    void* m_window = nullptr;
    std::uint32_t m_bufferSize = 0;
    std::int32_t m_axisMin = 0;
    std::int32_t m_axisMax = 65535;
    std::deque<sInputRecord> m_records;
    sKeyboardState m_keyboard;
    sMouseState m_mouse;
    sJoystickState m_joystick;
    std::int32_t m_raw[8] = {};
    bool m_rawKnown[8] = {};
};

}  // namespace platform
