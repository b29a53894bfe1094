#include "graphics/Texture.h"

#include <algorithm>
#include <memory>

#include "graphics/GraphicsFactory.h"
#include "graphics/Sprite.h"
#include "platform/graphics/Device.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/File.h"
#include "system/FileManager.h"

namespace Engine {

cTexture::cTexture() : iResource(String()) {}

cTexture::cTexture(platform::gfx::iTexture* _texture) : iResource(String()), m_texture(_texture) {}

cTexture::cTexture(const String& _name) : iResource(_name) {
    QV_TRY
        load(_name);
    QV_CATCH("cTexture::cTexture(const String& _name)")
}

cTexture::cTexture(const String& _name, UInt _textureWidth, UInt _textureHeight, UInt _imageWidth, UInt _imageHeight)
    : iResource(_name) {
    setSizes(_textureWidth, _textureHeight, _imageWidth, _imageHeight);
}

cTexture::~cTexture() {
    try {
        releaseDeviceTexture();
    } catch (...) {
        logErrorOf([] { return errorTrace() + "\ncTexture::~cTexture()"; });
        clearErrorTrace();
    }
}

void cTexture::releaseDeviceTexture() {
    cTextureAtlas::get().forget(this);
    // Going away: the image alone is not wanted back.
    m_ownGivenUp = false;
    unpack();
    if (!m_texture) return;
    // Once the renderer is gone the count is gone with it.
    if (iGraphics* graphics = iGraphics::getInstance()) graphics->removeTextureMemory(memoryShare());
    m_texture->release();
    m_texture = nullptr;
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

namespace {

// The image file read into a new device texture (null when the device made
// none).
platform::gfx::iTexture* readImage(const String& _name, sImageInfo& _info) {
    // One read buffer per thread, kept for the life of the thread and as
    // large as the largest file it read: loads do not allocate per file.
    thread_local std::vector<Byte> buffer;
    iFileManager* files = iFileManager::getInstance();
    if (!files) throw "File manager not created.";
    const ULong size = files->readFile(_name, buffer);
    iGraphicsFactory* factory = iGraphicsFactory::getInstance();
    if (!factory) throw "Graphics not created.";
    platform::gfx::iTexture* texture = nullptr;
    factory->getResource(buffer.data(), static_cast<ULong>(std::min<size_t>(size, buffer.size())), texture,
                         RLT_MANAGED, &_info, 0, 0);
    return texture;
}

}  // namespace

void cTexture::load(const String& _name) {
    try {
        sImageInfo info;
        platform::gfx::iTexture* texture = readImage(_name, info);
        releaseDeviceTexture();
        m_file = _name;
        m_texture = texture;
        m_format = PIXEL_FORMAT_A8R8G8B8;
        platform::gfx::sSurfaceDesc desc;
        if (m_texture) m_texture->getLevelDesc(0, desc);
        setSizes(desc.width, desc.height, info.m_width, info.m_height);
        if (m_texture) {
            if (iGraphics* graphics = iGraphics::getInstance()) graphics->addTextureMemory(memoryShare());
            if (m_packable && cTextureAtlas::fits(m_imageWidth, m_imageHeight)) cTextureAtlas::get().enqueue(this);
        }
    } catch (...) {
        // The trace names the file whose load failed, beside the reason.
        rethrowNamingFile(_name, ("void cTexture::load(const String& name) \"" + _name + "\"").c_str());
    }
}

void cTexture::giveUpOwnTexture() {
    if (!m_texture || !m_packing.page || m_file.empty()) return;
    if (iGraphics* graphics = iGraphics::getInstance()) graphics->removeTextureMemory(memoryShare());
    m_texture->release();
    m_texture = nullptr;
    m_ownGivenUp = true;
}

void cTexture::restoreOwnTexture() const {
    // Once wanted alone, the image keeps its own texture: a texture drawn
    // alone now and then is not read again and again.
    m_ownGivenUp = false;
    try {
        sImageInfo info;
        m_texture = readImage(m_file, info);
    } catch (...) {
        // The file has gone since it was read: the image stays in its page
        // only, and a direct use draws nothing.
        logError(errorTrace() + "\ncTexture: the image \"" + m_file + "\" could not be read again.");
        clearErrorTrace();
        return;
    }
    if (m_texture)
        if (iGraphics* graphics = iGraphics::getInstance()) graphics->addTextureMemory(memoryShare());
}

platform::gfx::iTexture* cTexture::getPageTexture() const { return m_packing.page ? m_packing.page->texture : nullptr; }

void cTexture::setPacking(std::shared_ptr<sAtlasPage> _page, const sAtlasSlot& _slot) {
    unpack();
    if (!_page) return;
    const Float w = static_cast<Float>(_page->width), h = static_cast<Float>(_page->height);
    m_packing.u0 = static_cast<Float>(_slot.x) / w;
    m_packing.v0 = static_cast<Float>(_slot.y) / h;
    m_packing.uSpan = static_cast<Float>(m_imageWidth) / w;
    m_packing.vSpan = static_cast<Float>(m_imageHeight) / h;
    m_packing.slot = _slot;
    m_packing.page = std::move(_page);
}

void cTexture::unpack(Bool _stayAlone) {
    if (_stayAlone) setPackable(false);
    if (!m_packing.page) return;
    // Leaving the page: the image alone is back before its cell is given up.
    if (m_ownGivenUp) restoreOwnTexture();
    sPacking packing = std::move(m_packing);
    m_packing = sPacking{};
    cTextureAtlas::get().release(packing.page, packing.slot);
}

void cTexture::setPackable(Bool _packable) {
    m_packable = _packable;
    if (!_packable) {
        cTextureAtlas::get().forget(this);
        unpack();
    }
}

void cTexture::createDynamic(UInt _width, UInt _height, UInt _pixelFormat) {
    QV_TRY
        releaseDeviceTexture();
        m_imageWidth = m_textureWidth = _width;
        m_imageHeight = m_textureHeight = _height;
        m_format = _pixelFormat;
        iGraphics* graphics = iGraphics::getInstance();
        if (!graphics) throw "Graphics not created.";
        platform::gfx::iTexture* texture = nullptr;
        graphics->createTexture(_width, _height, _pixelFormat, texture);
        m_texture = texture;
        graphics->addTextureMemory(memoryShare());
    QV_CATCH("void cTexture::createDynamic(UInt width, UInt height, PixelFormat pixelFormat)")
}

void cTexture::preUpdate() {
    QV_TRY
        releaseDeviceTexture();
    QV_CATCH("void cTexture::preUpdate()")
}

void cTexture::update() {
    QV_TRY
        load(getName());
    QV_CATCH("void cTexture::update()")
}

Bool readImageFileSize(const String& _file, UInt& _width, UInt& _height) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return false;
    // Both formats begin with an eight-byte signature and a header chunk
    // (length, type, then the width and height as big-endian numbers).
    Byte head[24] = {};
    ULong read = 0;
    try {
        const std::unique_ptr<iFile> file(files->open(_file));
        if (!file) return false;
        read = file->read(head, sizeof head);
        file->close();
    } catch (...) {
        clearErrorTrace();
        return false;
    }
    static constexpr Byte kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr Byte kJng[8] = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (read < sizeof head) return false;
    const Bool png = std::equal(kPng, kPng + 8, head) && std::equal(head + 12, head + 16, "IHDR");
    const Bool jng = std::equal(kJng, kJng + 8, head) && std::equal(head + 12, head + 16, "JHDR");
    if (!png && !jng) return false;
    const auto number = [&](size_t _at) {
        return (UInt(head[_at]) << 24) | (UInt(head[_at + 1]) << 16) | (UInt(head[_at + 2]) << 8) | UInt(head[_at + 3]);
    };
    _width = number(16);
    _height = number(20);
    return _width && _height;
}

}  // namespace Engine
