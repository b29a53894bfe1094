#pragma once
// The renderer's second interface: how resources (textures, meshes, shaders,
// text targets) create and release device objects. cGraphics implements it.
//
// Threads: the screen loader's worker thread calls these while the main
// thread draws the progress screen; the device layer allows object creation
// on any thread.
#include "platform/graphics/Device.h"
#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {

// The memory pool a device object is created in: video memory, or the
// managed pool that keeps a copy and survives a device reset.
enum eResourceLoadType : UInt {
    RLT_VIDEOMEM = 0,
    RLT_MANAGED = 1,
};

// A vertex shader's handle on the device; 0 for none.
typedef ULong SHADER;

// What a texture made from file bytes reports of its image.
struct sImageInfo {
    UInt m_width = 0;
    UInt m_height = 0;
    UInt m_format = platform::gfx::FMT_A8R8G8B8;
};

class iGraphicsFactory : public cSingleton<iGraphicsFactory> {
public:
    ~iGraphicsFactory() override = default;

    // An index buffer of _count 16-bit indices (null when it cannot be made).
    virtual void getResource(UInt _count, platform::gfx::iIndexBuffer*& _res, eResourceLoadType _load_type) = 0;
    // A vertex buffer of _vertices_count vertices of _vertex_size bytes.
    virtual void getResource(UInt _vertices_count, UInt _vertex_size, ULong _fvf, platform::gfx::iVertexBuffer*& _res,
                             eResourceLoadType _load_type) = 0;
    // A vertex shader from compiled vs.1.1 tokens; the device's result.
    virtual platform::gfx::HResult createShader(const void* _bytes, const ULong& _size, SHADER& _handle) = 0;
    // A texture from image file bytes, or an empty (all zero) one of _w x _h
    // when _source is null. Throws when the bytes cannot be decoded or the
    // texture cannot be made.
    virtual void getResource(const void* _source, const ULong& _source_size, platform::gfx::iTexture*& _res,
                             eResourceLoadType _load_type, sImageInfo* _info, ULong _w, ULong _h) = 0;
    virtual void releaseResource(const SHADER& _res) = 0;
};

}  // namespace Engine
