/*
 * Checks the parser of the asset list and the file helpers. Manifest text goes through
 * parseManifest, which drops comments, expands loops over ranges, lists and declared kinds, and
 * returns entries that keep their output, recipe, parameters and source line. Typed getters then
 * convert the parameters on request. Errors arrive as ManifestError, and the tables of bad input
 * compare the start of its message, line number included. The last tests cover the path check and
 * the replacing of files on disk.
 */
#include "assetlib/Files.h"
#include "assetlib/Manifest.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace assets;

namespace {

TEST(ManifestTest, ReadsEntriesParametersAndLineNumbers) {
    // Mixes spaces, a tab, an indented line and a final line ending in \r\n, all of which must
    // separate or end words without becoming part of them.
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
    // The comment and the blank line give no entry but still count as lines.
    EXPECT_EQ(entries[0].line, 3);
    EXPECT_EQ(entries[0].integer("size", 0), 16);
    EXPECT_EQ(entries[1].text("title"), "Two words");
    // Inside quotes a # is text, while outside them it starts a comment.
    EXPECT_EQ(entries[1].text("note"), "a # b");
    EXPECT_TRUE(entries[1].has("empty"));
    // An empty value still counts as present: the fallback is for absent keys.
    EXPECT_EQ(entries[1].text("empty", "fallback"), "");
    EXPECT_EQ(entries[1].text("missing", "fallback"), "fallback");
    // A repeated key keeps all its values in the order written. The last one must also come
    // without the \r.
    EXPECT_EQ(entries[2].all("stored"), (std::vector<std::string>{"A/b.png", "C/d.png"}));
    EXPECT_EQ(entries[2].line, 5);
}

TEST(ManifestTest, ReportsBadLinesWithTheirNumber) {
    // Outputs are compared without regard to case, so A.PNG collides with a.png. A font counts as
    // writing two files, which is why f/a.fnt collides with an earlier f/a.png.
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
            // Reached when nothing was thrown. An exception of another type passes the handler by
            // and fails the test too.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ManifestError& e) {
            // Compares the beginning alone, which leaves the parser free to add detail after the
            // expected text.
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
}

TEST(ManifestTest, TypedValuesAndUnknownKeys) {
    auto e = parseManifest("x.png r n=12 f=0.5 c=FF8000 a=80FF8000 bad=1x5 col=F80\n", "m").front();
    EXPECT_EQ(e.integer("n", 0), 12);
    EXPECT_EQ(e.integer("absent", 7), 7);
    EXPECT_FLOAT_EQ(e.number("f", 0), 0.5f);
    // Six digits give an opaque colour, eight start with the alpha.
    EXPECT_EQ(e.color("c", {}), Color::rgb(0xFF8000));
    EXPECT_EQ(e.color("a", {}), Color::argb(0x80FF8000));
    // The parser accepts 1x5 as text, and the getter fails later, when a number is asked for. The
    // digits before the x are not taken as 1.
    EXPECT_THROW(e.integer("bad", 0), ManifestError);
    EXPECT_THROW(e.number("bad", 0), ManifestError);
    EXPECT_THROW(e.color("col", {}), ManifestError);  // three digits: neither form
    // The list leaves out col, and one unlisted key is enough to throw.
    EXPECT_THROW(e.allowOnly({"n", "f", "c", "a", "bad"}), ManifestError);
    EXPECT_NO_THROW(e.allowOnly({"n", "f", "c", "a", "bad", "col"}));
}

TEST(ManifestTest, AFontDeclaresItsTexture) {
    auto entries = parseManifest("Fonts/big.fnt font\nCommon/x.png panel\n", "m");
    // The texture's name is the font's with the ending replaced, in the same folder.
    EXPECT_EQ(declaredOutputs(entries[0]), (std::vector<std::string>{"Fonts/big.fnt", "Fonts/big.png"}));
    EXPECT_EQ(declaredOutputs(entries[1]), (std::vector<std::string>{"Common/x.png"}));
}

// Families: kinds with parameters, loops over ranges, lists and families,
// nested; each case gives the expanded "output recipe key=value ..." lines.
TEST(ManifestTest, LoopsOverWorldsAndKindsMakeFamiliesOfFiles) {
    // Both ends of a range are included, so w0..w2 gives three files. In nested loops the inner
    // one runs fastest: both animals of w5 come before those of w6. The case named empty shows
    // that a range with equal ends still runs once.
    const struct {
        const char* text;
        std::vector<std::string> entries;
    } cases[] = {
        {"for w in w0..w2\nBack/{w}/sky.png sky_tile n={w.index}\nend\n",
         {"Back/w0/sky.png sky_tile n=0", "Back/w1/sky.png sky_tile n=1", "Back/w2/sky.png sky_tile n=2"}},
        {"kind animal cow color=8D6E63 shape=quad\n"
         "kind animal hen color=FFD23F shape=bird\n"
         "for w in w5..w6\n"
         "  for a in animal\n"
         "    Game/{w}/{a}.png walker shape={a.shape} color={a.color} label=\"{a} of {w}\"\n"
         "  end\n"
         "end\n",
         {"Game/w5/cow.png walker shape=quad color=8D6E63 label=cow of w5",
          "Game/w5/hen.png walker shape=bird color=FFD23F label=hen of w5",
          "Game/w6/cow.png walker shape=quad color=8D6E63 label=cow of w6",
          "Game/w6/hen.png walker shape=bird color=FFD23F label=hen of w6"}},
        {"for p in dot star\nP/{p}.png particle shape={p}\nend\nP/x.png cloud\n",
         {"P/dot.png particle shape=dot", "P/star.png particle shape=star", "P/x.png cloud"}},
        {"kind house mill\nfor h in house\nfor l in 1..3\nH/{h}_{l}.png house_level level={l}\nend\nend\n",
         {"H/mill_1.png house_level level=1", "H/mill_2.png house_level level=2", "H/mill_3.png house_level level=3"}},
        {"kind empty none\nfor k in w1..w1\nfor x in empty\nA/{k}{x}.png cloud\nend\nend\n", {"A/w1none.png cloud"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        for (const ManifestEntry& e : parseManifest(c.text, "m.txt")) {
            // Rebuilds the entry as plain text without quotes, so label="cow of w5" appears in the
            // expected lines as label=cow of w5.
            std::string line = e.output + " " + e.recipe;
            // Relies on the parameters keeping the order of the template line: shape comes before
            // color there, although the kind declares them the other way round.
            for (const auto& [k, v] : e.params) {
                line += " ";
                line += k;
                line += "=";
                line += v;
            }
            got.push_back(line);
        }
        EXPECT_EQ(got, c.entries);
    }
    // Expanded entries keep their template's line.
    auto entries = parseManifest("\nfor w in w0..w1\n\nA/{w}.png cloud\nend\n", "m.txt");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].line, 4);
}

TEST(ManifestTest, MalformedTemplatesNameTheLine) {
    // A loop that is never closed is reported at its for line, not at the end of the text. A
    // backward range such as w3..w1 counts as no range at all and is looked up as a kind, hence
    // its message. The duplicate A/same.png shows that clashes are searched for after expansion.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"for w in w0..w6\nA/{w}.png cloud\n", "m.txt:1: loop without 'end'"},
        {"A.png cloud\nend\n", "m.txt:2: 'end' without a loop"},
        {"for w w0..w6\nend\n", "m.txt:1: a loop is: for"},
        {"for w in\nend\n", "m.txt:1: a loop is: for"},
        {"for w in nothing\nA/{w}.png cloud\nend\n", "m.txt:1: no kinds of 'nothing' declared"},
        {"for w in w0..w1\nA/{x}.png cloud\nend\n", "m.txt:2: unknown loop variable 'x'"},
        {"kind a b c=1\nfor k in a\nA/{k.d}.png cloud\nend\n", "m.txt:3: 'b' has no parameter 'd'"},
        {"for w in w0..w1\nA/{w.png cloud\nend\n", "m.txt:2: '{' without '}'"},
        {"for w in w0..w1\nA/same.png cloud\nend\n", "m.txt:2: output written twice: A/same.png"},
        {"kind a b\nkind a b\n", "m.txt:2: kind 'b' declared twice"},
        {"kind a\n", "m.txt:1: a kind line is"},
        {"kind a b c\n", "m.txt:1: parameter without key=value: c"},
        {"for w in w0..w1\nkind a b\nend\n", "m.txt:2: a kind is declared outside every loop"},
        {"for w in w0..w1\n{w}/../x.png cloud\nend\n", "m.txt:2: output path must be relative"},
        {"for w in w3..w1\nA/{w}.png cloud\nend\n", "m.txt:1: no kinds of 'w3..w1'"},
    };
    for (const auto& c : cases) {
        try {
            parseManifest(c.text, "m.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ManifestError& e) {
            // Adds the manifest text to a failure, since many cases share the same line number.
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.text;
        }
    }
}

TEST(FilesTest, SafeRelativePaths) {
    // Paths are judged segment by segment: ..a is an ordinary name, whereas a segment of exactly
    // .. or . is refused. So are empty segments, which a leading, trailing or doubled slash
    // produces, and backslashes.
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"a", true},       {"Common/button.png", true},
        {"a/b/c.x", true}, {"..a/b", true},
        {"", false},       {"/a", false},
        {"a/", false},     {"a//b", false},
        {".", false},      {"a/./b", false},
        {"a/..", false},   {"a\\b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
    // The length is given because a string_view made from the bare literal would stop at the zero
    // byte and see just a, which is accepted.
    EXPECT_FALSE(isSafeRelativePath(std::string_view("a\0b", 3)));
}

TEST(FilesTest, WritesThroughATemporaryNameAndReplaces) {
    qvtest::TempDir dir;
    // Neither folder exists yet, so writeFile has to create both.
    writeFile(dir.path() / "new/folder/f.bin", Bytes{1, 2, 3});
    // Shorter than the first content, so bytes left over from it would show in the comparison
    // below.
    writeFile(dir.path() / "new/folder/f.bin", Bytes{4});
    EXPECT_EQ(readFile(dir.path() / "new/folder/f.bin"), Bytes{4});
    // The temporary file must be gone after the write, having taken the final name.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new/folder/f.bin.tmp"));
    EXPECT_THROW(readFile(dir.path() / "missing"), std::runtime_error);
    EXPECT_THROW(writeFile(dir.path() / "new", Bytes{1}), std::runtime_error);  // a folder is in the way
}

}  // namespace
