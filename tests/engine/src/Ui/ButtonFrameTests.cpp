// Buttons and sliders under the real frame driver: the cursor comes from the
// window's cursor through the driver, the clicks from injected mouse records
// through the input manager, the drag from the update pass.
#include <gtest/gtest.h>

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
