// cGraphics: the frame's queue of sprites, render units and particle effects,
// and its drawing.
//
// Sprites go straight into the locked dynamic buffers. Consecutive sprites
// with the same texture, render type, alpha reference, vertex shader and
// shader constants form one chunk, drawn by one indexed draw. A render unit
// or a particle effect is a chunk of its own. Every device state is written
// only when the device holds another value.
#include <algorithm>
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

SHADER shaderHandle(iResourcePtr _shader) {
    if (!_shader) return 0;
    const cShader* shader = dynamic_cast<const cShader*>(_shader);
    return shader ? shader->getHandle() : 0;
}

}  // namespace

UInt cGraphics::getVertexCapacity() const { return std::min(m_vertexCapacity, kIndexLimit); }

// ------------------------------------------------------------ buffers

void cGraphics::resizeBuffers(UInt _count) {
    QV_TRY
        // Buffers that are locked for the frame are drawn from and given up
        // first; the frame goes on in the new ones.
        const Bool locked = m_lockedVertices || m_lockedIndices;
        if (locked) flush(false);
        QV_TRY
            if (m_indices) m_indices->release();
            m_indices = nullptr;
            if (m_vertices) m_vertices->release();
            m_vertices = nullptr;
        QV_CATCH("Release() block")
        const UInt count = std::clamp<UInt>(_count, 1, kMaxReserve);
        m_vertexCapacity = count * 4;
        m_indexCapacity = count * 6;
        QV_TRY
            const UInt usage = USAGE_WRITEONLY | USAGE_DYNAMIC;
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

void cGraphics::bindSpriteBuffers() {
    m_device->setIndices(m_indices, 0);
    m_device->setStreamSource(0, m_vertices, kVertexSize);
}

// ------------------------------------------------------------ queueing

void cGraphics::closePending() {
    if (m_pending.m_triangleCount || m_pending.m_unit || m_pending.m_pyro) m_chunks.push_back(m_pending);
}

void cGraphics::cutChunk(const iTexture* _texture, UInt _renderType, Byte _alphaRef, SHADER _shader,
                         const SHADER_CONSTANTS* _constants) {
    QV_TRY
        m_chunks.push_back(m_pending);
        sChunk next;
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

void cGraphics::render(const sSprite& _p, cTexture* _texture, UInt _renderType, Byte _alphaRef) {
    QV_TRY
        if (!m_frameBegun || !m_lockedVertices || !m_lockedIndices) return;
        const UInt n = std::max<UInt>(_p.m_subdivisions, 1);
        const unsigned long long vertexCount = (n + 1ull) * (n + 1ull);
        const unsigned long long indexCount = 6ull * n * n;
        // A sprite larger than the whole buffers cannot be drawn at all.
        if (vertexCount > getVertexCapacity() || indexCount > m_indexCapacity) return;
        if (m_output_vertex_counter + vertexCount > getVertexCapacity() ||
            m_index_counter + indexCount > m_indexCapacity)
            flush(true);
        if (!m_lockedVertices || !m_lockedIndices) return;

        iTexture* texture = _texture ? _texture->getDeviceTexture() : nullptr;
        const SHADER shader = shaderHandle(_p.m_shader.get());
        QV_TRY
            if (m_pending.m_unit || m_pending.m_pyro ||
                (m_output_vertex_counter && (texture != m_pending.m_texture || _renderType != m_pending.m_renderType ||
                                             _alphaRef != m_pending.m_alphaRef || shader != m_pending.m_shader ||
                                             _p.m_constants != m_pending.m_constants)))
                cutChunk(texture, _renderType, _alphaRef, shader, _p.m_constants);
        QV_CATCH("if ( m_output_vertex_counter && ())")
        QV_TRY
            if (!m_output_vertex_counter) {
                m_pending.m_texture = texture;
                m_pending.m_renderType = _renderType;
                m_pending.m_alphaRef = _alphaRef;
                m_pending.m_shader = shader;
                m_pending.m_constants = _p.m_constants;
            }
        QV_CATCH("if (!m_output_vertex_counter)")

        const Float fu = _texture ? _texture->getUScale() : 1.0f;
        const Float fv = _texture ? _texture->getVScale() : 1.0f;
        // In a window, texel centres meet pixel centres half a pixel up and
        // left; in full screen the letterbox transform places the vertex.
        const Bool fullScreen = m_is_full_screen;
        auto place = [&](Float& _x, Float& _y) {
            if (fullScreen) {
                _x = _x * m_scaleX + m_offsetX;
                _y = _y * m_scaleY + m_offsetY;
            } else {
                _x -= 0.5f;
                _y -= 0.5f;
            }
        };
        const UInt base = m_output_vertex_counter;
        sSpriteVertex* out = reinterpret_cast<sSpriteVertex*>(m_lockedVertices) + base;
        UInt16* indices = m_lockedIndices + m_index_counter;
        QV_TRY
            if (n == 1) {
                const sCorner* corners[4] = {&_p.m_topLeft, &_p.m_topRight, &_p.m_bottomLeft, &_p.m_bottomRight};
                const Float us[2] = {_p.m_left * fu, _p.m_right * fu};
                const Float vs[2] = {_p.m_top * fv, _p.m_bottom * fv};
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
                const UInt16 k0 = static_cast<UInt16>(base);
                indices[0] = k0;
                indices[1] = static_cast<UInt16>(k0 + 2);
                indices[2] = static_cast<UInt16>(k0 + 1);
                indices[3] = static_cast<UInt16>(k0 + 1);
                indices[4] = static_cast<UInt16>(k0 + 2);
                indices[5] = static_cast<UInt16>(k0 + 3);
            } else {
                const DXColor tl(_p.m_topLeft.color), tr(_p.m_topRight.color), bl(_p.m_bottomLeft.color),
                    br(_p.m_bottomRight.color);
                const Float fn = static_cast<Float>(n);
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
                        place(v.x, v.y);
                        v.z = 0;
                        v.color = (tl * wTL + tr * wTR + bl * wBL + br * wBR).toARGB();
                        v.u = (_p.m_left + (_p.m_right - _p.m_left) * b) * fu;
                        v.v = (_p.m_top + (_p.m_bottom - _p.m_top) * a) * fv;
                    }
                }
                for (UInt i = 0; i < n; ++i)
                    for (UInt j = 0; j < n; ++j) {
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
        QV_TRY
            m_pending.m_triangleCount += 2 * n * n;
            m_pending.m_vertexCount += static_cast<UInt>(vertexCount);
            m_index_counter += static_cast<UInt>(indexCount);
            m_output_vertex_counter += static_cast<UInt>(vertexCount);
        QV_CATCH("End")
    QV_CATCH("void cGraphics::render(const sSprite& _p, cTexture* _texture)")
}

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

void cGraphics::render(const sUnit& _unit, UInt _renderType, Byte _alphaRef) {
    QV_TRY
        closePending();
        sChunk next;
        next.m_firstVertex = m_pending.m_firstVertex + m_pending.m_vertexCount;
        next.m_firstIndex = m_index_counter;
        next.m_unit = &_unit;
        next.m_renderType = _renderType;
        next.m_alphaRef = _alphaRef;
        m_pending = next;
    QV_CATCH("void cGraphics::render(const sUnit& _unit)")
}

void cGraphics::render(sPyroData& _data) {
    QV_TRY
        closePending();
        sChunk next;
        next.m_firstVertex = m_pending.m_firstVertex + m_pending.m_vertexCount;
        next.m_firstIndex = m_index_counter;
        next.m_pyro = &_data;
        next.m_renderType = 0;
        next.m_alphaRef = m_pending.m_alphaRef;
        m_pending = next;
    QV_CATCH("void cGraphics::render( sPyroData& _data )")
}

// ------------------------------------------------------------ drawing

void cGraphics::drawSprites(const sChunk& _chunk) {
    if (!_chunk.m_triangleCount) return;
    m_device->drawIndexedPrimitive(PT_TRIANGLELIST, _chunk.m_firstVertex, _chunk.m_vertexCount, _chunk.m_firstIndex,
                                   _chunk.m_triangleCount);
    m_triangles += _chunk.m_triangleCount;
}

void cGraphics::drawUnitGeometry(const sUnit& _unit, Bool _full) {
    iMesh* mesh = dynamic_cast<iMesh*>(_unit.m_mesh);
    const cTexture* texture = dynamic_cast<const cTexture*>(_unit.m_texture);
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
        animation->setTime(_unit.m_time, mesh->getBones());
        const std::vector<Matrix>& frames = animation->getFrames();
        const Float w = _unit.m_blendWeight;
        for (size_t k = 0; k < frames.size() && k < kWorldMatrixCount; ++k) {
            Matrix bone = frames[k];
            if (w > 0 && _unit.m_blendPose.size() > k)
                bone = frames[k].multiplyScalar(1 - w) + _unit.m_blendPose[k].multiplyScalar(w);
            m_device->setTransform(worldMatrix(static_cast<UInt>(k)), toDevice(bone * _unit.m_world * m_screenMatrix));
        }
        m_device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, mesh->getVertexCount(), 0, mesh->getTriangleCount());
        setRenderState(RS_VERTEXBLEND, VBF_DISABLE);
        setRenderState(RS_INDEXEDVERTEXBLENDENABLE, 0);
        setRenderState(RS_DITHERENABLE, 0);
    } else {
        m_device->setTransform(worldMatrix(0), toDevice(_unit.m_world * m_screenMatrix));
        m_device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, mesh->getVertexCount(), 0, mesh->getTriangleCount());
    }
    m_triangles += mesh->getTriangleCount();
}

void cGraphics::switchTo3D(Int _config, Bool _lit) {
    QV_TRY
        setRenderState(RS_CULLMODE, CULL_CCW);
        setRenderState(RS_ZENABLE, ZB_TRUE);
        setRenderState(RS_ZWRITEENABLE, 1);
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

void cGraphics::switchTo2D() {
    QV_TRY
        setStageState(TSS_MAGFILTER, TEXF_POINT);
        m_device->setMaterial(m_material);
        m_device->setTransform(worldMatrix(0), platform::gfx::sMatrix::identity());
        setRenderState(RS_LIGHTING, 0);
        setRenderState(RS_CULLMODE, CULL_NONE);
        setRenderState(RS_ZENABLE, ZB_FALSE);
        setRenderState(RS_ZWRITEENABLE, 0);
        UInt shader = 0;
        m_device->getVertexShader(shader);
        if (shader != FVF_SPRITE) m_device->setVertexShader(FVF_SPRITE);
    QV_CATCH("void cGraphics::switchTo2D()")
}

void cGraphics::renderScene() {
    QV_TRY
        bindSpriteBuffers();
        const Bool scaled = m_is_full_screen || m_windowScaling;
        for (sChunk& chunk : m_chunks) {
            const UInt type = chunk.m_renderType;
            m_device->setTexture(0, m_trianglesMode ? nullptr : chunk.m_texture);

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
                setRenderState(RS_SRCBLEND, BLEND_ZERO);
                setRenderState(RS_DESTBLEND, BLEND_ONE);
                if (chunk.m_pyro) {
                    renderPyroChunk(*chunk.m_pyro);
                } else if (chunk.m_unit) {
                    drawUnitGeometry(*chunk.m_unit, false);
                    bindSpriteBuffers();
                    m_device->setTexture(0, m_trianglesMode ? nullptr : chunk.m_texture);
                } else {
                    drawSprites(chunk);
                }
                setRenderState(RS_ALPHAREF, 0);
                setRenderState(RS_STENCILENABLE, 0);
            } else if (type & RT_MASKED) {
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
                setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
                setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
            }
            const UInt alpha = (type & RT_NO_ALPHA) ? 0 : 1;
            setRenderState(RS_ALPHABLENDENABLE, alpha);
            setRenderState(RS_ALPHATESTENABLE, alpha);

            const UInt filter = (type & RT_LINEAR)        ? TEXF_LINEAR
                                : (type & RT_ANISOTROPIC) ? TEXF_ANISOTROPIC
                                                          : TEXF_POINT;
            if (chunk.m_unit) {
                switchTo3D(chunk.m_unit->m_lightTable, chunk.m_unit->m_lit);
                setFilters(filter, filter);
                drawUnitGeometry(*chunk.m_unit, true);
                bindSpriteBuffers();
                switchTo2D();
                continue;
            }

            setFilters(filter, filter);
            const UInt address = (type & RT_MIRROR) ? TADDRESS_MIRROR : TADDRESS_CLAMP;
            setStageState(TSS_ADDRESSU, address);
            setStageState(TSS_ADDRESSV, address);
            UInt current = 0;
            m_device->getVertexShader(current);
            if (!chunk.m_shader) {
                if (current != FVF_SPRITE) m_device->setVertexShader(FVF_SPRITE);
            } else {
                if (current != chunk.m_shader) m_device->setVertexShader(chunk.m_shader);
                m_device->setVertexShaderConstant(0, m_shaderMatrix.m, 4);
                if (chunk.m_constants)
                    for (const sShaderConstant& c : *chunk.m_constants)
                        if (c.m_data && c.m_count) m_device->setVertexShaderConstant(c.m_first, c.m_data, c.m_count);
            }
            if (scaled) {
                if (type & RT_MULTIPLY_DEST)
                    setStageState(TSS_MAGFILTER, TEXF_POINT);
                else
                    setFilters(TEXF_ANISOTROPIC, TEXF_ANISOTROPIC);
            }

            if (chunk.m_pyro)
                renderPyroChunk(*chunk.m_pyro);
            else
                drawSprites(chunk);
        }
    QV_CATCH("void cGraphics::renderScene()")
}

void cGraphics::renderPyroChunk(sPyroData& _data) {
    QV_TRY
        platform::iParticleEmitter* emitter = _data.m_emitter;
        if (m_resetting || _data.m_dirty) {
            _data.m_dirty = false;
            if (emitter) {
                const Float minScale = m_is_full_screen ? std::min(m_scaleX, m_scaleY) : 1.0f;
                const Float s = _data.m_scale * minScale;
                emitter->setScale(s);
                Float x = _data.m_x, y = _data.m_y;
                if (m_is_full_screen) {
                    x = x * m_scaleX + m_offsetX;
                    y = y * m_scaleY + m_offsetY;
                }
                emitter->setPosition(x - s * _data.m_x + _data.m_offsetX * minScale,
                                     y - s * _data.m_y + _data.m_offsetY * minScale, _data.m_placementZ);
            }
        }
        if (!emitter) return;
        UInt block = 0;
        const Bool saved = succeeded(m_device->createStateBlock(SBT_ALL, block));
        if (saved) m_device->captureStateBlock(block);
        try {
            emitter->render();
        } catch (...) {
            if (saved) {
                m_device->applyStateBlock(block);
                m_device->deleteStateBlock(block);
            }
            throw;
        }
        if (saved) {
            m_device->applyStateBlock(block);
            m_device->deleteStateBlock(block);
        }
        bindSpriteBuffers();
    QV_CATCH("void cGraphics::renderPyroChunk()")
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

void cGraphics::cPyroDevice::drawQuads(platform::ParticleTexture _texture, platform::eParticleBlend _blend,
                                       const platform::sParticleQuad* _quads, std::size_t _count) {
    constexpr UInt kBatch = 1024;
    iGraphicsDevice* device = m_owner.m_device.get();
    if (!device || !_quads || !_count) return;
    if (!m_owner.m_pyroVertices) {
        const UInt bytes = kBatch * 6 * kVertexSize;
        const UInt usage = USAGE_WRITEONLY | USAGE_DYNAMIC;
        if (failed(device->createVertexBuffer(bytes, usage, FVF_SPRITE, POOL_DEFAULT, m_owner.m_pyroVertices)))
            device->createVertexBuffer(bytes, usage, FVF_SPRITE, POOL_MANAGED, m_owner.m_pyroVertices);
        if (!m_owner.m_pyroVertices) return;
    }
    const cTexture* texture = static_cast<const cTexture*>(_texture);
    device->setTexture(0, texture ? texture->getDeviceTexture() : nullptr);
    m_owner.setRenderState(RS_ALPHABLENDENABLE, 1);
    m_owner.setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    m_owner.setRenderState(RS_DESTBLEND, _blend == platform::eParticleBlend::Additive ? BLEND_ONE : BLEND_INVSRCALPHA);
    device->setVertexShader(FVF_SPRITE);
    device->setStreamSource(0, m_owner.m_pyroVertices, kVertexSize);
    const Float fu = texture ? texture->getUScale() : 1.0f;
    const Float fv = texture ? texture->getVScale() : 1.0f;
    for (std::size_t first = 0; first < _count; first += kBatch) {
        const UInt batch = static_cast<UInt>(std::min<std::size_t>(kBatch, _count - first));
        void* data = nullptr;
        if (failed(m_owner.m_pyroVertices->lock(0, batch * 6 * kVertexSize, data, LOCK_DISCARD)) || !data) return;
        sSpriteVertex* out = static_cast<sSpriteVertex*>(data);
        for (UInt q = 0; q < batch; ++q) {
            const platform::sParticleQuad& quad = _quads[first + q];
            // Two triangles: top-left, top-right, bottom-left and
            // bottom-left, top-right, bottom-right.
            static constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
            for (int k = 0; k < 6; ++k) {
                const platform::sParticleVertex& c = quad.corner[kOrder[k]];
                *out++ = {c.x, c.y, c.z, c.colour, c.u * fu, c.v * fv};
            }
        }
        m_owner.m_pyroVertices->unlock();
        device->drawPrimitive(PT_TRIANGLELIST, 0, batch * 2);
        m_owner.m_triangles += batch * 2;
    }
}

}  // namespace Engine
