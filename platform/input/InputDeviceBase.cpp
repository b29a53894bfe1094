/*
 * Turns a stream of control changes into the two views a reader polls: a bounded queue of records
 * and an immediate state. Backends push through feed() or feedJoystickAxisRaw(), which both end in
 * feedLocked(), while getDeviceData() and getState() read the result. One mutex per device guards
 * its changing fields; canAcquire() and applyMode() are called without it, so a backend may take
 * its own locks there. Cooperative level, buffer size and axis range can change only while the
 * device is not acquired.
 */
#include "platform/input/InputDeviceBase.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

// Sequence numbers order records across all devices.
std::atomic<std::uint32_t> g_sequence{0};

// Only bit 0x80 counts: 0x81 is pressed, 0x01 is not.
bool pressed(std::uint32_t data) { return (data & 0x80u) != 0; }

}  // namespace

cInputDeviceBase::cInputDeviceBase(eInputDevice kind) : m_kind(kind) {}

eInputResult cInputDeviceBase::setCooperativeLevel(void* window, bool exclusive) {
    {
        std::lock_guard lock(m_mutex);
        if (m_acquired) return eInputResult::Failed;
        m_window = window;
        m_exclusive = exclusive;
    }
    applyMode(false, exclusive, window);
    return eInputResult::Ok;
}

eInputResult cInputDeviceBase::setBufferSize(std::uint32_t records) {
    std::lock_guard lock(m_mutex);
    if (m_acquired) return eInputResult::Failed;
    m_bufferSize = records;
    m_records.clear();
    m_overflow = false;
    return eInputResult::Ok;
}

eInputResult cInputDeviceBase::setAxisRange(std::int32_t min, std::int32_t max) {
    std::lock_guard lock(m_mutex);
    if (m_kind != eInputDevice::Joystick || min >= max || m_acquired) return eInputResult::Failed;
    m_axisMin = min;
    m_axisMax = max;
    // Axes fed as raw values are converted again from the kept raw value, so a stick held still
    // reads correctly in the new range at once. Raw 32767 reads 65535 in the default range and
    // 1000 after setAxisRange(-1000, 1000), with no new event.
    for (int a = 0; a < 8; ++a)
        if (m_rawKnown[a]) setJoystickAxis(a, scale(m_raw[a]));
    return eInputResult::Ok;
}

eInputResult cInputDeviceBase::acquire() {
    if (!canAcquire()) return eInputResult::Failed;
    bool exclusive = false;
    void* window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_detached) return eInputResult::Failed;
        // A repeated acquire succeeds without calling applyMode() again.
        if (m_acquired) return eInputResult::Ok;
        m_acquired = true;
        m_lost = false;
        exclusive = m_exclusive;
        window = m_window;
    }
    applyMode(true, exclusive, window);
    return eInputResult::Ok;
}

eInputResult cInputDeviceBase::unacquire() {
    bool exclusive = false;
    void* window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_acquired = false;
        // A deliberate release also forgets a loss nobody has read yet, so the next read answers
        // NotAcquired instead of InputLost.
        m_lost = false;
        releaseHeld();
        exclusive = m_exclusive;
        window = m_window;
    }
    applyMode(false, exclusive, window);
    return eInputResult::Ok;
}

eInputResult cInputDeviceBase::getDeviceData(sInputRecord* records, std::uint32_t& count) {
    std::lock_guard lock(m_mutex);
    // The caller's capacity is saved first, because count must already be 0 on the early returns
    // below.
    const std::uint32_t room = count;
    count = 0;
    // Tested before m_acquired, since lose() sets this flag and clears that one. Whichever read
    // comes first, buffered or immediate, uses up the report; the next one answers NotAcquired.
    if (m_lost) {
        m_lost = false;
        return eInputResult::InputLost;
    }
    if (!m_acquired) return eInputResult::NotAcquired;
    if (m_bufferSize == 0) return eInputResult::Failed;
    const std::uint32_t n = std::min<std::uint32_t>(room, static_cast<std::uint32_t>(m_records.size()));
    for (std::uint32_t i = 0; i < n; ++i) {
        if (records) records[i] = m_records.front();
        m_records.pop_front();
    }
    count = n;
    // The flag is cleared even when records stay queued: with 5 queued after an overflow and room
    // for 2, this read gives 2 records and BufferOverflow, the next gives the other 3 and Ok.
    const bool overflowed = m_overflow;
    m_overflow = false;
    return overflowed ? eInputResult::BufferOverflow : eInputResult::Ok;
}

eInputResult cInputDeviceBase::getState(sKeyboardState& state) {
    std::lock_guard lock(m_mutex);
    if (m_kind != eInputDevice::Keyboard) return eInputResult::Failed;
    if (m_lost) {
        m_lost = false;
        return eInputResult::InputLost;
    }
    if (!m_acquired) return eInputResult::NotAcquired;
    state = m_keyboard;
    return eInputResult::Ok;
}

eInputResult cInputDeviceBase::getState(sMouseState& state) {
    std::lock_guard lock(m_mutex);
    if (m_kind != eInputDevice::Mouse) return eInputResult::Failed;
    if (m_lost) {
        m_lost = false;
        return eInputResult::InputLost;
    }
    if (!m_acquired) return eInputResult::NotAcquired;
    state = m_mouse;
    m_mouse.x = m_mouse.y = m_mouse.z = 0;  // motion is reported once
    return eInputResult::Ok;
}

eInputResult cInputDeviceBase::getState(sJoystickState& state) {
    std::lock_guard lock(m_mutex);
    if (m_kind != eInputDevice::Joystick) return eInputResult::Failed;
    if (m_lost) {
        m_lost = false;
        return eInputResult::InputLost;
    }
    if (!m_acquired) return eInputResult::NotAcquired;
    state = m_joystick;
    return eInputResult::Ok;
}

void cInputDeviceBase::feed(std::uint32_t offset, std::uint32_t data, std::uint32_t timestamp) {
    std::lock_guard lock(m_mutex);
    feedLocked(offset, data, timestamp);
}

void cInputDeviceBase::feedLocked(std::uint32_t offset, std::uint32_t data, std::uint32_t timestamp) {
    // Keys and mouse input reach only an acquired device; a joystick's state
    // follows the stick at all times, as its position is not an event.
    if (!m_acquired && m_kind != eInputDevice::Joystick) return;
    // Relative motion travels as unsigned data, so 0xFFFFFFFF turns back into -1 here.
    const auto value = static_cast<std::int32_t>(data);
    switch (m_kind) {
        case eInputDevice::Keyboard:
            if (offset > 255) return;
            m_keyboard.keys[offset] = pressed(data) ? 0x80 : 0;
            break;
        case eInputDevice::Mouse:
            if (offset == mouseOffset::X)
                m_mouse.x += value;
            else if (offset == mouseOffset::Y)
                m_mouse.y += value;
            else if (offset == mouseOffset::Z)
                m_mouse.z += value;
            else if (offset >= mouseOffset::Button0 && offset < mouseOffset::Button0 + 8)
                m_mouse.buttons[offset - mouseOffset::Button0] = pressed(data) ? 0x80 : 0;
            else
                return;
            break;
        case eInputDevice::Joystick:
            if (offset < joystickOffset::Pov0 && offset % 4 == 0) {
                // A value fed directly has no raw counterpart, so setAxisRange() must not
                // recompute it from an older raw one. Offset 24, for example, is axis 6, the first
                // slider.
                m_rawKnown[offset / 4] = false;
                setJoystickAxis(static_cast<int>(offset / 4), value);
            } else if (offset >= joystickOffset::Pov0 && offset < joystickOffset::Button0 && offset % 4 == 0) {
                m_joystick.pov[(offset - joystickOffset::Pov0) / 4] = data;
            } else if (offset >= joystickOffset::Button0 && offset < joystickOffset::Button0 + 32) {
                m_joystick.buttons[offset - joystickOffset::Button0] = pressed(data) ? 0x80 : 0;
            } else {
                return;
            }
            break;
    }
    // A full buffer drops the newest record and reports the overflow with
    // the next read.
    if (!m_acquired || m_bufferSize == 0) return;
    if (m_records.size() >= m_bufferSize) {
        m_overflow = true;
        return;
    }
    // The number is taken only for a record that is really stored, so drops leave no gaps. The
    // counter is atomic because devices feeding at the same time hold different mutexes.
    m_records.push_back(sInputRecord{offset, data, timestamp, ++g_sequence});
}

void cInputDeviceBase::feedJoystickAxisRaw(int axis, std::int32_t raw, std::uint32_t timestamp) {
    if (axis < 0 || axis >= 8) return;
    std::lock_guard lock(m_mutex);
    feedLocked(static_cast<std::uint32_t>(axis) * 4, static_cast<std::uint32_t>(scale(raw)), timestamp);
    // Must follow feedLocked(), which clears m_rawKnown for this axis.
    m_raw[axis] = raw;
    m_rawKnown[axis] = true;
}

void cInputDeviceBase::lose() {
    bool exclusive = false;
    void* window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_acquired) return;
        m_acquired = false;
        m_lost = true;
        releaseHeld();
        exclusive = m_exclusive;
        window = m_window;
    }
    applyMode(false, exclusive, window);
}

void cInputDeviceBase::detach() {
    {
        std::lock_guard lock(m_mutex);
        // Set before lose(), so that no acquire() can succeed between the two steps.
        m_detached = true;
    }
    lose();
}

// Unread records are discarded and no release records are queued, so a reader that tracks keys
// from records must reset itself on a loss. The joystick state is kept, since it follows the stick
// even when not acquired.
void cInputDeviceBase::releaseHeld() {
    m_records.clear();
    m_overflow = false;
    m_keyboard = sKeyboardState{};
    m_mouse = sMouseState{};
}

// Maps -32768..32767 linearly onto the axis range, both ends included. For -1000..1000, raw 0
// gives -1000 + 32768 * 2000 / 65535 = 0. The 64-bit arithmetic is needed because the product
// exceeds 32 bits for wide ranges.
std::int32_t cInputDeviceBase::scale(std::int32_t raw) const {
    const std::int64_t clamped = std::clamp<std::int64_t>(raw, -32768, 32767);
    const std::int64_t span = static_cast<std::int64_t>(m_axisMax) - m_axisMin;
    return static_cast<std::int32_t>(m_axisMin + (clamped + 32768) * span / 65535);
}

// The index is not checked, so callers must pass 0 to 7. The table follows the member order of
// sJoystickState, which is why offset / 4 gives the axis.
void cInputDeviceBase::setJoystickAxis(int axis, std::int32_t value) {
    std::int32_t* axes[8] = {&m_joystick.x,  &m_joystick.y,  &m_joystick.z,          &m_joystick.rx,
                             &m_joystick.ry, &m_joystick.rz, &m_joystick.sliders[0], &m_joystick.sliders[1]};
    *axes[axis] = value;
}

bool cInputDeviceBase::acquired() const {
    std::lock_guard lock(m_mutex);
    return m_acquired;
}
bool cInputDeviceBase::exclusive() const {
    std::lock_guard lock(m_mutex);
    return m_exclusive;
}
void* cInputDeviceBase::window() const {
    std::lock_guard lock(m_mutex);
    return m_window;
}
std::uint32_t cInputDeviceBase::bufferSize() const {
    std::lock_guard lock(m_mutex);
    return m_bufferSize;
}
std::int32_t cInputDeviceBase::axisMin() const {
    std::lock_guard lock(m_mutex);
    return m_axisMin;
}
std::int32_t cInputDeviceBase::axisMax() const {
    std::lock_guard lock(m_mutex);
    return m_axisMax;
}

}  // namespace platform
