#include "graphics/Sprite.h"

#include <utility>

namespace Engine {

iGraphics::sSprite::sSprite(const sSprite& _other)
    : m_topLeft(_other.m_topLeft),
      m_topRight(_other.m_topRight),
      m_bottomLeft(_other.m_bottomLeft),
      m_bottomRight(_other.m_bottomRight),
      m_subdivisions(_other.m_subdivisions),
      m_shader(_other.m_shader ? _other.m_shader->addRef() : nullptr),
      m_left(_other.m_left),
      m_top(_other.m_top),
      m_right(_other.m_right),
      m_bottom(_other.m_bottom),
      m_constants(_other.m_constants) {}

iGraphics::sSprite::sSprite(sSprite&& _other) noexcept
    : m_topLeft(_other.m_topLeft),
      m_topRight(_other.m_topRight),
      m_bottomLeft(_other.m_bottomLeft),
      m_bottomRight(_other.m_bottomRight),
      m_subdivisions(_other.m_subdivisions),
      m_shader(std::exchange(_other.m_shader, nullptr)),
      m_left(_other.m_left),
      m_top(_other.m_top),
      m_right(_other.m_right),
      m_bottom(_other.m_bottom),
      m_constants(_other.m_constants) {}

iGraphics::sSprite& iGraphics::sSprite::operator=(const sSprite& _other) {
    if (this == &_other) return *this;
    setShader(_other.m_shader);
    m_topLeft = _other.m_topLeft;
    m_topRight = _other.m_topRight;
    m_bottomLeft = _other.m_bottomLeft;
    m_bottomRight = _other.m_bottomRight;
    m_subdivisions = _other.m_subdivisions;
    m_left = _other.m_left;
    m_top = _other.m_top;
    m_right = _other.m_right;
    m_bottom = _other.m_bottom;
    m_constants = _other.m_constants;
    return *this;
}

iGraphics::sSprite& iGraphics::sSprite::operator=(sSprite&& _other) noexcept {
    if (this == &_other) return *this;
    if (m_shader) m_shader->release();
    m_shader = std::exchange(_other.m_shader, nullptr);
    m_topLeft = _other.m_topLeft;
    m_topRight = _other.m_topRight;
    m_bottomLeft = _other.m_bottomLeft;
    m_bottomRight = _other.m_bottomRight;
    m_subdivisions = _other.m_subdivisions;
    m_left = _other.m_left;
    m_top = _other.m_top;
    m_right = _other.m_right;
    m_bottom = _other.m_bottom;
    m_constants = _other.m_constants;
    return *this;
}

iGraphics::sSprite::~sSprite() {
    if (m_shader) {
        m_shader->release();
        m_shader = nullptr;
    }
}

void iGraphics::sSprite::setShader(iResourcePtr _shader) {
    if (_shader) _shader->addRef();
    if (m_shader) m_shader->release();
    m_shader = _shader;
}

}  // namespace Engine
