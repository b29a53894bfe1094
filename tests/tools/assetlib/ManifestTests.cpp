#include "assetlib/Files.h"
#include "assetlib/Manifest.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace assets;

namespace {

TEST(ManifestTest, ReadsEntriesParametersAndLineNumbers)
{
    auto entries = parseManifest(
        "# header\n"
        "\n"
        "Fonts/a.fnt   font size=16   # trailing comment\n"
        "  logo/x.jpg splash title=\"Two words\" note=\"a # b\" empty=\"\"\n"
        "packs/p.pack\tpack stored=A/b.png stored=C/d.png\r\n",
        "m.txt");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].output, "Fonts/a.fnt");
    EXPECT_EQ(entries[0].recipe, "font");
    EXPECT_EQ(entries[0].line, 3);
    EXPECT_EQ(entries[0].integer("size", 0), 16);
    EXPECT_EQ(entries[1].text("title"), "Two words");
    EXPECT_EQ(entries[1].text("note"), "a # b");
    EXPECT_TRUE(entries[1].has("empty"));
    EXPECT_EQ(entries[1].text("empty", "fallback"), "");
    EXPECT_EQ(entries[1].text("missing", "fallback"), "fallback");
    EXPECT_EQ(entries[2].all("stored"), (std::vector<std::string>{"A/b.png", "C/d.png"}));
    EXPECT_EQ(entries[2].line, 5);
}

TEST(ManifestTest, ReportsBadLinesWithTheirNumber)
{
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"a.png\n", "m.txt:1: 'a.png' has no recipe"},
        {"# c\na.png panel w\n", "m.txt:2: parameter without key=value: w"},
        {"a.png panel =3\n", "m.txt:1: parameter without key=value: =3"},
        {"a.png panel t=\"open\n", "m.txt:1: unterminated quote"},
        {"../a.png panel\n", "m.txt:1: output path must be relative"},
        {"/a.png panel\n", "m.txt:1: output path must be relative"},
        {"a.png panel\nA.PNG panel\n", "m.txt:2: output written twice: A.PNG"},
        {"f/a.png panel\nf/a.fnt font\n", "m.txt:2: output written twice: f/a.png"},  // the font's texture
        {"a.png panel w=1;2\n", "m.txt:1: ';' is not allowed"},
    };
    for (const auto& c : cases) {
        try {
            parseManifest(c.text, "m.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ManifestError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
}

TEST(ManifestTest, TypedValuesAndUnknownKeys)
{
    auto e = parseManifest("x.png r n=12 f=0.5 c=FF8000 a=80FF8000 bad=1x5 col=F80\n", "m").front();
    EXPECT_EQ(e.integer("n", 0), 12);
    EXPECT_EQ(e.integer("absent", 7), 7);
    EXPECT_FLOAT_EQ(e.number("f", 0), 0.5f);
    EXPECT_EQ(e.color("c", {}), Color::rgb(0xFF8000));
    EXPECT_EQ(e.color("a", {}), Color::argb(0x80FF8000));
    EXPECT_THROW(e.integer("bad", 0), ManifestError);
    EXPECT_THROW(e.number("bad", 0), ManifestError);
    EXPECT_THROW(e.color("col", {}), ManifestError);  // three digits: neither form
    EXPECT_THROW(e.allowOnly({"n", "f", "c", "a", "bad"}), ManifestError);
    EXPECT_NO_THROW(e.allowOnly({"n", "f", "c", "a", "bad", "col"}));
}

TEST(ManifestTest, AFontDeclaresItsTexture)
{
    auto entries = parseManifest("Fonts/big.fnt font\nCommon/x.png panel\n", "m");
    EXPECT_EQ(declaredOutputs(entries[0]), (std::vector<std::string>{"Fonts/big.fnt", "Fonts/big.png"}));
    EXPECT_EQ(declaredOutputs(entries[1]), (std::vector<std::string>{"Common/x.png"}));
}

TEST(FilesTest, SafeRelativePaths)
{
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"a", true}, {"Common/button.png", true}, {"a/b/c.x", true}, {"..a/b", true},
        {"", false}, {"/a", false}, {"a/", false}, {"a//b", false}, {".", false}, {"a/./b", false},
        {"a/..", false}, {"a\\b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
    EXPECT_FALSE(isSafeRelativePath(std::string_view("a\0b", 3)));
}

TEST(FilesTest, WritesThroughATemporaryNameAndReplaces)
{
    qvtest::TempDir dir;
    writeFile(dir.path() / "new/folder/f.bin", Bytes{1, 2, 3});
    writeFile(dir.path() / "new/folder/f.bin", Bytes{4});
    EXPECT_EQ(readFile(dir.path() / "new/folder/f.bin"), Bytes{4});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new/folder/f.bin.tmp"));
    EXPECT_THROW(readFile(dir.path() / "missing"), std::runtime_error);
    EXPECT_THROW(writeFile(dir.path() / "new", Bytes{1}), std::runtime_error);  // a folder is in the way
}

}  // namespace
