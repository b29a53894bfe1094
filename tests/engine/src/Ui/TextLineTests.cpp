/*
 * Pins down how a cTextLine turns a string into drawn glyphs: their positions, sizes, colours and
 * texture rectangles, and the resource counts behind them. A line loaded from XML is measured
 * through its own sprite list, one built in code through its child letters, and one under the
 * TTFUsage flag through a single rendered sprite. The usual course is to load a line, change it
 * and read getSprites(), which brings a pending layout up to date. Flags in constants must be set
 * before the line they should affect is created, because a line keeps the values it found then.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "Ui/Text.h"
#include "graphics/Texture.h"
#include "engine/src/Ui/TextFixture.h"

using namespace Engine;
using qvtest::TextFixture;

namespace {

class TextLineTest : public TextFixture {
public:
    // A shown, disabled line: it lays itself out at once on every change.
    cTextLine* line(const std::string& attributes, const std::string& text) {
        // Localized='0' keeps the string from being translated, and 100,50 is the origin of the
        // expected coordinates. The text is put into the attribute unescaped, so it must not
        // contain a single quote, an ampersand or a less-than sign.
        return load<cTextLine>("<t Visible='1' Localized='0' position='100,50' " + fontAttributes() + " " + attributes +
                               " String='" + text + "'/>");
    }
};

struct LayoutCase {
    const char* name;
    const char* attributes;
    const char* text;
    // Horizontal centre of each drawn glyph, left to right. Spaces, line breaks and characters the
    // font lacks give no sprite and so have no entry.
    std::vector<float> centres;
    float width;
    float height;
};

// Glyphs are 10 x 20 pixels; "A" advances 12, the others 10; a space 10.
TEST_F(TextLineTest, LayoutTable) {
    // A glyph is centred in its advance. For "AB" at 100, A takes 100 to 112 with its centre at
    // 106, and B takes 112 to 122 with its centre at 117, so the width is 22. Centring starts the
    // pen at 100 - 11 = 89, right alignment at 78. With Intersymbol 2, A takes 24 and B 20 while
    // the pen moves only 10 over the space: B is centred at 100 + 24 + 10 + 10 = 144, yet the
    // width is 24 + 20 + 20 = 64.
    const std::vector<LayoutCase> cases = {
        {"two glyphs, start at position", "Align='1'", "AB", {106, 117}, 22, 20},
        {"centred", "Align='0'", "AB", {95, 106}, 22, 20},
        {"missing Align centres", "", "AB", {95, 106}, 22, 20},
        {"ends at position", "Align='2'", "AB", {84, 95}, 22, 20},
        {"another align starts at position", "Align='7'", "AB", {106, 117}, 22, 20},
        {"multiplier scales glyphs and advances", "Align='1' Multiplier='2'", "AB", {112, 134}, 44, 40},
        // Intersymbol doubles glyph advances and the width counted for a
        // space, not the pen advance of the space.
        {"intersymbol with a space", "Align='1' Intersymbol='2'", "A B", {112, 144}, 64, 20},
        {"glyph missing from the font", "Align='1'", "A?B", {106, 117}, 22, 20},
        {"line break is skipped", "Align='1'", "A/nB", {106, 117}, 22, 20},
        {"trailing spaces widen a centred line", "Align='0'", "AB  ", {85, 96}, 42, 20},
        {"space width", "Align='1' SpaceWidth='4'", "A B", {106, 121}, 26, 20},
        {"empty text", "Align='0'", "", {}, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        cTextLine* t = line(c.attributes, c.text);
        const cControl::SPRITES& sprites = t->getSprites();
        std::vector<float> centres = centresX(sprites);
        ASSERT_EQ(centres.size(), c.centres.size());
        for (size_t i = 0; i < centres.size(); ++i) EXPECT_NEAR(centres[i], c.centres[i], 1e-3f) << i;
        EXPECT_NEAR(t->getWidth(), c.width, 1e-3f);
        EXPECT_NEAR(t->getHeight(), c.height, 1e-3f);
        for (const auto& s : sprites) {
            EXPECT_NEAR(s.m_topLeft.y, 50 - t->getHeight() / 2, 1e-3f);
            EXPECT_NEAR(s.m_bottomRight.y, 50 + t->getHeight() / 2, 1e-3f);
        }
    }
}

// Glyphs are drawn texel for pixel: an edge half a pixel off puts every pixel
// centre on a border between texel rows, and the rasteriser then shows some
// letters of a line a pixel lower than the others. Both drawn forms put each
// glyph's top-left corner on the nearest whole pixel (halves to the smaller)
// and keep its size.
TEST_F(TextLineTest, GlyphCornersSitOnWholePixels) {
    struct Case {
        const char* name;
        float x, y;
        int align;
        float multiplier;
        const char* text;
        std::vector<float> lefts;
        float top, width, height;
    };
    // Halves go down: a height of 20 x 1.05 = 21 puts the top at 50 - 10.5 = 39.5, which becomes
    // 39. Position 100.5,50.5 gives the corner 100.5,40.5 and so 100,40. In the first row A starts
    // at 101 because its 10 pixels are centred in an advance of 12.
    const std::vector<Case> cases = {
        {"whole position, even height", 100, 50, 1, 1, "AB", {101, 112}, 40, 10, 20},
        {"odd height centred on a whole position", 100, 50, 1, 1.05f, "B", {100}, 39, 10.5f, 21},
        {"half-pixel position", 100.5f, 50.5f, 1, 1, "B", {100}, 40, 10, 20},
        {"centred line of odd width", 100, 50, 0, 1, ".B", {90, 95}, 40, 10, 20},
        {"line ending at a half pixel", 100.5f, 50, 2, 1, "B", {90}, 40, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream attributes;
        attributes << "<t Visible='1' Localized='0' position='" << c.x << "," << c.y << "' Align='" << c.align
                   << "' Multiplier='" << c.multiplier << "' " << fontAttributes() << " String='" << c.text << "'/>";
        cTextLine* list = load<cTextLine>(attributes.str());

        // The same line made through setters gives the other drawn form, one child letter per
        // glyph. Localisation is switched off before the text is set, matching Localized='0' in
        // the XML.
        cTextLine* letters = make<cTextLine>();
        letters->setLocalized(false);
        letters->setTexture(kImage);
        letters->setFont(kFont);
        letters->setAlign(c.align);
        letters->setMultiplier(c.multiplier);
        letters->setPositionXY(c.x, c.y);
        // Widens each char to one UTF-16 unit, which is right only while the case texts are ASCII.
        letters->setText(WString(std::u16string(c.text, c.text + std::strlen(c.text))));
        letters->show();
        std::vector<iGraphics::sSprite> drawn;
        for (cLetter* l : letters->getLetters()) drawn.push_back(l->getSprite());

        for (const auto& [form, sprites] :
             {std::pair{"sprite list", std::vector<iGraphics::sSprite>(list->getSprites())}, std::pair{"letters", drawn}}) {
            SCOPED_TRACE(form);
            ASSERT_EQ(sprites.size(), c.lefts.size());
            for (size_t i = 0; i < sprites.size(); ++i) {
                const iGraphics::sSprite& s = sprites[i];
                // Compared exactly, since a rounded corner is a whole number that a float holds
                // without error. The sizes below can be fractional and get a tolerance.
                EXPECT_EQ(s.m_topLeft.x, c.lefts[i]) << i;
                EXPECT_EQ(s.m_bottomLeft.x, c.lefts[i]) << i;
                EXPECT_EQ(s.m_topLeft.y, c.top) << i;
                EXPECT_EQ(s.m_topRight.y, c.top) << i;
                EXPECT_NEAR(s.m_topRight.x - s.m_topLeft.x, c.width, 1e-4f) << i;
                EXPECT_NEAR(s.m_bottomLeft.y - s.m_topLeft.y, c.height, 1e-4f) << i;
            }
        }
    }
}

TEST_F(TextLineTest, GlyphRecordMapsTheFontRectangle) {
    cTextLine* t = line("Align='1'", "B");
    ASSERT_EQ(t->getSprites().size(), 1u);
    const iGraphics::sSprite& s = t->getSprites()[0];
    const float left = qvtest::glyphLeft(indexOf(u'B'));
    EXPECT_NEAR(s.m_left, left, 1e-6f);
    EXPECT_NEAR(s.m_right, left + 0.1f, 1e-6f);
    // Counted from the image's top: 1 - 0.8 and 1 - 0.4.
    EXPECT_NEAR(s.m_top, 0.2f, 1e-6f);
    EXPECT_NEAR(s.m_bottom, 0.6f, 1e-6f);
    EXPECT_NEAR(s.m_topLeft.x, 100, 1e-3f);
    EXPECT_NEAR(s.m_topRight.x, 110, 1e-3f);
    // The sprite records use the font image as the control's picture.
    EXPECT_EQ(t->getPicture(), resources.find(kImage));
}

TEST_F(TextLineTest, RotateStringTable) {
    // Tokens swap places while a run of Latin letters or digits keeps its inner order: "1,000"
    // splits into 1, comma and 000 and comes out as "000,1". Hebrew letters are reversed one by
    // one, and brackets move without being mirrored, so "(a1)" becomes ")a1(".
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"abc def", u"def abc"},
        {u"1,000", u"000,1"},
        {u"abc 123", u"123 abc"},
        {u"", u""},
        {u"x", u"x"},
        {u"\u05D0\u05D1 ab", u"ab \u05D1\u05D0"},
        {u"(a1)", u")a1("},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cTextLine::rotateString(in), WString(out)) << WString(in).narrow();
}

TEST_F(TextLineTest, RightToLeftReordersUnlessIgnored) {
    constants.flags[u"RightToLeftEnable"] = true;
    struct Case {
        const char* attributes;
        std::u16string shown;
    };
    // The space draws no glyph, so "123 abc" is read back as "123abc".
    const std::vector<Case> cases = {
        {"", u"123abc"},
        {"IgnoreRightToLeft='1'", u"abc123"},
        {"IgnoreRightToLeft='0'", u"123abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        cTextLine* t = line(std::string("Align='1' ") + c.attributes, "abc 123");
        EXPECT_EQ(shownText(t->getSprites()), c.shown);
    }
}

TEST_F(TextLineTest, ConstantsAreReadPerLine) {
    cTextLine* before = make<cTextLine>();
    constants.flags[u"RightToLeftEnable"] = true;
    cTextLine* after = make<cTextLine>();
    EXPECT_FALSE(before->isRightToLeft());
    EXPECT_TRUE(after->isRightToLeft());
    EXPECT_FALSE(after->isTrueType());
}

TEST_F(TextLineTest, LettersCarryTheAlphaOnceInEveryPath) {
    // alpha 0.5 under a root of transparency 1: 0.5 x 255 rounds to 128.
    const UInt expected = 0x80FF0000u;
    // Each path reaches the final colours by another route. Alpha applied twice would show as a
    // top byte of 0x40, from 0.25 x 255 = 63.75.
    struct Path {
        const char* name;
        void (*run)(cTextLine*);
    };
    const std::vector<Path> paths = {
        {"per-frame step",
         [](cTextLine* t) {
             // Enabled first, so that setText() only marks the line dirty and process() has a
             // layout to do.
             t->enable();
             t->setText(WString(u"BA"));
             t->process();
         }},
        {"disabling",
         [](cTextLine* t) {
             // The layout is still pending when the line is disabled, and must not colour the
             // glyphs a second time.
             t->enable();
             t->setText(WString(u"BA"));
             t->disable();
         }},
        {"draw transform",
         [](cTextLine* t) {
             t->setPosition(Vector2(1, 1));
             t->getSprites();
         }},
        {"shown while disabled", [](cTextLine* t) { t->setText(WString(u"BA")); }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        cTextLine* t = line("Align='1' Color='FF0000' alpha='0.5'", "AB");
        p.run(t);
        const cControl::SPRITES& sprites = t->getSprites();
        // An empty list would let the colour loop pass without checking anything.
        ASSERT_FALSE(sprites.empty());
        for (const auto& s : sprites) {
            EXPECT_EQ(s.m_topLeft.color, expected);
            EXPECT_EQ(s.m_bottomRight.color, expected);
        }
    }
}

TEST_F(TextLineTest, RootTransparencyScalesTheAlpha) {
    cView* root = make<cView>();
    root->show();
    cTextLine* t = load<cTextLine>("<t Visible='1' Localized='0' " + fontAttributes() + " String='A'/>", root);
    root->setTransparency(0.5f);
    // The line is marked dirty so that its colours are computed again after the change to the
    // root. Its own alpha is not set, so the 128 comes from the root: 0.5 x 255 = 127.5, rounded
    // up.
    t->setDirty();
    EXPECT_EQ(t->getSprites()[0].m_topLeft.color >> 24, 128u);
}

TEST_F(TextLineTest, SetTextChangesOnlyWhatChanged) {
    cTextLine* t = line("Align='1'", "AB");
    EXPECT_FALSE(t->isDirty());
    t->setText(WString(u"AB"));
    EXPECT_FALSE(t->isDirty());

    // Shown and disabled: the new text is laid out at once.
    t->setText(WString(u"ABA"));
    EXPECT_FALSE(t->isDirty());
    EXPECT_NEAR(t->getWidth(), 34, 1e-3f);

    // Shown and enabled: the layout waits for the per-frame step, and
    // measuring brings it forward.
    t->enable();
    t->setText(WString(u"B"));
    EXPECT_TRUE(t->isDirty());
    EXPECT_NEAR(t->getWidth(), 10, 1e-3f);
    EXPECT_FALSE(t->isDirty());
}

TEST_F(TextLineTest, StringAttributeLineBreakBecomesOneCharacter) {
    cTextLine* t = line("Align='1'", "A/nB");
    // The two characters "/n" of the XML become one newline on loading, and a newline has no
    // glyph, so the sprites show only AB.
    EXPECT_EQ(t->getText(), WString(u"A\nB"));
    EXPECT_EQ(shownText(t->getSprites()), u"AB");
}

TEST_F(TextLineTest, MissingFontOrImageGivesAnEmptyLine) {
    // Either one missing is enough: the glyph rectangles come from the font and the pixels from
    // the image, so no sprite is made and the width is 0.
    for (const char* attributes : {"Font='' Texture='fonts/test.png'", "Font='fonts/test.fnt' Texture=''"}) {
        SCOPED_TRACE(attributes);
        cTextLine* t = load<cTextLine>(std::string("<t Visible='1' Localized='0' ") + attributes + " String='AB'/>");
        EXPECT_TRUE(t->getSprites().empty());
        EXPECT_EQ(t->getWidth(), 0);
    }
}

TEST_F(TextLineTest, ReferencesComeAndGo) {
    cTextLine* t = line("", "AB");
    // find() adds no reference of its own, otherwise the counts below would not come out one
    // apart.
    const Int font = resources.find(kFont)->getCount();
    const Int image = resources.find(kImage)->getCount();
    {
        cTextLine copy(*t);
        EXPECT_EQ(resources.find(kFont)->getCount(), font + 1);
        EXPECT_EQ(resources.find(kImage)->getCount(), image + 1);
    }
    EXPECT_EQ(resources.find(kFont)->getCount(), font);
    // Drops the views held by the fixture, the line among them, so t must not be used from here
    // on.
    roots.clear();
    EXPECT_EQ(resources.find(kFont)->getCount(), font - 1);
    EXPECT_EQ(resources.find(kImage)->getCount(), image - 1);
}

TEST_F(TextLineTest, LocalisedTextIsTranslatedOnce) {
    stringTable(true);
    cTextLine* t = load<cTextLine>("<t Visible='1' Enable='1' " + fontAttributes() + " Align='1' String='AB'/>");
    // With the dump option on, a key the table lacks gets this prefix. Translating the result
    // again would add a second one, so neither process() nor the copy may repeat the step.
    EXPECT_EQ(t->getText(), WString(u"!!!!!!!AB"));
    t->process();
    EXPECT_EQ(shownText(t->getSprites()), u"!!!!!!!AB");
    cTextLine copy(*t);
    EXPECT_EQ(copy.getText(), WString(u"!!!!!!!AB"));

    // Without the dump option a key the table lacks shows as itself.
    strings->setDumpStrings(false);
    t->setText(WString(u"BA"));
    t->process();
    EXPECT_EQ(shownText(t->getSprites()), u"BA");
}

TEST_F(TextLineTest, SetColorComparesPackedColours) {
    cTextLine* t = line("Align='1' Color='FF0000'", "A");
    EXPECT_FALSE(t->isDirty());
    // Green 0.0001 x 255 is about 0.03 and packs to 0, so the packed colour equals the old one and
    // nothing is redone.
    t->setColor(DXColor(1.0f, 0.0001f, 0.0f, 1.0f));
    EXPECT_FALSE(t->isDirty());
    t->setColor(DXColor(0.0f, 1.0f, 0.0f, 1.0f));
    // Unlike a new text, a new colour leaves even a disabled line dirty; the getSprites() call
    // below brings it up to date.
    EXPECT_TRUE(t->isDirty());
    EXPECT_EQ(t->getSprites()[0].m_topLeft.color, 0xFF00FF00u);
}

// Built in code, without loadXML: every glyph is a child letter.
TEST_F(TextLineTest, LetterObjectsFollowTheText) {
    cTextLine* t = make<cTextLine>();
    t->setLocalized(false);
    t->setTexture(kImage);
    t->setFont(kFont);
    t->setAlign(1);
    t->setPositionXY(100, 50);
    t->setAlpha(0.5f);
    t->setText(WString(u"A B"));
    ASSERT_EQ(t->getLetters().size(), 2u);
    t->show();
    EXPECT_FALSE(t->isShown());  // the letters are drawn, not the line
    std::vector<float> xs;
    for (cLetter* l : t->getLetters()) {
        EXPECT_TRUE(l->isShown());
        EXPECT_EQ(l->getAlpha(), 0.5f);
        EXPECT_NEAR(l->getSize().x, 10, 1e-3f);
        EXPECT_NEAR(l->getSize().y, 20, 1e-3f);
        // The letter applies the alpha once.
        EXPECT_EQ(l->getSprite().m_topLeft.color >> 24, 128u);
        xs.push_back(l->getPosition().x);
    }
    // The pen stands at 100, at 112 after A and at 122 after the space, which gives the centres
    // 106 and 127 and a width of 12 + 10 + 10 = 32.
    EXPECT_NEAR(xs[0], 106, 1e-3f);
    EXPECT_NEAR(xs[1], 127, 1e-3f);
    EXPECT_NEAR(t->getWidth(), 32, 1e-3f);

    t->setAlpha(1.0f);
    for (cLetter* l : t->getLetters()) EXPECT_EQ(l->getAlpha(), 1.0f);

    // A shorter text hands the surplus letters to the deferred deletion.
    cLetter* first = t->getLetters().front();
    t->setText(WString(u"B"));
    EXPECT_EQ(t->getLetters().size(), 1u);
    EXPECT_TRUE(cScavenger::isQueued(first));
    // The queued letter is destroyed only here. Its address may still be passed to isValid() but
    // must not be dereferenced.
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(first));
}

TEST_F(TextLineTest, TrueTypeLineTakesTheRenderedSize) {
    constants.flags[u"TTFUsage"] = true;
    struct Case {
        int align;
        float left;  // the left edge relative to the position, before truncation
    };
    // Align 5 is centred like 0, whereas a bitmap line starts at its position for an unlisted
    // value such as 7.
    for (const Case& c : std::vector<Case>{{0, -0.5f}, {1, 0.0f}, {2, -1.0f}, {5, -0.5f}}) {
        SCOPED_TRACE(c.align);
        // No font or image attribute is needed, as the text is rendered into a picture of its own.
        cTextLine* t = load<cTextLine>("<t Visible='1' Localized='0' position='100.6,50.6' Align='" +
                                       std::to_string(c.align) + "' String='Hello'/>");
        EXPECT_TRUE(t->isTrueType());
        EXPECT_FALSE(t->getMultiSprites());
        EXPECT_TRUE(t->isShown());
        const Vector2 size = t->getSize();
        EXPECT_GT(size.x, 10);
        EXPECT_GT(size.y, 5);
        EXPECT_EQ(t->getWidth(), size.x);
        EXPECT_EQ(t->getHeight(), size.y);
        EXPECT_NE(t->getPicture(), nullptr);
        const iGraphics::sSprite& s = t->getSprite();
        // The fraction is cut after the alignment shift: a width of 40 centred on 100.6 starts at
        // 80.6 and is drawn at 80.
        EXPECT_EQ(s.m_topLeft.x, std::trunc(100.6f + c.left * size.x));
        EXPECT_EQ(s.m_topLeft.y, std::trunc(50.6f - size.y / 2));
        EXPECT_EQ(s.m_bottomRight.x - s.m_topLeft.x, size.x);

        // A longer text renders wider.
        t->setText(WString(u"Hello, world"));
        EXPECT_GT(t->getWidth(), size.x);
    }
}

TEST_F(TextLineTest, TrueTypeFilterAcceptsEveryCharacter) {
    cTextLine* bitmap = line("", "");
    EXPECT_TRUE(bitmap->isCharAvail(u'A'));
    EXPECT_FALSE(bitmap->isCharAvail(u'?'));
    constants.flags[u"TTFUsage"] = true;
    cTextLine* trueType = make<cTextLine>();
    EXPECT_TRUE(trueType->isCharAvail(u'?'));
}

}  // namespace

// The draw step asks a control for its texture; a text line must hand over the
// font texture (or its render target), not the empty picture of its state.
TEST_F(TextLineTest, DrawTextureIsTheLinesOwnPicture) {
    cTextLine* bitmap = line("Align='1'", "AB");
    // Checked first, since the comparison below would also hold for two null pointers.
    ASSERT_NE(bitmap->getPicture(), nullptr);
    EXPECT_EQ(bitmap->getTexture(), dynamic_cast<cTexture*>(bitmap->getPicture()));

    constants.flags[u"TTFUsage"] = true;
    cTextLine* trueType = load<cTextLine>("<t Visible='1' Localized='0' position='10,10' String='Hi'/>");
    ASSERT_NE(trueType->getPicture(), nullptr);
    EXPECT_EQ(trueType->getTexture(), dynamic_cast<cTexture*>(trueType->getPicture()));
}
