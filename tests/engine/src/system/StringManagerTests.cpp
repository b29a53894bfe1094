/*
 * Checks how a string manager turns a source text into its translation, and how, in dump mode, it
 * records the texts that have none. Each test writes its data files first, then calls start, and
 * only then builds the manager, which takes its table and its dump flag from them. Dump checks
 * read the file after the manager's scope has closed, because its destruction writes the collected
 * texts.
 */
#include <gtest/gtest.h>

#include "support/GameFolders.h"
#include "system/ErrorTrace.h"
#include "system/StringManager.h"

using namespace Engine;
using qvtest::utf16le;

namespace {

// Odd rows on purpose: an empty translation, one without a text, a text given twice under
// different tags, and a text with no translation element.
const char* const kStrings =
    "<Strings>"
    "<s><text>Play</text><translation>Spielen</translation></s>"
    "<s><text>Quit</text><translation></translation></s>"
    "<s><translation>orphan</translation></s>"
    "<s><text>Twice</text><translation>first</translation></s>"
    "<t><text>Twice</text><translation>later tag wins</translation></t>"
    "<s><text>Bare</text></s>"
    "</Strings>";

void constants(const qvtest::cGameFolders& folders, bool dump) {
    folders.data("sys/constants.xml", std::string("<main><game app_directory='") + qvtest::cGameFolders::kAppDirectory +
                                          "' DumpStrings='" + (dump ? "1" : "0") + "'/></main>");
}

}  // namespace

TEST(StringManager, TranslationsAreExact) {
    qvtest::cGameFolders folders;
    constants(folders, false);
    folders.data("sys/strings.xml", kStrings);
    folders.start(true);
    {
        cStringManager strings;
        struct Case {
            const char16_t* in;
            const char16_t* out;
        };
        const Case cases[] = {
            {u"Play", u"Spielen"},         {u"Quit", u""}, {u"play", u"play"}, {u"Play ", u"Play "},
            {u"Twice", u"later tag wins"}, {u"Bare", u""}, {u"", u""},         {u"Unknown", u"Unknown"},
        };
        // The temporary WString made from c.in lives until the end of this statement, so a
        // reference returned to it is still valid in the comparison.
        for (const auto& c : cases) EXPECT_EQ(strings.getString(c.in), WString(c.out)) << String(c.in);

        const WString empty;
        // Comparing addresses shows that an empty text comes back as the caller's own object, so
        // the result lives no longer than the argument.
        EXPECT_EQ(&strings.getString(empty), &empty);
        EXPECT_FALSE(strings.isDumpStrings());
    }
    EXPECT_FALSE(folders.commonExists("strdubp.xml"));
}

TEST(StringManager, WithoutAFileTextsShowAsGiven) {
    qvtest::cGameFolders folders;
    constants(folders, false);
    folders.start(true);
    cStringManager strings;
    EXPECT_EQ(strings.getString(u"Play"), u"Play");
}

TEST(StringManager, DumpModeFlagsAndCollectsEachTextOnce) {
    qvtest::cGameFolders folders;
    constants(folders, true);
    folders.data("sys/strings.xml", kStrings);
    folders.start(true);
    {
        cStringManager strings;
        EXPECT_TRUE(strings.isDumpStrings());
        EXPECT_EQ(strings.getString(u"Zoo"), u"!!!!!!!Zoo");
        // Asked twice, yet the expected file lists Zoo once and without the seven marks.
        EXPECT_EQ(strings.getString(u"Zoo"), u"!!!!!!!Zoo");
        EXPECT_EQ(strings.getString(u"Play"), u"Spielen");
        // Asked last but written first, since A (0x41) sorts before Z (0x5A); escaping applies to
        // the file, not to the returned text.
        EXPECT_EQ(strings.getString(u"A<&b"), u"!!!!!!!A<&b");
    }
    // Sorted by code units, each once, escaped; LF line ends, no BOM.
    const std::u16string expected =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Strings>"
        u"<s>\n<text>A&lt;&amp;b</text>\n<translation>A&lt;&amp;b</translation>\n</s>"
        u"<s>\n<text>Zoo</text>\n<translation>Zoo</translation>\n</s>"
        u"</Strings>";
    EXPECT_EQ(folders.readCommon("strdubp.xml"), utf16le(expected, false));
}

TEST(StringManager, DumpModeWithNothingMissedStillWritesTheFrame) {
    qvtest::cGameFolders folders;
    constants(folders, true);
    folders.start(true);
    {
        cStringManager strings;
        strings.saveDump();  // the explicit save of the shutdown path
    }
    EXPECT_EQ(folders.readCommon("strdubp.xml"),
              utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Strings></Strings>", false));
}
