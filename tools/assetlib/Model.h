#pragma once
// Skeleton animations ("anim") and meshes ("mesh") in the engine's binary
// formats, plus the small demo models built from them.
//
// Matrices are 16 floats row by row, for row vectors (a point is transformed
// as point x matrix), translation in the fourth row.
//
// anim, little-endian:
//   "rouq"  u32 node count N  f32 length
//   N x node: u32 key count K, i32 parent (-1 for a root),
//             K x { 16 f32 matrix, f32 time }, "rouq"
//   Size: 12 + sum over nodes of (12 + 68 K).
//
// mesh, little-endian, S the vertex size, V vertices, I indices (I = 3T):
//   "rouq"  u32 format  u32 V  u32 I  "rouq"  V x vertex  "rouq"
//   I x u16 index  "rouq"
//   skinned format only: u32 bone count B, B x 16 f32 bind matrix, "rouq"
//   Size: 28 + S V + 2 I, plus 8 + 64 B when skinned.
#include "Bytes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace assets {

using Matrix = std::array<float, 16>;

Matrix identityMatrix();
Matrix translationMatrix(float x, float y, float z);
Matrix rotationZMatrix(float radians);
// a then b: point x (a x b).
Matrix multiply(const Matrix& a, const Matrix& b);

struct AnimKey {
    Matrix matrix{};
    float time = 0;
};

struct AnimNode {
    std::int32_t parent = -1;
    std::vector<AnimKey> keys;  // ascending time
};

struct Animation {
    float length = 1;
    std::vector<AnimNode> nodes;

    // Throws std::invalid_argument for a parent that is not an earlier node
    // (the engine follows parents and must never loop), keys out of time
    // order, or a length that is not positive.
    Bytes encode() const;
};

enum class VertexFormat : std::uint32_t {
    PositionNormal = 0x12,          // 24 bytes
    PositionTexture = 0x102,        // 20 bytes
    PositionNormalTexture = 0x112,  // 32 bytes
    Skinned = 0x111C,               // position, 3 blend weights, 4 bone index bytes, normal, texture: 48 bytes
};

std::uint32_t vertexSize(VertexFormat format);

// Every field a vertex may have; each format writes its own subset.
struct Vertex {
    float position[3] = {0, 0, 0};
    float weights[3] = {1, 0, 0};  // the blend's fourth weight is 1 - their sum
    std::uint8_t bones[4] = {0, 0, 0, 0};
    float normal[3] = {0, 0, 1};
    float uv[2] = {0, 0};
};

struct Mesh {
    VertexFormat format = VertexFormat::PositionNormalTexture;
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;  // three per triangle
    std::vector<Matrix> bones;           // bind matrices, skinned format only

    // Throws std::invalid_argument for an index count that is not a multiple
    // of 3, an index past the vertices, bones on a static mesh, or a bone
    // index past the bones.
    Bytes encode() const;
};

// A box centred on the origin with flat faces (4 vertices and 2 triangles per
// face), texture coordinates covering each face.
Mesh makeBox(VertexFormat format, float sizeX, float sizeY, float sizeZ);

// A square bar along +x from 0 to bones x boneLength, cut into rings, each
// ring bound to the bone it lies on and blended with the neighbouring bone
// near a joint. Bind matrix i places bone i at x = i x boneLength.
Mesh makeSkinnedBar(int bones, float boneLength, float thickness, int ringsPerBone);

// A chain of bones along +x that swings about z like an arm waving: every
// bone turns by up to maxDegrees, each a little later than its parent. Node i
// is bone i of makeSkinnedBar; the last key repeats the first, so the motion
// loops without a jump.
Animation makeArmSwing(int bones, float boneLength, float length, int keys, float maxDegrees);

}  // namespace assets
