/*
 * Stands in for a real graphics device: it rasterises nothing, but checks, counts and logs what it
 * is asked to do. The state, object and binding overrides run the cDeviceCore version and hand its
 * result to record(), which updates the counters and the log under m_logMutex; texture and buffer
 * creations first ask creationFault() for a planned failure. Both draw calls meet in draw(), which
 * copies the geometry and states in force into a sDrawRecord. Loss, scene and reset plans live in
 * plain members that testCooperativeLevel(), reset() and present() turn into results, so a lost
 * device comes back only through a successful reset(). cNullGraphicsSystem creates the devices and
 * follows the newest one through a block shared with each device's destroy handler.
 */
#include "platform/graphics/NullDevice.h"

#include <cstring>

namespace platform::gfx {

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new call left without a name. The names are string literals, so the pointers stay valid for the
// whole run.
const char* callName(eCall call) {
    switch (call) {
        case eCall::TestCooperativeLevel: return "TestCooperativeLevel";
        case eCall::Reset: return "Reset";
        case eCall::Present: return "Present";
        case eCall::Clear: return "Clear";
        case eCall::BeginScene: return "BeginScene";
        case eCall::EndScene: return "EndScene";
        case eCall::ReadBackBuffer: return "ReadBackBuffer";
        case eCall::SetRenderState: return "SetRenderState";
        case eCall::SetTextureStageState: return "SetTextureStageState";
        case eCall::SetTransform: return "SetTransform";
        case eCall::SetMaterial: return "SetMaterial";
        case eCall::SetLight: return "SetLight";
        case eCall::LightEnable: return "LightEnable";
        case eCall::BeginStateBlock: return "BeginStateBlock";
        case eCall::EndStateBlock: return "EndStateBlock";
        case eCall::CreateStateBlock: return "CreateStateBlock";
        case eCall::ApplyStateBlock: return "ApplyStateBlock";
        case eCall::CaptureStateBlock: return "CaptureStateBlock";
        case eCall::DeleteStateBlock: return "DeleteStateBlock";
        case eCall::CreateTexture: return "CreateTexture";
        case eCall::CreateVertexBuffer: return "CreateVertexBuffer";
        case eCall::CreateIndexBuffer: return "CreateIndexBuffer";
        case eCall::CreateVertexShader: return "CreateVertexShader";
        case eCall::DeleteVertexShader: return "DeleteVertexShader";
        case eCall::SetTexture: return "SetTexture";
        case eCall::SetStreamSource: return "SetStreamSource";
        case eCall::SetIndices: return "SetIndices";
        case eCall::SetVertexShader: return "SetVertexShader";
        case eCall::SetVertexShaderConstant: return "SetVertexShaderConstant";
        case eCall::DrawPrimitive: return "DrawPrimitive";
        case eCall::DrawIndexedPrimitive: return "DrawIndexedPrimitive";
    }
    // Reached by a value that is none of the enumerators, such as a bad cast.
    return "?";
}

namespace {

// A 4-byte field of a recorded vertex; 0 outside the vertices the draw read.
template <typename T>
T vertexField(const sDrawRecord& draw, UInt vertex, UInt byteOffset) {
    // The copy below moves exactly 4 bytes into v, so a type of another size must not compile.
    static_assert(sizeof(T) == 4);
    T v = 0;
    // With firstVertex 10 and stride 24, offset 8 of vertex 12 is byte 2 * 24 + 8 = 56, and the
    // record must hold at least 60 bytes. For a vertex below firstVertex the unsigned subtraction
    // wraps, which is why the next line tests that case before it uses the position.
    const std::size_t at = std::size_t(vertex - draw.firstVertex) * draw.stride + byteOffset;
    if (vertex >= draw.firstVertex && at + 4 <= draw.vertices.size()) std::memcpy(&v, draw.vertices.data() + at, 4);
    return v;
}

}  // namespace

// The vertex is a position in the vertex buffer. sDrawRecord keeps its indices without the base,
// so for an indexed draw the caller adds it: index 3 with baseVertexIndex 100 is vertex 103.
float sDrawRecord::vertexFloat(UInt vertex, UInt byteOffset) const {
    return vertexField<float>(*this, vertex, byteOffset);
}

UInt sDrawRecord::vertexUInt(UInt vertex, UInt byteOffset) const {
    return vertexField<UInt>(*this, vertex, byteOffset);
}

// ------------------------------------------------------------------ device

cNullDevice::cNullDevice(const sPresentParameters& params, const sDeviceCaps& caps) : cDeviceCore(params, caps) {}

// createDevice() sets the handler; a device constructed directly has none, hence the test.
cNullDevice::~cNullDevice() {
    if (m_onDestroy) m_onDestroy(this);
}

// Counts failed calls like successful ones; a caller that wants only successes counted passes a
// null counter on failure, as reset() does. Returning the call's own result lets each override end
// in one statement. Draws do not come through here, because draw() has more to store.
HResult cNullDevice::record(const sCall& call, std::uint64_t sNullCounters::*counter) {
    std::lock_guard<std::mutex> guard(m_logMutex);
    ++m_counters.calls;
    if (counter) ++(m_counters.*counter);
    if (m_recordingOn) m_calls.push_back(call);
    return call.result;
}

// Entries already in the log stay; only later calls are affected.
void cNullDevice::setRecording(bool on) {
    std::lock_guard<std::mutex> guard(m_logMutex);
    m_recordingOn = on;
}

// The copy is made under the lock, so the caller can walk it while the device goes on recording.
// The object pointers in it are raw and keep nothing alive: compare them freely, but follow them
// only while the object exists.
std::vector<sCall> cNullDevice::calls() const {
    std::lock_guard<std::mutex> guard(m_logMutex);
    return m_calls;
}

std::vector<sDrawRecord> cNullDevice::draws() const {
    std::lock_guard<std::mutex> guard(m_logMutex);
    return m_draws;
}

sNullCounters cNullDevice::counters() const {
    std::lock_guard<std::mutex> guard(m_logMutex);
    return m_counters;
}

// Both lists must go together, since a draw's entry in m_calls holds an index into m_draws. After
// clearing, those indices start again at 0.
void cNullDevice::clearLog() {
    std::lock_guard<std::mutex> guard(m_logMutex);
    m_calls.clear();
    m_draws.clear();
}

std::vector<sCall> cNullDevice::callsOf(eCall call) const {
    std::lock_guard<std::mutex> guard(m_logMutex);
    std::vector<sCall> out;
    for (const auto& c : m_calls)
        if (c.call == call) out.push_back(c);
    return out;
}

std::vector<UInt> cNullDevice::shaderTokens(UInt handle) {
    const sVertexShaderObject* s = findShader(handle);
    return s ? s->tokens : std::vector<UInt>{};
}

// ---- failures

void cNullDevice::injectDeviceLoss(UInt lostChecks) {
    // With lostChecks 2, two checks answer kErrDeviceLost and later ones kErrDeviceNotReset. With
    // 0 the device can be reset at once.
    m_lost = true;
    m_lostChecks = lostChecks;
}

// A new plan replaces what is left of an earlier one; the counts do not add up.
void cNullDevice::failResets(UInt count, HResult result) {
    m_failResets = count;
    m_resetResult = result;
}

void cNullDevice::setVideoMemoryFull(bool full) {
    // creationFault() reads this flag and the failCreations() plan together, so one mutex guards
    // both.
    std::lock_guard<std::mutex> guard(m_faultMutex);
    m_videoMemoryFull = full;
}

void cNullDevice::failCreations(UInt count, HResult result) {
    std::lock_guard<std::mutex> guard(m_faultMutex);
    m_failCreations = count;
    m_creationResult = result;
}

// Decides whether a texture or buffer creation fails before the core sees it. Vertex shaders do
// not ask here, so neither plan touches them.
HResult cNullDevice::creationFault(UInt pool) {
    std::lock_guard<std::mutex> guard(m_faultMutex);
    // The counted plan comes first and ignores the pool. After failCreations(1) with video memory
    // also full, the first creation fails with the planned result even in the managed pool; from
    // the second on, only those in POOL_DEFAULT fail.
    if (m_failCreations) {
        --m_failCreations;
        return m_creationResult;
    }
    if (m_videoMemoryFull && pool == POOL_DEFAULT) return kErrOutOfVideoMemory;
    return kOk;
}

// ---- frame

HResult cNullDevice::testCooperativeLevel() {
    HResult r = kOk;
    if (m_lost) {
        // Only this method counts the checks down. A caller that retries reset() without checking
        // here stays at kErrDeviceLost.
        if (m_lostChecks) {
            --m_lostChecks;
            r = kErrDeviceLost;
        } else {
            r = kErrDeviceNotReset;
        }
    }
    return record({eCall::TestCooperativeLevel, r});
}

HResult cNullDevice::reset(const sPresentParameters& params) {
    HResult r = kOk;
    // The order of these tests matters: a reset refused because the device is still lost does not
    // use up one of the failures planned by failResets(). Every refusal leaves the parameters, the
    // states and m_lost as they were.
    if (m_lost && m_lostChecks) {
        r = kErrDeviceLost;  // not resettable yet
    } else if (m_failResets) {
        --m_failResets;
        r = m_resetResult;
    } else if (m_inScene) {
        r = kErrInvalidCall;
    } else {
        // Copied before the overwrite because a zero size is taken from it: after 800x600, a reset
        // to width 1024 and height 0 gives 1024x600.
        const sPresentParameters previous = m_params;
        m_params = params;
        // 0 keeps the size in force (a real device would take the window's).
        if (m_params.backBufferWidth == 0) m_params.backBufferWidth = previous.backBufferWidth;
        if (m_params.backBufferHeight == 0) m_params.backBufferHeight = previous.backBufferHeight;
        m_lost = false;
        resetState();
        forgetSentState();
    }
    // Logs the parameters as the caller passed them, so a size of 0 appears as 0 and not as the
    // size kept in force.
    return record({eCall::Reset, r, params.backBufferWidth, params.backBufferHeight, params.windowed,
                   params.autoDepthStencilFormat, params.presentationInterval},
                  succeeded(r) ? &sNullCounters::resets : nullptr);
}

HResult cNullDevice::present() {
    // An open scene is reported ahead of a lost device when both hold.
    HResult r = m_inScene ? kErrInvalidCall : (m_lost ? kErrDeviceLost : kOk);
    // A lost device still closes its frame, so the frame counters go on per present; only an open
    // scene leaves the frame running.
    if (!m_inScene) {
        masksTouched(CLEAR_TARGET);
        closeFrameCounters();
    }
    return record({eCall::Present, r}, &sNullCounters::presents);
}

HResult cNullDevice::clear(UInt flags, UInt color, float /*z*/, UInt stencil) {
    HResult r = kOk;
    // At least one known flag is needed and no unknown one. A refused clear does nothing at all:
    // target and depth together without a depth buffer leave the old clear colour too.
    if ((flags & ~(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL)) || flags == 0) r = kErrInvalidCall;
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !m_params.enableAutoDepthStencil) r = kErrInvalidCall;
    // Kept for readBackBuffer(), which answers with this colour while no pattern is set.
    if (succeeded(r) && (flags & CLEAR_TARGET)) m_clearColor = color;
    if (succeeded(r)) masksTouched(flags);
    return record({eCall::Clear, r, flags, color, stencil}, &sNullCounters::clears);
}

HResult cNullDevice::beginScene() {
    const HResult r = m_inScene ? kErrInvalidCall : kOk;
    // Set even when the call is refused, so a nested beginScene() reports an error but the first
    // scene stays open, and a single endScene() closes it.
    m_inScene = true;
    return record({eCall::BeginScene, r});
}

HResult cNullDevice::endScene() {
    const HResult r = m_inScene ? kOk : kErrInvalidCall;
    m_inScene = false;
    return record({eCall::EndScene, r});
}

HResult cNullDevice::readBackBuffer(const sRect& rect, std::vector<UInt>& argb) {
    // Emptied before the checks, so a refused call never leaves pixels of an earlier one.
    argb.clear();
    HResult r = kOk;
    // Right and bottom are exclusive: on an 800x600 back buffer the rectangle 0, 0, 800, 600 is
    // accepted and gives 480000 pixels, while an empty one is refused. The signed tests come
    // first, so the casts to UInt see only positive values.
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        UInt(rect.right) > m_params.backBufferWidth || UInt(rect.bottom) > m_params.backBufferHeight)
        r = kErrInvalidCall;
    else if (m_readBackPattern) {
        argb.reserve(std::size_t(rect.right - rect.left) * std::size_t(rect.bottom - rect.top));
        // Pixels go row by row from the top. The pattern gets back buffer coordinates, not
        // positions within the rectangle, so the same pixel has the same colour whatever part is
        // read.
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) argb.push_back(m_readBackPattern(x, y));
    } else  // nothing is rasterised: the target holds the last clear colour
        argb.assign(std::size_t(rect.right - rect.left) * std::size_t(rect.bottom - rect.top), m_clearColor);
    return record({eCall::ReadBackBuffer, r, UInt(rect.left), UInt(rect.top), UInt(rect.right), UInt(rect.bottom)});
}

// ---- states

HResult cNullDevice::setRenderState(UInt state, UInt value) {
    // The qualified name is needed: a plain call would be this override again, without end. The
    // core runs first so that the log holds its verdict, and a refused write is logged and counted
    // too. The overrides below follow the same scheme.
    const HResult r = cDeviceCore::setRenderState(state, value);
    return record({eCall::SetRenderState, r, state, value}, &sNullCounters::renderStateWrites);
}

HResult cNullDevice::setTextureStageState(UInt stage, UInt type, UInt value) {
    const HResult r = cDeviceCore::setTextureStageState(stage, type, value);
    return record({eCall::SetTextureStageState, r, stage, type, value}, &sNullCounters::stageStateWrites);
}

HResult cNullDevice::setTransform(UInt slot, const sMatrix& matrix) {
    const HResult r = cDeviceCore::setTransform(slot, matrix);
    // Named initialisers skip the unused fields between a and matrix. The log stores the matrix by
    // value, so the caller may change its own afterwards.
    return record({.call = eCall::SetTransform, .result = r, .a = slot, .matrix = matrix},
                  &sNullCounters::transformSets);
}

HResult cNullDevice::setMaterial(const sMaterial& material) {
    const HResult r = cDeviceCore::setMaterial(material);
    // Only the result is logged; the material's values are not in the entry.
    return record({eCall::SetMaterial, r});
}

HResult cNullDevice::setLight(UInt index, const sLight& light) {
    const HResult r = cDeviceCore::setLight(index, light);
    // Of the light itself only the type is logged.
    return record({eCall::SetLight, r, index, light.type});
}

HResult cNullDevice::lightEnable(UInt index, bool enable) {
    const HResult r = cDeviceCore::lightEnable(index, enable);
    return record({eCall::LightEnable, r, index, enable});
}

HResult cNullDevice::beginStateBlock() {
    const HResult r = cDeviceCore::beginStateBlock();
    return record({eCall::BeginStateBlock, r});
}

HResult cNullDevice::endStateBlock(UInt& token) {
    // Must run before the entry is built, because the core fills in the token that is logged.
    const HResult r = cDeviceCore::endStateBlock(token);
    return record({eCall::EndStateBlock, r, token});
}

HResult cNullDevice::createStateBlock(UInt type, UInt& token) {
    const HResult r = cDeviceCore::createStateBlock(type, token);
    return record({eCall::CreateStateBlock, r, type, token});
}

HResult cNullDevice::applyStateBlock(UInt token) {
    const HResult r = cDeviceCore::applyStateBlock(token);
    return record({eCall::ApplyStateBlock, r, token});
}

HResult cNullDevice::captureStateBlock(UInt token) {
    const HResult r = cDeviceCore::captureStateBlock(token);
    return record({eCall::CaptureStateBlock, r, token});
}

HResult cNullDevice::deleteStateBlock(UInt token) {
    const HResult r = cDeviceCore::deleteStateBlock(token);
    return record({eCall::DeleteStateBlock, r, token});
}

// ---- objects

HResult cNullDevice::createTexture(UInt width, UInt height, UInt levels, UInt usage, UInt format, UInt pool,
                                   iTexture*& texture) {
    // Cleared first because a planned failure skips the core, and the caller must not be left with
    // an old pointer.
    texture = nullptr;
    HResult r = creationFault(pool);
    if (succeeded(r)) r = cDeviceCore::createTexture(width, height, levels, usage, format, pool, texture);
    // The level count is not logged, so c, d and e hold usage, format and pool.
    return record({eCall::CreateTexture, r, width, height, usage, format, pool, texture});
}

HResult cNullDevice::createVertexBuffer(UInt length, UInt usage, UInt fvf, UInt pool, iVertexBuffer*& buffer) {
    buffer = nullptr;
    HResult r = creationFault(pool);
    if (succeeded(r)) r = cDeviceCore::createVertexBuffer(length, usage, fvf, pool, buffer);
    // Field b stays 0, so that usage and pool sit in c and e as they do for textures; d holds the
    // vertex format here.
    return record({.call = eCall::CreateVertexBuffer,
                   .result = r,
                   .a = length,
                   .c = usage,
                   .d = fvf,
                   .e = pool,
                   .object = buffer});
}

HResult cNullDevice::createIndexBuffer(UInt length, UInt usage, UInt format, UInt pool, iIndexBuffer*& buffer) {
    buffer = nullptr;
    HResult r = creationFault(pool);
    if (succeeded(r)) r = cDeviceCore::createIndexBuffer(length, usage, format, pool, buffer);
    return record({.call = eCall::CreateIndexBuffer,
                   .result = r,
                   .a = length,
                   .c = usage,
                   .d = format,
                   .e = pool,
                   .object = buffer});
}

HResult cNullDevice::createVertexShader(const UInt* declaration, std::size_t declarationCount, const UInt* function,
                                        std::size_t functionCount, UInt& handle, UInt usage) {
    const HResult r = cDeviceCore::createVertexShader(declaration, declarationCount, function, functionCount, handle,
                                                      usage);
    // Logs the handle the core gave and the length of the function; shaderTokens() gives the
    // tokens themselves.
    return record({eCall::CreateVertexShader, r, handle, UInt(functionCount)});
}

HResult cNullDevice::deleteVertexShader(UInt handle) {
    const HResult r = cDeviceCore::deleteVertexShader(handle);
    return record({eCall::DeleteVertexShader, r, handle});
}

// ---- bindings and draws

HResult cNullDevice::setTexture(UInt stage, iTexture* texture) {
    const HResult r = cDeviceCore::setTexture(stage, texture);
    return record({.call = eCall::SetTexture, .result = r, .a = stage, .object = texture}, &sNullCounters::textureSets);
}

HResult cNullDevice::setStreamSource(UInt stream, iVertexBuffer* buffer, UInt stride) {
    const HResult r = cDeviceCore::setStreamSource(stream, buffer, stride);
    return record({.call = eCall::SetStreamSource, .result = r, .a = stream, .b = stride, .object = buffer});
}

HResult cNullDevice::setIndices(iIndexBuffer* buffer, UInt baseVertexIndex) {
    const HResult r = cDeviceCore::setIndices(buffer, baseVertexIndex);
    return record({.call = eCall::SetIndices, .result = r, .a = baseVertexIndex, .object = buffer});
}

HResult cNullDevice::setVertexShader(UInt handleOrFvf) {
    const HResult r = cDeviceCore::setVertexShader(handleOrFvf);
    return record({eCall::SetVertexShader, r, handleOrFvf});
}

HResult cNullDevice::setVertexShaderConstant(UInt reg, const void* data, UInt count) {
    const HResult r = cDeviceCore::setVertexShaderConstant(reg, data, count);
    // The constant values are not kept, only the first register and the count.
    return record({eCall::SetVertexShaderConstant, r, reg, count});
}

HResult cNullDevice::drawPrimitive(UInt type, UInt startVertex, UInt primitiveCount) {
    // For a draw without indices, a carries the start vertex and b and c are unused.
    return draw(false, type, startVertex, 0, 0, primitiveCount);
}

HResult cNullDevice::drawIndexedPrimitive(UInt type, UInt minIndex, UInt numVertices, UInt startIndex,
                                          UInt primitiveCount) {
    // For an indexed draw, a, b and c are the lowest index, the vertex count and the start index,
    // in that order.
    return draw(true, type, minIndex, numVertices, startIndex, primitiveCount);
}

// What the OpenGL device would send for the draw, decided by the same rules,
// so the frame counters read alike on both.
void cNullDevice::countWork(bool indexed, UInt startIndex, const sDrawInput& in) {
    // The calls in this method matter for what they note down in the core; their results are
    // dropped because nothing is uploaded or drawn.
    countDraw();
    // The range is in bytes: vertices 4 up to 10 at stride 32 are bytes 128 up to 320.
    planUpload(in.vertices->gpu, in.vertices->desc(), in.vertices->bytes(), in.vertices->version(),
               in.firstVertex * in.stride, in.endVertex * in.stride, false);
    layoutChanged(in.vertices, in.vertexShader, in.stride);
    if (indexed) {
        // Turns the index range into bytes: 36 indices from index 6 in a 16-bit buffer are bytes
        // 12 up to 84.
        const UInt indexSize = in.indices->desc().format == FMT_INDEX32 ? 4 : 2;
        planUpload(in.indices->gpu, in.indices->desc(), in.indices->bytes(), in.indices->version(),
                   startIndex * indexSize, (startIndex + in.indexCount) * indexSize, true);
    }
    cTextureObject* tex = boundTexture(0);
    // A texture that is bound while stage 0 is switched off counts as no texture, so it causes
    // neither a change nor an upload.
    const bool textured = tex && stageState(0, TSS_COLOROP) != TOP_DISABLE;
    textureChanged(textured ? tex : nullptr);
    if (textured) textureNeedsUpload(tex);
    std::uint64_t sampler = 0;
    samplerChanged(sampler);
    const UInt depth = m_params.autoDepthStencilFormat;
    const bool hasDepth = m_params.enableAutoDepthStencil;
    // Found by exclusion: a depth format not listed here counts as having stencil bits, as
    // FMT_D24S8 and FMT_D15S1 do. A new depth format without stencil has to be added to the list.
    const bool hasStencil = hasDepth && depth != FMT_D16 && depth != FMT_D16_LOCKABLE && depth != FMT_D24X8 &&
                            depth != FMT_D32;
    sRasterState raster;
    rasterChanges(hasDepth, hasStencil, raster);
}

HResult cNullDevice::draw(bool indexed, UInt type, UInt a, UInt b, UInt c, UInt primitiveCount) {
    sDrawInput in;
    // prepareDraw() takes the start in its fourth place: the start index for indexed draws, the
    // start vertex, held in a, for the others.
    HResult r = indexed ? prepareDraw(true, type, a, b, c, primitiveCount, in)
                        : prepareDraw(false, type, 0, 0, a, primitiveCount, in);
    // Tested after prepareDraw(), whose own error therefore wins. A lost device does not refuse
    // the draw; the record only marks it as lost.
    if (succeeded(r) && !m_inScene) r = kErrInvalidCall;
    if (succeeded(r)) countWork(indexed, c, in);

    bool keep;
    {
        std::lock_guard<std::mutex> guard(m_logMutex);
        // Read once under the lock, so the whole call follows one decision even if setRecording()
        // is called meanwhile. The lock is then released while the geometry is copied and taken
        // again to store it.
        keep = m_recordingOn;
        ++m_counters.calls;
        if (succeeded(r)) {
            ++m_counters.drawCalls;
            m_counters.primitives += primitiveCount;
        }
    }
    // A refused draw gets an entry and a record as well, but the record then holds only the
    // arguments and the scene and loss flags.
    sCall call{indexed ? eCall::DrawIndexedPrimitive : eCall::DrawPrimitive, r};
    call.b = type;
    call.c = primitiveCount;
    if (!keep) return r;

    sDrawRecord d;
    d.indexed = indexed;
    d.type = type;
    d.primitiveCount = primitiveCount;
    if (indexed) {
        d.minIndex = a;
        d.numVertices = b;
        d.startIndex = c;
    } else {
        d.startVertex = a;
    }
    d.inScene = m_inScene;
    d.lost = m_lost;
    if (succeeded(r)) {
        d.vertexShader = in.vertexShader;
        d.stride = in.stride;
        d.texture = boundTexture(0);
        d.vertexBuffer = in.vertices;
        d.indexBuffer = in.indices;
        d.baseVertexIndex = in.baseVertexIndex;
        const std::uint8_t* vb = in.vertices->bytes();
        UInt first = 0, last = 0;  // vertex range read, [first, last)
        if (indexed) {
            const bool wide = in.indices->desc().format == FMT_INDEX32;
            const std::uint8_t* ib = in.indices->bytes();
            // Opposite extremes, so the first index read replaces both.
            UInt lo = 0xFFFFFFFFu, hi = 0;
            for (UInt i = 0; i < in.indexCount; ++i) {
                // Zeroed for each index because a 16-bit copy fills only two of its four bytes.
                UInt v = 0;
                std::memcpy(&v, ib + std::size_t(d.startIndex + i) * (wide ? 4 : 2), wide ? 4 : 2);
                d.indices.push_back(v);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            // The range comes from the indices really read, not from the minIndex and numVertices
            // the caller claimed. Indices 4, 5 and 7 with base 100 give first 104 and last 108, so
            // four vertices are kept, among them the unused 106.
            first = lo + in.baseVertexIndex;
            last = hi + in.baseVertexIndex + 1;
        } else {
            first = d.startVertex;
            last = d.startVertex + in.vertexCount;
        }
        d.firstVertex = first;
        // A copy of the bytes, so later writes to the vertex buffer do not change what this draw
        // is seen to have read.
        d.vertices.assign(vb + std::size_t(first) * in.stride, vb + std::size_t(last) * in.stride);
        // Stored by state number, which is how sDrawRecord::renderState() looks them up; stage0
        // below works the same way.
        d.renderStates.resize(kRenderStateCount);
        for (UInt s = 0; s < kRenderStateCount; ++s) d.renderStates[s] = renderState(s);
        d.stage0.resize(kTextureStageStateCount);
        for (UInt t = 0; t < kTextureStageStateCount; ++t) d.stage0[t] = stageState(0, t);
        d.view = transform(TS_VIEW);
        d.projection = transform(TS_PROJECTION);
        // Only the first world matrix is kept; further ones used for vertex blending are not in
        // the record.
        d.world = transform(worldMatrix(0));
    }
    std::lock_guard<std::mutex> guard(m_logMutex);
    // The index is taken before the push and under the same lock as both pushes, so it names this
    // draw's own record even when another thread clears the log.
    call.a = UInt(m_draws.size());
    m_draws.push_back(std::move(d));
    m_calls.push_back(call);
    return r;
}

// ------------------------------------------------------------------ system

struct cNullGraphicsSystem::sShared {
    std::mutex mutex;
    // Not owned: the caller of createDevice() owns the device, and its destructor clears this
    // pointer.
    cNullDevice* device = nullptr;
};

// Held by shared pointer because the destroy handlers keep a copy, so the block outlives the
// system if a device does.
cNullGraphicsSystem::cNullGraphicsSystem() : m_shared(std::make_shared<sShared>()) {}

cNullGraphicsSystem::~cNullGraphicsSystem() = default;

HResult cNullGraphicsSystem::getDisplayMode(sDisplayMode& mode) {
    mode = m_mode;
    return kOk;
}

HResult cNullGraphicsSystem::checkDepthStencilFormat(UInt /*adapterFormat*/, UInt depthStencilFormat) {
    // The accepted formats come from the failure plan, which a test can edit; the adapter format
    // plays no part.
    return m_failures.depthFormats.count(depthStencilFormat) ? kOk : kErrNotAvailable;
}

HResult cNullGraphicsSystem::createDevice(void* window, const sPresentParameters& params,
                                          std::unique_ptr<iGraphicsDevice>& device) {
    // Destroys a device the caller still held, before any check, so a failed creation leaves null.
    // That device's destructor locks the shared mutex, so the mutex must not be held here.
    device.reset();
    if (m_failures.failCreateDevice) {
        --m_failures.failCreateDevice;
        return m_failures.createDeviceResult;
    }
    if (params.enableAutoDepthStencil && !m_failures.depthFormats.count(params.autoDepthStencilFormat))
        return kErrInvalidCall;
    // Works on a copy to fill the gaps: a zero width or height comes from the display mode,
    // 800x600 unless setDisplayMode() changed it.
    sPresentParameters p = params;
    if (!p.deviceWindow) p.deviceWindow = window;
    if (p.backBufferWidth == 0) p.backBufferWidth = m_mode.width;
    if (p.backBufferHeight == 0) p.backBufferHeight = m_mode.height;
    auto d = std::make_unique<cNullDevice>(p, m_caps);
    d->m_recordingOn = m_recording;
    {
        std::lock_guard<std::mutex> guard(m_shared->mutex);
        m_shared->device = d.get();
    }
    // Captures the shared block and not the system, which may already be gone when the device
    // dies.
    d->m_onDestroy = [shared = m_shared](cNullDevice* gone) {
        std::lock_guard<std::mutex> guard(shared->mutex);
        // The comparison protects a newer device: if A is destroyed after B was created, the
        // pointer already names B and must stay.
        if (shared->device == gone) shared->device = nullptr;
    };
    ++m_created;
    device = std::move(d);
    return kOk;
}

cNullDevice* cNullGraphicsSystem::device() const {
    // The lock covers only the reading of the pointer; it does not keep the device alive after the
    // return.
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    return m_shared->device;
}

}  // namespace platform::gfx
