#pragma once
// A renderer on the recording null device, with a fake window, for tests of
// the resources that create device objects through the renderer's factory
// (meshes, shaders, text render targets). Everything is put back when the
// object goes.
#include <memory>

#include "graphics/Graphics.h"
#include "platform/graphics/NullDevice.h"
#include "platform/window/FakeWindow.h"

namespace qvtest {

class ResourceDevice {
public:
    ResourceDevice() {
        platform::setWindow(std::make_unique<platform::cFakeWindow>());
        auto system = std::make_unique<platform::gfx::cNullGraphicsSystem>();
        m_system = system.get();
        platform::gfx::setGraphicsSystem(std::move(system));
        m_graphics = std::make_unique<Engine::cGraphics>(nullptr);
    }
    ~ResourceDevice() {
        m_graphics.reset();
        platform::gfx::setGraphicsSystem(nullptr);
        platform::setWindow(nullptr);
    }
    ResourceDevice(const ResourceDevice&) = delete;
    ResourceDevice& operator=(const ResourceDevice&) = delete;

    Engine::cGraphics& graphics() { return *m_graphics; }
    platform::gfx::cNullDevice& device() { return *m_system->device(); }
    platform::gfx::cNullGraphicsSystem& system() { return *m_system; }
    Engine::UInt textureMemory() { return m_graphics->getTextureMemory(); }

private:
    platform::gfx::cNullGraphicsSystem* m_system = nullptr;
    std::unique_ptr<Engine::cGraphics> m_graphics;
};

}  // namespace qvtest
