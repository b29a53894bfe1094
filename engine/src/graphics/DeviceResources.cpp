/*
 * Makes and frees device objects by one of two paths, picked anew on every call: the renderer's
 * factory when a device is set and the factory exists, else the device itself. As the choice is
 * not remembered, a shader is released through whichever path holds at that moment, not the one
 * that made it. The device pointer and the texture-memory count are file-wide atomics. setDevice
 * has to come first: with no device set nothing is created and the count does not move.
 */
#include "graphics/DeviceResources.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "graphics/DirectXError.h"
#include "graphics/GraphicsFactory.h"
#include "system/ErrorTrace.h"
#include "system/String.h"

namespace Engine {

namespace gfx = platform::gfx;

namespace {

std::atomic<gfx::iGraphicsDevice*> g_device{nullptr};
// Unsigned, so taking off more than was added wraps round to a huge number; callers have to remove
// exactly the bytes they added.
std::atomic<UInt> g_textureMemory{0};

// The renderer's factory, when it exists and makes its objects on the device
// set here.
iGraphicsFactory* factory() {
    if (!cDeviceResources::getDevice()) return nullptr;
    return iGraphicsFactory::getInstance();
}

}  // namespace

void cDeviceResources::setDevice(gfx::iGraphicsDevice* _device) { g_device.store(_device); }

gfx::iGraphicsDevice* cDeviceResources::getDevice() { return g_device.load(); }

gfx::iIndexBuffer* cDeviceResources::createIndexBuffer(UInt _count) {
    gfx::iIndexBuffer* buffer = nullptr;
    // The factory takes the count in indices, the device a length in bytes: 300 indices of 16 bits
    // ask the device for 600 bytes.
    if (iGraphicsFactory* f = factory())
        f->getResource(_count, buffer, RLT_MANAGED);
    else if (gfx::iGraphicsDevice* device = getDevice())
        device->createIndexBuffer(_count * 2, gfx::USAGE_WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED, buffer);
    return buffer;
}

gfx::iVertexBuffer* cDeviceResources::createVertexBuffer(UInt _count, UInt _size, ULong _fvf) {
    gfx::iVertexBuffer* buffer = nullptr;
    // Here too the device wants the total in bytes, so 100 vertices of 24 bytes ask for 2400.
    if (iGraphicsFactory* f = factory())
        f->getResource(_count, _size, _fvf, buffer, RLT_MANAGED);
    else if (gfx::iGraphicsDevice* device = getDevice())
        device->createVertexBuffer(_count * _size, gfx::USAGE_WRITEONLY, _fvf, gfx::POOL_MANAGED, buffer);
    return buffer;
}

gfx::HResult cDeviceResources::createShader(const void* _bytes, ULong _size, UInt& _handle) {
    // Cleared first, so the return without a device leaves 0 instead of the caller's old value.
    _handle = 0;
    if (iGraphicsFactory* f = factory()) {
        SHADER handle = 0;
        const gfx::HResult result = f->createShader(_bytes, _size, handle);
        _handle = handle;
        return result;
    }
    gfx::iGraphicsDevice* device = getDevice();
    if (!device) return gfx::kErrInvalidCall;
    // The token words are copied out: the bytes carry no alignment promise.
    std::vector<gfx::UInt> tokens(_size / 4);
    // The division drops a partial last word: 18 bytes give 4 tokens and copy 16 bytes. A null
    // source leaves the tokens zero.
    if (_bytes && !tokens.empty()) std::memcpy(tokens.data(), _bytes, tokens.size() * 4);
    return device->createVertexShader(kShaderDeclaration, std::size(kShaderDeclaration), tokens.data(), tokens.size(),
                                      _handle, 0);
}

void cDeviceResources::releaseShader(UInt _handle) {
    if (iGraphicsFactory* f = factory()) {
        f->releaseResource(_handle);
        return;
    }
    QV_TRY
        if (gfx::iGraphicsDevice* device = getDevice()) device->deleteVertexShader(_handle);
    QV_CATCH("void cGraphics::releaseResource(const SHADER &_res)")
}

gfx::iTexture* cDeviceResources::createEmptyTexture(UInt _width, UInt _height) {
    gfx::iTexture* texture = nullptr;
    if (iGraphicsFactory* f = factory()) {
        f->getResource(nullptr, 0, texture, RLT_MANAGED, nullptr, _width, _height);
        return texture;
    }
    QV_TRY
        gfx::iGraphicsDevice* device = getDevice();
        // No device gives null, while a device that refuses the texture leads to a throw below.
        if (!device) return nullptr;
        const gfx::HResult result = device->createTexture(_width, _height, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED,
                                                          texture);
        // A success code with a null texture counts as a failure too; that code would name no
        // error, so the report then carries the invalid-call one.
        if (gfx::failed(result) || !texture)
            raiseDirectXError(gfx::failed(result) ? result : gfx::kErrInvalidCall, "CreateTexture(...)");
        gfx::sLockedRect locked;
        if (gfx::succeeded(texture->lockRect(0, locked, nullptr, 0)) && locked.bits) {
            // Pitch times height also covers any padding at the row ends: a pitch of 256 and 10
            // rows clear 2560 bytes.
            std::memset(locked.bits, 0, static_cast<size_t>(locked.pitch) * _height);
            texture->unlockRect(0);
        }
        return texture;
    QV_CATCH(
        "void cGraphics::getResource(const void* source, const ULong& source_size, IDirect3DTexture8*& res, "
        "eResourceLoadType load_type = RLT_VIDEOMEM, ULong _w, ULong _h)")
}

void cDeviceResources::addTextureMemory(UInt _bytes) {
    if (getDevice()) g_textureMemory += _bytes;
}

void cDeviceResources::removeTextureMemory(UInt _bytes) {
    if (getDevice()) g_textureMemory -= _bytes;
}

UInt cDeviceResources::getTextureMemory() { return g_textureMemory.load(); }

}  // namespace Engine
