/*
 * Injected events reach the input manager when inputFrame() processes them, while the cursor
 * position is set directly on the frame driver.
 */
#include "support/MouseHarness.h"

#include "Ui/View.h"
#include "platform/input/InputDevices.h"

namespace qvtest {

using namespace Engine;

MouseHarness::MouseHarness() {
    auto devices = std::make_unique<platform::cFakeInputSystem>();
    // Taken before the move below, which leaves the local pointer null.
    m_devices = devices.get();
    platform::setInputSystem(std::move(devices));
    m_input = std::make_unique<cInput>(m_context);
    m_input->acquireDevices();
    m_sounds = std::make_unique<RecordingSounds>();
    m_logic = std::make_unique<CursorLogic>();
    m_logic->cursor = Vector2(-1000, -1000);
}

MouseHarness::~MouseHarness() {
    m_logic.reset();
    m_sounds.reset();
    // The input manager goes before the fake devices it acquired are uninstalled.
    m_input.reset();
    platform::setInputSystem(nullptr);
}

void MouseHarness::placeCursor(Float x, Float y) { m_logic->cursor = Vector2(x, y); }

void MouseHarness::inputFrame() { m_input->process(); }

void MouseHarness::moveTo(Float x, Float y) {
    placeCursor(x, y);
    // The distance does not place the cursor; it only produces a movement event.
    m_devices->mouseMove(1, 0);
    inputFrame();
}

void MouseHarness::press() {
    m_devices->mouseButton(0, true);
    inputFrame();
}

void MouseHarness::release() {
    m_devices->mouseButton(0, false);
    inputFrame();
}

void MouseHarness::click() {
    // Both events fall into one frame, whereas press() and release() take two.
    m_devices->mouseButton(0, true);
    m_devices->mouseButton(0, false);
    inputFrame();
}

void MouseHarness::step() { UI::runProcessPass(); }

}  // namespace qvtest
