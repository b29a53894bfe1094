// The character rules of player names, on a name edit of the text-control
// test world (its bitmap font draws '!', ',' to '.', digits, letters, '_'
// and two Hebrew letters; in true-type mode every character can be drawn).
#include <gtest/gtest.h>

#include "MainMenu/NameFilter.h"
#include "system/Profile.h"
#include "engine/src/Ui/TextFixture.h"

using namespace Engine;
using qvtest::TextFixture;

namespace {

class NameFilterTest : public TextFixture {
public:
    cTextBox* nameEdit(bool trueType) {
        constants.flags[u"TTFUsage"] = trueType;
        cTextBox* box = load<cTextBox>("<b Visible='1' Enable='1' position='100,50' MaxLength='500' " +
                                       std::string(trueType ? "" : fontAttributes()) + "/>");
        box->setCharFilter(filterNameChar);
        return box;
    }
    void type(const std::u16string& chars) {
        for (char16_t c : chars) input->insertChar(c);
        input->process();
        frame();
    }
};

}  // namespace

TEST(NameCharTest, Classes) {
    struct Case {
        char16_t chr;
        eNameChar expected;
    };
    const Case cases[] = {
        // Letters, digits, the space and the hyphen-minus are left to the font.
        {u'a', NAME_CHAR_DRAWABLE},
        {u'Z', NAME_CHAR_DRAWABLE},
        {u'0', NAME_CHAR_DRAWABLE},
        {u' ', NAME_CHAR_DRAWABLE},
        {u'-', NAME_CHAR_DRAWABLE},
        {0xE9, NAME_CHAR_DRAWABLE},
        {0x416, NAME_CHAR_DRAWABLE},
        {0x2115, NAME_CHAR_DRAWABLE},
        {0x2117, NAME_CHAR_DRAWABLE},
        {0xC0, NAME_CHAR_DRAWABLE},
        {0xD83D, NAME_CHAR_DRAWABLE},
        {0xDE00, NAME_CHAR_DRAWABLE},
        {0xFFFD, NAME_CHAR_DRAWABLE},
        // The punctuation and symbols of printable ASCII and Latin-1.
        {u'!', NAME_CHAR_REFUSED},
        {u'/', NAME_CHAR_REFUSED},
        {u'.', NAME_CHAR_REFUSED},
        {u':', NAME_CHAR_REFUSED},
        {u'@', NAME_CHAR_REFUSED},
        {u'[', NAME_CHAR_REFUSED},
        {u'`', NAME_CHAR_REFUSED},
        {u'{', NAME_CHAR_REFUSED},
        {u'~', NAME_CHAR_REFUSED},
        {u'_', NAME_CHAR_REFUSED},
        {u'<', NAME_CHAR_REFUSED},
        {u'&', NAME_CHAR_REFUSED},
        {u'"', NAME_CHAR_REFUSED},
        {0xA0, NAME_CHAR_REFUSED},
        {0xBF, NAME_CHAR_REFUSED},
        {0x2116, NAME_CHAR_REFUSED},
        // Control characters and the two non-characters: no XML document
        // can hold them.
        {0x00, NAME_CHAR_REFUSED},
        {0x01, NAME_CHAR_REFUSED},
        {0x09, NAME_CHAR_REFUSED},
        {0x1B, NAME_CHAR_REFUSED},
        {0x1F, NAME_CHAR_REFUSED},
        {0x7F, NAME_CHAR_REFUSED},
        {0x80, NAME_CHAR_REFUSED},
        {0x85, NAME_CHAR_REFUSED},
        {0x9F, NAME_CHAR_REFUSED},
        {0xFFFE, NAME_CHAR_REFUSED},
        {0xFFFF, NAME_CHAR_REFUSED},
        // The edit box's own keys.
        {0x08, NAME_CHAR_EDIT_KEY},
        {0x0A, NAME_CHAR_EDIT_KEY},
        {0x0D, NAME_CHAR_EDIT_KEY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.chr));
        EXPECT_EQ(classifyNameChar(c.chr), c.expected);
    }
}

TEST_F(NameFilterTest, TypedNames) {
    struct Case {
        const char* name;
        bool trueType;
        std::u16string typed;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"full stop between letters dropped", false, u"A.b", u"Ab"},
        {"hyphen and digits kept", false, u"Ann-Marie2", u"Ann-Marie2"},
        {"symbols dropped", false, u"a!b,c_d", u"abcd"},
        {"no glyph in the bitmap font", false, u"a\u0416b", u"ab"},
        {"glyph of another alphabet", false, u"\u05D0\u05D1", u"\u05D0\u05D1"},
        {"controls dropped", false, u"a\u0001\u001B\tb\u007F\u0085\u009Fc", u"abc"},
        {"non-characters dropped", false, u"a\uFFFE\uFFFFb", u"ab"},
        {"backspace", false, u"abc\b", u"ab"},
        {"backspace on empty", false, u"\b", u""},
        {"any character and the space in true type", true, u"\u0416\u00E9 z", u"\u0416\u00E9 z"},
        {"latin-1 symbols refused in true type", true, u"a\u00A0\u00A9\u2116b", u"ab"},
        {"controls refused in true type", true, std::u16string(u"a\u0000\u0007\u0080b", 5), u"ab"},
        {"non-characters refused in true type", true, u"a\uFFFFb\uFFFE", u"ab"},
        {"a pair enters whole", true, u"a\U0001F600b", u"a\U0001F600b"},
        {"lone low half refused", true,
         u"a\xDE00"
         u"b",
         u"ab"},
        {"high half without its low half taken out", true,
         u"a\xD83D"
         u"b",
         u"ab"},
        {"two high halves: the first goes", true, u"a\xD83D\xD83D\xDE00", u"a\U0001F600"},
        {"backspace takes the whole pair", true, u"a\U0001F600\b", u"a"},
        {"backspace takes a waiting high half", true, u"a\xD83D\b", u"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cTextBox* box = nameEdit(c.trueType);
        type(c.typed);
        EXPECT_EQ(box->getText(), WString(c.text));
        box->disable();
    }
}

// However wide the edit, a name stops at the longest the player files take
// (the files refuse a longer one as damaged).
TEST_F(NameFilterTest, ANameStopsAtTheLongestTheFilesTake) {
    cTextBox* box = nameEdit(true);
    box->setMaxLength(1e9f);
    type(std::u16string(cProfile::LONGEST_NAME + 40, u'a'));
    EXPECT_EQ(box->getText().size(), cProfile::LONGEST_NAME);
    type(u"");
    EXPECT_EQ(box->getText().size(), cProfile::LONGEST_NAME - 1);
    box->disable();
}

TEST(CompleteNameTest, DropsUnpairedHalvesAndBlankEnds) {
    struct Case {
        std::u16string text;
        std::u16string name;
    };
    const Case cases[] = {
        {u"", u""},
        {u"Ann", u"Ann"},
        {u"a\U0001F600", u"a\U0001F600"},
        {u"a\xD83D", u"a"},
        {u"\xD83D", u""},
        {u"\xDE00"
         u"a",
         u"a"},
        {u"a\xDE00\xD83D"
         u"b",
         u"ab"},
        {u"\xD83D\xD83D\xDE00", u"\U0001F600"},
        // Blanks at the ends go, those inside stay; blanks alone name nobody.
        {u"   ", u""},
        {u" \x3000\x2002 ", u""},
        {u"  Ann Lee ", u"Ann Lee"},
        {u"Ann  Lee", u"Ann  Lee"},
        {u" \xD83D", u""},
        {u"a \xDE00", u"a"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(completeName(c.text), WString(c.name));
    }
}
