/*
 * Checks the price controls that build on a text line: the digit spread of cPriceText, the coin
 * beside cTextMoney, the shortened amounts of cMegaTextMoney and the coin or star icon of
 * cTextCoinStar. Expected coordinates start from a left-aligned line at 100,50 whose digits
 * advance 10 each. The spread is measured against a plain line with the same attributes, so the
 * table holds only the shifts. Load failures are compared by the first line of the String that is
 * thrown.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Ui/TextCoinStar.h"
#include "engine/src/Ui/TextFixture.h"
#include "Ui/TextMoney.h"

using namespace Engine;
using qvtest::TextFixture;

namespace {

class TextMoneyTest : public TextFixture {
public:
    std::string attributes(const std::string& extra) {
        return "Visible='1' Localized='0' Align='1' position='100,50' " + fontAttributes() + " " + extra;
    }
    // How far each record of a price stands right of the plain line's.
    std::vector<float> shifts(const std::string& text, const std::string& extra = "") {
        cTextLine* plain = load<cTextLine>("<t " + attributes(extra) + " String='" + text + "'/>");
        cPriceText* price = load<cPriceText>("<t " + attributes(extra) + " String='" + text + "'/>");
        std::vector<float> a = centresX(plain->getSprites());
        std::vector<float> b = centresX(price->getSprites());
        // The ASSERT macros need a function returning void, so a count mismatch is only recorded
        // here and the loop stops at the shorter list.
        EXPECT_EQ(a.size(), b.size());
        std::vector<float> out;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) out.push_back(b[i] - a[i]);
        return out;
    }
    static std::string coinXml() {
        return "<Coin Visible='1' Enable='1' position='-20,0' size='16,16' Picture='coin.png' frames_count='2' anim_columns='2'/>";
    }
    static std::string moneyXml(const std::string& children) {
        return "<Money Visible='1' Enable='1' position='-30,2' size='16,16' Picture='coin.png'>" + children +
               "</Money>";
    }
    static std::string loadError(const std::function<void()>& load) {
        try {
            load();
        } catch (const String& trace) {
            // The message is the first line of the trace; if there is no newline, substr() keeps
            // the whole text.
            return trace.substr(0, trace.find('\n'));
        }
        return "no error";
    }
};

TEST_F(TextMoneyTest, DigitsSpreadInGroupsOfThree) {
    // The default offset acts as 4. In a group of three the last digit stays, the middle one moves
    // right by a third of the offset and the first by two thirds, which opens a gap before the
    // group: DegreeOffset 9 shifts the zeros of "1000" by 6, 3 and 0. Three digits alone do not
    // move, nor does the dash.
    const float third = 4.0f / 3;
    struct Case {
        const char* text;
        const char* extra;
        std::vector<float> shift;
    };
    const std::vector<Case> cases = {
        {"123", "", {0, 0, 0}},
        {"1000", "", {0, 2 * third, third, 0}},
        {"1234567", "", {0, 2 * third, third, 0, 2 * third, third, 0}},
        {"12-345", "", {third, 0, 0, 2 * third, third, 0}},
        {"1000", "DegreeOffset='0'", {0, 0, 0, 0}},
        {"1000", "DegreeOffset='9'", {0, 6, 3, 0}},
        // A space has no record: the pairing counts records from the right.
        {"10 00", "", {0, 0, third, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" ") + c.extra);
        std::vector<float> got = shifts(c.text, c.extra);
        ASSERT_EQ(got.size(), c.shift.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.shift[i], 1e-3f) << i;
    }
}

TEST_F(TextMoneyTest, SpreadSurvivesEveryRebuild) {
    cPriceText* price = load<cPriceText>("<t " + attributes("") + " String='1000'/>");
    // The texts in this test all have four digits of equal advance, so their centres agree as long
    // as every rebuild applies the spread once. A lost or doubled spread would show as a
    // difference.
    const std::vector<float> loaded = centresX(price->getSprites());
    // Moved while disabled: the draw path lays it out again.
    price->setPosition(Vector2(100, 60));
    EXPECT_EQ(centresX(price->getSprites()), loaded);
    // Disabled with a pending change.
    price->enable();
    price->setText(WString(u"2000"));
    price->disable();
    EXPECT_EQ(centresX(price->getSprites()), loaded);
    // The per-frame step.
    price->enable();
    price->setText(WString(u"3000"));
    price->process();
    EXPECT_EQ(centresX(price->getSprites()), loaded);
}

TEST_F(TextMoneyTest, MoneyCoinFollowsTheText) {
    cView* root = make<cView>();
    root->show();
    root->enable();
    cTextMoney* money = load<cTextMoney>("<t " + attributes("Enable='1'") + " String='50'>" + coinXml() + "</t>", root);
    cPicture* coin = money->getCoin();
    // The coin's offset -20,0 is added to the text position 100,50.
    EXPECT_EQ(coin->getPosition(), Vector2(80, 50));
    EXPECT_TRUE(coin->isShown());
    EXPECT_EQ(coin->getAnimFrame(), 0u);
    money->disable();
    EXPECT_EQ(coin->getAnimFrame(), 1u);
    money->enable();
    EXPECT_EQ(coin->getAnimFrame(), 0u);
    money->hide();
    EXPECT_FALSE(coin->isShown());

    // From the coin's left edge (72) to the end of the text (120).
    EXPECT_NEAR(money->getWidthWithCoin(), 48, 1e-3f);
    EXPECT_NEAR(money->getCenter(), 96, 1e-3f);
    EXPECT_NEAR(money->getHeightWithCoin(), 20, 1e-3f);
    EXPECT_NEAR(money->getWidth(), 20, 1e-3f);
}

TEST_F(TextMoneyTest, MoneyWithoutCoinFails) {
    EXPECT_EQ(loadError([&] { load<cTextMoney>("<t " + attributes("") + " String='5'/>"); }), "Can't find Coin");
}

TEST_F(TextMoneyTest, MegaMoneyAbbreviatesAtThresholds) {
    cMegaTextMoney* money = load<cMegaTextMoney>("<t " + attributes("Thousand='K' Million='M' Billion='B'") + ">" +
                                                 coinXml() + "</t>");
    // K starts at 100000, not at 1000. The division truncates, so 1999999 becomes 1M, and
    // 2147483647, the largest signed 32-bit value, becomes 2B. The negative amounts stay written
    // in full.
    const std::vector<std::pair<Int, std::u16string>> cases = {
        {0, u"0"},           {99999, u"99999"},       {100000, u"100K"},     {999999, u"999K"},
        {1000000, u"1M"},    {1999999, u"1M"},        {999999999, u"999M"},  {1000000000, u"1B"},
        {2147483647, u"2B"}, {-5000000, u"-5000000"}, {-100000, u"-100000"},
    };
    for (const auto& [value, text] : cases) {
        money->setValue(value);
        EXPECT_EQ(money->getText(), WString(text)) << value;
        // The line is shown but not enabled, so setValue() has already laid out the new text.
        EXPECT_FALSE(money->isDirty()) << value;
    }
    money->setShowFullPrice(true);
    money->setValue(2000000);
    EXPECT_EQ(money->getText(), WString(u"2000000"));
}

TEST_F(TextMoneyTest, MegaMoneySuffixesAreTranslatedOnce) {
    stringTable(true);
    cMegaTextMoney* money = load<cMegaTextMoney>("<t " + attributes("Thousand='K'") + ">" + coinXml() + "</t>");
    // Localized='0' applies to the amount's own text; the suffix is still translated while
    // loading. It joins the number in translated form, and translating it again would double the
    // prefix.
    EXPECT_EQ(money->getThousand(), WString(u"!!!!!!!K"));
    money->setValue(200000);
    EXPECT_EQ(money->getText(), WString(u"200!!!!!!!K"));
}

TEST_F(TextMoneyTest, CoinStarErrorsInOrder) {
    // Money is looked for first, then Coin inside it, then Star inside it, and only the first gap
    // is reported. A lone Star therefore still gives the Coin message, and a Coin outside Money
    // does not help.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Can't find Money"},
        {"<Coin/><Star/>", "Can't find Money"},
        {moneyXml(""), "Can't find Coin"},
        {moneyXml("<Star/>"), "Can't find Coin"},
        {moneyXml("<Coin/>"), "Can't find Star"},
        {moneyXml("<Coin/><Star/>"), "no error"},
    };
    for (const auto& [children, error] : cases) {
        SCOPED_TRACE(children);
        const std::string& xml = children;  // clang 14 lambdas cannot capture a structured binding
        EXPECT_EQ(loadError([&] { load<cTextCoinStar>("<t " + attributes("") + " String='5'>" + xml + "</t>"); }),
                  error);
    }
}

TEST_F(TextMoneyTest, CoinStarLooksAndFrames) {
    resources.defineTexture("coin.png", 64, 32, 64, 32);
    resources.defineTexture("star.png", 64, 32, 64, 32);
    const std::string looks = moneyXml(
        "<Coin Picture='coin.png' frames_count='2' anim_columns='2'/>"
        "<Star Picture='star.png' frames_count='2' anim_columns='2'/>");
    cView* root = make<cView>();
    root->show();
    root->enable();

    // The mode chosen before loading is applied by the load.
    auto* price = new cTextCoinStar(root);
    price->setStarMode(true);
    EXPECT_EQ(price->getIcon().getPicture(), nullptr);
    auto doc = qvtest::parseXML("<t " + attributes("Enable='1'") + " String='1500'>" + looks + "</t>");
    price->loadXML(doc.get());
    EXPECT_EQ(price->getIcon().getPicture(), resources.find("star.png"));
    price->setStarMode(false);
    EXPECT_EQ(price->getIcon().getPicture(), resources.find("coin.png"));

    // The icon stands at its offset from the text's position.
    EXPECT_EQ(price->getIcon().getPosition(), Vector2(70, 52));
    EXPECT_TRUE(price->getIcon().isShown());
    EXPECT_EQ(price->getIcon().getAnimFrame(), 0u);
    price->disable();
    EXPECT_EQ(price->getIcon().getAnimFrame(), 1u);
    price->enable();
    EXPECT_EQ(price->getIcon().getAnimFrame(), 0u);

    // A new price does not move the icon.
    price->setText(WString(u"123456"));
    price->process();
    EXPECT_EQ(price->getIcon().getPosition(), Vector2(70, 52));

    // The icon leaves its parent with the price.
    const cView* icon = &price->getIcon();
    delete price;
    EXPECT_FALSE(cView::isValid(icon));
    // The price has left its parent too, so root keeps no pointer to a deleted child.
    EXPECT_TRUE(root->getChildren().empty());
}

}  // namespace
