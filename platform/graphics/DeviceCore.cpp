/*
 * Keeps the state a graphics device has been given, checks each draw against it, and works out
 * what differs from what was sent before. Setters write into the block being recorded, or else
 * change the live state, and most then raise a serial that caches and late state blocks compare. A
 * change to render states, stage states, transforms or constants must first settle the late
 * blocks, which still rely on the live values. The functions after prepareDraw() note a difference
 * as sent when they report it, so their caller has to carry it out. Textures carry a version and
 * may give up their CPU copy; a mutex guards their texels and another the shader table.
 */
#include "platform/graphics/DeviceCore.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace platform::gfx {

// ------------------------------------------------------------------ helpers

// Bit for bit: the state caches send again whatever differs in its bits.
bool sMatrix::operator==(const sMatrix& o) const {
    // Unlike a float comparison, this tells 0.0 from -0.0 and finds a NaN equal to the same NaN,
    // so a matrix that did not change never looks changed.
    return std::memcmp(m, o.m, sizeof m) == 0;  // NOLINT(bugprone-suspicious-memory-comparison)
}

// Row of a times column of b, so with row vectors a acts first and b second. The result is built
// in a local, which lets m = m * n work.
sMatrix operator*(const sMatrix& a, const sMatrix& b) {
    sMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// The vertices, or indices, that n primitives take: ten triangles need 30 as a list but 12 as a
// strip or fan. An unknown type gives 0, which prepareDraw() turns into a refusal.
UInt primitiveVertexCount(UInt type, UInt n) {
    switch (type) {
        case PT_POINTLIST: return n;
        case PT_LINELIST: return n * 2;
        case PT_LINESTRIP: return n + 1;
        case PT_TRIANGLELIST: return n * 3;
        case PT_TRIANGLESTRIP:
        case PT_TRIANGLEFAN: return n + 2;
        default: return 0;
    }
}

// Adds up the byte offsets of a vertex in the fixed order position, blend values, normal, point
// size, diffuse, specular, texture coordinates. The valid flag is set only at the very end, so an
// early return hands back a layout not marked valid. Example: position, diffuse and one two-float
// coordinate set give diffuse at 12, coordinates at 16 and a size of 24.
sFvfLayout describeFvf(UInt fvf) {
    sFvfLayout l;
    // The upper 16 bits are let through whole: they hold the size codes of the coordinate sets,
    // two bits for each. Another unknown bit would mean vertex data with no known offset, so the
    // code is refused.
    const UInt known = FVF_POSITION_MASK | FVF_XYZRHW | FVF_NORMAL | FVF_PSIZE | FVF_DIFFUSE | FVF_SPECULAR |
                       FVF_TEXCOUNT_MASK | FVF_LASTBETA_UBYTE4 | 0xFFFF0000u;
    if (fvf & ~known) return l;
    if (fvf & 1) return l;  // odd values are shader handles
    UInt offset = 0;
    const UInt pos = fvf & (FVF_POSITION_MASK | FVF_XYZRHW);
    switch (pos) {
        case FVF_XYZ: offset = 12; break;
        case FVF_XYZRHW:
            offset = 16;
            l.pretransformed = true;
            break;
        case FVF_XYZB1:
        case FVF_XYZB2:
        case FVF_XYZB3:
        case FVF_XYZB4:
        case FVF_XYZB5:
            // For B3, which is 0xA, this gives (10 - 4) / 2 = 3 blend values, and the next element
            // starts at 12 + 4 * 3 = 24.
            l.blendValues = (pos - FVF_XYZRHW) / 2;  // B1 is 0x6 ... B5 is 0xE
            l.blendOffset = 12;
            offset = 12 + 4 * l.blendValues;
            break;
        default: return l;  // no position, or two position kinds at once
    }
    l.lastBetaUByte4 = (fvf & FVF_LASTBETA_UBYTE4) != 0;
    // The flag changes how the last blend value is read, not its four bytes, so the offsets stay
    // the same. Without a blend value there is nothing for it to describe.
    if (l.lastBetaUByte4 && l.blendValues == 0) return l;
    if (fvf & FVF_NORMAL) {
        l.hasNormal = true;
        l.normalOffset = offset;
        offset += 12;
    }
    if (fvf & FVF_PSIZE) {
        l.hasPointSize = true;
        l.pointSizeOffset = offset;
        offset += 4;
    }
    if (fvf & FVF_DIFFUSE) {
        l.hasDiffuse = true;
        l.diffuseOffset = offset;
        offset += 4;
    }
    if (fvf & FVF_SPECULAR) {
        l.hasSpecular = true;
        l.specularOffset = offset;
        offset += 4;
    }
    l.texCount = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    // The count field can hold more than eight, but the two-bit size codes in the upper half have
    // room for just eight sets, so the loop below must not go further.
    if (l.texCount > 8) return l;
    l.texOffset = offset;
    // Indexed by the two-bit code: 0 means two floats, 1 three, 2 four and 3 one. A format that
    // leaves the upper half zero therefore gets two floats per set.
    static constexpr UInt kSizes[4] = {2, 3, 4, 1};
    for (UInt i = 0; i < l.texCount; ++i) {
        l.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        l.texOffsets[i] = offset;
        offset += 4 * l.texSize[i];
    }
    l.size = offset;
    l.valid = true;
    return l;
}

// Goes through the valid flag because a refused layout may be partly filled in; 0 is the answer
// for such a code.
UInt fvfVertexSize(UInt fvf) {
    const sFvfLayout l = describeFvf(fvf);
    return l.valid ? l.size : 0;
}

// Compares the 32-bit pattern, so failure codes with the top bit set match the hexadecimal labels
// even where HResult is signed. The text is a literal: never null, and not to be freed.
const char* resultName(HResult r) {
    switch (static_cast<std::uint32_t>(r)) {
        case 0: return "S_OK";
        case 1: return "S_FALSE";
        case 0x88760868u: return "D3DERR_DEVICELOST";
        case 0x88760869u: return "D3DERR_DEVICENOTRESET";
        case 0x8876086Au: return "D3DERR_NOTAVAILABLE";
        case 0x8876086Bu: return "D3DERR_INVALIDDEVICE";
        case 0x8876086Cu: return "D3DERR_INVALIDCALL";
        case 0x8876017Cu: return "D3DERR_OUTOFVIDEOMEMORY";
        case 0x88760818u: return "D3DERR_WRONGTEXTUREFORMAT";
        case 0x88760B59u: return "D3DXERR_INVALIDDATA";
        case 0x8007000Eu: return "E_OUTOFMEMORY";
        case 0x80004005u: return "E_FAIL";
        case 0x80070057u: return "E_INVALIDARG";
        case 0x80004001u: return "E_NOTIMPL";
        case 0x8007001Eu: return "DIERR_INPUTLOST";
        case 0x8007000Cu: return "DIERR_NOTACQUIRED";
        case 0x80070005u: return "DIERR_OTHERAPPHASPRIO";
        case 0x80070015u: return "DIERR_NOTINITIALIZED";
        default: return "Unknown";
    }
}

namespace {

// The states a block from createStateBlock() puts back. setRenderState() takes any number below
// kRenderStateCount, but one that is not listed here is left as it stands when such a block is
// applied, so a new state belongs in this list too.
constexpr UInt kKnownRenderStates[] = {RS_ZENABLE,
                                       RS_FILLMODE,
                                       RS_SHADEMODE,
                                       RS_ZWRITEENABLE,
                                       RS_ALPHATESTENABLE,
                                       RS_SRCBLEND,
                                       RS_DESTBLEND,
                                       RS_CULLMODE,
                                       RS_ZFUNC,
                                       RS_ALPHAREF,
                                       RS_ALPHAFUNC,
                                       RS_DITHERENABLE,
                                       RS_ALPHABLENDENABLE,
                                       RS_FOGENABLE,
                                       RS_SPECULARENABLE,
                                       RS_STENCILENABLE,
                                       RS_STENCILFAIL,
                                       RS_STENCILZFAIL,
                                       RS_STENCILPASS,
                                       RS_STENCILFUNC,
                                       RS_STENCILREF,
                                       RS_STENCILMASK,
                                       RS_STENCILWRITEMASK,
                                       RS_TEXTUREFACTOR,
                                       RS_CLIPPING,
                                       RS_LIGHTING,
                                       RS_AMBIENT,
                                       RS_COLORVERTEX,
                                       RS_LOCALVIEWER,
                                       RS_NORMALIZENORMALS,
                                       RS_DIFFUSEMATERIALSOURCE,
                                       RS_SPECULARMATERIALSOURCE,
                                       RS_AMBIENTMATERIALSOURCE,
                                       RS_EMISSIVEMATERIALSOURCE,
                                       RS_VERTEXBLEND,
                                       RS_INDEXEDVERTEXBLENDENABLE,
                                       RS_COLORWRITEENABLE,
                                       RS_BLENDOP};

// The part of the known render states that goes into vertex blocks. fill() puts the remaining
// known ones into pixel blocks, so each known state lands in exactly one of the two kinds.
constexpr UInt kVertexRenderStates[] = {RS_SHADEMODE,
                                        RS_CULLMODE,
                                        RS_FOGENABLE,
                                        RS_SPECULARENABLE,
                                        RS_CLIPPING,
                                        RS_LIGHTING,
                                        RS_AMBIENT,
                                        RS_COLORVERTEX,
                                        RS_LOCALVIEWER,
                                        RS_NORMALIZENORMALS,
                                        RS_DIFFUSEMATERIALSOURCE,
                                        RS_SPECULARMATERIALSOURCE,
                                        RS_AMBIENTMATERIALSOURCE,
                                        RS_EMISSIVEMATERIALSOURCE,
                                        RS_VERTEXBLEND,
                                        RS_INDEXEDVERTEXBLENDENABLE};

// The stage states that blocks from createStateBlock() put back, for each stage. TSS_TEXCOORDINDEX
// counts as vertex state in fill(), the others as pixel state.
constexpr UInt kKnownStageStates[] = {
    TSS_COLOROP,       TSS_COLORARG1,     TSS_COLORARG2,   TSS_ALPHAOP,       TSS_ALPHAARG1, TSS_ALPHAARG2,
    TSS_TEXCOORDINDEX, TSS_ADDRESSU,      TSS_ADDRESSV,    TSS_BORDERCOLOR,   TSS_MAGFILTER, TSS_MINFILTER,
    TSS_MIPFILTER,     TSS_MIPMAPLODBIAS, TSS_MAXMIPLEVEL, TSS_MAXANISOTROPY, TSS_ADDRESSW};

bool isVertexRenderState(UInt s) {
    return std::find(std::begin(kVertexRenderStates), std::end(kVertexRenderStates), s) !=
           std::end(kVertexRenderStates);
}

// A power of two has one bit set, which v - 1 clears: 64 & 63 is 0, while 96 & 95 leaves 64. Zero
// would pass that test, so it is ruled out first.
bool isPow2(UInt v) { return v && (v & (v - 1)) == 0; }

// What an index holds when it is enabled before a light was set there: a white directional light
// shining along +z. Both lightEnable() and apply() store it, so an enabled index has a light to
// read.
sLight defaultLight() {
    sLight l;
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = {1, 1, 1, 0};
    l.direction = {0, 0, 1};
    return l;
}

// Bytes a vertex element takes in the stream. 0 marks an unknown type, and parseShader() refuses
// the declaration on it.
UInt declTypeSize(UInt type) {
    switch (type) {
        case VSDT_FLOAT1: return 4;
        case VSDT_FLOAT2: return 8;
        case VSDT_FLOAT3: return 12;
        case VSDT_FLOAT4: return 16;
        case VSDT_D3DCOLOR:
        case VSDT_UBYTE4:
        case VSDT_SHORT2: return 4;
        case VSDT_SHORT4: return 8;
        default: return 0;
    }
}

}  // namespace

// ------------------------------------------------------------------ texture object

cTextureObject::cTextureObject(UInt width, UInt height, UInt format, UInt usage, UInt pool,
                               std::shared_ptr<iGpuReleaser> releaser)
    : m_width(width),
      m_height(height),
      m_format(format),
      m_usage(usage),
      m_pool(pool),
      m_releaser(std::move(releaser)),
      m_texels() {
    // Starting without a CPU copy needs a releaser, because restoreLocked() can rebuild the texels
    // only with one. Without it the texture gets its copy whatever the usage flags say.
    if ((usage & USAGE_DEVICE_COPY) && (usage & USAGE_DEVICE_EMPTY) && m_releaser) {
        // Zero until written: the GPU storage is made empty at the first
        // upload and the writes follow as patches.
        m_dropped = true;
        // Each copyDropped() is matched by one copyRestored(), sent either when the texels come
        // back or by the destructor.
        m_releaser->copyDropped(this);
    } else {
        m_texels = cPixelBlock(static_cast<std::size_t>(width) * height);
    }
    // A new texture may sit where a released one was drawn from.
    bumpContentGeneration();
}

cTextureObject::~cTextureObject() {
    // Still dropped at the end of its life, so the earlier copyDropped() is balanced here.
    if (m_dropped && m_releaser) m_releaser->copyRestored(this);
    // The GPU name is handed to the releaser rather than deleted on the spot, since the last
    // release may come from another thread or after the device is gone. The shared pointer keeps
    // the releaser alive until then. A name of 0 means there is nothing to give back.
    if (gpu.name && m_releaser) m_releaser->releaseName(iGpuReleaser::Texture, gpu.name);
}

HResult cTextureObject::getLevelDesc(UInt level, sSurfaceDesc& desc) {
    if (level != 0) return kErrInvalidCall;
    desc.format = m_format;
    desc.usage = m_usage;
    desc.pool = m_pool;
    desc.width = m_width;
    desc.height = m_height;
    // Four bytes a texel holds for both formats createTexture() accepts.
    desc.size = m_width * m_height * 4;
    return kOk;
}

// Hands out either a pointer into the CPU copy or, for a write to a texture without one, a fresh
// patch. For the rectangle 8,4 to 24,12 of a 256 wide texture the copy gives pitch 1024 and starts
// at texel 4 * 256 + 8 = 1032; the patch is 16 by 8 texels with pitch 64. Callers must therefore
// use the pitch returned. One lock at a time; a failed call leaves locked cleared.
HResult cTextureObject::lockRect(UInt level, sLockedRect& locked, const sRect* rect, UInt flags) {
    locked = {};
    if (level != 0) return kErrInvalidCall;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_locked) return kErrInvalidCall;
    sRect r{0, 0, static_cast<Int>(m_width), static_cast<Int>(m_height)};
    if (rect) {
        // Right and bottom are exclusive, so they may equal the texture's size, but an empty or
        // reversed rectangle is refused.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            rect->right > r.right || rect->bottom > r.bottom)
            return kErrInvalidCall;
        r = *rect;
    }
    // The patch starts as zeros, not as the texture's present contents. A caller has to write the
    // whole rectangle, since texels left alone are sent as zero.
    if (m_dropped && (flags & LOCK_READONLY) == 0) {
        // Written without the CPU copy: the rectangle alone, sent as a patch.
        sPatch patch{r,
                     std::vector<std::uint32_t>(static_cast<std::size_t>(r.right - r.left) * (r.bottom - r.top), 0u)};
        m_patches.push_back(std::move(patch));
        m_locked = true;
        m_lockWrites = true;
        m_patchLocked = true;
        locked.pitch = static_cast<Int>(r.right - r.left) * 4;
        // The pointer leads into the newest patch, so the list must stay put until the unlock.
        // m_patchLocked sees to that: takePatches() returns nothing and restoreLocked() refuses
        // while it is set.
        locked.bits = m_patches.back().texels.data();
        return kOk;
    }
    // A read of a dropped texture brings the whole CPU copy back first, and the texture then keeps
    // it until dropTexels() succeeds again.
    if (!restoreLocked()) return kErrInvalidCall;
    m_locked = true;
    m_lockWrites = (flags & LOCK_READONLY) == 0;
    locked.pitch = static_cast<Int>(m_width * 4);
    locked.bits = m_texels.data() + static_cast<std::size_t>(r.top) * m_width + r.left;
    return kOk;
}

HResult cTextureObject::unlockRect(UInt level) {
    if (level != 0) return kErrInvalidCall;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_locked) return kErrInvalidCall;
    // The new version first: whoever sees the texture unlocked sees it.
    if (m_lockWrites) {
        // Raised for writing locks alone. After a read-only lock the version still equals the
        // uploaded one, and textureNeedsUpload() asks for nothing.
        ++m_version;
        bumpContentGeneration();
    }
    m_patchLocked = false;
    m_locked = false;
    return kOk;
}

// Frees the CPU copy once the GPU holds the same contents. The caller passes the version it
// uploaded: if that was 3 and another thread has since finished a write, making it 4, the copy is
// newer than the GPU's and stays. A locked texture also keeps it, as the lock's pointer leads into
// it.
bool cTextureObject::dropTexels(std::uint64_t uploadedVersion) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!(m_usage & USAGE_DEVICE_COPY) || m_locked || m_dropped || m_version != uploadedVersion || !m_releaser)
        return false;
    // Swapping with a temporary gives the memory back at the end of this statement.
    cPixelBlock().swap(m_texels);
    m_dropped = true;
    m_releaser->copyDropped(this);
    return true;
}

bool cTextureObject::restoreTexels() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return restoreLocked();
}

// Moves the pending patches out, oldest first, and leaves the list empty. They must be applied in
// that order, because a later patch may overlap an earlier one. While a patch is still being
// written none are handed out.
std::vector<cTextureObject::sPatch> cTextureObject::takePatches() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_patchLocked) return {};
    std::vector<sPatch> patches;
    patches.swap(m_patches);
    return patches;
}

// Rebuilds the CPU copy of a dropped texture: GPU contents first, then the patches not yet taken.
// Call with m_mutex held. The work is done in a separate block, so a failed read leaves the
// texture dropped with its patches intact.
bool cTextureObject::restoreLocked() {
    if (!m_dropped) return true;
    if (m_patchLocked) return false;
    cPixelBlock texels(static_cast<std::size_t>(m_width) * m_height);
    // Never sent to the GPU: the texels are zero under the patches.
    if (!m_releaser || (gpu.name != 0 && !m_releaser->readTexels(*this, texels.data()))) return false;
    // Patches the GPU has not had yet go over what it holds.
    for (const sPatch& patch : m_patches) {
        // Patch rows are packed at the patch's own width. For a patch 16 wide at left 8, top 4,
        // row y = 5 is read from texel 16 of the patch and written to 5 * m_width + 8.
        const auto w = static_cast<std::size_t>(patch.rect.right - patch.rect.left);
        for (Int y = patch.rect.top; y < patch.rect.bottom; ++y)
            std::copy_n(patch.texels.data() + static_cast<std::size_t>(y - patch.rect.top) * w, w,
                        texels.data() + static_cast<std::size_t>(y) * m_width + patch.rect.left);
    }
    // The copy now contains the patches, so they must not be sent as well. The version is not
    // raised here: the unlock of each patch already did that.
    m_patches.clear();
    m_texels.swap(texels);
    m_dropped = false;
    m_releaser->copyRestored(this);
    return true;
}

// Read without the mutex, so the answer may be out of date as soon as it is given if another
// thread can lock the texture.
bool cTextureObject::isLocked() const { return m_locked.load(std::memory_order_acquire); }

// Acquire: the texels an unlock published with this version are seen.
std::uint64_t cTextureObject::version() const { return m_version.load(std::memory_order_acquire); }

// ------------------------------------------------------------------ device core

cDeviceCore::cDeviceCore(const sPresentParameters& params, const sDeviceCaps& caps,
                         std::shared_ptr<iGpuReleaser> releaser)
    : m_params(params), m_caps(caps), m_releaser(std::move(releaser)), m_transforms(kTransformCount) {
    // resetState() fills the transform table but does not size it, which is why the initialiser
    // list has to do so first.
    resetState();
}

cDeviceCore::~cDeviceCore() = default;

// Puts back the defaults, unbinds the objects and discards the state blocks and any recording.
// m_nextBlock is left alone, so a token from before a reset never names a block made after it.
// Shaders stay, and what was already sent to the backend is not forgotten here; forgetSentState()
// does that.
void cDeviceCore::resetState() {
    // States not named below, such as blending, fog and alpha test, start at 0 through this.
    m_renderStates.fill(0);
    auto& rs = m_renderStates;
    // Depth testing starts on only when the device was asked to make its own depth buffer.
    rs[RS_ZENABLE] = m_params.enableAutoDepthStencil ? ZB_TRUE : ZB_FALSE;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = SHADE_GOURAUD;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[RS_CLIPPING] = 1;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_LOCALVIEWER] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
    rs[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
    rs[RS_AMBIENTMATERIALSOURCE] = MCS_MATERIAL;
    rs[RS_EMISSIVEMATERIALSOURCE] = MCS_MATERIAL;
    rs[RS_COLORWRITEENABLE] = 0xF;
    rs[RS_BLENDOP] = BLENDOP_ADD;

    for (UInt s = 0; s < kTextureStageCount; ++s) {
        auto& t = m_stageStates[s];
        t.fill(0);
        // Stage 0 multiplies the texture with the incoming colour and the later stages are off, so
        // a plain textured draw needs no stage set-up.
        t[TSS_COLOROP] = s == 0 ? TOP_MODULATE : TOP_DISABLE;
        t[TSS_COLORARG1] = TA_TEXTURE;
        t[TSS_COLORARG2] = TA_CURRENT;
        t[TSS_ALPHAOP] = s == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        t[TSS_ALPHAARG1] = TA_TEXTURE;
        t[TSS_ALPHAARG2] = TA_CURRENT;
        // Each stage reads the coordinate set of its own number, so this default differs from
        // stage to stage.
        t[TSS_TEXCOORDINDEX] = s;
        t[TSS_ADDRESSU] = t[TSS_ADDRESSV] = t[TSS_ADDRESSW] = TADDRESS_WRAP;
        t[TSS_MAGFILTER] = t[TSS_MINFILTER] = TEXF_POINT;
        t[TSS_MIPFILTER] = TEXF_NONE;
        t[TSS_MAXANISOTROPY] = 1;
        m_textures[s].reset(nullptr);
    }
    std::fill(m_transforms.begin(), m_transforms.end(), sMatrix::identity());
    // One more than the highest world matrix set so far. It begins at 1 because the first world
    // matrix counts even when nobody has set it.
    m_worldInUse = 1;
    m_material = {};
    m_lights.clear();
    m_lightEnables.clear();
    m_stream.reset(nullptr);
    m_stride = 0;
    m_indices.reset(nullptr);
    m_baseVertexIndex = 0;
    m_vertexShader = 0;
    for (auto& c : m_constants) c.fill(0);
    m_recording.reset();
    m_blocks.clear();
    // The late blocks went with the others, so their count has to go back to zero too.
    m_lateBlocks = 0;
    // The serials move on and are not set back to a start value: a cache that remembered an older
    // number could otherwise match by chance and miss the reset.
    ++m_stateSerial;
    ++m_transformSerial;
    ++m_lightSerial;
    ++m_constantSerial;
}

// The pattern for the setters below: check the range, divert to a recording if there is one, skip
// an equal value where that is tested, settle the late blocks, write, raise the serial.
HResult cDeviceCore::setRenderState(UInt state, UInt value) {
    if (state >= kRenderStateCount) return kErrInvalidCall;
    if (m_recording) {
        m_recording->renderStates[state] = value;
        return kOk;
    }
    // A value the device already holds changes nothing: what was chosen for
    // the current state (programs, raster settings, blocks taken late) holds.
    if (m_renderStates[state] == value) return kOk;
    // Must come before the write, since late blocks copy from the live values. If a block was
    // taken with culling at CULL_CCW and culling now goes to CULL_NONE, settling afterwards would
    // save CULL_NONE.
    settleBlocks();
    m_renderStates[state] = value;
    ++m_stateSerial;
    return kOk;
}

// Gives the live value even during a recording; what has been recorded so far does not show.
HResult cDeviceCore::getRenderState(UInt state, UInt& value) {
    if (state >= kRenderStateCount) return kErrInvalidCall;
    value = m_renderStates[state];
    return kOk;
}

HResult cDeviceCore::setTextureStageState(UInt stage, UInt type, UInt value) {
    if (stage >= kTextureStageCount || type >= kTextureStageStateCount) return kErrInvalidCall;
    if (m_recording) {
        // Keyed by stage and type together; setting the same pair twice in one recording keeps the
        // last value.
        m_recording->stageStates[{stage, type}] = value;
        return kOk;
    }
    if (m_stageStates[stage][type] == value) return kOk;
    settleBlocks();
    m_stageStates[stage][type] = value;
    ++m_stateSerial;
    return kOk;
}

HResult cDeviceCore::getTextureStageState(UInt stage, UInt type, UInt& value) {
    if (stage >= kTextureStageCount || type >= kTextureStageStateCount) return kErrInvalidCall;
    value = m_stageStates[stage][type];
    return kOk;
}

// Matrices are not compared with the old ones, so each call outside a recording settles late
// blocks and raises the transform serial, even for an equal matrix.
HResult cDeviceCore::setTransform(UInt slot, const sMatrix& matrix) {
    if (slot >= kTransformCount) return kErrInvalidCall;
    if (m_recording) {
        m_recording->transforms[slot] = matrix;
        return kOk;
    }
    settleBlocks();
    m_transforms[slot] = matrix;
    // Setting slot TS_WORLD + 3 makes this at least 4. It does not shrink when lower slots are set
    // later; resetState() brings it back to 1.
    if (slot >= TS_WORLD) m_worldInUse = std::max(m_worldInUse, slot - TS_WORLD + 1);
    ++m_transformSerial;
    return kOk;
}

HResult cDeviceCore::getTransform(UInt slot, sMatrix& matrix) {
    if (slot >= kTransformCount) return kErrInvalidCall;
    matrix = m_transforms[slot];
    return kOk;
}

HResult cDeviceCore::setMaterial(const sMaterial& material) {
    if (m_recording) {
        m_recording->material = material;
        return kOk;
    }
    // No settling needed: fill() copies material and lights into the block at once, and only the
    // flat part is taken late. The serial still has to rise, so that unchangedSince() notices the
    // change.
    m_material = material;
    ++m_lightSerial;
    return kOk;
}

HResult cDeviceCore::getMaterial(sMaterial& material) {
    material = m_material;
    return kOk;
}

// The index is a map key, not an array position, so sparse numbers are accepted and the limit
// applies to enabled lights alone.
HResult cDeviceCore::setLight(UInt index, const sLight& light) {
    if (light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL) return kErrInvalidCall;
    if (m_recording) {
        m_recording->lights[index] = light;
        return kOk;
    }
    m_lights[index] = light;
    ++m_lightSerial;
    return kOk;
}

HResult cDeviceCore::getLight(UInt index, sLight& light) {
    const auto it = m_lights.find(index);
    // An index that was neither set nor enabled has no light, and light is left untouched.
    if (it == m_lights.end()) return kErrInvalidCall;
    light = it->second;
    return kOk;
}

// Switches a light on or off within the limit of the caps. With a limit of 8 and eight lights on,
// enabling a ninth index fails, while enabling one of the eight again succeeds because it is not
// counted twice. Switched-off lights stay in the map as false, hence the count by value instead of
// by size.
HResult cDeviceCore::lightEnable(UInt index, bool enable) {
    if (m_recording) {
        m_recording->lightEnables[index] = enable;
        return kOk;
    }
    if (enable) {
        const auto it = m_lightEnables.find(index);
        const bool already = it != m_lightEnables.end() && it->second;
        if (!already) {
            const auto active = static_cast<UInt>(
                std::count_if(m_lightEnables.begin(), m_lightEnables.end(), [](const auto& e) { return e.second; }));
            if (active >= m_caps.maxActiveLights) return kErrInvalidCall;
        }
        if (!m_lights.count(index)) m_lights[index] = defaultLight();
    }
    m_lightEnables[index] = enable;
    ++m_lightSerial;
    return kOk;
}

// Answers for indices that have a light; one that was set but never enabled reads as false.
HResult cDeviceCore::getLightEnable(UInt index, bool& enable) {
    if (!m_lights.count(index)) return kErrInvalidCall;
    const auto it = m_lightEnables.find(index);
    enable = it != m_lightEnables.end() && it->second;
    return kOk;
}

// ------------------------------------------------------------------ state blocks

HResult cDeviceCore::beginStateBlock() {
    // Recordings do not nest. Until endStateBlock(), calls that create, apply, capture or delete
    // blocks, and prepareDraw(), are refused.
    if (m_recording) return kErrInvalidCall;
    m_recording = std::make_unique<sStateSet>();
    return kOk;
}

HResult cDeviceCore::endStateBlock(UInt& token) {
    token = 0;
    if (!m_recording) return kErrInvalidCall;
    token = m_nextBlock++;
    // Moving the set out leaves m_recording null, and that is what ends the recording.
    m_blocks[token] = std::move(m_recording);
    return kOk;
}

// Copies the flat part of a whole block. Of the transforms it takes view, projection and the world
// matrices.
void cDeviceCore::takeAll(sStateSet::sAll& _all) const {
    _all.renderStates = m_renderStates;
    _all.stageStates = m_stageStates;
    _all.view = m_transforms[TS_VIEW];
    _all.projection = m_transforms[TS_PROJECTION];
    for (UInt i = 0; i < kWorldMatrixCount; ++i) _all.worlds[i] = m_transforms[worldMatrix(i)];
    _all.constants = m_constants;
}

// Collects the live state for a new block: pixel and vertex blocks get separate entries, a whole
// block gets its maps and bindings now. The flat arrays of a whole block are not copied here, so
// the caller must follow up with captureLate().
void cDeviceCore::fill(UInt type, sStateSet& set) const {
    const bool all = type == SBT_ALL, pixel = type == SBT_PIXELSTATE, vertex = type == SBT_VERTEXSTATE;
    if (all) {
        // States, matrices and constants as flat copies, taken late (see
        // captureLate).
        set.whole = true;
    } else {
        for (UInt s : kKnownRenderStates) {
            const bool v = isVertexRenderState(s);
            if ((pixel && !v) || (vertex && v)) set.renderStates[s] = m_renderStates[s];
        }
        for (UInt stage = 0; stage < kTextureStageCount; ++stage)
            for (UInt t : kKnownStageStates) {
                const bool v = t == TSS_TEXCOORDINDEX;
                if ((pixel && !v) || (vertex && v)) set.stageStates[{stage, t}] = m_stageStates[stage][t];
            }
    }
    if (all || vertex) {
        set.lights = m_lights;
        set.lightEnables = m_lightEnables;
        set.vertexShader = m_vertexShader;
    }
    if (vertex)
        for (UInt r = 0; r < kVertexShaderConstantCount; ++r) set.constants[r] = m_constants[r];
    if (all) {
        set.material = m_material;
        set.stageTextures = m_textures;
        set.hasStream = true;
        set.stream = m_stream;
        set.stride = m_stride;
        set.hasIndices = true;
        set.indices = m_indices;
        set.baseVertexIndex = m_baseVertexIndex;
    }
}

// Postpones the big copy of a whole block. While it is lazy, the device's own arrays serve as its
// contents, and the copy is made only when a setter or another block is about to change them. A
// block that is applied or deleted before that never pays for it.
void cDeviceCore::captureLate(sStateSet& set) {
    if (!set.whole) return;
    // A block that is already late must not be counted a second time, or m_lateBlocks would stay
    // above the true number.
    if (!set.lazy) ++m_lateBlocks;
    set.lazy = true;
    set.serials = serials();
    // Binding a vertex or index buffer raises no serial, so these four are remembered singly.
    set.streamAt = m_stream.get();
    set.indicesAt = m_indices.get();
    set.strideAt = m_stride;
    set.baseVertexIndexAt = m_baseVertexIndex;
}

// True while the device stands exactly as it did at the late capture. apply() and
// captureStateBlock() then have nothing to do.
bool cDeviceCore::unchangedSince(const sStateSet& set) const {
    return set.whole && set.lazy && set.serials == serials() && set.streamAt == m_stream.get() &&
           set.indicesAt == m_indices.get() && set.strideAt == m_stride && set.baseVertexIndexAt == m_baseVertexIndex;
}

// Gives each late block its own copy. The live arrays still hold the values of the capture,
// because changes to them settle first. Storage from an earlier settling is used again.
void cDeviceCore::settleLateBlocks() {
    for (auto& [token, set] : m_blocks)
        if (set->lazy) {
            if (!set->all) set->all = std::make_unique<sStateSet::sAll>();
            takeAll(*set->all);
            set->lazy = false;
        }
    m_lateBlocks = 0;
}

// Refreshes the entries the block already has and adds none: a pixel block stays a pixel block,
// and a recorded one keeps to the states it recorded. The flat part of a whole block is left to
// captureLate().
void cDeviceCore::capture(sStateSet& set) const {
    for (auto& [s, v] : set.renderStates) v = m_renderStates[s];
    for (auto& [k, v] : set.stageStates) v = m_stageStates[k.first][k.second];
    for (auto& [slot, m] : set.transforms) m = m_transforms[slot];
    if (set.material) set.material = m_material;
    for (auto& [i, l] : set.lights) {
        const auto it = m_lights.find(i);
        // An index the device no longer has a light for keeps the light stored in the block.
        if (it != m_lights.end()) l = it->second;
    }
    for (auto& [i, e] : set.lightEnables) {
        const auto it = m_lightEnables.find(i);
        e = it != m_lightEnables.end() && it->second;
    }
    for (auto& [s, t] : set.textures) t = m_textures[s];
    if (set.whole) set.stageTextures = m_textures;
    if (set.vertexShader) set.vertexShader = m_vertexShader;
    for (auto& [r, c] : set.constants) c = m_constants[r];
    if (set.hasStream) {
        set.stream = m_stream;
        set.stride = m_stride;
    }
    if (set.hasIndices) {
        set.indices = m_indices;
        set.baseVertexIndex = m_baseVertexIndex;
    }
}

// Writes a block into the live state. States and lights the block has no entry for stay as they
// are, so lights set at other indices since the capture survive.
void cDeviceCore::apply(const sStateSet& set) {
    // A block taken late holds what the device holds now: its flat part
    // changes nothing, and with no change of any kind since the capture
    // the device stays as it is.
    if (unchangedSince(set)) return;
    // Other late blocks still lean on the live arrays about to be overwritten. A late whole block
    // leaves those arrays alone, so it can skip this and stay late itself.
    if (!(set.whole && set.lazy)) settleBlocks();
    if (set.whole && !set.lazy && set.all) {
        const sStateSet::sAll& all = *set.all;
        for (UInt s : kKnownRenderStates) m_renderStates[s] = all.renderStates[s];
        for (UInt stage = 0; stage < kTextureStageCount; ++stage)
            for (UInt t : kKnownStageStates) m_stageStates[stage][t] = all.stageStates[stage][t];
        m_transforms[TS_VIEW] = all.view;
        m_transforms[TS_PROJECTION] = all.projection;
        for (UInt i = 0; i < kWorldMatrixCount; ++i) m_transforms[worldMatrix(i)] = all.worlds[i];
        // The block restored the whole range of world matrices, and which of them differ from
        // identity is not known, so the full count is in use.
        m_worldInUse = kWorldMatrixCount;
        m_constants = all.constants;
    }
    for (const auto& [s, v] : set.renderStates) m_renderStates[s] = v;
    for (const auto& [k, v] : set.stageStates) m_stageStates[k.first][k.second] = v;
    for (const auto& [slot, m] : set.transforms) {
        m_transforms[slot] = m;
        if (slot >= TS_WORLD) m_worldInUse = std::max(m_worldInUse, slot - TS_WORLD + 1);
    }
    if (set.material) m_material = *set.material;
    for (const auto& [i, l] : set.lights) m_lights[i] = l;
    for (const auto& [i, e] : set.lightEnables) {
        // The same rule as in lightEnable(): an enabled index must have a light stored.
        if (e && !m_lights.count(i)) m_lights[i] = defaultLight();
        m_lightEnables[i] = e;
    }
    for (const auto& [s, t] : set.textures) m_textures[s] = t;
    // Replaces the bindings of each stage, including stages that were empty at the capture. A
    // recorded block goes through set.textures instead and touches only the stages it names.
    if (set.whole) m_textures = set.stageTextures;
    if (set.vertexShader) m_vertexShader = *set.vertexShader;
    for (const auto& [r, c] : set.constants) m_constants[r] = c;
    if (set.hasStream) {
        m_stream = set.stream;
        m_stride = set.stride;
    }
    if (set.hasIndices) {
        m_indices = set.indices;
        m_baseVertexIndex = set.baseVertexIndex;
    }
    // Raised without comparing old and new values. An unneeded increase costs a fresh look by the
    // caches; a missing one would leave them with stale state.
    ++m_stateSerial;
    ++m_transformSerial;
    ++m_lightSerial;
    ++m_constantSerial;
}

HResult cDeviceCore::createStateBlock(UInt type, UInt& token) {
    token = 0;
    if (m_recording || type < SBT_ALL || type > SBT_VERTEXSTATE) return kErrInvalidCall;
    std::unique_ptr<sStateSet> set;
    // Spare sets come from deleteStateBlock(), already emptied, and save an allocation for callers
    // that make and delete blocks all the time.
    if (!m_spareBlocks.empty()) {
        set = std::move(m_spareBlocks.back());
        m_spareBlocks.pop_back();
    } else {
        set = std::make_unique<sStateSet>();
    }
    fill(type, *set);
    // After fill(), because captureLate() does nothing for a set not yet marked whole.
    captureLate(*set);
    token = m_nextBlock++;
    m_blocks[token] = std::move(set);
    return kOk;
}

HResult cDeviceCore::applyStateBlock(UInt token) {
    const auto it = m_blocks.find(token);
    if (m_recording || it == m_blocks.end()) return kErrInvalidCall;
    apply(*it->second);
    return kOk;
}

HResult cDeviceCore::captureStateBlock(UInt token) {
    const auto it = m_blocks.find(token);
    if (m_recording || it == m_blocks.end()) return kErrInvalidCall;
    // A block taken late that the device has not changed since holds what
    // a capture would take.
    if (unchangedSince(*it->second)) return kOk;
    // The maps and bindings are refreshed first; then the flat part is declared late again, which
    // also counts a block that had been settled in the meantime.
    capture(*it->second);
    captureLate(*it->second);
    return kOk;
}

HResult cDeviceCore::deleteStateBlock(UInt token) {
    if (m_recording) return kErrInvalidCall;
    const auto it = m_blocks.find(token);
    if (it == m_blocks.end()) return kErrInvalidCall;
    // m_lateBlocks must match the number of lazy blocks in the table, and this one is leaving it.
    if (it->second->lazy) --m_lateBlocks;
    constexpr size_t kSpareBlocks = 8;
    if (m_spareBlocks.size() < kSpareBlocks) {
        // Emptied before it is stored, since createStateBlock() fills a spare on top of whatever
        // it holds. At most eight are kept; beyond that the set is freed by the erase below.
        empty(*it->second);
        m_spareBlocks.push_back(std::move(it->second));
    }
    m_blocks.erase(it);
    return kOk;
}

// ------------------------------------------------------------------ objects

HResult cDeviceCore::createTexture(UInt width, UInt height, UInt levels, UInt usage, UInt format, UInt pool,
                                   iTexture*& texture) {
    texture = nullptr;
    if (width == 0 || height == 0 || levels > 1 || pool > POOL_SYSTEMMEM) return kErrInvalidCall;
    if (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) return kErrInvalidCall;
    if (format != FMT_A8R8G8B8 && format != FMT_X8R8G8B8) return kErrInvalidCall;
    if (width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight) return kErrInvalidCall;
    if (m_caps.texturePow2Only && (!isPow2(width) || !isPow2(height))) return kErrInvalidCall;
    try {
        // The texel copy is allocated inside the constructor, so running out of memory there ends
        // in the handler below too, with texture still null.
        texture = new cTextureObject(width, height, format, usage, pool, m_releaser);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kOk;
}

HResult cDeviceCore::createVertexBuffer(UInt length, UInt usage, UInt fvf, UInt pool, iVertexBuffer*& buffer) {
    buffer = nullptr;
    if (length == 0 || pool > POOL_SYSTEMMEM) return kErrInvalidCall;
    // A code of 0 says the buffer is not tied to a vertex format and is accepted; any other must
    // describe a valid layout.
    if (fvf && !describeFvf(fvf).valid) return kErrInvalidCall;
    sBufferDesc d;
    d.size = length;
    d.usage = usage;
    d.pool = pool;
    d.fvf = fvf;
    try {
        buffer = new cVertexBufferObject(d, m_releaser);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kOk;
}

HResult cDeviceCore::createIndexBuffer(UInt length, UInt usage, UInt format, UInt pool, iIndexBuffer*& buffer) {
    buffer = nullptr;
    if (length == 0 || pool > POOL_SYSTEMMEM) return kErrInvalidCall;
    // prepareDraw() tells the index size from this format, four bytes for FMT_INDEX32 and
    // otherwise two, so nothing else may be stored.
    if (format != FMT_INDEX16 && format != FMT_INDEX32) return kErrInvalidCall;
    sBufferDesc d;
    d.size = length;
    d.usage = usage;
    d.pool = pool;
    d.format = format;
    try {
        buffer = new cIndexBufferObject(d, m_releaser);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kOk;
}

// Checks a shader's two token streams and fills in its inputs, stride and tokens. On failure the
// shader may be partly filled and has to be thrown away, as createVertexShader() does.
HResult cDeviceCore::parseShader(const UInt* declaration, std::size_t declarationCount, const UInt* function,
                                 std::size_t functionCount, sVertexShaderObject& shader) {
    if (!declaration || !function) return kErrInvalidCall;
    // Declaration: stream 0 only, registers with their types, skips, end.
    bool ended = false;
    UInt offset = 0;
    for (std::size_t i = 0; i < declarationCount && !ended; ++i) {
        const UInt t = declaration[i];
        shader.declaration.push_back(t);
        // Tested before the switch, which has no case for the end token and would refuse it.
        if (t == VSD_END) {
            ended = true;
            break;
        }
        // The top three bits give the kind of token. 0x40020003 is kind 2 with type code 2 in bits
        // 16 to 19 and register 3 in the low five bits.
        switch (t >> 29) {
            case 0:
                if (t != 0) return kErrInvalidCall;
                break;
            case 1:
                if ((t & 0x1FFFFFFFu) != 0) return kErrInvalidCall;  // only stream 0
                break;
            case 2: {
                if (t & 0x10000000u) {  // skip a number of dwords
                    // Leaves a gap in the vertex: 0x50030000 skips 3 dwords, so the next input
                    // starts 12 bytes later.
                    offset += 4 * ((t >> 16) & 0xF);
                    break;
                }
                if (t & 0x0FF0FFE0u) return kErrInvalidCall;  // bits no register token uses
                const UInt reg = t & 0x1F, type = (t >> 16) & 0xF, size = declTypeSize(type);
                if (reg >= 16 || size == 0) return kErrInvalidCall;
                // Two inputs for one register would leave open which of them the shader reads.
                for (const auto& in : shader.inputs)
                    if (in.reg == reg) return kErrInvalidCall;
                shader.inputs.push_back({reg, type, offset});
                offset += size;
                break;
            }
            default: return kErrInvalidCall;  // constants, tessellation, extensions
        }
    }
    if (!ended || shader.inputs.empty()) return kErrInvalidCall;
    // The least stride a draw may use. A FLOAT3, a skip of one dword and a D3DCOLOR sit at 0, 12
    // and 16 and give 20; prepareDraw() refuses a smaller stride.
    shader.stride = offset;
    // Function: version token, instructions (parameter tokens have the top
    // bit set), comments with their length, end token.
    if (functionCount < 2 || (function[0] != 0xFFFE0101u && function[0] != 0xFFFE0100u)) return kErrInvalidCall;
    std::size_t i = 1;
    bool done = false;
    while (i < functionCount) {
        const UInt t = function[i];
        if (t == 0x0000FFFFu) {
            done = true;
            ++i;
            break;
        }
        // A comment must be jumped over whole, because its contents could look like the end token.
        // 0x0002FFFE announces two tokens, so the position moves on by three.
        if ((t & 0x80000000u) == 0 && (t & 0xFFFF) == 0xFFFE) {
            const std::size_t len = (t >> 16) & 0x7FFF;
            // i is below functionCount here, so the subtraction cannot go under zero. With 10
            // tokens and the comment at 6, a length up to 3 fits.
            if (len > functionCount - i - 1) return kErrInvalidCall;
            i += len + 1;
            continue;
        }
        ++i;
    }
    if (!done) return kErrInvalidCall;
    // Keeps the stream up to and including the end token; anything behind it is dropped.
    shader.tokens.assign(function, function + i);
    return kOk;
}

HResult cDeviceCore::addShader(sVertexShaderObject shader, UInt& handle) {
    std::lock_guard<std::mutex> guard(m_shaderMutex);
    const UInt id = m_nextShader++;
    // Shifting and setting the low bit keeps handles odd, so id 5 becomes 11. prepareDraw() tells
    // a shader from a vertex format by that bit.
    handle = (id << 1) | 1;
    m_shaders[handle] = std::make_unique<sVertexShaderObject>(std::move(shader));
    return kOk;
}

HResult cDeviceCore::createVertexShader(const UInt* declaration, std::size_t declarationCount, const UInt* function,
                                        std::size_t functionCount, UInt& handle, UInt /*usage*/) {
    handle = 0;
    sVertexShaderObject shader;
    // Parsing works on a local without the lock; only the insertion in addShader() holds the
    // mutex.
    const HResult r = parseShader(declaration, declarationCount, function, functionCount, shader);
    if (failed(r)) return r;
    return addShader(std::move(shader), handle);
}

// A deleted shader may still be the current one. m_vertexShader then names a handle that
// findShader() no longer finds, and draws are refused until another is set.
HResult cDeviceCore::deleteVertexShader(UInt handle) {
    std::lock_guard<std::mutex> guard(m_shaderMutex);
    return m_shaders.erase(handle) ? kOk : kErrInvalidCall;
}

// The lock covers the lookup, not the use: the pointer is good until the handle is deleted.
sVertexShaderObject* cDeviceCore::findShader(UInt handle) {
    std::lock_guard<std::mutex> guard(m_shaderMutex);
    const auto it = m_shaders.find(handle);
    return it == m_shaders.end() ? nullptr : it->second.get();
}

// ------------------------------------------------------------------ bindings

HResult cDeviceCore::setTexture(UInt stage, iTexture* texture) {
    if (stage >= kTextureStageCount) return kErrInvalidCall;
    if (m_recording) {
        // A null texture is recorded as well, so applying the block later unbinds that stage.
        m_recording->textures[stage].reset(texture);
        return kOk;
    }
    // The texture already bound (the reference held keeps it alive) stays.
    if (m_textures[stage].get() == texture) return kOk;
    m_textures[stage].reset(texture);
    ++m_stateSerial;
    return kOk;
}

HResult cDeviceCore::preloadTexture(iTexture* texture) {
    if (!texture) return kErrInvalidCall;
    // The cast relies on the texture being a cTextureObject, which is what createTexture() makes.
    uploadTexture(static_cast<cTextureObject*>(texture));
    return kOk;
}

HResult cDeviceCore::getTexture(UInt stage, iTexture*& texture) {
    texture = nullptr;
    if (stage >= kTextureStageCount) return kErrInvalidCall;
    texture = m_textures[stage].get();
    if (texture) texture->addRef();
    return kOk;
}

cTextureObject* cDeviceCore::boundTexture(UInt stage) const {
    return static_cast<cTextureObject*>(m_textures[stage].get());
}

HResult cDeviceCore::setStreamSource(UInt stream, iVertexBuffer* buffer, UInt stride) {
    if (stream != 0) return kErrInvalidCall;
    if (m_recording) {
        m_recording->hasStream = true;
        m_recording->stream.reset(buffer);
        m_recording->stride = stride;
        return kOk;
    }
    // Raises no serial: prepareDraw() reads the binding afresh for each draw, and late blocks
    // compare the pointer and stride themselves.
    m_stream.reset(buffer);
    m_stride = stride;
    return kOk;
}

HResult cDeviceCore::setIndices(iIndexBuffer* buffer, UInt baseVertexIndex) {
    if (m_recording) {
        m_recording->hasIndices = true;
        m_recording->indices.reset(buffer);
        m_recording->baseVertexIndex = baseVertexIndex;
        return kOk;
    }
    m_indices.reset(buffer);
    m_baseVertexIndex = baseVertexIndex;
    return kOk;
}

// Takes any value unchecked; whether the format is valid or the handle exists is found out by
// prepareDraw().
HResult cDeviceCore::setVertexShader(UInt handleOrFvf) {
    if (m_recording) {
        m_recording->vertexShader = handleOrFvf;
        return kOk;
    }
    if (m_vertexShader == handleOrFvf) return kOk;
    m_vertexShader = handleOrFvf;
    ++m_stateSerial;
    return kOk;
}

HResult cDeviceCore::getVertexShader(UInt& handleOrFvf) {
    handleOrFvf = m_vertexShader;
    return kOk;
}

HResult cDeviceCore::setVertexShaderConstant(UInt reg, const void* data, UInt count) {
    // Written as a subtraction because reg + count could wrap around for a huge count and pass.
    // The first test makes sure the subtraction itself cannot.
    if (!data || reg >= kVertexShaderConstantCount || count > kVertexShaderConstantCount - reg) return kErrInvalidCall;
    const auto* f = static_cast<const float*>(data);
    // A recording leaves the live constants alone, so late blocks can stay late.
    if (!m_recording) settleBlocks();
    for (UInt i = 0; i < count; ++i) {
        std::array<float, 4> c{f[4 * i], f[4 * i + 1], f[4 * i + 2], f[4 * i + 3]};
        if (m_recording)
            m_recording->constants[reg + i] = c;
        else
            m_constants[reg + i] = c;
    }
    if (!m_recording) ++m_constantSerial;
    return kOk;
}

HResult cDeviceCore::getVertexShaderConstant(UInt reg, void* data, UInt count) {
    if (!data || reg >= kVertexShaderConstantCount || count > kVertexShaderConstantCount - reg) return kErrInvalidCall;
    // One copy can span several registers because the constants lie back to back, 16 bytes each.
    std::memcpy(data, m_constants[reg].data(), count * 16u);
    return kOk;
}

// ------------------------------------------------------------------ draw checks

HResult cDeviceCore::prepareDraw(bool indexed, UInt type, UInt /*minIndex*/, UInt /*numVertices*/, UInt start,
                                 UInt primitiveCount, sDrawInput& in) {
    in = {};
    if (m_recording || primitiveCount == 0) return kErrInvalidCall;
    const UInt count = primitiveVertexCount(type, primitiveCount);
    if (count == 0) return kErrInvalidCall;
    auto* vb = static_cast<cVertexBufferObject*>(m_stream.get());
    if (!vb || m_stride == 0 || vb->isLocked()) return kErrInvalidCall;
    in.vertices = vb;
    in.stride = m_stride;
    in.vertexShader = m_vertexShader;
    if (m_vertexShader & 1) {
        in.shader = findShader(m_vertexShader);
        // The stride may be larger than the declaration needs, with unused bytes between vertices,
        // but not smaller.
        if (!in.shader || m_stride < in.shader->stride) return kErrInvalidCall;
    } else {
        // The format's layout, worked out again only when the format changes.
        if (m_layoutFvf != m_vertexShader) {
            m_layout = describeFvf(m_vertexShader);
            m_layoutFvf = m_vertexShader;
        }
        if (!m_layout.valid || m_stride < m_layout.size) return kErrInvalidCall;
    }
    // Rounded down: 1000 bytes at stride 24 hold 41 vertices, and the 16 bytes left over belong to
    // none.
    const std::uint64_t capacity = vb->desc().size / m_stride;  // whole vertices in the buffer
    if (!indexed) {
        // Added in 64 bits, since a large start plus count could wrap in 32 and seem to fit.
        if (std::uint64_t(start) + count > capacity) return kErrInvalidCall;
        in.vertexCount = count;
        in.firstVertex = start;
        // One past the last vertex, so the range is firstVertex up to but not including endVertex.
        in.endVertex = start + count;
        return kOk;
    }
    auto* ib = static_cast<cIndexBufferObject*>(m_indices.get());
    if (!ib || ib->isLocked()) return kErrInvalidCall;
    const UInt indexSize = ib->desc().format == FMT_INDEX32 ? 4 : 2;
    if ((std::uint64_t(start) + count) * indexSize > ib->desc().size) return kErrInvalidCall;
    // Every index must name a vertex inside the buffer: nothing may read past it.
    const std::uint8_t* p = ib->bytes() + std::size_t(start) * indexSize;
    // Starting the minimum at the largest value lets the first index replace it.
    std::uint64_t maxIndex = 0, minIndex = ~0ull;
    if (indexSize == 2) {
        // Eight running bounds side by side: a sprite batch's indices are
        // many, and independent lanes let the compiler take them in one go.
        constexpr UInt kLanes = 8;
        std::uint16_t lo[kLanes], hi[kLanes];
        std::fill(std::begin(lo), std::end(lo), std::uint16_t(0xFFFF));
        std::fill(std::begin(hi), std::end(hi), std::uint16_t(0));
        UInt i = 0;
        for (; i + kLanes <= count; i += kLanes) {
            std::uint16_t v[kLanes];
            // Copied out bytewise, so the indices need no particular alignment in memory.
            std::memcpy(v, p + 2 * std::size_t(i), sizeof v);
            for (UInt k = 0; k < kLanes; ++k) {
                lo[k] = v[k] < lo[k] ? v[k] : lo[k];
                hi[k] = v[k] > hi[k] ? v[k] : hi[k];
            }
        }
        // The indices left over after the blocks of eight go into lane 0. With 30 indices, three
        // blocks take 24 and this loop the other 6.
        for (; i < count; ++i) {
            std::uint16_t v;
            std::memcpy(&v, p + 2 * std::size_t(i), 2);
            lo[0] = std::min(lo[0], v);
            hi[0] = std::max(hi[0], v);
        }
        minIndex = *std::min_element(std::begin(lo), std::end(lo));
        maxIndex = *std::max_element(std::begin(hi), std::end(hi));
    } else {
        for (UInt i = 0; i < count; ++i) {
            std::uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            minIndex = std::min<std::uint64_t>(minIndex, v);
            maxIndex = std::max<std::uint64_t>(maxIndex, v);
        }
    }
    // The base is added before the comparison, in 64 bits: index 99 with base 20 names vertex 119
    // and needs a capacity of at least 120.
    if (maxIndex + m_baseVertexIndex >= capacity) return kErrInvalidCall;
    // The narrowing casts lose nothing, because the check above keeps both sums within the
    // capacity, which comes from a 32-bit size.
    in.firstVertex = UInt(minIndex + m_baseVertexIndex);
    in.endVertex = UInt(maxIndex + m_baseVertexIndex + 1);
    in.indices = ib;
    in.baseVertexIndex = m_baseVertexIndex;
    in.indexCount = count;
    return kOk;
}

// ------------------------------------------------------------------ what a draw sends

bool cDeviceCore::textureChanged(const void* texture) {
    if (m_textureSent && texture == m_sentTexture) return false;
    m_textureSent = true;
    m_sentTexture = texture;
    ++m_frame.textureBinds;
    return true;
}

bool cDeviceCore::textureNeedsUpload(cTextureObject* texture) {
    const std::uint64_t v = texture->version();
    if (v == texture->gpu.uploadedVersion) return false;
    // Marked as uploaded before the caller sends anything, so an answer of true must be followed
    // by the upload. A write that finishes after the version was read leaves a higher number and
    // is caught at the next call.
    texture->gpu.uploadedVersion = v;
    m_frame.bytesUploaded += std::uint64_t(texture->width()) * texture->height() * 4;
    ++m_frame.texturesUploaded;
    return true;
}

// Builds the wanted settings in groups, compares them with those sent last and returns a bit for
// each group to send. The caller must send each group named, because they are recorded as sent
// here.
UInt cDeviceCore::rasterChanges(bool hasDepth, bool hasStencil, sRasterState& wanted) {
    // Nothing that feeds the result has changed, so the last answer still holds. Groups marked
    // unsent must be excluded, since they need sending even though the state is the same.
    if (m_rasterUnsent == 0 && m_rasterSerial == m_stateSerial && m_rasterHasDepth == hasDepth &&
        m_rasterHasStencil == hasStencil) {
        wanted = m_sentRaster;
        return 0;
    }
    m_rasterSerial = m_stateSerial;
    m_rasterHasDepth = hasDepth;
    m_rasterHasStencil = hasStencil;
    sRasterState w;
    // A group that is switched off keeps its default values, so changing the blend factors while
    // blending is off compares equal and sends nothing.
    if (renderState(RS_ALPHABLENDENABLE)) {
        w.blend[0] = 1;
        w.blend[1] = renderState(RS_SRCBLEND);
        w.blend[2] = renderState(RS_DESTBLEND);
        w.blend[3] = renderState(RS_BLENDOP);
    }
    // Without a depth buffer the group counts as off whatever the state says, which is why
    // hasDepth is part of the shortcut test above.
    if (renderState(RS_ZENABLE) && hasDepth) {
        w.depth[0] = 1;
        w.depth[1] = renderState(RS_ZFUNC);
        w.depth[2] = renderState(RS_ZWRITEENABLE) ? 1 : 0;
    }
    if (renderState(RS_STENCILENABLE) && hasStencil) {
        // The order matters to masksTouched(), which reads element 0 as on or off and element 7 as
        // the write mask.
        const UInt states[8] = {1,
                                renderState(RS_STENCILFUNC),
                                renderState(RS_STENCILREF) & 0xFF,
                                renderState(RS_STENCILMASK),
                                renderState(RS_STENCILFAIL),
                                renderState(RS_STENCILZFAIL),
                                renderState(RS_STENCILPASS),
                                renderState(RS_STENCILWRITEMASK)};
        std::copy(std::begin(states), std::end(states), w.stencil);
    }
    const UInt cull = renderState(RS_CULLMODE);
    w.cull = cull == CULL_CW || cull == CULL_CCW ? cull : CULL_NONE;
    w.fill = renderState(RS_FILLMODE);
    w.colorMask = renderState(RS_COLORWRITEENABLE) & 0xF;

    auto same = [](const UInt* a, const UInt* b, std::size_t n) { return std::equal(a, a + n, b); };
    // Starts from the groups marked unsent, so they are reported even when their values match.
    UInt changed = m_rasterUnsent;
    if (!same(w.blend, m_sentRaster.blend, 4)) changed |= RASTER_BLEND;
    if (!same(w.depth, m_sentRaster.depth, 3)) changed |= RASTER_DEPTH;
    if (!same(w.stencil, m_sentRaster.stencil, 8)) changed |= RASTER_STENCIL;
    if (w.cull != m_sentRaster.cull) changed |= RASTER_CULL;
    if (w.fill != m_sentRaster.fill) changed |= RASTER_FILL;
    if (w.colorMask != m_sentRaster.colorMask) changed |= RASTER_COLORMASK;
    m_sentRaster = w;
    m_rasterUnsent = 0;
    wanted = w;
    // Each round clears the lowest set bit, so the counter rises by one for each changed group:
    // blend and cull together add 2.
    for (UInt bits = changed; bits; bits &= bits - 1) ++m_frame.stateChanges;
    return changed;
}

void cDeviceCore::masksTouched(UInt clearFlags) {
    // A clear writes through full masks; the masks sent stay only where they were full.
    if ((clearFlags & CLEAR_TARGET) && m_sentRaster.colorMask != 0xF) m_rasterUnsent |= RASTER_COLORMASK;
    // Concerns depth that was sent as on with writing off. The clear had to switch writing on, so
    // the group goes out again with the next draw; one sent as off is left alone.
    if ((clearFlags & CLEAR_ZBUFFER) && m_sentRaster.depth[0] && !m_sentRaster.depth[2]) m_rasterUnsent |= RASTER_DEPTH;
    if ((clearFlags & CLEAR_STENCIL) && m_sentRaster.stencil[0] && m_sentRaster.stencil[7] != 0xFFFFFFFFu)
        m_rasterUnsent |= RASTER_STENCIL;
}

// Packs the sampler settings of stage 0 into one number, so a single comparison tells whether they
// changed. With both address modes and both filters at 1, anisotropy 1 and border 0 the key is 1 +
// 8 + 64 + 512 + 4096 = 4681. The mip filter is left out, as textures have one level.
bool cDeviceCore::samplerChanged(std::uint64_t& key) {
    const UInt u = stageState(0, TSS_ADDRESSU), v = stageState(0, TSS_ADDRESSV);
    const UInt mag = stageState(0, TSS_MAGFILTER), min = stageState(0, TSS_MINFILTER);
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires, even if the caps report 0.
    const UInt aniso = std::clamp<UInt>(stageState(0, TSS_MAXANISOTROPY), 1, std::max<UInt>(m_caps.maxAnisotropy, 1));
    const UInt border = stageState(0, TSS_BORDERCOLOR);
    key = (std::uint64_t(u & 7)) | (std::uint64_t(v & 7) << 3) | (std::uint64_t(mag & 7) << 6) |
          (std::uint64_t(min & 7) << 9) | (std::uint64_t(aniso & 0xFF) << 12) | (std::uint64_t(border) << 20);
    if (key == m_sentSampler) return false;
    m_sentSampler = key;
    ++m_frame.stateChanges;
    return true;
}

// The vertex layout depends on the buffer, the format or shader, and the stride together, so a
// change in one of them means setting it up again. Like the texture check, it records the new
// values as sent.
bool cDeviceCore::layoutChanged(const void* buffer, UInt vertexShader, UInt stride) {
    if (m_layoutSent && buffer == m_sentLayoutBuffer && vertexShader == m_sentLayoutShader &&
        stride == m_sentLayoutStride)
        return false;
    m_layoutSent = true;
    m_sentLayoutBuffer = buffer;
    m_sentLayoutShader = vertexShader;
    m_sentLayoutStride = stride;
    ++m_frame.stateChanges;
    return true;
}

// Decides which bytes of a buffer to send before a draw and updates the slot as if they were sent,
// so the plan must be carried out. A static buffer goes whole when its version or size changed. A
// dynamic one sends just the range the draw reads and asks for new storage rather than overwrite
// bytes a draw may still be reading.
sUploadPlan cDeviceCore::planUpload(sGpuSlot& slot, const sBufferDesc& desc, const std::uint8_t* bytes,
                                    std::uint64_t version, UInt from, UInt to, bool compare) {
    sUploadPlan plan;
    const UInt size = desc.size;
    if ((desc.usage & USAGE_DYNAMIC) == 0) {
        if (slot.uploadedVersion != version || slot.storage != size) {
            plan.whole = true;
            slot.uploadedVersion = version;
            slot.storage = size;
            slot.validFrom = 0;
            slot.validTo = size;
            m_frame.bytesUploaded += size;
        }
        return plan;
    }
    // Clamped to the buffer, with from never above to, so the differences below cannot go
    // negative.
    to = std::min(to, size);
    from = std::min(from, to);
    if (slot.storage != size) {
        plan.storage = true;
        slot.storage = size;
        slot.validFrom = slot.validTo = 0;
        slot.uploadedVersion = version;
    } else if (slot.uploadedVersion != version) {
        slot.uploadedVersion = version;
        // Everything draws may still read must be what the new contents hold.
        const bool keep = compare && slot.validFrom < slot.validTo && from >= slot.validFrom && to <= slot.validTo &&
                          slot.sent.size() == size &&
                          std::memcmp(bytes + slot.validFrom, slot.sent.data() + slot.validFrom,
                                      slot.validTo - slot.validFrom) == 0;
        if (!keep) {
            plan.storage = true;
            slot.validFrom = slot.validTo = 0;
        }
    }
    // Nothing to read, though the plan may still ask for storage.
    if (from == to) return plan;
    auto write = [&](UInt a, UInt b) {
        plan.from[plan.ranges] = a;
        plan.to[plan.ranges] = b;
        ++plan.ranges;
        m_frame.bytesUploaded += b - a;
        if (compare) {
            // The mirror of what the storage holds, needed for the comparison above. It is kept
            // only for callers that ask to compare, as it costs the buffer's size in memory.
            if (slot.sent.size() != size) slot.sent.assign(size, 0);
            std::memcpy(slot.sent.data() + a, bytes + a, b - a);
        }
    };
    // Fresh storage holds nothing yet, so the wanted range goes out as a single piece.
    if (slot.validFrom >= slot.validTo) {
        write(from, to);
        slot.validFrom = from;
        slot.validTo = to;
        return plan;
    }
    // Ranges outside what was sent since the storage was made: no draw
    // still in flight reads them.
    if (from < slot.validFrom) write(from, slot.validFrom);
    // Together with the line above this makes two ranges at most. Bytes between the old range and
    // the new are sent too, so the valid part stays one interval: with 0 to 100 sent and 300 to
    // 400 wanted, 100 to 400 goes out.
    if (to > slot.validTo) write(slot.validTo, to);
    slot.validFrom = std::min(slot.validFrom, from);
    slot.validTo = std::max(slot.validTo, to);
    return plan;
}

// For when the backend's own state can no longer be taken as what was sent: the next draw then
// sends its texture, raster groups, sampler and layout again. Upload records of buffers and
// textures are not touched.
void cDeviceCore::forgetSentState() {
    m_textureSent = false;
    m_rasterUnsent = RASTER_ALL;
    // No real key equals this value, since samplerChanged() never sets bits 52 and up.
    m_sentSampler = ~0ull;
    m_layoutSent = false;
}

}  // namespace platform::gfx
