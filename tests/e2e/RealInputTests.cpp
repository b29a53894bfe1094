// The real window backend and the real input backend together, driven by
// real X input: a private virtual X server, events sent through XTest, and
// the SDL window pumped as the engine pumps it. Nothing here installs the
// window's raw-event hook or feeds the input devices by hand: whatever the
// devices see, the window's own pump handed them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "e2e/XSession.h"
#include "platform/input/DikCodes.h"
#include "platform/input/SdlInput.h"
#include "platform/window/Window.h"
#include "support/SdlTestSupport.h"

using namespace platform;
using qvtest::waitFor;
using namespace std::chrono_literals;

// Mesa's driver and the desktop bus keep a few allocations for the life of
// the process; leak checking would report them at exit.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libgallium\nleak:swrast_dri.so\nleak:libLLVM\nleak:libX11\n";
}

namespace {

constexpr const char* kTitle = "Real input";
// How long an event may take to arrive: a deadline for a machine under load
// (the sanitizers, other tests beside), not a measure of speed; a wait ends as
// soon as the event is there.
constexpr auto kEvent = 30s;
constexpr auto kWindow = 60s;

class RealInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.failure().empty()) << x.failure();
        // Everything SDL opens in this process goes to the private server.
        setenv("DISPLAY", x.display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        qvtest::avoidSessionBusAutolaunch();

        window = createSdlWindow();
        sWindowCreate params;
        params.title = kTitle;
        params.width = 320;
        params.height = 240;
        ASSERT_TRUE(window->create(params)) << window->errorText();
        window->show();
        ASSERT_TRUE(waitFor([&] { return (xWindow = x.findWindow(kTitle)) != 0; }, kWindow))
            << "the window never showed";
        area = x.geometry(xWindow);
        centreX = area.x + area.width / 2;
        centreY = area.y + area.height / 2;
        x.moveTo(centreX, centreY);
        x.focus(xWindow);
        ASSERT_TRUE(waitForMessage(eWindowMessage::Activate)) << "the window never got the focus";

        keyboard = system.createDevice(eInputDevice::Keyboard);
        mouse = system.createDevice(eInputDevice::Mouse);
        for (iInputDevice* d : {keyboard.get(), mouse.get()}) {
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->setCooperativeLevel(nullptr, false), eInputResult::Ok);
            ASSERT_EQ(d->setBufferSize(kInputBufferRecords), eInputResult::Ok);
            ASSERT_EQ(d->acquire(), eInputResult::Ok);
        }
        drain();
    }

    void TearDown() override {
        keyboard.reset();
        mouse.reset();
        window.reset();
    }

    // Takes every waiting message, as the engine's loop does.
    void pump() {
        sWindowMessage message;
        while (window->peekMessage(message)) messages.push_back(message);
    }

    bool waitForMessage(eWindowMessage type) {
        return waitFor(
            [&] {
                pump();
                for (const sWindowMessage& m : messages)
                    if (m.type == type) return true;
                return false;
            },
            kEvent);
    }

    std::vector<sInputRecord> take(iInputDevice& d) {
        std::vector<sInputRecord> out(kInputBufferRecords);
        std::uint32_t count = kInputBufferRecords;
        lastResult = d.getDeviceData(out.data(), count);
        out.resize(count);
        return out;
    }

    // Pumps until the device's records include one at `offset` with `data`
    // (any data when `anyData`); every record taken meanwhile is kept.
    bool waitForRecord(iInputDevice& d, std::uint32_t offset, std::uint32_t data, bool anyData = false) {
        return waitFor(
            [&] {
                pump();
                for (const sInputRecord& r : take(d)) records.push_back(r);
                for (const sInputRecord& r : records)
                    if (r.offset == offset && (anyData || r.data == data)) return true;
                return false;
            },
            kEvent);
    }

    void drain() {
        // Let what the set-up caused arrive, then forget it.
        waitFor([] { return false; }, 200ms);
        pump();
        take(*keyboard);
        take(*mouse);
        messages.clear();
        records.clear();
    }

    [[nodiscard]] std::int32_t sum(std::uint32_t offset) const {
        std::int32_t total = 0;
        for (const sInputRecord& r : records)
            if (r.offset == offset) total += static_cast<std::int32_t>(r.data);
        return total;
    }

    qvtest::XSession x;
    std::unique_ptr<iWindow> window;
    unsigned long xWindow = 0;
    qvtest::sScreenRect area;
    int centreX = 0, centreY = 0;
    cSdlInputSystem system;
    std::unique_ptr<iInputDevice> keyboard, mouse;
    std::vector<sWindowMessage> messages;
    std::vector<sInputRecord> records;
    eInputResult lastResult = eInputResult::Ok;
};

}  // namespace

TEST_F(RealInput, KeyPressAndReleaseReachTheKeyboardAndTheWindow) {
    x.key("a", true);
    ASSERT_TRUE(waitForRecord(*keyboard, dik::A, 0x80)) << "no key-down record";
    sKeyboardState state;
    ASSERT_EQ(keyboard->getState(state), eInputResult::Ok);
    EXPECT_EQ(state.keys[dik::A], 0x80);
    x.key("a", false);
    ASSERT_TRUE(waitForRecord(*keyboard, dik::A, 0)) << "no key-up record";
    ASSERT_EQ(keyboard->getState(state), eInputResult::Ok);
    EXPECT_EQ(state.keys[dik::A], 0);

    // Space and Escape, as the menus use them.
    x.tap("space");
    EXPECT_TRUE(waitForRecord(*keyboard, dik::Space, 0));
    x.tap("Escape");
    EXPECT_TRUE(waitForRecord(*keyboard, dik::Escape, 0));
    // The window's own key message comes with it.
    bool keyDown = false;
    for (const sWindowMessage& m : messages) keyDown |= m.type == eWindowMessage::KeyDown && m.key == 'A';
    EXPECT_TRUE(keyDown);
}

TEST_F(RealInput, MouseButtonsReachTheMouse) {
    struct Case {
        int xButton;
        std::uint32_t offset;
    };
    const Case cases[] = {{1, mouseOffset::Button0}, {3, mouseOffset::Button0 + 1}, {2, mouseOffset::Button0 + 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xButton);
        records.clear();
        x.button(c.xButton, true);
        ASSERT_TRUE(waitForRecord(*mouse, c.offset, 0x80));
        sMouseState state;
        ASSERT_EQ(mouse->getState(state), eInputResult::Ok);
        EXPECT_EQ(state.buttons[c.offset - mouseOffset::Button0], 0x80);
        x.button(c.xButton, false);
        ASSERT_TRUE(waitForRecord(*mouse, c.offset, 0));
    }
}

TEST_F(RealInput, MotionReachesTheMouseAndTheWindow) {
    x.moveTo(centreX + 30, centreY + 20);
    ASSERT_TRUE(waitFor(
        [&] {
            pump();
            for (const sInputRecord& r : take(*mouse)) records.push_back(r);
            return sum(mouseOffset::X) == 30 && sum(mouseOffset::Y) == 20;
        },
        kEvent))
        << "x " << sum(mouseOffset::X) << " y " << sum(mouseOffset::Y);
    x.moveTo(centreX - 10, centreY);
    ASSERT_TRUE(waitFor(
        [&] {
            pump();
            for (const sInputRecord& r : take(*mouse)) records.push_back(r);
            return sum(mouseOffset::X) == -10 && sum(mouseOffset::Y) == 0;
        },
        kEvent))
        << "x " << sum(mouseOffset::X) << " y " << sum(mouseOffset::Y);
    // The window reports where the pointer is, in client coordinates.
    ASSERT_FALSE(messages.empty());
    bool seen = false;
    for (const sWindowMessage& m : messages)
        seen |= m.type == eWindowMessage::MouseMove && m.x == area.width / 2 - 10 && m.y == area.height / 2;
    EXPECT_TRUE(seen);
}

TEST_F(RealInput, WheelReachesTheMouse) {
    x.wheel(1);
    ASSERT_TRUE(waitForRecord(*mouse, mouseOffset::Z, 120));
    records.clear();
    x.wheel(-2);
    ASSERT_TRUE(waitFor(
        [&] {
            pump();
            for (const sInputRecord& r : take(*mouse)) records.push_back(r);
            return sum(mouseOffset::Z) == -240;
        },
        kEvent))
        << sum(mouseOffset::Z);
    // The wheel's buttons are no buttons of the mouse.
    for (const sInputRecord& r : records) EXPECT_EQ(r.offset, mouseOffset::Z);
}

TEST_F(RealInput, TypedCharactersReachTheWindow) {
    x.type("Hi 5");
    x.tap("BackSpace");
    x.tap("Return");
    const std::u16string expected = u"Hi 5\b\r";
    std::u16string typed;
    ASSERT_TRUE(waitFor(
        [&] {
            pump();
            typed.clear();
            for (const sWindowMessage& m : messages)
                if (m.type == eWindowMessage::Char) typed += m.unit;
            return typed.size() >= expected.size();
        },
        kEvent));
    EXPECT_EQ(typed, expected);
    // The same keys reach the keyboard device too.
    EXPECT_TRUE(waitForRecord(*keyboard, dik::H, 0));
    EXPECT_TRUE(waitForRecord(*keyboard, dik::Return, 0));
}

TEST_F(RealInput, FocusLostReleasesTheDevicesAndRegainedLetsThemBackIn) {
    x.focus(0);  // another window takes the keyboard
    ASSERT_TRUE(waitForMessage(eWindowMessage::Deactivate));
    take(*keyboard);
    EXPECT_EQ(lastResult, eInputResult::InputLost);
    take(*keyboard);
    EXPECT_EQ(lastResult, eInputResult::NotAcquired);
    EXPECT_EQ(keyboard->acquire(), eInputResult::Failed) << "acquired without the focus";
    EXPECT_EQ(mouse->acquire(), eInputResult::Failed);
    // What is typed elsewhere is not ours.
    x.tap("b");

    messages.clear();
    x.dropFocusWindow();
    x.focus(xWindow);
    ASSERT_TRUE(waitForMessage(eWindowMessage::Activate));
    ASSERT_EQ(keyboard->acquire(), eInputResult::Ok);
    ASSERT_EQ(mouse->acquire(), eInputResult::Ok);
    pump();
    for (const sInputRecord& r : take(*keyboard)) EXPECT_NE(r.offset, dik::B);
    x.tap("c");
    EXPECT_TRUE(waitForRecord(*keyboard, dik::C, 0));
    x.button(1, true);
    x.button(1, false);
    EXPECT_TRUE(waitForRecord(*mouse, mouseOffset::Button0, 0));
}

// Where the window says the pointer is, after absolute jumps (as tablets,
// touch screens and remote desktops move it): into the window from outside,
// within it, and out of it again. The frame driver's cursor comes from here.
TEST_F(RealInput, TheCursorPositionFollowsAbsoluteJumpsIntoWithinAndOutOfTheWindow) {
    const int outX = area.x + area.width + 30 < x.width() ? area.width + 30 : -30;
    struct Jump {
        const char* what;
        int x, y;  // client coordinates
    };
    const Jump jumps[] = {
        {"out of the window", outX, 15},        {"into the window", 10, 20}, {"within it", 200, 100},
        {"out again", outX, area.height - 5},   {"back in", 300, 230},
    };
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.what);
        x.moveTo(area.x + j.x, area.y + j.y);
        sPoint seen;
        EXPECT_TRUE(waitFor(
            [&] {
                pump();
                seen = window->cursorPosition();
                return seen.x == j.x && seen.y == j.y;
            },
            kEvent))
            << "at " << seen.x << "," << seen.y;
        // Still there a moment later: no older report overtakes it.
        pump();
        seen = window->cursorPosition();
        EXPECT_EQ(seen.x, j.x);
        EXPECT_EQ(seen.y, j.y);
    }
}
