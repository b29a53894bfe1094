#pragma once
// Objects made at the address of one that has ended, as the allocator does
// in the shipped game: a block freed is the next handed out for the same
// size. The tests that need it run in suites named AddressReuse*, for which
// the address sanitizer's quarantine is off (cmake/ListSuites.cmake).
#include <vector>

namespace qvtest {

// Calls _make until an object lands at _address, at most _tries times. The
// misses are kept in _misses (the caller ends them) so that their blocks are
// not handed out again. Null when none landed there.
template <class T, class Make>
T* makeAtAddress(const void* _address, Make&& _make, std::vector<T*>& _misses, int _tries = 64) {
    for (int i = 0; i < _tries; ++i) {
        T* made = _make();
        if (static_cast<const void*>(made) == _address) return made;
        _misses.push_back(made);
    }
    return nullptr;
}

}  // namespace qvtest
