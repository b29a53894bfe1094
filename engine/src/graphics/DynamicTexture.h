#pragma once
// Textures whose pixels the engine writes itself, such as the frames of the
// video control: made at an exact size in the renderer's 32-bit ARGB format,
// then locked, filled row by row and unlocked.
//
// The default factory makes device textures through the renderer while one
// exists (cTexture::createDynamic, iGraphics::lockTexture); without a
// renderer (and in tests) it keeps the pixels in memory, where they can be
// read back. Another factory may be installed instead.
#include <memory>
#include <vector>

#include "graphics/Texture.h"
#include "system/Types.h"

namespace Engine {

// A locked texture: `height` rows of `width` pixels, `pitch` bytes apart,
// each pixel four bytes B, G, R, A.
struct sTextureLock {
    Byte* bits = nullptr;
    Int pitch = 0;
    UInt width = 0;
    UInt height = 0;
};

class iDynamicTextures {
public:
    virtual ~iDynamicTextures() = default;
    // A texture of exactly that size, owned by the caller and not known to
    // the resource manager.
    virtual std::unique_ptr<cTexture> createDynamic(UInt _width, UInt _height, UInt _format) = 0;
    // False when the texture cannot be written now.
    virtual Bool lockTexture(cTexture* _texture, sTextureLock& _lock) = 0;
    virtual void unlockTexture(cTexture* _texture) = 0;
};

// The installed factory (the default one unless another was installed).
// Main thread only.
iDynamicTextures& dynamicTextures();
// Installs a factory; null restores the default one.
void setDynamicTextures(std::unique_ptr<iDynamicTextures> _textures);

// What the default factory makes without a renderer.
class cMemoryTexture : public cTexture {
public:
    cMemoryTexture(UInt _width, UInt _height);

    // Rows top first, width x 4 bytes each.
    const std::vector<Byte>& getPixels() const { return m_pixels; }
    std::vector<Byte>& pixels() { return m_pixels; }
    // The pixel at (x, y) as 0xAARRGGBB.
    UInt getPixel(UInt _x, UInt _y) const;
    // How many times the texture was locked.
    UInt getLockCount() const { return m_locks; }
    void countLock() { ++m_locks; }

private:
    std::vector<Byte> m_pixels;
    UInt m_locks = 0;
};

}  // namespace Engine
