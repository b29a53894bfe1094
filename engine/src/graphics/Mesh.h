#pragma once
// The mesh resource's interface as far as controls use it: a skinned mesh
// carries one bind matrix per bone for an animation to pose. The device-side
// accessors (buffers, vertex format, counts) belong to the renderer.
#include <vector>

#include "graphics/Resource.h"
#include "system/Math.h"

namespace Engine {

class iMesh : public iResource {
public:
    explicit iMesh(const String& _path) : iResource(_path) {}

    Int getType() const override { return RESOURCE_MESH; }
    // The bone bind matrices of a skinned mesh, or null for a static one.
    virtual const std::vector<Matrix>* getBones() const = 0;
};

}  // namespace Engine
