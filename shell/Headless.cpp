#include "shell/Headless.h"

#include <memory>
#include <stdexcept>

#include "Common/Loop.h"
#include "platform/graphics/Device.h"
#include "platform/graphics/NullDevice.h"
#include "platform/input/FakeInput.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/window/FakeWindow.h"
#include "shell/MainLoop.h"

namespace headless {

namespace {

long g_framesRun = 0;
// The screen the switcher ran last, kept when the window asks to close
// (the switcher is gone by the time the summary is written).
int g_lastLoop = LOOP_NONE;

// A window in memory. The engine draws one frame each time its message
// queue runs empty: that is what is counted here.
class cHeadlessWindow : public platform::cFakeWindow {
public:
    cHeadlessWindow(long _frames, platform::gfx::cNullGraphicsSystem* _graphics)
        : m_frames(_frames), m_graphics(_graphics) {}

    void show() override {
        cFakeWindow::show();
        // A window manager gives a newly shown window the focus.
        if (!m_activated) {
            m_activated = true;
            inject(platform::eWindowMessage::Activate);
        }
    }

protected:
    bool pollMessage(platform::sWindowMessage& _out) override {
        if (cFakeWindow::pollMessage(_out)) return true;
        // Nothing keeps growing over a long run: the calls recorded here and
        // by the null device are dropped every frame.
        clearCalls();
        if (platform::gfx::cNullDevice* device = m_graphics->device()) device->clearLog();
        if (cMainLoop* loop = cMainLoop::getInstance()) g_lastLoop = loop->getCurrentLoop();
        if (g_framesRun < m_frames && ++g_framesRun == m_frames) requestClose();
        return false;
    }

private:
    long m_frames;
    platform::gfx::cNullGraphicsSystem* m_graphics;
    bool m_activated = false;
};

}  // namespace

std::optional<long> framesRequested(const char* _value) {
    if (!_value || !*_value) return std::nullopt;
    long frames = 0;
    for (const char* c = _value; *c; ++c) {
        if (*c < '0' || *c > '9' || frames > 100000000L)
            throw std::invalid_argument("QV_HEADLESS must be a number of frames from 1 to 100000000.");
        frames = frames * 10 + (*c - '0');
    }
    if (frames < 1 || frames > 100000000L)
        throw std::invalid_argument("QV_HEADLESS must be a number of frames from 1 to 100000000.");
    return frames;
}

void install(long _frames) {
    auto graphics = std::make_unique<platform::gfx::cNullGraphicsSystem>();
    platform::gfx::cNullGraphicsSystem* system = graphics.get();
    platform::gfx::setGraphicsSystem(std::move(graphics));
    platform::setSoundLibrary(std::make_unique<platform::cNullSoundLibrary>());
    platform::setInputSystem(std::make_unique<platform::cFakeInputSystem>());
    platform::setWindow(std::make_unique<cHeadlessWindow>(_frames, system));
}

std::string summary() {
    return "headless: " + std::to_string(g_framesRun) + " frames, screen " + screenName(g_lastLoop);
}

}  // namespace headless
