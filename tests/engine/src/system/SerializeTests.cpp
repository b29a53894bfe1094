// Exact bytes of the string serialisation helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/MemoryFile.h"
#include "support/TestFiles.h"
#include "system/Serialize.h"
#include "system/UserFiles.h"

using namespace Engine;

namespace {

using qvtest::MemoryFile;

// Takes ints, so values above 127 such as 0xE9 can stand in the braces without a narrowing error.
// Characters are pushed one by one because a zero byte is data here and must not end the string.
std::string bytesOf(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(char(c));
    return s;
}

// The pointer leads into the string's own storage, so the string must outlive its use and stay
// unchanged.
const Byte* raw(const std::string& s) { return reinterpret_cast<const Byte*>(s.data()); }

}  // namespace

TEST(Serialize, PascalStringsExactBytesAndBack) {
    struct Case {
        bool wide;
        std::string narrow;
        std::u16string wide16;
        std::string bytes;
    };
    // The count is four bytes, low byte first, and counts characters rather than bytes: u"ab"
    // gives 2 and then four bytes. The last case gives 3, since U+1F600 takes two units, D83D and
    // DE00, besides the euro sign.
    const Case cases[] = {
        {false, "abc", {}, bytesOf({3, 0, 0, 0, 'a', 'b', 'c'})},
        {false, "", {}, bytesOf({0, 0, 0, 0})},
        {false, "\xE9\x01", {}, bytesOf({2, 0, 0, 0, 0xE9, 0x01})},
        {true, {}, u"ab", bytesOf({2, 0, 0, 0, 'a', 0, 'b', 0})},
        {true, {}, u"", bytesOf({0, 0, 0, 0})},
        {true, {}, u"\u20AC\U0001F600", bytesOf({3, 0, 0, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE})},
    };
    for (const auto& c : cases) {
        const bool wide = c.wide;
        MemoryFile out;
        if (wide)
            writeWStringAsPascal(&out, WString(c.wide16));
        else
            writeStringAsPascal(&out, String(c.narrow));
        EXPECT_EQ(out.bytes, c.bytes);

        // From memory: the bytes consumed, the same string.
        if (wide) {
            WString back;
            // The result includes the four bytes of the count, so u"ab" consumes 8.
            EXPECT_EQ(readWStringAsPascal(raw(c.bytes), ULong(c.bytes.size()), back), c.bytes.size());
            EXPECT_EQ(back, c.wide16);
            MemoryFile in(c.bytes);
            WString fromFile;
            EXPECT_EQ(readWStringAsPascal(&in, fromFile), c.bytes.size());
            EXPECT_EQ(fromFile, c.wide16);
        } else {
            String back;
            EXPECT_EQ(readStringAsPascal(raw(c.bytes), ULong(c.bytes.size()), back), c.bytes.size());
            EXPECT_EQ(back, c.narrow);
            MemoryFile in(c.bytes);
            String fromFile;
            EXPECT_EQ(readStringAsPascal(&in, fromFile), c.bytes.size());
            EXPECT_EQ(fromFile, c.narrow);
        }
    }
}

TEST(Serialize, ReadersNeverGoPastTheirData) {
    // The count promises ten characters and two bytes follow. A reader from memory then returns 0
    // instead of handing over a part.
    const std::string tooLong = bytesOf({10, 0, 0, 0, 'a', 'b'});
    String s;
    WString w;
    EXPECT_EQ(readStringAsPascal(raw(tooLong), ULong(tooLong.size()), s), 0u);
    EXPECT_EQ(readWStringAsPascal(raw(tooLong), ULong(tooLong.size()), w), 0u);
    EXPECT_EQ(readStringAsPascal(raw(tooLong), 3, s), 0u) << "not even the count fits";
    // Doubled for wide characters in 32 bits, this count would wrap to 0xFFFFFFFE, and adding the
    // count's own four bytes would give 2. That would pass a plain comparison with the five bytes
    // present.
    const std::string huge = bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 'a'});
    EXPECT_EQ(readWStringAsPascal(raw(huge), ULong(huge.size()), w), 0u);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(w.empty());

    // From a file: a count beyond the file's end reads what is there.
    MemoryFile in(huge);
    String fromFile;
    // Four bytes of count and the one letter behind it.
    EXPECT_EQ(readStringAsPascal(&in, fromFile), 5u);
    EXPECT_EQ(fromFile, "a");
    MemoryFile shortCount(bytesOf({1, 0}));
    EXPECT_EQ(readStringAsPascal(&shortCount, fromFile), 2u);
}

TEST(Serialize, RawStrings) {
    MemoryFile f;
    // Raw strings carry no count. The argument is in characters and the result in bytes, so one
    // wide character returns 2.
    EXPECT_EQ(writeStringAsRaw(&f, "xy", 2), 2u);
    EXPECT_EQ(writeWStringAsRaw(&f, u"\u0102", 1), 2u);
    EXPECT_EQ(f.bytes, bytesOf({'x', 'y', 0x02, 0x01}));
    // The same file is read back, so the position must return to the start first.
    f.seek(0, SEEK_FROM_BEGIN);
    char n[2];
    char16_t w[2] = {};
    EXPECT_EQ(readStringAsRaw(&f, n, 2), 2u);
    // Two characters are asked for, but after "xy" only two bytes are left, which make one.
    EXPECT_EQ(readWStringAsRaw(&f, w, 2), 2u) << "bytes, not characters";
    EXPECT_EQ(w[0], u'\u0102');
}

TEST(Serialize, WStringAsXmlFile) {
    qvtest::TestFiles files;
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"", bytesOf({0xFF, 0xFE})},
        {u"<a/>", bytesOf({0xFF, 0xFE, '<', 0, 'a', 0, '/', 0, '>', 0})},
        {u"\u00E9\u4E2D", bytesOf({0xFF, 0xFE, 0xE9, 0x00, 0x2D, 0x4E})},
    };
    for (const auto& c : cases) {
        // Every case writes the same file. The third text is shorter than the second, 6 bytes
        // after 10, so leftovers of the earlier one would show.
        EXPECT_EQ(writeWStringAsXml("Sys/Out.xml", WString(c.text)), c.bytes.size());
        EXPECT_EQ(files.readCommon("sys/out.xml"), c.bytes);
        EXPECT_TRUE(files.files().isCommonExist("sys/out.xml"));
    }
}

TEST(Serialize, EscapeAndReplace) {
    struct Case {
        std::u16string in;
        std::u16string out;
    };
    // Escaping twice is not the same as escaping once: an existing &amp; becomes &amp;amp;. Tabs
    // and line ends become numeric references, because an XML parser turns them into spaces when
    // they stand plainly in an attribute. Characters XML does not allow are dropped, as are lone
    // surrogates, while a proper pair stays.
    const Case cases[] = {
        {u"a&b<c>", u"a&amp;b&lt;c&gt;"},
        {u"it's", u"it&apos;s"},
        {u"say \"hi\"", u"say &quot;hi&quot;"},
        {u"&amp;", u"&amp;amp;"},
        {u"tab\there\nline\rret", u"tab&#9;here&#10;line&#13;ret"},
        {u"bell\u0007\u0001end\uFFFF\uFFFE", u"bellend"},
        {u"pair\U0001F600 lone\xD800x \xDC00y", u"pair\U0001F600 lonex y"},
        {u"plain \u00E9\u4E2D", u"plain \u00E9\u4E2D"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeXml(WString(c.in)), c.out);

    // The replacement contains the pattern, so a search resuming inside inserted text would never
    // end.
    WString text = u"aXbXXc";
    replaceAll(text, u"X", u"XX");
    EXPECT_EQ(text, u"aXXbXXXXc") << "inserted text is not searched again";
    // An empty pattern leaves the text alone.
    replaceAll(text, u"", u"y");
    EXPECT_EQ(text, u"aXXbXXXXc");
}

TEST(Serialize, FormatTime) {
    struct Case {
        Float seconds;
        std::u16string text;
    };
    // Minutes take a third digit when needed, 6000 / 60 being 100. Negative and hugely large times
    // show as zero.
    const Case cases[] = {
        {0, u"00:00"},     {59.9f, u"00:59"}, {61, u"01:01"},    {600, u"10:00"},
        {6000, u"100:00"}, {-0.5f, u"00:00"}, {1e30f, u"00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatTime(c.seconds), c.text) << c.seconds;
}

// Every whole second up to the longest best time shows exactly (a float
// holds them all), and so does every fraction of one: cut off, never rounded
// up to the next second.
TEST(Serialize, FormatTimeIsExactUpToTheLongestBestTime) {
    for (ULong t = 0; t <= LONGEST_BEST_TIME; ++t) {
        // The expected text comes from whole-number arithmetic, free of float rounding: 65 gives
        // "1" and "5", padded to 01:05.
        const std::string minutes = std::to_string(t / 60), seconds = std::to_string(t % 60);
        const WString text = String((minutes.size() < 2 ? "0" : "") + minutes + ":" +
                                    (seconds.size() < 2 ? "0" : "") + seconds)
                                 .widen();
        const Float at = static_cast<Float>(t);
        if (formatTime(at) != text || formatTime(at + 0.99f) != text) {
            ADD_FAILURE() << t << " s shows as " << formatTime(at).narrow() << " and "
                          << formatTime(at + 0.99f).narrow() << ", not " << text.narrow();
            // Stops at the first wrong second, as one fault could otherwise report thousands of
            // times.
            break;
        }
    }
    EXPECT_EQ(formatTime(static_cast<Float>(LONGEST_BEST_TIME)), WString(u"999:59"));
}
