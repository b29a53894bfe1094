// Buttons and sliders under the real frame driver: the cursor comes from the
// window's cursor through the driver, the clicks from injected mouse records
// through the input manager, the drag from the update pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Button.h"
#include "Ui/Scavenger.h"
#include "Ui/ScrollBox.h"
#include "input/Input.h"
#include "logic/Logic.h"
#include "platform/clock/Clock.h"
#include "platform/input/FakeInput.h"
#include "platform/window/FakeWindow.h"
#include "support/UiSupport.h"
#include "system/Timer.h"

using namespace Engine;

namespace {

std::vector<std::string> g_log;

class FrameDrivenTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        auto window = std::make_unique<platform::cFakeWindow>();
        m_window = window.get();
        platform::setWindow(std::move(window));
        platform::setClock(std::make_unique<platform::cManualClock>(5000));
        auto devices = std::make_unique<platform::cFakeInputSystem>();
        m_devices = devices.get();
        platform::setInputSystem(std::move(devices));
        m_timer = std::make_unique<cTimer>();
        m_input = std::make_unique<cInput>(m_context);
        m_input->acquireDevices();
        m_logic = std::make_unique<cLogic>();
    }
    void TearDown() override {
        m_roots.clear();
        cScavenger::freeAll();
        m_logic.reset();
        m_input.reset();
        m_timer.reset();
        platform::setInputSystem(nullptr);
        platform::setClock(nullptr);
        platform::setWindow(nullptr);
        g_log.clear();
    }

    template <class T>
    T* make(const std::string& xml) {
        T* view = new T(nullptr);
        m_roots.emplace_back(view);
        view->loadXML(qvtest::parseXML(xml).get());
        return view;
    }

    // One frame with the cursor at (x, y) of the window (no renderer: one
    // client pixel per unit) and, when given, the left button going down
    // (true) or up (false).
    void frame(int x, int y, int button = -1) {
        m_window->setCursorPosition({x, y});
        m_devices->mouseMove(1, 0);
        if (button >= 0) m_devices->mouseButton(0, button == 1);
        m_logic->process();
    }

    qvtest::FakeResources m_resources;
    platform::cFakeWindow* m_window = nullptr;
    platform::cFakeInputSystem* m_devices = nullptr;
    sContext m_context;
    std::unique_ptr<cTimer> m_timer;
    std::unique_ptr<cInput> m_input;
    std::unique_ptr<cLogic> m_logic;
    std::vector<std::unique_ptr<cView>> m_roots;
};

}  // namespace

TEST_F(FrameDrivenTest, ClickOnAButton) {
    auto* button = make<cButton>("<b Visible='1' Enable='1' position='100 100' size='40 20'/>");
    button->setOnPress([](cView*) { g_log.push_back("press"); });
    button->setOnClick([](cView*) { g_log.push_back("click"); });
    frame(300, 300);
    frame(100, 100);
    EXPECT_EQ(button->getState(), BUTTON_HOVER);
    frame(100, 100, 1);
    EXPECT_EQ(g_log, std::vector<std::string>{"press"});
    frame(105, 100, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"press", "click"}));
    EXPECT_EQ(button->getState(), BUTTON_HOVER);
}

TEST_F(FrameDrivenTest, DragASlider) {
    auto* box = make<cScrollBox>(
        "<s Visible='1' Enable='1' position='200 100' size='100 10' Max='100' Min='0'>"
        "<Slider Visible='1' Enable='1' size='10 10'/></s>");
    box->setOnChange([](cView*, Float value) { g_log.push_back("change " + std::to_string(static_cast<int>(value))); });
    // Input comes before the update pass: the thumb jumps under the cursor in
    // the frame of the press.
    frame(180, 100, 1);
    EXPECT_EQ(g_log, std::vector<std::string>{"change 30"});
    frame(180, 100);
    frame(230, 400);
    frame(230, 400);
    frame(500, 100);
    frame(600, 100, 0);
    frame(160, 100);
    EXPECT_EQ(g_log, (std::vector<std::string>{"change 30", "change 80", "change 100"}));
    EXPECT_FALSE(box->isDragging());
    EXPECT_EQ(box->getSlider()->getPosition(), Vector2(250, 100));
}

namespace {

char nameOf(cView* _button) { return static_cast<char>(static_cast<cButton*>(_button)->getUserValue()); }

// A frame in which the pointer jumped to (x, y): the cursor moved, the
// mouse device saw no relative motion (an absolute device, a warp, the
// pointer coming into the window from elsewhere).
class PointerJumpTest : public FrameDrivenTest {
protected:
    void jump(int x, int y) {
        m_window->setCursorPosition({x, y});
        m_logic->process();
    }
    // Press and release in one frame, the pointer resting.
    void clickHere() {
        m_devices->mouseButton(0, true);
        m_devices->mouseButton(0, false);
        m_logic->process();
    }
    cButton* button(char name, int x) {
        auto* b = make<cButton>("<b Visible='1' Enable='1' position='" + std::to_string(x) +
                                " 100' size='40 20'/>");
        b->setUserValue(name);
        b->setOnHover([](cView* v) { g_log.push_back(std::string("hover ") + nameOf(v)); });
        b->setOnUnhover([](cView* v) { g_log.push_back(std::string("unhover ") + nameOf(v)); });
        return b;
    }
};

}  // namespace

TEST_F(PointerJumpTest, HoverFollowsAPointerThatJumpsOnOffAndBetweenButtons) {
    jump(-30, -30);  // outside the window
    cButton* a = button('a', 100);
    cButton* b = button('b', 200);
    jump(-30, -30);
    EXPECT_EQ(a->getState(), BUTTON_NORMAL);
    struct Step {
        const char* what;
        int x, y;
        eButtonState a, b;
        std::vector<std::string> log;
    };
    const Step steps[] = {
        {"into the window onto a", 100, 100, BUTTON_HOVER, BUTTON_NORMAL, {"hover a"}},
        {"resting on a", 100, 100, BUTTON_HOVER, BUTTON_NORMAL, {}},
        {"from a onto b", 200, 100, BUTTON_NORMAL, BUTTON_HOVER, {"hover b", "unhover a"}},
        {"off b, still in the window", 400, 400, BUTTON_NORMAL, BUTTON_NORMAL, {"unhover b"}},
        {"onto a again", 110, 105, BUTTON_HOVER, BUTTON_NORMAL, {"hover a"}},
        {"out of the window", 900, 700, BUTTON_NORMAL, BUTTON_NORMAL, {"unhover a"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        g_log.clear();
        jump(s.x, s.y);
        EXPECT_EQ(a->getState(), s.a);
        EXPECT_EQ(b->getState(), s.b);
        std::sort(g_log.begin(), g_log.end());
        EXPECT_EQ(g_log, s.log);
    }
}

// A panel that comes up under the resting pointer: its button takes the
// first click, made without any motion, whether the panel is shown at once
// or fades in, and whether the button takes part in the deep rule.
TEST_F(PointerJumpTest, AButtonShownUnderTheRestingPointerAnswersTheFirstClick) {
    struct Case {
        const char* what;
        bool deep;
        bool fade;
    };
    const Case cases[] = {{"shown", false, false},
                          {"faded in", false, true},
                          {"deep rule, shown", true, false},
                          {"deep rule, faded in", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        jump(500, 500);
        jump(300, 200);  // where the panel's button will be
        auto* panel = make<cView>("<p Visible='0' Enable='1'/>");
        auto* ok = new cButton(panel);
        ok->loadXML(qvtest::parseXML(std::string("<b Visible='1' Enable='1' position='300 200' size='80 30'") +
                                     (c.deep ? " IsDeepProcessing='1'" : "") + "/>")
                        .get());
        ok->setOnClick([](cView*) { g_log.push_back("click"); });
        if (c.fade) {
            panel->setTransparencySpeed(1);
            panel->showTransparently();
        } else {
            panel->show();
        }
        m_logic->process();
        clickHere();
        EXPECT_EQ(g_log, std::vector<std::string>{"click"});
        EXPECT_EQ(ok->getState(), BUTTON_HOVER);
        m_roots.clear();
        cScavenger::freeAll();
    }
}
