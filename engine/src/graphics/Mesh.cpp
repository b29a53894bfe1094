#include "graphics/Mesh.h"

#include <cstring>

#include "graphics/DeviceResources.h"
#include "graphics/SourceReader.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"

namespace Engine {

namespace gfx = platform::gfx;

namespace {

iResourcePtr createMesh(const String& _path) { return iMesh::create(_path); }

// Destructors never throw: a failure is traced, logged and dropped.
void logDestructorFailure(const char* _name) {
    try {
        rethrowWithTrace(_name);
    } catch (const String& trace) {
        logError(trace);
    } catch (...) {
    }
}

// Copies bytes into a whole device buffer (vertex or index).
template <class BUFFER>
void fill(BUFFER* _buffer, const std::vector<Byte>& _bytes) {
    if (!_buffer || _bytes.empty()) return;
    void* data = nullptr;
    if (gfx::failed(_buffer->lock(0, 0, data, gfx::LOCK_NOSYSLOCK)) || !data) return;
    std::memcpy(data, _bytes.data(), _bytes.size());
    _buffer->unlock();
}

}  // namespace

const ULong& iMesh::getFVF() const {
    static const ULong none = 0;
    return none;
}

iMesh* iMesh::create(const String& _name) {
    QV_TRY
        // A local buffer: meshes may load on the loader thread while another
        // reader runs elsewhere.
        std::vector<Byte> bytes;
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw "File manager not created.";
        const ULong size = files->readFile(_name, bytes);
        if (size == 0) throw "empty file";
        return create(_name, bytes.data(), size);
}
catch (...) {
    rethrowNamingFile(_name, "iMesh * iMesh::create(const String& name)");
}
}

iMesh* iMesh::create(const String& _name, const void* _source, ULong _size) {
    QV_TRY
        // The tag and the format code come before anything else.
        if (_size < 8 || !_source) throw "Unexpected end of source";
        cSourceReader in(_source, _size);
        const Byte* tag = in.take(4);
        if (std::memcmp(tag, kRouqTag, 4) != 0) throw String("Invalid mesh format. File:" + _name);
        const char* source = static_cast<const char*>(_source);
        switch (in.readUInt()) {
            case 0x12: return new cMesh<0x12>(_name, source, _size);
            case 0x102: return new cMesh<0x102>(_name, source, _size);
            case 0x112: return new cMesh<0x112>(_name, source, _size);
            case 0x111C: return new cAniMesh<0x111C>(_name, source, _size);
            default: throw String("Undefined vertex format. Resource:" + _name);
        }
    QV_CATCH("iMesh * iMesh::create(const String& name)")
}

void iMesh::registerCreator() { cResourceManager::setCreator(RESOURCE_MESH, createMesh); }

// ---------------------------------------------------------------- cMesh

template <ULong _fvf>
cMesh<_fvf>::cMesh(const String& _name, const char* _source, ULong _source_size) : iMesh(_name) {
    QV_TRY
        readMeshPart(_source, _source_size);
        update();
    QV_CATCH("cMesh<_fvf>::cMesh(const String& name, const char* source, ULong source_size)")
}

template <ULong _fvf>
cMesh<_fvf>::cMesh(const String& _name, sEmpty) : iMesh(_name) {}

template <ULong _fvf>
cMesh<_fvf>::~cMesh() {
    try {
        releaseBuffers();
    } catch (...) {
        logDestructorFailure("cMesh<_fvf>::~cMesh()");
    }
}

template <ULong _fvf>
std::uint64_t cMesh<_fvf>::readMeshPart(const char* _source, ULong _source_size) {
    cSourceReader in(_source, _source_size);
    in.expectTag(kRouqTag);
    in.readUInt();  // the format code, already chosen by the type
    const UInt vertexCount = in.readUInt();
    const UInt indexCount = in.readUInt();
    const UInt triangleCount = indexCount / 3;
    in.expectTag(kRouqTag);

    const std::uint64_t vertexBytes = std::uint64_t(kVertexSize) * vertexCount;
    const Byte* vertices = in.take(vertexBytes);
    in.expectTag(kRouqTag);
    const std::uint64_t indexBytes = std::uint64_t(triangleCount) * 6;
    const Byte* indices = in.take(indexBytes);
    in.expectTag(kRouqTag);

    // Every index must name a vertex: the device would read past the
    // vertices for one that does not.
    for (std::uint64_t i = 0; i < indexBytes; i += 2) {
        const UInt index = static_cast<UInt>(indices[i] | indices[i + 1] << 8);
        if (index >= vertexCount) throw "Invalid resource format";
    }

    m_vertexCount = vertexCount;
    m_triangleCount = triangleCount;
    m_vertices.assign(vertices, vertices + vertexBytes);
    m_indices.assign(indices, indices + indexBytes);
    return in.position();
}

template <ULong _fvf>
void cMesh<_fvf>::releaseBuffers() {
    if (m_vertexBuffer) {
        m_vertexBuffer->release();
        m_vertexBuffer = nullptr;
    }
    if (m_indexBuffer) {
        m_indexBuffer->release();
        m_indexBuffer = nullptr;
    }
}

template <ULong _fvf>
void cMesh<_fvf>::preUpdate() {
    QV_TRY
        releaseBuffers();
    QV_CATCH("void cMesh<_fvf>::preUpdate()")
}

template <ULong _fvf>
void cMesh<_fvf>::update() {
    QV_TRY
        // Buffers still held (an update without preUpdate) are replaced, not
        // leaked.
        releaseBuffers();
        m_indexBuffer = cDeviceResources::createIndexBuffer(m_triangleCount * 3);
        m_vertexBuffer = cDeviceResources::createVertexBuffer(m_vertexCount, kVertexSize, _fvf);
        fill(m_vertexBuffer, m_vertices);
        fill(m_indexBuffer, m_indices);
    QV_CATCH("void cMesh<_fvf>::update()")
}

// ---------------------------------------------------------------- cAniMesh

template <ULong _fvf>
cAniMesh<_fvf>::cAniMesh(const String& _name, const char* _source, ULong _source_size)
    : cMesh<_fvf>(_name, typename cMesh<_fvf>::sEmpty{}) {
    QV_TRY
        const std::uint64_t q = this->readMeshPart(_source, _source_size);
        this->update();

        cSourceReader in(_source, _source_size);
        in.take(q);
        const UInt boneCount = in.readUInt();
        in.need(64ull * boneCount);
        m_bones.resize(boneCount);
        for (Matrix& bone : m_bones) bone = in.readMatrix();
        in.expectTag(kRouqTag);

        // The four bone indices of every vertex (the bytes after position
        // and three weights) must name a bone.
        const std::vector<Byte>& vertices = this->m_vertices;
        for (size_t v = 0; v + cMesh<_fvf>::kVertexSize <= vertices.size(); v += cMesh<_fvf>::kVertexSize)
            for (size_t i = 24; i < 28; ++i)
                if (vertices[v + i] >= boneCount) throw "Invalid resource format";
    QV_CATCH("cAniMesh<_fvf>::cAniMesh(const String& name, const char* source, ULong source_size)")
}

template <ULong _fvf>
cAniMesh<_fvf>::~cAniMesh() = default;

template class cMesh<0x12>;
template class cMesh<0x102>;
template class cMesh<0x112>;
template class cMesh<0x111C>;
template class cAniMesh<0x111C>;

}  // namespace Engine
