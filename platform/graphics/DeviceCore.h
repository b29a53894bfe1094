#pragma once
// The part of a device both backends share: the state model with its
// defaults, get/set, state blocks, bindings with their references, object
// creation and the checks every draw must pass. A backend adds the frame
// operations and the drawing itself.
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/DeviceObjects.h"

namespace platform::gfx {

// The layout of one vertex format code.
struct sFvfLayout {
    bool valid = false;
    bool pretransformed = false;  // position carries a reciprocal w
    UInt blendValues = 0;         // floats after the position (bone indices last when ubyte4)
    bool lastBetaUByte4 = false;
    UInt positionOffset = 0, blendOffset = 0, normalOffset = 0, pointSizeOffset = 0;
    UInt diffuseOffset = 0, specularOffset = 0, texOffset = 0;
    bool hasNormal = false, hasPointSize = false, hasDiffuse = false, hasSpecular = false;
    UInt texCount = 0;
    UInt texSize[8] = {};  // floats per texture coordinate set
    UInt texOffsets[8] = {};
    UInt size = 0;
};
sFvfLayout describeFvf(UInt fvf);

// One input register of a vertex shader declaration.
struct sShaderInput {
    UInt reg = 0;
    UInt type = VSDT_FLOAT3;
    UInt offset = 0;
};

struct sVertexShaderObject {
    std::vector<sShaderInput> inputs;
    UInt stride = 0;
    std::vector<UInt> declaration;  // as given, up to and including the end token
    std::vector<UInt> tokens;       // as given, up to and including the end token
    std::string glsl;               // filled by a backend that translates
    sGpuSlot gpu;                   // the backend's program
};

// Everything a state block can hold. Absent entries are not part of the block.
struct sStateSet {
    std::map<UInt, UInt> renderStates;
    std::map<std::pair<UInt, UInt>, UInt> stageStates;  // (stage, type)
    std::map<UInt, sMatrix> transforms;
    std::optional<sMaterial> material;
    std::map<UInt, sLight> lights;
    std::map<UInt, bool> lightEnables;
    std::map<UInt, cRef<iTexture>> textures;
    std::optional<UInt> vertexShader;
    std::map<UInt, std::array<float, 4>> constants;
    bool hasStream = false;
    cRef<iVertexBuffer> stream;
    UInt stride = 0;
    bool hasIndices = false;
    cRef<iIndexBuffer> indices;
    UInt baseVertexIndex = 0;

    // A block of every state keeps its render states, stage states, view,
    // projection and world matrices and shader constants as flat copies
    // instead of the maps above: the renderer takes and puts back such a
    // block around every particle effect, every frame. The copies are taken
    // late: while `lazy`, the device has not changed any of them since the
    // block was captured (it takes the copies before its first change), and
    // `serials` are the device's change counters at the capture.
    struct sAll {
        std::array<UInt, kRenderStateCount> renderStates{};
        std::array<std::array<UInt, kTextureStageStateCount>, kTextureStageCount> stageStates{};
        sMatrix view, projection;
        std::array<sMatrix, kWorldMatrixCount> worlds{};
        std::array<std::array<float, 4>, kVertexShaderConstantCount> constants{};
    };
    std::unique_ptr<sAll> all;
    // A block of every state keeps the textures of all stages here (the
    // map above holds those of a recorded block).
    std::array<cRef<iTexture>, kTextureStageCount> stageTextures;
    bool whole = false;
    bool lazy = false;
    std::array<std::uint64_t, 4> serials{};
    // The stream and index bindings at the capture (they count no serial).
    const void* streamAt = nullptr;
    const void* indicesAt = nullptr;
    UInt strideAt = 0, baseVertexIndexAt = 0;
};

// Where a draw takes its vertices from, checked.
struct sDrawInput {
    cVertexBufferObject* vertices = nullptr;
    UInt stride = 0;
    cIndexBufferObject* indices = nullptr;
    UInt baseVertexIndex = 0;
    UInt vertexShader = 0;  // format code or handle
    const sVertexShaderObject* shader = nullptr;
    UInt indexCount = 0;   // indexed draws
    UInt vertexCount = 0;  // vertices the draw reads (non-indexed)
    UInt firstVertex = 0;  // buffer positions of the vertices read, [firstVertex, endVertex)
    UInt endVertex = 0;
};

// The raster settings a backend sends, as the render states set them.
// Settings that do nothing while their test is off are left at 0.
struct sRasterState {
    UInt blend[4] = {};    // enabled, source, destination, operation
    UInt depth[3] = {};    // enabled, function, write
    UInt stencil[8] = {};  // enabled, function, reference, read mask, fail, z-fail, pass, write mask
    UInt cull = 0, fill = 0, colorMask = 0;
};
enum eRasterGroup : UInt {
    RASTER_BLEND = 1,
    RASTER_DEPTH = 2,
    RASTER_STENCIL = 4,
    RASTER_CULL = 8,
    RASTER_FILL = 16,
    RASTER_COLORMASK = 32,
    RASTER_ALL = 63,
};

// What of a buffer must go to its GPU copy before a draw reads it.
struct sUploadPlan {
    bool whole = false;    // the whole buffer with fresh storage (static buffers)
    bool storage = false;  // fresh, empty storage first (first use, or new contents: orphaning)
    int ranges = 0;        // byte ranges to write, [from, to)
    UInt from[2] = {}, to[2] = {};
};

class cDeviceCore : public iGraphicsDevice {
public:
    cDeviceCore(const sPresentParameters& params, const sDeviceCaps& caps,
                std::shared_ptr<iGpuReleaser> releaser = nullptr);
    ~cDeviceCore() override;

    const sDeviceCaps& getCaps() const override { return m_caps; }
    const sPresentParameters& getPresentParameters() const override { return m_params; }

    HResult setRenderState(UInt state, UInt value) override;
    HResult getRenderState(UInt state, UInt& value) override;
    HResult setTextureStageState(UInt stage, UInt type, UInt value) override;
    HResult getTextureStageState(UInt stage, UInt type, UInt& value) override;
    HResult setTransform(UInt slot, const sMatrix& matrix) override;
    HResult getTransform(UInt slot, sMatrix& matrix) override;
    HResult setMaterial(const sMaterial& material) override;
    HResult getMaterial(sMaterial& material) override;
    HResult setLight(UInt index, const sLight& light) override;
    HResult getLight(UInt index, sLight& light) override;
    HResult lightEnable(UInt index, bool enable) override;
    HResult getLightEnable(UInt index, bool& enable) override;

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
    HResult getTexture(UInt stage, iTexture*& texture) override;
    HResult preloadTexture(iTexture* texture) override;
    HResult setStreamSource(UInt stream, iVertexBuffer* buffer, UInt stride) override;
    HResult setIndices(iIndexBuffer* buffer, UInt baseVertexIndex) override;
    HResult setVertexShader(UInt handleOrFvf) override;
    HResult getVertexShader(UInt& handleOrFvf) override;
    HResult setVertexShaderConstant(UInt reg, const void* data, UInt count) override;
    HResult getVertexShaderConstant(UInt reg, void* data, UInt count) override;

    sFrameCounters currentFrameCounters() const override { return m_frame; }
    sFrameCounters lastFrameCounters() const override { return m_lastFrame; }

    // Shader records (by handle); null when unknown. Main thread.
    sVertexShaderObject* findShader(UInt handle);

protected:
    // Puts every state back to its default and drops the bindings and the
    // state blocks (device creation and reset).
    void resetState();
    // Checks a draw against the bindings; fills the input on success.
    HResult prepareDraw(bool indexed, UInt type, UInt minIndex, UInt numVertices, UInt startIndex, UInt primitiveCount,
                        sDrawInput& input);
    // Registers a shader record built by createVertexShader; backends that
    // translate override createVertexShader and call this with the text.
    HResult addShader(sVertexShaderObject shader, UInt& handle);
    static HResult parseShader(const UInt* declaration, std::size_t declarationCount, const UInt* function,
                               std::size_t functionCount, sVertexShaderObject& shader);

    bool isRecordingBlock() const { return m_recording != nullptr; }
    UInt renderState(UInt state) const { return m_renderStates[state]; }
    UInt stageState(UInt stage, UInt type) const { return m_stageStates[stage][type]; }
    const sMatrix& transform(UInt slot) const { return m_transforms[slot]; }
    // One more than the highest world matrix set since the last reset.
    UInt worldMatricesInUse() const { return m_worldInUse; }
    const sMaterial& material() const { return m_material; }
    const std::map<UInt, sLight>& lights() const { return m_lights; }
    const std::map<UInt, bool>& lightEnables() const { return m_lightEnables; }
    cTextureObject* boundTexture(UInt stage) const;
    const float* shaderConstants() const { return m_constants[0].data(); }
    UInt vertexShaderHandle() const { return m_vertexShader; }

    // Count of state changes of each kind, so a backend can tell what moved.
    std::uint64_t stateSerial() const { return m_stateSerial; }
    std::uint64_t transformSerial() const { return m_transformSerial; }
    std::uint64_t lightSerial() const { return m_lightSerial; }
    std::uint64_t constantSerial() const { return m_constantSerial; }

    // ---- what a draw must send, decided alike for both backends and counted
    // in m_frame. Each answers what changed since it was last sent and
    // remembers the new value as sent.
    void countDraw() { ++m_frame.drawCalls; }
    // The texture the draw samples (null: none).
    bool textureChanged(const void* texture);
    // Whether the texture's contents must be sent (counts its bytes).
    bool textureNeedsUpload(cTextureObject* texture);
    // Sends the texture's contents if they must be (preloadTexture); the
    // null device only counts.
    virtual void uploadTexture(cTextureObject* texture) { textureNeedsUpload(texture); }
    // The raster groups (eRasterGroup bits) that differ from what was sent;
    // `wanted` gets the settings. Without a depth or stencil buffer the
    // test counts as off.
    UInt rasterChanges(bool hasDepth, bool hasStencil, sRasterState& wanted);
    // A clear or a present set the write masks behind the state: the groups
    // whose sent value no longer holds are sent again.
    void masksTouched(UInt clearFlags);
    // Whether stage 0's sampler settings differ from those sent; `key` gets them.
    bool samplerChanged(std::uint64_t& key);
    // Whether the vertex layout (buffer, format or shader, stride) changed.
    bool layoutChanged(const void* buffer, UInt vertexShader, UInt stride);
    // What of a buffer must be sent so that bytes [from, to) are current on
    // the GPU (counts the bytes). Dynamic buffers go by range: new contents
    // get fresh storage and only the ranges draws read are written; with
    // `compare`, new contents equal to what was sent keep the storage and
    // send nothing (the sprite quads' indices, rewritten alike every frame).
    sUploadPlan planUpload(sGpuSlot& slot, const sBufferDesc& desc, const std::uint8_t* bytes, std::uint64_t version,
                           UInt from, UInt to, bool compare);
    // Everything counts as unsent (a new target or context state, a reset).
    void forgetSentState();
    // present(): the frame's counts become the last frame's.
    void closeFrameCounters() {
        m_lastFrame = m_frame;
        m_frame = {};
    }
    sFrameCounters m_frame, m_lastFrame;

    sPresentParameters m_params;
    sDeviceCaps m_caps;
    std::shared_ptr<iGpuReleaser> m_releaser;

private:
    void apply(const sStateSet& set);
    void capture(sStateSet& set) const;
    void fill(UInt type, sStateSet& set) const;
    // Marks a block of every state as captured now, its flat copies late.
    void captureLate(sStateSet& set);
    // Takes the flat copies of the blocks captured late: the device is about
    // to change a state they hold.
    void settleBlocks() {
        if (m_lateBlocks) settleLateBlocks();
    }
    void settleLateBlocks();
    std::array<std::uint64_t, 4> serials() const {
        return {m_stateSerial, m_transformSerial, m_lightSerial, m_constantSerial};
    }
    // True when a block taken late still holds exactly what the device
    // holds: nothing of any kind has changed since its capture.
    bool unchangedSince(const sStateSet& set) const;
    void takeAll(sStateSet::sAll& _all) const;

    std::array<UInt, kRenderStateCount> m_renderStates{};
    std::array<std::array<UInt, kTextureStageStateCount>, kTextureStageCount> m_stageStates{};
    std::vector<sMatrix> m_transforms;
    UInt m_worldInUse = 1;
    sMaterial m_material;
    std::map<UInt, sLight> m_lights;
    std::map<UInt, bool> m_lightEnables;
    std::array<cRef<iTexture>, kTextureStageCount> m_textures;
    cRef<iVertexBuffer> m_stream;
    UInt m_stride = 0;
    cRef<iIndexBuffer> m_indices;
    UInt m_baseVertexIndex = 0;
    UInt m_vertexShader = 0;
    // The layout of the vertex format m_layoutFvf (a draw's check; 0 has none).
    UInt m_layoutFvf = 0;
    sFvfLayout m_layout;
    std::array<std::array<float, 4>, kVertexShaderConstantCount> m_constants{};

    std::unique_ptr<sStateSet> m_recording;
    std::map<UInt, std::unique_ptr<sStateSet>> m_blocks;
    // Deleted blocks kept for the next ones (their flat copies' room with
    // them): the renderer takes and puts back a block around every particle
    // effect of every frame.
    std::vector<std::unique_ptr<sStateSet>> m_spareBlocks;
    // A spare block emptied (its references given up), its flat copies' room kept.
    static void empty(sStateSet& set) {
        std::unique_ptr<sStateSet::sAll> all = std::move(set.all);
        set = sStateSet{};
        set.all = std::move(all);
    }
    UInt m_nextBlock = 1;
    UInt m_lateBlocks = 0;  // blocks whose flat copies are not taken yet

    std::mutex m_shaderMutex;  // creation may come from the loader thread
    std::map<UInt, std::unique_ptr<sVertexShaderObject>> m_shaders;
    UInt m_nextShader = 1;

    std::uint64_t m_stateSerial = 1, m_transformSerial = 1, m_lightSerial = 1, m_constantSerial = 1;

    // Last sent, for the checks above.
    const void* m_sentTexture = nullptr;
    bool m_textureSent = false;
    sRasterState m_sentRaster;
    UInt m_rasterUnsent = RASTER_ALL;
    std::uint64_t m_rasterSerial = 0;  // state serial the sent raster settings were taken at
    bool m_rasterHasDepth = false, m_rasterHasStencil = false;
    std::uint64_t m_sentSampler = ~0ull;
    const void* m_sentLayoutBuffer = nullptr;
    UInt m_sentLayoutShader = 0, m_sentLayoutStride = 0;
    bool m_layoutSent = false;
};

}  // namespace platform::gfx
