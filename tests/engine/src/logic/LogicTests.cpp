// The frame driver over test views: the order of one frame, the paused and
// inactive frames, fades that freeze the scene, deferred deletion, and what
// each kind of control hands the renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Control.h"
#include "Ui/Scavenger.h"
#include "Ui/View.h"
#include "EngineTestSupport.h"
#include "network/SockTransition.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// Probes, the test transport, the callback and the recording renderer append to this one log, so a
// test can compare the order of steps that different parts of a frame take. SetUp empties it,
// which also drops what the previous test's destructors noted.
std::vector<std::string> g_events;
// Number of the frame being run. frame() raises it before the driver starts, so hooks see 1 during
// the first frame and can act in one chosen frame.
int g_frame = 0;

void note(const std::string& event) { g_events.push_back(event); }

// A view that notes its steps and may act inside its own process.
template <class Base>
class ProbeOf : public Base {
public:
    explicit ProbeOf(std::string name, cView* parent = nullptr) : Base(parent), m_name(std::move(name)) {}
    // Noting the destructor puts the moment of deletion into the log, so tests can place it
    // relative to drawing.
    ~ProbeOf() override { note("~" + m_name); }

    void process() override {
        note(m_name + ".process");
        // Only the first call is recorded; -1 means the view has not had its turn yet.
        if (firstProcess < 0) firstProcess = g_frame;
        ++processed;
        // The hook runs last, after the log entry and the counter. A hook that throws therefore
        // leaves a processed count behind, which FailingFrameCarriesItsTrace relies on.
        if (onProcess) onProcess(this);
    }
    // Counted apart from process(), because a view can be enabled for either pass or for both.
    void absoluteProcess() override {
        note(m_name + ".absolute");
        if (firstAbsolute < 0) firstAbsolute = g_frame;
        ++absoluteProcessed;
    }

    std::function<void(ProbeOf*)> onProcess;
    int processed = 0;
    int absoluteProcessed = 0;
    int firstProcess = -1;
    int firstAbsolute = -1;

private:
    std::string m_name;
};
using Probe = ProbeOf<cView>;
using ProbeControl = ProbeOf<cControl>;

class TestTransport : public cSockTransition {
public:
    // Constructing the object is enough for the driver to call it; no test hands it to cLogic.
    void process() override { note("net"); }
};

// A particle-effect control: view type 5.
class TestEffect : public cControl, public iPyroControl {
public:
    using cControl::cControl;
    [[nodiscard]] Int getType() const override { return 5; }
    iPyroControl* asPyroControl() override { return this; }
    // Follows the public field, so one class serves as both the idle and the running effect.
    Bool isActive() const override { return active; }
    sPyroData& getPyroData() override { return data; }
    bool active = false;
    sPyroData data;
};

class TestMesh : public iResource {
public:
    TestMesh() : iResource("mesh") {}
    // The type marks this as a mesh; the resource holds no geometry, as the recording renderer
    // notes only the call.
    [[nodiscard]] Int getType() const override { return RESOURCE_MESH; }
};

void noteCallback() { note("callback"); }

class LogicTest : public ::testing::Test {
protected:
    // The window and clock are installed before the timer and the driver are built. Both are moved
    // into the platform layer, so raw pointers are taken first to let tests steer them later.
    void SetUp() override {
        g_events.clear();
        g_frame = 0;
        auto window = std::make_unique<platform::cFakeWindow>();
        m_window = window.get();
        platform::setWindow(std::move(window));
        auto clock = std::make_unique<platform::cManualClock>(5000);
        m_clock = clock.get();
        platform::setClock(std::move(clock));
        m_timer = std::make_unique<cTimer>();
        m_graphics = std::make_unique<qvtest::RecordingGraphics>(&g_events);
        m_logic = std::make_unique<cLogic>();
    }
    void TearDown() override {
        // Views go first, while the driver, renderer and timer still exist. The queue is emptied
        // next, for views a test discarded and released but never ran a frame to delete.
        m_roots.clear();
        cScavenger::freeAll();
        while (!cSleepingTask::getTasks().empty()) delete *cSleepingTask::getTasks().begin();
        // This container is shared by all views, so an entry left by an unfinished fade would hold
        // back the updates of the next test.
        UI::getTransparenty().clear();
        m_logic.reset();
        m_graphics.reset();
        m_timer.reset();
        platform::setClock(nullptr);
        platform::setWindow(nullptr);
        clearErrorTrace();
    }

    // A root view owned by the test, shown and enabled unless told.
    template <class T>
    T* adopt(T* view, bool shown = true, bool enabled = true) {
        // Ownership is taken before the view is shown or enabled, so the view is already covered
        // if either call throws.
        m_roots.emplace_back(view);
        if (shown) view->show();
        if (enabled) view->enable();
        return view;
    }
    // Works for types built from a name alone, which leaves the parent null; plain controls go
    // through adopt() instead.
    template <class T = Probe>
    T* make(const std::string& name, bool shown = true, bool enabled = true) {
        return adopt(new T(name), shown, enabled);
    }

    // One frame; `draw` forces or withholds the timer's draw tick.
    void frame(int draw = -1) {
        ++g_frame;
        // The default -1 leaves the timer's own choice in place, 0 withholds the draw and any
        // other value forces it.
        if (draw >= 0) m_timer->setDrawTick(draw != 0);
        note("frame " + std::to_string(g_frame));
        m_logic->process();
    }
    // The events of the last frame, without its marker.
    [[nodiscard]] std::vector<std::string> lastFrame() const {
        const std::string marker = "frame " + std::to_string(g_frame);
        auto it = std::find(g_events.begin(), g_events.end(), marker);
        // Takes everything after the marker up to the end of the log. Without a marker the result
        // is empty, as stepping past end() would be undefined.
        return it == g_events.end() ? std::vector<std::string>() : std::vector<std::string>(it + 1, g_events.end());
    }
    // Removes a root from the test's ownership (it is discarded instead).
    void release(cView* view) {
        // unique_ptr::release gives up the pointer without deleting and leaves an empty slot. Call
        // it with every discard of a root; otherwise the scavenger and m_roots would both delete
        // the view.
        for (auto& root : m_roots)
            if (root.get() == view) static_cast<void>(root.release());
    }

    // Borrowed pointers: the platform layer owns both objects until TearDown replaces them with
    // null.
    platform::cFakeWindow* m_window = nullptr;
    platform::cManualClock* m_clock = nullptr;
    qvtest::FakeResources m_resources;
    std::unique_ptr<cTimer> m_timer;
    std::unique_ptr<qvtest::RecordingGraphics> m_graphics;
    std::unique_ptr<cLogic> m_logic;
    std::vector<std::unique_ptr<cView>> m_roots;
};

// One control enabled for both update passes discards itself in its process step. The expected
// list shows that it is still drawn in that frame and deleted only after "end".
TEST_F(LogicTest, OneFrameInOrder) {
    TestTransport transport;
    m_logic->setProcessCallback(noteCallback);
    auto* c = make<ProbeControl>("c");
    c->absoluteEnable();
    c->onProcess = [this](ProbeControl* self) {
        discard(self, "test");
        release(self);
    };
    frame(1);
    EXPECT_EQ(lastFrame(),
              (std::vector<std::string>{"net", "c.absolute", "c.process", "callback", "begin", "sprite", "end", "~c"}));
}

// Three ways of enabling during frame 2 are tried: from the normal pass, for the absolute pass,
// and from the callback after the passes. Each view must wait until frame 3.
TEST_F(LogicTest, EnabledInOneFrameIsFirstProcessedInTheNext) {
    auto* late = make("late", true, false);
    auto* lateAbsolute = make("lateAbsolute", true, false);
    auto* fromCallback = make("fromCallback", true, false);
    auto* starter = make("starter");
    starter->onProcess = [&](Probe*) {
        if (g_frame != 2) return;
        late->enable();
        lateAbsolute->absoluteEnable();
    };
    // A static can be used without a capture, so the lambda below converts to a plain function
    // pointer. It is assigned separately because an initialiser would run only once.
    static Probe* s_fromCallback;
    s_fromCallback = fromCallback;
    m_logic->setProcessCallback([] {
        if (g_frame == 2) s_fromCallback->enable();
    });
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(starter->firstProcess, 1);
    EXPECT_EQ(late->firstProcess, 3);
    EXPECT_EQ(lateAbsolute->firstAbsolute, 3);
    EXPECT_EQ(fromCallback->firstProcess, 3);
    // Frames 3 and 4 of the four that ran.
    EXPECT_EQ(late->processed, 2);
}

TEST_F(LogicTest, FadingRootHoldsEveryUpdatePass) {
    auto* plain = make("plain");
    // Neither shown nor enabled for the normal pass, so only its absolute counter can rise.
    auto* absolute = make("absolute", false, false);
    absolute->absoluteEnable();
    auto* fading = make("fading", false, true);
    fading->setTransparencySpeed(120);  // 0.6 per 5 ms frame: ends in the second fade step
    fading->showTransparently();

    frame();
    // Counters never go below zero, so a zero sum proves that each one is zero.
    EXPECT_EQ(plain->processed + absolute->absoluteProcessed + fading->processed, 0);
    EXPECT_FLOAT_EQ(fading->getTransparency(), 0.6f);
    EXPECT_EQ(UI::getTransparenty().count(fading), 1u);

    frame();  // the fade ends in this frame's fading step
    // The second step takes 0.6 past the full value and ends the fade, yet the update passes are
    // still skipped in this frame.
    EXPECT_EQ(plain->processed + absolute->absoluteProcessed, 0);
    EXPECT_EQ(fading->getFadeState(), 0);
    EXPECT_TRUE(UI::getTransparenty().empty());

    frame();
    EXPECT_EQ(plain->processed, 1);
    EXPECT_EQ(absolute->absoluteProcessed, 1);
    EXPECT_EQ(fading->processed, 1);
}

TEST_F(LogicTest, FadesAndTasksStopWhilePaused) {
    auto* view = make("view");
    auto* fading = make("fading", false, true);
    fading->showTransparently();
    // Static so that the captureless task function can reach it, and reset by hand because it
    // outlives a repeated run of the test.
    static int s_fired;
    s_fired = 0;
    // With a delay of 0 the task is due at once, so only the pause can hold it back. Tasks enter a
    // shared list on construction; TearDown deletes those that never fired.
    new cSleepingTask(
        0, [](void*) { ++s_fired; }, nullptr);
    m_logic->setProcessCallback(noteCallback);
    m_logic->setPause(true);
    EXPECT_TRUE(m_logic->isHalted());

    const Float time = m_timer->getTime();
    for (int i = 0; i < 3; ++i) frame(1);
    // Time and drawing go on; nothing of the game moves.
    EXPECT_GT(m_timer->getTime(), time);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "begin"), 3);
    EXPECT_EQ(view->processed, 0);
    EXPECT_FLOAT_EQ(fading->getTransparency(), 0);
    EXPECT_EQ(s_fired, 0);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "callback"), 0);

    m_logic->setPause(false);
    frame();
    // The held task fires exactly once in the first unpaused frame and leaves the list, and the
    // fade takes its first step.
    EXPECT_EQ(s_fired, 1);
    EXPECT_TRUE(cSleepingTask::getTasks().empty());
    EXPECT_GT(fading->getTransparency(), 0);
}

TEST_F(LogicTest, InactiveFramesOnlyDelete) {
    TestTransport transport;
    auto* view = make("view");
    auto* doomed = make("doomed");
    m_logic->setProcessCallback(noteCallback);
    // Stays in the list through the inactive frame, which shows that tasks are not run; TearDown
    // removes it.
    new cSleepingTask(0, nullptr, nullptr);
    m_logic->setInactive(true);
    discard(doomed, "test");
    release(doomed);

    const Float time = m_timer->getTime();
    // Remembered to show that an inactive frame does not wait in the timer either.
    const std::size_t sleeps = m_clock->sleeps().size();
    m_clock->advance(10000);  // ten seconds minimised
    frame(1);
    // A draw tick was forced, yet nothing is drawn and the callback stays silent. The network step
    // and the deferred deletion still run.
    EXPECT_EQ(lastFrame(), (std::vector<std::string>{"net", "~doomed"}));
    EXPECT_FLOAT_EQ(m_timer->getTime(), time);
    EXPECT_EQ(m_clock->sleeps().size(), sleeps);
    EXPECT_EQ(cSleepingTask::getTasks().size(), 1u);
    EXPECT_EQ(view->processed, 0);

    // Back from the task bar: the first step is clamped to 1 / MinFps.
    m_logic->setInactive(false);
    frame();
    // The clock jumped by ten seconds, but the game is handed only about 0.067 s, so nothing leaps
    // ahead on return.
    EXPECT_FLOAT_EQ(m_timer->getDt(), 1.0f / 15);
    EXPECT_EQ(view->processed, 1);
}

// Here another view does the discarding while the pass is running, unlike the control in
// OneFrameInOrder that discards itself.
TEST_F(LogicTest, DeferredDeletionHappensAfterTheDraw) {
    auto* control = make<ProbeControl>("control");
    auto* watcher = make("watcher");
    watcher->onProcess = [&](Probe*) {
        if (g_frame != 1) return;
        // Discarded while the pass runs: still processed (if its turn
        // comes), still drawn in this frame, deleted at its end.
        discard(control, "test");
        release(control);
    };
    frame(1);
    const auto events = lastFrame();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "~control");
    EXPECT_NE(std::find(events.begin(), events.end(), "sprite"), events.end());
    EXPECT_TRUE(cScavenger::getQueue().empty());
}

TEST_F(LogicTest, UpdatesPerSecondCountOnlyUnpausedPasses) {
    // 5 ms frames: the first measurement comes after more than 0.2 s.
    for (int i = 0; i < 30; ++i) frame();
    // 30 frames of 5 ms make 0.15 s, too short for a first measurement, so the value is still
    // zero.
    EXPECT_FLOAT_EQ(m_logic->m_updatesPerSecond, 0);
    for (int i = 0; i < 70; ++i) frame();
    // After 100 frames, or 0.5 s, a measurement exists: one pass per 5 ms is 200 a second.
    EXPECT_NEAR(m_logic->m_updatesPerSecond, 200, 10);
    m_logic->setPause(true);
    for (int i = 0; i < 100; ++i) frame();
    // Another 0.5 s passes with the driver running but no update pass, so the rate falls to zero.
    EXPECT_FLOAT_EQ(m_logic->m_updatesPerSecond, 0);
}

TEST_F(LogicTest, DrawsOnlyOnTheTimersTick) {
    for (int i = 0; i < 400; ++i) frame();
    const auto draws = std::count(g_events.begin(), g_events.end(), "begin");
    // 2 s at 200 frames per second, about 60 draws a second.
    EXPECT_GT(draws, 100);
    // About 120 draws are expected from 400 frames; the margin allows for ticks that fall between
    // frames.
    EXPECT_LT(draws, 140);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "end"), draws);
}

// Depths rise in the order of creation, so the log can be read control by control. The inactive
// effect and the hidden control at the end must leave no record.
TEST_F(LogicTest, EachKindOfControlHandsTheRendererItsRecords) {
    auto* plain = adopt(new cControl(nullptr));
    plain->setRenderType(0x400);
    plain->setAlphaRef(7);
    plain->setPicture("pictures/plain.png");
    plain->setPositionXY(10, 10);
    plain->setDeep(1);
    auto* twice = adopt(new cControl(nullptr));
    twice->setDoubleAnimRender(true);
    twice->setDeep(2);
    auto* multi = adopt(new cControl(nullptr));
    multi->setMultiSprites(true);
    multi->setDeep(3);
    TestMesh mesh;
    auto* meshed = adopt(new cControl(nullptr));
    meshed->setMesh(&mesh);
    meshed->setRenderType(3);
    meshed->setAlphaRef(9);
    meshed->setDeep(4);
    auto* idle = adopt(new TestEffect(nullptr));
    idle->setDeep(5);
    auto* effect = adopt(new TestEffect(nullptr));
    effect->active = true;
    effect->data.m_x = 42;
    effect->setDeep(6);
    adopt(new cControl(nullptr), false);

    frame(1);
    // Plain gives the first sprite; twice and multi give the other three between them. The unit
    // record carries the render type and alpha reference set on the meshed control, the pyro
    // record the effect's m_x.
    EXPECT_EQ(lastFrame(), (std::vector<std::string>{"begin", "sprite", "sprite", "sprite", "sprite", "unit 3 9",
                                                     "pyro 42", "end"}));
    ASSERT_EQ(m_graphics->sprites.size(), 4u);
    EXPECT_EQ(m_graphics->sprites[0].texture, plain->getTexture());
    // Rules out that the comparison above passed because both textures were null.
    EXPECT_NE(m_graphics->sprites[0].texture, nullptr);
    EXPECT_EQ(m_graphics->sprites[0].renderType, 0x400u);
    EXPECT_EQ(m_graphics->sprites[0].alphaRef, 7);
    EXPECT_EQ(m_graphics->sprites[1].texture, nullptr);
    // The mesh is a local that dies when this body ends, while the control lives until TearDown,
    // so the pointer must be cleared first.
    meshed->setMesh(nullptr);
}

TEST_F(LogicTest, NoRendererDrawsNothing) {
    adopt(new cControl(nullptr));
    // Destroyed while the driver lives on. The frame below still has its draw tick forced, and
    // must finish without logging anything.
    m_graphics.reset();
    frame(1);
    EXPECT_EQ(lastFrame(), std::vector<std::string>{});
}

TEST_F(LogicTest, CursorComesInVirtualCoordinates) {
    m_window->setPosition({300, 200});
    m_window->setCursorPosition({40, 30});
    // The renderer's client rectangle starts at (100, 50); it doubles pixels.
    frame();
    // Window position plus client cursor gives the screen position; less the rectangle's origin,
    // times two, that is 480 here and 360 for y.
    EXPECT_FLOAT_EQ(m_logic->getCursorPosition().x, (300 + 40 - 100) * 2);
    EXPECT_FLOAT_EQ(m_logic->getCursorPosition().y, (200 + 30 - 50) * 2);

    // Without a renderer: client pixels.
    m_graphics.reset();
    frame();
    EXPECT_FLOAT_EQ(m_logic->getCursorPosition().x, 40);
    EXPECT_FLOAT_EQ(m_logic->getCursorPosition().y, 30);
}

TEST_F(LogicTest, ExitAsksTheWindowToClose) {
    m_logic->exit();
    platform::sWindowMessage message;
    // Exit itself closes nothing; the request waits in the window's message queue. The assertion
    // stops the test before an unfilled message is read.
    ASSERT_TRUE(m_window->peekMessage(message));
    EXPECT_EQ(message.type, platform::eWindowMessage::Close);
}

TEST_F(LogicTest, FailingFrameCarriesItsTrace) {
    auto* view = make("view");
    view->onProcess = [](Probe*) { throw String("broken view"); };
    try {
        frame();
        FAIL() << "no error";
    } catch (const String& e) {
        // rfind with start position 0 matches only at the beginning, so the original text must
        // come first and the trace lines after it.
        EXPECT_EQ(e.rfind("broken view\n", 0), 0u) << e;
        EXPECT_NE(e.find("\nvoid cLogic::process()"), String::npos) << e;
    }
    // The pass closed its bracket: the next frame runs normally.
    view->onProcess = nullptr;
    frame();
    EXPECT_EQ(view->processed, 2);
}

}  // namespace
