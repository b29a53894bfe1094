/*
 * Checks the vs.1.1 assembler and the translator to GLSL, first as text and tokens and then by
 * running the result on GL. The assembler tests compare exact words; the translator tests feed
 * hand-made token streams and look for the reason in the error text. The GL tests assemble a short
 * body, translate it, draw one point and read back its colour, which is compared with the
 * reference interpreter, with fixed numbers, or with both. The last test draws a quad with and
 * without a shader and compares the two pictures. The GL tests share the harness singleton and one
 * fixed set of constants and inputs.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "GlHarness.h"
#include "Vs11Reference.h"
#include "platform/graphics/vs11/Vs11.h"
#include "support/OwnDisplay.h"
#include "support/Unavailable.h"

using platform::assembleVs11;
using platform::translateVs11;
using vs11test::cGlHarness;
using vs11test::Vec4;

namespace {

// Uses EXPECT because the ASSERT macros need a function returning void. After a failure the caller
// goes on with whatever tokens the assembler left, so the message printed here is the first one to
// read.
std::vector<std::uint32_t> assemble(const std::string& text) {
    std::vector<std::uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(assembleVs11(text, tokens, error)) << error << "\n" << text;
    return tokens;
}

// Same pattern as assemble(): a refusal is recorded as a failure and the possibly empty GLSL is
// still returned.
std::string translate(const std::vector<std::uint32_t>& tokens, const std::string& name = "test") {
    std::string glsl, error;
    platform::sVs11Options o;
    o.name = name;
    EXPECT_TRUE(translateVs11(tokens.data(), tokens.size(), o, glsl, error)) << error;
    return glsl;
}

// ---------------------------------------------------------------------------
// Assembler

TEST(Vs11Assembler, EncodesRegistersMasksSwizzlesAndModifiers) {
    struct sCase {
        const char* line;
        std::vector<std::uint32_t> words;
    };
    // The words can be checked by hand. In 0x90E40000 the type is 1 (bits 28 to 30) and the
    // swizzle 0xE4 is xyzw unchanged. A short swizzle repeats its last letter: v15.xy becomes
    // 0x54, which is x, y, y, y. c[a0.x + 7] is index 7 with bit 13 set, 0x2007, and a minus puts
    // 1 in bits 24 to 27.
    const sCase cases[] = {
        {"mov r0, v0", {0x00000001, 0x800F0000, 0x90E40000}},
        {"dp4 oPos.x, v0, c0", {0x00000009, 0xC0010000, 0x90E40000, 0xA0E40000}},
        {"mov oD1.xz, -c95.yzxw", {0x00000001, 0xD0050001, 0xA1C9005F}},
        {"mov oT7.w, r11.x", {0x00000001, 0xE0080007, 0x8000000B}},
        {"mov oFog, v15.xy", {0x00000001, 0xC00F0001, 0x9054000F}},
        {"mov oPts.x, v1.g", {0x00000001, 0xC0010002, 0x90550001}},
        {"mov a0.x, r1.x", {0x00000001, 0xB0010000, 0x80000001}},
        {"mov r2, c[a0.x + 7]", {0x00000001, 0x800F0002, 0xA0E42007}},
        {"mov r2, c[3 + a0.x].w", {0x00000001, 0x800F0002, 0xA0FF2003}},
        {"mov r2, c[a0.x]", {0x00000001, 0x800F0002, 0xA0E42000}},
        {"MAD R1.RGB, V2, C4, -R3", {0x00000004, 0x80070001, 0x90E40002, 0xA0E40004, 0x81E40003}},
        {"nop", {0x00000000}},
        {"expp r0, v0.w", {0x0000004E, 0x800F0000, 0x90FF0000}},
        {"logp r0, v0.w", {0x0000004F, 0x800F0000, 0x90FF0000}},
    };
    for (const sCase& c : cases) {
        std::vector<std::uint32_t> want{platform::kVs11Version};
        // The table holds just the instruction's own words; version and end token are added here,
        // so a stray extra word would also fail the comparison.
        want.insert(want.end(), c.words.begin(), c.words.end());
        want.push_back(platform::kVs11End);
        EXPECT_EQ(assemble(std::string("vs.1.1\n") + c.line + "\n"), want) << c.line;
    }
}

TEST(Vs11Assembler, SkipsCommentsAndBlankLinesAndAcceptsVs10) {
    // Mixes both comment styles, blank lines and leading spaces. The vs.1.0 header must keep its
    // own version word and not be raised to 1.1.
    const auto t = assemble("; header\n\n  vs.1.0 // version\n mov r0, v0 ; copy\n// end\n");
    EXPECT_EQ(t, (std::vector<std::uint32_t>{platform::kVs10Version, 1, 0x800F0000, 0x90E40000, platform::kVs11End}));
}

TEST(Vs11Assembler, RejectsBadText) {
    struct sCase {
        const char* text;
        const char* line;  // expected "line N"
    };
    const sCase cases[] = {
        {"mov r0, v0\n", "line 1"},                    // no version
        {"", "line 1"},                                // nothing at all
        {"vs.2.0\n", "line 1"},                        // wrong version
        {"vs.1.1\nfoo r0, v0\n", "line 2"},            // unknown instruction
        {"vs.1.1\nmov r0\n", "line 2"},                // missing operand
        {"vs.1.1\nmov r0, v0, v1\n", "line 2"},        // extra operand
        {"vs.1.1\nmov r0.yx, v0\n", "line 2"},         // mask out of order
        {"vs.1.1\nmov r0.q, v0\n", "line 2"},          // bad mask letter
        {"vs.1.1\nmov r0, v0.xyzwx\n", "line 2"},      // swizzle too long
        {"vs.1.1\nmov r0, q0\n", "line 2"},            // bad register
        {"vs.1.1\nmov c[a0.x], v0\n", "line 2"},       // relative destination
        {"vs.1.1\nmov r0, c[a0.y]\n", "line 2"},       // only a0.x indexes
        {"vs.1.1\nmov r0, c99999\n", "line 2"},        // does not fit the token
        {"vs.1.1\n\nmov r0, c[a0.x + ]\n", "line 3"},  // missing offset
    };
    for (const sCase& c : cases) {
        // Filled beforehand so that the final check proves a failed assembly empties the vector
        // and does not merely leave it untouched.
        std::vector<std::uint32_t> tokens{1, 2, 3};
        std::string error;
        EXPECT_FALSE(assembleVs11(c.text, tokens, error)) << c.text;
        EXPECT_NE(error.find(c.line), std::string::npos) << c.text << " -> " << error;
        EXPECT_TRUE(tokens.empty());
    }
}

// ---------------------------------------------------------------------------
// Translator: refusals

TEST(Vs11Translator, RefusesMalformedStreamsNamingTheShader) {
    // Each stream breaks one rule and is otherwise kept short. The expected text is a fragment of
    // the message, so wording around it may change but the named register or reason may not.
    const std::uint32_t V = platform::kVs11Version, E = platform::kVs11End;
    struct sCase {
        const char* what;
        std::vector<std::uint32_t> tokens;
        const char* expect;
    };
    // Some cases depend on arithmetic. The comment 0x0005FFFE claims five words where two follow.
    // 0x03000001 states a length of 3 for a mov that takes two parameters. m4x4 from c93 (0x5D)
    // needs c93 to c96, one past the last constant, and m3x3 from v14 needs v14 to v16. A stray
    // parameter is recognised by its set top bit.
    const sCase cases[] = {
        {"empty", {}, "no version"},
        {"pixel shader version", {0xFFFF0101, E}, "version"},
        {"vs.2.0", {0xFFFE0200, E}, "version"},
        {"no end", {V, 1, 0x800F0000, 0x90E40000}, "no end"},
        {"def is not vs.1.1", {V, 0x51, 0xA00F0000, 0, 0, 0, 0, E}, "unknown opcode 81"},
        {"opcode 25", {V, 25, 0x800F0000, 0x90E40000, E}, "unknown opcode 25"},
        {"comment past end", {V, 0x0005FFFE, 1, 2}, "comment"},
        {"params past end", {V, 4, 0x800F0000, 0x90E40000}, "past the end"},
        {"stray parameter", {V, 0x800F0000, E}, "parameter token"},
        {"wrong length", {V, 0x03000001, 0x800F0000, 0x90E40000, E}, "length"},
        {"coissue bit", {V, 0x40000001, 0x800F0000, 0x90E40000, E}, "instruction bits"},
        {"missing source", {V, 1, 0x800F0000, 0x0000FFFF, E}, "missing source"},
        {"write input", {V, 1, 0x900F0000, 0x90E40000, E}, "cannot be written"},
        {"write constant", {V, 1, 0xA00F0000, 0x90E40000, E}, "cannot be written"},
        {"r12", {V, 1, 0x800F000C, 0x90E40000, E}, "r12"},
        {"read r12", {V, 1, 0x800F0000, 0x80E4000C, E}, "r12"},
        {"v16", {V, 1, 0x800F0000, 0x90E40010, E}, "v16"},
        {"c96", {V, 1, 0x800F0000, 0xA0E40060, E}, "c96"},
        {"oD2", {V, 1, 0xD00F0002, 0x90E40000, E}, "oD2"},
        {"oT8", {V, 1, 0xE00F0008, 0x90E40000, E}, "oT8"},
        {"rastout 3", {V, 1, 0xC00F0003, 0x90E40000, E}, "out of range"},
        {"read output", {V, 1, 0x800F0000, 0xC0E40000, E}, "cannot be read"},
        {"read a0", {V, 1, 0x800F0000, 0xB0E40000, E}, "cannot be read"},
        {"relative temp", {V, 1, 0x800F0000, 0x80E42000, E}, "relative"},
        {"abs modifier", {V, 1, 0x800F0000, 0x9BE40000, E}, "modifier"},
        {"saturate", {V, 1, 0x801F0000, 0x90E40000, E}, "destination bits"},
        {"empty mask", {V, 1, 0x80000000, 0x90E40000, E}, "empty write mask"},
        {"a0 by add", {V, 2, 0xB0010000, 0x90E40000, 0x90E40000, E}, "a0"},
        {"a0.xy", {V, 1, 0xB0030000, 0x90E40000, E}, "a0"},
        {"a1", {V, 1, 0xB0010001, 0x90E40000, E}, "a1"},
        {"matrix rows past c95", {V, 20, 0x800F0000, 0x90E40000, 0xA0E4005D, E}, "matrix rows"},
        {"matrix rows past v15", {V, 23, 0x80070000, 0x80E40000, 0x90E4000E, E}, "matrix rows"},
    };
    for (const sCase& c : cases) {
        // Starts with text in it, so the emptiness check below shows that a refusal clears old
        // output.
        std::string glsl = "old", error;
        platform::sVs11Options o;
        o.name = "data/shaders/wave.vsh";
        EXPECT_FALSE(translateVs11(c.tokens.data(), c.tokens.size(), o, glsl, error)) << c.what;
        EXPECT_TRUE(glsl.empty()) << c.what;
        EXPECT_NE(error.find("Vertex shader 'data/shaders/wave.vsh'"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Vs11Translator, ReadsNothingPastTheGivenCount) {
    // The end token lies just past the count: the stream counts as unended.
    const std::vector<std::uint32_t> t = assemble("vs.1.1\nmov oPos, v0\n");
    std::string glsl, error;
    // The stream has five words: version, mov, destination, source and end. Leaving out the last
    // one gives a complete mov with no end.
    EXPECT_FALSE(translateVs11(t.data(), t.size() - 1, glsl, error));
    EXPECT_NE(error.find("no end"), std::string::npos) << error;
    // Three words stop after the destination, so this time the source is what is missing. That
    // must be reported as a parameter problem, not as a missing end.
    EXPECT_FALSE(translateVs11(t.data(), 3, glsl, error));
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
}

TEST(Vs11Translator, TranslatesFileBytesAndRefusesPartialWords) {
    const std::vector<std::uint32_t> t = assemble("vs.1.1\nmov oPos, v0\nmov oT3, v7\n");
    std::vector<unsigned char> bytes;
    // Writes each word lowest byte first, the order in which the byte version of the translator
    // has to put them together again.
    for (std::uint32_t w : t)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(w >> (8 * i)));
    std::string glsl, error;
    platform::sVs11Info info;
    ASSERT_TRUE(platform::translateVs11Bytes(bytes.data(), bytes.size(), {}, glsl, error, &info)) << error;
    // One bit per register: reading v0 and v7 gives bits 0 and 7. Texture outputs follow the same
    // scheme, so oT3 is the oT0 flag shifted by three.
    EXPECT_EQ(info.inputsRead, (1u << 0) | (1u << 7));
    EXPECT_EQ(info.outputsWritten, platform::kVs11OutPos | (platform::kVs11OutT0 << 3));
    EXPECT_EQ(info.instructionCount, 2);
    EXPECT_FALSE(info.relativeAddressing);
    EXPECT_NE(glsl.find("attribute vec4 qv_v7;"), std::string::npos);
    // v5 is not read, so the generated text must not mention it.
    EXPECT_EQ(glsl.find("qv_v5"), std::string::npos);
    // One byte short leaves a length that is not a multiple of four, which is refused for that
    // reason and not as a truncated instruction.
    EXPECT_FALSE(platform::translateVs11Bytes(bytes.data(), bytes.size() - 1, {}, glsl, error));
    EXPECT_NE(error.find("whole number of words"), std::string::npos);
}

TEST(Vs11Translator, CommentsAndNopsAreSkipped) {
    // The comment covers two words, the second of which would be refused as a stray parameter if
    // it were not skipped. The following 0 is a nop and is not counted, leaving one instruction.
    // The word after the end token must not be looked at.
    const std::vector<std::uint32_t> t{
        platform::kVs11Version, 0x0002FFFE, 0x41424344, 0x80000000, 0, 1, 0xC00F0000, 0x90E40000,
        platform::kVs11End,     0xDEADBEEF};
    std::string glsl, error;
    platform::sVs11Info info;
    ASSERT_TRUE(translateVs11(t.data(), t.size(), {}, glsl, error, &info)) << error;
    EXPECT_EQ(info.instructionCount, 1);
}

// ---------------------------------------------------------------------------
// GL: compile, run and compare with the reference interpreter

class Vs11Gl : public ::testing::Test {
protected:
    // Asks for the display before touching the GL harness, and passes on the reason given by
    // whichever of the two is lacking.
    void SetUp() override {
        if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
        if (!cGlHarness::get().available()) QV_UNAVAILABLE() << "no GL: " << cGlHarness::get().why();
    }

    // Copies oT0 straight to the pixel, which makes the shader's result readable. Expected values
    // go below 0 and above 1, so the comparison relies on the harness returning unclamped floats.
    static constexpr const char* kFragT0 = "#version 120\nvoid main() { gl_FragColor = gl_TexCoord[0]; }\n";

    // Runs the program on one point; returns the fragment's colour.
    static Vec4 run(const std::string& glsl, const char* fragment, const vs11test::sVsState& in) {
        std::string log;
        const unsigned p = cGlHarness::get().build(glsl, fragment, log);
        EXPECT_NE(p, 0u) << log << "\n" << glsl;
        // A failed build has already been recorded, so return zeros and do not draw with program
        // 0.
        if (!p) return {};
        std::vector<std::array<float, 4>> c(in.c.begin(), in.c.end());
        std::vector<std::array<float, 4>> v(in.v.begin(), in.v.end());
        const Vec4 px = cGlHarness::get().drawPoint(p, c, v);
        // Programs are made per call and released here, so the long body tables do not pile them
        // up in the shared context.
        cGlHarness::get().destroy(p);
        return px;
    }

    // The test bodies and their expected numbers are built on these values, so changing one alters
    // results in several tables. Signs, zeros, an exact power of two (c7.w = 8) and a negative
    // zero are there to reach the special branches. Registers not set here are zero.
    static vs11test::sVsState inputs() {
        vs11test::sVsState s;
        s.c[0] = {0, 0, 0.5f, 1};  // the point's position (the centre)
        s.c[4] = {0.5f, -1.25f, 2.0f, 3.0f};
        s.c[5] = {-2.0f, 0.25f, 4.0f, -0.5f};
        s.c[6] = {1.5f, 0.0f, -3.0f, 0.75f};
        s.c[7] = {0.0f, 1.0f, -0.0f, 8.0f};
        // Fills c8 to c11 as matrix rows with alternating signs. c8 becomes (0.5, -0.5, 1.5, -1),
        // so a swapped row or column changes the dot products.
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                s.c[8 + static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = static_cast<float>(r * 4 + k + 1) *
                                                                                    (k % 2 ? -0.25f : 0.5f);
        s.v[1] = {0.25f, 0.5f, -0.75f, 2.0f};
        s.v[2] = {3.0f, -1.0f, 0.125f, -4.0f};
        return s;
    }

    // The tolerance is absolute up to magnitude 1 and relative above it: 2e-5 near zero, 0.002 at
    // 100. Exact equality is tried first, which also covers equal infinities. A NaN on either side
    // fails both comparisons.
    static bool near(float a, float b) {
        if (a == b) return true;
        return std::fabs(a - b) <= 2e-5f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
    }
};

// GL and the reference get the same tokens and the same inputs, so the bodies need no expected
// numbers. A new instruction can be covered by adding a line to the table, as long as the
// reference can run it too.
TEST_F(Vs11Gl, EveryOpcodeMatchesTheReference) {
    // Each body computes into oT0 from the constants and inputs above.
    const char* bodies[] = {
        "mov oT0, c4.wzyx",
        "mov oT0.xz, -c5",
        "add oT0, c4, -c5.yyzw",
        "sub oT0, c4, c5.x",
        "mad oT0, c4, c5, v1",
        "mul oT0, c4.xyxy, c6",
        "rcp oT0, c5.w",
        "rcp oT0, c4",  // without a replicating swizzle: w
        "rcp oT0, c7.y",
        "rcp oT0.xy, c6.y",  // of 0
        "rsq oT0, c5.x",     // of a negative: of its magnitude
        "rsq oT0, c6.y",
        "rsq oT0, c7.y",
        "dp3 oT0, c4, c5",
        "dp4 oT0, c4, -c5",
        "dp4 oT0.y, v1, v2",
        "min oT0, c4, c5",
        "max oT0, c4, c6.yyyy",
        "slt oT0, c4, c5",
        "sge oT0, c6, c7",
        "exp oT0, c4.y",
        "log oT0, c5.x",
        "log oT0, c6.y",  // of 0
        "expp oT0, c4.y",
        "expp oT0, c6.w",
        "logp oT0, c5.z",
        "logp oT0, c4.y",
        "logp oT0, c6.y",                                // of 0
        "logp oT0, c7.w",                                // an exact power of two
        "lit oT0, c4.xzyw",                              // x > 0, y > 0
        "lit oT0, c4",                                   // y < 0
        "lit oT0, c5",                                   // x < 0
        "mov r0, c4.xzwy\nmov r0.w, c6.y\nlit oT0, r0",  // power 0
        "mov r0, c4.xzwy\nmov r0.w, c5.w\nlit oT0, r0",  // negative power
        "dst oT0, c4, c5",
        "lrp oT0, c6.w, c4, c5",
        "lrp oT0, c4, c5, c6",
        "frc oT0, c4",
        "frc oT0, -c6",
        "m4x4 oT0, c4, c8",
        "m4x3 oT0, v1, c8",
        "m3x4 oT0, c5, c8",
        "m3x3 oT0, c4, c8",
        "m3x2 oT0, c6, c8",
        "m3x2 oT0.y, c6, c8",
        "mov r0, c9\nm3x3 r0.xyz, r0, c8\nmov oT0, r0",  // source and destination the same
        "nop\nmov oT0, v2",
        "mov a0.x, c4.x\nmov oT0, c[a0.x + 5]",          // 0.5 rounds down to 0
        "mov a0.x, c6.x\nmov oT0, c[a0.x + 5]",          // 1.5 rounds down to 1
        "mov a0.x, -c4.x\nmov oT0, c[a0.x + 5]",         // -0.5 rounds down to -1
        "mov a0.x, c4.w\nmov oT0, c[a0.x + 94]",         // 97: outside, zeros
        "mov a0.x, c5.x\nmov oT0, c[a0.x]",              // -2: outside, zeros
        "mov a0.x, c4.z\nm4x4 oT0, c4, c[a0.x + 6]",     // rows c8..c11 through a0
        "mov r3, c4\nadd r3, r3, r3.yzwx\nmov oT0, r3",  // reads before the write
    };
    const vs11test::sVsState in = inputs();
    for (const char* body : bodies) {
        // Writing c0 to oPos puts the point at the centre of the target; without it there would be
        // no dependable pixel to read.
        const std::string text = std::string("vs.1.1\nmov oPos, c0\n") + body + "\n";
        const auto tokens = assemble(text);
        vs11test::sVsOutput ref;
        // ASSERT, because a stream the reference refuses leaves nothing meaningful to compare
        // with.
        ASSERT_TRUE(vs11test::runVs11(tokens, in, ref)) << body;
        const Vec4 got = run(translate(tokens), kFragT0, in);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(near(got[i], ref.t[0][i]))
                << body << " [" << i << "]: GL " << got[i] << ", reference " << ref.t[0][i];
    }
}

// Comparing the two implementations cannot reveal a mistake they share. Here both are held to
// numbers worked out separately.
TEST_F(Vs11Gl, DirectXArithmeticEdgeCases) {
    // Values fixed by Direct3D's definitions, checked on the GL side and on
    // the reference alike.
    const float M = FLT_MAX;
    struct sCase {
        const char* body;
        Vec4 expect;
    };
    // Most rows follow from inputs(). expp of -1.25 splits into floor -2 and fraction 0.75, giving
    // 2^-2 = 0.25 and 0.75 in x and y. dst multiplies y only: -1.25 * 0.25 = -0.3125, then takes z
    // from c4 and w from c5. In the last row the reciprocal of 0 must be finite, since infinity
    // times 0 would be NaN and not 0.
    const sCase cases[] = {
        {"rcp oT0, c6.y", {M, M, M, M}},
        {"rcp oT0, c7.y", {1, 1, 1, 1}},
        {"rcp oT0, c4.z", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq oT0, c6.y", {M, M, M, M}},
        {"rsq oT0, -c4.w", {1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f)}},
        {"log oT0, c6.y", {-M, -M, -M, -M}},
        {"log oT0, -c7.w", {3, 3, 3, 3}},
        {"exp oT0, c4.w", {8, 8, 8, 8}},
        {"expp oT0, c4.y", {0.25f, 0.75f, std::exp2(-1.25f), 1}},
        {"logp oT0, c4.w", {1, 1.5f, std::log2(3.0f), 1}},
        {"logp oT0, c7.w", {3, 1, 3, 1}},
        {"logp oT0, c6.y", {-M, 1, -M, 1}},
        {"lit oT0, c4.xzyw", {1, 0.5f, 8, 1}},
        {"lit oT0, c4", {1, 0.5f, 0, 1}},
        {"lit oT0, c5", {1, 0, 0, 1}},
        {"dst oT0, c4, c5", {1, -0.3125f, 2, -0.5f}},
        {"frc oT0, c4", {0.5f, 0.75f, 0, 0}},
        {"slt oT0, c4, c5", {0, 1, 1, 0}},
        {"sge oT0, c6, c7", {1, 0, 0, 0}},
        {"mul r0, c6.y, c6.y\nrcp r1, r0.x\nmul oT0, r1, c6.y", {0, 0, 0, 0}},  // "infinity" times 0
    };
    const vs11test::sVsState in = inputs();
    for (const sCase& c : cases) {
        const auto tokens = assemble(std::string("vs.1.1\nmov oPos, c0\n") + c.body + "\n");
        vs11test::sVsOutput ref;
        ASSERT_TRUE(vs11test::runVs11(tokens, in, ref));
        const Vec4 got = run(translate(tokens), kFragT0, in);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(near(got[i], c.expect[i])) << c.body << " GL [" << i << "] " << got[i];
            EXPECT_TRUE(near(ref.t[0][i], c.expect[i])) << c.body << " reference [" << i << "] " << ref.t[0][i];
        }
    }
}

// The reference is not used here: what matters is which GLSL built-in a register ends up in. An
// empty body shows the default the register has when the shader does not write it.
TEST_F(Vs11Gl, OutputRegistersReachTheirGlOutputs) {
    struct sCase {
        const char* body;
        const char* fragment;
        Vec4 expect;
    };
    // c4 is (0.5, -1.25, 2, 3), so as a colour it clamps to (0.5, 0, 1, 1), while texture
    // coordinates and fog pass unclamped. The oPts row reads oT0 back and so proves just that a
    // shader writing oPts builds and runs and leaves oT0 at its default.
    const sCase cases[] = {
        {"mov oD0, c4", "gl_FragColor = gl_Color;", {0.5f, 0, 1, 1}},  // clamped
        {"", "gl_FragColor = gl_Color;", {1, 1, 1, 1}},                // default white
        {"mov oD1, c6", "gl_FragColor = gl_SecondaryColor;", {1, 0, 0, 0.75f}},
        {"", "gl_FragColor = gl_SecondaryColor;", {0, 0, 0, 0}},
        {"mov oFog, c4.w", "gl_FragColor = vec4(gl_FogFragCoord);", {3, 3, 3, 3}},
        {"", "gl_FragColor = vec4(gl_FogFragCoord);", {1, 1, 1, 1}},
        {"mov oT5, v2", "gl_FragColor = gl_TexCoord[5];", {3, -1, 0.125f, -4}},
        {"mov oT7.xy, c4", "gl_FragColor = gl_TexCoord[7];", {0.5f, -1.25f, 0, 1}},
        {"", "gl_FragColor = gl_TexCoord[0];", {0, 0, 0, 1}},
        {"mov oPts, c4.z", "gl_FragColor = gl_TexCoord[0];", {0, 0, 0, 1}},
    };
    const vs11test::sVsState in = inputs();
    for (const sCase& c : cases) {
        const auto tokens = assemble(std::string("vs.1.1\nmov oPos, c0\n") + c.body + "\n");
        const std::string fragment = std::string("#version 120\nvoid main() { ") + c.fragment + " }\n";
        const Vec4 got = run(translate(tokens), fragment.c_str(), in);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(near(got[i], c.expect[i])) << c.body << " / " << c.fragment << " [" << i << "] " << got[i];
    }
}

// The name contains a newline and a comment terminator, either of which could end a GLSL comment
// early if copied as it is. The directive must not show up in the text, and the shader must still
// build.
TEST_F(Vs11Gl, ShaderNameCannotInjectCode) {
    const auto tokens = assemble("vs.1.1\nmov oPos, c0\nmov oT0, c4\n");
    const std::string glsl = translate(tokens, "evil\n#error injected\n*/ x");
    EXPECT_EQ(glsl.find("#error"), std::string::npos);
    std::string log;
    const unsigned p = cGlHarness::get().build(glsl, "", log);
    EXPECT_NE(p, 0u) << log;
    cGlHarness::get().destroy(p);
}

// A passthrough shader with the engine's sprite layout draws what the fixed
// pipeline draws.
TEST_F(Vs11Gl, PassthroughDrawsLikeTheFixedPipeline) {
    const int W = 32, H = 32;
    // Direct3D row-vector orthographic projection of the virtual screen:
    // x 0..W -> -1..1, y 0..H -> 1..-1.
    const float m[16] = {2.0f / W, 0, 0, 0, 0, -2.0f / H, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    using V = cGlHarness::sVertex;
    // Two triangles sharing the diagonal from (30, 3) to (2, 29), with the same colours at the
    // shared corners. They cover 28 * 26 = 728 of the 1024 pixels.
    const std::vector<V> quad = {
        {2, 3, 0, 0xFFFF0000u, 0, 0},  {30, 3, 0, 0xFF00FF00u, 1, 0},  {2, 29, 0, 0x800000FFu, 0, 1},
        {30, 3, 0, 0xFF00FF00u, 1, 0}, {30, 29, 0, 0xFFFFFFFFu, 1, 1}, {2, 29, 0, 0x800000FFu, 0, 1},
    };
    const std::vector<std::uint32_t> texels = {0xFFFFFFFFu, 0xFF808080u, 0xFF4080C0u, 0xFFFFFF00u};
    // Two spellings of the same transform. For dp4 with c0 to give x, c0 must hold the matrix's
    // first column, (2/W, 0, 0, -1), so the shader constants are the transpose of m. The second
    // shader writes oT0.xy alone and relies on the defaults z = 0 and w = 1.
    const char* shaders[] = {
        "vs.1.1\ndp4 oPos.x, v0, c0\ndp4 oPos.y, v0, c1\ndp4 oPos.z, v0, c2\ndp4 oPos.w, v0, c3\n"
        "mov oD0, v5\nmov oT0, v7\n",
        "vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, v5\nmov oT0.xy, v7\n",
    };
    auto& gl = cGlHarness::get();
    for (bool textured : {false, true}) {
        const std::vector<std::uint32_t> tex = textured ? texels : std::vector<std::uint32_t>{};
        // Program 0 selects GL's fixed pipeline, so this picture is the standard for both shaders.
        const auto fixed = gl.drawTriangles(0, W, H, m, quad, tex, 2, 2);
        for (const char* text : shaders) {
            std::string log;
            const unsigned p = gl.build(translate(assemble(text)), "", log);
            ASSERT_NE(p, 0u) << log;
            const auto shaded = gl.drawTriangles(p, W, H, m, quad, tex, 2, 2);
            gl.destroy(p);
            int lit = 0, worst = 0;
            for (std::size_t i = 0; i < fixed.size(); ++i) {
                // Keeps the largest difference of any byte; up to 2 of 255 is accepted for
                // rounding between the two paths.
                worst = std::max(worst, std::abs(int(fixed[i]) - int(shaded[i])));
                // Steps through pixels of four bytes and counts those whose first three are not
                // all zero. Without this count two blank pictures would pass as equal.
                if (i % 4 == 0 && fixed[i] + fixed[i + 1] + fixed[i + 2] > 0) ++lit;
            }
            EXPECT_LE(worst, 2) << text << (textured ? " textured" : "");
            EXPECT_GT(lit, 500) << "the quad should cover most of the target";
        }
    }
}

}  // namespace
