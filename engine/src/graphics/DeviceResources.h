#pragma once
// The device objects that meshes, shaders and the text render target ask
// for: managed vertex and index buffers, vertex shaders with the engine's
// fixed vertex declaration, empty 32-bit textures, and the texture-memory
// count. These resources never talk to the device themselves: while the
// renderer exists everything goes through its resource factory
// (iGraphicsFactory); before that (tools, tests) straight to the device set
// here, in the same way.
//
// Without a device the buffers and shaders are not made and the memory count
// stays where it is.
#include "platform/graphics/Device.h"
#include "system/Types.h"

namespace Engine {

class cDeviceResources {
public:
    // The device the factory creates objects on, or null. Set by whoever
    // owns the device; not owned.
    static void setDevice(platform::gfx::iGraphicsDevice* _device);
    static platform::gfx::iGraphicsDevice* getDevice();
    static Bool hasDevice() { return getDevice() != nullptr; }

    // A write-only buffer of `_count` 16-bit indices in the managed pool;
    // null when the device refuses it or there is none.
    static platform::gfx::iIndexBuffer* createIndexBuffer(UInt _count);
    // A write-only buffer of `_count` vertices of `_size` bytes in the
    // format `_fvf`, in the managed pool; null when refused.
    static platform::gfx::iVertexBuffer* createVertexBuffer(UInt _count, UInt _size, ULong _fvf);
    // A vertex shader from a vs.1.1 token stream (whole 32-bit words of the
    // bytes) with the fixed declaration: stream 0, v0 position (3 Float),
    // v5 packed colour, v7 texture coordinates (2 Float). Returns the
    // device's result; the handle is 0 when nothing was made.
    static platform::gfx::HResult createShader(const void* _bytes, ULong _size, UInt& _handle);
    static void releaseShader(UInt _handle);
    // An empty managed A8R8G8B8 texture of one level, every byte 0; null
    // without a device. Throws the device failure report (raiseDirectXError)
    // when the device cannot make it.
    static platform::gfx::iTexture* createEmptyTexture(UInt _width, UInt _height);

    // The texture-memory count, in bytes; left alone without a device.
    static void addTextureMemory(UInt _bytes);
    static void removeTextureMemory(UInt _bytes);
    static UInt getTextureMemory();
};

// The fixed vertex declaration of every vertex shader.
inline constexpr platform::gfx::UInt kShaderDeclaration[] = {0x20000000u, 0x40020000u, 0x40040005u, 0x40010007u,
                                                             0xFFFFFFFFu};

}  // namespace Engine
