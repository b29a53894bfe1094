/*
 * Checks the in-memory input system that stands in for real devices: a test puts keys, mouse moves
 * and joystick changes into the system, then looks at what the device objects hand back. Input to
 * an acquired device goes two ways, into a record buffer that a read empties and into a state that
 * getState() answers. The fixture sets the devices up but does not acquire them, so each test
 * calls acquire() itself before it expects input to be kept. Timestamps are exact because the
 * clock moves only when a test advances it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock/Clock.h"
#include "platform/input/DikCodes.h"
#include "platform/input/FakeInput.h"

using namespace platform;

namespace {

class FakeInput : public ::testing::Test {
protected:
    // Cooperative level and buffer size come before any acquire(), because an acquired device
    // refuses both. An assertion that fails here returns from SetUp(), and GoogleTest then leaves
    // out the test body.
    void SetUp() override {
        setClock(std::make_unique<cManualClock>(5000));
        keyboard = system.createDevice(eInputDevice::Keyboard);
        mouse = system.createDevice(eInputDevice::Mouse);
        joystick = system.createDevice(eInputDevice::Joystick);
        for (auto* d : {keyboard.get(), mouse.get(), joystick.get()}) {
            ASSERT_EQ(d->setCooperativeLevel(nullptr, false), eInputResult::Ok);
            ASSERT_EQ(d->setBufferSize(kInputBufferRecords), eInputResult::Ok);
        }
    }
    void TearDown() override { setClock(nullptr); }

    // The count goes in as the room in the array and comes back as the number of records, so the
    // resize leaves just those. Callers that expect a failure look at the result alone.
    static std::vector<sInputRecord> read(iInputDevice& d, eInputResult expect = eInputResult::Ok,
                                          std::uint32_t room = kInputBufferRecords) {
        std::vector<sInputRecord> out(room);
        std::uint32_t count = room;
        EXPECT_EQ(d.getDeviceData(out.data(), count), expect);
        out.resize(count);
        return out;
    }

    // Declared before the devices and so destroyed after them; the system keeps track of its
    // devices, as device() turning null after a reset shows.
    cFakeInputSystem system;
    std::unique_ptr<iInputDevice> keyboard, mouse, joystick;
};

}  // namespace

TEST_F(FakeInput, RecordsInOrderWithTimeAndSequence) {
    ASSERT_EQ(keyboard->acquire(), eInputResult::Ok);
    system.key(dik::Return, true);
    // The cast holds because SetUp() installed a cManualClock. 5000 + 16 gives the 5016 expected
    // for the release.
    static_cast<cManualClock&>(platform::clock()).advance(16);
    system.key(dik::Return, false);
    const auto records = read(*keyboard);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].offset, dik::Return);
    EXPECT_EQ(records[0].data, 0x80u);
    EXPECT_EQ(records[0].timestamp, 5000u);
    EXPECT_EQ(records[1].offset, dik::Return);
    EXPECT_EQ(records[1].data, 0u);
    EXPECT_EQ(records[1].timestamp, 5016u);
    EXPECT_EQ(records[1].sequence, records[0].sequence + 1);
    EXPECT_TRUE(read(*keyboard).empty());
}

TEST_F(FakeInput, BufferOverflowKeepsTheFirst1024) {
    ASSERT_EQ(keyboard->acquire(), eInputResult::Ok);
    // Until the buffer is full every call must leave a record, even a release of a key that was
    // not down: odd i releases even codes that were never pressed. Codes stay within 1 to 200. The
    // call with i = 1023 is the last to fit, with code 1 + 23 = 24, and the one with i = 1024 is
    // dropped.
    for (int i = 0; i < 1025; ++i) system.key(static_cast<std::uint8_t>(1 + i % 200), i % 2 == 0);
    auto first = read(*keyboard, eInputResult::BufferOverflow, 1000);
    ASSERT_EQ(first.size(), 1000u);
    EXPECT_EQ(first[0].offset, 1u);
    // The overflow was told with the first read and is not told again: 1024 - 1000 = 24 records
    // are left and come back with Ok.
    const auto rest = read(*keyboard, eInputResult::Ok);
    ASSERT_EQ(rest.size(), 24u);
    EXPECT_EQ(rest.back().offset, static_cast<std::uint32_t>(1 + 1023 % 200));

    // A null target drops records; the count still says how many.
    system.key(dik::A, true);
    system.key(dik::A, false);
    std::uint32_t count = 10;
    EXPECT_EQ(keyboard->getDeviceData(nullptr, count), eInputResult::Ok);
    EXPECT_EQ(count, 2u);

    // Without a buffer there are states but no records.
    ASSERT_EQ(mouse->setBufferSize(0), eInputResult::Ok);
    ASSERT_EQ(mouse->acquire(), eInputResult::Ok);
    system.mouseButton(0, true);
    read(*mouse, eInputResult::Failed);
    sMouseState m;
    EXPECT_EQ(mouse->getState(m), eInputResult::Ok);
    EXPECT_EQ(m.buttons[0], 0x80);
}

TEST_F(FakeInput, StatesOfTheThreeDevices) {
    for (auto* d : {keyboard.get(), mouse.get(), joystick.get()}) ASSERT_EQ(d->acquire(), eInputResult::Ok);
    system.key(dik::LShift, true);
    system.key(dik::Q, true);
    system.key(dik::Q, false);
    sKeyboardState k;
    ASSERT_EQ(keyboard->getState(k), eInputResult::Ok);
    EXPECT_EQ(k.keys[dik::LShift], 0x80);
    EXPECT_EQ(k.keys[dik::Q], 0);

    // Mouse axes are relative: summed until the next state read.
    system.mouseMove(3, -2, 120);
    system.mouseMove(4, 0);
    system.mouseButton(1, true);
    sMouseState m;
    ASSERT_EQ(mouse->getState(m), eInputResult::Ok);
    EXPECT_EQ(m.x, 7);
    EXPECT_EQ(m.y, -2);
    EXPECT_EQ(m.z, 120);
    EXPECT_EQ(m.buttons[1], 0x80);
    ASSERT_EQ(mouse->getState(m), eInputResult::Ok);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.buttons[1], 0x80);
    const auto records = read(*mouse);
    // Zero distances make no record: the first move gives X, Y and Z, the second only X, and the
    // button adds the fifth. Reading the state twice took nothing from the buffer.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].offset, mouseOffset::X);
    EXPECT_EQ(static_cast<std::int32_t>(records[1].data), -2);
    EXPECT_EQ(records[2].offset, mouseOffset::Z);
    EXPECT_EQ(records[4].offset, mouseOffset::Button0 + 1);

    // Joystick: absolute axes, sliders, point-of-view controls (centred
    // unless set), buttons.
    sJoystickState j;
    ASSERT_EQ(joystick->getState(j), eInputResult::Ok);
    EXPECT_EQ(j.pov[0], kPovCentred);
    system.joystickAxis(0, -32768);
    system.joystickAxis(5, 1234);
    system.joystickAxis(7, 99);
    system.joystickPov(2, 27000);
    system.joystickButton(31, true);
    ASSERT_EQ(joystick->getState(j), eInputResult::Ok);
    EXPECT_EQ(j.x, -32768);
    EXPECT_EQ(j.rz, 1234);
    EXPECT_EQ(j.sliders[1], 99);
    EXPECT_EQ(j.pov[2], 27000u);
    EXPECT_EQ(j.pov[3], kPovCentred);
    EXPECT_EQ(j.buttons[31], 0x80);
    const auto jr = read(*joystick);
    ASSERT_EQ(jr.size(), 5u);
    // Point-of-view offsets lie four apart, so the third is at 2 * 4 = 8; button offsets lie one
    // apart.
    EXPECT_EQ(jr[3].offset, joystickOffset::Pov0 + 8);
    EXPECT_EQ(jr[4].offset, joystickOffset::Button0 + 31);

    // Asking a device for another kind's state fails.
    EXPECT_EQ(keyboard->getState(m), eInputResult::Failed);
    EXPECT_EQ(mouse->getState(k), eInputResult::Failed);
}

TEST_F(FakeInput, AcquireFocusAndLoss) {
    // Not acquired: reads fail and input is not kept.
    system.key(dik::A, true);
    read(*keyboard, eInputResult::NotAcquired);
    sKeyboardState k;
    EXPECT_EQ(keyboard->getState(k), eInputResult::NotAcquired);

    // No focus: acquiring fails.
    system.setFocus(false);
    EXPECT_EQ(keyboard->acquire(), eInputResult::Failed);
    system.setFocus(true);
    ASSERT_EQ(keyboard->acquire(), eInputResult::Ok);
    EXPECT_EQ(keyboard->acquire(), eInputResult::Ok);
    EXPECT_EQ(keyboard->setCooperativeLevel(nullptr, true), eInputResult::Failed);
    EXPECT_EQ(keyboard->setBufferSize(16), eInputResult::Failed);

    // Focus lost while acquired: lost once, then not acquired; held keys go.
    system.key(dik::A, true);
    system.setFocus(false);
    read(*keyboard, eInputResult::InputLost);
    read(*keyboard, eInputResult::NotAcquired);
    system.setFocus(true);
    ASSERT_EQ(keyboard->acquire(), eInputResult::Ok);
    ASSERT_EQ(keyboard->getState(k), eInputResult::Ok);
    EXPECT_EQ(k.keys[dik::A], 0);
    // The press of A made before the loss is gone from the buffer too, not just from the state.
    EXPECT_TRUE(read(*keyboard).empty());

    EXPECT_EQ(keyboard->unacquire(), eInputResult::Ok);
    EXPECT_EQ(keyboard->unacquire(), eInputResult::Ok);
    read(*keyboard, eInputResult::NotAcquired);
}

TEST_F(FakeInput, ForcedResultsAndDeviceSetUp) {
    ASSERT_EQ(mouse->acquire(), eInputResult::Ok);
    // Each forced result answers one later call of that kind and is then used up: the first read
    // gives InputLost, the second works normally.
    system.forceResult(eInputDevice::Mouse, eInputCall::DeviceData, eInputResult::InputLost);
    system.forceResult(eInputDevice::Mouse, eInputCall::State, eInputResult::NotAcquired);
    system.forceResult(eInputDevice::Mouse, eInputCall::Acquire, eInputResult::Failed);
    system.mouseButton(0, true);
    read(*mouse, eInputResult::InputLost);
    sMouseState m;
    EXPECT_EQ(mouse->getState(m), eInputResult::NotAcquired);
    EXPECT_EQ(mouse->acquire(), eInputResult::Failed);
    EXPECT_EQ(read(*mouse).size(), 1u);  // the forced answers did not touch the buffer
    auto* fake = system.device(eInputDevice::Mouse);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->acquireCalls(), 2);
    EXPECT_EQ(fake->bufferSize(), kInputBufferRecords);

    // Axis range: joystick only, and a real range.
    EXPECT_EQ(keyboard->setAxisRange(-100, 100), eInputResult::Failed);
    EXPECT_EQ(joystick->setAxisRange(100, 100), eInputResult::Failed);
    EXPECT_EQ(joystick->setAxisRange(-32768, 32768), eInputResult::Ok);
    EXPECT_EQ(system.device(eInputDevice::Joystick)->axisMin(), -32768);
}

TEST_F(FakeInput, MissingAndUnpluggedDevices) {
    EXPECT_EQ(system.created(eInputDevice::Joystick), 1);
    ASSERT_EQ(joystick->acquire(), eInputResult::Ok);
    system.unplugJoystick();
    read(*joystick, eInputResult::InputLost);
    // The focus is still there, so it is the missing joystick that makes acquire() fail.
    EXPECT_EQ(joystick->acquire(), eInputResult::Failed);
    EXPECT_EQ(system.createDevice(eInputDevice::Joystick), nullptr);
    joystick.reset();
    EXPECT_EQ(system.device(eInputDevice::Joystick), nullptr);
    system.joystickButton(0, true);  // no device: nothing happens
}
