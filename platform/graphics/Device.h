#pragma once
// The graphics device layer: a device object with render states, transforms,
// lights, state blocks, buffers, textures and vertex shaders, in the shape the
// renderer was written for. Two backends: OpenGL through the window's GL
// context (GLDevice.h) and a recording null device with failure injection
// (NullDevice.h).
//
// Threads: the device's own operations belong to the main thread. Creating
// buffers, textures and vertex shaders, and locking buffers and textures, may
// also happen on the loader thread: every object keeps a CPU copy of its
// contents (the "managed pool") and the OpenGL backend uploads it at first use
// on the main thread. A reset therefore loses no object, whatever its pool.
//
// Objects are reference counted: creation hands out one reference; the device
// holds its own while an object is bound; release() drops one and deletes the
// object at zero. An object may outlive its device.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/DeviceTypes.h"

namespace platform::gfx {

class iDeviceObject {
public:
    virtual UInt addRef() = 0;
    // Returns the count left; the object is gone when it returns 0.
    virtual UInt release() = 0;

protected:
    virtual ~iDeviceObject() = default;
};

// A two-dimensional texture of one level (A8R8G8B8 or X8R8G8B8).
class iTexture : public iDeviceObject {
public:
    virtual UInt getLevelCount() = 0;
    virtual HResult getLevelDesc(UInt level, sSurfaceDesc& desc) = 0;
    // rect null: the whole level. The bits point at the rectangle's top-left
    // texel; rows are pitch bytes apart. Read-only locks upload nothing.
    virtual HResult lockRect(UInt level, sLockedRect& locked, const sRect* rect, UInt flags) = 0;
    virtual HResult unlockRect(UInt level) = 0;
};

class iVertexBuffer : public iDeviceObject {
public:
    virtual HResult getDesc(sBufferDesc& desc) = 0;
    // size 0 locks from offset to the end. LOCK_DISCARD gives the buffer's
    // memory without promising its old contents.
    virtual HResult lock(UInt offset, UInt size, void*& data, UInt flags) = 0;
    virtual HResult unlock() = 0;
};

class iIndexBuffer : public iDeviceObject {
public:
    virtual HResult getDesc(sBufferDesc& desc) = 0;
    virtual HResult lock(UInt offset, UInt size, void*& data, UInt flags) = 0;
    virtual HResult unlock() = 0;
};

// Work a device did for one frame, counted as it goes (a few additions per
// draw, nothing more), so a benchmark or the debug overlay can show what a
// frame cost. Both backends count by the same rules; the null device makes
// no GL calls, so its glCalls stay 0.
struct sFrameCounters {
    std::uint64_t drawCalls = 0;      // draws that reached the backend
    std::uint64_t glCalls = 0;        // GL functions called (OpenGL backend)
    std::uint64_t textureBinds = 0;   // draws that had to bind another texture
    std::uint64_t stateChanges = 0;   // blend, depth, stencil, cull, fill, colour-mask, sampler and
                                      // vertex-layout settings that had to be sent again
    std::uint64_t bytesUploaded = 0;  // buffer and texture bytes sent to the GPU copy
    // Textures whose contents (or written patches) were sent.
    std::uint64_t texturesUploaded = 0;
};

class iGraphicsDevice {
public:
    virtual ~iGraphicsDevice() = default;

    virtual const sDeviceCaps& getCaps() const = 0;
    virtual const sPresentParameters& getPresentParameters() const = 0;

    // ---- frame
    // kOk, kErrDeviceLost (not resettable yet) or kErrDeviceNotReset.
    virtual HResult testCooperativeLevel() = 0;
    // Every object survives; states, transforms, lights, bound objects and
    // state blocks go back to their defaults, as after creation.
    virtual HResult reset(const sPresentParameters& params) = 0;
    // Shows the back buffer. kOk or kErrDeviceLost.
    virtual HResult present() = 0;
    // rects null: the whole target. colour is packed ARGB.
    virtual HResult clear(UInt flags, UInt color, float z, UInt stencil) = 0;
    virtual HResult beginScene() = 0;
    virtual HResult endScene() = 0;
    // Reads a rectangle of the back buffer as drawn so far (after present():
    // the frame presented last) as packed ARGB, top row first, width × height
    // values. Fails with kErrInvalidCall outside the back buffer.
    virtual HResult readBackBuffer(const sRect& rect, std::vector<UInt>& argb) = 0;
    // The counts since the last present() (current) and those of the frame
    // the last present() closed. Main thread.
    virtual sFrameCounters currentFrameCounters() const = 0;
    virtual sFrameCounters lastFrameCounters() const = 0;
    // Whether the frame drawn last stays on screen and in the back buffer
    // (readBackBuffer) when the renderer neither draws nor presents a new
    // one: the renderer may then leave a frame equal to the last one undrawn.
    virtual bool keepsLastFrame() const { return false; }
    // Whether the back buffer still holds the frame drawn last after
    // present(), so that the next frame may be drawn over it in part (see
    // setDrawArea).
    virtual bool keepsDrawnFrame() const { return false; }
    // Limits every clear and draw up to the next present() to a rectangle of
    // the back buffer (pixels, top row 0); null: the whole back buffer, as
    // after every present(). kErrInvalidCall for a rectangle that is empty or
    // leaves the back buffer, kErrNotAvailable where keepsDrawnFrame() is
    // false.
    virtual HResult setDrawArea(const sRect* rect) { return rect ? kErrNotAvailable : kOk; }

    // ---- states (read back exactly what was written)
    virtual HResult setRenderState(UInt state, UInt value) = 0;
    virtual HResult getRenderState(UInt state, UInt& value) = 0;
    virtual HResult setTextureStageState(UInt stage, UInt type, UInt value) = 0;
    virtual HResult getTextureStageState(UInt stage, UInt type, UInt& value) = 0;
    virtual HResult setTransform(UInt slot, const sMatrix& matrix) = 0;
    virtual HResult getTransform(UInt slot, sMatrix& matrix) = 0;
    virtual HResult setMaterial(const sMaterial& material) = 0;
    virtual HResult getMaterial(sMaterial& material) = 0;
    virtual HResult setLight(UInt index, const sLight& light) = 0;
    virtual HResult getLight(UInt index, sLight& light) = 0;
    virtual HResult lightEnable(UInt index, bool enable) = 0;
    virtual HResult getLightEnable(UInt index, bool& enable) = 0;

    // ---- state blocks (handles are never 0)
    // Between begin and end, state calls are recorded, not applied.
    virtual HResult beginStateBlock() = 0;
    virtual HResult endStateBlock(UInt& token) = 0;
    // A block holding the current value of every state of the given kind.
    virtual HResult createStateBlock(UInt type, UInt& token) = 0;
    virtual HResult applyStateBlock(UInt token) = 0;
    virtual HResult captureStateBlock(UInt token) = 0;
    virtual HResult deleteStateBlock(UInt token) = 0;

    // ---- objects (any thread)
    virtual HResult createTexture(UInt width, UInt height, UInt levels, UInt usage, UInt format, UInt pool,
                                  iTexture*& texture) = 0;
    virtual HResult createVertexBuffer(UInt length, UInt usage, UInt fvf, UInt pool, iVertexBuffer*& buffer) = 0;
    virtual HResult createIndexBuffer(UInt length, UInt usage, UInt format, UInt pool, iIndexBuffer*& buffer) = 0;
    // declaration: tokens up to and including VSD_END (bounded by
    // declarationCount); function: a vs.1.1 token stream of functionCount
    // tokens. The handle is odd, so it never equals a vertex format code.
    virtual HResult createVertexShader(const UInt* declaration, std::size_t declarationCount, const UInt* function,
                                       std::size_t functionCount, UInt& handle, UInt usage) = 0;
    virtual HResult deleteVertexShader(UInt handle) = 0;

    // ---- binding and drawing (main thread)
    virtual HResult setTexture(UInt stage, iTexture* texture) = 0;
    virtual HResult getTexture(UInt stage, iTexture*& texture) = 0;  // adds a reference
    // Sends a texture's contents to the GPU copy now, as its first draw
    // would (nothing when it is there already), so that the draw costs no
    // upload. Bindings stay as they were set.
    virtual HResult preloadTexture(iTexture* texture) = 0;
    virtual HResult setStreamSource(UInt stream, iVertexBuffer* buffer, UInt stride) = 0;
    virtual HResult setIndices(iIndexBuffer* buffer, UInt baseVertexIndex) = 0;
    // A vertex format code (even) or a shader handle (odd).
    virtual HResult setVertexShader(UInt handleOrFvf) = 0;
    virtual HResult getVertexShader(UInt& handleOrFvf) = 0;
    virtual HResult setVertexShaderConstant(UInt reg, const void* data, UInt count) = 0;
    virtual HResult getVertexShaderConstant(UInt reg, void* data, UInt count) = 0;
    virtual HResult drawPrimitive(UInt type, UInt startVertex, UInt primitiveCount) = 0;
    virtual HResult drawIndexedPrimitive(UInt type, UInt minIndex, UInt numVertices, UInt startIndex,
                                         UInt primitiveCount) = 0;
};

// The device factory: the desktop mode, format checks and device creation.
class iGraphicsSystem {
public:
    virtual ~iGraphicsSystem() = default;
    virtual HResult getDisplayMode(sDisplayMode& mode) = 0;
    // kOk when the depth-stencil format can go with the adapter format.
    virtual HResult checkDepthStencilFormat(UInt adapterFormat, UInt depthStencilFormat) = 0;
    virtual HResult createDevice(void* window, const sPresentParameters& params,
                                 std::unique_ptr<iGraphicsDevice>& device) = 0;
};

// The current graphics system: the null one unless start-up installed the
// OpenGL one (createGLGraphicsSystem) or a test installed another.
iGraphicsSystem& graphicsSystem();
// Installs a system; null restores the null one. Call at start-up or between
// tests only.
void setGraphicsSystem(std::unique_ptr<iGraphicsSystem> system);

// A count that grows whenever what a frame drawn with the same calls would
// show may have changed outside those calls: a texture created or written
// (any device, any thread), a device reset, a draw target rebuilt. Thread-safe.
std::uint64_t contentGeneration();
void bumpContentGeneration();

// Number of bytes one vertex of the format takes; 0 for an invalid code.
UInt fvfVertexSize(UInt fvf);
// Number of vertices, indices for a primitive count; used by both backends.
UInt primitiveVertexCount(UInt type, UInt primitiveCount);

}  // namespace platform::gfx
