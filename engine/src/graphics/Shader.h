#pragma once
// The vertex-shader resource: the compiled vs.1.1 token stream of a "vsh"
// file and the device shader made from it with the engine's one vertex
// declaration (GraphicsFactory.h). Sprites that hold one are drawn with it.
#include <vector>

#include "graphics/GraphicsFactory.h"
#include "graphics/Resource.h"

namespace Engine {

class cShader : public iResource {
public:
    // Reads the file whole and makes the device shader.
    explicit cShader(const String& _name);
    ~cShader() override;

    Int getType() const override { return RESOURCE_SHADER; }
    // Gives the device shader up; the bytes stay.
    void preUpdate() override;
    // Makes the device shader from the bytes again.
    void update() override;

    // The device's handle; 0 while there is none.
    SHADER getHandle() const { return m_handle; }

private:
    SHADER m_handle = 0;
    std::vector<Byte> m_bytes;
};

}  // namespace Engine
