#include <gtest/gtest.h>

#include "Ui/TextBox.h"
#include "engine/src/Ui/TextFixture.h"
#include "Ui/TextGlyph.h"

using namespace Engine;
using qvtest::TextFixture;

namespace {

int g_changes = 0;
void countChange(cTextBox*) { ++g_changes; }
Bool onlyLetters(const sCharEvent* e) { return e->m_char >= u'a' && e->m_char <= u'z'; }
Bool hebrewLayout() { return true; }

class TextBoxTest : public TextFixture {
public:
    void SetUp() override {
        TextFixture::SetUp();
        g_changes = 0;
    }
    void TearDown() override {
        cTextBox::setLayoutQuery(nullptr);
        TextFixture::TearDown();
    }
    // A shown, enabled box with the test font.
    cTextBox* box(const std::string& attributes) {
        cTextBox* b = load<cTextBox>("<b Visible='1' Enable='1' position='100,50' " + fontAttributes() + " " +
                                     attributes + "/>");
        b->setOnChange(countChange);
        return b;
    }
    // The characters arrive through the input manager in one frame, then
    // the views take their per-frame step.
    void type(const std::u16string& chars) {
        for (char16_t c : chars) input->insertChar(c);
        input->process();
        frame();
    }
};

TEST_F(TextBoxTest, DefaultMaximumIsTenUnits) {
    // The caret (8) and one "." (1) stay below 10; a second "." does not.
    cTextBox* b = box("");
    EXPECT_EQ(b->getMaxLength(), 10);
    EXPECT_NEAR(b->getCaretWidth(), 8, 1e-3f);
    type(u".");
    EXPECT_EQ(b->getText(), WString(u"."));
    type(u".");
    EXPECT_EQ(b->getText(), WString(u"."));
    type(u"a");
    EXPECT_EQ(b->getText(), WString(u"."));
    EXPECT_EQ(g_changes, 3);
}

TEST_F(TextBoxTest, EditingKeys) {
    struct Case {
        const char* name;
        std::u16string typed;
        std::u16string text;
        int changes;
    };
    const std::vector<Case> cases = {
        {"letters", u"abc", u"abc", 3},
        {"backspace on empty", u"\b", u"", 1},
        {"backspace deletes the last", u"abc\b", u"ab", 4},
        {"return and line feed never enter", u"a\r\nb", u"ab", 4},
        {"missing glyph dropped, still a change", u"a?b", u"ab", 3},
        {"space", u"a b", u"a b", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_changes = 0;
        cTextBox* b = box("MaxLength='500'");
        type(c.typed);
        EXPECT_EQ(b->getText(), WString(c.text));
        EXPECT_EQ(g_changes, c.changes);
        b->disable();
    }
}

TEST_F(TextBoxTest, FilterComesFirst) {
    cTextBox* b = box("MaxLength='500'");
    b->setCharFilter(onlyLetters);
    type(u"a1b?");
    EXPECT_EQ(b->getText(), WString(u"ab"));
    EXPECT_EQ(g_changes, 2);  // rejected characters are no change
}

TEST_F(TextBoxTest, WidthLimitUsesTheLastLayout) {
    struct Case {
        const char* attributes;
        std::u16string typed;
        std::u16string text;
    };
    // Every character comes in a frame of its own. The caret is 8 wide, a
    // letter advances 10; a space advances 10 x the multiplier, while the
    // layout counts every advance with the multiplier.
    const std::vector<Case> cases = {
        {"MaxLength='19'", u"aa", u"a"},
        {"MaxLength='28'", u"aa", u"a"},
        {"MaxLength='29'", u"aaa", u"aa"},
        {"MaxLength='29' Multiplier='2'", u" a", u" "},
        {"MaxLength='28' Multiplier='2'", u" a", u"a"},
        {"MaxLength='19' Multiplier='2'", u"aa", u"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        cTextBox* b = box(c.attributes);
        for (char16_t ch : c.typed) type(std::u16string(1, ch));
        EXPECT_EQ(b->getText(), WString(c.text));
        b->disable();
    }
}

// Characters that come faster than frames (a burst within one frame) meet
// the same limit: each is measured against the text as it stands.
TEST_F(TextBoxTest, ABurstOfCharactersInOneFrameKeepsTheWidthLimit) {
    for (const char* attributes : {"MaxLength='29'", "MaxLength='29' Align='1'", "MaxLength='29' Align='2'"}) {
        SCOPED_TRACE(attributes);
        cTextBox* b = box(attributes);
        type(u"aaaaaaaaaa");
        EXPECT_EQ(b->getText(), WString(u"aa"));
        EXPECT_LT(b->getCaretWidth() + b->getWidth(), b->getMaxLength());
        b->disable();
    }
}

TEST_F(TextBoxTest, CaretBlinksWithThePeriod) {
    cTextBox* b = box("");
    cLetter* caret = b->getCaret();
    ASSERT_NE(caret, nullptr);
    // 0.25 s frames: the timer passes 0.7 s in the third frame.
    const std::vector<bool> shown = {true, true, false, false, false, true, true, true, false};
    for (size_t i = 0; i < shown.size(); ++i) {
        frame();
        EXPECT_EQ(caret->isShown(), shown[i]) << "frame " << i + 1;
    }
    // Disabled: no blinking.
    b->disable();
    const bool now = caret->isShown();
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(caret->isShown(), now);
}

TEST_F(TextBoxTest, CaretFollowsTheText) {
    struct Case {
        int align;
        bool rightToLeft;
        float dx;  // text width 20 ("ab"), caret 8
    };
    const std::vector<Case> cases = {
        {0, false, 14}, {0, true, -14}, {1, false, 24}, {1, true, -24}, {2, false, 4}, {2, true, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.align) + (c.rightToLeft ? " rtl" : ""));
        constants.flags[u"RightToLeftEnable"] = c.rightToLeft;
        cTextBox::setLayoutQuery(c.rightToLeft ? hebrewLayout : nullptr);
        cTextBox* b = box("MaxLength='500' Align='" + std::to_string(c.align) + "'");
        // Placed by the load, after the empty text.
        EXPECT_NEAR(b->getCaret()->getPosition().x, 104, 1e-3f);
        type(c.rightToLeft ? u"\u05D0\u05D1" : u"ab");
        EXPECT_NEAR(b->getCaret()->getPosition().x, 100 + c.dx, 1e-3f);
        // Backspace keeps the side.
        type(u"\b");
        EXPECT_EQ(b->isRightToLeftTyped(), c.rightToLeft);
        b->disable();
    }
}

TEST_F(TextBoxTest, RightToLeftSideFollowsTheLastLetter) {
    constants.flags[u"RightToLeftEnable"] = true;
    cTextBox::setLayoutQuery(hebrewLayout);
    cTextBox* b = box("MaxLength='500'");
    type(u"\u05D0");
    EXPECT_TRUE(b->isRightToLeftTyped());
    type(u"a");
    EXPECT_FALSE(b->isRightToLeftTyped());
    type(u"\u05D0\b");
    EXPECT_TRUE(b->isRightToLeftTyped());
    // A left-to-right layout never moves the caret to the left.
    cTextBox::setLayoutQuery(nullptr);
    type(u"\u05D0");
    EXPECT_FALSE(b->isRightToLeftTyped());
}

TEST_F(TextBoxTest, OnlyAnEnabledBoxReceivesCharacters) {
    cTextBox* b = box("MaxLength='500'");
    b->disable();
    type(u"a");
    EXPECT_EQ(b->getText(), WString(u""));
    EXPECT_EQ(g_changes, 0);
    b->enable();
    type(u"a");
    EXPECT_EQ(b->getText(), WString(u"a"));
    // A box that is gone receives nothing.
    roots.clear();
    type(u"a");
    EXPECT_EQ(g_changes, 1);
}

TEST_F(TextBoxTest, TypedTextIsNotLocalised) {
    stringTable(true);
    cTextBox* b = box("MaxLength='500'");
    type(u"ab");
    EXPECT_EQ(b->getText(), WString(u"ab"));
}

TEST_F(TextBoxTest, TypingInTrueTypeMode) {
    constants.flags[u"TTFUsage"] = true;
    cTextBox* b = load<cTextBox>("<b Visible='1' Enable='1' position='100,50' MaxLength='60'/>");
    b->setOnChange(countChange);
    b->setCharFilter(
        [](const sCharEvent* e) -> Bool { return static_cast<cTextBox*>(e->m_view)->isCharAvail(e->m_char); });
    type(u"Ab");
    EXPECT_EQ(b->getText(), WString(u"Ab"));
    EXPECT_GT(b->getWidth(), 0);
    // Control characters have no picture; line breaks never enter.
    type(u"\x1b\r\n\t");
    EXPECT_EQ(b->getText(), WString(u"Ab"));
    // Characters stop where the rendered width would reach MaxLength.
    type(u"cdefghijklmnop");
    const WString full = b->getText();
    EXPECT_GT(full.size(), 2u);
    EXPECT_LT(full.size(), 16u);
    EXPECT_LT(text::measureTrueType(full), 60);
    EXPECT_GE(text::measureTrueType(full + u"x"), 60);
    type(u"\b");
    EXPECT_EQ(b->getText(), full.substr(0, full.size() - 1));
    EXPECT_EQ(g_changes, 2 + 4 + 14 + 1);
}

}  // namespace
