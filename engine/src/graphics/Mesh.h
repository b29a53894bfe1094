#pragma once
// The mesh resource's interface: an indexed triangle list in a device vertex
// buffer and a 16-bit index buffer, drawn by the renderer as a render unit; a
// skinned mesh carries one bind matrix per bone for an animation to pose.
#include <vector>

#include "graphics/Resource.h"
#include "system/Math.h"
#include "system/Types.h"

namespace platform::gfx {
class iVertexBuffer;
class iIndexBuffer;
}

namespace Engine {

class iMesh : public iResource {
public:
    explicit iMesh(const String& _path) : iResource(_path) {}

    Int getType() const override { return RESOURCE_MESH; }
    // The bone bind matrices of a skinned mesh, or null for a static one.
    virtual const std::vector<Matrix>* getBones() const = 0;

    // The device side, as the renderer draws it. A mesh without device
    // buffers (none made yet, or given up) is not drawn.
    virtual const ULong& getFVF() const {
        static const ULong none = 0;
        return none;
    }
    virtual platform::gfx::iVertexBuffer* getVertexBuffer() const { return nullptr; }
    virtual platform::gfx::iIndexBuffer* getIndexBuffer() const { return nullptr; }
    virtual UInt getTriangleCount() const { return 0; }
    virtual UInt getVertexCount() const { return 0; }
    // Bytes of one vertex: the stride of the vertex buffer.
    virtual UInt getVertexSize() const { return 0; }
};

}  // namespace Engine
