#pragma once
// One failed allocation on purpose, for the game's test program: the next
// allocation through operator new of exactly the given size on the calling
// thread throws std::bad_alloc, as the system would when it has no room. The
// program's operator new and delete (AllocationFailure.cpp, every form but
// the over-aligned ones) otherwise take memory from malloc and give it back
// with free.
#include <cstddef>

namespace qvtest {

// Arms the failure: on this thread, the allocations of _bytes pass _skip
// times more, and the next one fails.
void failNextAllocationOf(std::size_t _bytes, std::size_t _skip = 0) noexcept;
// Disarms it; true when it fired since it was armed.
bool disarmAllocationFailure() noexcept;

}  // namespace qvtest
