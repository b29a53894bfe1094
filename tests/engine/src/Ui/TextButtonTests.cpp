/*
 * Checks buttons that carry a text label: the wave that moves the label's letters up and down on
 * hover, the label's placement, the settings a state change applies to it, text changes and
 * copying. A test builds its button from an XML string, changes its state directly or by moving
 * the mouse, steps frames of 0.1 s and reads the label's sprites back. Hovering only starts a wave
 * and the frame passes move the letters, so positions are compared after a chosen number of
 * frames. The fixture owns the buttons until the end of the test, while one template helper runs
 * the same wave scenarios on two button classes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "Ui/TextCoinStar.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"
#include "support/WidgetFixtures.h"

using namespace Engine;

namespace {

// A button at (200, 100), 160 x 48, whose label reads "ABCD".
std::string buttonXml(const std::string& textAttributes, const std::string& buttonAttributes = "") {
    // The text attributes go to the inner Text element and the button attributes to the outer one.
    // A name already written here must not be passed again for the same element, since XML allows
    // an attribute only once per element.
    return "<b Visible='1' Enable='1' position='200 100' size='160 48' deep='10' " + buttonAttributes +
           "><Text Visible='1' Enable='1' String='ABCD' " + qvtest::kFontAttributes + " " + textAttributes + "/></b>";
}

// Holds the resources, clock and mouse that a button needs and the buttons themselves. Its helpers
// are templates because the tests use several button classes that share no named label type here.
class TextButtonTest : public ::testing::Test {
protected:
    void SetUp() override { qvtest::installTestFont(resources); }
    // The buttons are destroyed here rather than with the fixture's members, so the font
    // resources, timer and mouse still exist while the buttons go.
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
    }

    // Builds a parentless button and loads it from XML. The caller gets a borrowed pointer that
    // stays valid until TearDown clears the roots.
    template <class T>
    T* make(const std::string& xml) {
        T* b = new T(nullptr);
        // The list takes ownership before the load, so a button whose load throws is still freed.
        roots.emplace_back(b);
        // The parsed document is a temporary that lives to the end of this statement, which covers
        // the whole load.
        b->loadXML(qvtest::parseXML(xml).get());
        return b;
    }

    // The centres of the label's letters, in text order.
    template <class T>
    static std::vector<Float> letterY(T* button) {
        std::vector<Float> ys;
        // Two opposite corners are enough for the centre: their mean y is the middle of the glyph,
        // whatever its height.
        for (const iGraphics::sSprite& s : button->getLabel()->getSprites())
            ys.push_back((s.m_topRight.y + s.m_bottomLeft.y) * 0.5f);
        return ys;
    }

    // One pass advances the clock by the timer's 0.1 s, so a wave of Speed 40 moves 4 units per
    // frame here.
    void frames(int n) {
        for (int i = 0; i < n; ++i) UI::runProcessPass();
    }

    // Every corner of the label's glyph sprites as they are drawn, in text
    // order.
    template <class T>
    static std::vector<Float> letterCorners(T* button) {
        std::vector<Float> corners;
        for (const iGraphics::sSprite& s : button->getLabel()->getSprites())
            for (const iGraphics::sCorner& c : {s.m_topLeft, s.m_topRight, s.m_bottomLeft, s.m_bottomRight}) {
                // Each sprite adds eight numbers, x before y for four corners. The y values
                // therefore sit at the odd indexes and index / 8 is the number of the glyph; the
                // check of the spread letters below relies on this.
                corners.push_back(c.x);
                corners.push_back(c.y);
            }
        return corners;
    }

    // After every way of ending or breaking off the hover wave, each letter
    // of the label stands exactly where the label's layout drew it before
    // any wave (the new text's layout where the text changes). The layouts
    // put a glyph's top on a whole pixel where centring it on the line would
    // leave it half a pixel off.
    template <class T>
    void expectLettersBackInPlace() {
        // Both layouts are run because a wave that rebuilt a letter's place from the centre of the
        // line, instead of returning to the drawn place, would be half a pixel off in them.
        const struct {
            const char* name;
            const char* button;
            const char* text;
        } layouts[] = {
            {"a label of its own on half a pixel", "UseTextPosition='1'", "position='200 100.5'"},
            {"glyphs of odd height on the button", "", "Multiplier='1.25'"},
        };
        struct Case {
            // The lambdas capture nothing, so the fixture comes in as an argument to let them step
            // frames between their calls.
            const char* name;
            std::function<void(TextButtonTest&, T*)> steps;
            const char16_t* text;  // the text at the end, null for the loaded one
        };
        // With Offset 5 and Speed 40 a letter stands at 4 after one frame and at 5 after two, and
        // the third frame finds nothing to move and ends the wave. So frames(1) breaks off
        // mid-wave and frames(4) lets it finish.
        const Case cases[] = {
            {"never hovered", [](TextButtonTest&, T*) {}, nullptr},
            {"its state set again", [](TextButtonTest&, T* b) { b->setState(BUTTON_NORMAL); }, nullptr},
            {"the wave ends and the pointer leaves",
             [](TextButtonTest& t, T* b) {
                 b->setState(BUTTON_HOVER);
                 t.frames(4);
                 b->setState(BUTTON_NORMAL);
             },
             nullptr},
            {"the pointer leaves mid-wave",
             [](TextButtonTest& t, T* b) {
                 b->setState(BUTTON_HOVER);
                 t.frames(1);
                 b->setState(BUTTON_NORMAL);
             },
             nullptr},
            {"hidden mid-wave, shown again and left",
             [](TextButtonTest& t, T* b) {
                 b->setState(BUTTON_HOVER);
                 t.frames(1);
                 b->hide();
                 b->show();
                 b->setState(BUTTON_NORMAL);
             },
             nullptr},
            {"hidden after a wave and shown again in its state",
             [](TextButtonTest& t, T* b) {
                 b->setState(BUTTON_HOVER);
                 t.frames(4);
                 b->setState(BUTTON_NORMAL);
                 t.frames(4);
                 b->hide();
                 b->show();
                 b->setState(BUTTON_NORMAL);
             },
             nullptr},
            {"the text changes mid-wave",
             [](TextButtonTest& t, T* b) {
                 b->setState(BUTTON_HOVER);
                 t.frames(1);
                 b->setText(u"XYZ");
                 t.frames(1);
                 b->setState(BUTTON_NORMAL);
             },
             u"XYZ"},
            {"the text changes after the wave",
             [](TextButtonTest& t, T* b) {
                 b->setState(BUTTON_HOVER);
                 t.frames(4);
                 b->setText(u"XYZ");
                 t.frames(1);
                 b->setState(BUTTON_NORMAL);
             },
             u"XYZ"},
        };
        for (const auto& layout : layouts) {
            SCOPED_TRACE(layout.name);
            const std::string text = std::string(layout.text) + " Offset='5' Speed='40'";
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                // The layout as it is drawn before any step of a wave.
                T* reference = make<T>(buttonXml(text, layout.button));
                // The new text is set before any frame or hover, so the reference shows the plain
                // layout of the text the case ends with.
                if (c.text) reference->setText(c.text);
                const std::vector<Float> first = letterCorners(reference);
                // Two empty lists would compare equal and let the case pass without checking a
                // letter.
                ASSERT_FALSE(first.empty());

                T* b = make<T>(buttonXml(text, layout.button));
                // The button gets one frame at rest first, so the wave starts from letters that
                // are already laid out.
                frames(1);
                c.steps(*this, b);
                // Enough frames for the way back too: from 5 the letters pass 1, land on 0 and
                // then have a frame without movement.
                frames(4);

                EXPECT_FALSE(b->getLabel()->isMoving());
                // Compares the floats exactly on purpose; a tolerance would hide a small remainder
                // left by a wave.
                EXPECT_EQ(letterCorners(b), first);
            }

            // Out on the wave, each letter stands Offset below and above its
            // place by turns, on whole pixels as well.
            T* b = make<T>(buttonXml(text, layout.button));
            std::vector<Float> out = letterCorners(b);
            // Only y values are shifted. Indexes 1, 3, 5 and 7 belong to glyph 0 and gain 5, which
            // is down the screen; 9 to 15 belong to glyph 1 and lose 5, and so on by turns.
            for (size_t i = 1; i < out.size(); i += 2) out[i] += (i / 8) % 2 ? -5.0f : 5.0f;
            b->setState(BUTTON_HOVER);
            frames(4);
            EXPECT_EQ(letterCorners(b), out);
        }
    }

    qvtest::FakeResources resources;
    // The expected positions in these tests are worked out from this step; another value changes
    // the distance per frame and the number of frames a wave takes.
    qvtest::ManualTimer timer{0.1f};
    qvtest::MouseHarness mouse;
    // Declared last, so that anything still in it is destroyed before the members above.
    std::vector<std::unique_ptr<cView>> roots;
};

}  // namespace

TEST_F(TextButtonTest, HoverSpreadsTheLettersAtSpeedAndLandsThemExactly) {
    // Offset 10, Speed 40 and frames of 0.1 s: 4 units a frame, so the
    // letters stand at 4, 8 and then land on 10 instead of passing to 12.
    auto* b = make<cTextButton>(buttonXml("Offset='10' Speed='40'"));
    frames(2);
    // The letters rest at y 100 because the label is placed on the button, which stands there.
    EXPECT_EQ(letterY(b), std::vector<Float>({100, 100, 100, 100}));
    EXPECT_FALSE(b->getLabel()->isMoving());

    b->setState(BUTTON_HOVER);
    EXPECT_TRUE(b->getLabel()->isHover());
    EXPECT_TRUE(b->getLabel()->isMoving());
    const std::vector<std::vector<Float>> expected = {
        {104, 96, 104, 96},
        {108, 92, 108, 92},
        {110, 90, 110, 90},
    };
    for (const auto& row : expected) {
        frames(1);
        EXPECT_EQ(letterY(b), row);
    }
    // The third frame still moved the letters, by the last 2 units, so the wave counts as running.
    EXPECT_TRUE(b->getLabel()->isMoving());
    // A frame in which nothing moves ends the wave.
    frames(1);
    EXPECT_FALSE(b->getLabel()->isMoving());
    EXPECT_EQ(letterY(b), expected.back());

    // Leaving brings the letters back to the line the same way.
    b->setState(BUTTON_NORMAL);
    frames(1);
    // The way back starts at the full offset: 110 - 4 = 106 and 90 + 4 = 94.
    EXPECT_EQ(letterY(b), std::vector<Float>({106, 94, 106, 94}));
    // These frames give 102, then 100, where the step of 4 is cut to 2, and then one without
    // movement.
    frames(3);
    EXPECT_EQ(letterY(b), std::vector<Float>({100, 100, 100, 100}));
    frames(1);
    EXPECT_FALSE(b->getLabel()->isMoving());
}

TEST_F(TextButtonTest, WaveEdgeCases) {
    struct Case {
        const char* name;
        const char* text;
        const char* attributes;
        int frames;
        std::vector<Float> letters;
        bool moving;
    };
    // A Speed of 100 is 10 units a frame, so an Offset of 5 is reached in the first frame and the
    // wave ends in the second. At speed 0 the target is never reached, so the wave never ends. The
    // defaults give 20 units a frame, 40 after two. In "A B" the turns count sprites, not
    // characters: B is the second sprite and goes up to 95, though it is the third character.
    const Case cases[] = {
        {"one letter goes down by Offset", "A", "Offset='5' Speed='100'", 3, {105}, false},
        {"offset 0 keeps the line", "ABC", "Offset='0' Speed='100'", 3, {100, 100, 100}, false},
        {"speed 0 moves nothing and keeps moving", "AB", "Offset='5' Speed='0'", 3, {100, 100}, true},
        {"defaults: offset 100 at 200 a second", "AB", "", 2, {140, 60}, true},
        {"spaces take no sprite", "A B", "Offset='5' Speed='100'", 3, {105, 95}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The XML is written out because buttonXml fixes the label's text to ABCD.
        auto* b = make<cTextButton>(
            "<b Visible='1' Enable='1' position='200 100' size='160 48'><Text Visible='1' Enable='1' String='" +
            std::string(c.text) + "' " + qvtest::kFontAttributes + " " + c.attributes + "/></b>");
        frames(1);
        b->setState(BUTTON_HOVER);
        frames(c.frames);
        EXPECT_EQ(letterY(b), c.letters);
        EXPECT_EQ(b->getLabel()->isMoving(), c.moving);
    }
}

TEST_F(TextButtonTest, MouseHoverStartsTheWave) {
    auto* b = make<cTextButton>(buttonXml("Offset='4' Speed='100'"));
    frames(1);
    mouse.moveTo(200, 100);
    // The state follows the mouse move at once, without a frame; only the letters wait for the
    // next pass. At 10 units a frame an Offset of 4 is covered in one frame each way.
    EXPECT_EQ(b->getState(), BUTTON_HOVER);
    frames(1);
    EXPECT_EQ(letterY(b), std::vector<Float>({104, 96, 104, 96}));
    mouse.moveTo(600, 500);
    EXPECT_EQ(b->getState(), BUTTON_NORMAL);
    frames(1);
    EXPECT_EQ(letterY(b), std::vector<Float>({100, 100, 100, 100}));
}

TEST_F(TextButtonTest, ANewLayoutDuringHoverStandsOnTheLineUntilTheNextStateChange) {
    auto* b = make<cTextButton>(buttonXml("Offset='5' Speed='100'"));
    frames(1);
    b->setState(BUTTON_HOVER);
    frames(2);
    b->setText(u"XY");
    frames(2);
    // The button is still in the hover state, but the new sprites take no part in the wave that
    // the old ones were on.
    EXPECT_EQ(letterY(b), std::vector<Float>({100, 100}));
    b->setState(BUTTON_NORMAL);
    // Leaving and entering again with no frame between is enough to start a wave for the new
    // letters, which land on 5 within one frame.
    b->setState(BUTTON_HOVER);
    frames(1);
    EXPECT_EQ(letterY(b), std::vector<Float>({105, 95}));
}

TEST_F(TextButtonTest, TheLettersOfAListRowEndTheWaveExactlyWhereTheirLayoutDrewThem) {
    expectLettersBackInPlace<cTextButton>();
}

TEST_F(TextButtonTest, TheLettersOfAMenuButtonEndTheWaveExactlyWhereTheirLayoutDrewThem) {
    expectLettersBackInPlace<cTextAnimButton>();
}

TEST_F(TextButtonTest, LabelPlacementDepthAndTextPositionFlag) {
    struct Case {
        const char* name;
        const char* buttonAttributes;
        Vector2 label;
    };
    const Case cases[] = {
        {"placed on the button", "", Vector2(200, 100)},
        {"keeps its own position", "UseTextPosition='1'", Vector2(30, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = make<cTextAnimButton>(buttonXml("position='30 40' offset='5 6'", c.buttonAttributes));
        EXPECT_EQ(b->getLabel()->getPosition(), c.label);
        // One more than the button's own depth of 10.
        EXPECT_EQ(b->getLabel()->getDeep(), 11.0f);
        EXPECT_EQ(b->getLabel()->getParent(), b);

        // State offsets apply only to a label placed on its button.
        b->setState(BUTTON_PRESSED);
        // The loaded label stood at (200, 100) without its offset; setting a state adds (5, 6).
        // BUTTON_PRESSED has no offset of its own here, so the base one applies.
        const Vector2 expected = b->getUseTextPosition() ? c.label : Vector2(205, 106);
        EXPECT_EQ(b->getLabel()->getPosition(), expected);

        // The label moves along with the button; a later depth does not.
        b->setPosition(Vector2(300, 100));
        EXPECT_EQ(b->getLabel()->getPosition(), expected + Vector2(100, 0));
    }
}

TEST_F(TextButtonTest, AnimatedButtonAppliesTheStateTables) {
    auto* b = make<cTextAnimButton>(
        buttonXml("Color='FF102030' color_hover='FF405060' color_pressed='FF708090' color_disabled='FF0A0B0C' "
                  "Multiplier='2' Multiplier_hover='3' offset='1 1' offset_hover='0 -2' offset_disabled='4 4'"));
    struct Case {
        eButtonState state;
        UInt color;
        Float multiplier;
        Vector2 position;
    };
    // A state's own value replaces the base one, and a missing value falls back to it. Hover gives
    // (200, 100) + (0, -2) = (200, 98), without the base (1, 1). Pressed has only its own colour,
    // so it takes multiplier 2 and (201, 101). Offsets count from the button's position, not from
    // the previous state's, so they don't add up along this sequence.
    const Case cases[] = {
        {BUTTON_HOVER, 0xFF405060, 3, Vector2(200, 98)},
        {BUTTON_PRESSED, 0xFF708090, 2, Vector2(201, 101)},
        {BUTTON_DISABLED, 0xFF0A0B0C, 2, Vector2(204, 104)},
        {BUTTON_NORMAL, 0xFF102030, 2, Vector2(201, 101)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        b->setState(c.state);
        EXPECT_EQ(b->getLabel()->getColor().toARGB(), c.color);
        EXPECT_EQ(b->getLabel()->getMultiplier(), c.multiplier);
        EXPECT_EQ(b->getLabel()->getPosition(), c.position);
    }
}

TEST_F(TextButtonTest, ALabelWithoutMultiplierStaysVisibleInEveryState) {
    struct Case {
        const char* name;
        const char* attributes;
        Float normal;
        Float hover;
    };
    const Case cases[] = {
        {"no multiplier at all", "", 1, 1},
        {"only a hover multiplier", "Multiplier_hover='1.5'", 1, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = make<cTextAnimButton>(buttonXml(c.attributes));
        b->enable();
        b->show();
        // Normal comes last, which shows that the hover multiplier is given back and lets the
        // width below be checked against the normal one.
        for (eButtonState s : {BUTTON_HOVER, BUTTON_PRESSED, BUTTON_DISABLED, BUTTON_NORMAL}) {
            b->setState(s);
            EXPECT_EQ(b->getLabel()->getMultiplier(), s == BUTTON_HOVER ? c.hover : c.normal) << s;
        }
        frames(1);
        const auto& sprites = b->getLabel()->getSprites();
        ASSERT_EQ(sprites.size(), 4u);
        EXPECT_FLOAT_EQ(sprites[0].m_topRight.x - sprites[0].m_topLeft.x, qvtest::kGlyphWidth * c.normal);
    }
}

TEST_F(TextButtonTest, AlphaReachesTheLabelButOtherSettersDoNot) {
    auto* b = make<cTextButton>(buttonXml(""));
    b->setAlpha(0.25f);
    EXPECT_EQ(b->getAlpha(), 0.25f);
    EXPECT_EQ(b->getLabel()->getAlpha(), 0.25f);
    b->setColor(DXColor(1, 0, 0, 0.25f));
    EXPECT_EQ(b->getLabel()->getColor().r, 1.0f);
    // Green tells the colours apart: the button's new colour has none, while the label keeps its
    // full value. Red is 1 in both.
    EXPECT_EQ(b->getLabel()->getColor().g, 1.0f);
}

TEST_F(TextButtonTest, SetTextSkipsAnEqualText) {
    auto* b = make<cTextButton>(buttonXml(""));
    // After this pass the label is no longer dirty, so the flag then shows what each setText does.
    frames(1);
    EXPECT_FALSE(b->getLabel()->isDirty());
    b->setText(u"ABCD");
    EXPECT_FALSE(b->getLabel()->isDirty());
    b->setText(u"XYZ");
    EXPECT_EQ(b->getLabel()->getText(), u"XYZ");
    EXPECT_TRUE(b->getLabel()->isDirty());
}

TEST_F(TextButtonTest, ACopyHasItsOwnLabelWithTheSameSettings) {
    auto* b = make<cTextButton>(
        buttonXml("Offset='7' Speed='70' color_hover='FF00FF00' Multiplier='2'", "UseTextPosition='1'"));
    // The copy is taken with the wave started but no frame run, so the original is hovered and
    // moving at that moment.
    b->setState(BUTTON_HOVER);
    // The copy is not in the roots list; this pointer frees it at the end of the test, while the
    // original still lives.
    std::unique_ptr<cTextButton> copy(new cTextButton(*b));
    cTextButton::cBtnText* label = copy->getLabel();
    ASSERT_NE(label, b->getLabel());
    EXPECT_EQ(label->getParent(), copy.get());
    EXPECT_EQ(copy->getChildren().count(label), 1u);
    EXPECT_TRUE(copy->getUseTextPosition());
    EXPECT_EQ(label->getText(), u"ABCD");
    EXPECT_EQ(label->getWaveOffset(), 7.0f);
    EXPECT_EQ(label->getWaveSpeed(), 70.0f);
    EXPECT_EQ(label->getStateColor(BUTTON_HOVER).toARGB(), 0xFF00FF00u);
    EXPECT_EQ(label->getStateMultiplier(BUTTON_NORMAL), 2.0f);
    EXPECT_TRUE(label->isHover());
    // The copy takes over the hover state but not the running wave.
    EXPECT_FALSE(label->isMoving());
}

TEST_F(TextButtonTest, OfACoinAndStarLabelOnlyTheNumberWaves) {
    typedef cTextButtonT<cLightButton, cTextCoinStar> cPriceButton;
    auto* b = make<cPriceButton>(std::string("<b Visible='1' Enable='1' position='200 100' size='160 48'>"
                                             "<Text Visible='1' Enable='1' String='25' DegreeOffset='0' ") +
                                 qvtest::kFontAttributes +
                                 " Offset='6' Speed='60'><Money Visible='1' Enable='1' position='30 0' size='20 20'>"
                                 "<Coin Picture='icons/coin.png'/><Star Picture='icons/star.png'/></Money></Text></b>");
    // The label type converts to cTextCoinStar, which gives access to the icon beside the number.
    cTextCoinStar& icon = *b->getLabel();
    const Vector2 iconAt = icon.getIcon().getPosition();
    // The icon's own position is counted from the button: (200, 100) + (30, 0).
    EXPECT_EQ(iconAt, Vector2(230, 100));
    frames(1);
    b->setState(BUTTON_HOVER);
    frames(1);
    // Speed 60 covers the Offset of 6 in one frame. Two values come back, one for each digit of
    // "25", so the icon is not among the label's sprites.
    EXPECT_EQ(letterY(b), std::vector<Float>({106, 94}));
    EXPECT_EQ(icon.getIcon().getPosition(), iconAt);
}
