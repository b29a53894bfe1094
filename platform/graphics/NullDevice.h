#pragma once
// The recording null device: draws nothing, keeps every state exactly as a
// real device would report it, records every call (states, transforms,
// textures, draws with their geometry and the states in force) and injects
// failures: a lost device that becomes resettable after a number of checks,
// failing resets, out of video memory, refused creations and texture sizes
// that are not powers of two.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/graphics/DeviceCore.h"

namespace platform::gfx {

enum class eCall {
    TestCooperativeLevel,
    Reset,
    Present,
    Clear,
    BeginScene,
    EndScene,
    ReadBackBuffer,
    SetRenderState,
    SetTextureStageState,
    SetTransform,
    SetMaterial,
    SetLight,
    LightEnable,
    BeginStateBlock,
    EndStateBlock,
    CreateStateBlock,
    ApplyStateBlock,
    CaptureStateBlock,
    DeleteStateBlock,
    CreateTexture,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateVertexShader,
    DeleteVertexShader,
    SetTexture,
    SetStreamSource,
    SetIndices,
    SetVertexShader,
    SetVertexShaderConstant,
    DrawPrimitive,
    DrawIndexedPrimitive,
};
const char* callName(eCall call);

// One recorded call. The meaning of a..e follows the call's arguments in
// order (SetRenderState: a state, b value; SetTextureStageState: a stage,
// b type, c value; SetTransform: a slot and the matrix; Clear: a flags,
// b colour, c stencil; Create*: a..e the sizes, usage, format, pool; draws:
// a the index into draws()).
struct sCall {
    eCall call;
    HResult result = kOk;
    UInt a = 0, b = 0, c = 0, d = 0, e = 0;
    const void* object = nullptr;  // texture, buffer or created object
    sMatrix matrix;                // SetTransform
};

// A draw with everything needed to check what it put on screen.
struct sDrawRecord {
    bool indexed = false;
    UInt type = 0, primitiveCount = 0;
    UInt startVertex = 0;                                                     // non-indexed
    UInt minIndex = 0, numVertices = 0, startIndex = 0, baseVertexIndex = 0;  // indexed
    UInt vertexShader = 0;
    UInt stride = 0;
    const iTexture* texture = nullptr;  // stage 0
    const iVertexBuffer* vertexBuffer = nullptr;
    const iIndexBuffer* indexBuffer = nullptr;
    std::vector<std::uint8_t> vertices;  // the vertices the draw reads, from the first one it reads
    UInt firstVertex = 0;                // buffer position of vertices[0]
    std::vector<UInt> indices;           // indexed draws, as stored (not rebased)
    std::vector<UInt> renderStates;      // all render states in force
    std::vector<UInt> stage0;            // stage 0 texture-stage states in force
    sMatrix view, projection, world;
    bool inScene = false;
    bool lost = false;  // drawn while the device was lost (discarded by a real device)

    UInt renderState(UInt state) const { return state < renderStates.size() ? renderStates[state] : 0; }
    UInt stageState(UInt stateType) const { return stateType < stage0.size() ? stage0[stateType] : 0; }
    // Float `component` of the vertex at buffer position `vertex` (as indices name it).
    float vertexFloat(UInt vertex, UInt byteOffset) const;
    UInt vertexUInt(UInt vertex, UInt byteOffset) const;
};

struct sNullCounters {
    std::uint64_t calls = 0, drawCalls = 0, primitives = 0, renderStateWrites = 0, stageStateWrites = 0,
                  textureSets = 0, transformSets = 0, presents = 0, resets = 0, clears = 0;
};

class cNullDevice;

// Failure plans shared by a null system and every device it creates.
struct sNullFailures {
    std::set<UInt> depthFormats{FMT_D24S8, FMT_D15S1, FMT_D16};  // accepted depth-stencil formats
    UInt failCreateDevice = 0;                                   // the next n device creations fail
    HResult createDeviceResult = kErrNotAvailable;
};

class cNullDevice final : public cDeviceCore {
public:
    cNullDevice(const sPresentParameters& params, const sDeviceCaps& caps);
    ~cNullDevice() override;

    // ---- iGraphicsDevice
    HResult testCooperativeLevel() override;
    HResult reset(const sPresentParameters& params) override;
    HResult present() override;
    HResult clear(UInt flags, UInt color, float z, UInt stencil) override;
    HResult beginScene() override;
    HResult endScene() override;
    HResult readBackBuffer(const sRect& rect, std::vector<UInt>& argb) override;

    HResult setRenderState(UInt state, UInt value) override;
    HResult setTextureStageState(UInt stage, UInt type, UInt value) override;
    HResult setTransform(UInt slot, const sMatrix& matrix) override;
    HResult setMaterial(const sMaterial& material) override;
    HResult setLight(UInt index, const sLight& light) override;
    HResult lightEnable(UInt index, bool enable) override;
    HResult beginStateBlock() override;
    HResult endStateBlock(UInt& token) override;
    HResult createStateBlock(UInt type, UInt& token) override;
    HResult applyStateBlock(UInt token) override;
    HResult captureStateBlock(UInt token) override;
    HResult deleteStateBlock(UInt token) override;
    HResult createTexture(UInt width, UInt height, UInt levels, UInt usage, UInt format, UInt pool,
                          iTexture*& texture) override;
    HResult createVertexBuffer(UInt length, UInt usage, UInt fvf, UInt pool, iVertexBuffer*& buffer) override;
    HResult createIndexBuffer(UInt length, UInt usage, UInt format, UInt pool, iIndexBuffer*& buffer) override;
    HResult createVertexShader(const UInt* declaration, std::size_t declarationCount, const UInt* function,
                               std::size_t functionCount, UInt& handle, UInt usage) override;
    HResult deleteVertexShader(UInt handle) override;
    HResult setTexture(UInt stage, iTexture* texture) override;
    HResult setStreamSource(UInt stream, iVertexBuffer* buffer, UInt stride) override;
    HResult setIndices(iIndexBuffer* buffer, UInt baseVertexIndex) override;
    HResult setVertexShader(UInt handleOrFvf) override;
    HResult setVertexShaderConstant(UInt reg, const void* data, UInt count) override;
    HResult drawPrimitive(UInt type, UInt startVertex, UInt primitiveCount) override;
    HResult drawIndexedPrimitive(UInt type, UInt minIndex, UInt numVertices, UInt startIndex,
                                 UInt primitiveCount) override;

    // ---- recording (thread-safe)
    // Off: only the counters move (benchmarks).
    void setRecording(bool on);
    std::vector<sCall> calls() const;
    std::vector<sDrawRecord> draws() const;
    sNullCounters counters() const;
    // Forgets the recorded calls and draws (the counters stay).
    void clearLog();
    // Recorded calls of one kind.
    std::vector<sCall> callsOf(eCall call) const;
    // The vertex shader tokens a handle was created with (empty when unknown).
    std::vector<UInt> shaderTokens(UInt handle);

    // ---- failure injection (main thread, between frames)
    // The next present reports a lost device; testCooperativeLevel answers
    // kErrDeviceLost `lostChecks` more times, then kErrDeviceNotReset until
    // a reset succeeds.
    void injectDeviceLoss(UInt lostChecks = 0);
    // The next `count` resets fail with `result`; the device stays not reset.
    void failResets(UInt count, HResult result = kErrInvalidCall);
    // Creations (textures, buffers) in the default pool fail with
    // kErrOutOfVideoMemory while set; the managed pool still works.
    void setVideoMemoryFull(bool full);
    // The next `count` creations of textures and buffers fail with `result`,
    // whatever their pool.
    void failCreations(UInt count, HResult result = kErrOutOfVideoMemory);
    // Refuses texture sizes that are not powers of two.
    void setPow2Only(bool on) { m_caps.texturePow2Only = on; }
    bool isLost() const { return m_lost; }
    // What readBackBuffer gives from now on: pattern(x, y) of each pixel of
    // the back buffer (packed ARGB); null goes back to the last clear
    // colour. Nothing is rasterised here, so tests give the picture.
    void setReadBackPattern(std::function<UInt(int x, int y)> pattern) { m_readBackPattern = std::move(pattern); }

private:
    friend class cNullGraphicsSystem;
    // Counts and (while recording is on) keeps the call, and bumps the given
    // counter with it; answers the call's result.
    HResult record(const sCall& call, std::uint64_t sNullCounters::*counter = nullptr);
    HResult creationFault(UInt pool);
    HResult draw(bool indexed, UInt type, UInt a, UInt b, UInt c, UInt primitiveCount);
    void countWork(bool indexed, UInt startIndex, const sDrawInput& in);

    mutable std::mutex m_logMutex;
    bool m_recordingOn = true;
    std::vector<sCall> m_calls;
    std::vector<sDrawRecord> m_draws;
    sNullCounters m_counters;

    bool m_inScene = false;
    bool m_lost = false;
    UInt m_lostChecks = 0;
    UInt m_failResets = 0;
    HResult m_resetResult = kErrInvalidCall;
    std::mutex m_faultMutex;
    bool m_videoMemoryFull = false;
    UInt m_failCreations = 0;
    HResult m_creationResult = kErrOutOfVideoMemory;
    UInt m_clearColor = 0;
    std::function<void(cNullDevice*)> m_onDestroy;
    std::function<UInt(int, int)> m_readBackPattern;
};

class cNullGraphicsSystem final : public iGraphicsSystem {
public:
    cNullGraphicsSystem();
    ~cNullGraphicsSystem() override;

    HResult getDisplayMode(sDisplayMode& mode) override;
    HResult checkDepthStencilFormat(UInt adapterFormat, UInt depthStencilFormat) override;
    HResult createDevice(void* window, const sPresentParameters& params,
                         std::unique_ptr<iGraphicsDevice>& device) override;

    void setDisplayMode(const sDisplayMode& mode) { m_mode = mode; }
    // Caps given to devices created from now on (texturePow2Only and so on).
    sDeviceCaps& caps() { return m_caps; }
    sNullFailures& failures() { return m_failures; }
    // Whether the devices created from now on keep their log of calls and
    // draws (on by default); off, they keep only their counters, and a long
    // run on them stays the same size.
    void setRecording(bool on) { m_recording = on; }
    // The device created last while it exists, else null.
    cNullDevice* device() const;
    UInt devicesCreated() const { return m_created; }

private:
    friend class cNullDevice;
    struct sShared;
    std::shared_ptr<sShared> m_shared;
    sDisplayMode m_mode{800, 600, 60, FMT_X8R8G8B8};
    sDeviceCaps m_caps;
    sNullFailures m_failures;
    bool m_recording = true;
    UInt m_created = 0;
};

}  // namespace platform::gfx
