/*
 * Gives sprite records their copy and move behaviour, where shaders are reference-counted and the
 * rest is plain data, and keeps the single factory pointer for the renderer.
 */
#include "graphics/Sprite.h"

#include <utility>

namespace Engine {

namespace {

// Everything but the shader: each record holds its own reference to that.
void copyGeometry(iGraphics::sSprite& _to, const iGraphics::sSprite& _from) {
    _to.m_topLeft = _from.m_topLeft;
    _to.m_topRight = _from.m_topRight;
    _to.m_bottomLeft = _from.m_bottomLeft;
    _to.m_bottomRight = _from.m_bottomRight;
    _to.m_subdivisions = _from.m_subdivisions;
    _to.m_left = _from.m_left;
    _to.m_top = _from.m_top;
    _to.m_right = _from.m_right;
    _to.m_bottom = _from.m_bottom;
    // Copies only the pointer, so both records read the same constants, which must outlive them.
    _to.m_constants = _from.m_constants;
}

}  // namespace

iGraphics::sSprite::sSprite(const sSprite& _other) { *this = _other; }

iGraphics::sSprite::sSprite(sSprite&& _other) noexcept { *this = std::move(_other); }

iGraphics::sSprite& iGraphics::sSprite::operator=(const sSprite& _other) {
    if (this == &_other) return *this;
    setShader(_other.m_shader.get());
    copyGeometry(*this, _other);
    return *this;
}

iGraphics::sSprite& iGraphics::sSprite::operator=(sSprite&& _other) noexcept {
    if (this == &_other) return *this;
    m_shader = std::move(_other.m_shader);
    copyGeometry(*this, _other);
    return *this;
}

iGraphics::sSprite::~sSprite() = default;

// The new reference is taken before reset releases the old one, so setting the shader already held
// cannot drop its last reference.
void iGraphics::sSprite::setShader(iResourcePtr _shader) { m_shader.reset(_shader ? _shader->addRef() : nullptr); }

namespace {
GRAPHICS_FACTORY g_graphicsFactory = nullptr;
}  // namespace

// A later call replaces the earlier factory; null clears it.
void setGraphicsFactory(GRAPHICS_FACTORY _factory) { g_graphicsFactory = _factory; }

GRAPHICS_FACTORY getGraphicsFactory() { return g_graphicsFactory; }

}  // namespace Engine
