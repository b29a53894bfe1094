/*
 * Builds small demo shapes and motions in memory and serialises them to the engine's anim and mesh
 * layouts. The builders fill plain structs; the two encode methods check those structs and append
 * them to a ByteWriter field by field, so a bad index or parent set by hand surfaces at encoding.
 * Matrices act on row vectors, which fixes both their element order and the left-to-right order of
 * products. The skinned bar and the arm swing share bone numbering and spacing, so a pair needs
 * the same bone count and bone length to fit together.
 */
#include "Model.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace assets {

namespace {

// The array also holds a terminating zero, hence the explicit length of 4 in tag(); without it
// five bytes could slip into the format.
constexpr char kTag[] = "rouq";

void tag(ByteWriter& w) { w.text(std::string_view(kTag, 4)); }

void matrix(ByteWriter& w, const Matrix& m) {
    for (float v : m) w.f32(v);
}

}  // namespace

Matrix identityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix translationMatrix(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// With row vectors the positive sine sits in the first row: (1, 0) maps to (c, s), so a positive
// angle turns +x towards +y.
Matrix rotationZMatrix(float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[static_cast<std::size_t>(r * 4 + k)] * b[static_cast<std::size_t>(k * 4 + c)];
            out[static_cast<std::size_t>(r * 4 + c)] = sum;
        }
    return out;
}

Bytes Animation::encode() const {
    // The negated comparison rejects NaN as well as zero and negative lengths.
    if (!(length > 0)) throw std::invalid_argument("animation length must be positive");
    ByteWriter w;
    tag(w);
    w.u32(static_cast<std::uint32_t>(nodes.size()));
    w.f32(length);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const AnimNode& node = nodes[i];
        // Node 0 can only be a root (-1), while node 2 may name -1, 0 or 1. Since parents always
        // point backwards, cycles cannot form.
        if (node.parent < -1 || node.parent >= static_cast<std::int32_t>(i))
            throw std::invalid_argument("an animation node's parent must be an earlier node");
        w.u32(static_cast<std::uint32_t>(node.keys.size()));
        w.i32(node.parent);
        for (std::size_t k = 0; k < node.keys.size(); ++k) {
            // Equal times pass; only a step backwards throws.
            if (k > 0 && node.keys[k].time < node.keys[k - 1].time)
                throw std::invalid_argument("animation keys out of time order");
            matrix(w, node.keys[k].matrix);
            w.f32(node.keys[k].time);
        }
        tag(w);
    }
    return w.take();
}

std::uint32_t vertexSize(VertexFormat format) {
    switch (format) {
        case VertexFormat::PositionNormal: return 24;
        case VertexFormat::PositionTexture: return 20;
        case VertexFormat::PositionNormalTexture: return 32;
        case VertexFormat::Skinned: return 48;
    }
    throw std::invalid_argument("unknown vertex format");
}

// The sizes and triangle indices are checked before anything is written, the vertices' bone
// indices while writing. A throw in the middle just drops the local buffer.
Bytes Mesh::encode() const {
    std::uint32_t size = vertexSize(format);
    bool skinned = format == VertexFormat::Skinned;
    if (indices.size() % 3 != 0) throw std::invalid_argument("mesh index count is not a multiple of 3");
    // A u16 index reaches 65535, so exactly 65536 vertices are still addressable.
    if (vertices.size() > 65536) throw std::invalid_argument("mesh has more vertices than 16-bit indices reach");
    for (std::uint16_t i : indices)
        if (i >= vertices.size()) throw std::invalid_argument("mesh index past the vertices");
    if (!skinned && !bones.empty()) throw std::invalid_argument("bones on a static mesh");

    ByteWriter w;
    tag(w);
    w.u32(static_cast<std::uint32_t>(format));
    w.u32(static_cast<std::uint32_t>(vertices.size()));
    w.u32(static_cast<std::uint32_t>(indices.size()));
    tag(w);
    for (const Vertex& v : vertices) {
        std::size_t before = w.size();
        for (float p : v.position) w.f32(p);
        // The order of these blocks is the file layout. Swapping two of them would still pass the
        // size check below but scramble each vertex.
        if (skinned) {
            for (float b : v.weights) w.f32(b);
            for (std::uint8_t b : v.bones) {
                // All four indices are checked, even those with no weight, so unused slots must
                // name an existing bone and a skinned mesh with vertices needs at least one bone.
                if (b >= bones.size()) throw std::invalid_argument("vertex bone index past the bones");
                w.u8(b);
            }
        }
        if (format != VertexFormat::PositionTexture)
            for (float n : v.normal) w.f32(n);
        if (format != VertexFormat::PositionNormal)
            for (float t : v.uv) w.f32(t);
        // Ties the bytes written to vertexSize(): the skinned format gives 12 + 12 + 4 + 12 + 8 =
        // 48. A new format has to be added in both places.
        if (w.size() - before != size) throw std::logic_error("vertex layout does not match its size");
    }
    tag(w);
    for (std::uint16_t i : indices) w.u16(i);
    tag(w);
    if (skinned) {
        w.u32(static_cast<std::uint32_t>(bones.size()));
        for (const Matrix& m : bones) matrix(w, m);
        tag(w);
    }
    return w.take();
}

Mesh makeBox(VertexFormat format, float sizeX, float sizeY, float sizeZ) {
    Mesh mesh;
    mesh.format = format;
    float h[3] = {sizeX / 2, sizeY / 2, sizeZ / 2};
    // Each face: its normal axis and sign; the two other axes span it.
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            // The axes follow each other cyclically, so u cross v points along +axis; axis 1 gives
            // u = 2 and v = 0.
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            auto base = static_cast<std::uint16_t>(mesh.vertices.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                Vertex vx;
                vx.position[axis] = sign * h[axis];
                vx.position[u] = c[0] * h[u] * static_cast<float>(sign);
                vx.position[v] = c[1] * h[v];
                // A new Vertex starts with the normal (0, 0, 1), so z must be cleared for the x
                // and y faces.
                vx.normal[0] = vx.normal[1] = vx.normal[2] = 0;
                vx.normal[axis] = static_cast<float>(sign);
                vx.uv[0] = (c[0] + 1) / 2;
                // The texture's v runs downwards: c[1] = 1 gives 0 and c[1] = -1 gives 1.
                vx.uv[1] = (1 - c[1]) / 2;
                mesh.vertices.push_back(vx);
            }
            // Counter-clockwise seen from outside (the face's u axis flips
            // with the sign, so both faces keep that winding).
            for (int i : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(static_cast<std::uint16_t>(base + i));
        }
    }
    return mesh;
}

Mesh makeSkinnedBar(int bones, float boneLength, float thickness, int ringsPerBone) {
    // The upper limit keeps bone indices within the single byte a vertex has for each.
    if (bones < 1 || bones > 255 || ringsPerBone < 1)
        throw std::invalid_argument("a bar needs 1 to 255 bones and at least one ring per bone");
    Mesh mesh;
    mesh.format = VertexFormat::Skinned;
    for (int b = 0; b < bones; ++b) mesh.bones.push_back(translationMatrix(static_cast<float>(b) * boneLength, 0, 0));

    // One extra ring closes the far end: 3 bones with 4 rings each give 13 rings.
    const int rings = bones * ringsPerBone + 1;
    const float t = thickness / 2;
    // The four sides of the square cross-section, each with its own normal so
    // the bar shades flat.
    const float sides[4][2][2] = {{{t, -t}, {t, t}}, {{t, t}, {-t, t}}, {{-t, t}, {-t, -t}}, {{-t, -t}, {t, -t}}};
    const float normals[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int side = 0; side < 4; ++side) {
        auto base = static_cast<std::uint16_t>(mesh.vertices.size());
        for (int r = 0; r < rings; ++r) {
            float x = boneLength * static_cast<float>(r) / static_cast<float>(ringsPerBone);
            // Bone under the ring and how far along it the ring lies.
            float along = x / boneLength;
            // The last ring has along equal to bones, which would name a bone past the end; the
            // clamp keeps it on the last bone with f = 1.
            int bone = std::min(static_cast<int>(along), bones - 1);
            float f = along - static_cast<float>(bone);
            // Within a quarter bone of a joint, share the weight with the
            // bone on the other side of the joint.
            int other = bone;
            // The share falls linearly from 0.5 at a joint to 0 a quarter bone away: f = 0.1 and f
            // = 0.9 both give 0.3. Both sides reach 0.5 at the joint, so the blend stays
            // continuous even if rounding assigns a ring to the neighbouring bone. The bar's two
            // ends have no neighbour and keep full weight.
            float share = 0;
            if (f < 0.25f && bone > 0) {
                other = bone - 1;
                share = 0.5f - 2 * f;
            } else if (f > 0.75f && bone + 1 < bones) {
                other = bone + 1;
                share = 2 * f - 1.5f;
            }
            for (int e = 0; e < 2; ++e) {
                Vertex v;
                v.position[0] = x;
                v.position[1] = sides[side][e][0];
                v.position[2] = sides[side][e][1];
                v.normal[0] = 0;
                v.normal[1] = normals[side][0];
                v.normal[2] = normals[side][1];
                // The three stored weights sum to 1, which leaves 0 for the implied fourth.
                v.weights[0] = 1 - share;
                v.weights[1] = share;
                v.weights[2] = 0;
                v.bones[0] = static_cast<std::uint8_t>(bone);
                v.bones[1] = static_cast<std::uint8_t>(other);
                // These slots carry no weight but repeat a valid index, because encode() checks
                // them too.
                v.bones[2] = v.bones[3] = static_cast<std::uint8_t>(bone);
                v.uv[0] = static_cast<float>(r) / static_cast<float>(rings - 1);
                v.uv[1] = static_cast<float>(e);
                mesh.vertices.push_back(v);
            }
        }
        for (int r = 0; r + 1 < rings; ++r) {
            // Each ring adds two vertices per side, so a and a + 1 lie on ring r, a + 2 and a + 3
            // on the next.
            auto a = static_cast<std::uint16_t>(base + 2 * r);
            for (int i : {0, 2, 3, 0, 3, 1}) mesh.indices.push_back(static_cast<std::uint16_t>(a + i));
        }
    }
    return mesh;
}

Animation makeArmSwing(int bones, float boneLength, float length, int keys, float maxDegrees) {
    // Two keys are the minimum because the phase below divides by keys - 1.
    if (bones < 1 || keys < 2 || !(length > 0))
        throw std::invalid_argument("an arm needs a bone, two keys and a positive length");
    Animation anim;
    anim.length = length;
    const float maxRadians = maxDegrees * std::numbers::pi_v<float> / 180;
    for (int b = 0; b < bones; ++b) {
        AnimNode node;
        // Bone 0 becomes the root with -1; each later bone hangs from the one before it, as
        // encode() requires.
        node.parent = b - 1;
        for (int k = 0; k < keys; ++k) {
            float phase = static_cast<float>(k) / static_cast<float>(keys - 1);
            // Each bone lags its parent by a tenth of the cycle; the last key
            // equals the first, so the loop is seamless.
            float angle = maxRadians * std::sin(2 * std::numbers::pi_v<float> * (phase - 0.1f * static_cast<float>(b)));
            float offset = b == 0 ? 0 : boneLength;
            // Rotating first turns the bone about its own joint, then the offset carries it along
            // the parent's x axis. The reverse order would swing the joint itself around the
            // parent's origin. With 5 keys and length 2 the times are 0, 0.5, 1, 1.5 and 2.
            node.keys.push_back({multiply(rotationZMatrix(angle), translationMatrix(offset, 0, 0)), phase * length});
        }
        anim.nodes.push_back(std::move(node));
    }
    return anim;
}

}  // namespace assets
