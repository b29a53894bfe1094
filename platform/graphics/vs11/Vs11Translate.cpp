/*
 * Translates a token stream to GLSL in one pass. translateVs11Bytes builds words and calls
 * translateVs11, which makes a cTranslator for that call and turns a thrown sFail into a false
 * return. run() walks the instructions: readDest and readSource check and unpack the parameters,
 * then instruction() appends at most one GLSL statement to m_body. On the way these methods note
 * the inputs, outputs and address register in use. That is why run() writes the declarations after
 * the walk and then places the body between them and the copies to the gl_ variables.
 */
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/graphics/vs11/Vs11.h"
#include "platform/graphics/vs11/Vs11Tokens.h"

namespace platform {

using namespace vs11;

namespace {

// An unpacked parameter word. readDest fills mask, and readSource fills swizzle, negate and
// relative; what the other one fills keeps its default.
struct sParam {
    int type = 0;
    int index = 0;
    std::uint32_t mask = 0xF;                // destination
    std::uint8_t swizzle[4] = {0, 1, 2, 3};  // source
    bool negate = false;
    bool relative = false;
};

struct sFail {
    std::string text;
};

constexpr char kComp[] = "xyzw";

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Keeps only characters that cannot end or disturb a GLSL comment.
std::string commentSafe(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '.' || c == '_' || c == '-' || c == '/';
        out += ok ? c : '?';
    }
    return out;
}

// Serves one run: m_body and the flags gather as it goes and are not reset. Tokens and options are
// held by pointer and reference, so both must outlive the object.
class cTranslator {
public:
    cTranslator(const std::uint32_t* tokens, std::size_t count, const sVs11Options& options)
        : m_tokens(tokens), m_count(count), m_options(options) {}

    std::string run(sVs11Info& info);

private:
    [[noreturn]] void fail(const std::string& what, std::size_t at) const {
        throw sFail{"Vertex shader '" + m_options.name + "': " + what + " at word " + std::to_string(at)};
    }

    sParam readDest(std::size_t at, std::uint16_t opcode);
    sParam readSource(std::size_t at);
    std::string regName(const sParam& p, int offset, std::size_t at);
    std::string source(const sParam& p, int offset, std::size_t at);
    std::string scalar(const sParam& p, std::size_t at);
    void instruction(std::uint16_t opcode, const sParam& d, const sParam* s, std::size_t at);

    const std::uint32_t* m_tokens;
    std::size_t m_count;
    const sVs11Options& m_options;

    std::ostringstream m_body;
    // Bit i stands for v_i. It is set in regName rather than readSource, so that the further rows
    // of a matrix macro are counted too.
    std::uint16_t m_inputs = 0;
    std::uint32_t m_outputs = 0;
    // Set by a relative read as well as by a write to a0, so qv_a0 is declared, with value 0, even
    // in a shader that reads it without writing it.
    bool m_usesA0 = false;
    bool m_relative = false;
    int m_instructions = 0;
};

// Expects at to lie within the stream; run() checks the whole parameter count before the first
// read. Besides unpacking, this marks the output as written, which later decides which oT
// variables are declared and whether gl_PointSize is set.
sParam cTranslator::readDest(std::size_t at, std::uint16_t opcode) {
    const std::uint32_t t = m_tokens[at];
    if (!(t & kParamBit)) fail("missing destination parameter", at);
    sParam p;
    p.type = static_cast<int>((t & kRegTypeMask) >> kRegTypeShift);
    p.index = static_cast<int>(t & kRegNumMask);
    p.mask = (t & kWriteMaskBits) >> kWriteMaskShift;
    // Together with the fields read above, these masks cover the whole word, so a set bit is
    // either understood or refused.
    if (t & (kDestModBits | kRelativeBit | 0x0000F800u)) fail("unsupported destination bits " + hex(t), at);
    if (p.mask == 0) fail("empty write mask", at);
    switch (p.type) {
        case kRegTemp:
            if (p.index >= kVs11TempCount) fail("temporary register r" + std::to_string(p.index) + " out of range", at);
            break;
        case kRegAddr:
            if (p.index != 0) fail("address register a" + std::to_string(p.index) + " out of range", at);
            if (opcode != kOpMov) fail("a0 written by another instruction than mov", at);
            if (p.mask != 1) fail("a0 written with a mask other than .x", at);
            m_usesA0 = true;
            break;
        case kRegRastOut:
            if (p.index > kOutPts) fail("rasteriser output " + std::to_string(p.index) + " out of range", at);
            m_outputs |= p.index == kOutPos ? kVs11OutPos : p.index == kOutFog ? kVs11OutFog : kVs11OutPts;
            break;
        case kRegAttrOut:
            if (p.index > 1) fail("colour output oD" + std::to_string(p.index) + " out of range", at);
            m_outputs |= p.index == 0 ? kVs11OutD0 : kVs11OutD1;
            break;
        case kRegTexOut:
            if (p.index >= kVs11TexCoordCount)
                fail("texture output oT" + std::to_string(p.index) + " out of range", at);
            m_outputs |= kVs11OutT0 << p.index;
            break;
        default: fail("register type " + std::to_string(p.type) + " cannot be written", at);
    }
    return p;
}

sParam cTranslator::readSource(std::size_t at) {
    const std::uint32_t t = m_tokens[at];
    if (!(t & kParamBit)) fail("missing source parameter", at);
    sParam p;
    p.type = static_cast<int>((t & kRegTypeMask) >> kRegTypeShift);
    p.index = static_cast<int>(t & kRegNumMask);
    const std::uint32_t swz = (t & kSwizzleBits) >> kSwizzleShift;
    // 0xC9 unpacks to 1, 2, 0, 3, which is .yzxw.
    for (int i = 0; i < 4; ++i) p.swizzle[i] = static_cast<std::uint8_t>((swz >> (2 * i)) & 3);
    const std::uint32_t mod = (t & kSrcModBits) >> kSrcModShift;
    if (mod > kSrcModNegate) fail("unsupported source modifier " + std::to_string(mod), at);
    p.negate = mod == kSrcModNegate;
    p.relative = (t & kRelativeBit) != 0;
    // 0xD800 is bits 11 to 15 without bit 13, the relative bit, which a source may carry.
    if (t & 0x0000D800u) fail("unsupported source bits " + hex(t), at);
    switch (p.type) {
        case kRegTemp:
            if (p.index >= kVs11TempCount) fail("temporary register r" + std::to_string(p.index) + " out of range", at);
            break;
        case kRegInput:
            if (p.index >= kVs11InputCount) fail("input register v" + std::to_string(p.index) + " out of range", at);
            break;
        case kRegConst:
            // The base index must be in range for a relative read too; the sum with a0 is tested
            // in the generated qv_rel.
            if (p.index >= kVs11ConstantCount)
                fail("constant register c" + std::to_string(p.index) + " out of range", at);
            break;
        default: fail("register type " + std::to_string(p.type) + " cannot be read", at);
    }
    if (p.relative) {
        if (p.type != kRegConst) fail("relative addressing of a register other than a constant", at);
        m_relative = true;
        m_usesA0 = true;
    }
    return p;
}

// The register, offset rows further for the matrix macros.
std::string cTranslator::regName(const sParam& p, int offset, std::size_t at) {
    // offset is the row number, and 0 outside the matrix macros. readSource has checked the first
    // row alone, so m4x4 with c94 passes there and fails here at its third row, c96.
    const int i = p.index + offset;
    switch (p.type) {
        case kRegTemp:
            if (i >= kVs11TempCount) fail("matrix rows past r" + std::to_string(kVs11TempCount - 1), at);
            return "r" + std::to_string(i);
        case kRegInput:
            if (i >= kVs11InputCount) fail("matrix rows past v" + std::to_string(kVs11InputCount - 1), at);
            m_inputs |= static_cast<std::uint16_t>(1u << i);
            return vs11AttributeName(i);
        default:  // constant
            if (p.relative) return "qv_rel(qv_a0 + " + std::to_string(i) + ")";
            if (i >= kVs11ConstantCount) fail("matrix rows past c" + std::to_string(kVs11ConstantCount - 1), at);
            return std::string(kVs11ConstantArray) + "[" + std::to_string(i) + "]";
    }
}

std::string cTranslator::source(const sParam& p, int offset, std::size_t at) {
    std::string s = regName(p, offset, at);
    if (!(p.swizzle[0] == 0 && p.swizzle[1] == 1 && p.swizzle[2] == 2 && p.swizzle[3] == 3)) {
        s += '.';
        for (int i = 0; i < 4; ++i) s += kComp[p.swizzle[i]];
    }
    // The parentheses keep a negated operand one unit when instruction() adds .xyz or puts an
    // operator beside it.
    return p.negate ? "(-" + s + ")" : s;
}

// Scalar instructions read the w component of the swizzled source (the only
// one when the swizzle replicates).
std::string cTranslator::scalar(const sParam& p, std::size_t at) {
    // The assembler repeats the last letter of a short swizzle, so after .x the w position selects
    // x as well. Without a swizzle the register's own w is read.
    std::string s = regName(p, 0, at) + "." + kComp[p.swizzle[3]];
    return p.negate ? "(-" + s + ")" : s;
}

// a0 does not get here: readDest lets mov alone write it, and that case returns before it needs a
// name. What is left for the default is a texture output.
std::string destName(const sParam& d) {
    switch (d.type) {
        case kRegTemp: return "r" + std::to_string(d.index);
        case kRegRastOut: return d.index == kOutPos ? "qv_oPos" : d.index == kOutFog ? "qv_oFog" : "qv_oPts";
        case kRegAttrOut: return "qv_oD" + std::to_string(d.index);
        default: return "qv_oT" + std::to_string(d.index);
    }
}

std::string maskSuffix(std::uint32_t mask) {
    if (mask == 0xF) return "";
    std::string s = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) s += kComp[i];
    return s;
}

// Builds the right-hand side as text and ends in one assignment such as r0.xz = (e).xz, so each
// masked component takes the same component of the result. GLSL evaluates the right-hand side
// before it stores, so a register can be both source and destination, even across the rows of a
// matrix macro.
void cTranslator::instruction(std::uint16_t opcode, const sParam& d, const sParam* s, std::size_t at) {
    auto src = [&](int i) { return source(s[i], 0, at); };
    std::string e;  // a vec4 expression
    switch (opcode) {
        case kOpMov:
            if (d.type == kRegAddr) {
                // vs.1.1 converts to the address register by rounding down.
                const std::string v = regName(s[0], 0, at) + "." + kComp[s[0].swizzle[0]];
                // floor comes before int(), which cuts towards zero: -0.5 must give -1, not 0. The
                // minus sign is inside floor, so a negated 1.5 gives -2. The clamp keeps the value
                // within int range without changing what is read: constant rows reach at most 95 +
                // 3 = 98, so both 1024 + 0 and -1024 + 98 lie outside the array.
                m_body << "    qv_a0 = int(clamp(floor(" << (s[0].negate ? "-" : "") << v << "), -1024.0, 1024.0));\n";
                return;
            }
            e = src(0);
            break;
        case kOpAdd: e = src(0) + " + " + src(1); break;
        case kOpSub: e = src(0) + " - " + src(1); break;
        case kOpMad: e = src(0) + " * " + src(1) + " + " + src(2); break;
        case kOpMul: e = src(0) + " * " + src(1); break;
        case kOpRcp: e = "vec4(qv_rcp(" + scalar(s[0], at) + "))"; break;
        case kOpRsq: e = "vec4(qv_rsq(" + scalar(s[0], at) + "))"; break;
        // The added .xyz applies after the operand's own swizzle: .yzxw.xyz reads y, z and x.
        case kOpDp3: e = "vec4(dot(" + src(0) + ".xyz, " + src(1) + ".xyz))"; break;
        case kOpDp4: e = "vec4(dot(" + src(0) + ", " + src(1) + "))"; break;
        case kOpMin: e = "min(" + src(0) + ", " + src(1) + ")"; break;
        case kOpMax: e = "max(" + src(0) + ", " + src(1) + ")"; break;
        case kOpSlt: e = "vec4(lessThan(" + src(0) + ", " + src(1) + "))"; break;
        case kOpSge: e = "vec4(greaterThanEqual(" + src(0) + ", " + src(1) + "))"; break;
        case kOpExp: e = "vec4(exp2(" + scalar(s[0], at) + "))"; break;
        case kOpLog: e = "vec4(qv_log(" + scalar(s[0], at) + "))"; break;
        case kOpExpp: e = "qv_expp(" + scalar(s[0], at) + ")"; break;
        case kOpLogp: e = "qv_logp(" + scalar(s[0], at) + ")"; break;
        case kOpLit: e = "qv_lit(" + src(0) + ")"; break;
        case kOpDst: {
            const std::string a = src(0), b = src(1);
            e = "vec4(1.0, " + a + ".y * " + b + ".y, " + a + ".z, " + b + ".w)";
            break;
        }
        case kOpLrp: {
            const std::string a = src(0);
            // With a = 0.25 and the other operands 8 and 4 this gives 2 + 3 = 5.
            e = a + " * " + src(1) + " + (vec4(1.0) - " + a + ") * " + src(2);
            break;
        }
        case kOpFrc: e = "fract(" + src(0) + ")"; break;
        case kOpM4x4:
        case kOpM4x3:
        case kOpM3x4:
        case kOpM3x3:
        case kOpM3x2: {
            // The first digit of the name is the width of each dot product and the second is the
            // number of rows: m3x4 makes four products of three components.
            const bool four = opcode == kOpM4x4 || opcode == kOpM4x3;
            const int rows = opcode == kOpM4x4 || opcode == kOpM3x4 ? 4 : opcode == kOpM3x2 ? 2 : 3;
            const std::string v = src(0);
            e = "vec4(";
            for (int r = 0; r < 4; ++r) {
                if (r) e += ", ";
                if (r >= rows) {
                    e += "0.0";  // not written: the mask below leaves it out
                    continue;
                }
                // Rows are consecutive registers from the second source on, and its swizzle and
                // sign apply to each: m4x4 with c0 reads c0 to c3.
                const std::string row = source(s[1], r, at);
                e += "dot(";
                e += v;
                e += four ? ", " : ".xyz, ";
                e += row;
                e += four ? ")" : ".xyz)";
            }
            e += ")";
            const std::uint32_t rowMask = (1u << rows) - 1;
            // A component without a row keeps its old value: m3x2 to r0.xyw has the mask 11 & 3 =
            // 3, so .xy is written. If the mask was .w alone, no statement is needed.
            const std::uint32_t mask = d.mask & rowMask;
            if (!mask) return;
            const std::string m = maskSuffix(mask);
            m_body << "    " << destName(d) << m << " = (" << e << ")" << (m.empty() ? "" : m) << ";\n";
            return;
        }
        default: fail("unknown opcode " + std::to_string(opcode), at);
    }
    const std::string m = maskSuffix(d.mask);
    m_body << "    " << destName(d) << m << " = (" << e << ")" << m << ";\n";
}

// instruction() calls these by name, so a rename must be made in both places. qv_expp(2.5) gives
// 4, 0.5, about 5.66 and 1. qv_logp splits |x| into a power of two and a mantissa: 10 gives p = 3
// and m = 10 / 8 = 1.25. Its two corrections absorb rounding in log2: for 8, a result just below 3
// gives p = 2 and m = 2, which become 3 and 1. qv_lit tests s.y before pow, because GLSL leaves
// pow undefined for a negative base.
const char* kHelpers =
    "const float QV_MAX = 3.40282347e38;\n"
    "float qv_rcp(float x) { return x == 1.0 ? 1.0 : (x == 0.0 ? QV_MAX : 1.0 / x); }\n"
    "float qv_rsq(float x) { float a = abs(x); return a == 1.0 ? 1.0 : (a == 0.0 ? QV_MAX : "
    "inversesqrt(a)); }\n"
    "float qv_log(float x) { float a = abs(x); return a == 0.0 ? -QV_MAX : log2(a); }\n"
    "vec4 qv_expp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n"
    "vec4 qv_logp(float x) {\n"
    "    float a = abs(x);\n"
    "    if (a == 0.0) return vec4(-QV_MAX, 1.0, -QV_MAX, 1.0);\n"
    "    float l = log2(a);\n"
    "    float p = floor(l);\n"
    "    float m = a / exp2(p);\n"
    "    if (m >= 2.0) { p += 1.0; m *= 0.5; }\n"
    "    if (m < 1.0) { p -= 1.0; m *= 2.0; }\n"
    "    return vec4(p, m, l, 1.0);\n"
    "}\n"
    "vec4 qv_lit(vec4 s) {\n"
    "    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "    float p = clamp(s.w, -127.9961, 127.9961);\n"
    "    if (s.x > 0.0) {\n"
    "        d.y = s.x;\n"
    "        if (s.y > 0.0) d.z = pow(s.y, p);\n"
    "    }\n"
    "    return d;\n"
    "}\n";

std::string cTranslator::run(sVs11Info& info) {
    if (!m_tokens || m_count == 0) fail("no version token", 0);
    if (m_tokens[0] != kVs11Version && m_tokens[0] != kVs10Version)
        fail("version token " + hex(m_tokens[0]) + " is not vs.1.1", 0);
    std::size_t at = 1;
    bool ended = false;
    while (at < m_count) {
        const std::size_t start = at;
        const std::uint32_t t = m_tokens[at++];
        const std::uint16_t opcode = static_cast<std::uint16_t>(t & 0xFFFF);
        // The end token is compared as a whole word, before the table lookup; words after it are
        // not looked at.
        if (t == kVs11End) {
            ended = true;
            break;
        }
        if (opcode == kOpComment) {
            const std::size_t words = (t & kCommentSizeMask) >> kCommentSizeShift;
            if (t & kParamBit) fail("bad comment token " + hex(t), start);
            // at is no larger than m_count here, so the subtraction cannot wrap. The skipped words
            // may hold any value, even one equal to the end token.
            if (words > m_count - at) fail("comment runs past the end", start);
            at += words;
            continue;
        }
        if (t & kParamBit) fail("parameter token " + hex(t) + " where an instruction was expected", start);
        const sOpInfo* op = findOp(opcode);
        if (!op) fail("unknown opcode " + std::to_string(opcode), start);
        const std::size_t params = op->opcode == kOpNop ? 0 : static_cast<std::size_t>(op->sources) + 1;
        const std::size_t length = (t & kLengthBits) >> kLengthShift;
        // The count includes the destination, so mad has 1 + 3 = 4. Zero means no length was
        // given, as in the assembler's streams.
        if (length != 0 && length != params) fail(std::string("wrong length for ") + op->name, start);
        if (t & ~(0xFFFFu | kLengthBits)) fail("unsupported instruction bits " + hex(t), start);
        if (params > m_count - at) fail(std::string("parameters of ") + op->name + " run past the end", start);
        if (op->opcode == kOpNop) continue;
        const sParam d = readDest(at++, opcode);
        sParam s[3];
        for (int i = 0; i < op->sources; ++i) s[i] = readSource(at++);
        ++m_instructions;
        instruction(opcode, d, s, start);
    }
    // A stream that stops without the end token is refused even when its last instruction is
    // complete.
    if (!ended) fail("no end token", at);

    std::ostringstream out;
    out << "#version 120\n// " << commentSafe(m_options.name) << " (vs.1.1)\n";
    // Inputs are collected as sources are named, so the declarations go
    // after the body was built.
    for (int i = 0; i < kVs11InputCount; ++i)
        if (m_inputs & (1u << i)) out << "attribute vec4 " << vs11AttributeName(i) << ";\n";
    out << "uniform vec4 " << kVs11ConstantArray << "[" << kVs11ConstantCount << "];\n";
    if (m_relative)
        out << "vec4 qv_rel(int i) { return (i >= 0 && i < " << kVs11ConstantCount << ") ? " << kVs11ConstantArray
            << "[i] : vec4(0.0); }\n";
    out << kHelpers;
    out << "void main() {\n";
    // Temporaries start at zero, so a read before the first write has a defined value.
    for (int i = 0; i < kVs11TempCount; ++i) out << "    vec4 r" << i << " = vec4(0.0);\n";
    if (m_usesA0) out << "    int qv_a0 = 0;\n";
    out << "    vec4 qv_oPos = vec4(0.0, 0.0, 0.0, 1.0);\n"
           "    vec4 qv_oD0 = vec4(1.0);\n"
           "    vec4 qv_oD1 = vec4(0.0);\n"
           "    vec4 qv_oFog = vec4(1.0);\n"
           "    vec4 qv_oPts = vec4(1.0);\n";
    // Must use the same test as the copies to gl_TexCoord below, or those would name a variable
    // that is not declared.
    for (int i = 0; i < kVs11TexCoordCount; ++i)
        if (i == 0 || (m_outputs & (kVs11OutT0 << i))) out << "    vec4 qv_oT" << i << " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    out << m_body.str();
    out << "    gl_Position = qv_oPos;\n";
    // With w = 4, z = 0 becomes -4 and z = 4 stays 4, the two ends of GL's range.
    if (m_options.remapDepth) out << "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    if (m_options.flipY) out << "    gl_Position.y = -gl_Position.y;\n";
    out << "    gl_FrontColor = clamp(qv_oD0, 0.0, 1.0);\n"
           "    gl_BackColor = gl_FrontColor;\n"
           "    gl_FrontSecondaryColor = clamp(qv_oD1, 0.0, 1.0);\n"
           "    gl_BackSecondaryColor = gl_FrontSecondaryColor;\n"
           "    gl_FogFragCoord = qv_oFog.x;\n";
    if (m_outputs & kVs11OutPts) out << "    gl_PointSize = qv_oPts.x;\n";
    for (int i = 0; i < kVs11TexCoordCount; ++i)
        if (i == 0 || (m_outputs & (kVs11OutT0 << i))) out << "    gl_TexCoord[" << i << "] = qv_oT" << i << ";\n";
    out << "}\n";

    info.inputsRead = m_inputs;
    info.outputsWritten = m_outputs;
    info.relativeAddressing = m_relative;
    info.instructionCount = m_instructions;
    return out.str();
}

}  // namespace

std::string vs11AttributeName(int inputRegister) { return "qv_v" + std::to_string(inputRegister); }

bool translateVs11(const std::uint32_t* tokens, std::size_t count, std::string& glsl, std::string& error) {
    // The temporary options live until the call returns, which is long enough for the reference
    // the translator keeps.
    return translateVs11(tokens, count, sVs11Options{}, glsl, error, nullptr);
}

bool translateVs11(const std::uint32_t* tokens, std::size_t count, const sVs11Options& options, std::string& glsl,
                   std::string& error, sVs11Info* info) {
    glsl.clear();
    error.clear();
    try {
        sVs11Info local;
        cTranslator t(tokens, count, options);
        glsl = t.run(local);
        // Copied after run() has returned, so a failed call leaves the caller's info as it was.
        if (info) *info = local;
        return true;
    } catch (const sFail& f) {
        glsl.clear();
        error = f.text;
        return false;
    }
}

bool translateVs11Bytes(const void* bytes, std::size_t size, const sVs11Options& options, std::string& glsl,
                        std::string& error, sVs11Info* info) {
    // A null pointer with a non-zero size stops here as well. Size 0 passes, with or without a
    // pointer, and then fails in run() for want of a version token.
    if (size % 4 != 0 || (!bytes && size)) {
        glsl.clear();
        error = "Vertex shader '" + options.name + "': size " + std::to_string(size) +
                " is not a whole number of words";
        return false;
    }
    std::vector<std::uint32_t> words(size / 4);
    const auto* b = static_cast<const unsigned char*>(bytes);
    // Words are built byte by byte, so neither the alignment of the buffer nor the byte order of
    // the host matters: 01 01 FE FF gives 0xFFFE0101.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint32_t>(b[4 * i]) | static_cast<std::uint32_t>(b[4 * i + 1]) << 8 |
                   static_cast<std::uint32_t>(b[4 * i + 2]) << 16 | static_cast<std::uint32_t>(b[4 * i + 3]) << 24;
    return translateVs11(words.data(), words.size(), options, glsl, error, info);
}

}  // namespace platform
