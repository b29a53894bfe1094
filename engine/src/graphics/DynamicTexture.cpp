#include "graphics/DynamicTexture.h"

namespace Engine {

namespace {

class cMemoryTextures : public iDynamicTextures {
public:
    std::unique_ptr<cTexture> createDynamic(UInt _width, UInt _height, UInt) override {
        return std::make_unique<cMemoryTexture>(_width, _height);
    }

    Bool lockTexture(cTexture* _texture, sTextureLock& _lock) override {
        auto* texture = dynamic_cast<cMemoryTexture*>(_texture);
        if (!texture || texture->pixels().empty()) return false;
        texture->countLock();
        _lock.bits = texture->pixels().data();
        _lock.width = texture->getTextureWidth();
        _lock.height = texture->getTextureHeight();
        _lock.pitch = static_cast<Int>(_lock.width * 4);
        return true;
    }

    void unlockTexture(cTexture*) override {}
};

std::unique_ptr<iDynamicTextures>& current() {
    static std::unique_ptr<iDynamicTextures> instance = std::make_unique<cMemoryTextures>();
    return instance;
}

}  // namespace

iDynamicTextures& dynamicTextures() { return *current(); }

void setDynamicTextures(std::unique_ptr<iDynamicTextures> _textures) {
    current() = _textures ? std::move(_textures) : std::make_unique<cMemoryTextures>();
}

cMemoryTexture::cMemoryTexture(UInt _width, UInt _height)
    : m_pixels(static_cast<size_t>(_width) * _height * 4, 0) {
    setSizes(_width, _height, _width, _height);
    m_format = PIXEL_FORMAT_A8R8G8B8;
}

UInt cMemoryTexture::getPixel(UInt _x, UInt _y) const {
    if (_x >= m_textureWidth || _y >= m_textureHeight) return 0;
    const Byte* p = m_pixels.data() + (static_cast<size_t>(_y) * m_textureWidth + _x) * 4;
    return UInt(p[0]) | UInt(p[1]) << 8 | UInt(p[2]) << 16 | UInt(p[3]) << 24;
}

}  // namespace Engine
