#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "system/String.h"
#include "system/TextConvert.h"

using namespace Engine;

TEST(StringConversion, IntToText) {
    const struct {
        Int value;
        std::string text;
    } cases[] = {
        {-12, "-12"},
        {0, "0"},
        {7, "7"},
        {std::numeric_limits<Int>::max(), "2147483647"},
        {std::numeric_limits<Int>::min(), "-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intToString(c.value), c.text);
        EXPECT_EQ(intToWString(c.value), String(c.text).widen());
    }
}

TEST(StringConversion, ToLowerOnlyTouchesAscii) {
    WString path(u"Data/\u00C4B.PNG");
    WString& same = toLower(path);
    EXPECT_EQ(&same, &path);
    EXPECT_EQ(path, WString(u"data/\u00C4b.png"));
    WString other(u"AZaz@[`{\u0416");
    EXPECT_EQ(toLower(other), WString(u"azaz@[`{\u0416"));
}

TEST(StringConversion, CStringConstructorsConvert) {
    EXPECT_EQ(String(u"caf\u00E9"), String("caf\xE9"));
    EXPECT_EQ(WString("caf\xE9"), WString(u"caf\u00E9"));
}

TEST(StringConversion, Utf8WellFormed) {
    const struct {
        std::u16string wide;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},  // surrogate pair
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},  // the whole text
    };
    for (const auto& c : cases) {
        String out("stale");
        toUTF8(WString(c.wide), out);
        EXPECT_EQ(out, c.utf8);
        WString back(u"stale");
        fromUTF8(String(c.utf8), back);
        EXPECT_EQ(back, WString(c.wide));
    }
}

TEST(StringConversion, Utf8RoundTripsEveryCodePoint) {
    WString all;
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp < 0x10000) {
            all.push_back(static_cast<char16_t>(cp));
        } else {
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    EXPECT_EQ(fromUTF8(toUTF8(all)), all);
}

TEST(StringConversion, IllFormedInputBecomesReplacementCharacters) {
    const std::u16string R(1, u'\uFFFD');
    const struct {
        std::u16string wide;
        std::string utf8;
    } toUtf8Cases[] = {
        {u"a\xD800"
         u"b",
         "a\xEF\xBF\xBD"
         "b"},                          // lone high surrogate
        {u"\xDC00", "\xEF\xBF\xBD"},    // lone low surrogate
        {u"x\xD83D", "x\xEF\xBF\xBD"},  // high surrogate at the end
    };
    for (const auto& c : toUtf8Cases) EXPECT_EQ(toUTF8(WString(c.wide)), c.utf8);

    const struct {
        std::string utf8;
        std::u16string wide;
    } fromUtf8Cases[] = {
        {"\xFF", R},
        {"\xC3", R},  // truncated
        {"\xE2\x82"
         "A",
         R + u"A"},                           // truncated before an ASCII byte
        {"\xC0\xAF", R + R},                  // overlong
        {"\xE0\x80\xAF", R + R + R},          // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},          // encoded surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\x80z", R + u"z"},                  // stray continuation byte
    };
    for (const auto& c : fromUtf8Cases) EXPECT_EQ(fromUTF8(String(c.utf8)), WString(c.wide)) << c.utf8;
}

// A path from the system comes back as the very bytes it was, whatever they
// are: well-formed UTF-8 reads as text, each other byte stands for itself.
TEST(StringConversion, DiskPathsKeepTheirBytes) {
    const struct {
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {"/home/ann/.local/share/", u"/home/ann/.local/share/"},
        {"/home/dat\xC3\xA9/", u"/home/dat\u00E9/"},          // UTF-8 reads as text
        {"/home/dat\xE9/", u"/home/dat\xDCE9/"},              // a Latin-1 byte
        {"/\xE9\xE9/x", u"/\xDCE9\xDCE9/x"},                  // two such bytes in a row
        {"/\xF0\x9F\x8C\xBE/", u"/\xD83C\xDF3E/"},            // beyond U+FFFF
        {"/\xE2\x82/", u"/\xDCE2\xDC82/"},                    // a cut sequence
        {"/\xED\xA0\x80/", u"/\xDCED\xDCA0\xDC80/"},          // an encoded surrogate
        {"/\xC0\xAF\xFF\x80", u"/\xDCC0\xDCAF\xDCFF\xDC80"},  // overlong, never-used, stray
        {"\xF0\x9F\x8C\xBE\xE9", u"\xD83C\xDF3E\xDCE9"},      // a pair before an escaped byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromDiskPath(c.bytes), WString(c.wide)) << c.bytes;
        EXPECT_EQ(std::string(toDiskPath(fromDiskPath(c.bytes))), c.bytes) << c.bytes;
        // Names joined to such a folder keep both their text and its bytes.
        EXPECT_EQ(std::string(toDiskPath(fromDiskPath(c.bytes) + String("K\xE4se.xml").widen())),
                  c.bytes + "K\xC3\xA4se.xml")
            << c.bytes;
    }
    // Wide text that came from no path goes as toUTF8 takes it.
    EXPECT_EQ(std::string(toDiskPath(WString(u"a\xD800"))), "a\xEF\xBF\xBD");
    EXPECT_EQ(std::string(toDiskPath(WString(u"\xD83C\xDF3E"))), "\xF0\x9F\x8C\xBE");
}
