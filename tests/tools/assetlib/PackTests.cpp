/*
 * Writes small packs into a temporary folder and reads them back with the test helpers, to pin
 * down what writePack leaves on disk. A good call gives the entries in the order passed, with
 * their method and unpacked contents, and identical input gives identical files. A refused call
 * throws and leaves neither the pack nor its .tmp file.
 */
#include "assetlib/Pack.h"

#include "support/TempDir.h"
#include "tools/Decode.h"

#include <gtest/gtest.h>

using namespace assets;

namespace {

TEST(PackTest, ListsItsEntriesWithTheirMethodsAndContents) {
    qvtest::TempDir dir;
    Bytes text(2000, 'a');  // compresses well
    Bytes bin{0, 1, 2, 3, 255};
    writePack(dir.path() / "packs/demo.pack", {{"demo/readme.txt", text, PackMethod::Deflated},
                                               {"demo/raw.bin", bin, PackMethod::Stored},
                                               {"empty", {}, PackMethod::Deflated}});

    auto entries = qvtest::listPack(dir.path() / "packs/demo.pack");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "demo/readme.txt");
    // 8 and 0 are the numbers ZIP uses for deflated and stored data.
    EXPECT_EQ(entries[0].method, 8);
    EXPECT_EQ(entries[0].data, text);
    EXPECT_EQ(entries[1].name, "demo/raw.bin");
    EXPECT_EQ(entries[1].method, 0);
    EXPECT_EQ(entries[1].data, bin);
    EXPECT_EQ(entries[2].name, "empty");
    EXPECT_TRUE(entries[2].data.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "packs/demo.pack.tmp"));
}

TEST(PackTest, SameEntriesGiveTheSameBytes) {
    qvtest::TempDir dir;
    std::vector<PackEntry> entries{{"a.txt", Bytes(10, 'x'), PackMethod::Deflated}};
    writePack(dir.path() / "one.pack", entries);
    writePack(dir.path() / "two.pack", entries);
    EXPECT_EQ(dir.read("one.pack"), dir.read("two.pack"));  // fixed time stamps
}

TEST(PackTest, RefusesUnsafeOrRepeatedNamesAndWritesNothing) {
    // Each list is one pack. All but the last hold a single bad name; the last has two names that
    // differ only in letter case, which already counts as a repeat.
    const std::vector<std::vector<std::string>> cases{
        {""}, {"/etc/passwd"}, {"a/../b"}, {"../b"}, {"a//b"}, {"./a"}, {"a\\b"}, {"a/"}, {"Data/X.png", "data/x.PNG"},
    };
    for (const auto& names : cases) {
        qvtest::TempDir dir;
        std::vector<PackEntry> entries;
        entries.reserve(names.size());
        for (const auto& n : names) entries.push_back({n, Bytes{1}, PackMethod::Stored});
        EXPECT_THROW(writePack(dir.path() / "bad.pack", entries), std::invalid_argument) << names.back();
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.pack"));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.pack.tmp"));
    }
}

}  // namespace
