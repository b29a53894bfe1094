/*
 * Holds the one process-wide input system, built on first use; setInputSystem() destroys the
 * previous system, so references from inputSystem() must not be kept across it.
 */
#include "platform/input/InputDevices.h"

#include "platform/input/SdlInput.h"

namespace platform {

namespace {

std::unique_ptr<iInputSystem>& current() {
    static std::unique_ptr<iInputSystem> instance = std::make_unique<cSdlInputSystem>();
    return instance;
}

}  // namespace

iInputSystem& inputSystem() { return *current(); }

void setInputSystem(std::unique_ptr<iInputSystem> system) {
    current() = system ? std::move(system) : std::make_unique<cSdlInputSystem>();
}

}  // namespace platform
