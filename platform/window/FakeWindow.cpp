/*
 * Stands in for a real window by keeping its state in plain members and recording the calls made
 * on it as text. Injected messages wait in a list that pollMessage hands out in order, updating
 * the minimized state as it goes. Minimizing and restoring by call change the state at once and
 * queue the matching messages through queueState.
 */
#include "platform/window/FakeWindow.h"

namespace platform {

cFakeWindow::cFakeWindow() = default;

// The attempt is recorded before the checks, so failed ones show up as well. A failure sets
// m_error and leaves the window state as it was; success starts hidden, whatever an earlier window
// left behind.
bool cFakeWindow::create(const sWindowCreate& params) {
    record("create " + params.title);
    if (m_exists) {
        m_error = "The window exists already.";
        return false;
    }
    if (!m_failCreate.empty()) {
        m_error = m_failCreate;
        return false;
    }
    m_exists = true;
    m_visible = false;
    m_minimized = false;
    m_fullscreen = false;
    m_title = params.title;
    m_size = {params.width, params.height};
    return true;
}

void cFakeWindow::destroy() {
    // A repeated destroy records nothing.
    if (!m_exists) return;
    record("destroy");
    m_exists = false;
    m_visible = false;
}

// The object's own address serves as a non-null handle while the window exists.
void* cFakeWindow::nativeHandle() const { return m_exists ? const_cast<cFakeWindow*>(this) : nullptr; }

void cFakeWindow::noticeDisplayLoss() {
    // Counts down and reports once: starting from 3, the third call reports, and at 0 later calls
    // do nothing.
    if (m_displayLooksLeft > 0 && --m_displayLooksLeft == 0) reportDisplayLost();
}

void cFakeWindow::setTitle(const std::string& title) {
    record("title " + title);
    m_title = title;
}

void cFakeWindow::setIcon(const std::uint32_t*, int width, int height) {
    record("icon " + std::to_string(width) + "x" + std::to_string(height));
}

void cFakeWindow::show() {
    record("show");
    m_visible = true;
}

void cFakeWindow::hide() {
    record("hide");
    m_visible = false;
}

void cFakeWindow::minimize() {
    record("minimize");
    // A repeated call is still recorded but queues no second pair of messages.
    if (m_minimized) return;
    // Set before queueing, since queueState copies the flag into both messages.
    m_minimized = true;
    queueState(eWindowMessage::Deactivate);
    queueState(eWindowMessage::Minimize);
}

void cFakeWindow::restore() {
    record("restore");
    if (!m_minimized) return;
    // Cleared first so that the Restore message carries minimized = false.
    m_minimized = false;
    queueState(eWindowMessage::Restore);
}

void cFakeWindow::raise() { record("raise"); }

void cFakeWindow::setClientSize(sSize size) {
    record("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
    m_size = size;
}

void cFakeWindow::setPosition(sPoint position) {
    record("position " + std::to_string(position.x) + "," + std::to_string(position.y));
    m_position = position;
}

void cFakeWindow::setFullscreen(bool on) {
    record(on ? "fullscreen 1" : "fullscreen 0");
    m_fullscreen = on;
}

tCursor cFakeWindow::createCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY) {
    record("create cursor " + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(hotX) +
           "," + std::to_string(hotY));
    // A refused picture uses up no cursor number.
    if (!argb || width <= 0 || height <= 0) return kNoCursor;
    return m_nextCursor++;
}

void cFakeWindow::destroyCursor(tCursor cursor) {
    if (cursor == kNoCursor || cursor == kArrow) return;
    record("destroy cursor " + std::to_string(cursor));
    // Falls back to the arrow so that m_cursor does not keep naming a destroyed cursor.
    if (m_cursor == cursor) m_cursor = kArrow;
}

void cFakeWindow::setCursor(tCursor cursor) {
    record("cursor " + std::to_string(cursor));
    m_cursor = cursor;
}

void cFakeWindow::showCursor(bool show) {
    record(show ? "show cursor" : "hide cursor");
    m_cursorShown = show;
}

// Changes no window state yet; that happens when the message is polled.
void cFakeWindow::inject(const sWindowMessage& message) { m_injected.push_back(message); }

void cFakeWindow::inject(eWindowMessage type) {
    sWindowMessage message;
    message.type = type;
    inject(message);
}

void cFakeWindow::injectKey(std::uint32_t virtualKey) {
    sWindowMessage message;
    message.type = eWindowMessage::KeyDown;
    message.key = virtualKey;
    inject(message);
}

void cFakeWindow::injectChar(char16_t unit) {
    sWindowMessage message;
    message.type = eWindowMessage::Char;
    message.unit = unit;
    inject(message);
}

void cFakeWindow::injectMouseMove(int x, int y) {
    sWindowMessage message;
    message.type = eWindowMessage::MouseMove;
    message.x = x;
    message.y = y;
    inject(message);
}

bool cFakeWindow::pollMessage(sWindowMessage& out) {
    // The list is emptied only once all of it was handed out, so messages injected between polls
    // keep their order. m_next must be reset with it, or the next injected messages would be
    // skipped.
    if (m_next >= m_injected.size()) {
        m_injected.clear();
        m_next = 0;
        return false;
    }
    out = m_injected[m_next++];
    // The state fields follow what the injected messages say happened.
    if (out.type == eWindowMessage::Minimize) m_minimized = true;
    if (out.type == eWindowMessage::Restore) m_minimized = false;
    // Applied after the state update: a key message injected with the flag false comes out true
    // while the window is minimized. A flag already set by the injector stays set.
    out.minimized = out.minimized || m_minimized;
    return true;
}

void cFakeWindow::queueState(eWindowMessage type) {
    sWindowMessage message;
    message.type = type;
    message.minimized = m_minimized;
    queueMessage(message);
}

}  // namespace platform
