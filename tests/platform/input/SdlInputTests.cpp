// The SDL input backend fed with SDL events, as the window layer's pump
// does: events pushed into SDL's queue and polled, or built and handed over
// directly; the joystick is one of SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <map>
#include <set>
#include <vector>

#include "platform/input/DikCodes.h"
#include "platform/input/SdlInput.h"
#include "support/SdlTestSupport.h"
#include "support/OwnDisplay.h"
#include "support/Unavailable.h"

using namespace platform;

namespace {

std::vector<sInputRecord> read(iInputDevice& d, eInputResult expect = eInputResult::Ok) {
    std::vector<sInputRecord> out(kInputBufferRecords);
    std::uint32_t count = kInputBufferRecords;
    EXPECT_EQ(d.getDeviceData(out.data(), count), expect);
    out.resize(count);
    return out;
}

// The input layer learns of the focus from SDL window events, so a built one is enough: no window
// has to exist or really hold the focus.
void focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    sdlInputHandleEvent(&e);
}

// Takes every queued event through the input layer, as the window pump does.
void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) sdlInputHandleEvent(&e);
}

// The key is named by its scancode alone; the key symbol stays zero, since the layer maps
// scancodes.
SDL_Event keyEvent(bool down, SDL_Scancode code, bool repeat = false, Uint32 time = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = code;
    e.key.timestamp = time;
    return e;
}

// Gives each test a keyboard and a mouse of the SDL backend, buffered, in focus and already
// acquired, unlike the fake's fixture. The joystick needs its own SDL subsystem and a virtual
// device, which its test sets up.
class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::avoidSessionBusAutolaunch();
        if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) QV_UNAVAILABLE() << "no display: " << SDL_GetError();
        // Set only once SDL_InitSubSystem has worked, so that TearDown(), which also runs after a
        // SetUp() that stopped early, quits the subsystem just when this call started it.
        video = true;
        // Events that windows of earlier tests left in SDL's queue (shown,
        // focused, hidden, focus lost) belong to those tests: taken through
        // the input layer by this one, they would take its focus away.
        SDL_PumpEvents();
        // Flushing removes only what is already queued, hence the pump just before it, which
        // brings in events still waiting at the window system.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        keyboard = system.createDevice(eInputDevice::Keyboard);
        mouse = system.createDevice(eInputDevice::Mouse);
        for (auto* d : {keyboard.get(), mouse.get()}) {
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->setCooperativeLevel(nullptr, false), eInputResult::Ok);
            ASSERT_EQ(d->setBufferSize(kInputBufferRecords), eInputResult::Ok);
        }
        // Must come before the two acquire() calls, which fail while the layer has no focus.
        focus(true);
        ASSERT_EQ(keyboard->acquire(), eInputResult::Ok);
        ASSERT_EQ(mouse->acquire(), eInputResult::Ok);
    }
    // The devices go before the video subsystem is shut down; left to the fixture's destructor
    // they would outlive it, since that runs after TearDown().
    void TearDown() override {
        keyboard.reset();
        mouse.reset();
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool video = false;
    cSdlInputSystem system;
    std::unique_ptr<iInputDevice> keyboard, mouse;
};

}  // namespace

TEST(SdlKeyCodes, ScancodesMapToScanCodeValues) {
    // Expected values by key, with 0 for a scancode that has no code. Some keys that come in pairs
    // differ by 0x80: left Alt is 0x38 and right Alt 0xB8, Return is 0x1C and keypad Enter 0x9C.
    const std::map<SDL_Scancode, std::uint8_t> cases = {
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F15, 0x66},
        {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_RGUI, 0xDC},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_MAIL, 0xEC},
        {SDL_SCANCODE_F16, 0},
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_LANG3, 0},
    };
    for (const auto& [sdl, dikValue] : cases) EXPECT_EQ(dikFromSdlScancode(sdl), dikValue) << SDL_GetScancodeName(sdl);

    // No two keys share a code, apart from the few SDL names twice.
    const std::set<std::pair<int, int>> aliases = {{SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH},
                                                   {SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIOMUTE},
                                                   {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_SYSREQ}};
    std::map<int, int> seen;
    int mapped = 0;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const std::uint8_t code = dikFromSdlScancode(sc);
        if (!code) continue;
        ++mapped;
        // emplace() keeps the first entry, so a clash finds the lower scancode in it->second and
        // the higher in sc. The pairs in aliases must be written in that order.
        const auto [it, fresh] = seen.emplace(code, sc);
        if (!fresh) {
            EXPECT_TRUE(aliases.count({it->second, sc}))
                << "code " << int(code) << " for " << it->second << " and " << sc;
        }
    }
    // A table that lost most of its entries would still pass the search for duplicates; this floor
    // catches it.
    EXPECT_GT(mapped, 130);
    EXPECT_EQ(dikFromSdlScancode(-1), 0);
    EXPECT_EQ(dikFromSdlScancode(100000), 0);
}

TEST_F(SdlInput, KeyboardEventsThroughTheQueue) {
    SDL_Event e = keyEvent(true, SDL_SCANCODE_RETURN, false, 100);
    SDL_PushEvent(&e);
    e = keyEvent(true, SDL_SCANCODE_RETURN, true, 130);  // auto-repeat: no record
    SDL_PushEvent(&e);
    e = keyEvent(false, SDL_SCANCODE_RETURN, false, 160);
    SDL_PushEvent(&e);
    e = keyEvent(true, SDL_SCANCODE_LSHIFT, false, 170);
    SDL_PushEvent(&e);
    pump();

    const auto r = read(*keyboard);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].offset, dik::Return);
    EXPECT_EQ(r[0].data, 0x80u);
    EXPECT_EQ(r[1].offset, dik::Return);
    EXPECT_EQ(r[1].data, 0u);
    EXPECT_EQ(r[2].offset, dik::LShift);
    EXPECT_LT(r[0].sequence, r[1].sequence);
    sKeyboardState k;
    ASSERT_EQ(keyboard->getState(k), eInputResult::Ok);
    EXPECT_EQ(k.keys[dik::LShift], 0x80);
    EXPECT_EQ(k.keys[dik::Return], 0);
}

TEST_F(SdlInput, MouseEvents) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 5;
    e.motion.yrel = -3;
    sdlInputHandleEvent(&e);
    // SDL_Event is a union: without a fresh start, the motion values would be read as wheel
    // fields.
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    sdlInputHandleEvent(&e);
    e.wheel.y = 2;
    // A flipped wheel counts the other way: 2 becomes -2, and at 120 a step the record holds -240.
    // Together with the -120 before it, the state sums to -360.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    sdlInputHandleEvent(&e);
    // SDL numbers the middle button 2 and the right one 3, while the input layer has right as 1
    // and middle as 2, so taking one off SDL's number would swap them.
    const struct {
        Uint8 sdl;
        std::uint32_t button;
    } buttons[] = {
        {SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2}, {SDL_BUTTON_X1, 3}, {SDL_BUTTON_X2, 4}};
    for (const auto& b : buttons) {
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = b.sdl;
        e.button.state = SDL_PRESSED;
        sdlInputHandleEvent(&e);
    }
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_RELEASED;
    sdlInputHandleEvent(&e);

    const auto r = read(*mouse);
    // Two records from the motion, one from each of the two wheel events, five presses and one
    // release: 2 + 2 + 5 + 1 = 10. The presses therefore start at index 4.
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0].offset, mouseOffset::X);
    EXPECT_EQ(static_cast<std::int32_t>(r[0].data), 5);
    EXPECT_EQ(r[1].offset, mouseOffset::Y);
    EXPECT_EQ(static_cast<std::int32_t>(r[1].data), -3);
    EXPECT_EQ(static_cast<std::int32_t>(r[2].data), -120);
    EXPECT_EQ(static_cast<std::int32_t>(r[3].data), -240);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r[4 + i].offset, mouseOffset::Button0 + buttons[i].button);
        EXPECT_EQ(r[4 + i].data, 0x80u);
    }
    EXPECT_EQ(r[9].offset, mouseOffset::Button0);
    EXPECT_EQ(r[9].data, 0u);
    sMouseState m;
    ASSERT_EQ(mouse->getState(m), eInputResult::Ok);
    EXPECT_EQ(m.x, 5);
    EXPECT_EQ(m.z, -360);
    EXPECT_EQ(m.buttons[0], 0);
    EXPECT_EQ(m.buttons[1], 0x80);
}

TEST_F(SdlInput, FocusDecidesAcquire) {
    SDL_Event e = keyEvent(true, SDL_SCANCODE_A);
    sdlInputHandleEvent(&e);
    focus(false);
    read(*keyboard, eInputResult::InputLost);
    read(*keyboard, eInputResult::NotAcquired);
    EXPECT_EQ(keyboard->acquire(), eInputResult::Failed);
    sdlInputHandleEvent(&e);  // not acquired: dropped
    focus(true);
    ASSERT_EQ(keyboard->acquire(), eInputResult::Ok);
    // Neither press survives: the first was kept and then dropped with the lost focus, the second
    // came while the device was not acquired.
    EXPECT_TRUE(read(*keyboard).empty());
    sKeyboardState k;
    ASSERT_EQ(keyboard->getState(k), eInputResult::Ok);
    EXPECT_EQ(k.keys[dik::A], 0);
}

TEST_F(SdlInput, ExclusiveMouseIsRelativeWhileAcquired) {
    SDL_Window* window = SDL_CreateWindow("input", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    // SetUp() left the mouse acquired, and the cooperative level is to be set on a device that is
    // not; the fake refuses it otherwise.
    ASSERT_EQ(mouse->unacquire(), eInputResult::Ok);
    ASSERT_EQ(mouse->setCooperativeLevel(window, true), eInputResult::Ok);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    ASSERT_EQ(mouse->acquire(), eInputResult::Ok);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    focus(false);  // losing the focus gives the pointer back
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    focus(true);
    ASSERT_EQ(mouse->acquire(), eInputResult::Ok);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    ASSERT_EQ(mouse->unacquire(), eInputResult::Ok);
    ASSERT_EQ(mouse->setCooperativeLevel(window, false), eInputResult::Ok);
    ASSERT_EQ(mouse->acquire(), eInputResult::Ok);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    SDL_DestroyWindow(window);
}

TEST_F(SdlInput, VirtualJoystick) {
    // SDL drops joystick events while windows exist and none has the
    // keyboard focus; a hidden window of another test (the GL harness keeps
    // one for the whole process) must not decide what this joystick reports.
    struct sBackground {
        // Runs however the test ends. background is declared before detach and so destroyed after
        // it: the hint lasts until the joystick subsystem has been quit.
        ~sBackground() { SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS); }
    } background;
    ASSERT_TRUE(SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1"));
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    EXPECT_EQ(system.createDevice(eInputDevice::Joystick), nullptr);  // none attached

    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 32, 4);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    struct sDetach {  // also when an assertion ends the test early
        // A reference, so that the guard sees the null written to handle once the test has closed
        // the joystick itself, and does not close it twice.
        SDL_Joystick*& handle;
        int index;
        ~sDetach() {
            if (handle) SDL_JoystickClose(handle);
            SDL_JoystickDetachVirtual(index);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        }
    } detach{handle, index};
    // Checked only after the guard exists, so that a failed open still detaches the virtual
    // joystick; the guard leaves a null handle alone.
    ASSERT_NE(handle, nullptr);
    SDL_JoystickSetVirtualAxis(handle, 0, 32767);  // seen at creation
    SDL_JoystickUpdate();
    // Uses up the event of this axis change before there is a device, so the device has to take
    // the position from SDL itself.
    pump();

    auto joystick = system.createDevice(eInputDevice::Joystick);
    ASSERT_NE(joystick, nullptr);
    ASSERT_EQ(joystick->setBufferSize(kInputBufferRecords), eInputResult::Ok);
    ASSERT_EQ(joystick->setAxisRange(-32768, 32768), eInputResult::Ok);
    ASSERT_EQ(joystick->acquire(), eInputResult::Ok);
    sJoystickState j;
    ASSERT_EQ(joystick->getState(j), eInputResult::Ok);
    // SDL's axis ends at 32767 but the range asked for ends at 32768, so the upper end is
    // stretched by one; -32768 and 16384 below come out unchanged.
    EXPECT_EQ(j.x, 32768);
    EXPECT_EQ(j.pov[0], kPovCentred);

    SDL_JoystickSetVirtualAxis(handle, 1, -32768);
    SDL_JoystickSetVirtualAxis(handle, 6, 16384);
    SDL_JoystickSetVirtualHat(handle, 1, SDL_HAT_LEFTDOWN);
    SDL_JoystickSetVirtualButton(handle, 20, SDL_PRESSED);
    SDL_JoystickUpdate();
    pump();

    // Keeps the newest value of each control, however many records it took; the size of 4 then
    // shows that no other control reported anything.
    std::map<std::uint32_t, std::uint32_t> last;
    for (const auto& r : read(*joystick)) last[r.offset] = r.data;
    EXPECT_EQ(static_cast<std::int32_t>(last.at(joystickOffset::Y)), -32768);
    EXPECT_EQ(static_cast<std::int32_t>(last.at(joystickOffset::Slider0)), 16384);
    // Hat 1 is the second point-of-view control, four past the first. Left-down is 225 degrees
    // clockwise from up, given in hundredths of a degree: 22500.
    EXPECT_EQ(last.at(joystickOffset::Pov0 + 4), 22500u);
    EXPECT_EQ(last.at(joystickOffset::Button0 + 20), 0x80u);
    EXPECT_EQ(last.size(), 4u);
    ASSERT_EQ(joystick->getState(j), eInputResult::Ok);
    EXPECT_EQ(j.y, -32768);
    EXPECT_EQ(j.pov[1], 22500u);
    EXPECT_EQ(j.buttons[20], 0x80);

    // Pulled out: lost, and it cannot come back.
    SDL_JoystickClose(handle);
    handle = nullptr;
    SDL_JoystickDetachVirtual(index);
    pump();
    read(*joystick, eInputResult::InputLost);
    EXPECT_EQ(joystick->acquire(), eInputResult::Failed);
}
