/*
 * Lets writing and reading agree on the bits. The assembler finds an opcode by name and packs
 * words with the shifts; the translator finds it by number and takes words apart with the masks.
 * The enum values are the numbers found in the stream itself, so changing one breaks existing
 * shader files.
 */
#pragma once
// Internal: the token layout and opcode table shared by the translator and the
// assembler.
#include <cstdint>
#include <string_view>

namespace platform::vs11 {

enum eRegType : int {
    kRegTemp = 0,
    kRegInput = 1,
    kRegConst = 2,
    kRegAddr = 3,
    kRegRastOut = 4,
    kRegAttrOut = 5,
    kRegTexOut = 6,
};

// kOutPts must stay the largest value, because the translator refuses a rasteriser index above it.
enum eRastOut : int { kOutPos = 0, kOutFog = 1, kOutPts = 2 };

enum eOpcode : std::uint16_t {
    kOpNop = 0,
    kOpMov = 1,
    kOpAdd = 2,
    kOpSub = 3,
    kOpMad = 4,
    kOpMul = 5,
    kOpRcp = 6,
    kOpRsq = 7,
    kOpDp3 = 8,
    kOpDp4 = 9,
    kOpMin = 10,
    kOpMax = 11,
    kOpSlt = 12,
    kOpSge = 13,
    kOpExp = 14,
    kOpLog = 15,
    kOpLit = 16,
    kOpDst = 17,
    kOpLrp = 18,
    kOpFrc = 19,
    kOpM4x4 = 20,
    kOpM4x3 = 21,
    kOpM3x4 = 22,
    kOpM3x3 = 23,
    kOpM3x2 = 24,
    kOpExpp = 78,
    kOpLogp = 79,
    kOpComment = 0xFFFE,
    kOpEnd = 0xFFFF,
};

struct sOpInfo {
    std::uint16_t opcode;
    const char* name;
    int sources;  // parameters after the destination (nop has no destination)
};

// Names are in lower case because the assembler lowers its text before the lookup. Comment and end
// have no row: the translator handles both before it calls findOp. A new row also needs a case in
// cTranslator::instruction, which fails on opcodes it does not know.
inline constexpr sOpInfo kOps[] = {
    {kOpNop, "nop", 0},   {kOpMov, "mov", 1},   {kOpAdd, "add", 2},   {kOpSub, "sub", 2},   {kOpMad, "mad", 3},
    {kOpMul, "mul", 2},   {kOpRcp, "rcp", 1},   {kOpRsq, "rsq", 1},   {kOpDp3, "dp3", 2},   {kOpDp4, "dp4", 2},
    {kOpMin, "min", 2},   {kOpMax, "max", 2},   {kOpSlt, "slt", 2},   {kOpSge, "sge", 2},   {kOpExp, "exp", 1},
    {kOpLog, "log", 1},   {kOpLit, "lit", 1},   {kOpDst, "dst", 2},   {kOpLrp, "lrp", 3},   {kOpFrc, "frc", 1},
    {kOpM4x4, "m4x4", 2}, {kOpM4x3, "m4x3", 2}, {kOpM3x4, "m3x4", 2}, {kOpM3x3, "m3x3", 2}, {kOpM3x2, "m3x2", 2},
    {kOpExpp, "expp", 1}, {kOpLogp, "logp", 1},
};

inline const sOpInfo* findOp(std::uint16_t opcode) {
    for (const sOpInfo& op : kOps)
        if (op.opcode == opcode) return &op;
    return nullptr;
}

inline const sOpInfo* findOp(std::string_view name) {
    for (const sOpInfo& op : kOps)
        if (name == op.name) return &op;
    return nullptr;
}

// Parameter word fields.
constexpr std::uint32_t kParamBit = 0x80000000u;
constexpr std::uint32_t kRegNumMask = 0x000007FFu;
constexpr std::uint32_t kRelativeBit = 1u << 13;
constexpr int kRegTypeShift = 28;
constexpr std::uint32_t kRegTypeMask = 0x70000000u;
constexpr int kWriteMaskShift = 16;
constexpr std::uint32_t kWriteMaskBits = 0x000F0000u;
constexpr std::uint32_t kDestModBits = 0x0FF00000u;  // saturate, shift: not in vs.1.1
// Starts at the same bit as the write mask; the word's place in the instruction decides which of
// the two it holds.
constexpr int kSwizzleShift = 16;
constexpr std::uint32_t kSwizzleBits = 0x00FF0000u;
constexpr int kSrcModShift = 24;
constexpr std::uint32_t kSrcModBits = 0x0F000000u;
constexpr std::uint32_t kSrcModNegate = 1;
// 0 | 1 << 2 | 2 << 4 | 3 << 6, with x in the lowest bits.
constexpr std::uint32_t kIdentitySwizzle = 0xE4;  // x y z w
// Instruction word fields.
constexpr int kLengthShift = 24;
constexpr std::uint32_t kLengthBits = 0x0F000000u;
constexpr std::uint32_t kCommentSizeMask = 0x7FFF0000u;
constexpr int kCommentSizeShift = 16;

}  // namespace platform::vs11
