#pragma once
// The vertex the renderer's sprites use, as device tests build it: position,
// packed ARGB, one uv pair.
#include <cstdint>

namespace qvtest {

struct sSpriteVertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};
static_assert(sizeof(sSpriteVertex) == 24);

}  // namespace qvtest
