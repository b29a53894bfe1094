#pragma once
// A real window whose cursor stands where the test puts it: the virtual
// display has no pointer that a test could move.
#include <memory>
#include <string>

#include "platform/window/Window.h"

namespace qvtest {

class cCursorWindow : public platform::iWindow {
public:
    explicit cCursorWindow(std::unique_ptr<platform::iWindow> _real) : m_real(std::move(_real)) {}

    bool create(const platform::sWindowCreate& p) override { return m_real->create(p); }
    void destroy() override { m_real->destroy(); }
    bool exists() const override { return m_real->exists(); }
    std::string errorText() const override { return m_real->errorText(); }
    void* nativeHandle() const override { return m_real->nativeHandle(); }
    void setTitle(const std::string& t) override { m_real->setTitle(t); }
    void setIcon(const std::uint32_t* argb, int w, int h) override { m_real->setIcon(argb, w, h); }
    void show() override { m_real->show(); }
    void hide() override { m_real->hide(); }
    void minimize() override { m_real->minimize(); }
    void restore() override { m_real->restore(); }
    void raise() override { m_real->raise(); }
    bool isVisible() const override { return m_real->isVisible(); }
    bool isMinimized() const override { return m_real->isMinimized(); }
    void setClientSize(platform::sSize s) override { m_real->setClientSize(s); }
    platform::sSize clientSize() const override { return m_real->clientSize(); }
    void setPosition(platform::sPoint p) override { m_real->setPosition(p); }
    platform::sPoint position() const override { return m_real->position(); }
    platform::sFrameExtents frameExtents() const override { return m_real->frameExtents(); }
    void setFullscreen(bool on) override { m_real->setFullscreen(on); }
    bool isFullscreen() const override { return m_real->isFullscreen(); }
    platform::sRect desktopBounds() const override { return m_real->desktopBounds(); }
    platform::sRect workArea() const override { return m_real->workArea(); }
    platform::tCursor arrowCursor() override { return m_real->arrowCursor(); }
    platform::tCursor createCursor(const std::uint32_t* argb, int w, int h, int x, int y) override {
        return m_real->createCursor(argb, w, h, x, y);
    }
    void destroyCursor(platform::tCursor c) override { m_real->destroyCursor(c); }
    void setCursor(platform::tCursor c) override { m_real->setCursor(c); }
    platform::tCursor cursor() const override { return m_real->cursor(); }
    void showCursor(bool s) override { m_real->showCursor(s); }
    platform::sPoint cursorPosition() const override { return m_cursor; }

    platform::sPoint m_cursor;

protected:
    bool pollMessage(platform::sWindowMessage& out) override { return m_real->peekMessage(out); }

private:
    std::unique_ptr<platform::iWindow> m_real;
};

}  // namespace qvtest
