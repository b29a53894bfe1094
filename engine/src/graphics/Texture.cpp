#include "graphics/Texture.h"

namespace Engine {

cTexture::cTexture() : iResource(String()) {}

cTexture::cTexture(const String& _name, UInt _textureWidth, UInt _textureHeight, UInt _imageWidth,
                   UInt _imageHeight)
    : iResource(_name) {
    setSizes(_textureWidth, _textureHeight, _imageWidth, _imageHeight);
}

void cTexture::setSizes(UInt _textureWidth, UInt _textureHeight, UInt _imageWidth, UInt _imageHeight) {
    m_textureWidth = _textureWidth;
    m_textureHeight = _textureHeight;
    m_imageWidth = _imageWidth;
    m_imageHeight = _imageHeight;
    // A zero-sized texture keeps the neutral factors instead of dividing by 0.
    if (_textureWidth) {
        m_uScale = static_cast<Float>(_imageWidth) / static_cast<Float>(_textureWidth);
        m_uHalfTexel = 0.5f / static_cast<Float>(_textureWidth);
    }
    if (_textureHeight) {
        m_vScale = static_cast<Float>(_imageHeight) / static_cast<Float>(_textureHeight);
        m_vHalfTexel = 0.5f / static_cast<Float>(_textureHeight);
    }
}

}  // namespace Engine
