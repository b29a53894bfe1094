#pragma once
// Meshes: indexed triangle lists in a device vertex buffer and a 16-bit
// index buffer, read from "mesh" files. iMesh::create looks at the vertex
// format code and makes a cMesh<fvf> for the three static formats or a
// cAniMesh<fvf> for the skinned one, which also carries one bind matrix per
// bone for an animation to pose. Every mesh keeps its vertex and index bytes,
// so update() can rebuild the device buffers after preUpdate() gave them up.
//
// Vertex formats (field order as the device defines it):
//   0x12    position, normal                                  24 bytes
//   0x102   position, texture coordinates                     20 bytes
//   0x112   position, normal, texture coordinates             32 bytes
//   0x111C  position, 3 blend weights, 4 bone index bytes,
//           normal, texture coordinates                       48 bytes
//
// File (little-endian; S vertex size, V vertices, T = index count / 3):
//   0        4      tag "rouq"
//   4        4      vertex format code
//   8        4      V
//   12       4      index count (a multiple of 3)
//   16       4      tag
//   20       S x V  vertices
//   20+SV    4      tag
//   24+SV    6 x T  indices, UInt16
//   24+SV+6T 4      tag
// and for 0x111C, from q = 28 + SV + 6T: UInt bone count B, B matrices of 16
// Float row by row, tag. Bytes after the last tag are ignored.
//
// Loading checks every field against the bytes really there ("Unexpected end
// of source", also for a file shorter than 8 bytes), every tag ("Invalid
// resource format"), every index against the vertex count and every bone
// index of a skinned vertex against the bone count ("Invalid resource
// format"). Sizes are computed in 64 bits.
#include <vector>

#include "platform/graphics/Device.h"
#include "system/Math.h"
#include "system/Resource.h"

namespace Engine {

class iMesh : public iResource {
public:
    explicit iMesh(const String& _path) : iResource(_path) {}

    Int getType() const override { return RESOURCE_MESH; }

    // Reads the mesh file of that path. Throws "Invalid mesh format. File:"
    // + name for a wrong first tag and "Undefined vertex format. Resource:" +
    // name for an unknown format code.
    static iMesh* create(const String& _name);
    // The same from a file held in memory.
    static iMesh* create(const String& _name, const void* _source, ULong _size);
    // Makes the resource manager create meshes for "mesh" paths.
    static void registerCreator();

    // The vertex format code (0 for a mesh that has none).
    virtual const ULong& getFVF() const;
    // The device buffers; null while none exists.
    virtual platform::gfx::iVertexBuffer* getVertexBuffer() const { return nullptr; }
    virtual platform::gfx::iIndexBuffer* getIndexBuffer() const { return nullptr; }
    virtual UInt getTriangleCount() const { return 0; }
    virtual UInt getVertexCount() const { return 0; }
    // The stride of the vertex buffer.
    virtual UInt getVertexSize() const { return 0; }
    // The bone bind matrices of a skinned mesh, or null for a static one.
    virtual const std::vector<Matrix>* getBones() const = 0;
};

// The vertex size of a format code; 0 for a code meshes do not use.
constexpr UInt meshVertexSize(ULong _fvf) {
    return _fvf == 0x12 ? 24 : _fvf == 0x102 ? 20 : _fvf == 0x112 ? 32 : _fvf == 0x111C ? 48 : 0;
}

template <ULong _fvf>
class cMesh : public iMesh {
public:
    static constexpr UInt kVertexSize = meshVertexSize(_fvf);
    static_assert(kVertexSize != 0, "not a mesh vertex format");

    // Reads the mesh part of the file and makes the device buffers.
    cMesh(const String& _name, const char* _source, ULong _source_size);
    ~cMesh() override;

    // Gives the device buffers up; the bytes stay.
    void preUpdate() override;
    // Makes the managed buffers and copies the kept bytes in. A buffer the
    // device refuses stays absent and gets nothing.
    void update() override;

    const ULong& getFVF() const override { return m_fvf; }
    platform::gfx::iVertexBuffer* getVertexBuffer() const override { return m_vertexBuffer; }
    platform::gfx::iIndexBuffer* getIndexBuffer() const override { return m_indexBuffer; }
    UInt getTriangleCount() const override { return m_triangleCount; }
    UInt getVertexCount() const override { return m_vertexCount; }
    UInt getVertexSize() const override { return kVertexSize; }
    const std::vector<Matrix>* getBones() const override { return nullptr; }

    const std::vector<Byte>& getVertexBytes() const { return m_vertices; }
    const std::vector<Byte>& getIndexBytes() const { return m_indices; }

protected:
    struct sEmpty {};
    // An empty mesh for a derived class that reads the file itself.
    cMesh(const String& _name, sEmpty);
    // Reads and checks the mesh part; returns the offset after its last tag.
    std::uint64_t readMeshPart(const char* _source, ULong _source_size);
    void releaseBuffers();

    platform::gfx::iVertexBuffer* m_vertexBuffer = nullptr;
    platform::gfx::iIndexBuffer* m_indexBuffer = nullptr;
    UInt m_triangleCount = 0;
    UInt m_vertexCount = 0;
    std::vector<Byte> m_indices;
    std::vector<Byte> m_vertices;
    ULong m_fvf = _fvf;
};

template <ULong _fvf>
class cAniMesh : public cMesh<_fvf> {
public:
    // Reads the mesh part, makes the buffers, then reads the bones. When
    // the bone part fails, the buffers made are released.
    cAniMesh(const String& _name, const char* _source, ULong _source_size);
    ~cAniMesh() override;

    const std::vector<Matrix>* getBones() const override { return &m_bones; }

private:
    std::vector<Matrix> m_bones;
};

extern template class cMesh<0x12>;
extern template class cMesh<0x102>;
extern template class cMesh<0x112>;
extern template class cMesh<0x111C>;
extern template class cAniMesh<0x111C>;

}  // namespace Engine
