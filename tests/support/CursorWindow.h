#pragma once
// A real window whose cursor stands where the test puts it: the virtual
// display has no pointer that a test could move.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/graphics/GLDevice.h"
#include "platform/window/Window.h"
#include "support/GameDriver.h"
#include "support/SdlTestSupport.h"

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

// Before the first real window of a test program: no session bus, the
// software rasteriser on the calling thread, and the video subsystem kept up
// until the process ends (unloading the GL driver would hide its
// allocations from the leak report's suppressions).
inline void prepareRealWindows() {
    avoidSessionBusAutolaunch();
    setenv("LP_NUM_THREADS", "0", 0);
    static platform::gfx::iGraphicsSystem* keeper = platform::gfx::createGLGraphicsSystem().release();
    static_cast<void>(keeper);
}

// Driver options for the game in a real window on the OpenGL device, its
// cursor at _cursor until the driver places it; _window names the window
// once the driver made it.
inline void useRealWindow(GameDriver::sOptions& _options, cCursorWindow*& _window, platform::sPoint _cursor = {}) {
    _options.makeWindow = [&_window, _cursor] {
        auto real = std::make_unique<cCursorWindow>(platform::createSdlWindow());
        _window = real.get();
        _window->m_cursor = _cursor;
        return std::unique_ptr<platform::iWindow>(std::move(real));
    };
    _options.makeGraphics = [] { return platform::gfx::createGLGraphicsSystem(); };
    _options.placeCursor = [&_window](int _x, int _y) { _window->m_cursor = platform::sPoint{_x, _y}; };
}

}  // namespace qvtest
