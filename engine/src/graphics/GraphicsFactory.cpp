// cGraphics as the factory of device objects: buffers, vertex shaders,
// textures made from image file bytes or empty, texture locking, and the
// masks read from image files.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "graphics/DeviceResources.h"
#include "graphics/DirectXError.h"
#include "graphics/Graphics.h"
#include "graphics/Mask.h"
#include "graphics/Texture.h"
#include "platform/image/Image.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"

namespace Engine {

using namespace platform::gfx;

namespace {

// The first four bytes of JNG and PNG files, read as one little-endian value.
constexpr UInt kJngSignature = 0x474E4A8B;
constexpr UInt kPngSignature = 0x474E5089;

UInt firstWord(const Byte* _bytes, ULong _size) {
    if (_size < 4) return 0;
    UInt word = 0;
    std::memcpy(&word, _bytes, 4);
    return word;
}

// The legacy texture container tagged "PVR!" at offset 44.
Bool isPvr(const Byte* _bytes, ULong _size) { return _size > 48 && std::memcmp(_bytes + 44, "PVR!", 4) == 0; }

UInt nextPowerOfTwo(UInt _value) {
    UInt p = 1;
    while (p < _value && p < 0x80000000u) p <<= 1;
    return p;
}

// Copies the image into the top-left part of a locked level; the rest of the
// level is cleared (transparent black).
void copyImage(const platform::image::sImage& _image, const sLockedRect& _locked, UInt _width, UInt _height) {
    // Rows start on 4-byte boundaries.
    const size_t pitch = static_cast<size_t>(_locked.pitch) & ~size_t(3);
    Byte* bits = static_cast<Byte*>(_locked.bits);
    const UInt rows = std::min(_image.height, _height);
    const UInt columns = std::min(_image.width, _width);
    for (UInt y = 0; y < _height; ++y) {
        Byte* row = bits + y * pitch;
        size_t copied = 0;
        if (y < rows) {
            copied = static_cast<size_t>(columns) * 4;
            std::memcpy(row, _image.pixels.data() + static_cast<size_t>(y) * _image.width, copied);
        }
        std::memset(row + copied, 0, static_cast<size_t>(_width) * 4 - copied);
    }
}

}  // namespace

// ------------------------------------------------------------ buffers and shaders

void cGraphics::getResource(UInt _count, iIndexBuffer*& _res, eResourceLoadType _load_type) {
    QV_TRY
        _res = nullptr;
        const unsigned long long bytes = _count * 2ull;
        if (bytes > 0xFFFFFFFFull) return;
        HResult hr = m_device->createIndexBuffer(static_cast<UInt>(bytes), USAGE_WRITEONLY, FMT_INDEX16, _load_type,
                                                 _res);
        if (hr == kErrOutOfVideoMemory && _load_type == RLT_VIDEOMEM)
            m_device->createIndexBuffer(static_cast<UInt>(bytes), USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, _res);
    QV_CATCH("void cGraphics::getResource(UInt _count, IDirect3DIndexBuffer8*& _res, eResourceLoadType _load_type)")
}

void cGraphics::getResource(UInt _vertices_count, UInt _vertex_size, ULong _fvf, iVertexBuffer*& _res,
                            eResourceLoadType _load_type) {
    QV_TRY
        _res = nullptr;
        const unsigned long long bytes = static_cast<unsigned long long>(_vertices_count) * _vertex_size;
        if (bytes > 0xFFFFFFFFull) return;
        HResult hr = m_device->createVertexBuffer(static_cast<UInt>(bytes), USAGE_WRITEONLY, _fvf, _load_type, _res);
        if (hr == kErrOutOfVideoMemory && _load_type == RLT_VIDEOMEM)
            m_device->createVertexBuffer(static_cast<UInt>(bytes), USAGE_WRITEONLY, _fvf, POOL_MANAGED, _res);
    QV_CATCH(
        "void cGraphics::getResource(UInt _vertices_count, UInt _vertex_size, ULong _fvf, IDirect3DVertexBuffer8*& "
        "_res, eResourceLoadType _load_type)")
}

HResult cGraphics::createShader(const void* _bytes, const ULong& _size, SHADER& _handle) {
    // The token stream is read as whole 32-bit tokens and never past the
    // bytes given.
    std::vector<UInt> tokens(_size / 4);
    if (_bytes && !tokens.empty()) std::memcpy(tokens.data(), _bytes, tokens.size() * 4);
    return m_device->createVertexShader(kShaderDeclaration, std::size(kShaderDeclaration), tokens.data(), tokens.size(),
                                        _handle, 0);
}

void cGraphics::releaseResource(const SHADER& _res) {
    QV_TRY
        m_device->deleteVertexShader(_res);
    QV_CATCH("void cGraphics::releaseResource(const SHADER &_res)")
}

// ------------------------------------------------------------ textures

void cGraphics::getResource(const void* _source, const ULong& _source_size, iTexture*& _res,
                            eResourceLoadType _load_type, sImageInfo* _info, ULong _w, ULong _h) {
    QV_TRY
        _res = nullptr;
        if (!_source) {
            HResult hr = m_device->createTexture(_w, _h, 1, 0, FMT_A8R8G8B8, _load_type, _res);
            if (hr == kErrOutOfVideoMemory && _load_type == RLT_VIDEOMEM)
                hr = m_device->createTexture(_w, _h, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, _res);
            if (failed(hr) || !_res) raiseDirectXError(failed(hr) ? hr : kErrInvalidCall, "CreateTexture(...)");
            sLockedRect locked;
            hr = _res->lockRect(0, locked, nullptr, 0);
            if (failed(hr) || !locked.bits) {
                _res->release();
                _res = nullptr;
                raiseDirectXError(failed(hr) ? hr : kErrInvalidCall, "LockRect(...)");
            }
            std::memset(locked.bits, 0, static_cast<size_t>(locked.pitch) * _h);
            _res->unlockRect(0);
            if (_info) {
                _info->m_width = _w;
                _info->m_height = _h;
            }
            return;
        }
        const Byte* bytes = static_cast<const Byte*>(_source);
        const UInt signature = firstWord(bytes, _source_size);
        if (signature == kJngSignature || signature == kPngSignature) {
            decodeInto(_source, _source_size, _res, _info, 0, 0, POOL_MANAGED, nullptr);
        } else if (isPvr(bytes, _source_size)) {
            throw "Unsupported texture format: PVR texture container.";
        } else {
            decodeInto(_source, _source_size, _res, _info, _w, _h, _load_type,
                       "D3DXCreateTextureFromFileInMemoryEx(...)");
        }
    QV_CATCH(
        "void cGraphics::getResource(const void* source, const ULong& source_size, IDirect3DTexture8*& res, "
        "eResourceLoadType load_type = RLT_VIDEOMEM, ULong _w, ULong _h)")
}

// Decodes image bytes into a new texture of the image's size (or the size
// asked for), in the given pool, the managed one when video memory is full,
// and at power-of-two sizes when the device refuses the size; the image
// fills the top-left part. Failures are reported as the failure of
// _expression (JNG and PNG bytes: null, a decoding error of their own).
void cGraphics::decodeInto(const void* _source, UInt _size, iTexture*& _res, sImageInfo* _info, ULong _w, ULong _h,
                           UInt _pool, const char* _expression) {
    QV_TRY
        platform::image::sImage image;
        std::string error;
        if (!platform::image::decodeImage(_source, _size, image, error)) {
            // Memory refused to the decoder says nothing of the file: the
            // report carries it as a shortage that passes.
            const bool noMemory = platform::image::isNoMemoryReason(error);
            if (_expression)
                raiseDirectXError(noMemory ? kErrOutOfMemory : kErrInvalidData, _expression,
                                  "Can't decode the image: " + error);
            if (noMemory) throw cNoMemoryTrace("Can't decode the image: " + error);
            throw String("Can't decode the image: " + error);
        }
        if (_info) {
            _info->m_width = image.width;
            _info->m_height = image.height;
            _info->m_format = FMT_A8R8G8B8;
        }
        UInt width = _w ? _w : image.width;
        UInt height = _h ? _h : image.height;
        // An image read from a file is written once, here: the device may
        // keep it on the GPU alone once it has it.
        const UInt usage = USAGE_DEVICE_COPY;
        HResult hr = m_device->createTexture(width, height, 1, usage, FMT_A8R8G8B8, _pool, _res);
        if (hr == kErrOutOfVideoMemory && _pool == POOL_DEFAULT)
            hr = m_device->createTexture(width, height, 1, usage, FMT_A8R8G8B8, POOL_MANAGED, _res);
        if (failed(hr)) {
            width = nextPowerOfTwo(width);
            height = nextPowerOfTwo(height);
            hr = m_device->createTexture(width, height, 1, usage, FMT_A8R8G8B8, POOL_MANAGED, _res);
        }
        if (failed(hr) || !_res)
            raiseDirectXError(failed(hr) ? hr : kErrInvalidCall, _expression ? _expression : "CreateTexture(...)");
        sLockedRect locked;
        hr = _res->lockRect(0, locked, nullptr, 0);
        if (failed(hr) || !locked.bits) {
            _res->release();
            _res = nullptr;
            raiseDirectXError(failed(hr) ? hr : kErrInvalidCall, "LockRect(...)");
        }
        copyImage(image, locked, width, height);
        _res->unlockRect(0);
    QV_CATCH(_expression ? "void getTexture(const void* _source, const ULong& _source_size, IDirect3DTexture8*& _res, "
                           "D3DXIMAGE_INFO *_image_info)"
                         : "void getJNGTexture(const void* _source, const ULong& _source_size, IDirect3DTexture8*& "
                           "_res, D3DXIMAGE_INFO *_image_info)")
}

void cGraphics::createTexture(UInt _width, UInt _height, UInt _pixelFormat, iTexture*& _res) {
    QV_TRY
        static_cast<void>(_pixelFormat);  // every texture is 32-bit ARGB
        _res = nullptr;
        const HResult hr = m_device->createTexture(_width, _height, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, _res);
        if (failed(hr) || !_res) raiseDirectXError(failed(hr) ? hr : kErrInvalidCall, "CreateTexture(...)");
    QV_CATCH(
        "void cGraphics::createTexture(Engine::UInt width, Engine::UInt height, Engine::PixelFormat pixelFormat, "
        "IDirect3DTexture8 *&_res)")
}

sTextureLockedDat cGraphics::lockTexture(cTexturePtr _texture) {
    QV_TRY
        sTextureLockedDat out;
        if (!_texture || !_texture->getDeviceTexture()) return out;
        // What is written from now on is not in a page's copy.
        _texture->unpack(true);
        iTexture* device = _texture->getDeviceTexture();
        if (!device) return out;
        sLockedRect locked;
        // A texture the device keeps on the GPU alone gets its texels back
        // first: a writing lock would give the caller blank texels.
        sSurfaceDesc desc;
        if (succeeded(device->getLevelDesc(0, desc)) && (desc.usage & USAGE_DEVICE_COPY) &&
            succeeded(device->lockRect(0, locked, nullptr, LOCK_READONLY)))
            device->unlockRect(0);
        if (failed(device->lockRect(0, locked, nullptr, 0))) return out;
        out.m_bits = locked.bits;
        out.m_width = _texture->getTextureWidth();
        out.m_height = _texture->getTextureHeight();
        out.m_pitch = locked.pitch;
        return out;
    QV_CATCH("sTextureLockedDat cGraphics::lockTexture(cTexturePtr texture)")
}

void cGraphics::unlockTexture(cTexturePtr _texture) {
    QV_TRY
        if (_texture && _texture->getDeviceTexture()) _texture->getDeviceTexture()->unlockRect(0);
    QV_CATCH("void cGraphics::unlockTexture(cTexturePtr texture)")
}

// ------------------------------------------------------------ masks

Bool cGraphics::readMaskImage(const String& _path, UInt& _width, UInt& _height, std::vector<UInt>& _pixels) {
    std::vector<Byte> bytes;
    iFileManager* files = iFileManager::getInstance();
    if (!files) throw "File manager not created.";
    const ULong read = files->readFile(_path, bytes);
    const ULong size = static_cast<ULong>(std::min<size_t>(read, bytes.size()));
    if (isPvr(bytes.data(), size)) return false;
    platform::image::sImage image;
    std::string error;
    if (!platform::image::decodeImage(bytes.data(), size, image, error)) {
        const String text = "Can't decode the image \"" + _path + "\": " + error;
        if (platform::image::isNoMemoryReason(error)) throw cNoMemoryTrace(text);
        throw String(text);
    }
    _width = image.width;
    _height = image.height;
    _pixels.assign(image.pixels.begin(), image.pixels.end());
    return true;
}

void cGraphics::getMask(const String& _texture, cMask& _res) {
    QV_TRY
        UInt width = 0, height = 0;
        std::vector<UInt> pixels;
        if (!readMaskImage(_texture, width, height, pixels)) return;
        cMask::COLUMNS& columns = _res.getColumns();
        columns.assign(width, cMask::COLUMN(height, 0));
        for (UInt y = 0; y < height; ++y)
            for (UInt x = 0; x < width; ++x) {
                // Every alpha of 1 or more counts as a hit.
                const Float alpha = static_cast<Float>(pixels[static_cast<size_t>(y) * width + x] >> 24) / 255.0f;
                columns[x][y] = alpha > 0.001f ? 1 : 0;
            }
    QV_CATCH("void cGraphics::getMask(const String &_texture, cMask &_res)")
}

void cGraphics::getColorMask(const String& _texture, std::vector<DXColor>& _colors, UInt& _width, UInt& _height) {
    QV_TRY
        UInt width = 0, height = 0;
        std::vector<UInt> pixels;
        if (!readMaskImage(_texture, width, height, pixels)) return;
        _width = width;
        _height = height;
        _colors.resize(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < _colors.size(); ++i) _colors[i] = DXColor(pixels[i]);
    QV_CATCH("cGraphics::getColorMask")
}

}  // namespace Engine
