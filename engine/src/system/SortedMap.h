#pragma once
// Ordered maps with string keys kept in one sorted array instead of a tree:
// one allocation per map instead of one per entry, and entries that sit next
// to each other in memory. They offer the part of the std::map / std::multimap
// interface the engine uses, with the same order and the same results; what
// differs is that an insertion or erasure moves the entries after it, so
// iterators and references into a map are valid only until it changes.
// Lookups take a string view, so a C string or a view needs no string built.
// The array's storage comes from the allocator given (std::allocator unless
// said otherwise).
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {

namespace SortedMapDetail {

template <class Key>
using View = std::basic_string_view<typename Key::value_type, typename Key::traits_type>;

template <class Entry, class View>
bool keyBefore(const Entry& entry, View key) {
    return View(entry.first) < key;
}
template <class Entry, class View>
bool keyAfter(View key, const Entry& entry) {
    return key < View(entry.first);
}

// What both maps share: the sorted array, its walk and its lookups. Only the
// maps themselves are meant to be used.
template <class Key, class Value, class Allocator>
class cSortedArray {
public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using allocator_type = Allocator;
    using size_type = std::size_t;
    using iterator = typename std::vector<value_type, Allocator>::iterator;
    using const_iterator = typename std::vector<value_type, Allocator>::const_iterator;
    using view_type = View<Key>;

    cSortedArray() = default;
    explicit cSortedArray(const Allocator& allocator) : m_items(allocator) {}

    iterator begin() noexcept { return m_items.begin(); }
    iterator end() noexcept { return m_items.end(); }
    const_iterator begin() const noexcept { return m_items.begin(); }
    const_iterator end() const noexcept { return m_items.end(); }
    const_iterator cbegin() const noexcept { return m_items.begin(); }
    const_iterator cend() const noexcept { return m_items.end(); }
    [[nodiscard]] bool empty() const noexcept { return m_items.empty(); }
    size_type size() const noexcept { return m_items.size(); }
    void clear() noexcept { m_items.clear(); }
    void reserve(size_type count) { m_items.reserve(count); }
    allocator_type get_allocator() const noexcept { return m_items.get_allocator(); }
    size_type capacity() const noexcept { return m_items.capacity(); }

    iterator lower_bound(view_type key) {
        return std::lower_bound(begin(), end(), key, keyBefore<value_type, view_type>);
    }
    const_iterator lower_bound(view_type key) const {
        return std::lower_bound(begin(), end(), key, keyBefore<value_type, view_type>);
    }
    // The first entry with that key, or end().
    iterator find(view_type key) {
        const iterator it = lower_bound(key);
        return it != end() && view_type(it->first) == key ? it : end();
    }
    const_iterator find(view_type key) const {
        const const_iterator it = lower_bound(key);
        return it != end() && view_type(it->first) == key ? it : end();
    }

    iterator erase(const_iterator position) { return m_items.erase(position); }
    iterator erase(const_iterator first, const_iterator last) { return m_items.erase(first, last); }

protected:
    // Appends the entry built from args and gives the place where the sorted
    // order wants it: the last entry itself when it is in order, else the
    // first entry after which it may stand (after equal keys when
    // afterEqual, before them otherwise). The caller moves it there.
    template <class... Args>
    std::pair<iterator, iterator> appendAndPlace(bool afterEqual, Args&&... args) {
        m_items.emplace_back(std::forward<Args>(args)...);
        const iterator last = end() - 1;
        const view_type key(last->first);
        if (last == begin() || view_type(last[-1].first) < key || (afterEqual && view_type(last[-1].first) == key))
            return {last, last};
        const iterator place = afterEqual ? std::upper_bound(begin(), last, key, keyAfter<value_type, view_type>)
                                          : std::lower_bound(begin(), last, key, keyBefore<value_type, view_type>);
        return {last, place};
    }

    std::vector<value_type, Allocator> m_items;
};

}  // namespace SortedMapDetail

// Unique keys in ascending order; an insertion of a key already there keeps
// the value it has (as std::map's emplace does).
template <class Key, class Value, class Allocator = std::allocator<std::pair<Key, Value>>>
class cSortedMap : public SortedMapDetail::cSortedArray<Key, Value, Allocator> {
    using Base = SortedMapDetail::cSortedArray<Key, Value, Allocator>;
    using Base::m_items;

public:
    using Base::Base;
    using Base::begin;
    using Base::cend;
    using Base::end;
    using Base::erase;
    using Base::find;
    using Base::lower_bound;
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::size_type;
    using typename Base::value_type;
    using typename Base::view_type;

    void swap(cSortedMap& other) noexcept { m_items.swap(other.m_items); }

    size_type count(view_type key) const { return find(key) == end() ? 0 : 1; }
    bool contains(view_type key) const { return find(key) != end(); }

    Value& operator[](const Key& key) { return try_emplace(key).first->second; }
    Value& operator[](Key&& key) { return try_emplace(std::move(key)).first->second; }

    template <class K, class... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        const iterator it = lower_bound(view_type(key));
        if (it != end() && view_type(it->first) == view_type(key)) return {it, false};
        return {m_items.emplace(it, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                                std::forward_as_tuple(std::forward<Args>(args)...)),
                true};
    }
    template <class K, class V>
    std::pair<iterator, bool> emplace(K&& key, V&& value) {
        return try_emplace(std::forward<K>(key), std::forward<V>(value));
    }
    // As emplace, with the entry built from args (as a value_type is). Cheap
    // for entries that come in order with end() as the hint: the entry is
    // built in place at the end and nothing moves.
    template <class... Args>
    iterator emplace_hint(const_iterator hint, Args&&... args) {
        if (hint != cend()) {
            value_type entry(std::forward<Args>(args)...);
            return try_emplace(std::move(entry.first), std::move(entry.second)).first;
        }
        const auto [last, place] = this->appendAndPlace(false, std::forward<Args>(args)...);
        if (place == last) return last;
        // Out of order: into its place, or dropped when the key is there.
        if (view_type(place->first) == view_type(last->first)) {
            m_items.pop_back();
            return begin() + (place - begin());
        }
        std::rotate(place, last, end());
        return place;
    }
    template <class K, class V>
    std::pair<iterator, bool> insert_or_assign(K&& key, V&& value) {
        auto result = try_emplace(std::forward<K>(key));
        result.first->second = std::forward<V>(value);
        return result;
    }

    size_type erase(view_type key) {
        const iterator it = find(key);
        if (it == end()) return 0;
        m_items.erase(it);
        return 1;
    }

    friend bool operator==(const cSortedMap& a, const cSortedMap& b) { return a.m_items == b.m_items; }
};

// Keys in ascending order, equal keys in the order they were inserted (as in
// std::multimap). A builder that adds many entries may append them out of
// order and restore the order once at the end; the lookups need the order.
// A derived class may own what the values point to: none of these members
// copies or drops a value on its own.
template <class Key, class Value, class Allocator = std::allocator<std::pair<Key, Value>>>
class cSortedMultiMap : public SortedMapDetail::cSortedArray<Key, Value, Allocator> {
    using Base = SortedMapDetail::cSortedArray<Key, Value, Allocator>;
    using Base::m_items;

public:
    using Base::Base;
    using Base::begin;
    using Base::cend;
    using Base::end;
    using Base::lower_bound;
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::size_type;
    using typename Base::value_type;
    using typename Base::view_type;

    void swap(cSortedMultiMap& other) noexcept { m_items.swap(other.m_items); }

    iterator upper_bound(view_type key) {
        return std::upper_bound(begin(), end(), key, SortedMapDetail::keyAfter<value_type, view_type>);
    }
    const_iterator upper_bound(view_type key) const {
        return std::upper_bound(begin(), end(), key, SortedMapDetail::keyAfter<value_type, view_type>);
    }
    std::pair<iterator, iterator> equal_range(view_type key) {
        const iterator first = lower_bound(key);
        return {first, std::upper_bound(first, end(), key, SortedMapDetail::keyAfter<value_type, view_type>)};
    }
    std::pair<const_iterator, const_iterator> equal_range(view_type key) const {
        const const_iterator first = lower_bound(key);
        return {first, std::upper_bound(first, end(), key, SortedMapDetail::keyAfter<value_type, view_type>)};
    }
    size_type count(view_type key) const {
        const auto range = equal_range(key);
        return size_type(range.second - range.first);
    }

    // After the entries with an equal key.
    template <class K, class V>
    iterator emplace(K&& key, V&& value) {
        return m_items.emplace(upper_bound(view_type(key)), std::forward<K>(key), std::forward<V>(value));
    }
    // As emplace, with the entry built from args (as a value_type is). Cheap
    // for entries that come in order with end() as the hint: the entry is
    // built in place at the end and nothing moves.
    template <class... Args>
    iterator emplace_hint(const_iterator hint, Args&&... args) {
        if (hint != cend()) {
            value_type entry(std::forward<Args>(args)...);
            return emplace(std::move(entry.first), std::move(entry.second));
        }
        const auto [last, place] = this->appendAndPlace(true, std::forward<Args>(args)...);
        if (place != last) std::rotate(place, last, end());
        return place;
    }

    // For a builder: appends at the end whatever the key. Until restoreOrder
    // is called, only iteration, size and further appends may be used.
    template <class K, class V>
    void appendUnordered(K&& key, V&& value) {
        m_items.emplace_back(std::forward<K>(key), std::forward<V>(value));
    }
    // Sorts what appendUnordered left out of order; equal keys keep the order
    // in which they were added. Only checks when all is in order.
    void restoreOrder() {
        const auto before = [](const value_type& a, const value_type& b) {
            return view_type(a.first) < view_type(b.first);
        };
        const iterator firstOut = std::is_sorted_until(begin(), end(), before);
        if (firstOut == end()) return;
        // Children lists are short and mostly in order: an insertion sort
        // then moves little and needs no buffer.
        if (m_items.size() <= 32) {
            for (iterator it = firstOut; it != end(); ++it) {
                if (!before(*it, it[-1])) continue;
                value_type moving = std::move(*it);
                iterator hole = it;
                for (; hole != begin() && before(moving, hole[-1]); --hole) *hole = std::move(hole[-1]);
                *hole = std::move(moving);
            }
            return;
        }
        std::stable_sort(begin(), end(), before);
    }
};

}  // namespace Engine
