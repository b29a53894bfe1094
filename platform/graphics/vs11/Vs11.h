#pragma once
// vs.1.1 vertex shaders: the binary token stream that shader files hold, its
// translation to GLSL for the OpenGL device, and a small text assembler that
// tests and the demo-data tools use to write such streams.
//
// Token stream (32-bit little-endian words):
//   version   0xFFFE0101 (0xFFFE0100 is accepted too)
//   comment   0x....FFFE with the count of words that follow in bits 16..30
//   end       0x0000FFFF
//   instruction: opcode in bits 0..15, an optional length (count of parameter
//   words) in bits 24..27, then one destination and up to three source
//   parameter words, each with bit 31 set:
//     register index bits 0..10, register type bits 28..30
//       (0 temp r#, 1 input v#, 2 constant c#, 3 address a0,
//        4 rasteriser output: 0 oPos, 1 oFog, 2 oPts,
//        5 colour output oD#, 6 texture-coordinate output oT#)
//     destination: write mask bits 16..19 (x, y, z, w)
//     source: swizzle bits 16..23 (two bits per component, x first),
//             modifier bits 24..27 (0 none, 1 negate),
//             bit 13: constant indexed relative to a0.x
//
// Generated GLSL (#version 120, for a compatibility context):
//   attribute vec4 qv_v0 .. qv_v15   one per input register the shader reads;
//       bind qv_v<i> to location i with glBindAttribLocation before linking
//       (see vs11AttributeName): location 0 then carries the position array,
//       which is what provokes vertices in a compatibility context. The
//       engine's fixed
//       declaration feeds v0 = position (three floats, w = 1),
//       v5 = diffuse colour as (r, g, b, a) in 0..1 (the packed ARGB colour,
//       i.e. GL_BGRA unsigned bytes, normalised), v7 = texture coordinates
//       (two floats). Inputs without an array read the current generic
//       attribute, (0, 0, 0, 1) unless set.
//   uniform vec4 qv_c[96]            constants c0..c95 (c0..c3 hold the
//       transposed view-projection for sprites); a relative read outside
//       0..95 gives (0, 0, 0, 0).
//   outputs: oPos -> gl_Position, oD0 -> gl_FrontColor and gl_BackColor,
//       oD1 -> gl_FrontSecondaryColor and gl_BackSecondaryColor (colours are
//       clamped to 0..1), oT0..oT7 -> gl_TexCoord[0..7], oFog.x ->
//       gl_FogFragCoord, oPts.x -> gl_PointSize (takes effect with
//       GL_VERTEX_PROGRAM_POINT_SIZE enabled).
//   Outputs the shader leaves unwritten: oD0 (1, 1, 1, 1), oD1 (0, 0, 0, 0),
//       oT# (0, 0, 0, 1), oFog 1 (no fog). gl_TexCoord[0] and the written
//       texture coordinates are always assigned.
//   oFog is a fog factor (1 = no fog). GL's fixed fragment stage reads
//       gl_FogFragCoord as a distance: linear fog with start 1 and end 0
//       turns it back into that factor.
//
// Arithmetic follows Direct3D rather than IEEE: rcp and rsq of 0 and log of 0
// give the largest finite float (negated for log), so that a later multiply
// by 0 still gives 0. mov to a0.x rounds down.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr std::uint32_t kVs11Version = 0xFFFE0101u;
constexpr std::uint32_t kVs10Version = 0xFFFE0100u;
constexpr std::uint32_t kVs11End = 0x0000FFFFu;
constexpr int kVs11ConstantCount = 96;
constexpr int kVs11InputCount = 16;
constexpr int kVs11TempCount = 12;
constexpr int kVs11TexCoordCount = 8;

struct sVs11Options {
    // Named in error texts ("Vertex shader 'name': ...").
    std::string name = "vertex shader";
    // Direct3D clip space keeps z in 0..w, GL in -w..w: when set, the shader
    // ends with z := 2z - w so Direct3D projections keep their depth range.
    bool remapDepth = true;
    // Negates the output y (for drawing into a render target read upside
    // down).
    bool flipY = false;
};

// What a translated shader reads, for the device's attribute set-up.
struct sVs11Info {
    std::uint16_t inputsRead = 0;      // bit i: reads v_i
    std::uint32_t outputsWritten = 0;  // see kVs11Out* bits
    bool relativeAddressing = false;   // reads c[a0.x + n]
    int instructionCount = 0;          // counted without nop and comments
};

constexpr std::uint32_t kVs11OutPos = 1u << 0;
constexpr std::uint32_t kVs11OutFog = 1u << 1;
constexpr std::uint32_t kVs11OutPts = 1u << 2;
constexpr std::uint32_t kVs11OutD0 = 1u << 3;
constexpr std::uint32_t kVs11OutD1 = 1u << 4;
constexpr std::uint32_t kVs11OutT0 = 1u << 5;  // oT_i is kVs11OutT0 << i

// Translates a token stream to a GLSL vertex shader. On failure returns false,
// leaves glsl empty and sets error to a text naming the shader and the fault
// (unknown opcode, bad register, missing end token, ...). count is the number
// of 32-bit words available; nothing past it is read.
bool translateVs11(const std::uint32_t* tokens, std::size_t count, std::string& glsl, std::string& error);
bool translateVs11(const std::uint32_t* tokens, std::size_t count, const sVs11Options& options, std::string& glsl,
                   std::string& error, sVs11Info* info = nullptr);

// The same for raw file bytes (little-endian words); a size that is not a
// multiple of 4 fails.
bool translateVs11Bytes(const void* bytes, std::size_t size, const sVs11Options& options, std::string& glsl,
                        std::string& error, sVs11Info* info = nullptr);

// "qv_v3" for input register 3; "qv_c" is the constant array.
std::string vs11AttributeName(int inputRegister);
constexpr const char* kVs11ConstantArray = "qv_c";

// Assembles vs.1.1 text into tokens:
//   vs.1.1
//   dp4 oPos.x, v0, c0        ; or // comments
//   mov oD0, v5
//   mov a0.x, r1.x
//   mov r0, -c[a0.x + 4].yzxw
// Swizzles of one to four components (a shorter one repeats its last
// component), masks as ordered subsets of xyzw (rgba accepted), opcodes and
// registers in any letter case. On failure returns false with
// "line N: ..." in error.
bool assembleVs11(const std::string& text, std::vector<std::uint32_t>& tokens, std::string& error);

}  // namespace platform
