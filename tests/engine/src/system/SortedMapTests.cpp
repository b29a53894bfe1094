/*
 * Checks the sorted map and multimap by running the same steps on both and comparing their
 * entries, order included, with a separate expectation for each. The table covers plain and hinted
 * inserts and erasing. Further tests cover lookup by other string types, the map's assigning
 * calls, and the multimap's bulk filling, where entries are appended unsorted and put in order by
 * one call afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/SortedMap.h"
#include "system/String.h"

using namespace Engine;

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// Copies in iteration order, so comparing the vectors also checks the sorting.
template <class Map>
Entries entriesOf(const Map& map) {
    return Entries(map.begin(), map.end());
}

// One step of a case: insert (through emplace or emplace_hint at the end),
// or erase by key.
struct sStep {
    // Has no default, unlike the value, which erasing does not use and its steps leave out.
    enum eKind { Emplace, HintEnd, Erase } kind;
    const char* key;
    int value = 0;
};

// Written once for both containers, so a difference in their results comes from the containers and
// not from the steps.
template <class Map>
void apply(Map& map, const std::vector<sStep>& steps) {
    for (const sStep& step : steps) {
        switch (step.kind) {
            case sStep::Emplace: map.emplace(std::string(step.key), step.value); break;
            // The end is the right place only for a key that sorts last. For any other key the
            // hint is wrong, and the entry must still land in order.
            case sStep::HintEnd: map.emplace_hint(map.cend(), std::string(step.key), step.value); break;
            case sStep::Erase: {
                // Erasing through the iterator removes a single entry, the first of several equal
                // ones. The end iterator must not be erased, hence the check for a missing key.
                const auto it = map.find(step.key);
                if (it != map.end()) map.erase(it);
                break;
            }
        }
    }
}

struct sCase {
    const char* name;
    std::vector<sStep> steps;
    Entries map;    // what cSortedMap holds afterwards
    Entries multi;  // what cSortedMultiMap holds afterwards
};

// Built on the first call and kept until the program ends, so the reference stays valid.
const std::vector<sCase>& cases() {
    // In the hinted case "b" arrives after "c" and has to move before it. The second "a" is
    // dropped by the map, which keeps 1, while the multimap puts 9 right behind the 1.
    static const std::vector<sCase> all = {
        {"inserts come out sorted",
         {{sStep::Emplace, "b", 2}, {sStep::Emplace, "c", 3}, {sStep::Emplace, "a", 1}},
         {{"a", 1}, {"b", 2}, {"c", 3}},
         {{"a", 1}, {"b", 2}, {"c", 3}}},
        {"a duplicate key keeps the first value in a map, both in order in a multimap",
         {{sStep::Emplace, "k", 1}, {sStep::Emplace, "j", 0}, {sStep::Emplace, "k", 2}, {sStep::Emplace, "k", 3}},
         {{"j", 0}, {"k", 1}},
         {{"j", 0}, {"k", 1}, {"k", 2}, {"k", 3}}},
        {"hinted inserts in order and out of order",
         {{sStep::HintEnd, "a", 1}, {sStep::HintEnd, "c", 3}, {sStep::HintEnd, "b", 2}, {sStep::HintEnd, "a", 9}},
         {{"a", 1}, {"b", 2}, {"c", 3}},
         {{"a", 1}, {"a", 9}, {"b", 2}, {"c", 3}}},
        {"hinted equal keys keep their order",
         {{sStep::HintEnd, "x", 1}, {sStep::HintEnd, "x", 2}, {sStep::HintEnd, "w", 0}, {sStep::HintEnd, "x", 3}},
         {{"w", 0}, {"x", 1}},
         {{"w", 0}, {"x", 1}, {"x", 2}, {"x", 3}}},
        {"erase removes the first of equal keys",
         {{sStep::Emplace, "a", 1}, {sStep::Emplace, "a", 2}, {sStep::Emplace, "b", 3}, {sStep::Erase, "a"}},
         {{"b", 3}},
         {{"a", 2}, {"b", 3}}},
        {"erasing a missing key changes nothing",
         {{sStep::Emplace, "a", 1}, {sStep::Erase, "zz"}, {sStep::Erase, ""}},
         {{"a", 1}},
         {{"a", 1}}},
        {"the empty key sorts first",
         {{sStep::Emplace, "a", 1}, {sStep::Emplace, "", 0}},
         {{"", 0}, {"a", 1}},
         {{"", 0}, {"a", 1}}},
    };
    return all;
}

}  // namespace

TEST(SortedMap, TableOfSteps) {
    for (const sCase& c : cases()) {
        SCOPED_TRACE(c.name);
        cSortedMap<std::string, int> map;
        cSortedMultiMap<std::string, int> multi;
        apply(map, c.steps);
        apply(multi, c.steps);
        EXPECT_EQ(entriesOf(map), c.map);
        EXPECT_EQ(entriesOf(multi), c.multi);
        EXPECT_EQ(map.size(), c.map.size());
        EXPECT_EQ(multi.size(), c.multi.size());
    }
}

TEST(SortedMap, LookupByTransparentKey) {
    cSortedMap<WString, int> map;
    // The larger key goes in first, so the lookups depend on the map having sorted them.
    map[WString(u"beta")] = 2;
    map[WString(u"alpha")] = 1;
    cSortedMultiMap<String, int> multi;
    multi.emplace(String("tag"), 1);
    multi.emplace(String("tag"), 2);
    multi.emplace(String("other"), 3);

    struct Case {
        std::u16string_view key;
        bool found;
        int value;
    };
    // The key "alph" is the start of a present key and must not match it.
    const Case wide[] = {{u"alpha", true, 1}, {u"beta", true, 2}, {u"gamma", false, 0}, {u"alph", false, 0}};
    for (const Case& c : wide) {
        // Cuts each unit to one byte for the message, which is enough for these plain letters.
        SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
        const auto it = map.find(c.key);
        // Asserted, because the iterator is dereferenced below when the key should be found.
        ASSERT_EQ(it != map.end(), c.found);
        EXPECT_EQ(map.contains(c.key), c.found);
        EXPECT_EQ(map.count(c.key), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(it->second, c.value);
        }
    }
    // A C string and a view find the entries without a key built.
    EXPECT_EQ(multi.count("tag"), 2u);
    EXPECT_EQ(multi.count(std::string_view("other")), 1u);
    EXPECT_EQ(multi.count("none"), 0u);
    const auto [first, last] = multi.equal_range("tag");
    // Asserted before the second entry is read, since with a shorter range first + 1 would lie
    // outside it.
    ASSERT_EQ(last - first, 2);
    EXPECT_EQ(first->second, 1);
    EXPECT_EQ((first + 1)->second, 2);
    // Among equal keys the search gives the entry inserted first.
    EXPECT_EQ(multi.find("tag")->second, 1);
}

TEST(SortedMap, MapEraseByKeyAndAssign) {
    cSortedMap<std::string, int> map;
    map.insert_or_assign(std::string("a"), 1);
    map.insert_or_assign(std::string("a"), 5);
    // An existing key makes this change nothing and return the present entry, so the 5 from the
    // second assignment stays and the 7 is not stored.
    const auto [it, inserted] = map.try_emplace(std::string("a"), 7);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(it->second, 5);
    EXPECT_EQ(map.erase("a"), 1u);
    // The count of removed entries drops to 0 once the key is gone.
    EXPECT_EQ(map.erase("a"), 0u);
    EXPECT_TRUE(map.empty());
}

TEST(SortedMap, MultiMapRestoresOrderOfAppendedEntries) {
    // Short lists take the insertion sort, long ones the stable sort: equal
    // keys keep the order they were appended in either way.
    for (const int count : {6, 100}) {
        SCOPED_TRACE(count);
        cSortedMultiMap<std::string, int> multi;
        // Keys cycle through three letters out of order, a, c, b, a, c, b for a count of 6. The
        // values rise as they are appended, so rising values within one key prove that the order
        // was kept.
        for (int i = 0; i < count; ++i) multi.appendUnordered(std::string(1, char('a' + (count - i) % 3)), i);
        // Has to run before the entries are walked, as appending does not sort them.
        multi.restoreOrder();
        int previous = -1;
        // Starts empty, which equals none of the one-letter keys, so the first entry is not
        // compared with a value before it.
        std::string previousKey;
        for (const auto& [key, value] : multi) {
            ASSERT_LE(previousKey, key);
            if (key == previousKey) {
                EXPECT_LT(previous, value);
            }
            previousKey = key;
            previous = value;
        }
        // Neighbours in order would not reveal a lost entry, so the number is checked too.
        EXPECT_EQ(multi.size(), size_t(count));
    }
}
