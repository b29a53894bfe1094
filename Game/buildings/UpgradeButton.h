#pragma once
// cUpgradeButton: the small price button that every building carries to buy
// its next upgrade level. Created by the building with the building as its
// parent, loaded from the building's "UpgradeButton" element and placed
// relative to the standing building; hidden while the building falls and
// refreshed by updateButton when it lands. Pressing it runs the press
// callback its building set.
//
// All live buttons are in allButtons, so the status panel can refresh them
// after money or stock changes.
//
// Its face shows the whole price of the level on offer: the money on the
// label, and for each good the level also takes (stone, wood) the good's
// picture and count, in a row above the money (the optional element
// "Goods": "Grow", how much taller the button is, about its centre, while
// the row shows, and "MoneyShift", how far the money moves down then; its
// position, the row's middle relative to the button's centre; children
// "Stone" and "Wood", the pictures, and "Count", the line of a count). A
// count the depot does not hold yet shows in the count's color_short.
//
// Its hover tip says what the upgrade does ("Title", "Cost"). While the
// player cannot pay for it the button is disabled and takes no hover, yet
// the pointer resting on it still brings the tip, which then says what is
// short and what the upgrade costs ("Short": "Not enough money", "Price":
// "It costs 600 coins and 1 stone") in place of those two lines when its
// layout has them.
//
// Main thread only.
#include "system/OrderedSet.h"
#include <functional>
#include <set>

#include "Game/hud/HouseTip.h"
#include "Ui/Button.h"
#include "Ui/TextButton.h"
#include "Ui/TextCoinStar.h"
#include "Ui/TipButton.h"

class cUpgradeButton : public cTipButton<Engine::cTextButtonT<Engine::cAnimButton, cTextCoinStar>, cHouseTip> {
public:
    typedef cTipButton<Engine::cTextButtonT<Engine::cAnimButton, cTextCoinStar>, cHouseTip> BASE;
    typedef Engine::tOrderedSet<cUpgradeButton*> BUTTONS;

    cUpgradeButton(Engine::cView* _parent, Engine::Bool _next_level);
    ~cUpgradeButton() override;

    // deep, the button and its tip (its price label stands still under
    // hover), then half its height down and the tip beside it.
    void loadXML(Engine::iXML* _xml_doc) override;
    // Always the button's own depth.
    void setDeep(const Engine::Float& _deep) override;
    // The press, then the tip fades out.
    void clicked() override;
    // Run by its building every frame (a disabled view is not processed):
    // while the button is disabled, its tip shown as the pointer comes to
    // rest on it (unless something deeper than it lies there, or a tutorial
    // tip shows), faded as the pointer leaves.
    void followPointer();
    // The pointer rests on the button while it is disabled.
    Engine::Bool isDisabledHover() const { return m_disabledHover; }

    // Offers the level the player may buy: hidden and disabled once the
    // building stands at the level bought in the shop (in the story game also
    // at the level's "MaxUp" for the house); otherwise hidden only while the
    // building falls, labelled with the money of that level's "UpgradeCosts"
    // row and enabled while money, Stone and Wood cover the row; its tip
    // then says what it does, else what is short and the row's price.
    void updateButton();

    // "Not enough money", "Not enough money and stone", ... for what of the
    // price the player lacks ("" when nothing), and "It costs 600 coins",
    // "It costs 600 coins and 1 stone", ... for the price.
    static Engine::WString shortText(Engine::Bool _money, Engine::Bool _stone, Engine::Bool _wood);
    static Engine::WString priceText(Engine::ULong _money, Engine::UInt _stone, Engine::UInt _wood);

    // A good lying on the field and a button of a building or a plot never
    // share a place: the button drawn over the good hides it and takes the
    // click meant for it. Moves the good (its picture as drawn, over its
    // ground point) off every shown button of the buildings and plots it
    // lies under, up or down by the least that clears the button, the way
    // that keeps its ground point in the field's moving zone first; checked
    // again after a move, a few times, as a move may bring it under another
    // button. True when it moved.
    static Engine::Bool moveGoodClear(Engine::cControl& _good);

    // The goods of the price on the face: 0 stone, 1 wood.
    static constexpr Engine::UInt GOODS = 2;
    struct sGoodPrice {
        Engine::cPicture* icon = nullptr;
        Engine::cTextLine* count = nullptr;
    };
    // True when the layout gives the face a row for the goods.
    Engine::Bool hasGoodsRow() const { return m_hasGoodsRow; }
    const sGoodPrice& getGoodPrice(Engine::UInt _good) const { return m_goods[_good]; }
    // How much taller the button stands now for its row of goods.
    Engine::Float getGrown() const { return m_grown; }

    Engine::Bool isNextLevel() const { return m_nextLevel; }
    Engine::Float getOwnDeep() const { return m_ownDeep; }

    static BUTTONS allButtons;

private:
    // The row of the goods of a price: a good shows with its count when the
    // price takes some of it; the button grows for a row that shows one.
    void layOutGoods(const Engine::UInt (&_counts)[GOODS], const Engine::Bool (&_short)[GOODS]);

    sGoodPrice m_goods[GOODS];
    Engine::Bool m_hasGoodsRow = false;
    // The row's middle, relative to the button's centre.
    Engine::Vector2 m_goodsAt{0, 0};
    Engine::Float m_grow = 0;
    Engine::Float m_moneyShift = 0;
    Engine::Float m_grown = 0;
    Engine::DXColor m_countColor;
    Engine::DXColor m_shortColor;
    Engine::Float m_ownDeep = 0;
    // The pointer rests on the button while it is disabled.
    Engine::Bool m_disabledHover = false;
    const Engine::Bool m_nextLevel;
};
