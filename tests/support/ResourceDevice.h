#pragma once
// A recording null device that the resources' device factory creates its
// buffers, shaders and textures on, for as long as the object lives.
#include <memory>

#include "graphics/DeviceResources.h"
#include "platform/graphics/NullDevice.h"

namespace qvtest {

class ResourceDevice {
public:
    ResourceDevice() {
        platform::gfx::sPresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 64;
        m_system.createDevice(nullptr, p, m_owned);
        Engine::cDeviceResources::setDevice(m_owned.get());
    }
    ~ResourceDevice() { Engine::cDeviceResources::setDevice(nullptr); }
    ResourceDevice(const ResourceDevice&) = delete;
    ResourceDevice& operator=(const ResourceDevice&) = delete;

    platform::gfx::cNullDevice& device() { return *m_system.device(); }
    platform::gfx::cNullGraphicsSystem& system() { return m_system; }
    Engine::UInt textureMemory() const { return Engine::cDeviceResources::getTextureMemory(); }

private:
    platform::gfx::cNullGraphicsSystem m_system;
    std::unique_ptr<platform::gfx::iGraphicsDevice> m_owned;
};

}  // namespace qvtest
