#pragma once
// Test window: messages are injected, every call that changes the window is
// recorded as a short text ("show", "size 800x600", "fullscreen 1", ...), and
// the state a real window would have is kept so that getters answer
// consistently.
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace platform {

class cFakeWindow : public iWindow {
public:
    cFakeWindow();

    [[nodiscard]] bool create(const sWindowCreate& params) override;
    void destroy() override;
    bool exists() const override { return m_exists; }
    std::string errorText() const override { return m_error; }
    void* nativeHandle() const override;
    // Counts the looks; the one set by loseDisplayAtLook reports the loss.
    void noticeDisplayLoss() override;

    void setTitle(const std::string& title) override;
    void setIcon(const std::uint32_t* argb, int width, int height) override;

    void show() override;
    void hide() override;
    void minimize() override;  // queues Deactivate and Minimize, as a window manager would
    void restore() override;   // from minimised: queues Restore
    void raise() override;
    bool isVisible() const override { return m_visible; }
    bool isMinimized() const override { return m_minimized; }

    void setClientSize(sSize size) override;
    sSize clientSize() const override { return m_size; }
    void setPosition(sPoint position) override;
    sPoint position() const override { return m_position; }
    sFrameExtents frameExtents() const override { return m_frame; }

    void setFullscreen(bool on) override;
    bool isFullscreen() const override { return m_fullscreen; }

    sRect desktopBounds() const override { return m_desktop; }
    sRect workArea() const override { return m_workArea; }

    tCursor arrowCursor() override { return kArrow; }
    tCursor createCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY) override;
    void destroyCursor(tCursor cursor) override;
    void setCursor(tCursor cursor) override;
    tCursor cursor() const override { return m_cursor; }
    void showCursor(bool show) override;
    sPoint cursorPosition() const override { return m_cursorPosition; }

    // ---- test controls
    static constexpr tCursor kArrow = 1;

    // Messages handed out after those already injected.
    void inject(const sWindowMessage& message);
    void inject(eWindowMessage type);
    void injectKey(std::uint32_t virtualKey);
    void injectChar(char16_t unit);
    void injectMouseMove(int x, int y);

    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    const std::string& title() const { return m_title; }
    bool cursorShown() const { return m_cursorShown; }

    void failCreate(std::string error) { m_failCreate = std::move(error); }
    void setDesktop(sRect desktop, sRect workArea) { m_desktop = desktop, m_workArea = workArea; }
    void setFrame(sFrameExtents frame) { m_frame = frame; }
    void setCursorPosition(sPoint position) { m_cursorPosition = position; }
    void setMinimizedState(bool on) { m_minimized = on; }
    // The display goes away at the look `look` from now (1: the next), as a
    // server that ended is found out by a real window's look.
    void loseDisplayAtLook(int look) { m_displayLooksLeft = look; }

protected:
    bool pollMessage(sWindowMessage& out) override;

private:
    void record(std::string call) { m_calls.push_back(std::move(call)); }
    void queueState(eWindowMessage type);

    std::vector<sWindowMessage> m_injected;
    std::size_t m_next = 0;
    std::vector<std::string> m_calls;
    std::string m_title;
    std::string m_error;
    std::string m_failCreate;
    bool m_exists = false;
    bool m_visible = false;
    bool m_minimized = false;
    bool m_fullscreen = false;
    sSize m_size;
    sPoint m_position;
    sFrameExtents m_frame{4, 24, 4, 4};
    sRect m_desktop{0, 0, 1920, 1080};
    sRect m_workArea{0, 0, 1920, 1040};
    tCursor m_cursor = kArrow;
    tCursor m_nextCursor = kArrow + 1;
    bool m_cursorShown = true;
    sPoint m_cursorPosition;
    int m_displayLooksLeft = 0;  // 0: the display stays
};

}  // namespace platform
