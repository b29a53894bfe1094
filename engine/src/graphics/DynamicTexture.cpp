/*
 * Supplies textures that the engine fills by hand, through a replaceable factory held in one
 * static pointer. The default factory chooses between device and memory textures at creation, but
 * locks and unlocks by the texture's actual type, so a memory texture still works once a renderer
 * exists. Callers create, lock, write rows spaced by the returned pitch, then unlock.
 */
#include "graphics/DynamicTexture.h"

#include "graphics/Sprite.h"

namespace Engine {

namespace {

// Device textures while a renderer exists, else textures in memory.
class cDefaultTextures : public iDynamicTextures {
public:
    std::unique_ptr<cTexture> createDynamic(UInt _width, UInt _height, UInt _format) override {
        if (!iGraphics::getInstance()) return std::make_unique<cMemoryTexture>(_width, _height);
        auto texture = std::make_unique<cTexture>();
        texture->createDynamic(_width, _height, _format);
        return texture;
    }

    Bool lockTexture(cTexture* _texture, sTextureLock& _lock) override {
        if (auto* memory = dynamic_cast<cMemoryTexture*>(_texture)) {
            // A width or height of 0 leaves no pixels to hand out; the lock is refused and not
            // counted.
            if (memory->pixels().empty()) return false;
            memory->countLock();
            // Points into the texture's own vector, so it holds only while the texture lives and
            // the vector is not resized.
            _lock.bits = memory->pixels().data();
            _lock.width = memory->getTextureWidth();
            _lock.height = memory->getTextureHeight();
            _lock.pitch = static_cast<Int>(_lock.width * 4);
            return true;
        }
        iGraphics* graphics = iGraphics::getInstance();
        if (!graphics || !_texture) return false;
        const sTextureLockedDat locked = graphics->lockTexture(_texture);
        if (!locked.m_bits) return false;
        _lock.bits = static_cast<Byte*>(locked.m_bits);
        _lock.width = locked.m_width;
        _lock.height = locked.m_height;
        _lock.pitch = locked.m_pitch;
        return true;
    }

    void unlockTexture(cTexture* _texture) override {
        // Writes went straight into the pixel vector, so there is nothing to undo, and the
        // renderer is not handed a texture it did not lock.
        if (dynamic_cast<cMemoryTexture*>(_texture)) return;
        if (iGraphics* graphics = iGraphics::getInstance()) graphics->unlockTexture(_texture);
    }
};

std::unique_ptr<iDynamicTextures>& current() {
    static std::unique_ptr<iDynamicTextures> instance = std::make_unique<cDefaultTextures>();
    return instance;
}

}  // namespace

iDynamicTextures& dynamicTextures() { return *current(); }

void setDynamicTextures(std::unique_ptr<iDynamicTextures> _textures) {
    // The previous factory is destroyed here, so a reference taken earlier from dynamicTextures()
    // must not be used afterwards.
    current() = _textures ? std::move(_textures) : std::make_unique<cDefaultTextures>();
}

cMemoryTexture::cMemoryTexture(UInt _width, UInt _height) : m_pixels(static_cast<size_t>(_width) * _height * 4, 0) {
    setSizes(_width, _height, _width, _height);
    m_format = PIXEL_FORMAT_A8R8G8B8;
}

UInt cMemoryTexture::getPixel(UInt _x, UInt _y) const {
    if (_x >= m_textureWidth || _y >= m_textureHeight) return 0;
    // In a texture 4 pixels wide, pixel (1, 2) starts at byte (2 x 4 + 1) x 4 = 36.
    const Byte* p = m_pixels.data() + (static_cast<size_t>(_y) * m_textureWidth + _x) * 4;
    return UInt(p[0]) | UInt(p[1]) << 8 | UInt(p[2]) << 16 | UInt(p[3]) << 24;
}

}  // namespace Engine
