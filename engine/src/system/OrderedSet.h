#pragma once
// A set of object pointers walked in an order the program itself fixes, never
// in the order the heap happened to place the objects: by the object's
// creation serial where its type has one (every view), otherwise by the order
// of insertion. Two runs of the same input walk the same objects in the same
// order whatever the addresses are.
//
// Nothing here reads the object behind a pointer: lookups and removals go by
// address, and an insertion asks the type for the serial of the live object
// at that address (a pointer that is no live object walks last). So a pointer
// to an object already destroyed may still be inserted, erased or looked up.
// The element type must be whole where a set of it inserts: a type known only
// by name would be keyed another way there than everywhere else.
//
// The interface is the part of std::set the code uses: insert, erase by
// value or iterator, find, count, contains, begin/end, size, empty, clear.
// Iterators stay valid until their own element is erased.
//
// Main thread only; no lock.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Engine {

namespace detail {

// The order key of insertions into sets of types without a creation serial.
inline std::uint64_t nextInsertionKey() {
    static std::uint64_t s = 0;
    return ++s;
}

template <class E>
concept HasCreationSerial = requires(const E* _e) {
    { E::liveCreationSerial(_e) } -> std::convertible_to<std::uint64_t>;
};

// Set on the order key of a pointer that is no live object.
constexpr std::uint64_t kNoSerial = std::uint64_t(1) << 63;

// The place of a pointer in the walk: the live object's creation serial
// where its type has one, a pointer that is no live object after the live
// ones in the order of insertion; otherwise the order of insertion.
template <class E>
std::uint64_t orderKeyOf(const E* _value) {
    static_assert(sizeof(E) > 0, "the element type must be complete where a set of it inserts");
    if constexpr (HasCreationSerial<E>) {
        const auto serial = static_cast<std::uint64_t>(E::liveCreationSerial(_value));
        return serial ? serial : kNoSerial | nextInsertionKey();
    } else {
        return nextInsertionKey();
    }
}

}  // namespace detail

template <class P>
class tOrderedSet {
    static_assert(std::is_pointer_v<P>, "tOrderedSet holds object pointers");

public:
    using element_type = std::remove_pointer_t<P>;
    using value_type = P;
    using key_type = P;
    using size_type = std::size_t;

private:
    using ORDER = std::map<std::uint64_t, P>;

public:
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = P;
        using difference_type = std::ptrdiff_t;
        using pointer = const P*;
        using reference = const P&;

        const_iterator() = default;
        reference operator*() const { return m_it->second; }
        pointer operator->() const { return &m_it->second; }
        const_iterator& operator++() {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++m_it;
            return old;
        }
        const_iterator& operator--() {
            --m_it;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator old = *this;
            --m_it;
            return old;
        }
        bool operator==(const const_iterator& _other) const { return m_it == _other.m_it; }
        bool operator!=(const const_iterator& _other) const { return m_it != _other.m_it; }

    private:
        friend class tOrderedSet;
        explicit const_iterator(typename ORDER::const_iterator _it) : m_it(_it) {}
        typename ORDER::const_iterator m_it;
    };
    using iterator = const_iterator;

    tOrderedSet() = default;
    template <class It>
    tOrderedSet(It _first, It _last) {
        insert(_first, _last);
    }

    const_iterator begin() const { return const_iterator(m_order.begin()); }
    const_iterator end() const { return const_iterator(m_order.end()); }
    size_type size() const { return m_order.size(); }
    bool empty() const { return m_order.empty(); }
    void clear() {
        m_order.clear();
        m_index.clear();
    }

    // An element already held keeps its place.
    std::pair<const_iterator, bool> insert(P _value) {
        const void* address = static_cast<const void*>(_value);
        auto found = m_index.find(address);
        if (found != m_index.end()) return {const_iterator(m_order.find(found->second)), false};
        const std::uint64_t key = keyOf(_value);
        auto placed = m_order.emplace(key, _value).first;
        m_index.emplace(address, key);
        return {const_iterator(placed), true};
    }
    template <class It>
    void insert(It _first, It _last) {
        for (; _first != _last; ++_first) insert(*_first);
    }

    size_type erase(const element_type* _value) {
        auto found = m_index.find(static_cast<const void*>(_value));
        if (found == m_index.end()) return 0;
        m_order.erase(found->second);
        m_index.erase(found);
        return 1;
    }
    const_iterator erase(const_iterator _it) {
        m_index.erase(static_cast<const void*>(_it.m_it->second));
        return const_iterator(m_order.erase(_it.m_it));
    }

    const_iterator find(const element_type* _value) const {
        auto found = m_index.find(static_cast<const void*>(_value));
        if (found == m_index.end()) return end();
        return const_iterator(m_order.find(found->second));
    }
    size_type count(const element_type* _value) const { return m_index.count(static_cast<const void*>(_value)); }
    bool contains(const element_type* _value) const { return count(_value) != 0; }

    friend bool operator==(const tOrderedSet& _a, const tOrderedSet& _b) {
        if (_a.size() != _b.size()) return false;
        auto b = _b.m_order.begin();
        for (const auto& entry : _a.m_order) {
            if (entry.second != b->second) return false;
            ++b;
        }
        return true;
    }

private:
    static std::uint64_t keyOf(P _value) { return detail::orderKeyOf<element_type>(_value); }

    ORDER m_order;
    std::unordered_map<const void*, std::uint64_t> m_index;
};

// The same set and order in one array: a walk reads its elements one after
// another in memory instead of following a tree's nodes about the heap, so
// a set walked every frame costs the same per element however large it
// grows. An erasure leaves a hole that keeps the element's key (the walk
// skips it, the same element inserted again fills it); the holes are
// squeezed out once they are half the array. An insertion after the last
// key appends.
//
// The interface is the part of tOrderedSet a registry walked every frame
// needs: insert, erase, count, contains, begin/end (a forward walk), size,
// empty, clear. Iterators are valid only until the set changes.
//
// Main thread only; no lock.
template <class P>
class tFlatOrderedSet {
    static_assert(std::is_pointer_v<P>, "tFlatOrderedSet holds object pointers");

    struct sEntry {
        std::uint64_t key;
        P value;  // null: a hole
    };
    using ENTRIES = std::vector<sEntry>;

public:
    using element_type = std::remove_pointer_t<P>;
    using value_type = P;
    using key_type = P;
    using size_type = std::size_t;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = P;
        using difference_type = std::ptrdiff_t;
        using pointer = const P*;
        using reference = const P&;

        const_iterator() = default;
        reference operator*() const { return m_at->value; }
        pointer operator->() const { return &m_at->value; }
        const_iterator& operator++() {
            ++m_at;
            skipHoles();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& _other) const { return m_at == _other.m_at; }
        bool operator!=(const const_iterator& _other) const { return m_at != _other.m_at; }

    private:
        friend class tFlatOrderedSet;
        const_iterator(const sEntry* _at, const sEntry* _end) : m_at(_at), m_end(_end) { skipHoles(); }
        void skipHoles() {
            while (m_at != m_end && !m_at->value) ++m_at;
        }
        const sEntry* m_at = nullptr;
        const sEntry* m_end = nullptr;
    };
    using iterator = const_iterator;

    const_iterator begin() const { return const_iterator(m_entries.data(), m_entries.data() + m_entries.size()); }
    const_iterator end() const {
        const sEntry* last = m_entries.data() + m_entries.size();
        return const_iterator(last, last);
    }
    size_type size() const { return m_index.size(); }
    bool empty() const { return m_index.empty(); }
    void clear() {
        m_entries.clear();
        m_index.clear();
        m_holes = 0;
    }

    // An element already held keeps its place; true when it was not held.
    bool insert(P _value) {
        const void* address = static_cast<const void*>(_value);
        if (m_index.count(address)) return false;
        const std::uint64_t key = detail::orderKeyOf<element_type>(_value);
        if (m_entries.empty() || m_entries.back().key < key) {
            m_entries.push_back({key, _value});
        } else {
            auto at = lowerBound(key);
            if (at != m_entries.end() && at->key == key && !at->value) {
                at->value = _value;
                --m_holes;
            } else {
                m_entries.insert(at, sEntry{key, _value});
            }
        }
        m_index.emplace(address, key);
        return true;
    }

    size_type erase(const element_type* _value) {
        auto found = m_index.find(static_cast<const void*>(_value));
        if (found == m_index.end()) return 0;
        auto at = lowerBound(found->second);
        at->value = nullptr;
        ++m_holes;
        m_index.erase(found);
        if (m_holes * 2 > m_entries.size()) squeeze();
        return 1;
    }

    size_type count(const element_type* _value) const { return m_index.count(static_cast<const void*>(_value)); }
    bool contains(const element_type* _value) const { return count(_value) != 0; }

private:
    typename ENTRIES::iterator lowerBound(std::uint64_t _key) {
        return std::lower_bound(m_entries.begin(), m_entries.end(), _key,
                                [](const sEntry& _entry, std::uint64_t _k) { return _entry.key < _k; });
    }
    void squeeze() {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const sEntry& _e) { return !_e.value; }),
                        m_entries.end());
        m_holes = 0;
    }

    ENTRIES m_entries;
    // Address to key, for lookups that never read the object.
    std::unordered_map<const void*, std::uint64_t> m_index;
    std::size_t m_holes = 0;
};

}  // namespace Engine
