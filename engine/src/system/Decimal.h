#pragma once
// Decimal text of an integer for the screen or a document.
#include <concepts>
#include <string>

#include "system/String.h"

namespace Engine {

// The value of its own type, whatever its width and sign, in decimal
// digits: "4294967295", "-12", "0". No separators, no locale.
template <std::integral Integer>
WString decimal(Integer _value) {
    return String(std::to_string(_value)).widen();
}

}  // namespace Engine
