/*
 * Holds the one installed graphics system, a null one from first use until another is set, and an
 * atomic count readable from any thread.
 */
#include "platform/graphics/Device.h"

#include <atomic>

#include "platform/graphics/NullDevice.h"

namespace platform::gfx {

namespace {

std::unique_ptr<iGraphicsSystem>& current() {
    static std::unique_ptr<iGraphicsSystem> instance = std::make_unique<cNullGraphicsSystem>();
    return instance;
}

std::atomic<std::uint64_t> g_contentGeneration{1};

}  // namespace

std::uint64_t contentGeneration() { return g_contentGeneration.load(std::memory_order_acquire); }

void bumpContentGeneration() { g_contentGeneration.fetch_add(1, std::memory_order_acq_rel); }

iGraphicsSystem& graphicsSystem() { return *current(); }

void setGraphicsSystem(std::unique_ptr<iGraphicsSystem> system) {
    // Replacing the system destroys the old one, so a reference from graphicsSystem() must not be
    // kept across this.
    current() = system ? std::move(system) : std::make_unique<cNullGraphicsSystem>();
}

}  // namespace platform::gfx
