// cGraphics: the frame's queue of sprites, render units and particle effects,
// and its drawing.
//
// Sprites go straight into the locked dynamic buffers. Consecutive sprites
// with the same device texture, render type, alpha reference (for the types
// that use one), vertex shader and shader constants form one chunk, drawn by
// one indexed draw. Small images share texture pages (TextureAtlas.h), so
// sprites of different images mostly share a chunk too. A particle effect's
// quads are queued with the sprites when the effect is queued; a render unit
// is a chunk of its own. Every device state is written only when the device
// holds another value.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "graphics/Animation.h"
#include "graphics/Graphics.h"
#include "graphics/Mesh.h"
#include "graphics/PyroData.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"

namespace Engine {

using namespace platform::gfx;

namespace {

// Vertex as the device reads it under FVF_SPRITE. The assertion ties its size to kVertexSize, the
// stride given to setStreamSource and used to size the buffer, so a new member must change both.
// Particle quads share this layout, checked further down by offset.
struct sSpriteVertex {
    Float x, y, z;
    UInt color;
    Float u, v;
};
static_assert(sizeof(sSpriteVertex) == cGraphics::kVertexSize);

// 16-bit indices reach this many vertices.
constexpr UInt kIndexLimit = 65536;
// The sprite buffers never hold more sprites than 16-bit indices can reach.
constexpr UInt kMaxReserve = kIndexLimit / 4;

// Copies the raw elements, as many bytes as the device matrix holds, so both matrix types must
// keep their elements in the same order.
platform::gfx::sMatrix toDevice(const Matrix& _m) {
    platform::gfx::sMatrix out;
    std::memcpy(out.m, _m.m, sizeof out.m);
    return out;
}

platform::gfx::sMaterial toDevice(const iGraphics::sMaterial& _m) {
    platform::gfx::sMaterial out;
    out.diffuse = {_m.m_diffuse.r, _m.m_diffuse.g, _m.m_diffuse.b, _m.m_diffuse.a};
    out.ambient = {_m.m_ambient.r, _m.m_ambient.g, _m.m_ambient.b, _m.m_ambient.a};
    out.specular = {_m.m_specular.r, _m.m_specular.g, _m.m_specular.b, _m.m_specular.a};
    out.emissive = {_m.m_emissive.r, _m.m_emissive.g, _m.m_emissive.b, _m.m_emissive.a};
    out.power = _m.m_power;
    return out;
}

// Returns 0 both for no shader and for a resource that is not a cShader. Chunks use 0 as the mark
// for drawing without a shader, so such a sprite falls back to the plain vertex format.
SHADER shaderHandle(iResourcePtr _shader) {
    if (!_shader) return 0;
    const cShader* shader = dynamic_cast<const cShader*>(_shader);
    return shader ? shader->getHandle() : 0;
}

}  // namespace

// Capacity in vertices, held to what a 16-bit index can address: at 65536 vertices the last one
// has index 65535. Code that fills the buffers asks here instead of reading m_vertexCapacity.
UInt cGraphics::getVertexCapacity() const { return std::min(m_vertexCapacity, kIndexLimit); }

// ------------------------------------------------------------ buffers

void cGraphics::resizeBuffers(UInt _count) {
    QV_TRY
        // Buffers that are locked for the frame are drawn from and given up
        // first; the frame goes on in the new ones.
        const Bool locked = m_lockedVertices || m_lockedIndices;
        // Queued chunks refer to positions in the old buffers, so they have to be drawn before
        // those buffers go. The lock is taken again at the end, once the new buffers exist.
        if (locked) flush(false);
        QV_TRY
            if (m_indices) m_indices->release();
            // Cleared at once, so that a failure further down leaves a null pointer and not a
            // released buffer.
            m_indices = nullptr;
            if (m_vertices) m_vertices->release();
            m_vertices = nullptr;
        QV_CATCH("Release() block")
        const UInt count = std::clamp<UInt>(_count, 1, kMaxReserve);
        // Four vertices and six indices make one plain sprite. A request for 1000 sprites gives
        // 4000 vertices and 6000 indices; a request for 0 is raised to 1, and anything above 16384
        // is cut to that.
        m_vertexCapacity = count * 4;
        m_indexCapacity = count * 6;
        QV_TRY
            const UInt usage = USAGE_WRITEONLY | USAGE_DYNAMIC;
            // count * 12 is six indices of two bytes for each sprite.
            if (failed(m_device->createIndexBuffer(count * 12, usage, FMT_INDEX16, POOL_DEFAULT, m_indices)))
                m_device->createIndexBuffer(count * 12, usage, FMT_INDEX16, POOL_MANAGED, m_indices);
        QV_CATCH("m_device->CreateIndexBuffer")
        QV_TRY
            const UInt usage = USAGE_WRITEONLY | USAGE_DYNAMIC;
            const UInt bytes = count * 4 * kVertexSize;
            if (failed(m_device->createVertexBuffer(bytes, usage, FVF_SPRITE, POOL_DEFAULT, m_vertices)))
                m_device->createVertexBuffer(bytes, usage, FVF_SPRITE, POOL_MANAGED, m_vertices);
        QV_CATCH("m_device->CreateVertexBuffer")
        m_reserve = count;
        if (locked) lockBuffers();
    QV_CATCH("void cGraphics::resizeBuffers()")
}

// The index base is 0 because the indices written by the queueing methods are already counted from
// the start of the vertex buffer. Needed again after every mesh, which binds buffers of its own.
void cGraphics::bindSpriteBuffers() {
    m_device->setIndices(m_indices, 0);
    m_device->setStreamSource(0, m_vertices, kVertexSize);
}

// ------------------------------------------------------------ queueing

void cGraphics::closePending() {
    // An untouched pending chunk is dropped here, while a unit is kept although its triangle count
    // is 0, since its triangles are in the mesh. m_pending itself is not reset; the caller has to
    // replace it.
    if (m_pending.m_triangleCount || m_pending.m_unit) m_chunks.push_back(m_pending);
}

// Closes the pending chunk and opens one with the given state. The old chunk is pushed even if it
// has no triangles, which drawSprites tolerates.
void cGraphics::cutChunk(const iTexture* _texture, UInt _renderType, Byte _alphaRef, SHADER _shader,
                         const SHADER_CONSTANTS* _constants) {
    QV_TRY
        m_chunks.push_back(m_pending);
        sChunk next;
        // The new chunk starts where the old one ends. With 8 vertices from vertex 0 and 12
        // indices written so far, it begins at vertex 8 and index 12.
        next.m_firstVertex = m_pending.m_firstVertex + m_pending.m_vertexCount;
        next.m_firstIndex = m_index_counter;
        next.m_texture = const_cast<iTexture*>(_texture);
        next.m_renderType = _renderType;
        next.m_alphaRef = _alphaRef;
        next.m_shader = _shader;
        next.m_constants = _constants;
        m_pending = next;
    QV_CATCH("void cGraphics::cutChunk()")
}

// Makes room for geometry and sees that the pending chunk matches its state. On true, the caller
// writes at m_output_vertex_counter and m_index_counter and then calls commitGeometry. Both
// counters must be read after this call, because a flush in here can move them. On false nothing
// may be written.
Bool cGraphics::reserveGeometry(UInt _vertices, UInt _indices, iTexture* _texture, UInt _renderType, Byte _alphaRef,
                                SHADER _shader, const SHADER_CONSTANTS* _constants) {
    // Geometry is written straight into the locked memory, so without both locks there is nowhere
    // to put it.
    if (!m_frameBegun || !m_lockedVertices || !m_lockedIndices) return false;
    // Geometry larger than the whole buffers cannot be drawn at all.
    if (_vertices > getVertexCapacity() || _indices > m_indexCapacity) return false;
    // With room for 4000 vertices and 3998 used, a sprite of 4 would end at 4002, so the queue is
    // drawn first. Draw order is kept, since what was queued earlier is also drawn earlier.
    if (m_output_vertex_counter + _vertices > getVertexCapacity() || m_index_counter + _indices > m_indexCapacity)
        flush(true);
    // Tested again because the flush gives up the locks and may not have got them back.
    if (!m_lockedVertices || !m_lockedIndices) return false;
    // The alpha reference only matters to the types that use it: other
    // sprites share a chunk whatever reference they were given.
    if (!(_renderType & RT_ALPHAREF)) _alphaRef = 0;
    // A pending unit has to be closed whatever the state, as sprites cannot be added to it.
    // Constants are compared by address, so two equal sets at different addresses still split the
    // chunk.
    if (m_pending.m_unit ||
        (m_output_vertex_counter && (_texture != m_pending.m_texture || _renderType != m_pending.m_renderType ||
                                     _alphaRef != m_pending.m_alphaRef || _shader != m_pending.m_shader ||
                                     _constants != m_pending.m_constants)))
        cutChunk(_texture, _renderType, _alphaRef, _shader, _constants);
    // While no vertex is in the buffers the pending chunk can simply take over the new state,
    // which avoids leaving an empty chunk in the list.
    if (!m_output_vertex_counter) {
        m_pending.m_texture = _texture;
        m_pending.m_renderType = _renderType;
        m_pending.m_alphaRef = _alphaRef;
        m_pending.m_shader = _shader;
        m_pending.m_constants = _constants;
    }
    return true;
}

// Counts geometry that is already written. The counters move here and not in reserveGeometry, so a
// reservation that is never committed adds no triangles. _indices has to be a multiple of 3.
void cGraphics::commitGeometry(UInt _vertices, UInt _indices) {
    m_pending.m_triangleCount += _indices / 3;
    m_pending.m_vertexCount += _vertices;
    m_index_counter += _indices;
    m_output_vertex_counter += _vertices;
}

cGraphics::sTextureMap cGraphics::mapTexture(const cTexture* _texture, Float _uMin, Float _uMax, Float _vMin,
                                             Float _vMax, UInt _renderType, Bool _shader) {
    if (!_texture) return {};
    // From the page only while the coordinates stay inside the image: a
    // repeating, mirrored or shader-driven look-up needs the image alone.
    if (_texture->isPacked() && !_shader && !(_renderType & RT_MIRROR) && _uMin >= 0 && _uMax <= 1 && _vMin >= 0 &&
        _vMax <= 1) {
        const cTexture::sPacking& p = _texture->getPacking();
        return {p.page->texture, p.u0, p.v0, p.uSpan, p.vSpan};
    }
    // The image's own texture starts at 0; the scales take the place of the spans.
    return {_texture->getDeviceTexture(), 0, 0, _texture->getUScale(), _texture->getVScale()};
}

// Queues one sprite: finds the texture map, reserves room, writes vertices and indices, then
// commits. A sprite with m_subdivisions above 1 becomes a grid of n by n cells, so that colours
// and texture follow a blend of all four corners. Nothing reaches the device here unless the
// reservation has to flush.
void cGraphics::render(const sSprite& _p, cTexture* _texture, UInt _renderType, Byte _alphaRef) {
    QV_TRY
        if (!m_frameBegun || !m_lockedVertices || !m_lockedIndices) return;
        const UInt n = std::max<UInt>(_p.m_subdivisions, 1);
        // Computed in 64 bits so that a huge subdivision count is refused by the test below. In 32
        // bits, n = 65535 would give 65536 * 65536, which wraps to 0 and would pass. For n = 2 the
        // counts are 9 vertices and 24 indices.
        const unsigned long long vertexCount = (n + 1ull) * (n + 1ull);
        const unsigned long long indexCount = 6ull * n * n;
        if (vertexCount > getVertexCapacity() || indexCount > m_indexCapacity) return;

        const iResourcePtr shaderResource = _p.m_shader.get();
        const SHADER shader = shaderResource ? shaderHandle(shaderResource) : 0;
        // A mirrored sprite has m_left greater than m_right, or m_top greater than m_bottom, so
        // the bounds are sorted before the test for staying inside the image. The vertices below
        // keep the unsorted values and with them the mirroring.
        const sTextureMap map =
            mapTexture(_texture, std::min(_p.m_left, _p.m_right), std::max(_p.m_left, _p.m_right),
                       std::min(_p.m_top, _p.m_bottom), std::max(_p.m_top, _p.m_bottom), _renderType, shader != 0);
        QV_TRY
            if (!reserveGeometry(static_cast<UInt>(vertexCount), static_cast<UInt>(indexCount), map.m_texture,
                                 _renderType, _alphaRef, shader, _p.m_constants))
                return;
        QV_CATCH("if ( m_output_vertex_counter && ())")

        // In a window, texel centres meet pixel centres half a pixel up and
        // left; in full screen the letterbox transform places the vertex.
        const Bool fullScreen = m_is_full_screen;
        // With scale 1.5 and offset 20 in full screen, x = 100 lands at 170; in a window it lands
        // at 99.5.
        auto place = [&](Float& _x, Float& _y) {
            if (fullScreen) {
                _x = _x * m_scaleX + m_offsetX;
                _y = _y * m_scaleY + m_offsetY;
            } else {
                _x -= 0.5f;
                _y -= 0.5f;
            }
        };
        // Read after the reservation, which may have flushed and moved the counter.
        const UInt base = m_output_vertex_counter;
        sSpriteVertex* out = reinterpret_cast<sSpriteVertex*>(m_lockedVertices) + base;
        UInt16* indices = m_lockedIndices + m_index_counter;
        QV_TRY
            if (n == 1) {
                // Top row first, then bottom row, so bit 0 of k selects left or right and bit 1
                // selects top or bottom. Corner 2, bottom-left, takes us[0] and vs[1].
                const sCorner* corners[4] = {&_p.m_topLeft, &_p.m_topRight, &_p.m_bottomLeft, &_p.m_bottomRight};
                const Float us[2] = {map.m_u0 + _p.m_left * map.m_uSpan, map.m_u0 + _p.m_right * map.m_uSpan};
                const Float vs[2] = {map.m_v0 + _p.m_top * map.m_vSpan, map.m_v0 + _p.m_bottom * map.m_vSpan};
                for (int k = 0; k < 4; ++k) {
                    sSpriteVertex& v = out[k];
                    v.x = corners[k]->x;
                    v.y = corners[k]->y;
                    place(v.x, v.y);
                    v.z = 0;
                    v.color = corners[k]->color;
                    v.u = us[k & 1];
                    v.v = vs[k >> 1];
                }
                // Two triangles sharing the top-right to bottom-left diagonal. With base 8 the
                // indices are 8, 10, 9 and 9, 10, 11. Particles are wound the other way round;
                // both show because 2D drawing turns culling off.
                const UInt16 k0 = static_cast<UInt16>(base);
                indices[0] = k0;
                indices[1] = static_cast<UInt16>(k0 + 2);
                indices[2] = static_cast<UInt16>(k0 + 1);
                indices[3] = static_cast<UInt16>(k0 + 1);
                indices[4] = static_cast<UInt16>(k0 + 2);
                indices[5] = static_cast<UInt16>(k0 + 3);
            } else {
                // Unpacked so that the channels can be weighted one by one; a blend of packed
                // values would carry from one channel into the next.
                const DXColor tl(_p.m_topLeft.color), tr(_p.m_topRight.color), bl(_p.m_bottomLeft.color),
                    br(_p.m_bottomRight.color);
                const Float fn = static_cast<Float>(n);
                // Row i runs from top to bottom and column j from left to right, both ends
                // included, so n cells need n + 1 vertices each way.
                for (UInt i = 0; i <= n; ++i) {
                    const Float a = static_cast<Float>(i) / fn;
                    for (UInt j = 0; j <= n; ++j) {
                        const Float b = static_cast<Float>(j) / fn;
                        // Bilinear blend of the four corners.
                        const Float wTL = (1 - a) * (1 - b), wTR = (1 - a) * b, wBL = a * (1 - b), wBR = a * b;
                        sSpriteVertex& v = out[i * (n + 1) + j];
                        v.x = wTL * _p.m_topLeft.x + wTR * _p.m_topRight.x + wBL * _p.m_bottomLeft.x +
                              wBR * _p.m_bottomRight.x;
                        v.y = wTL * _p.m_topLeft.y + wTR * _p.m_topRight.y + wBL * _p.m_bottomLeft.y +
                              wBR * _p.m_bottomRight.y;
                        // Applied after the blend, so the corners are mixed in sprite coordinates
                        // and the screen placement is made once per vertex.
                        place(v.x, v.y);
                        v.z = 0;
                        v.color = (tl * wTL + tr * wTR + bl * wBL + br * wBR).toARGB();
                        v.u = map.m_u0 + (_p.m_left + (_p.m_right - _p.m_left) * b) * map.m_uSpan;
                        v.v = map.m_v0 + (_p.m_top + (_p.m_bottom - _p.m_top) * a) * map.m_vSpan;
                    }
                }
                for (UInt i = 0; i < n; ++i)
                    for (UInt j = 0; j < n; ++j) {
                        // k is the cell's top-left vertex and k2 the one below it, a row of n + 1
                        // further on. With base 8, n = 2, i = 1 and j = 0, k is 11 and k2 is 14,
                        // giving 11, 14, 12 and 12, 14, 15.
                        const UInt k = base + i * (n + 1) + j;
                        const UInt k2 = k + n + 1;
                        UInt16* cell = indices + 6 * (i * n + j);
                        cell[0] = static_cast<UInt16>(k);
                        cell[1] = static_cast<UInt16>(k2);
                        cell[2] = static_cast<UInt16>(k + 1);
                        cell[3] = static_cast<UInt16>(k + 1);
                        cell[4] = static_cast<UInt16>(k2);
                        cell[5] = static_cast<UInt16>(k2 + 1);
                    }
            }
        QV_CATCH("for (; i < col; ++i)")
        commitGeometry(static_cast<UInt>(vertexCount), static_cast<UInt>(indexCount));
    QV_CATCH("void cGraphics::render(const sSprite& _p, cTexture* _texture)")
}

// Queues finished quads, split into several batches if they exceed the buffers. The quads already
// have their screen positions, so no window or letterbox placement is applied here.
void cGraphics::queueParticles(const cTexture* _texture, UInt _renderType, const platform::sParticleQuad* _quads,
                               std::size_t _count) {
    if (!_count) return;
    // One texture for all the quads: the page while every corner stays
    // inside the image (only asked where a page could serve; the first
    // corner outside settles it).
    Bool inside = true;
    if (_texture && _texture->isPacked() && !(_renderType & RT_MIRROR))
        for (std::size_t q = 0; q < _count && inside; ++q)
            for (const platform::sParticleVertex& c : _quads[q].corner)
                if (!(c.u >= 0 && c.u <= 1 && c.v >= 0 && c.v <= 1)) {
                    inside = false;
                    break;
                }
    // A lower bound of -1 makes mapTexture refuse the page and return the image's own texture.
    const Float low = inside ? 0.0f : -1.0f;
    const sTextureMap map = mapTexture(_texture, low, 1, low, 1, _renderType, false);
    // With room for 4000 vertices and 6000 indices, 2500 quads go out as batches of 1000, 1000 and
    // 500.
    const UInt quadsPerBuffer = std::max<UInt>(getVertexCapacity() / 4, 1);
    for (std::size_t first = 0; first < _count;) {
        // As many quads as the buffers take at once (all of them, unless
        // the frame's buffers are nearly full and get drawn first).
        UInt batch = static_cast<UInt>(std::min<std::size_t>(_count - first, quadsPerBuffer));
        batch = std::min(batch, m_indexCapacity / 6);
        // Quads of earlier batches stay queued if a later reservation fails; the rest are left
        // out.
        if (!batch || !reserveGeometry(4 * batch, 6 * batch, map.m_texture, _renderType, 0, 0, nullptr)) return;
        // Read anew for each batch, since the reservation may have drawn the buffers and started
        // them over.
        const UInt base = m_output_vertex_counter;
        sSpriteVertex* out = reinterpret_cast<sSpriteVertex*>(m_lockedVertices) + base;
        UInt16* indices = m_lockedIndices + m_index_counter;
        static constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
        for (UInt q = 0; q < batch; ++q) {
            // The corners come top-left, top-right, bottom-left,
            // bottom-right, placed by the emitter already.
            const platform::sParticleQuad& quad = _quads[first + q];
            for (int k = 0; k < 4; ++k) {
                const platform::sParticleVertex& c = quad.corner[k];
                *out++ = {c.x, c.y, c.z, c.colour, map.m_u0 + c.u * map.m_uSpan, map.m_v0 + c.v * map.m_vSpan};
            }
            // Vertices of the batch lie four to a quad, so quad 2 of a batch at base 8 starts at
            // vertex 16.
            const UInt k0 = base + 4 * q;
            for (int k = 0; k < 6; ++k) *indices++ = static_cast<UInt16>(k0 + kOrder[k]);
        }
        commitGeometry(4 * batch, 6 * batch);
        first += batch;
    }
}

// The emitter's corners are written straight into the locked vertices.
static_assert(sizeof(platform::sParticleQuad) == 4 * sizeof(sSpriteVertex));
static_assert(offsetof(platform::sParticleVertex, x) == offsetof(sSpriteVertex, x) &&
              offsetof(platform::sParticleVertex, y) == offsetof(sSpriteVertex, y) &&
              offsetof(platform::sParticleVertex, z) == offsetof(sSpriteVertex, z) &&
              offsetof(platform::sParticleVertex, colour) == offsetof(sSpriteVertex, color) &&
              offsetof(platform::sParticleVertex, u) == offsetof(sSpriteVertex, u) &&
              offsetof(platform::sParticleVertex, v) == offsetof(sSpriteVertex, v));

// Lets an emitter write its quads into the locked vertices without a copy. Room for the whole
// count must fit in one set of buffers, as nothing is split here; otherwise an empty room is
// returned. commitParticles has to follow before anything else is queued, because the counters
// have not moved yet and other geometry would land in the same place.
platform::iParticleDevice::sQuadRoom cGraphics::reserveParticles(const cTexture* _texture, UInt _renderType,
                                                                 std::size_t _count) {
    // The emitter's corners span the whole image: the page serves.
    const sTextureMap map = mapTexture(_texture, 0, 1, 0, 1, _renderType, false);
    // Checked on the full size_t before the cast to UInt, and by division, so a very large count
    // can neither wrap nor be cut short.
    if (!_count || _count > getVertexCapacity() / 4 || _count > m_indexCapacity / 6) return {};
    const UInt quads = static_cast<UInt>(_count);
    if (!reserveGeometry(4 * quads, 6 * quads, map.m_texture, _renderType, 0, 0, nullptr)) return {};
    platform::iParticleDevice::sQuadRoom room;
    room.quads = reinterpret_cast<platform::sParticleQuad*>(reinterpret_cast<sSpriteVertex*>(m_lockedVertices) +
                                                            m_output_vertex_counter);
    // The emitter writes device coordinates itself, so it gets the image's edges on the texture
    // and not a start and a span.
    room.u0 = map.m_u0;
    room.v0 = map.m_v0;
    room.u1 = map.m_u0 + map.m_uSpan;
    room.v1 = map.m_v0 + map.m_vSpan;
    return room;
}

// Second half of reserveParticles: the vertices are in place, so the indices are written and the
// geometry is counted. _count must not exceed the reserved number, as no room is checked here. A
// smaller count is fine; the unused vertices are overwritten by what comes next.
void cGraphics::commitParticles(std::size_t _count) {
    const UInt quads = static_cast<UInt>(_count);
    UInt16* indices = m_lockedIndices + m_index_counter;
    const UInt base = m_output_vertex_counter;
    for (UInt q = 0; q < quads; ++q) {
        // With base 8 the first quad gets 8, 9, 10 and 10, 9, 11, the same order as in
        // queueParticles.
        const UInt16 k0 = static_cast<UInt16>(base + 4 * q);
        *indices++ = k0;
        *indices++ = static_cast<UInt16>(k0 + 1);
        *indices++ = static_cast<UInt16>(k0 + 2);
        *indices++ = static_cast<UInt16>(k0 + 2);
        *indices++ = static_cast<UInt16>(k0 + 1);
        *indices++ = static_cast<UInt16>(k0 + 3);
    }
    commitGeometry(4 * quads, 6 * quads);
}

// Looks the texture up by name. An empty name draws the sprite untextured, and so does a resource
// that is not a cTexture, since the cast then gives null.
void cGraphics::render(const sSprite& _p, const String& _texture, UInt _renderType, Byte _alphaRef) {
    QV_TRY
        if (_texture.empty()) {
            render(_p, static_cast<cTexture*>(nullptr), _renderType, _alphaRef);
            return;
        }
        iResourceManager* resources = iResourceManager::getInstance();
        if (!resources) return;
        const cResourceRef<iResource> res(resources->getTexture(_texture));
        render(_p, dynamic_cast<cTexture*>(res.get()), _renderType, 0);
    QV_CATCH("void cGraphics::render(const sSprite& _p, const String &_texture, Bool _overlay)")
}

// Queues a mesh as a chunk of its own between the sprites. Just the address of _unit is kept, so
// the unit must stay alive and in place until the chunk is drawn, and changes made before then
// will show.
void cGraphics::render(const sUnit& _unit, UInt _renderType, Byte _alphaRef) {
    QV_TRY
        closePending();
        sChunk next;
        // The unit uses none of the sprite buffers, so its range is empty and the next sprite
        // chunk starts at the same vertex and index.
        next.m_firstVertex = m_pending.m_firstVertex + m_pending.m_vertexCount;
        next.m_firstIndex = m_index_counter;
        next.m_unit = &_unit;
        next.m_renderType = _renderType;
        next.m_alphaRef = _alphaRef;
        // Left pending rather than pushed: the next sprite sees m_unit and cuts it off.
        m_pending = next;
    QV_CATCH("void cGraphics::render(const sUnit& _unit)")
}

// Brings the emitter's placement up to date, then lets it render at once; its quads come back
// through cPyroDevice into the sprite queue.
void cGraphics::render(sPyroData& _data) {
    QV_TRY
        // Outside a frame nothing is queued (the frame's start forgets it).
        if (!m_frameBegun) return;
        placeEmitter(_data);
        platform::iParticleEmitter* emitter = _data.m_emitter;
        if (!emitter) return;
        // The emitter's quads join the frame's sprites (its layers' blends
        // are those of plain and additive sprites). One that draws only
        // through the adapter (our own library's) touches no device state: a
        // flush its quads may call for sets the states it draws with, as a
        // sprite's would. Every frame has dozens of effects, so no state
        // block is taken around these.
        if (emitter->drawsOnlyThroughAdapter()) {
            emitter->render();
            return;
        }
        // Whatever device state another emitter touches is undone by the
        // state block around it. The block is kept
        // for the frame's next effect: a capture of a device that has not
        // changed since costs nothing, nor does applying it when the emitter
        // changed nothing. An effect inside another uses a block of its own.
        const Bool shared = !m_effectBlockBusy;
        // Handle 0 stands for no block yet, so the first effect, like a nested one, goes on to
        // create a block.
        UInt block = shared ? m_effectBlock : 0;
        Bool saved = block && succeeded(m_device->captureStateBlock(block));
        if (!saved) {
            saved = succeeded(m_device->createStateBlock(SBT_ALL, block));
            // Forgets the handle if creation failed, so the next effect tries again instead of
            // capturing into a block that does not exist.
            if (shared) m_effectBlock = saved ? block : 0;
        }
        // Puts the device back as it was before the emitter. A nested effect's block is deleted
        // here, while the shared one is kept until dropEffectBlock.
        const auto restore = [&] {
            if (!saved) return;
            m_device->applyStateBlock(block);
            if (!shared) m_device->deleteStateBlock(block);
        };
        // Marks the shared block as in use. If an emitter renders another effect, capturing into
        // this block again would overwrite the state still to be restored.
        if (shared) m_effectBlockBusy = true;
        try {
            emitter->render();
        } catch (...) {
            // The busy mark and the device state have to be put right before the exception goes
            // on, or later effects would see the shared block as taken.
            if (shared) m_effectBlockBusy = false;
            restore();
            throw;
        }
        if (shared) m_effectBlockBusy = false;
        restore();
    QV_CATCH("void cGraphics::render( sPyroData& _data )")
}

void cGraphics::dropEffectBlock() {
    // Deleted before the frame's states are set: a block left standing
    // would copy them at the first change, and hold the textures bound.
    if (m_effectBlock && m_device) m_device->deleteStateBlock(m_effectBlock);
    m_effectBlock = 0;
}

// ------------------------------------------------------------ drawing

void cGraphics::drawSprites(const sChunk& _chunk) {
    // Chunks cut off before any geometry was committed have no triangles.
    if (!_chunk.m_triangleCount) return;
    m_device->drawIndexedPrimitive(PT_TRIANGLELIST, _chunk.m_firstVertex, _chunk.m_vertexCount, _chunk.m_firstIndex,
                                   _chunk.m_triangleCount);
    m_triangles += _chunk.m_triangleCount;
}

// Draws the unit's mesh from its own buffers. With _full false, for the stencil pass, material and
// animation are left out. The sprite buffers and the 2D states are not restored here; renderScene
// does that.
void cGraphics::drawUnitGeometry(const sUnit& _unit, Bool _full) {
    iMesh* mesh = dynamic_cast<iMesh*>(_unit.m_mesh);
    const cTexture* texture = dynamic_cast<const cTexture*>(_unit.m_texture);
    // The image's own texture and not its page, because the mesh's coordinates are not remapped.
    m_device->setTexture(0, texture ? texture->getDeviceTexture() : nullptr);
    if (!mesh || !mesh->getVertexBuffer() || !mesh->getIndexBuffer()) return;
    m_device->setIndices(mesh->getIndexBuffer(), 0);
    m_device->setStreamSource(0, mesh->getVertexBuffer(), mesh->getVertexSize());
    m_device->setVertexShader(mesh->getFVF());
    cAnimation* animation = _full ? dynamic_cast<cAnimation*>(_unit.m_animation) : nullptr;
    if (_full) m_device->setMaterial(toDevice(_unit.m_material));
    if (animation) {
        setRenderState(RS_INDEXEDVERTEXBLENDENABLE, 1);
        setRenderState(RS_VERTEXBLEND, VBF_3WEIGHTS);
        setRenderState(RS_DITHERENABLE, 1);
        // Must come before the frames are read, since it sets the animation to the unit's time for
        // this mesh's bones.
        animation->setTime(_unit.m_time, mesh->getBones());
        const std::vector<Matrix>& frames = animation->getFrames();
        const Float w = _unit.m_blendWeight;
        // Matrices beyond the device's palette are not sent.
        for (size_t k = 0; k < frames.size() && k < kWorldMatrixCount; ++k) {
            Matrix bone = frames[k];
            // Mixes a second pose into the animation: a weight of 0.25 takes 0.75 of the frame and
            // 0.25 of the pose. Bones the pose does not cover keep the frame's matrix.
            if (w > 0 && _unit.m_blendPose.size() > k)
                bone = frames[k].multiplyScalar(1 - w) + _unit.m_blendPose[k].multiplyScalar(w);
            // The product applies the bone first, then the unit's place in the world, then the
            // screen matrix; the order cannot be exchanged.
            m_device->setTransform(worldMatrix(static_cast<UInt>(k)), toDevice(bone * _unit.m_world * m_screenMatrix));
        }
        m_device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, mesh->getVertexCount(), 0, mesh->getTriangleCount());
        // Blending is switched off again, or the next mesh without animation would be drawn with
        // the bone matrices.
        setRenderState(RS_VERTEXBLEND, VBF_DISABLE);
        setRenderState(RS_INDEXEDVERTEXBLENDENABLE, 0);
        setRenderState(RS_DITHERENABLE, 0);
    } else {
        m_device->setTransform(worldMatrix(0), toDevice(_unit.m_world * m_screenMatrix));
        m_device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, mesh->getVertexCount(), 0, mesh->getTriangleCount());
    }
    m_triangles += mesh->getTriangleCount();
}

// Sets depth, culling and light for one unit; renderScene calls switchTo2D after the draw to undo
// it for sprites.
void cGraphics::switchTo3D(Int _config, Bool _lit) {
    QV_TRY
        setRenderState(RS_CULLMODE, CULL_CCW);
        setRenderState(RS_ZENABLE, ZB_TRUE);
        setRenderState(RS_ZWRITEENABLE, 1);
        // The greater depth wins and an equal one fails: over a stored 0.5, 0.6 is drawn while 0.5
        // and 0.4 are not. The depth buffer therefore has to start from a low value.
        setRenderState(RS_ZFUNC, CMP_GREATER);
        if (_lit) {
            // A configuration the constants do not define lights nothing.
            const Bool known = _config >= 0 && static_cast<size_t>(_config) < m_lightConfigs.size();
            const sLightConfig* config = known ? &m_lightConfigs[static_cast<size_t>(_config)] : nullptr;
            setRenderState(RS_AMBIENT, config ? config->m_ambient.toARGB() : 0);
            setRenderState(RS_LIGHTING, 1);
            if (config)
                for (size_t j = 0; j < config->m_lights.size(); ++j) {
                    m_device->setLight(static_cast<UInt>(j), config->m_lights[j]);
                    m_device->lightEnable(static_cast<UInt>(j), true);
                }
        } else {
            setRenderState(RS_LIGHTING, 0);
        }
    QV_CATCH("void cGraphics::switchTo3D()")
}

// Returns to the states sprites rely on after a unit. Depth and culling must go off, as sprites
// are layered by draw order alone and come in both windings.
void cGraphics::switchTo2D() {
    QV_TRY
        setStageState(TSS_MAGFILTER, TEXF_POINT);
        m_device->setMaterial(m_material);
        m_device->setTransform(worldMatrix(0), platform::gfx::sMatrix::identity());
        setRenderState(RS_LIGHTING, 0);
        setRenderState(RS_CULLMODE, CULL_NONE);
        setRenderState(RS_ZENABLE, ZB_FALSE);
        setRenderState(RS_ZWRITEENABLE, 0);
        // The vertex format and shader handles share one device setting, so the mesh's format has
        // to be replaced here.
        UInt shader = 0;
        m_device->getVertexShader(shader);
        if (shader != FVF_SPRITE) m_device->setVertexShader(FVF_SPRITE);
    QV_CATCH("void cGraphics::switchTo2D()")
}

// Draws m_chunks in queue order, setting the states for each one. The pending chunk is not looked
// at, so closePending has to push it first. The list is left as it is.
void cGraphics::renderScene() {
    QV_TRY
        bindSpriteBuffers();
        const Bool scaled = m_is_full_screen || m_windowScaling;
        for (sChunk& chunk : m_chunks) {
            const UInt type = chunk.m_renderType;
            m_device->setTexture(0, m_trianglesMode ? nullptr : chunk.m_texture);

            // After the stencil pass the chunk goes on to the ordinary drawing below, so a mask is
            // also drawn in colour.
            if (type & RT_MASK) {
                // Into the stencil buffer only: where the chunk's texels pass
                // the alpha test the stencil becomes 1, the colour stays.
                setRenderState(RS_STENCILENABLE, 1);
                setRenderState(RS_STENCILFUNC, CMP_ALWAYS);
                setRenderState(RS_STENCILREF, 1);
                setRenderState(RS_STENCILMASK, 0xFFFFFFFF);
                setRenderState(RS_STENCILWRITEMASK, 0xFFFFFFFF);
                setRenderState(RS_STENCILFAIL, STENCILOP_KEEP);
                setRenderState(RS_STENCILZFAIL, STENCILOP_KEEP);
                setRenderState(RS_STENCILPASS, STENCILOP_REPLACE);
                setRenderState(RS_ALPHAREF, 0x88);
                // Zero times the source plus one times the target leaves the picture unchanged,
                // while the stencil is still written.
                setRenderState(RS_SRCBLEND, BLEND_ZERO);
                setRenderState(RS_DESTBLEND, BLEND_ONE);
                if (chunk.m_unit) {
                    drawUnitGeometry(*chunk.m_unit, false);
                    // The mesh has replaced the buffers and the texture, so the sprite ones are
                    // bound again.
                    bindSpriteBuffers();
                    m_device->setTexture(0, m_trianglesMode ? nullptr : chunk.m_texture);
                } else {
                    drawSprites(chunk);
                }
                setRenderState(RS_ALPHAREF, 0);
                setRenderState(RS_STENCILENABLE, 0);
            } else if (type & RT_MASKED) {
                // Draws just where a mask has set the stencil to 1. The pass operation keeps the
                // value, so several masked chunks can use one mask.
                setRenderState(RS_STENCILENABLE, 1);
                setRenderState(RS_STENCILREF, 1);
                setRenderState(RS_STENCILFUNC, CMP_EQUAL);
                setRenderState(RS_STENCILPASS, STENCILOP_KEEP);
            } else {
                setRenderState(RS_STENCILENABLE, 0);
                setRenderState(RS_ALPHAREF, (type & RT_ALPHAREF_A0) ? 0xA0u
                                            : (type & RT_ALPHAREF)  ? static_cast<UInt>(chunk.m_alphaRef)
                                                                    : 0u);
            }

            // The first matching flag decides, so RT_MODULATE wins over RT_ADDITIVE. Here the
            // result is source * target + target * source alpha: source 0.5 over target 0.4 gives
            // 0.2 at alpha 0 and 0.6 at alpha 1.
            if (type & (RT_MODULATE | RT_MULTIPLY_DEST)) {
                setRenderState(RS_SRCBLEND, BLEND_DESTCOLOR);
                setRenderState(RS_DESTBLEND, BLEND_SRCALPHA);
            } else if (type & RT_ADDITIVE) {
                setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
                setRenderState(RS_DESTBLEND, BLEND_ONE);
            } else if (type & RT_MULTIPLICATIVE) {
                setRenderState(RS_SRCBLEND, BLEND_ZERO);
                setRenderState(RS_DESTBLEND, BLEND_SRCCOLOR);
            } else {
                // Ordinary transparency: source 1 with alpha 0.25 over target 0.4 gives 0.25 + 0.3
                // = 0.55.
                setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
                setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
            }
            // RT_NO_ALPHA turns blending off as well as the alpha test, so the blend factors
            // chosen above have no effect and the chunk covers what lies under it.
            const UInt alpha = (type & RT_NO_ALPHA) ? 0 : 1;
            setRenderState(RS_ALPHABLENDENABLE, alpha);
            setRenderState(RS_ALPHATESTENABLE, alpha);

            const UInt filter = (type & RT_LINEAR)        ? TEXF_LINEAR
                                : (type & RT_ANISOTROPIC) ? TEXF_ANISOTROPIC
                                                          : TEXF_POINT;
            if (chunk.m_unit) {
                // These states replace the 2D ones for this chunk; the blend and alpha states set
                // above stay in force for the mesh.
                switchTo3D(chunk.m_unit->m_lightTable, chunk.m_unit->m_lit);
                setFilters(filter, filter);
                drawUnitGeometry(*chunk.m_unit, true);
                bindSpriteBuffers();
                switchTo2D();
                continue;
            }

            setFilters(filter, filter);
            // Clamping keeps filtering at an image's edge from taking texels of the opposite edge.
            const UInt address = (type & RT_MIRROR) ? TADDRESS_MIRROR : TADDRESS_CLAMP;
            setStageState(TSS_ADDRESSU, address);
            setStageState(TSS_ADDRESSV, address);
            UInt current = 0;
            m_device->getVertexShader(current);
            if (!chunk.m_shader) {
                if (current != FVF_SPRITE) m_device->setVertexShader(FVF_SPRITE);
            } else {
                if (current != chunk.m_shader) m_device->setVertexShader(chunk.m_shader);
                // The matrix fills constants 0 to 3. The chunk's own constants are written
                // afterwards, so one with m_first below 4 replaces part of it. They are read
                // through the stored pointer, so they must live until the chunk is drawn.
                m_device->setVertexShaderConstant(0, m_shaderMatrix.m, 4);
                if (chunk.m_constants)
                    for (const sShaderConstant& c : *chunk.m_constants)
                        if (c.m_data && c.m_count) m_device->setVertexShaderConstant(c.m_first, c.m_data, c.m_count);
            }
            // On a scaled picture this overrides the filter chosen from the flags.
            // RT_MULTIPLY_DEST keeps its other filter settings and gets point sampling for
            // magnification.
            if (scaled) {
                if (type & RT_MULTIPLY_DEST)
                    setStageState(TSS_MAGFILTER, TEXF_POINT);
                else
                    setFilters(TEXF_ANISOTROPIC, TEXF_ANISOTROPIC);
            }

            drawSprites(chunk);
        }
    QV_CATCH("void cGraphics::renderScene()")
}

// Passes scale and position to the emitter when the effect is marked dirty or during a reset. The
// mark is cleared even without an emitter, so one attached later needs it set again.
void cGraphics::placeEmitter(sPyroData& _data) {
    platform::iParticleEmitter* emitter = _data.m_emitter;
    if (!m_resetting && !_data.m_dirty) return;
    _data.m_dirty = false;
    if (!emitter) return;
    // The smaller of the two screen scales keeps the effect's proportions: with 1.5 and 1.2 it
    // grows by 1.2 both ways.
    const Float minScale = m_is_full_screen ? std::min(m_scaleX, m_scaleY) : 1.0f;
    const Float s = _data.m_scale * minScale;
    emitter->setScale(s);
    Float x = _data.m_x, y = _data.m_y;
    if (m_is_full_screen) {
        x = x * m_scaleX + m_offsetX;
        y = y * m_scaleY + m_offsetY;
    }
    // Subtracting s times the effect's position makes up for the scaling. In a window with m_scale
    // 1 the position cancels and the offset remains: 100 - 100 + 10 = 10. With m_scale 2 it is 100
    // - 200 + 10 = -90.
    emitter->setPosition(x - s * _data.m_x + _data.m_offsetX * minScale,
                         y - s * _data.m_y + _data.m_offsetY * minScale, _data.m_placementZ);
}

// ------------------------------------------------------------ particle device adapter

platform::ParticleTexture cGraphics::cPyroDevice::createTexture(const std::string& _name) {
    iResourceManager* resources = iResourceManager::getInstance();
    if (!resources) return nullptr;
    try {
        cResourceRef<iResource> res(resources->getTexture(String(_name)));
        // The particle library owns the texture's reference from here and
        // gives it back through releaseTexture.
        if (dynamic_cast<cTexture*>(res.get())) return static_cast<cTexture*>(res.detach());
    } catch (...) {
        // The layer is drawn without texture; the library says so.
        clearErrorTrace();
    }
    return nullptr;
}

void cGraphics::cPyroDevice::releaseTexture(platform::ParticleTexture _texture) {
    // Gives back the reference handed over by createTexture.
    if (_texture) static_cast<cTexture*>(_texture)->release();
}

// Takes finished quads of any number, which queueParticles splits as needed. Alpha blending is the
// plain sprite type 0.
void cGraphics::cPyroDevice::drawQuads(platform::ParticleTexture _texture, platform::eParticleBlend _blend,
                                       const platform::sParticleQuad* _quads, std::size_t _count) {
    // Emitters render only while their effect is queued in the frame
    // (cGraphics::render of the effect): the quads join the sprite buffers.
    if (!_quads || !_count) return;
    const UInt type = _blend == platform::eParticleBlend::Additive ? UInt(RT_ADDITIVE) : 0u;
    m_owner.queueParticles(static_cast<const cTexture*>(_texture), type, _quads, _count);
}

// Direct route for an emitter that fills the vertices itself; commitQuads must follow once they
// are written. An empty room means nothing was reserved and commitQuads must not be called.
platform::iParticleDevice::sQuadRoom cGraphics::cPyroDevice::reserveQuads(platform::ParticleTexture _texture,
                                                                          platform::eParticleBlend _blend,
                                                                          std::size_t _count) {
    const UInt type = _blend == platform::eParticleBlend::Additive ? UInt(RT_ADDITIVE) : 0u;
    return m_owner.reserveParticles(static_cast<const cTexture*>(_texture), type, _count);
}

void cGraphics::cPyroDevice::commitQuads(std::size_t _count) { m_owner.commitParticles(_count); }

}  // namespace Engine
