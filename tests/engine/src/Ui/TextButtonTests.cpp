#include <gtest/gtest.h>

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
    return "<b Visible='1' Enable='1' position='200 100' size='160 48' deep='10' " + buttonAttributes +
           "><Text Visible='1' Enable='1' String='ABCD' " + qvtest::kFontAttributes + " " + textAttributes + "/></b>";
}

class TextButtonTest : public ::testing::Test {
protected:
    void SetUp() override { qvtest::installTestFont(resources); }
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
    }

    template <class T>
    T* make(const std::string& xml) {
        T* b = new T(nullptr);
        roots.emplace_back(b);
        b->loadXML(qvtest::parseXML(xml).get());
        return b;
    }

    // The centres of the label's letters, in text order.
    template <class T>
    static std::vector<Float> letterY(T* button) {
        std::vector<Float> ys;
        for (const iGraphics::sSprite& s : button->getLabel()->getSprites())
            ys.push_back((s.m_topRight.y + s.m_bottomLeft.y) * 0.5f);
        return ys;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) UI::runProcessPass();
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.1f};
    qvtest::MouseHarness mouse;
    std::vector<std::unique_ptr<cView>> roots;
};

}  // namespace

TEST_F(TextButtonTest, HoverSpreadsTheLettersAtSpeedAndLandsThemExactly) {
    // Offset 10, Speed 40 and frames of 0.1 s: 4 units a frame, so the
    // letters stand at 4, 8 and then land on 10 instead of passing to 12.
    auto* b = make<cTextButton>(buttonXml("Offset='10' Speed='40'"));
    frames(2);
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
    EXPECT_TRUE(b->getLabel()->isMoving());
    // A frame in which nothing moves ends the wave.
    frames(1);
    EXPECT_FALSE(b->getLabel()->isMoving());
    EXPECT_EQ(letterY(b), expected.back());

    // Leaving brings the letters back to the line the same way.
    b->setState(BUTTON_NORMAL);
    frames(1);
    EXPECT_EQ(letterY(b), std::vector<Float>({106, 94, 106, 94}));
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
    const Case cases[] = {
        {"one letter goes down by Offset", "A", "Offset='5' Speed='100'", 3, {105}, false},
        {"offset 0 keeps the line", "ABC", "Offset='0' Speed='100'", 3, {100, 100, 100}, false},
        {"speed 0 moves nothing and keeps moving", "AB", "Offset='5' Speed='0'", 3, {100, 100}, true},
        {"defaults: offset 100 at 200 a second", "AB", "", 2, {140, 60}, true},
        {"spaces take no sprite", "A B", "Offset='5' Speed='100'", 3, {105, 95}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
    EXPECT_EQ(letterY(b), std::vector<Float>({100, 100}));
    b->setState(BUTTON_NORMAL);
    b->setState(BUTTON_HOVER);
    frames(1);
    EXPECT_EQ(letterY(b), std::vector<Float>({105, 95}));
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
        EXPECT_EQ(b->getLabel()->getDeep(), 11.0f);
        EXPECT_EQ(b->getLabel()->getParent(), b);

        // State offsets apply only to a label placed on its button.
        b->setState(BUTTON_PRESSED);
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
    EXPECT_EQ(b->getLabel()->getColor().g, 1.0f);
}

TEST_F(TextButtonTest, SetTextSkipsAnEqualText) {
    auto* b = make<cTextButton>(buttonXml(""));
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
    b->setState(BUTTON_HOVER);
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
    EXPECT_FALSE(label->isMoving());
}

TEST_F(TextButtonTest, OfACoinAndStarLabelOnlyTheNumberWaves) {
    typedef cTextButtonT<cLightButton, cTextCoinStar> cPriceButton;
    auto* b = make<cPriceButton>(std::string("<b Visible='1' Enable='1' position='200 100' size='160 48'>"
                                             "<Text Visible='1' Enable='1' String='25' DegreeOffset='0' ") +
                                 qvtest::kFontAttributes +
                                 " Offset='6' Speed='60'><Money Visible='1' Enable='1' position='30 0' size='20 20'>"
                                 "<Coin Picture='icons/coin.png'/><Star Picture='icons/star.png'/></Money></Text></b>");
    cTextCoinStar& icon = *b->getLabel();
    const Vector2 iconAt = icon.getIcon().getPosition();
    EXPECT_EQ(iconAt, Vector2(230, 100));
    frames(1);
    b->setState(BUTTON_HOVER);
    frames(1);
    EXPECT_EQ(letterY(b), std::vector<Float>({106, 94}));
    EXPECT_EQ(icon.getIcon().getPosition(), iconAt);
}
