/*
 * Checks that sound text converts between UTF-8 and UTF-16 both ways unchanged, and that broken
 * input in either encoding turns into U+FFFD instead of being dropped or passed on.
 */
#include <gtest/gtest.h>

#include "platform/window/Utf8.h"

namespace {

struct sCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

TEST(Utf8, DecodesToUtf16AndBack) {
    const sCase cases[] = {
        {"ascii", "Farm 1", u"Farm 1"},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"astral becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"embedded zero kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(platform::utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(platform::validUtf8(c.utf8), c.utf8);
    }
}

TEST(Utf8, BrokenInputBecomesReplacementCharacters) {
    // Each rejected byte yields its own U+FFFD: F4 90 80 80 gives four, a cut-off E2 82 gives two.
    // The first literal is split because \x80 followed by b would read as one longer hex escape.
    const sCase cases[] = {
        {"lone continuation byte",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"truncated at the end", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"Windows-1252 byte", "caf\xE9", u"caf\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::utf8ToUtf16(c.utf8), c.utf16);
        // The repaired UTF-8 must match the same expected text, so both functions replace the same
        // bytes.
        EXPECT_EQ(platform::validUtf8(c.utf8), platform::utf16ToUtf8(c.utf16));
    }
}

TEST(Utf8, LoneSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(platform::utf16ToUtf8(u"a\xD800"), "a\xEF\xBF\xBD");
    EXPECT_EQ(platform::utf16ToUtf8(u"\xDC00z"), "\xEF\xBF\xBDz");
}

}  // namespace
