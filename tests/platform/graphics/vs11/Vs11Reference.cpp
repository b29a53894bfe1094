/*
 * Runs a vs.1.1 or vs.1.0 token stream on the CPU, one vertex per call. For an instruction the
 * loop counts the sources, decodes destination and source tokens into sRef records, computes a
 * four-component result and stores it through the write mask. sMachine keeps the state between
 * instructions: temporaries, the address register, and the texture, fog and point-size outputs,
 * which are copied to the caller's sVsOutput once the loop ends. Position and colours are written
 * to that output directly, so a refused stream can leave it partly filled.
 */
#include "Vs11Reference.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vs11test {

namespace {

constexpr float kMax = FLT_MAX;

struct sRef {
    int type;
    int index;
    unsigned mask;
    int swz[4];
    bool neg;
    bool rel;
};

// Splits one parameter token. Mask and swizzle share the bits from 16 up, so mask has meaning for
// a destination and swz for a source. 0xA1C9005F gives type 2, index 95, negated, and swizzle
// 0xC9, which unpacks from the low pair up as 1, 2, 0, 3 (yzxw).
sRef decode(std::uint32_t t) {
    sRef r{};
    r.type = static_cast<int>((t >> 28) & 7);
    r.index = static_cast<int>(t & 0x7FF);
    r.mask = (t >> 16) & 0xF;
    for (int i = 0; i < 4; ++i) r.swz[i] = static_cast<int>((t >> (16 + 2 * i)) & 3);
    r.neg = ((t >> 24) & 0xF) == 1;
    r.rel = (t >> 13) & 1;
    return r;
}

struct sMachine {
    const sVsState& in;
    sVsOutput& out;
    Vec4 r[12]{};
    Vec4 oT[8];
    Vec4 oFog{1, 1, 1, 1}, oPts{1, 1, 1, 1};
    int a0 = 0;

    [[nodiscard]] Vec4 reg(const sRef& s, int offset) const {
        const int i = s.index + offset;
        switch (s.type) {
            case 0: return r[i];
            case 1: return in.v[static_cast<std::size_t>(i)];
            default: {
                const int k = s.rel ? a0 + i : i;
                // Checked after a0 and the row offset are added: c[a0.x + 94] with a0 = 3 gives
                // 97, outside the 96 constants, and reads as zeros.
                if (k < 0 || k >= 96) return Vec4{0, 0, 0, 0};
                return in.c[static_cast<std::size_t>(k)];
            }
        }
    }

    [[nodiscard]] Vec4 src(const sRef& s, int offset = 0) const {
        const Vec4 v = reg(s, offset);
        Vec4 o;
        for (int i = 0; i < 4; ++i)
            o[static_cast<std::size_t>(i)] = s.neg ? -v[static_cast<std::size_t>(s.swz[i])]
                                                   : v[static_cast<std::size_t>(s.swz[i])];
        return o;
    }

    // Null means the type has no storage here. The address register (type 3) is one of these, so
    // mov must deal with it before the common store.
    Vec4* dest(const sRef& d) {
        switch (d.type) {
            case 0: return &r[d.index];
            case 4: return d.index == 0 ? &out.pos : d.index == 1 ? &oFog : &oPts;
            case 5: return d.index == 0 ? &out.d0 : &out.d1;
            case 6: return &oT[d.index];
            default: return nullptr;
        }
    }
};

float dot3(const Vec4& a, const Vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float dot4(const Vec4& a, const Vec4& b) { return dot3(a, b) + a[3] * b[3]; }
Vec4 splat(float f) { return {f, f, f, f}; }

}  // namespace

bool runVs11(const std::vector<std::uint32_t>& t, const sVsState& in, sVsOutput& out) {
    out = sVsOutput{};
    sMachine m{in, out};
    // A texture coordinate the shader leaves alone ends as (0, 0, 0, 1), and a partial write such
    // as oT7.xy keeps z = 0 and w = 1.
    for (auto& tc : m.oT) tc = Vec4{0, 0, 0, 1};
    if (t.empty() || (t[0] != 0xFFFE0101u && t[0] != 0xFFFE0100u)) return false;
    std::size_t at = 1;
    while (at < t.size()) {
        const std::uint32_t ins = t[at++];
        if (ins == 0x0000FFFFu) break;
        const unsigned op = ins & 0xFFFF;
        if (op == 0xFFFE) {
            // Bits 16 to 30 count the comment's words, so 0x0002FFFE skips two. Without the skip
            // its payload would be run as instructions.
            at += (ins >> 16) & 0x7FFF;
            continue;
        }
        // nop has no parameters. It must leave before the operand count, whose default of 2 would
        // swallow the next three words.
        if (op == 0) continue;
        int nsrc = 0;
        switch (op) {
            case 1:
            case 6:
            case 7:
            case 14:
            case 15:
            case 16:
            case 19:
            case 78:
            case 79: nsrc = 1; break;
            case 4:
            case 18: nsrc = 3; break;
            default: nsrc = 2; break;
        }
        if (at + 1 + static_cast<std::size_t>(nsrc) > t.size()) return false;
        const sRef d = decode(t[at++]);
        sRef s[3]{};
        for (int i = 0; i < nsrc; ++i) s[i] = decode(t[at++]);
        Vec4 res{};
        unsigned rowMask = 0xF;
        // Sources are fetched again at each call. The values stay the same because nothing is
        // stored until res is complete, which also lets a destination double as a source.
        const auto a = [&](int i) { return m.src(s[i]); };
        // Scalar instructions use the fourth component after swizzling, so rcp with a plain c4
        // takes c4.w.
        const auto w = [&](int i) { return a(i)[3]; };
        switch (op) {
            case 1:
                if (d.type == 3) {
                    // floor rather than truncation: -0.5 becomes -1, not 0. The continue skips the
                    // common store.
                    m.a0 = static_cast<int>(std::floor(a(0)[0]));
                    continue;
                }
                res = a(0);
                break;
            case 2:
                for (std::size_t i = 0; i < 4; ++i) res[i] = a(0)[i] + a(1)[i];
                break;
            case 3:
                for (std::size_t i = 0; i < 4; ++i) res[i] = a(0)[i] - a(1)[i];
                break;
            case 4:
                for (std::size_t i = 0; i < 4; ++i) res[i] = a(0)[i] * a(1)[i] + a(2)[i];
                break;
            case 5:
                for (std::size_t i = 0; i < 4; ++i) res[i] = a(0)[i] * a(1)[i];
                break;
            case 6: {
                const float x = w(0);
                // Zero gives the largest finite float instead of infinity, so a later multiply by
                // 0 yields 0 and not NaN.
                res = splat(x == 1.0f ? 1.0f : x == 0.0f ? kMax : 1.0f / x);
                break;
            }
            case 7: {
                const float x = std::fabs(w(0));
                res = splat(x == 1.0f ? 1.0f : x == 0.0f ? kMax : 1.0f / std::sqrt(x));
                break;
            }
            case 8: res = splat(dot3(a(0), a(1))); break;
            case 9: res = splat(dot4(a(0), a(1))); break;
            case 10:
                for (std::size_t i = 0; i < 4; ++i) res[i] = std::min(a(0)[i], a(1)[i]);
                break;
            case 11:
                for (std::size_t i = 0; i < 4; ++i) res[i] = std::max(a(0)[i], a(1)[i]);
                break;
            case 12:
                for (std::size_t i = 0; i < 4; ++i) res[i] = a(0)[i] < a(1)[i] ? 1.0f : 0.0f;
                break;
            case 13:
                for (std::size_t i = 0; i < 4; ++i) res[i] = a(0)[i] >= a(1)[i] ? 1.0f : 0.0f;
                break;
            case 14: res = splat(std::exp2(w(0))); break;
            case 15: {
                const float x = std::fabs(w(0));
                res = splat(x == 0.0f ? -kMax : std::log2(x));
                break;
            }
            case 16: {
                const Vec4 v = a(0);
                res = {1, 0, 0, 1};
                const float p = std::clamp(v[3], -127.9961f, 127.9961f);
                // z needs both x and y above 0: (0.5, 2, -1.25, 3) gives (1, 0.5, 2^3 = 8, 1),
                // while a negative y leaves z at 0.
                if (v[0] > 0) {
                    res[1] = v[0];
                    if (v[1] > 0) res[2] = std::pow(v[1], p);
                }
                break;
            }
            case 17: res = {1, a(0)[1] * a(1)[1], a(0)[2], a(1)[3]}; break;
            case 18:
                for (std::size_t i = 0; i < 4; ++i) res[i] = a(0)[i] * a(1)[i] + (1 - a(0)[i]) * a(2)[i];
                break;
            case 19:
                for (std::size_t i = 0; i < 4; ++i) res[i] = a(0)[i] - std::floor(a(0)[i]);
                break;
            case 20:
            case 21:
            case 22:
            case 23:
            case 24: {
                const bool four = op == 20 || op == 21;
                const int rows = op == 20 || op == 22 ? 4 : op == 24 ? 2 : 3;
                for (int k = 0; k < rows; ++k) {
                    const Vec4 row = m.src(s[1], k);
                    res[static_cast<std::size_t>(k)] = four ? dot4(a(0), row) : dot3(a(0), row);
                }
                // Three rows give binary 111, so m4x3 and m3x3 leave the destination's w as it
                // was.
                rowMask = (1u << rows) - 1;
                break;
            }
            case 78: {
                const float x = w(0), f = std::floor(x);
                res = {std::exp2(f), x - f, std::exp2(x), 1};
                break;
            }
            case 79: {
                const float x = std::fabs(w(0));
                if (x == 0) {
                    res = {-kMax, 1, -kMax, 1};
                } else {
                    int e = 0;
                    const float mant = std::frexp(x, &e);  // x = mant * 2^e, mant in [0.5, 1)
                    // x = 3 is 0.75 * 2^2, which gives exponent 1, mantissa 1.5 and log2(3).
                    res = {static_cast<float>(e - 1), mant * 2, std::log2(x), 1};
                }
                break;
            }
            default: return false;
        }
        Vec4* dst = m.dest(d);
        if (!dst) return false;
        for (std::size_t i = 0; i < 4; ++i)
            if ((d.mask & rowMask) & (1u << i)) (*dst)[i] = res[i];
    }
    for (auto& x : out.d0) x = std::clamp(x, 0.0f, 1.0f);
    for (auto& x : out.d1) x = std::clamp(x, 0.0f, 1.0f);
    out.t = {};
    for (std::size_t i = 0; i < 8; ++i) out.t[i] = m.oT[i];
    out.fog = m.oFog[0];
    out.pts = m.oPts[0];
    for (int i = 0; i < 12; ++i) out.r[i] = m.r[i];
    out.a0 = m.a0;
    return true;
}

}  // namespace vs11test
