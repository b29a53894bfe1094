#pragma once
// The vertex-shader resource: the bytes of a "vsh" file (a compiled vs.1.1
// token stream, not looked into here) and the device shader made from them
// by the renderer's factory with the engine's one vertex declaration
// (GraphicsFactory.h). Sprites that hold one are drawn with it. The bytes are
// kept for the resource's whole life, so update() can make the shader again
// after preUpdate() deleted it.
#include <vector>

#include "graphics/GraphicsFactory.h"
#include "graphics/Resource.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cShader : public iResource {
public:
    // Reads the whole file (a missing one throws) and makes the shader.
    explicit cShader(const String& _name);
    // The same from bytes in memory.
    cShader(const String& _name, const void* _bytes, ULong _size);
    // Deletes the device shader when one exists.
    ~cShader() override;

    Int getType() const override { return RESOURCE_SHADER; }
    // Deletes the device shader; the bytes stay.
    void preUpdate() override;
    // Makes the device shader from the bytes. The device's answer is not
    // checked: a shader that cannot be made (or a renderer that does not
    // exist) leaves handle 0, and its sprites are drawn without it.
    void update() override;

    // The device's shader handle; 0 while none exists.
    SHADER getHandle() const { return m_handle; }
    const std::vector<Byte>& getBytes() const { return m_bytes; }

    // Makes the resource manager create a cShader for "vsh" paths.
    static void registerCreator();

private:
    SHADER m_handle = 0;
    std::vector<Byte> m_bytes;
};

}  // namespace Engine
