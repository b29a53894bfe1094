#pragma once
// The texture resource: one device texture with the sizes and texture
// coordinate factors that controls need to map a picture onto it. The device
// may keep a texture larger than the image (power-of-two sizes); the u and v
// scales give the image's share of it.
//
// Textures are made from an image file (the resource manager's texture kind),
// empty and then given a dynamic device texture to write frames into
// (createDynamic, written between cGraphics::lockTexture and unlockTexture),
// or around a device texture made elsewhere (the text render target). While a
// texture holds a device texture it counts texture width x height x 4 bytes
// in the renderer's texture-memory count.
//
// A small image read from a file is also copied into a shared texture page
// (see TextureAtlas.h) at the renderer's next frame; the sprite path then
// draws it from there, and the texture gives its own device texture (and the
// device's copy of its texels) up. A direct use of the image alone (a bind,
// a lock, a look-up outside the image) reads the file again into a device
// texture of its own, which is then kept.
#include <memory>

#include "graphics/TextureAtlas.h"
#include "system/Resource.h"
#include "system/Types.h"

namespace platform::gfx {
class iTexture;
}

namespace Engine {

// The renderer's pixel formats; 32-bit ARGB is the one in use.
enum ePixelFormat : UInt {
    PIXEL_FORMAT_NONE = 0,
    PIXEL_FORMAT_A8R8G8B8 = 12,
};

class cTexture : public iResource {
public:
    // Reads and decodes the image file and makes its device texture. Throws
    // when the file is missing or cannot be decoded, naming the file.
    explicit cTexture(const String& _name);
    // An empty texture: no file, no device texture, scales 1.
    cTexture();
    // Adopts a device texture (null allowed); the sizes stay 0 and the
    // scales 1 until the owner sets them.
    explicit cTexture(platform::gfx::iTexture* _texture);
    // A texture described by its sizes, without a device texture yet: the
    // scales and half-texel offsets follow from the sizes.
    cTexture(const String& _name, UInt _textureWidth, UInt _textureHeight, UInt _imageWidth, UInt _imageHeight);
    // Gives the device texture up (and its share of the texture memory).
    ~cTexture() override;

    Int getType() const override { return RESOURCE_TEXTURE; }
    // Gives the device texture up.
    void preUpdate() override;
    // Reads the texture's file again (textures of the resource cache).
    void update() override;
    // Gives an empty texture a device texture of that size to write into.
    virtual void createDynamic(UInt _width, UInt _height, UInt _pixelFormat);
    // Reads the image file into a new device texture.
    void load(const String& _name);
    // Set by the resource manager once a sub-image path has been resolved to
    // this texture; it never goes back.
    void setAtlasFlag() { m_atlas = true; }
    // The image file the texture was read from (empty for other textures).
    const String& getFile() const { return m_file; }
    Bool getAtlasFlag() const { return m_atlas; }

    // Sets the texture and image sizes and derives the scales and half-texel
    // offsets from them (image / texture, 0.5 / texture).
    void setSizes(UInt _textureWidth, UInt _textureHeight, UInt _imageWidth, UInt _imageHeight);

    // The texture's own device texture, read again when the page holds the
    // image alone.
    platform::gfx::iTexture* getDeviceTexture() const {
        if (m_ownGivenUp) restoreOwnTexture();
        return m_texture;
    }
    // Whether the texture holds a device texture of its own right now.
    Bool hasOwnDeviceTexture() const { return m_texture != nullptr; }
    // Called by the atlas once the page holds the image: the own device
    // texture goes until it is wanted.
    void giveUpOwnTexture();

    // Where the image lies in its texture page: the page and the image's
    // texture coordinates there (u = u0 + u_image x uSpan). No page while
    // the texture stands alone.
    struct sPacking {
        std::shared_ptr<sAtlasPage> page;
        sAtlasSlot slot;
        Float u0 = 0, v0 = 0, uSpan = 1, vSpan = 1;
    };
    Bool isPacked() const { return m_packing.page != nullptr; }
    const sPacking& getPacking() const { return m_packing; }
    platform::gfx::iTexture* getPageTexture() const;
    // Set by the atlas once the image has been copied into a page.
    void setPacking(std::shared_ptr<sAtlasPage> _page, const sAtlasSlot& _slot);
    // Leaves the page (the image is drawn from the texture's own device
    // texture again); kept alone from then on when _stayAlone.
    void unpack(Bool _stayAlone = false);
    // False keeps the texture out of the pages.
    void setPackable(Bool _packable);
    Bool isPackable() const { return m_packable; }
    UInt getFormat() const { return m_format; }
    Float getUScale() const { return m_uScale; }
    Float getVScale() const { return m_vScale; }
    Float getUHalfTexel() const { return m_uHalfTexel; }
    Float getVHalfTexel() const { return m_vHalfTexel; }
    UInt getTextureWidth() const { return m_textureWidth; }
    UInt getTextureHeight() const { return m_textureHeight; }
    UInt getImageWidth() const { return m_imageWidth; }
    UInt getImageHeight() const { return m_imageHeight; }
    Bool isAtlas() const { return m_atlas; }
    // Asks the cache for what drawing reads of the texture: the page it is
    // packed into, or its own device texture and scale.
    void prefetch() const {
        __builtin_prefetch(&m_packing);
        __builtin_prefetch(&m_texture);
    }

protected:
    // The share of the texture memory this texture counts.
    UInt memoryShare() const { return m_textureWidth * m_textureHeight * 4; }
    // Releases the device texture and takes its share off the count.
    void releaseDeviceTexture();

    // Read again by getDeviceTexture while it is given up.
    void restoreOwnTexture() const;

    mutable platform::gfx::iTexture* m_texture = nullptr;
    // The page holds the image and the own device texture is given up.
    mutable Bool m_ownGivenUp = false;
    // The image file the device texture was read from.
    String m_file;
    UInt m_format = PIXEL_FORMAT_NONE;
    Float m_uScale = 1;
    Float m_vScale = 1;
    Float m_uHalfTexel = 0;
    Float m_vHalfTexel = 0;
    UInt m_textureWidth = 0;
    UInt m_textureHeight = 0;
    UInt m_imageWidth = 0;
    UInt m_imageHeight = 0;
    // Set once a sub-image path has been resolved to this texture.
    Bool m_atlas = false;
    Bool m_packable = true;
    sPacking m_packing;
};

typedef cTexture* cTexturePtr;

// The size a PNG or JNG image file declares in its header, read without
// decoding the image; false for other files and for files that cannot be
// read. Any thread.
Bool readImageFileSize(const String& _file, UInt& _width, UInt& _height);

}  // namespace Engine
