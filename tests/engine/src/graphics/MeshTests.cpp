/*
 * Checks that mesh files in memory load into the right counts and buffers, and that damaged ones
 * fail with the exact text. The tests build file bytes, often change or cut them, and pass them
 * through small helpers that load the mesh, turn a thrown trace into a string, or copy a buffer's
 * contents for comparison. A graphics device object must exist before the load for buffers to be
 * created; without one the mesh still loads. The later tests drop and rebuild the buffers, first
 * directly and then through the resource manager.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Mesh.h"
#include "support/GraphicsFiles.h"
#include "support/ResourceDevice.h"
#include "support/TestFiles.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"

using namespace Engine;
using qvtest::meshFile;
using qvtest::MeshVertex;
using qvtest::quadIndices;
using qvtest::quadVertices;
namespace gfx = platform::gfx;

namespace {

// The two translations differ, so a test can tell the second matrix from the first.
const std::vector<qvtest::Matrix16> kTwoBones{qvtest::translation16(1, 0, 0), qvtest::translation16(0, 1, 0)};

// Owning the result here means that a caller which ignores it, as loadTrace does, still frees the
// mesh at once.
std::unique_ptr<iMesh> load(const std::string& bytes, const String& name = "meshes/test.mesh") {
    return std::unique_ptr<iMesh>(iMesh::create(name, bytes.data(), static_cast<ULong>(bytes.size())));
}

// The whole trace of a failed load ("(loaded)" when it loaded).
std::string loadTrace(const std::string& bytes) {
    try {
        load(bytes);
    } catch (const String& trace) {
        return trace;
    }
    return "(loaded)";
}
std::string loadError(const std::string& bytes) {
    const std::string trace = loadTrace(bytes);
    // The message is the first line of a trace and the function names follow it. Text without a
    // line break, such as "(loaded)", comes back whole, because find then returns npos.
    return trace.substr(0, trace.find('\n'));
}

// Copies the bytes out under a read-only lock, so the string stays valid after the unlock and even
// after the buffer is released. A null buffer gives "(none)", which makes a comparison fail
// instead of crashing.
template <class BUFFER>
std::string contents(BUFFER* buffer) {
    if (!buffer) return "(none)";
    gfx::sBufferDesc desc;
    buffer->getDesc(desc);
    void* data = nullptr;
    EXPECT_EQ(buffer->lock(0, 0, data, gfx::LOCK_READONLY), gfx::kOk);
    std::string bytes(static_cast<const char*>(data), desc.size);
    buffer->unlock();
    return bytes;
}

// The skinned quad: vertex 2 and 3 hang on bone 1.
std::vector<MeshVertex> skinnedQuad() {
    std::vector<MeshVertex> v = quadVertices();
    v[2].bones[0] = v[3].bones[0] = 1;
    return v;
}

}  // namespace

TEST(Mesh, EachFormatsExactFileSize) {
    qvtest::ResourceDevice device;
    struct Case {
        UInt fvf;
        // The leading 20 bytes are a tag, the format code, the vertex count, the index count and a
        // second tag, four bytes each. Then come the vertices, a tag, six 2-byte indices and a
        // tag. The skinned file adds a bone count, 64 bytes per matrix and a last tag. For 0x102
        // that is 20 + 80 + 4 + 12 + 4 = 120 bytes.
        size_t size;
        UInt stride;
    };
    // 4 vertices, 6 indices (2 triangles); the skinned one with 2 bones.
    const Case cases[] = {
        {0x12, 20 + 4 * 24 + 4 + 12 + 4, 24},
        {0x102, 20 + 4 * 20 + 4 + 12 + 4, 20},
        {0x112, 20 + 4 * 32 + 4 + 12 + 4, 32},
        {0x111C, 20 + 4 * 48 + 4 + 12 + 4 + 4 + 2 * 64 + 4, 48},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fvf);
        const bool skinned = k.fvf == 0x111C;
        const std::string bytes = meshFile(k.fvf, skinned ? skinnedQuad() : quadVertices(), quadIndices(),
                                           skinned ? &kTwoBones : nullptr);
        // Fatal, because the offsets used below are meaningful only when the file has this layout.
        ASSERT_EQ(bytes.size(), k.size);

        std::unique_ptr<iMesh> mesh = load(bytes);
        EXPECT_EQ(mesh->getType(), RESOURCE_MESH);
        EXPECT_EQ(mesh->getFVF(), k.fvf);
        EXPECT_EQ(mesh->getVertexSize(), k.stride);
        EXPECT_EQ(mesh->getVertexCount(), 4u);
        EXPECT_EQ(mesh->getTriangleCount(), 2u);
        EXPECT_EQ(contents(mesh->getVertexBuffer()), bytes.substr(20, 4 * k.stride));
        // The indices start after the 20-byte head, the vertices and one more tag, so at 24 + 4 *
        // stride: 104 for a stride of 20.
        EXPECT_EQ(contents(mesh->getIndexBuffer()), bytes.substr(24 + 4 * k.stride, 12));
        gfx::sBufferDesc desc;
        mesh->getVertexBuffer()->getDesc(desc);
        EXPECT_EQ(desc.fvf, k.fvf);
        EXPECT_EQ(desc.pool, gfx::POOL_MANAGED);
        if (skinned) {
            ASSERT_NE(mesh->getBones(), nullptr);
            ASSERT_EQ(mesh->getBones()->size(), 2u);
            // Element 13 is where the second bone's move of 1 along y ends up, which shows that
            // the matrices arrive in order.
            EXPECT_EQ((*mesh->getBones())[1][13], 1);
        } else {
            EXPECT_EQ(mesh->getBones(), nullptr);
        }

        // One byte less is a cut file; bytes after the last tag are ignored.
        EXPECT_EQ(loadError(bytes.substr(0, bytes.size() - 1)), "Unexpected end of source");
        EXPECT_EQ(loadError(bytes + "extra"), "(loaded)");
    }
}

TEST(Mesh, ErrorTexts) {
    qvtest::ResourceDevice device;  // so that a failing skinned mesh has buffers to give back
    const std::string good = meshFile(0x102, quadVertices(), quadIndices());
    // Overwrites four bytes of the 0x102 file at a given offset and leaves its length alone, so
    // each case differs from a loadable file in one field. Offsets 0, 4, 8, 12 and 16 are the
    // first tag, the format, the two counts and the second tag.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, 4, bytes, 0, 4);
        return s;
    };
    const std::string skinned = meshFile(0x111C, skinnedQuad(), quadIndices(), &kTwoBones);

    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // With seven indices the loader reads two whole triangles and then meets the seventh index
    // where it expects a tag. The missing bone part removes count, matrices and last tag (4 + 128
    // + 4 bytes), so the file ends just after the tag behind the indices. Huge counts must be
    // refused as a short source.
    const Case cases[] = {
        {"first tag", with(0, "ROUQ"), "Invalid mesh format. File:meshes/test.mesh"},
        {"vertex format", with(4, std::string("\x42\x01\0\0", 4)),
         "Undefined vertex format. Resource:meshes/test.mesh"},
        {"tag after the counts", with(16, "xxxx"), "Invalid resource format"},
        {"tag after the vertices", with(20 + 80, "xxxx"), "Invalid resource format"},
        {"tag after the indices", with(24 + 80 + 12, "xxxx"), "Invalid resource format"},
        {"index count not a multiple of 3", meshFile(0x102, quadVertices(), {0, 1, 2, 0, 2, 3, 1}),
         "Invalid resource format"},
        {"tag after the bones", skinned.substr(0, skinned.size() - 4) + "xxxx", "Invalid resource format"},
        {"bone part missing", skinned.substr(0, skinned.size() - (4 + 128 + 4)), "Unexpected end of source"},
        {"vertex count far past the end", with(8, "\xFF\xFF\xFF\xFF"), "Unexpected end of source"},
        {"index count far past the end", with(12, "\xFF\xFF\xFF\xFF"), "Unexpected end of source"},
    };
    for (const Case& k : cases) EXPECT_EQ(loadError(k.bytes), k.error) << k.name;

    // Fewer than the eight bytes of tag and format code, whatever they hold.
    for (size_t n = 0; n < 8; ++n) {
        EXPECT_EQ(loadError(good.substr(0, n)), "Unexpected end of source") << n;
        // A wrong tag in a file this short is still reported as a short source, so the length test
        // has to come before the tag test.
        EXPECT_EQ(loadError(std::string("ROUQ\x02\x01\0\0", 8).substr(0, n)), "Unexpected end of source") << n;
    }
    // From eight bytes on, the tag and the format are intact, so the cuts fall in the counts, the
    // vertices, the indices or the tags between them.
    for (size_t n = 8; n < good.size(); ++n)
        EXPECT_EQ(loadError(good.substr(0, n)), "Unexpected end of source") << n << " bytes";

    // Where each text is thrown.
    EXPECT_EQ(loadTrace(with(0, "ROUQ")),
              "Invalid mesh format. File:meshes/test.mesh\niMesh * iMesh::create(const String& name)");
    // Function lines run from the innermost outwards. The bad first tag above is found in create
    // itself and has one such line; this one is found in a constructor and has two.
    EXPECT_EQ(loadTrace(with(16, "xxxx")),
              "Invalid resource format\ncMesh<_fvf>::cMesh(const String& name, const char* source, ULong "
              "source_size)\niMesh * iMesh::create(const String& name)");
    EXPECT_EQ(loadTrace(skinned.substr(0, skinned.size() - 1)),
              "Unexpected end of source\ncAniMesh<_fvf>::cAniMesh(const String& name, const char* source, ULong "
              "source_size)\niMesh * iMesh::create(const String& name)");
    clearErrorTrace();
}

TEST(Mesh, IndicesOutOfRange) {
    struct Case {
        const char* name;
        UInt fvf;
        std::vector<MeshVertex> vertices;
        std::vector<std::uint16_t> indices;
        const char* error;
    };
    std::vector<MeshVertex> boneTwo = skinnedQuad();
    boneTwo[1].bones[3] = 2;  // the fourth index counts too
    // An index must be below the count it refers to: with 4 vertices 3 passes and 4 fails, and
    // with 2 bones index 2 fails. With no vertices even index 0 is out of range.
    const Case cases[] = {
        {"last vertex", 0x12, quadVertices(), {0, 1, 3}, "(loaded)"},
        {"index = vertex count", 0x12, quadVertices(), {0, 1, 4}, "Invalid resource format"},
        {"largest index", 0x112, quadVertices(), {0xFFFF, 1, 2}, "Invalid resource format"},
        {"indices without vertices", 0x102, {}, {0, 0, 0}, "Invalid resource format"},
        {"bone index = bone count", 0x111C, boneTwo, quadIndices(), "Invalid resource format"},
    };
    for (const Case& k : cases) {
        const bool skinned = k.fvf == 0x111C;
        // No device is created in this test, so the range checks must work on the file's bytes
        // alone and not depend on buffers.
        EXPECT_EQ(loadError(meshFile(k.fvf, k.vertices, k.indices, skinned ? &kTwoBones : nullptr)), k.error) << k.name;
    }
    // Indices after the last whole triangle are dropped with it, unchecked.
    qvtest::Bytes b;
    // The count field says 4 but three indices follow before the closing tag. The load succeeds
    // because 4 / 3 gives one triangle, and just its three indices are read.
    b.tag().u32(0x102).u32(1).u32(4).tag();
    qvtest::writeVertex(b, 0x102, MeshVertex());
    b.tag().u16(0).u16(0).u16(0).tag();
    std::unique_ptr<iMesh> mesh = load(b.str());
    EXPECT_EQ(mesh->getTriangleCount(), 1u);
    // A skinned mesh without bones has no vertex it could name.
    const std::vector<qvtest::Matrix16> none;
    // Passing a pointer to an empty list gives a skinned file with a bone count of 0, so even the
    // default bone index is too large. Without vertices there is nothing to refuse.
    EXPECT_EQ(loadError(meshFile(0x111C, quadVertices(), quadIndices(), &none)), "Invalid resource format");
    EXPECT_EQ(loadError(meshFile(0x111C, {}, {}, &none)), "(loaded)");
    clearErrorTrace();
}

TEST(Mesh, ResetKeepsTheGeometry) {
    qvtest::ResourceDevice device;
    const std::string bytes = meshFile(0x111C, skinnedQuad(), quadIndices(), &kTwoBones);
    std::unique_ptr<iMesh> mesh = load(bytes);
    // Copied before the reset, because preUpdate takes the buffers away.
    const std::string vertices = contents(mesh->getVertexBuffer());
    const std::string indices = contents(mesh->getIndexBuffer());

    mesh->preUpdate();
    EXPECT_EQ(mesh->getVertexBuffer(), nullptr);
    EXPECT_EQ(mesh->getIndexBuffer(), nullptr);
    // The file's bytes aren't passed in again, so the mesh has to rebuild both buffers from what
    // it kept itself.
    mesh->update();
    EXPECT_EQ(contents(mesh->getVertexBuffer()), vertices);
    EXPECT_EQ(contents(mesh->getIndexBuffer()), indices);
    EXPECT_EQ(mesh->getVertexCount(), 4u);
    EXPECT_EQ(mesh->getBones()->size(), 2u);

    // An update without preUpdate replaces the buffers (the old ones are
    // released: the leak checker would see them otherwise).
    mesh->update();
    EXPECT_EQ(contents(mesh->getVertexBuffer()), vertices);
}

TEST(Mesh, BuffersTheDeviceRefusesStayAbsent) {
    const std::string bytes = meshFile(0x112, quadVertices(), quadIndices());
    {
        // No device at all: the mesh keeps its bytes only.
        std::unique_ptr<iMesh> mesh = load(bytes);
        // Absent buffers are no load error, so code that draws a mesh has to expect null here.
        EXPECT_EQ(mesh->getVertexBuffer(), nullptr);
        EXPECT_EQ(mesh->getIndexBuffer(), nullptr);
        EXPECT_EQ(mesh->getTriangleCount(), 2u);
    }
    qvtest::ResourceDevice device;
    device.device().failCreations(1);  // the index buffer, made first
    std::unique_ptr<iMesh> mesh = load(bytes);
    EXPECT_EQ(mesh->getIndexBuffer(), nullptr);
    EXPECT_NE(mesh->getVertexBuffer(), nullptr);
    // The single refusal has been used up, so a normal reset cycle is enough to bring the missing
    // buffer back.
    mesh->preUpdate();
    mesh->update();
    EXPECT_NE(mesh->getIndexBuffer(), nullptr);
}

TEST(Mesh, ThroughTheResourceManager) {
    qvtest::ResourceDevice device;
    qvtest::TestFiles files(
        {{"meshes/box.mesh", meshFile(0x12, quadVertices(), quadIndices())}, {"meshes/short.mesh", "rouq"}});
    // Declared after the device and the files, so it is destroyed before them and its meshes are
    // deleted while the device still exists.
    cResourceManager manager;
    iMesh::registerCreator();
    // The spelling differs in case from the stored name, and the file is found all the same.
    iResourcePtr res = manager.getMesh("Meshes/Box.mesh");
    auto* mesh = dynamic_cast<iMesh*>(res);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getTriangleCount(), 2u);

    // The manager passes the reset on to the mesh: its buffers go first and come back on restore,
    // while the mesh pointer stays the same.
    manager.preResetGraphics();
    EXPECT_EQ(mesh->getVertexBuffer(), nullptr);
    manager.restoreGraphics();
    EXPECT_NE(mesh->getVertexBuffer(), nullptr);

    try {
        manager.getMesh("meshes/short.mesh");
        FAIL() << "a 4-byte file loaded";
    } catch (const String& trace) {
        // The manager adds the file name to the loader's message, which on its own doesn't say
        // which file was short.
        EXPECT_EQ(trace.substr(0, trace.find('\n')), "Unexpected end of source filename: meshes/short.mesh");
    }
    clearErrorTrace();
}
