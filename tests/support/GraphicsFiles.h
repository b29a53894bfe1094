#pragma once
// Writers of small fnt, anim and mesh files for tests and fuzz seeds, byte
// by byte in little-endian order, so that a test can also cut, pad or
// corrupt what it wrote.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qvtest {

class Bytes {
public:
    Bytes& u8(std::uint8_t v) {
        m_bytes.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& tag(const char* t = "rouq") {
        m_bytes.append(t, 4);
        return *this;
    }
    Bytes& raw(const std::string& s) {
        m_bytes += s;
        return *this;
    }
    const std::string& str() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// ---------------------------------------------------------------- fnt
struct FntRange {
    std::uint16_t first, last, glyph;
};
struct FntGlyph {
    float left, top, right, bottom, advance;
};

inline std::string fntFile(const std::vector<FntRange>& ranges, const std::vector<FntGlyph>& glyphs) {
    Bytes b;
    b.u32(0x666F6E74).u32(static_cast<std::uint32_t>(ranges.size()));
    for (const FntRange& r : ranges) b.u16(r.first).u16(r.last).u16(r.glyph);
    b.u32(static_cast<std::uint32_t>(glyphs.size()));
    for (const FntGlyph& g : glyphs) b.f32(g.left).f32(g.top).f32(g.right).f32(g.bottom).f32(g.advance);
    return b.str();
}

// n glyphs whose left edge is i / 100 and advance i / 1000, so a test sees
// which one it got.
inline std::vector<FntGlyph> numberedGlyphs(std::size_t n) {
    std::vector<FntGlyph> g;
    for (std::size_t i = 0; i < n; ++i) {
        const float f = static_cast<float>(i);
        g.push_back({f / 100, 0.9f, f / 100 + 0.01f, 0.8f, f / 1000});
    }
    return g;
}

// ---------------------------------------------------------------- anim
using Matrix16 = std::vector<float>;  // 16 floats, row by row

inline Matrix16 identity16() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
inline Matrix16 translation16(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

struct AnimKey {
    Matrix16 matrix;
    float time;
};
struct AnimNode {
    std::int32_t parent;
    std::vector<AnimKey> keys;
};

inline std::string animFile(float length, const std::vector<AnimNode>& nodes) {
    Bytes b;
    b.tag().u32(static_cast<std::uint32_t>(nodes.size())).f32(length);
    for (const AnimNode& n : nodes) {
        b.u32(static_cast<std::uint32_t>(n.keys.size())).i32(n.parent);
        for (const AnimKey& k : n.keys) {
            for (float f : k.matrix) b.f32(f);
            b.f32(k.time);
        }
        b.tag();
    }
    return b.str();
}

// ---------------------------------------------------------------- mesh
inline std::uint32_t meshVertexSize(std::uint32_t fvf) {
    switch (fvf) {
        case 0x12: return 24;
        case 0x102: return 20;
        case 0x112: return 32;
        case 0x111C: return 48;
        default: return 0;
    }
}

// A vertex written field by field: position, then what the format has.
struct MeshVertex {
    float x = 0, y = 0, z = 0;
    float weights[3] = {1, 0, 0};
    std::uint8_t bones[4] = {0, 0, 0, 0};
    float nx = 0, ny = 0, nz = -1;
    float u = 0, v = 0;
};

inline void writeVertex(Bytes& b, std::uint32_t fvf, const MeshVertex& v) {
    b.f32(v.x).f32(v.y).f32(v.z);
    if (fvf == 0x111C) {
        for (float w : v.weights) b.f32(w);
        for (std::uint8_t i : v.bones) b.u8(i);
    }
    if (fvf & 0x10) b.f32(v.nx).f32(v.ny).f32(v.nz);
    if (fvf & 0x100) b.f32(v.u).f32(v.v);
}

// The mesh part; for 0x111C also the bone part when bones is given.
inline std::string meshFile(std::uint32_t fvf, const std::vector<MeshVertex>& vertices,
                            const std::vector<std::uint16_t>& indices, const std::vector<Matrix16>* bones = nullptr) {
    Bytes b;
    b.tag()
        .u32(fvf)
        .u32(static_cast<std::uint32_t>(vertices.size()))
        .u32(static_cast<std::uint32_t>(indices.size()))
        .tag();
    for (const MeshVertex& v : vertices) writeVertex(b, fvf, v);
    b.tag();
    for (std::uint16_t i : indices) b.u16(i);
    b.tag();
    if (bones) {
        b.u32(static_cast<std::uint32_t>(bones->size()));
        for (const Matrix16& m : *bones)
            for (float f : m) b.f32(f);
        b.tag();
    }
    return b.str();
}

// A unit quad in the z = 0 plane: 4 vertices, 2 triangles.
inline std::vector<MeshVertex> quadVertices() {
    std::vector<MeshVertex> v(4);
    v[0].x = -1, v[0].y = -1, v[0].u = 0, v[0].v = 1;
    v[1].x = 1, v[1].y = -1, v[1].u = 1, v[1].v = 1;
    v[2].x = 1, v[2].y = 1, v[2].u = 1, v[2].v = 0;
    v[3].x = -1, v[3].y = 1, v[3].u = 0, v[3].v = 0;
    return v;
}
inline std::vector<std::uint16_t> quadIndices() { return {0, 1, 2, 0, 2, 3}; }

}  // namespace qvtest
