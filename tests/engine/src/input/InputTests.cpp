#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Ui/View.h"
#include "input/Input.h"
#include "platform/input/DikCodes.h"
#include "platform/input/FakeInput.h"
#include "platform/registry/Registry.h"
#include "system/ErrorTrace.h"
#include "system/FrameDriver.h"

using namespace Engine;
using platform::eInputDevice;

namespace {

// Every handler writes one line here: what it got, and the view it was bound
// with.
std::vector<std::string> g_events;

// A view that names itself in the event lines.
class Tag : public cView {
public:
    explicit Tag(std::string name) : cView(nullptr), m_name(std::move(name)) {}
    std::string m_name;
};

std::string nameOf(void* instance) { return instance ? static_cast<Tag*>(instance)->m_name : "null"; }

void onControl(void* instance) { g_events.push_back(nameOf(instance)); }
void onOtherControl(void* instance) { g_events.push_back("other:" + nameOf(instance)); }
void onChar(char16_t chr, void* instance) {
    g_events.push_back("char " + std::to_string(static_cast<int>(chr)) + " " + nameOf(instance));
}
void onKey(UInt key, void* instance) { g_events.push_back("key " + std::to_string(key) + " " + nameOf(instance)); }
void onMouse(eControl control, Int value, void* instance) {
    g_events.push_back("mouse " + std::to_string(control) + " " + std::to_string(value) + " " + nameOf(instance));
}
void onJoystick(eControl control, Int value, void* instance) {
    g_events.push_back("joy " + std::to_string(control) + " " + std::to_string(value) + " " + nameOf(instance));
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        auto fake = std::make_unique<platform::cFakeInputSystem>();
        m_fake = fake.get();
        platform::setInputSystem(std::move(fake));
    }
    void TearDown() override {
        m_input.reset();
        m_tags.clear();
        platform::setInputSystem(nullptr);
        platform::setRegistry(nullptr);
        clearErrorTrace();
        g_events.clear();
    }

    // Builds the input manager and lets the window give it the devices.
    cInput& start() {
        m_input = std::make_unique<cInput>(m_context);
        m_input->acquireDevices();
        return *m_input;
    }

    // A view named after the code, bound to it; the events then read the code.
    void bindNamed(eControl code) {
        m_tags.push_back(std::make_unique<Tag>(std::to_string(code)));
        m_input->bind(code, onControl, m_tags.back().get());
    }

    std::vector<std::string> frame() {
        g_events.clear();
        m_input->process();
        return g_events;
    }

    platform::cFakeInputSystem* m_fake = nullptr;
    sContext m_context;
    std::unique_ptr<cInput> m_input;
    std::vector<std::unique_ptr<Tag>> m_tags;
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(InputTest, KeyPressedAndReleasedInOneFrameGivesBothEventsInOrder) {
    start();
    for (eControl code : {eControl(platform::dik::A), eControl(platform::dik::A + 256), CONTROL_ANY}) bindNamed(code);
    m_fake->key(platform::dik::A, true);
    m_fake->key(platform::dik::A, false);
    EXPECT_EQ(frame(), (Events{"286", "1100", "30", "1100"}));
    EXPECT_EQ(frame(), Events{});
}

TEST_F(InputTest, MouseClickFollowsTheButtonSwapSetting) {
    struct Case {
        std::optional<std::string> swap;  // the registry value, none: key missing
        Events expected;
    };
    const Case cases[] = {
        {std::nullopt, {"520", "1100", "512", "1100"}},
        {"0", {"520", "1100", "512", "1100"}},
        {"1", {"521", "1100", "513", "1100"}},
        {"10", {"520", "1100", "512", "1100"}},  // longer than one character: off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swap.value_or("(no key)"));
        auto store = std::make_unique<platform::cMemoryRegistry>();
        if (c.swap) store->setValue(platform::kMouseSettingsKey, platform::kSwapMouseButtonsValue, *c.swap);
        platform::setRegistry(std::move(store));
        m_input.reset();
        m_tags.clear();
        start();
        for (eControl code : {512u, 513u, 520u, 521u, CONTROL_ANY}) bindNamed(code);
        m_fake->mouseButton(0, true);
        m_fake->mouseButton(0, false);
        EXPECT_EQ(frame(), c.expected);
    }
}

TEST_F(InputTest, SwapSettingIsReadAgainOnEveryFrameWithMouseRecords) {
    auto store = std::make_unique<platform::cMemoryRegistry>();
    platform::cMemoryRegistry* registry = store.get();
    registry->setValue(platform::kMouseSettingsKey, platform::kSwapMouseButtonsValue, "0");
    platform::setRegistry(std::move(store));
    start();
    for (eControl code : {520u, 521u}) bindNamed(code);
    m_fake->mouseButton(1, true);
    EXPECT_EQ(frame(), Events{"521"});
    registry->setValue(platform::kMouseSettingsKey, platform::kSwapMouseButtonsValue, "1");
    m_fake->mouseButton(1, true);
    EXPECT_EQ(frame(), Events{"520"});
}

TEST_F(InputTest, SimulatedClickGivesPressThenReleaseWithoutAnyCodeEvenWithoutMouse) {
    m_fake->setAvailable(eInputDevice::Mouse, false);
    start();
    for (eControl code : {512u, 520u, CONTROL_ANY}) bindNamed(code);
    m_input->clickCursor();
    EXPECT_EQ(frame(), (Events{"520", "512"}));
    EXPECT_EQ(frame(), Events{});  // the request lasts one frame
}

TEST_F(InputTest, QueuesKeepTheFirst1024EntriesInArrivalOrder) {
    start();
    Tag view("v");
    m_input->bindKeyboard(onChar, &view);
    m_input->bindKey(onKey, nullptr);
    for (int i = 0; i < 1025; ++i) {
        m_input->insertChar(static_cast<char16_t>(u'a' + i % 26));
        m_input->insertKey(static_cast<UInt>(i));
    }
    const Events events = frame();
    ASSERT_EQ(events.size(), 2048u);
    EXPECT_EQ(events[0], "char 97 v");
    EXPECT_EQ(events[1023], "char " + std::to_string(u'a' + 1023 % 26) + " v");
    EXPECT_EQ(events[1024], "key 0 null");
    EXPECT_EQ(events[2047], "key 1023 null");
    EXPECT_EQ(frame(), Events{});  // the 1025th entries were dropped, not kept for later
}

TEST_F(InputTest, HandlerPairsAreBoundOnce) {
    start();
    Tag first("first"), second("second");
    // Twice bound, once unbound: gone.
    m_input->bind(CONTROL_MOUSE_LEFT_PRESSED, onControl, &first);
    m_input->bind(CONTROL_MOUSE_LEFT_PRESSED, onControl, &first);
    m_input->unbind(CONTROL_MOUSE_LEFT_PRESSED, ControlHandler{onControl, &first});
    // The same handler with two views: called for each.
    m_input->bind(CONTROL_MOUSE_LEFT_RELEASED, onControl, &first);
    m_input->bind(CONTROL_MOUSE_LEFT_RELEASED, onControl, &second);
    // Null handlers and codes outside 0..1100 change nothing.
    m_input->bind(CONTROL_MOUSE_LEFT_RELEASED, nullptr, &first);
    m_input->unbind(CONTROL_MOUSE_LEFT_RELEASED, ControlHandler{nullptr, &first});
    m_input->bind(CONTROL_COUNT, onControl, &first);
    m_input->bind(5000, onControl, &first);
    m_input->unbind(0xFFFFFFFFu, ControlHandler{onControl, &first});
    m_input->unbindControl(CONTROL_COUNT);
    m_input->clickCursor();
    Events events = frame();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (Events{"first", "second"}));

    m_input->unbindControl(CONTROL_MOUSE_LEFT_RELEASED);
    m_input->clickCursor();
    EXPECT_EQ(frame(), Events{});
}

// The handlers of one code run in the order they were bound, whatever the
// views' addresses: of two controls under the cursor, the same one acts
// first on a press in every run.
TEST_F(InputTest, HandlersOfOneCodeRunInTheOrderTheyWereBound) {
    start();
    // Side by side in one array: the addresses rise with the index, the
    // bindings go from the last to the first.
    std::optional<Tag> tags[3];
    for (size_t i = 0; i < 3; ++i) tags[i].emplace("tag" + std::to_string(i));
    ASSERT_LT(static_cast<void*>(&*tags[0]), static_cast<void*>(&*tags[2]));
    for (size_t i = 3; i-- > 0;) m_input->bind(CONTROL_MOUSE_LEFT_PRESSED, onControl, &*tags[i]);
    m_input->clickCursor();
    EXPECT_EQ(frame(), (Events{"tag2", "tag1", "tag0"}));
}

TEST_F(InputTest, HandlerOfADestroyedViewIsSkipped) {
    start();
    auto gone = std::make_unique<Tag>("gone");
    m_input->bind(CONTROL_MOUSE_LEFT_PRESSED, onControl, gone.get());
    m_input->bind(CONTROL_MOUSE_LEFT_PRESSED, onOtherControl, nullptr);
    gone.reset();
    m_input->clickCursor();
    EXPECT_EQ(frame(), Events{"other:null"});
}

// A handler run earlier in the frame ends a bound view and makes another at
// its address: the handler collected for the view that ended is skipped.
TEST_F(InputTest, AHandlerOfAViewThatEndedInTheFrameSkipsAViewMadeAtItsAddress) {
    start();
    alignas(Tag) static unsigned char room[sizeof(Tag)];
    static Tag* bound = nullptr;
    bound = new (room) Tag("bound");
    auto replace = [](void*) {
        g_events.push_back("replace");
        bound->~Tag();
        bound = new (room) Tag("stranger");
    };
    m_input->bind(CONTROL_MOUSE_LEFT_PRESSED, replace, nullptr);
    m_input->bind(CONTROL_MOUSE_LEFT_RELEASED, onControl, bound);
    m_input->clickCursor();
    EXPECT_EQ(frame(), Events{"replace"});
    m_input->unbindAll();
    bound->~Tag();
    bound = nullptr;
}

TEST_F(InputTest, HandlersMayRebindWhileTheyRun) {
    start();
    static cInput* input = nullptr;
    input = m_input.get();
    // Unbinds every control handler, including the ones still to run.
    auto unbindAll = [](void*) {
        g_events.push_back("unbind");
        input->unbindAll();
        input->bind(CONTROL_MOUSE_LEFT_RELEASED, onControl, nullptr);
    };
    m_input->bind(CONTROL_MOUSE_LEFT_PRESSED, unbindAll, nullptr);
    bindNamed(CONTROL_MOUSE_LEFT_RELEASED);
    m_input->clickCursor();
    // The handlers of this frame were collected before the first one ran.
    EXPECT_EQ(frame(), (Events{"unbind", "512"}));
    m_input->clickCursor();
    EXPECT_EQ(frame(), Events{"null"});
    input = nullptr;
}

TEST_F(InputTest, OneFrameDeliversInTheFixedOrder) {
    start();
    for (eControl code : {eControl(platform::dik::Space + 256), 1056u, 520u, 521u, CONTROL_ANY}) bindNamed(code);
    m_input->bindKeyboard(onChar, nullptr);
    m_input->bindKey(onKey, nullptr);
    m_input->bindMouse(onMouse, nullptr);
    // Arrival order is the reverse of the delivery order.
    m_fake->mouseButton(1, true);
    m_fake->joystickButton(0, true);
    m_fake->key(platform::dik::Space, true);
    m_fake->mouseMove(3, 0);
    m_input->clickCursor();
    m_input->changeCursor();
    m_input->insertKey(0x20);
    m_input->insertChar(u' ');
    EXPECT_EQ(frame(), (Events{"char 32 null", "key 32 null", "mouse 530 0 null", "mouse 528 3 null", "313", "1100",
                               "1056", "1100", "520", "521", "1100"}));
}

TEST_F(InputTest, MouseHandlersGetOnlyTheAxesThatMoved) {
    start();
    m_input->bindMouse(onMouse, nullptr);
    Tag view("v");
    m_input->bindMouse(onMouse, &view);
    EXPECT_EQ(frame(), Events{});
    m_fake->mouseMove(5, 0);
    Events events = frame();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (Events{"mouse 528 5 null", "mouse 528 5 v"}));
    m_input->unbindMouse(onMouse, &view);
    m_fake->mouseMove(-2, 7, 120);
    EXPECT_EQ(frame(), (Events{"mouse 528 -2 null", "mouse 529 7 null", "mouse 530 120 null"}));
}

namespace {

// A frame driver whose cursor the test sets.
class CursorOnly : public iLogic {
public:
    void setPause(Bool) override {}
    Bool isPaused() override { return false; }
    void process() override {}
    void drawProcess() override {}
    const Vector2& getCursorPosition() override { return m_cursor; }
    void exit() override {}
    void setProcessCallback(void (*)()) override {}
    void setInactive(Bool) override {}
    Bool isInactive() override { return false; }
    Vector2 m_cursor;
};

}  // namespace

// A pointer that jumps (an absolute device, a warp, coming into the window)
// moves the cursor without relative motion: that is motion all the same.
TEST_F(InputTest, ACursorThatMovedWithoutRelativeMotionIsMotion) {
    struct Case {
        const char* what;
        Vector2 to;
        std::int32_t dx, dy;  // the device's own motion
        Events expected;
    };
    const Case cases[] = {
        {"a jump right and down", {130, 90}, 0, 0, {"mouse 528 30 null", "mouse 529 -10 null"}},
        {"a jump along y only", {130, 300}, 0, 0, {"mouse 529 210 null"}},
        {"less than a unit still moves", {130.25f, 300}, 0, 0, {"mouse 528 1 null"}},
        {"back by less than a unit", {130, 300}, 0, 0, {"mouse 528 -1 null"}},
        {"the device's own motion wins", {400, 500}, 2, 0, {"mouse 528 2 null"}},
        {"a resting cursor is no motion", {400, 500}, 0, 0, {}},
    };
    start();
    m_input->bindMouse(onMouse, nullptr);
    CursorOnly logic;
    logic.m_cursor = {100, 100};
    // The first read only learns where the cursor is.
    EXPECT_EQ(frame(), Events{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logic.m_cursor = c.to;
        if (c.dx || c.dy) m_fake->mouseMove(c.dx, c.dy);
        EXPECT_EQ(frame(), c.expected);
    }

    // Without the focus the mouse gives nothing, jumps included; the first
    // read after the focus came back reports where the cursor went meanwhile.
    m_fake->setFocus(false);
    logic.m_cursor = {10, 20};
    EXPECT_EQ(frame(), Events{});
    EXPECT_EQ(frame(), Events{});
    m_fake->setFocus(true);
    EXPECT_EQ(frame(), Events{});  // the device is taken back
    EXPECT_EQ(frame(), (Events{"mouse 528 -390 null", "mouse 529 -480 null"}));
}

TEST_F(InputTest, JoystickHandlersGetEveryAxisEachFrame) {
    start();
    ASSERT_TRUE(m_input->hasJoystick());
    m_input->bindJoystick(onJoystick, nullptr);
    m_fake->joystickAxis(0, -32768);
    m_fake->joystickAxis(7, 1000);
    const Events still{"joy 1088 -32768 null", "joy 1089 0 null", "joy 1090 0 null", "joy 1091 0 null",
                       "joy 1092 0 null",      "joy 1093 0 null", "joy 1094 0 null", "joy 1095 1000 null"};
    EXPECT_EQ(frame(), still);
    EXPECT_EQ(frame(), still);  // nothing moved: the same eight calls
    m_fake->joystickPov(2, 9000);
    Events withPov = still;
    withPov.push_back("joy 1098 9000 null");
    EXPECT_EQ(frame(), withPov);
    m_input->unbindJoystick(onJoystick, nullptr);
    EXPECT_EQ(frame(), Events{});
}

TEST_F(InputTest, KeyStateIsOneSnapshotPerFrame) {
    start();
    m_fake->key(platform::dik::LShift, true);
    m_input->process();
    EXPECT_TRUE(m_input->isKeyPresed(42));
    m_fake->key(platform::dik::LShift, false);
    EXPECT_TRUE(m_input->isKeyPresed(42));  // released, but this frame still sees it held
    EXPECT_FALSE(m_input->isKeyPresed(platform::dik::A));
    m_input->process();
    EXPECT_FALSE(m_input->isKeyPresed(42));
    // Codes past the 256 keys answer false.
    m_fake->key(platform::dik::A, true);
    m_input->process();
    for (eControl code : {256u + platform::dik::A, 1100u, 0xFFFFFFFFu}) EXPECT_FALSE(m_input->isKeyPresed(code));
    EXPECT_TRUE(m_input->isKeyPresed(platform::dik::A));
}

TEST_F(InputTest, LostDevicesAreAskedForAgainInsteadOfFailing) {
    start();
    bindNamed(platform::dik::Escape + 256);
    m_input->bindMouse(onMouse, nullptr);
    // The window loses the focus: every read reports lost input once, then
    // not acquired.
    m_fake->setFocus(false);
    EXPECT_NO_THROW(EXPECT_EQ(frame(), Events{}));
    EXPECT_NO_THROW(EXPECT_EQ(frame(), Events{}));
    EXPECT_FALSE(m_input->isKeyPresed(platform::dik::Escape));

    const int keyboardAcquires = m_fake->device(eInputDevice::Keyboard)->acquireCalls();
    m_fake->setFocus(true);
    // The first frame takes the devices back and uses no data.
    EXPECT_EQ(frame(), Events{});
    EXPECT_GT(m_fake->device(eInputDevice::Keyboard)->acquireCalls(), keyboardAcquires);
    m_fake->key(platform::dik::Escape, true);
    m_fake->mouseMove(1, 0);
    EXPECT_EQ(frame(), (Events{"mouse 528 1 null", "257"}));

    // A single lost read in the middle of a session: that device skips a frame.
    m_fake->forceResult(eInputDevice::Keyboard, platform::eInputCall::DeviceData, platform::eInputResult::InputLost);
    EXPECT_NO_THROW(frame());
}

TEST_F(InputTest, DevicesThatCannotBeMadeAreAbsent) {
    for (eInputDevice kind : {eInputDevice::Keyboard, eInputDevice::Mouse, eInputDevice::Joystick})
        m_fake->setAvailable(kind, false);
    start();
    EXPECT_FALSE(m_input->hasJoystick());
    m_input->bindMouse(onMouse, nullptr);
    m_input->bindJoystick(onJoystick, nullptr);
    bindNamed(CONTROL_MOUSE_LEFT_PRESSED);
    m_input->changeCursor();
    m_input->clickCursor();
    EXPECT_EQ(frame(), (Events{"mouse 530 0 null", "520"}));
    EXPECT_FALSE(m_input->isKeyPresed(platform::dik::A));
    m_input->exclusiveMouse(true);
    m_input->exclusiveJoystick(true);
    EXPECT_TRUE(m_input->acquireDevices());
    EXPECT_TRUE(m_input->unacquireDevices());
}

TEST_F(InputTest, ExclusiveMouseIsSetUpOncePerChange) {
    start();
    platform::cFakeInputDevice* mouse = m_fake->device(eInputDevice::Mouse);
    const int acquires = mouse->acquireCalls();
    m_input->exclusiveMouse(true);
    m_input->exclusiveMouse(true);
    EXPECT_TRUE(m_input->isMouseExclusive());
    EXPECT_TRUE(mouse->exclusive());
    EXPECT_TRUE(mouse->acquired());
    EXPECT_EQ(mouse->acquireCalls(), acquires + 1);
    m_input->exclusiveMouse(false);
    EXPECT_FALSE(mouse->exclusive());
    EXPECT_EQ(mouse->acquireCalls(), acquires + 2);
}

TEST_F(InputTest, DeviceSetUp) {
    start();
    for (eInputDevice kind : {eInputDevice::Keyboard, eInputDevice::Mouse, eInputDevice::Joystick}) {
        platform::cFakeInputDevice* device = m_fake->device(kind);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->bufferSize(), 1024u);
        EXPECT_FALSE(device->exclusive());
        EXPECT_TRUE(device->acquired());
    }
    EXPECT_EQ(m_fake->device(eInputDevice::Joystick)->axisMin(), -32768);
    EXPECT_EQ(m_fake->device(eInputDevice::Joystick)->axisMax(), 32768);
    EXPECT_TRUE(m_input->unacquireDevices());
    EXPECT_FALSE(m_fake->device(eInputDevice::Mouse)->acquired());
    m_fake->setFocus(false);
    EXPECT_FALSE(m_input->acquireDevices());  // no focus: refused
}

TEST_F(InputTest, HandlerErrorNamesTheCallAndTheFrame) {
    start();
    m_input->bind(
        CONTROL_MOUSE_LEFT_PRESSED, [](void*) { throw String("handler failed"); }, nullptr);
    m_input->clickCursor();
    EXPECT_FALSE(m_input->isKeyPresed(platform::dik::A));  // this frame's snapshot
    m_fake->key(platform::dik::A, true);
    try {
        m_input->process();
        FAIL() << "no error";
    } catch (const String& trace) {
        EXPECT_EQ(trace, "handler failed\nit.m_handler(it.m_instance) \"input\\InputWin\" 702\nvoid cInput::process()");
    }
    // The snapshot ended with the frame all the same.
    EXPECT_TRUE(m_input->isKeyPresed(platform::dik::A));
}

namespace {
std::vector<HCURSOR> g_shown;
HCURSOR g_systemCursor = 0;
}  // namespace

TEST_F(InputTest, CursorChangesReachTheWindowOnlyWhenTheyDiffer) {
    g_shown.clear();
    g_systemCursor = 77;
    setCursorHooks({[] { return g_systemCursor; }, [](HCURSOR c) { g_shown.push_back(c); }});
    start();
    EXPECT_EQ(m_input->getCursor(), 0u);
    m_input->setCursor(5);
    m_input->setCursor(5);
    m_input->restoreCursor();
    m_input->restoreCursor();
    EXPECT_EQ(m_input->getCursor(), 77u);
    m_input.reset();
    EXPECT_EQ(g_shown, (std::vector<HCURSOR>{5, 77, 77, 77}));  // the last one: the manager ends
    setCursorHooks({});
}

TEST(InputKeyNames, TableHoldsTheNamedCodes) {
    platform::setInputSystem(std::make_unique<platform::cFakeInputSystem>());
    sContext context;
    cInput input(context);
    EXPECT_EQ(input.getKeyNameCount(), 144u);
    const std::map<UInt, String> names = {
        {0x01, "Esc"},   {0x1C, "Enter"},       {0x26, "L"},       {0x2B, "\\"},         {0x38, "L Menu"},
        {0x46, "Scrol"}, {0x53, "NumPad ."},    {0x56, "OEM_102"}, {0x90, "Pre Vtrack"}, {0xB3, "NumPad ."},
        {0xB8, "R Alt"}, {0xED, "MediaSelect"}, {0x9D, "R Ctr"},   {0x1D, "L Ctr"},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(input.getKeyName(code), name) << code;
    EXPECT_EQ(input.getKeyNameCount(), 144u);
    // Codes without a name answer an empty text.
    for (UInt code : {0x00u, 0x54u, 0x55u, 0xFFu, 0x1000u}) EXPECT_EQ(input.getKeyName(code), "") << code;
    platform::setInputSystem(nullptr);
}
