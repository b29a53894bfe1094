#pragma once
// Scalar type names used by every interface and by the stored profile
// properties. Widths are fixed: Long and ULong stay 32-bit on every platform.
#include <cstdint>

namespace Engine {

using Bool = bool;
using Byte = std::uint8_t;
using Int = std::int32_t;
using UInt = std::uint32_t;
using Long = std::int32_t;
using ULong = std::uint32_t;
using LongLong = std::int64_t;
using UInt16 = std::uint16_t;
using Float = float;
using Double = double;

static_assert(sizeof(Bool) == 1, "Bool must be one byte");

}  // namespace Engine
