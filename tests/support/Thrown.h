#pragma once
// What a call throws, for tests of the engine's error texts (thrown as
// Engine::String).
#include <functional>
#include <string>

#include "system/String.h"

namespace qvtest {

// The thrown text, or "(nothing thrown)" when the call returns.
inline std::string thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Engine::String& e) {
        return e;
    }
    return "(nothing thrown)";
}

}  // namespace qvtest
