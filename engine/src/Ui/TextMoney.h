#pragma once
// Amounts of money as text.
//
//   cPriceText      a text line that spreads the digits of long numbers in
//                   groups of three (1234567 reads as 1 234 567 without any
//                   space characters): counted from the right, the digits of
//                   a run move right by 0, 1/3 and 2/3 of DegreeOffset.
//   cTextMoney      a price with a coin picture beside it; the coin shows
//                   frame 0 while the text is enabled and frame 1 while it
//                   is disabled.
//   cMegaTextMoney  a money text that abbreviates large amounts with the
//                   suffixes for thousands, millions and billions.
#include "Ui/Picture.h"
#include "Ui/Text.h"

namespace Engine {

class cPriceText : public cTextLine {
public:
    explicit cPriceText(cView* _parent);
    cPriceText(const cPriceText& _src);
    ~cPriceText() override;

    // The line's attributes, then DegreeOffset.
    void loadXML(iXML* _xml) override;
    // The line's rebuild (the spread comes with every glyph layout).
    void makeLetters() override;
    // The glyph layout, then the digit spread when the list is the line's
    // own sprite list: every layout of the drawn records is spread.
    void makeSprites(SPRITES& _sprites, UInt _frame, Float _alpha) override;

    Float getDegreeOffset() const { return m_degreeOffset; }
    void setDegreeOffset(Float _offset);

protected:
    void spreadDigits(SPRITES& _sprites) const;

    Float m_degreeOffset = 4.0f;
};

class cTextMoney : public cPriceText {
public:
    explicit cTextMoney(cView* _parent);
    // The coin is a copy of the source's coin, placed under the new text.
    cTextMoney(const cTextMoney& _src);
    ~cTextMoney() override;

    // The price's attributes, then the child "Coin" (required: "Can't find
    // Coin") for the coin, whose position there is relative to the text.
    void loadXML(iXML* _xml) override;
    void enabled() override;
    void disabled() override;

    // The coin takes the look when it differs from its own.
    void setCoin(const cState& _state);
    cPicture* getCoin() const { return m_coin; }
    // Measures of text and coin together. They leave the line's own
    // getWidth and getHeight as they are, so owners that measure the text
    // through the line still get the text alone.
    // From the coin's left edge to the end of a text that starts at its
    // position.
    Float getWidthWithCoin();
    // The x of the centre of text and coin together.
    Float getCenter();
    // The greater of the text's height and the coin's.
    Float getHeightWithCoin();

protected:
    cPicture* m_coin = nullptr;
};

class cMegaTextMoney : public cTextMoney {
public:
    explicit cMegaTextMoney(cView* _parent);
    cMegaTextMoney(const cMegaTextMoney& _src);
    ~cMegaTextMoney() override;

    // The money text's attributes, then ShowFullPrice, Thousand, Million and
    // Billion; the suffixes are translated here, once.
    void loadXML(iXML* _xml) override;
    // Shows the amount: from 100,000 on in thousands, from 1,000,000 on in
    // millions, from 1,000,000,000 on in billions, truncated, the suffix
    // right after the digits; below that (and every negative amount) the
    // plain number. Lays the text out at once.
    void setValue(Int _value);

    const WString& getThousand() const { return m_thousand; }
    const WString& getMillion() const { return m_million; }
    const WString& getBillion() const { return m_billion; }
    Bool getShowFullPrice() const { return m_showFullPrice; }
    void setShowFullPrice(Bool _show) { m_showFullPrice = _show; }

protected:
    WString m_thousand;
    WString m_million;
    WString m_billion;
    Bool m_showFullPrice = false;
};

}  // namespace Engine
