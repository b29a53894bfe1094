#pragma once
// A renderer on the recording null device: a throw-away data folder with the
// constants and settings a test gives, a fake window on a desktop of a given
// size, a manual clock, the null particle library and a manual timer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/Graphics.h"
#include "platform/clock/Clock.h"
#include "platform/graphics/NullDevice.h"
#include "platform/particles/Particles.h"
#include "platform/window/FakeWindow.h"
#include "system/FileManager.h"
#include "support/GameFolders.h"
#include "support/UiSupport.h"

namespace qvtest {

struct sGraphicsConfig {
    platform::sRect desktop{0, 0, 1920, 1080};
    platform::sRect workArea{0, 0, 1920, 1040};
    platform::sFrameExtents frame{4, 24, 4, 4};
    // Attributes of the settings' graphics section.
    std::string settings = R"(width="800" height="600" fullscreen="0")";
    // Attributes of the constants' graphics section.
    std::string constants;
    // Further sections of the constants file.
    std::string sections;
    bool pow2Only = false;
};

class cGraphicsTest : public ::testing::Test {
protected:
    // Builds the services and the renderer.
    void start(const sGraphicsConfig& _config = {}) {
        prepare(_config);
        graphics = std::make_unique<Engine::cGraphics>(nullptr);
    }

    // Everything but the renderer (for tests of its construction).
    void prepare(const sGraphicsConfig& _config) {
        folders = std::make_unique<cGameFolders>();
        folders->data("sys/constants.xml", std::string("<main><game app_directory=\"") + cGameFolders::kAppDirectory +
                                               "\"/><graphics " + _config.constants + "/>" + _config.sections +
                                               "</main>");
        folders->data("sys/settings.xml", "<main><graphics " + _config.settings + "/></main>");
        folders->start(true, true);

        auto fakeWindow = std::make_unique<platform::cFakeWindow>();
        window = fakeWindow.get();
        window->setDesktop(_config.desktop, _config.workArea);
        window->setFrame(_config.frame);
        (void)window->create({});
        platform::setWindow(std::move(fakeWindow));

        auto nullSystem = std::make_unique<platform::gfx::cNullGraphicsSystem>();
        system = nullSystem.get();
        system->setDisplayMode({static_cast<platform::gfx::UInt>(_config.desktop.width),
                                static_cast<platform::gfx::UInt>(_config.desktop.height), 60,
                                platform::gfx::FMT_X8R8G8B8});
        system->caps().texturePow2Only = _config.pow2Only;
        platform::gfx::setGraphicsSystem(std::move(nullSystem));

        auto manualClock = std::make_unique<platform::cManualClock>(1000);
        clock = manualClock.get();
        platform::setClock(std::move(manualClock));

        pyroLog = std::make_shared<platform::cParticleCallLog>();
        platform::setParticleLibraryFactory(platform::nullParticleLibraryFactory(pyroLog));
        timer = std::make_unique<ManualTimer>(0.02f);
    }

    void TearDown() override {
        graphics.reset();
        timer.reset();
        if (folders) folders->stop();
        folders.reset();
        platform::setParticleLibraryFactory(nullptr);
        platform::setClock(nullptr);
        platform::gfx::setGraphicsSystem(nullptr);
        platform::setWindow(nullptr);
    }

    platform::gfx::cNullDevice& device() { return *system->device(); }

    // A file the file manager finds from now on (written to the common
    // folder, which it indexes as it writes).
    void file(const std::string& _path, const std::string& _bytes) {
        Engine::iFileManager::getInstance()->writeFile(_path, _bytes.data(), static_cast<Engine::ULong>(_bytes.size()));
    }

    // One frame with whatever the body queues.
    template <class F>
    void frame(F&& _body) {
        graphics->beginRender();
        _body();
        graphics->endRender();
    }

    std::unique_ptr<cGameFolders> folders;
    platform::cFakeWindow* window = nullptr;
    platform::gfx::cNullGraphicsSystem* system = nullptr;
    platform::cManualClock* clock = nullptr;
    std::shared_ptr<platform::cParticleCallLog> pyroLog;
    std::unique_ptr<ManualTimer> timer;
    std::unique_ptr<Engine::cGraphics> graphics;
};

// A sprite covering x1..x2, y1..y2 in one colour.
inline Engine::iGraphics::sSprite rectSprite(Engine::Float _x1, Engine::Float _y1, Engine::Float _x2, Engine::Float _y2,
                                             Engine::UInt _color = 0xFFFFFFFF, Engine::UInt _n = 1) {
    Engine::iGraphics::sSprite s;
    s.m_topLeft = {_x1, _y1, _color};
    s.m_topRight = {_x2, _y1, _color};
    s.m_bottomLeft = {_x1, _y2, _color};
    s.m_bottomRight = {_x2, _y2, _color};
    s.m_subdivisions = _n;
    return s;
}

}  // namespace qvtest
