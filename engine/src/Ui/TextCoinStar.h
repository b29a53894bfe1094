#pragma once
// cTextCoinStar: a price with a currency icon beside it, the label of the
// price buttons of buildings and building plots. The icon shows the coin or
// the star look (setStarMode), and frame 0 of that look while the price is
// enabled, frame 1 (the greyed look) while it is disabled.
//
// Layout: the price's element has a child "Money" (the icon's picture
// attributes, its position relative to the text's) with the children "Coin"
// and "Star" (the two looks). The icon stands at that fixed offset: it does
// not follow the width of the number.
#include "Ui/Picture.h"
#include "Ui/State.h"
#include "Ui/TextMoney.h"

class cTextCoinStar : public Engine::cPriceText {
public:
    explicit cTextCoinStar(Engine::cView* _parent);
    cTextCoinStar(const cTextCoinStar&) = delete;
    cTextCoinStar& operator=(const cTextCoinStar&) = delete;
    ~cTextCoinStar() override;

    // The price's attributes, then "Money", "Coin" and "Star", each required
    // ("Can't find Money", "Can't find Coin", "Can't find Star", checked in
    // that order); then the look of the current mode.
    void loadXML(Engine::iXML* _xml) override;
    void enabled() override;
    void disabled() override;

    // The icon takes the star look (true) or the coin look.
    void setStarMode(const Engine::Bool _star_mode);
    Engine::Bool getStarMode() const { return m_starMode; }

    Engine::cPicture& getIcon() { return m_icon; }
    const Engine::cState& getCoinState() const { return m_coin; }
    const Engine::cState& getStarState() const { return m_star; }

private:
    // A child of the text held by value: it leaves the text in its own
    // destructor, before the text's base deletes the other children.
    Engine::cPicture m_icon;
    Engine::cState m_coin;
    Engine::cState m_star;
    Engine::Bool m_starMode = false;
};
