/*
 * Threads share one atomic state, advanced by compare-and-swap.
 */
#include "system/Random.h"

#include <atomic>

namespace Engine {

namespace {
std::atomic<UInt> g_state{kRandomStartSeed};
}

void randomSeed(UInt seed) { g_state.store(seed, std::memory_order_relaxed); }

Int randomNext() {
    UInt state = g_state.load(std::memory_order_relaxed);
    UInt next;
    // A failed exchange reloads state, so next is computed again.
    do {
        next = state * 214013u + 2531011u;
    } while (!g_state.compare_exchange_weak(state, next, std::memory_order_relaxed));
    // Seed 1 makes next 2745024, which returns 41.
    return static_cast<Int>((next >> 16) & 0x7FFF);
}

}  // namespace Engine
