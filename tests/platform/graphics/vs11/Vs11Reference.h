#pragma once
// A plain CPU interpreter of vs.1.1 token streams with Direct3D's arithmetic,
// used as the reference the translated GLSL is compared with. It decodes the
// tokens on its own (it shares no code with the translator) and assumes a
// stream the translator accepted.
#include <array>
#include <cstdint>
#include <vector>

namespace vs11test {

using Vec4 = std::array<float, 4>;

struct sVsState {
    std::array<Vec4, 16> v{};  // inputs
    std::array<Vec4, 96> c{};  // constants
};

struct sVsOutput {
    Vec4 pos{0, 0, 0, 1};
    Vec4 d0{1, 1, 1, 1};  // clamped to 0..1 like the device
    Vec4 d1{0, 0, 0, 0};
    std::array<Vec4, 8> t{};
    float fog = 1;
    float pts = 1;
    Vec4 r[12]{};  // temporaries at the end, for checks
    int a0 = 0;
};

// Returns false on a stream it cannot run.
bool runVs11(const std::vector<std::uint32_t>& tokens, const sVsState& in, sVsOutput& out);

}  // namespace vs11test
