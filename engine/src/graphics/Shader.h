#pragma once
// The vertex-shader resource: the bytes of a "vsh" file (a compiled vs.1.1
// token stream, not looked into here) and the device shader made from them
// with the engine's fixed vertex declaration. The bytes are kept for the
// resource's whole life, so update() can make the shader again after
// preUpdate() deleted it.
#include <vector>

#include "system/Resource.h"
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
    // Makes the device shader from the bytes. A failure of the device leaves
    // the handle as the device left it (0) and reports nothing.
    void update() override;

    // The device's shader handle; 0 while none exists.
    UInt getHandle() const { return m_handle; }
    const std::vector<Byte>& getBytes() const { return m_bytes; }

    // Makes the resource manager create a cShader for "vsh" paths.
    static void registerCreator();

private:
    UInt m_handle = 0;
    std::vector<Byte> m_bytes;
};

}  // namespace Engine
