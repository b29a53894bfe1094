/*
 * Tests font lookup and the letters that are drawn as sprites. The font half packs character
 * ranges and numbered glyphs into bytes, loads them into cFont and reads back which glyph a
 * character maps to. The letter half sets colour, alpha, position and texture rectangle on a
 * cLetter and reads the result with getSprite, which also brings a dirty letter up to date. Those
 * tests share a fixture that owns the top views and clears them after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Letter.h"
#include "Ui/Scavenger.h"
#include "graphics/Font.h"
#include "support/GraphicsFiles.h"
#include "support/TestFiles.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"

using namespace Engine;
using qvtest::fntFile;
using qvtest::FntGlyph;
using qvtest::FntRange;
using qvtest::numberedGlyphs;

namespace {

// The text an error thrown by the font carries before the trace lines.
std::string loadError(const std::string& bytes) {
    // The path used here also appears in the message for a wrong font mark, so the text expected
    // in BadFilesFailCleanly depends on it.
    try {
        cFont font("fonts/test.fnt", bytes.data(), static_cast<ULong>(bytes.size()));
    } catch (const String& trace) {
        return trace.substr(0, trace.find('\n'));
    }
    return "(loaded)";
}

// Which glyph a character maps to, by the numbered glyphs' left edge; -1 for
// none.
int glyphOf(const cFont& font, char16_t c) {
    cFont::COORD coord;
    // No glyph has a negative left edge, so -1 still standing after a miss shows that the lookup
    // wrote nothing.
    coord.left = -1;
    if (!font.getCharCoord(c, coord)) {
        EXPECT_EQ(coord.left, -1) << "a miss leaves the coord unchanged";
        EXPECT_FALSE(font.isCharAvail(c));
        return -1;
    }
    EXPECT_TRUE(font.isCharAvail(c));
    // Glyph n has its left edge at n / 100, so 0.51 stands for glyph 51. The value is rounded
    // because a float holds such fractions only roughly, and cutting off could give one less.
    return static_cast<int>(std::lround(coord.left * 100));
}

}  // namespace

TEST(Font, RangesAndLookups) {
    // Two ranges, written in reverse order, plus a range that a later one
    // with the same last character replaces.
    const std::string bytes = fntFile({{0x61, 0x7A, 26}, {0x5A, 0x5A, 51}, {0x41, 0x5A, 0}}, numberedGlyphs(52));
    cFont font("fonts/test.fnt", bytes.data(), static_cast<ULong>(bytes.size()));
    EXPECT_EQ(font.getType(), RESOURCE_FONT);
    // Three ranges were written, but two end at 0x5A and the later one wins. That is why 'Z' gives
    // glyph 25 below and not 51.
    EXPECT_EQ(font.getRanges().size(), 2u);
    EXPECT_EQ(font.getGlyphs().size(), 52u);

    struct Case {
        char16_t c;
        int glyph;
    };
    // A glyph is found as the range's first glyph plus the distance from its first character: 'M'
    // is 0x4D, and 0x4D - 0x41 + 0 = 12. The misses lie just outside each range and at both ends
    // of the 16-bit values.
    const Case cases[] = {
        {u'A', 0},  {u'M', 12},   {u'Z', 25}, {u'a', 26}, {u'z', 51}, {u'@', -1},  // below the first range
        {u'[', -1},                                                                // between the ranges
        {u'{', -1},                                                                // after the last range
        {0, -1},    {0xFFFF, -1},
    };
    for (const Case& k : cases) EXPECT_EQ(glyphOf(font, k.c), k.glyph) << int(k.c);

    cFont::COORD z;
    ASSERT_TRUE(font.getCharCoord(u'z', z));
    EXPECT_FLOAT_EQ(z.top, 0.9f);
    EXPECT_FLOAT_EQ(z.bottom, 0.8f);
    EXPECT_FLOAT_EQ(z.right, 0.52f);
    EXPECT_FLOAT_EQ(z.advance, 0.051f);
}

TEST(Font, EmptyFontAndTrailingBytes) {
    const std::string empty = fntFile({}, {});
    cFont font("e.fnt", empty.data(), static_cast<ULong>(empty.size()));
    // With no ranges the search has nothing to land on, so even the lowest and highest characters
    // must miss.
    for (char16_t c : {u'\0', u'A', u'\xFFFF'}) EXPECT_FALSE(font.isCharAvail(c));

    const std::string padded = fntFile({{0x30, 0x39, 0}}, numberedGlyphs(10)) + "garbage";
    cFont digits("d.fnt", padded.data(), static_cast<ULong>(padded.size()));
    EXPECT_EQ(glyphOf(digits, u'7'), 7);
}

TEST(Font, BadFilesFailCleanly) {
    // The range covers three characters from glyph 1 on, so it uses glyphs 1 to 3 of 4 and just
    // fits. The case ending at 0x44 needs glyph 4 and is one too many.
    const std::string good = fntFile({{0x41, 0x43, 1}}, numberedGlyphs(4));
    std::string swapped = good;
    swapped.replace(0, 4, "font");  // the magic's bytes in the other order

    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // The reason says what the file begins with instead of the mark.
    const std::string notFont =
        "Specified resourse (fonts/test.fnt) is not font. The file does not begin with the font mark 74 6E 6F 66 "
        "but with 66 6F 6E 74.";
    // Mark and range count take 8 bytes and a range takes 6, so a cut at 11 falls inside the range
    // and one at 14 just before the glyph count. The widest range would need glyph 0xFFFF + 0xFFFF
    // = 131070, a sum that no longer fits in 16 bits.
    const Case cases[] = {
        {"magic in the wrong byte order", swapped, notFont},
        {"no bytes", "", "Unexpected end of source"},
        {"magic only", good.substr(0, 4), "Unexpected end of source"},
        {"range table cut", good.substr(0, 11), "Unexpected end of source"},
        {"glyph count missing", good.substr(0, 14), "Unexpected end of source"},
        {"last glyph cut", good.substr(0, good.size() - 1), "Unexpected end of source"},
        {"range count far past the end", qvtest::Bytes().u32(0x666F6E74).u32(0xFFFFFFFF).str(),
         "Unexpected end of source"},
        {"glyph count far past the end", qvtest::Bytes().u32(0x666F6E74).u32(0).u32(0x7FFFFFFF).str(),
         "Unexpected end of source"},
        {"range past the glyphs", fntFile({{0x41, 0x44, 1}}, numberedGlyphs(4)), "Invalid resource format"},
        {"range index past the glyphs", fntFile({{0x41, 0x41, 4}}, numberedGlyphs(4)), "Invalid resource format"},
        {"range over an empty glyph list", fntFile({{0x41, 0x41, 0}}, {}), "Invalid resource format"},
        {"widest range over too few glyphs", fntFile({{0, 0xFFFF, 0xFFFF}}, numberedGlyphs(2)),
         "Invalid resource format"},
    };
    for (const Case& k : cases) EXPECT_EQ(loadError(k.bytes), k.error) << k.name;
    EXPECT_EQ(loadError(good), "(loaded)");

    // Every cut of a good file fails with the end-of-source text.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(loadError(good.substr(0, n)), "Unexpected end of source") << n << " bytes";
}

TEST(Font, ThroughTheResourceManagerWithTrace) {
    qvtest::TestFiles files(
        {{"fonts/main.fnt", fntFile({{0x30, 0x39, 0}}, numberedGlyphs(10))}, {"fonts/bad.fnt", "tnof"}});
    cResourceManager manager;
    cFont::registerCreator();
    iResourcePtr res = manager.getFont("Fonts/Main.FNT");
    ASSERT_NE(res, nullptr);
    auto* font = dynamic_cast<cFont*>(res);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(res->getName(), "fonts/main.fnt");
    EXPECT_EQ(glyphOf(*font, u'5'), 5);

    try {
        // The four bytes are a correct mark with nothing after it, so the load gets past the mark
        // and fails on the range count.
        manager.getFont("fonts/bad.fnt");
        FAIL() << "a short file loaded";
    } catch (const String& trace) {
        EXPECT_EQ(trace,
                  "Unexpected end of source filename: fonts/bad.fnt\ncFont::cFont(const String& path)\n"
                  "iResourcePtr cResourceManager::getFont(const String& _path)");
    }
    EXPECT_EQ(manager.getResourceCount(), 1u);  // the bad font was not registered
    clearErrorTrace();
}

// ---------------------------------------------------------------- letters

class LetterTest : public ::testing::Test {
public:
    // The views go first, so whatever they leave to cScavenger is freed within the same test and
    // does not reach the next one.
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.1f};
    // Holds only views without a parent. A letter created below a root is not listed here itself.
    std::vector<std::unique_ptr<cView>> roots;
};

TEST_F(LetterTest, ColourAndAlphaInAHalfTransparentParent) {
    cView* root = new cView(nullptr);
    roots.emplace_back(root);
    root->setTransparency(0.5f);
    auto* letter = new cLetter(root);
    // The alpha byte is 0 on purpose: if it counted, the letter would be invisible. The expected
    // alpha is the letter's own 1 times the parent's 0.5, which becomes 0x80.
    letter->setColor(0x00FF0000u);  // red, alpha byte 0
    letter->setAlpha(1);
    letter->setPosition(Vector2(100, 50));
    letter->setSize(Vector2(20, 10));
    letter->setAngle(45);  // the letter's transform ignores angle and scale
    letter->setScale(Vector3(3, 3, 3));
    letter->setTextureRect(Rect(0.25f, 0.5f, 0.375f, 0.75f));

    // The position is the middle of the letter. With size 20 by 10 the corners lie at 100 - 10 and
    // 100 + 10 across, and at 50 - 5 and 50 + 5 down.
    const iGraphics::sSprite& s = letter->getSprite();
    const UInt expected = DXColor(1, 0, 0, 0.5f).toARGB();
    EXPECT_EQ(expected, 0x80FF0000u) << "red at alpha 0.5";
    for (const iGraphics::sCorner* c : {&s.m_topLeft, &s.m_topRight, &s.m_bottomLeft, &s.m_bottomRight})
        EXPECT_EQ(c->color, expected);
    EXPECT_EQ(s.m_topLeft.x, 90);
    EXPECT_EQ(s.m_topLeft.y, 45);
    EXPECT_EQ(s.m_topRight.x, 110);
    EXPECT_EQ(s.m_topRight.y, 45);
    EXPECT_EQ(s.m_bottomLeft.x, 90);
    EXPECT_EQ(s.m_bottomLeft.y, 55);
    EXPECT_EQ(s.m_bottomRight.x, 110);
    EXPECT_EQ(s.m_bottomRight.y, 55);
    EXPECT_EQ(s.m_left, 0.25f);
    EXPECT_EQ(s.m_top, 0.5f);
    EXPECT_EQ(s.m_right, 0.375f);
    EXPECT_EQ(s.m_bottom, 0.75f);

    // The control's own alpha multiplies in; the colour's alpha byte never.
    letter->setAlpha(0.5f);
    // The letter's 0.5 times the parent's 0.5 gives 0.25.
    EXPECT_EQ(letter->getSprite().m_topLeft.color, DXColor(1, 0, 0, 0.25f).toARGB());
}

TEST_F(LetterTest, SettersDirtyOnlyOnChange) {
    auto* letter = new cLetter(nullptr);
    roots.emplace_back(letter);
    EXPECT_EQ(letter->getLetterColor(), 0xFFFFFFFFu);
    EXPECT_EQ(letter->getTextureRect(), Rect(0, 0, 1, 1));
    // getSprite updates the letter and clears the dirty flag. Without this call the flag could
    // still be set from construction, and the checks after it would prove nothing.
    letter->getSprite();
    ASSERT_FALSE(letter->isDirty());

    letter->setColor(0xFFFFFFFFu);
    letter->setTextureRect(Rect(0, 0, 1, 1));
    EXPECT_FALSE(letter->isDirty()) << "the same values leave the transform clean";

    letter->setColor(0xFF00FF00u);
    EXPECT_TRUE(letter->isDirty());
    EXPECT_EQ(letter->getLetterColor(), 0xFF00FF00u);
    letter->getSprite();
    letter->setColor(0xFF00FF00u);
    EXPECT_FALSE(letter->isDirty());

    // Each rectangle differs from the full one in a single edge, so a comparison that left out one
    // edge would fail on exactly one of them.
    for (const Rect& r : {Rect(0.5f, 0, 1, 1), Rect(0, 0.5f, 1, 1), Rect(0, 0, 0.5f, 1), Rect(0, 0, 1, 0.5f)}) {
        letter->setTextureRect(Rect(0, 0, 1, 1));
        // Cleans the letter after the reset to the full rectangle, so only the next setTextureRect
        // can make it dirty.
        letter->getSprite();
        letter->setTextureRect(r);
        EXPECT_TRUE(letter->isDirty()) << "each edge counts";
    }

    // The control's DXColor setter is still reachable beside the packed one.
    letter->getSprite();
    letter->setColor(DXColor(0, 0, 0, 1));
    EXPECT_EQ(letter->getColor(), DXColor(0, 0, 0, 1));
    // The letter's packed colour and the control's colour are stored apart, so setting the control
    // to black leaves the green in place.
    EXPECT_EQ(letter->getLetterColor(), 0xFF00FF00u);
}
