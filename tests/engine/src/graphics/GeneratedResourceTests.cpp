// The demo data's generated fonts, meshes and animations load through the
// engine's readers and make sense to them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "graphics/Animation.h"
#include "graphics/Font.h"
#include "graphics/GraphicsResources.h"
#include "graphics/Mesh.h"
#include "platform/paths/Paths.h"
#include "support/ResourceDevice.h"
#include "support/TempDir.h"
#include "system/Context.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "support/Unavailable.h"
#include "system/ResourceManager.h"

using namespace Engine;

namespace {

// Loads generated fonts, meshes and an animation by path and compares what the readers return with
// numbers written down here. SetUp builds the chain in the order it is needed: paths, file
// manager, resource manager, then the registration of the graphics loaders. The tests fetch typed
// resources through get, which goes through that chain, while fileSize looks at the disk directly
// and so gives an independent figure. TearDown takes the chain down in reverse, and does nothing
// when SetUp stopped early.
class GeneratedResources : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("QV_DATA_DIR");
        if (!data) QV_UNAVAILABLE() << "QV_DATA_DIR is set by the test runner";
        m_data = data;
        // The engine wants the folder that holds the data directory: for /x/Data this is /x, and
        // "Data" is named separately below. The variable must not end in a slash, or parent_path
        // would return the data directory itself.
        const std::filesystem::path bin = m_data.parent_path();
        platform::setPaths(std::make_unique<platform::cFixedPaths>(bin.string() + "/", m_user.path().string() + "/"));
        m_context.m_dataFolder = "Data";
        m_files = std::make_unique<cFileManager>(m_context, String(bin.string() + "/").widen(), "pack", nullptr);
        m_resources = std::make_unique<cResourceManager>();
        registerGraphicsResources();
        // Set last, so that TearDown only dismantles a set-up that ran to its end.
        m_started = true;
    }

    void TearDown() override {
        if (!m_started) return;
        // The resource manager goes first, while the file manager and the device member it was
        // created after still exist.
        m_resources.reset();
        m_files.reset();
        platform::setPaths(nullptr);
        clearErrorTrace();
    }

    // The cast checks that the loader registered for the path made the expected type. A mismatch
    // is recorded as a failure and returned as null, so callers assert on the pointer before using
    // it.
    template <class T>
    T* get(const String& path) {
        iResourcePtr res = m_resources->getResource(path);
        T* typed = dynamic_cast<T*>(res);
        EXPECT_NE(typed, nullptr) << path;
        return typed;
    }

    std::uintmax_t fileSize(const char* relative) const { return std::filesystem::file_size(m_data / relative); }

    qvtest::ResourceDevice m_device;
    qvtest::TempDir m_user;
    std::filesystem::path m_data;
    sContext m_context;
    std::unique_ptr<cFileManager> m_files;
    std::unique_ptr<cResourceManager> m_resources;
    bool m_started = false;
};

}  // namespace

TEST_F(GeneratedResources, FontsCoverTheirCharacters) {
    for (const char* path : {"Fonts/regular.fnt", "Fonts/title.fnt"}) {
        SCOPED_TRACE(path);
        cFont* font = get<cFont>(path);
        ASSERT_NE(font, nullptr);
        // The baked ranges: 32-126 and 160-255.
        for (char16_t c : {u' ', u'A', u'z', u'~', u'\u00A0', u'\u00E9', u'\u00FF'})
            EXPECT_TRUE(font->isCharAvail(c)) << int(c);
        // The first four sit directly outside the two ranges: 31 and 127 around the first, 159 and
        // 256 around the second.
        for (char16_t c : {u'\x1F', u'\x7F', u'\u009F', u'\u0100', u'\u20AC'})
            EXPECT_FALSE(font->isCharAvail(c)) << int(c);
        for (const cFont::COORD& g : font->getGlyphs()) {
            // Cells must lie inside the texture's 0 to 1 range and have a positive area; bottom is
            // the smaller vertical coordinate here.
            EXPECT_LE(0, g.left);
            EXPECT_LT(g.left, g.right);
            EXPECT_LE(g.right, 1);
            EXPECT_LE(0, g.bottom);
            EXPECT_LT(g.bottom, g.top);
            EXPECT_LE(g.top, 1);
            EXPECT_GT(g.advance, 0);
        }
        cFont::COORD a, b;
        ASSERT_TRUE(font->getCharCoord(u'A', a));
        ASSERT_TRUE(font->getCharCoord(u'B', b));
        EXPECT_NE(a.left, b.left) << "each character its own cell";
    }
}

TEST_F(GeneratedResources, MeshesOfEachFormat) {
    struct Case {
        const char* path;
        ULong fvf;
        UInt stride;
    };
    // The strides are sums of the parts: 12 bytes of position, 12 of normal and 8 of texture
    // coordinates give 12 + 12 + 8 = 32 for 0x112. The skinned format adds three float weights and
    // four packed bone indices, 16 bytes more, giving 48.
    const Case cases[] = {
        {"Models/box_pn.mesh", 0x12, 24},
        {"Models/box_pt.mesh", 0x102, 20},
        {"Models/box_pnt.mesh", 0x112, 32},
        {"Models/arm.mesh", 0x111C, 48},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        iMesh* mesh = get<iMesh>(k.path);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getFVF(), k.fvf);
        EXPECT_EQ(mesh->getVertexSize(), k.stride);
        EXPECT_NE(mesh->getVertexBuffer(), nullptr);
        EXPECT_NE(mesh->getIndexBuffer(), nullptr);
        const std::vector<Matrix>* bones = mesh->getBones();
        // The exact size of the file follows from its counts.
        std::uintmax_t expected = 28 + std::uintmax_t(k.stride) * mesh->getVertexCount() +
                                  6 * std::uintmax_t(mesh->getTriangleCount());
        if (k.fvf == 0x111C) {
            ASSERT_NE(bones, nullptr);
            EXPECT_EQ(bones->size(), 3u);
            // Three bones add 8 + 64 * 3 = 200 bytes, a matrix being 16 floats of 4 bytes. Without
            // bones, box_pnt comes to 28 + 32 * 24 + 6 * 12 = 868.
            expected += 8 + 64 * bones->size();
        } else {
            EXPECT_EQ(bones, nullptr);
            EXPECT_EQ(mesh->getVertexCount(), 24u) << "a box: 4 vertices a face";
            EXPECT_EQ(mesh->getTriangleCount(), 12u);
        }
        EXPECT_EQ(fileSize(k.path), expected);
    }
}

TEST_F(GeneratedResources, TheArmAnimationPosesTheArmMesh) {
    cAnimation* anim = get<cAnimation>("Models/arm.anim");
    iMesh* arm = get<iMesh>("Models/arm.mesh");
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(anim->getNodeCount(), 3u);
    EXPECT_EQ(anim->getLength(), 2);
    ASSERT_EQ(anim->getNodes().size(), 3u);
    EXPECT_EQ(anim->getNodes()[0].m_parent, -1);
    EXPECT_EQ(anim->getNodes()[1].m_parent, 0);
    EXPECT_EQ(anim->getNodes()[2].m_parent, 1);
    for (const cAnimation::sNode& node : anim->getNodes()) EXPECT_EQ(node.m_keys.size(), 9u);

    // The motion loops: the start and the length pose alike, and a moment
    // later the bones have moved.
    anim->setTime(0, arm->getBones());
    // Copied, not referenced, so that the pose survives the next setTime on the same animation.
    const std::vector<Matrix> start = anim->getFrames();
    anim->setTime(0.5f, arm->getBones());
    const std::vector<Matrix> later = anim->getFrames();
    anim->setTime(2, arm->getBones());
    bool moved = false;
    for (size_t i = 0; i < start.size(); ++i)
        for (int e = 0; e < 16; ++e) {
            EXPECT_TRUE(std::isfinite(later[i][e]));
            EXPECT_NEAR(anim->getFrames()[i][e], start[i][e], 1e-4f);
            // One element that moved is enough. The threshold is ten times the tolerance used for
            // equal poses, so rounding noise accepted there cannot count as motion.
            moved = moved || std::fabs(later[i][e] - start[i][e]) > 1e-3f;
        }
    EXPECT_TRUE(moved);
    // At rest the frames undo the bind matrices: the first bone's frame is
    // its key times the inverse of its bind matrix, near the identity.
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(start[0][e], Matrix()[e], 1e-4f) << e;
}
