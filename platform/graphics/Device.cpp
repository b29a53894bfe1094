#include "platform/graphics/Device.h"

#include "platform/graphics/NullDevice.h"

namespace platform::gfx {

namespace {

std::unique_ptr<iGraphicsSystem>& current() {
    static std::unique_ptr<iGraphicsSystem> instance = std::make_unique<cNullGraphicsSystem>();
    return instance;
}

}  // namespace

iGraphicsSystem& graphicsSystem() { return *current(); }

void setGraphicsSystem(std::unique_ptr<iGraphicsSystem> system) {
    current() = system ? std::move(system) : std::make_unique<cNullGraphicsSystem>();
}

}  // namespace platform::gfx
