#pragma once
// Values, records and result codes of the graphics device layer.
//
// The renderer was designed around a classic fixed-function device: render
// states and texture-stage states addressed by number, flexible vertex format
// codes, memory pools, lock flags and 32-bit result codes. The numbers below
// are those the renderer's data and code use (a render type bit becomes a
// blend factor, a mesh file names its vertex format code), so they are kept
// exactly; both backends interpret them.
//
// Plain C++ only: engine code includes this, never SDL or GL.
#include <cstdint>

namespace platform::gfx {

using UInt = std::uint32_t;
using Int = std::int32_t;
using HResult = std::int32_t;

// ---------------------------------------------------------------- results
constexpr HResult resultCode(std::uint32_t bits) { return static_cast<HResult>(bits); }

constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;  // success with a remark (input: buffer overflow)
constexpr HResult kErrDeviceLost = resultCode(0x88760868u);
constexpr HResult kErrDeviceNotReset = resultCode(0x88760869u);
constexpr HResult kErrNotAvailable = resultCode(0x8876086Au);
constexpr HResult kErrInvalidDevice = resultCode(0x8876086Bu);
constexpr HResult kErrInvalidCall = resultCode(0x8876086Cu);
constexpr HResult kErrOutOfVideoMemory = resultCode(0x8876017Cu);
constexpr HResult kErrWrongTextureFormat = resultCode(0x88760818u);
constexpr HResult kErrInvalidData = resultCode(0x88760B59u);  // undecodable image bytes
constexpr HResult kErrOutOfMemory = resultCode(0x8007000Eu);
constexpr HResult kErrFail = resultCode(0x80004005u);
constexpr HResult kErrInvalidArg = resultCode(0x80070057u);
constexpr HResult kErrNotImplemented = resultCode(0x80004001u);
// Input devices report through the same failure path.
constexpr HResult kErrInputLost = resultCode(0x8007001Eu);
constexpr HResult kErrNotAcquired = resultCode(0x8007000Cu);
constexpr HResult kErrOtherAppHasPriority = resultCode(0x80070005u);
constexpr HResult kErrNotInitialized = resultCode(0x80070015u);

constexpr bool succeeded(HResult r) { return r >= 0; }
constexpr bool failed(HResult r) { return r < 0; }

// The name a failure report shows for a result code ("D3DERR_DEVICELOST",
// "E_OUTOFMEMORY", "DIERR_INPUTLOST", ...); "Unknown" for other codes.
const char* resultName(HResult result);

// ---------------------------------------------------------------- formats
enum eFormat : UInt {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D16 = 80,
    FMT_D24X8 = 77,
    FMT_D24X4S4 = 79,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
};

enum ePool : UInt { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2 };

// Usage flags of buffers and textures.
constexpr UInt USAGE_RENDERTARGET = 0x1;
constexpr UInt USAGE_DEPTHSTENCIL = 0x2;
constexpr UInt USAGE_WRITEONLY = 0x8;
constexpr UInt USAGE_DYNAMIC = 0x200;
// Textures only: once the GPU holds the contents, the backend may give up
// the CPU copy. A read-only lock on the main thread then reads it back (on
// another thread it fails with kErrInvalidCall); a writing lock gives the
// rectangle alone, its old texels not kept: the caller writes all of it.
constexpr UInt USAGE_DEVICE_COPY = 0x10000;
// With USAGE_DEVICE_COPY: the texture starts without a CPU copy (its texels
// read as zero until written), so a large texture filled piece by piece is
// never held whole in memory. Writing locks give their rectangle alone, as
// above. Backends that keep every CPU copy ignore it.
constexpr UInt USAGE_DEVICE_EMPTY = 0x20000;

// Lock flags.
constexpr UInt LOCK_READONLY = 0x10;
constexpr UInt LOCK_NOSYSLOCK = 0x800;
constexpr UInt LOCK_NOOVERWRITE = 0x1000;
constexpr UInt LOCK_DISCARD = 0x2000;

// Clear flags.
constexpr UInt CLEAR_TARGET = 0x1;
constexpr UInt CLEAR_ZBUFFER = 0x2;
constexpr UInt CLEAR_STENCIL = 0x4;

// Presentation intervals.
constexpr UInt PRESENT_INTERVAL_DEFAULT = 0;
constexpr UInt PRESENT_INTERVAL_ONE = 1;
constexpr UInt PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

enum eSwapEffect : UInt { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };

// ---------------------------------------------------------------- states
enum eRenderState : UInt {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148,
    RS_VERTEXBLEND = 151,
    RS_CLIPPING = 136,
    RS_INDEXEDVERTEXBLENDENABLE = 167,
    RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
};
constexpr UInt kRenderStateCount = 256;  // valid numbers are below this

enum eZBuffer : UInt { ZB_FALSE = 0, ZB_TRUE = 1 };
enum eFillMode : UInt { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum eShadeMode : UInt { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
enum eBlend : UInt {
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
};
enum eBlendOp : UInt {
    BLENDOP_ADD = 1,
    BLENDOP_SUBTRACT = 2,
    BLENDOP_REVSUBTRACT = 3,
    BLENDOP_MIN = 4,
    BLENDOP_MAX = 5
};
enum eCull : UInt { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum eCmpFunc : UInt {
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};
enum eStencilOp : UInt {
    STENCILOP_KEEP = 1,
    STENCILOP_ZERO = 2,
    STENCILOP_REPLACE = 3,
    STENCILOP_INCRSAT = 4,
    STENCILOP_DECRSAT = 5,
    STENCILOP_INVERT = 6,
    STENCILOP_INCR = 7,
    STENCILOP_DECR = 8,
};
enum eMaterialSource : UInt { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };
enum eVertexBlend : UInt {
    VBF_DISABLE = 0,
    VBF_1WEIGHTS = 1,
    VBF_2WEIGHTS = 2,
    VBF_3WEIGHTS = 3,
    VBF_TWEENING = 255,
    VBF_0WEIGHTS = 256,
};

enum eTextureStageState : UInt {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_TEXCOORDINDEX = 11,
    TSS_ADDRESSU = 13,
    TSS_ADDRESSV = 14,
    TSS_BORDERCOLOR = 15,
    TSS_MAGFILTER = 16,
    TSS_MINFILTER = 17,
    TSS_MIPFILTER = 18,
    TSS_MIPMAPLODBIAS = 19,
    TSS_MAXMIPLEVEL = 20,
    TSS_MAXANISOTROPY = 21,
    TSS_ADDRESSW = 25,
};
constexpr UInt kTextureStageStateCount = 32;
constexpr UInt kTextureStageCount = 8;

enum eTextureOp : UInt {
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
    TOP_ADDSIGNED = 8,
    TOP_SUBTRACT = 10,
};
// Texture arguments; the two modifier bits may be or-ed in.
enum eTextureArg : UInt {
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_SELECTMASK = 0xF,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
};
enum eTextureAddress : UInt { TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3, TADDRESS_BORDER = 4 };
enum eTextureFilter : UInt { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3 };

// Transform slots: view, projection, and the world matrices used by vertex
// blending (world(0) is the plain world transform).
enum eTransform : UInt { TS_VIEW = 2, TS_PROJECTION = 3, TS_TEXTURE0 = 16, TS_WORLD = 256 };
constexpr UInt worldMatrix(UInt index) { return TS_WORLD + index; }
constexpr UInt kWorldMatrixCount = 256;
constexpr UInt kTransformCount = TS_WORLD + kWorldMatrixCount;

enum ePrimitiveType : UInt {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

enum eStateBlockType : UInt { SBT_ALL = 1, SBT_PIXELSTATE = 2, SBT_VERTEXSTATE = 3 };

// ---------------------------------------------------------------- vertex formats
// Flexible vertex format bits. A layout lists its parts in this order:
// position (xyz, or xyz plus reciprocal w, or xyz plus blend values), normal,
// point size, diffuse colour, specular colour, texture coordinate sets.
constexpr UInt FVF_XYZ = 0x002;
constexpr UInt FVF_XYZRHW = 0x004;
constexpr UInt FVF_XYZB1 = 0x006;
constexpr UInt FVF_XYZB2 = 0x008;
constexpr UInt FVF_XYZB3 = 0x00A;
constexpr UInt FVF_XYZB4 = 0x00C;
constexpr UInt FVF_XYZB5 = 0x00E;
constexpr UInt FVF_POSITION_MASK = 0x00E;
constexpr UInt FVF_NORMAL = 0x010;
constexpr UInt FVF_PSIZE = 0x020;
constexpr UInt FVF_DIFFUSE = 0x040;
constexpr UInt FVF_SPECULAR = 0x080;
constexpr UInt FVF_TEXCOUNT_MASK = 0xF00;
constexpr UInt FVF_TEXCOUNT_SHIFT = 8;
constexpr UInt FVF_TEX1 = 0x100;
constexpr UInt FVF_LASTBETA_UBYTE4 = 0x1000;

// The renderer's layouts.
constexpr UInt FVF_SPRITE = FVF_XYZ | FVF_DIFFUSE | FVF_TEX1;                               // 0x142, 24 bytes
constexpr UInt FVF_MESH_NORMAL = FVF_XYZ | FVF_NORMAL;                                      // 0x12, 24 bytes
constexpr UInt FVF_MESH_TEX = FVF_XYZ | FVF_TEX1;                                           // 0x102, 20 bytes
constexpr UInt FVF_MESH_NORMAL_TEX = FVF_XYZ | FVF_NORMAL | FVF_TEX1;                       // 0x112, 32 bytes
constexpr UInt FVF_MESH_SKINNED = FVF_XYZB4 | FVF_LASTBETA_UBYTE4 | FVF_NORMAL | FVF_TEX1;  // 0x111C, 48 bytes

// Vertex shader declaration tokens (stream selection, register binding, end).
constexpr UInt VSD_END = 0xFFFFFFFFu;
constexpr UInt vsdStream(UInt stream) { return 0x20000000u | stream; }
enum eVsdType : UInt {
    VSDT_FLOAT1 = 0,
    VSDT_FLOAT2 = 1,
    VSDT_FLOAT3 = 2,
    VSDT_FLOAT4 = 3,
    VSDT_D3DCOLOR = 4,
    VSDT_UBYTE4 = 5,
    VSDT_SHORT2 = 6,
    VSDT_SHORT4 = 7,
};
constexpr UInt vsdReg(UInt reg, UInt type) { return 0x40000000u | (type << 16) | reg; }
constexpr UInt kVertexShaderConstantCount = 96;

// ---------------------------------------------------------------- records
struct sColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};
struct sVector3 {
    float x = 0, y = 0, z = 0;
};

// 4x4, row vectors, translation in the fourth row (m[3][0..2]).
struct sMatrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static sMatrix identity() { return {}; }
    bool operator==(const sMatrix& o) const;
};
sMatrix operator*(const sMatrix& a, const sMatrix& b);

struct sMaterial {
    sColorValue diffuse, ambient, specular, emissive;
    float power = 0;
};

enum eLightType : UInt { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

struct sLight {
    UInt type = LIGHT_DIRECTIONAL;
    sColorValue diffuse, specular, ambient;
    sVector3 position, direction;
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
};

struct sRect {
    Int left = 0, top = 0, right = 0, bottom = 0;
};

struct sDisplayMode {
    UInt width = 0, height = 0, refreshRate = 0;
    UInt format = FMT_X8R8G8B8;
};

struct sPresentParameters {
    UInt backBufferWidth = 0;  // 0: the window's client size
    UInt backBufferHeight = 0;
    UInt backBufferFormat = FMT_X8R8G8B8;
    UInt backBufferCount = 1;
    UInt swapEffect = SWAPEFFECT_DISCARD;
    void* deviceWindow = nullptr;  // the window layer's native handle
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    UInt autoDepthStencilFormat = FMT_D24S8;
    UInt flags = 0;
    UInt fullScreenRefreshRate = 0;
    UInt presentationInterval = PRESENT_INTERVAL_DEFAULT;
};

struct sDeviceCaps {
    UInt maxTextureWidth = 4096;
    UInt maxTextureHeight = 4096;
    // The widest and highest back buffer a window can have.
    UInt maxTargetSize = 16384;
    bool texturePow2Only = false;  // refuses sizes that are not powers of two
    UInt maxActiveLights = 8;
    UInt maxVertexBlendMatrices = 4;
    UInt maxVertexBlendMatrixIndex = 255;
    UInt maxVertexShaderConst = kVertexShaderConstantCount;
    UInt vertexShaderVersion = 0xFFFE0101u;  // vs.1.1
    UInt maxAnisotropy = 16;
};

struct sSurfaceDesc {
    UInt format = FMT_UNKNOWN;
    UInt usage = 0;
    UInt pool = POOL_MANAGED;
    UInt size = 0;  // bytes
    UInt width = 0, height = 0;
};

struct sLockedRect {
    Int pitch = 0;
    void* bits = nullptr;
};

struct sBufferDesc {
    UInt size = 0;  // bytes
    UInt usage = 0;
    UInt pool = POOL_MANAGED;
    UInt fvf = 0;               // vertex buffers
    UInt format = FMT_INDEX16;  // index buffers
};

}  // namespace platform::gfx
