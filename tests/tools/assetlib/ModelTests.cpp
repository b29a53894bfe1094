/*
 * Checks the encoded layout of animations and meshes, and the geometry of the generated demo
 * models. Small builders make valid objects; tests then compute offsets by hand and read the bytes
 * there, or spoil one property and expect encode to throw. In both formats a four-character tag
 * separates the parts, so finding it at the expected place confirms the sizes before it. The demo
 * tests work on the objects themselves and use encode as a check of consistency.
 */
#include "assetlib/Model.h"

#include "tools/Decode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace assets;
using qvtest::f32At;
using qvtest::u32At;

namespace {

// The length check comes first, so a file that is too short makes the expectation fail instead of
// reading past its end.
bool tagAt(const Bytes& b, std::size_t at) {
    return at + 4 <= b.size() && std::string(b.begin() + at, b.begin() + at + 4) == "rouq";
}

// Builds a chain in which each node hangs on the one before it and the first has parent -1. Key k
// has time k and a shift of k along x, so keys are in order and can be told apart. The length is
// fixed at 2 whatever the number of keys.
Animation animationWithKeys(std::vector<int> keysPerNode) {
    Animation a;
    a.length = 2;
    for (std::size_t i = 0; i < keysPerNode.size(); ++i) {
        AnimNode n;
        n.parent = static_cast<std::int32_t>(i) - 1;
        for (int k = 0; k < keysPerNode[i]; ++k)
            n.keys.push_back({translationMatrix(static_cast<float>(k), 0, 0), static_cast<float>(k)});
        a.nodes.push_back(n);
    }
    return a;
}

TEST(AnimationFileTest, SizeFollowsNodesAndKeys) {
    // A node costs 12 bytes for key count, parent and tag, and a key 68 for sixteen floats and its
    // time. Keys of 3, 0 and 2 give 12 + 36 + 340 = 388.
    const struct {
        std::vector<int> keys;
        std::size_t size;
    } cases[] = {
        {{}, 12},        // no nodes: header only
        {{0}, 12 + 12},  // a node without keys
        {{1}, 12 + 12 + 68},
        {{3, 0, 2}, 12 + 3 * 12 + 5 * 68},
    };
    for (const auto& c : cases)
        EXPECT_EQ(animationWithKeys(c.keys).encode().size(), c.size) << c.keys.size() << " nodes";
}

TEST(AnimationFileTest, FieldsSitWhereTheReaderLooks) {
    Animation a = animationWithKeys({2, 1});
    // A rotation has different values in neighbouring cells, so writing the matrix by columns
    // would put -sin where sin is expected.
    a.nodes[0].keys[1].matrix = rotationZMatrix(0.5f);
    Bytes b = a.encode();
    EXPECT_TRUE(tagAt(b, 0));
    EXPECT_EQ(u32At(b, 4), 2u);
    EXPECT_FLOAT_EQ(f32At(b, 8), 2.0f);
    // Node 0: key count, parent -1 as FF FF FF FF, two keys, tag.
    EXPECT_EQ(u32At(b, 12), 2u);
    EXPECT_EQ(u32At(b, 16), 0xFFFFFFFFu);
    // The keys of node 0 start at 20, after the header of 12 and two 4-byte fields. The second key
    // is at 88.
    const std::size_t key1 = 20 + 68;
    EXPECT_FLOAT_EQ(f32At(b, key1), std::cos(0.5f));      // row 1, column 1
    EXPECT_FLOAT_EQ(f32At(b, key1 + 4), std::sin(0.5f));  // row 1, column 2
    EXPECT_FLOAT_EQ(f32At(b, key1 + 64), 1.0f);           // time
    EXPECT_TRUE(tagAt(b, 20 + 2 * 68));
    // Node 1 follows at once, parent 0.
    const std::size_t node1 = 24 + 2 * 68;
    EXPECT_EQ(u32At(b, node1), 1u);
    EXPECT_EQ(u32At(b, node1 + 4), 0u);
    EXPECT_FLOAT_EQ(f32At(b, node1 + 8 + 48), 0.0f);  // translation row of translationMatrix(0, 0, 0)
    EXPECT_TRUE(tagAt(b, node1 + 8 + 68));
    EXPECT_EQ(b.size(), node1 + 12 + 68);
}

TEST(AnimationFileTest, RefusesWhatTheEngineCannotPlay) {
    Animation loop = animationWithKeys({1, 1});
    loop.nodes[0].parent = 1;  // a parent after its child could loop
    Animation self = animationWithKeys({1});
    self.nodes[0].parent = 0;
    Animation unordered = animationWithKeys({2});
    // The times now run 1, 0.
    std::swap(unordered.nodes[0].keys[0], unordered.nodes[0].keys[1]);
    Animation still = animationWithKeys({1});
    still.length = 0;  // the engine divides by it
    for (const Animation* a : {&loop, &self, &unordered, &still}) EXPECT_THROW(a->encode(), std::invalid_argument);
}

// Two triangles share the edge from 0 to 2. Just the skinned format gets bones, because encode
// refuses them on a static mesh.
Mesh quad(VertexFormat format) {
    Mesh m;
    m.format = format;
    m.vertices.resize(4);
    m.indices = {0, 1, 2, 0, 2, 3};
    if (format == VertexFormat::Skinned) m.bones = {identityMatrix(), translationMatrix(1, 2, 3)};
    return m;
}

TEST(MeshFileTest, SizeFollowsTheVertexFormat) {
    // Every file has 20 bytes of header, the vertices, a tag, six 2-byte indices and a tag. The
    // skinned one adds a bone count, 64 bytes per matrix and a last tag: 20 + 192 + 4 + 12 + 4 + 4
    // + 128 + 4 = 368.
    const struct {
        VertexFormat format;
        std::uint32_t vertexSize;
        std::size_t fileSize;
    } cases[] = {
        {VertexFormat::PositionNormal, 24, 20 + 96 + 4 + 12 + 4},
        {VertexFormat::PositionTexture, 20, 120},  // 4 vertices, 6 indices: 2 triangles
        {VertexFormat::PositionNormalTexture, 32, 20 + 128 + 4 + 12 + 4},
        {VertexFormat::Skinned, 48, 20 + 192 + 4 + 12 + 4 + 4 + 2 * 64 + 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vertexSize(c.format), c.vertexSize);
        Bytes b = quad(c.format).encode();
        EXPECT_EQ(b.size(), c.fileSize) << std::hex << static_cast<std::uint32_t>(c.format);
        EXPECT_TRUE(tagAt(b, 0));
        EXPECT_EQ(u32At(b, 4), static_cast<std::uint32_t>(c.format));
        EXPECT_EQ(u32At(b, 8), 4u);
        EXPECT_EQ(u32At(b, 12), 6u);
        EXPECT_TRUE(tagAt(b, 16));
        // This tag follows the four vertices and the next one the 12 bytes of indices, so their
        // positions depend on the vertex size.
        EXPECT_TRUE(tagAt(b, 20 + 4 * c.vertexSize));
        EXPECT_TRUE(tagAt(b, 24 + 4 * c.vertexSize + 12));
    }
}

TEST(MeshFileTest, SkinnedVertexAndBonePartLayout) {
    Mesh m = quad(VertexFormat::Skinned);
    Vertex& v = m.vertices[1];
    v = {{1, 2, 3}, {0.25f, 0.75f, 0}, {1, 0, 1, 1}, {0, 1, 0}, {0.5f, 1}};
    Bytes b = m.encode();
    // Within the 48 bytes, position is at 0, weights at 12, the four bone bytes at 24, normal at
    // 28 and texture coordinates at 40.
    const std::size_t at = 20 + 48;             // vertex 1
    EXPECT_FLOAT_EQ(f32At(b, at + 8), 3.0f);    // position z
    EXPECT_FLOAT_EQ(f32At(b, at + 16), 0.75f);  // second weight
    EXPECT_EQ(b[at + 24], 1);                   // bone indices, one byte each
    EXPECT_EQ(b[at + 25], 0);
    EXPECT_FLOAT_EQ(f32At(b, at + 32), 1.0f);  // normal y
    EXPECT_FLOAT_EQ(f32At(b, at + 40), 0.5f);  // u
    // The bone part follows the 20-byte header, 192 bytes of vertices, 12 of indices and two tags,
    // which puts it at 232.
    const std::size_t q = 28 + 4 * 48 + 12;
    EXPECT_EQ(u32At(b, q), 2u);
    // Skips the bone count, the 64 bytes of bone 0 and three rows of four floats, to reach the
    // translation row.
    EXPECT_FLOAT_EQ(f32At(b, q + 4 + 64 + 48), 1.0f);  // bone 1, translation x
    EXPECT_FLOAT_EQ(f32At(b, q + 4 + 64 + 56), 3.0f);  // bone 1, translation z
    EXPECT_TRUE(tagAt(b, q + 4 + 128));
}

TEST(MeshFileTest, RefusesInconsistentMeshes) {
    Mesh ragged = quad(VertexFormat::PositionTexture);
    // Five indices do not make whole triangles.
    ragged.indices.pop_back();
    Mesh pastEnd = quad(VertexFormat::PositionTexture);
    // Four vertices allow indices up to 3.
    pastEnd.indices[2] = 4;
    Mesh bonesOnStatic = quad(VertexFormat::PositionNormal);
    bonesOnStatic.bones = {identityMatrix()};
    Mesh badBone = quad(VertexFormat::Skinned);
    // With two bones the highest index is 1. The fourth slot is checked like the others.
    badBone.vertices[0].bones[3] = 2;
    for (const Mesh* m : {&ragged, &pastEnd, &bonesOnStatic, &badBone})
        EXPECT_THROW(m->encode(), std::invalid_argument);
}

TEST(DemoModelTest, BoxFacesPointOutwards) {
    for (VertexFormat f :
         {VertexFormat::PositionNormal, VertexFormat::PositionTexture, VertexFormat::PositionNormalTexture}) {
        // Three different sides, so mixed-up axes can't cancel out. Six faces with four vertices
        // of their own give 24, and two triangles per face give 36 indices. Normals are read below
        // for all three formats, so makeBox has to fill them even where the format does not store
        // them.
        Mesh box = makeBox(f, 2, 4, 6);
        ASSERT_EQ(box.vertices.size(), 24u);
        ASSERT_EQ(box.indices.size(), 36u);
        EXPECT_NO_THROW(box.encode());
        for (std::size_t t = 0; t < box.indices.size(); t += 3) {
            const Vertex& a = box.vertices[box.indices[t]];
            const Vertex& b = box.vertices[box.indices[t + 1]];
            const Vertex& c = box.vertices[box.indices[t + 2]];
            float e1[3], e2[3];
            for (int i = 0; i < 3; ++i) e1[i] = b.position[i] - a.position[i], e2[i] = c.position[i] - a.position[i];
            // The cross product of two edges, whose direction depends on the order of the corners.
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            // Same winding on every face: the triangle's normal agrees with
            // the face's, which points away from the centre.
            float along = n[0] * a.normal[0] + n[1] * a.normal[1] + n[2] * a.normal[2];
            // Works as a test for outwards because the box is centred on the origin.
            float out = a.position[0] * a.normal[0] + a.position[1] * a.normal[1] + a.position[2] * a.normal[2];
            EXPECT_GT(along, 0) << "triangle " << t / 3;
            EXPECT_GT(out, 0) << "triangle " << t / 3;
        }
    }
}

TEST(DemoModelTest, BarWeightsBindEachRingToTheBonesBesideIt) {
    Mesh bar = makeSkinnedBar(3, 1, 0.3f, 4);
    EXPECT_EQ(bar.bones.size(), 3u);
    EXPECT_NO_THROW(bar.encode());
    for (const Vertex& v : bar.vertices) {
        EXPECT_NEAR(v.weights[0] + v.weights[1] + v.weights[2], 1.0f, 1e-6f);
        // The main bone is the one the ring lies on; a shared weight goes to
        // the neighbour across the nearer joint.
        int under = std::min(static_cast<int>(v.position[0]), 2);
        EXPECT_EQ(v.bones[0], under) << v.position[0];
        if (v.weights[1] > 0) {
            EXPECT_EQ(std::abs(v.bones[1] - v.bones[0]), 1);
        }
        // The main bone never has the smaller share, even right at a joint.
        EXPECT_GE(v.weights[0], 0.5f);
    }
}

// Where a point of node `i`'s own space ends up after its ancestors' keys.
std::array<float, 3> worldOrigin(const Animation& a, std::size_t node, std::size_t key) {
    // Matrices act on row vectors: the node's own comes first, each parent's is multiplied on the
    // right, and the origin ends up in elements 12 to 14. One key index serves the whole chain, so
    // every node on it needs that key at the same time.
    Matrix m = a.nodes[node].keys[key].matrix;
    for (std::int32_t p = a.nodes[node].parent; p >= 0; p = a.nodes[static_cast<std::size_t>(p)].parent)
        m = multiply(m, a.nodes[static_cast<std::size_t>(p)].keys[key].matrix);
    return {m[12], m[13], m[14]};
}

TEST(DemoModelTest, ArmJointsStayAtTheTipsOfTheirParentBones) {
    // Three bones of length 1.5, a duration of 2 and nine keys per node, as the checks below
    // confirm.
    Animation arm = makeArmSwing(3, 1.5f, 2, 9, 30);
    ASSERT_EQ(arm.nodes.size(), 3u);
    EXPECT_EQ(arm.nodes[0].parent, -1);
    EXPECT_EQ(arm.nodes[2].parent, 1);
    EXPECT_FLOAT_EQ(arm.nodes[0].keys.back().time, 2.0f);
    for (const AnimNode& n : arm.nodes)  // the loop closes without a jump
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(n.keys.front().matrix[static_cast<std::size_t>(i)],
                        n.keys.back().matrix[static_cast<std::size_t>(i)], 1e-5f);

    for (std::size_t k = 0; k < 9; ++k) {
        // Bone 1's joint sits at the end of bone 0 turned by bone 0's angle.
        const Matrix& root = arm.nodes[0].keys[k].matrix;
        // Row 1 of a rotation about z begins with cos and sin, so the angle can be read straight
        // from the matrix.
        float angle0 = std::atan2(root[1], root[0]);
        auto joint1 = worldOrigin(arm, 1, k);
        EXPECT_NEAR(joint1[0], 1.5f * std::cos(angle0), 1e-4f);
        EXPECT_NEAR(joint1[1], 1.5f * std::sin(angle0), 1e-4f);
        auto joint2 = worldOrigin(arm, 2, k);
        // Bone 1's own angle need not be known: whatever it is, the distance between its two ends
        // stays 1.5.
        EXPECT_NEAR(std::hypot(joint2[0] - joint1[0], joint2[1] - joint1[1]), 1.5f, 1e-4f);
    }
    // 12 + 3 * (12 + 612) = 1884 bytes, and encode accepting the arm shows that parents and key
    // times are in order.
    EXPECT_EQ(arm.encode().size(), 12u + 3 * (12 + 9 * 68));
}

}  // namespace
