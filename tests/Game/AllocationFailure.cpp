/*
 * Replaces the program's global operator new and delete so that a test can make one chosen
 * allocation throw. Arming stores a size and a skip count per thread, and the plain operator new
 * checks each request against them. The array and nothrow forms go through that same function, so
 * they count and fail alike.
 */
#include "Game/AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread: another thread's allocations never meet the failure.
thread_local std::size_t t_failingSize = 0;
thread_local std::size_t t_toSkip = 0;
thread_local bool t_armed = false;
thread_local bool t_fired = false;

}  // namespace

namespace qvtest {

void failNextAllocationOf(std::size_t _bytes, std::size_t _skip) noexcept {
    t_failingSize = _bytes;
    t_toSkip = _skip;
    t_armed = true;
    t_fired = false;
}

bool disarmAllocationFailure() noexcept {
    t_armed = false;
    return t_fired;
}

}  // namespace qvtest

void* operator new(std::size_t _bytes) {
    // The decrement comes last, so only armed requests of the exact size use up a skip. With _skip
    // 2 the counter reads 2, 1, 0: two requests pass and the third throws.
    if (t_armed && _bytes == t_failingSize && t_toSkip-- == 0) {
        t_armed = false;
        t_fired = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // takes one byte.
    if (void* block = std::malloc(_bytes != 0 ? _bytes : 1)) return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t _bytes) { return operator new(_bytes); }

void* operator new(std::size_t _bytes, const std::nothrow_t&) noexcept {
    try {
        return operator new(_bytes);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t _bytes, const std::nothrow_t&) noexcept { return operator new(_bytes, std::nothrow); }

void operator delete(void* _block) noexcept { std::free(_block); }
void operator delete[](void* _block) noexcept { std::free(_block); }
void operator delete(void* _block, std::size_t) noexcept { std::free(_block); }
void operator delete[](void* _block, std::size_t) noexcept { std::free(_block); }
void operator delete(void* _block, const std::nothrow_t&) noexcept { std::free(_block); }
void operator delete[](void* _block, const std::nothrow_t&) noexcept { std::free(_block); }
