/*
 * Simulates keyboard, mouse and joystick devices whose events, focus and failures are set by calls
 * instead of hardware. The system and the devices it creates share one state block: devices
 * register in it on construction, and the system finds them there to feed them events. Results
 * forced through the system are held in the same block until a matching device call takes one in
 * place of the base class's answer. One mutex guards that block, while each device's call counters
 * are under m_mutex.
 */
#include "platform/input/FakeInput.h"

#include <algorithm>

#include "platform/clock/Clock.h"

namespace platform {

// Held by shared_ptr from the system and from each device, so a device can still lock and
// unregister after the system is gone.
struct cFakeInputDevice::sShared {
    std::mutex mutex;
    bool focus = true;
    // Indexed by the numeric value of eInputDevice, as is `created`, so that value must stay
    // within 0 to 2.
    bool available[3] = {true, true, true};
    int created[3] = {};
    // Non-owning pointers in order of creation; the destructor removes its own entry.
    std::vector<cFakeInputDevice*> devices;
    // Keyed by device kind and call. A multimap lets several results wait for the same call, each
    // to be used once.
    std::multimap<std::pair<int, int>, eInputResult> forced;
};

namespace {

int index(eInputDevice kind) { return static_cast<int>(kind); }

}  // namespace

// --- cFakeInputDevice ---------------------------------------------------------

cFakeInputDevice::cFakeInputDevice(eInputDevice kind, std::shared_ptr<sShared> shared)
    : cInputDeviceBase(kind), m_shared(std::move(shared)) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->devices.push_back(this);
}

cFakeInputDevice::~cFakeInputDevice() {
    std::lock_guard lock(m_shared->mutex);
    std::erase(m_shared->devices, this);
}

bool cFakeInputDevice::canAcquire() {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->focus;
}

// Removes the entry it returns, so a forced result affects one call only. `result` is written just
// when true is returned. The key holds the kind, not the device, so with two devices of a kind the
// first to call takes it.
bool cFakeInputDevice::takeForced(eInputCall call, eInputResult& result) {
    std::lock_guard lock(m_shared->mutex);
    const auto it = m_shared->forced.find({index(kind()), static_cast<int>(call)});
    if (it == m_shared->forced.end()) return false;
    result = it->second;
    m_shared->forced.erase(it);
    return true;
}

eInputResult cFakeInputDevice::acquire() {
    {
        // The inner scope releases m_mutex before the shared mutex is taken, so the two are not
        // nested here. The call is counted even if its result is forced.
        std::lock_guard lock(m_mutex);
        ++m_acquireCalls;
    }
    eInputResult r;
    if (takeForced(eInputCall::Acquire, r)) return r;
    return cInputDeviceBase::acquire();
}

eInputResult cFakeInputDevice::getDeviceData(sInputRecord* records, std::uint32_t& count) {
    {
        std::lock_guard lock(m_mutex);
        ++m_readCalls;
    }
    eInputResult r;
    if (takeForced(eInputCall::DeviceData, r)) {
        // A forced result delivers no records, so the count is zeroed to keep the caller from
        // reading its buffer as filled.
        count = 0;
        return r;
    }
    return cInputDeviceBase::getDeviceData(records, count);
}

// One body for the three state overloads, so counting and forced results work alike for each. With
// a forced result `state` is left untouched.
template <class T>
eInputResult cFakeInputDevice::readState(T& state) {
    {
        std::lock_guard lock(m_mutex);
        ++m_readCalls;
    }
    eInputResult r;
    if (takeForced(eInputCall::State, r)) return r;
    return cInputDeviceBase::getState(state);
}

eInputResult cFakeInputDevice::getState(sKeyboardState& state) { return readState(state); }
eInputResult cFakeInputDevice::getState(sMouseState& state) { return readState(state); }
eInputResult cFakeInputDevice::getState(sJoystickState& state) { return readState(state); }

int cFakeInputDevice::acquireCalls() const {
    std::lock_guard lock(m_mutex);
    return m_acquireCalls;
}

int cFakeInputDevice::readCalls() const {
    std::lock_guard lock(m_mutex);
    return m_readCalls;
}

// --- cFakeInputSystem ---------------------------------------------------------

cFakeInputSystem::cFakeInputSystem() : m_shared(std::make_shared<cFakeInputDevice::sShared>()) {}

cFakeInputSystem::~cFakeInputSystem() = default;

std::unique_ptr<iInputDevice> cFakeInputSystem::createDevice(eInputDevice kind) {
    {
        // The lock must end before the device is built: its constructor locks the same mutex,
        // which is not recursive, and would deadlock.
        std::lock_guard lock(m_shared->mutex);
        // An unavailable kind yields null and is not counted as created.
        if (!m_shared->available[index(kind)]) return nullptr;
        ++m_shared->created[index(kind)];
    }
    return std::make_unique<cFakeInputDevice>(kind, m_shared);
}

void cFakeInputSystem::setAvailable(eInputDevice kind, bool available) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->available[index(kind)] = available;
}

void cFakeInputSystem::setFocus(bool focus) {
    std::vector<cFakeInputDevice*> devices;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->focus = focus;
        // Copies the list so that lose() runs without the shared mutex held; a device that calls
        // back into canAcquire would otherwise block on it. Regaining focus notifies no device.
        devices = m_shared->devices;
    }
    if (!focus)
        for (cFakeInputDevice* d : devices) d->lose();
}

bool cFakeInputSystem::focus() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->focus;
}

// Detaches the newest joystick, if there is one, and in either case makes later createDevice calls
// for joysticks return null.
void cFakeInputSystem::unplugJoystick() {
    if (cFakeInputDevice* d = device(eInputDevice::Joystick)) d->detach();
    setAvailable(eInputDevice::Joystick, false);
}

// Goes to the newest device of the kind, stamped with the current clock time. With no such device
// the event is dropped.
void cFakeInputSystem::inject(eInputDevice kind, std::uint32_t offset, std::uint32_t data) {
    if (cFakeInputDevice* d = device(kind)) d->feed(offset, data, clock().milliseconds());
}

void cFakeInputSystem::key(std::uint8_t dik, bool pressed) {
    // The key code itself is the record's offset; 0x80 means down and 0 means up.
    inject(eInputDevice::Keyboard, dik, pressed ? 0x80u : 0u);
}

void cFakeInputSystem::mouseButton(int button, bool pressed) {
    if (button < 0 || button >= 8) return;
    inject(eInputDevice::Mouse, mouseOffset::Button0 + static_cast<std::uint32_t>(button), pressed ? 0x80u : 0u);
}

void cFakeInputSystem::mouseMove(std::int32_t dx, std::int32_t dy, std::int32_t wheel) {
    // Each axis that moved becomes its own record and zero movement sends none. Negative steps
    // keep their bit pattern: -5 is sent as 0xFFFFFFFB.
    if (dx) inject(eInputDevice::Mouse, mouseOffset::X, static_cast<std::uint32_t>(dx));
    if (dy) inject(eInputDevice::Mouse, mouseOffset::Y, static_cast<std::uint32_t>(dy));
    if (wheel) inject(eInputDevice::Mouse, mouseOffset::Z, static_cast<std::uint32_t>(wheel));
}

void cFakeInputSystem::joystickAxis(int axis, std::int32_t value) {
    if (axis < 0 || axis >= 8) return;
    // Axes are four bytes apart from offset 0, so axis 2 is sent at offset 8.
    inject(eInputDevice::Joystick, static_cast<std::uint32_t>(axis) * 4, static_cast<std::uint32_t>(value));
}

void cFakeInputSystem::joystickPov(int index, std::uint32_t hundredths) {
    if (index < 0 || index >= 4) return;
    // The parameter hides the index() helper above. Hats are four bytes apart, so number 2 lies 8
    // past Pov0.
    inject(eInputDevice::Joystick, joystickOffset::Pov0 + 4 * static_cast<std::uint32_t>(index), hundredths);
}

void cFakeInputSystem::joystickButton(int button, bool pressed) {
    if (button < 0 || button >= 32) return;
    inject(eInputDevice::Joystick, joystickOffset::Button0 + static_cast<std::uint32_t>(button), pressed ? 0x80u : 0u);
}

void cFakeInputSystem::forceResult(eInputDevice kind, eInputCall call, eInputResult result) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->forced.emplace(std::make_pair(index(kind), static_cast<int>(call)), result);
}

// Searches from the back, so the most recently created device wins. The pointer is not owned and
// is valid only while that device lives.
cFakeInputDevice* cFakeInputSystem::device(eInputDevice kind) const {
    std::lock_guard lock(m_shared->mutex);
    for (auto it = m_shared->devices.rbegin(); it != m_shared->devices.rend(); ++it)
        if ((*it)->kind() == kind) return *it;
    return nullptr;
}

// Counts successful creations over the system's lifetime; destroying a device does not lower it.
int cFakeInputSystem::created(eInputDevice kind) const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->created[index(kind)];
}

}  // namespace platform
