/*
 * Checks the in-memory registry, the process-wide one that setRegistry replaces, and the
 * mouse-button lookup built on it. A test that installs a store puts nullptr back at its end, so
 * later tests don't see its keys.
 */
#include <gtest/gtest.h>

#include "platform/registry/Registry.h"

using namespace platform;

TEST(Registry, EmptyByDefault) {
    setRegistry(nullptr);
    EXPECT_FALSE(registry().hasKey(kMouseSettingsKey));
    EXPECT_FALSE(registry().value(kMouseSettingsKey, kSwapMouseButtonsValue));
    EXPECT_FALSE(mouseButtonsSwapped(registry()));
}

TEST(Registry, MouseButtonSwapValue) {
    const struct {
        const char* value;  // null: no value
        bool swapped;
    } cases[] = {{"1", true}, {"0", false}, {"2", true}, {"", false}, {"10", false}, {"01", false}, {nullptr, false}};
    // The text as a whole decides, not its number: "2" swaps, yet "10" and "01" don't.
    for (const auto& c : cases) {
        auto store = std::make_unique<cMemoryRegistry>();
        store->createKey(kMouseSettingsKey);
        if (c.value) store->setValue("control panel\\MOUSE", "swapmousebuttons", c.value);
        // Ownership moves to the registry next; this pointer lets the test empty the store while
        // it is installed.
        auto* raw = store.get();
        setRegistry(std::move(store));
        EXPECT_TRUE(registry().hasKey(kMouseSettingsKey));
        EXPECT_EQ(mouseButtonsSwapped(registry()), c.swapped) << (c.value ? c.value : "(none)");
        raw->clear();
        EXPECT_FALSE(registry().hasKey(kMouseSettingsKey));
    }
    setRegistry(nullptr);
}

TEST(Registry, QueryReportsTheSizeItNeeds) {
    cMemoryRegistry store;
    store.setValue("K", "v", "abc");
    char buffer[8] = {};
    // "abc" takes 4 bytes with its terminator, so 3 is one short: nothing is written and size
    // becomes 4.
    std::uint32_t size = 3;
    EXPECT_EQ(queryValue(store, "K", "v", buffer, size), eRegistryResult::MoreData);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buffer[0], '\0');
    size = sizeof buffer;
    EXPECT_EQ(queryValue(store, "K", "v", buffer, size), eRegistryResult::Ok);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(queryValue(store, "K", "w", buffer, size), eRegistryResult::NotFound);
    store.removeValue("K", "v");
    EXPECT_EQ(queryValue(store, "K", "v", buffer, size), eRegistryResult::NotFound);
    // Removing the last value keeps the key, and lower case finds it.
    EXPECT_TRUE(store.hasKey("k"));
}
