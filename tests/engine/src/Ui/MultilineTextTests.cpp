/*
 * Checks how a multi-line text box turns one string into separate line views. A box is loaded from
 * layout text, which cuts the string at its breaks, wraps it if asked and places one line view per
 * piece; the tests then compare the lines' texts and positions. Later changes to the text are laid
 * out either at once or on the next process() call, and a new layout replaces the line views, so
 * pointers to lines must not be kept across one.
 */
#include <gtest/gtest.h>

#include "Ui/MultilineTextBox.h"
#include "engine/src/Ui/TextFixture.h"

using namespace Engine;
using qvtest::TextFixture;

namespace {

class MultilineTextTest : public TextFixture {
public:
    // Localisation is off, so the texts come out as written, and the box stands at (400, 300). The
    // text goes unescaped into a single-quoted attribute, so it must not hold an apostrophe or
    // other XML marks. A break is written as "/n".
    cMultilineText* box(const std::string& attributes, const std::string& text = "", const std::string& children = "") {
        return load<cMultilineText>("<m Visible='1' Localized='0' Align='1' position='400,300' " + fontAttributes() +
                                    " " + attributes + " String='" + text + "'>" + children + "</m>");
    }
    static std::vector<std::u16string> texts(const cMultilineText* m) {
        std::vector<std::u16string> out;
        for (const cTextLine* line : m->getLines()) out.push_back(line->getText());
        return out;
    }
    static std::vector<float> ys(const cMultilineText* m) {
        std::vector<float> out;
        for (const cTextLine* line : m->getLines()) out.push_back(line->getPosition().y);
        return out;
    }
};

TEST_F(MultilineTextTest, LinePositionsForEachVerticalAlign) {
    struct Case {
        const char* attributes;
        std::vector<float> y;
    };
    // The box is 300 high around y 300, so it spans 150 to 450, and lines are 40 apart by default.
    // Style 0 centres the three lines on 300; style 1 puts the first at 150 + 20 = 170; style 2
    // puts the last at 450 - 20 = 430. Style 3, an unknown value and a missing attribute start at
    // the box's own y.
    const std::vector<Case> cases = {
        {"VerticalAlign='0'", {260, 300, 340}},
        {"VerticalAlign='1'", {170, 210, 250}},
        {"VerticalAlign='2'", {350, 390, 430}},
        {"VerticalAlign='3'", {300, 340, 380}},
        {"VerticalAlign='9'", {300, 340, 380}},
        {"", {300, 340, 380}},
        {"VerticalAlign='0' Interlinear='10'", {290, 300, 310}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        cMultilineText* m = box(std::string("size='200,300' ") + c.attributes, "A/nB/nA");
        EXPECT_EQ(ys(m), c.y);
        for (const cTextLine* line : m->getLines()) EXPECT_EQ(line->getPosition().x, 400);
    }
}

TEST_F(MultilineTextTest, TextIsCutAtLineBreaks) {
    struct Case {
        const char* text;
        const char* children;
        std::vector<std::u16string> lines;
    };
    // A break at the very end adds no line, while one at the start or a second one in a row leaves
    // an empty line. A Text child takes the place of the String attribute, so "X" does not appear.
    const std::vector<Case> cases = {
        {"", "", {}},
        {"A", "", {u"A"}},
        {"A/n", "", {u"A"}},
        {"A/n/nB", "", {u"A", u"", u"B"}},
        {"/nA", "", {u"", u"A"}},
        {"X", "<Text>B/nA</Text>", {u"B", u"A"}},
        {"aaa bbb ccc ddd eee", "", {u"aaa bbb ccc ddd eee"}},  // no wrapping asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cMultilineText* m = box("size='10,100'", c.text, c.children);
        EXPECT_EQ(texts(m), c.lines);
    }
}

// Style 0 breaks only at blanks and lets a wide word stick out; styles 1 and 2 also split the
// word. In a width of 70, "aaa bbb" is 7 * 10 and just fits, so "ccc" moves on. When splitting, a
// line takes at least one letter even at zero or negative width, or the wrapping would never get
// to the end of the text.
TEST_F(MultilineTextTest, WrapStyles) {
    struct Case {
        const char* name;
        int style;
        const char* width;
        const char* text;
        std::vector<std::u16string> lines;
    };
    // Letters are 10 units wide, a space 10.
    const std::vector<Case> cases = {
        {"style 0 breaks at spaces and drops them", 0, "40", "aaa bbb ccc", {u"aaa", u"bbb", u"ccc"}},
        {"style 0 keeps a wide word whole", 0, "40", "abcdefghij", {u"abcdefghij"}},
        {"style 0 a word a line in a narrow box", 0, "5", "aaa bbb", {u"aaa", u"bbb"}},
        {"style 0 exact fit", 0, "70", "aaa bbb ccc", {u"aaa bbb", u"ccc"}},
        {"style 0 drops a run of blanks at the break", 0, "40", "aaa   bbb", {u"aaa", u"bbb"}},
        {"style 0 keeps a paragraph's leading blanks", 0, "40", "  aa bbb", {u"  aa", u"bbb"}},
        {"style 0 no line for blanks after the last word", 0, "40", "aaa bbb   ", {u"aaa", u"bbb"}},
        {"style 1 trims new lines", 1, "40", "aaa bbb ccc", {u"aaa", u"bbb", u"ccc"}},
        {"style 1 splits a wide word", 1, "40", "abcdefghij", {u"abcd", u"efgh", u"ij"}},
        {"style 1 leading space", 1, "40", " abcdefgh", {u"", u"abcd", u"efgh"}},
        {"style 1 box narrower than a letter", 1, "5", "abc", {u"a", u"b", u"c"}},
        {"style 1 narrow box with a space", 1, "5", "ab cd", {u"a", u"b", u"c", u"d"}},
        {"style 1 narrow box of blanks", 1, "5", "   ", {u" ", u" ", u" "}},
        {"style 1 box of no width", 1, "0", "ab", {u"a", u"b"}},
        {"style 1 box of negative width", 1, "-5", "ab", {u"a", u"b"}},
        {"style 2 as style 1", 2, "40", "abcdefghij", {u"abcd", u"efgh", u"ij"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cMultilineText* m = box(
            std::string("WrapText='1' WrapStyle='") + std::to_string(c.style) + "' size='" + c.width + ",100'", c.text);
        EXPECT_EQ(texts(m), c.lines);
    }
}

TEST_F(MultilineTextTest, LocalisedTextIsTranslatedOncePerText) {
    // Set up before the load, because the text is already translated while the layout is read.
    stringTable(true);
    cMultilineText* m = load<cMultilineText>("<m Visible='1' " + fontAttributes() +
                                             " String='Hello/nworld' size='500,100'/>");
    EXPECT_EQ(m->getText(), WString(u"!!!!!!!Hello\nworld"));
    // Translation works on the whole text before it is cut, so only the first line carries the
    // prefix.
    EXPECT_EQ(texts(m), (std::vector<std::u16string>{u"!!!!!!!Hello", u"world"}));

    // A layout without a new text keeps the translation as it is.
    m->setTextInterlinear(20);
    // Translating the stored text again here would put a second prefix in front of the first.
    m->process();
    EXPECT_EQ(texts(m), (std::vector<std::u16string>{u"!!!!!!!Hello", u"world"}));
    EXPECT_EQ(ys(m), (std::vector<float>{0, 20}));

    // The key again counts as a new text, and is translated once more.
    m->setText(WString(u"Hi"), true);
    EXPECT_EQ(texts(m), (std::vector<std::u16string>{u"!!!!!!!Hi"}));
}

TEST_F(MultilineTextTest, SetTextNowOrLater) {
    cMultilineText* m = box("size='500,100'", "A");
    m->setText(WString(u"B"), false);
    // With false the text is only marked as changed, and the old lines stay up until process().
    EXPECT_TRUE(m->isChanged());
    EXPECT_EQ(texts(m), (std::vector<std::u16string>{u"A"}));
    m->process();
    EXPECT_EQ(texts(m), (std::vector<std::u16string>{u"B"}));
    m->setText(WString(u"A/nB"), true);
    EXPECT_EQ(texts(m), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_FALSE(m->isChanged());
    // An equal text changes nothing.
    const cTextLine* first = m->getLines().front();
    m->setText(WString(u"A\nB"), true);
    // The stored text already has "/n" turned into a real break, so this one is equal to it. The
    // same line pointer shows that no new layout was made.
    EXPECT_EQ(m->getLines().front(), first);
}

TEST_F(MultilineTextTest, LinesAreCopiesOfThePrototype) {
    cMultilineText* m = box("size='500,100' Color='00FF00' Multiplier='2'", "AB/nA");
    const cTextLine* prototype = m->getPrototype();
    EXPECT_FALSE(prototype->isVisible());
    EXPECT_FALSE(const_cast<cTextLine*>(prototype)->getLocalized());
    // Neither the box nor its prototype is drawn; only the copied lines are.
    EXPECT_FALSE(m->isShown());
    ASSERT_EQ(m->getLines().size(), 2u);
    for (cTextLine* line : m->getLines()) {
        EXPECT_TRUE(line->isShown());
        EXPECT_EQ(line->getAlign(), 1);
        EXPECT_EQ(line->getMultiplier(), 2);
        // The colour is given without alpha and comes out opaque, with FF in the top byte.
        EXPECT_EQ(line->getColor().toARGB(), 0xFF00FF00u);
    }
    EXPECT_NEAR(m->getTextSize().x, 44, 1e-3f);
    EXPECT_NEAR(m->getTextSize().y, 40 + 40, 1e-3f);

    m->setAlpha(0.5f);
    for (cTextLine* line : m->getLines()) EXPECT_EQ(line->getAlpha(), 0.5f);

    // A new layout discards the old lines.
    const cTextLine* old = m->getLines().front();
    m->setText(WString(u"B"), true);
    // The old line is hidden at once but only queued for its end, so it can still be read here.
    EXPECT_TRUE(cScavenger::isQueued(const_cast<cTextLine*>(old)));
    EXPECT_FALSE(old->isVisible());
    // The alpha set on the box earlier also reaches lines made after it.
    EXPECT_EQ(m->getLines().front()->getAlpha(), 0.5f);
}

}  // namespace
