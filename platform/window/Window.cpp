#include "platform/window/Window.h"

#include "platform/instance/SingleInstance.h"

namespace platform {

namespace {

std::unique_ptr<iWindow>& current() {
    static std::unique_ptr<iWindow> instance = createSdlWindow();
    return instance;
}

tRawEventHook& hook() {
    static tRawEventHook instance = nullptr;
    return instance;
}

}  // namespace

iWindow& window() { return *current(); }

void setWindow(std::unique_ptr<iWindow> backend) {
    current() = backend ? std::move(backend) : createSdlWindow();
}

void setRawEventHook(tRawEventHook h) { hook() = h; }
tRawEventHook rawEventHook() { return hook(); }

bool iWindow::peekMessage(sWindowMessage& out) {
    if (!m_pending.empty()) {
        out = m_pending.front();
        m_pending.pop_front();
        return true;
    }
    if (m_quitPosted) {
        m_quitPosted = false;
        out = sWindowMessage{};
        out.type = eWindowMessage::Quit;
        out.minimized = exists() && isMinimized();
        return true;
    }
    // Another copy of the program wants this one in front: do what the system
    // would do for it, then tell the engine.
    if (singleInstance().takeRaiseRequest() && exists()) {
        const bool wasMinimized = isMinimized();
        if (wasMinimized) restore();
        raise();
        out = sWindowMessage{};
        out.type = eWindowMessage::Raise;
        out.minimized = wasMinimized;
        return true;
    }
    return pollMessage(out);
}

void iWindow::requestClose() {
    sWindowMessage message;
    message.type = eWindowMessage::Close;
    message.minimized = exists() && isMinimized();
    m_pending.push_back(message);
}

}  // namespace platform
