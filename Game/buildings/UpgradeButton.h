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

    // Offers the level the player may buy: hidden and disabled once the
    // building stands at the level bought in the shop (in the story game also
    // at the level's "MaxUp" for the house); otherwise hidden only while the
    // building falls, labelled with the money of that level's "UpgradeCosts"
    // row and enabled while money, Stone and Wood cover the row.
    void updateButton();

    Engine::Bool isNextLevel() const { return m_nextLevel; }
    Engine::Float getOwnDeep() const { return m_ownDeep; }

    static BUTTONS allButtons;

private:
    Engine::Float m_ownDeep = 0;
    const Engine::Bool m_nextLevel;
};
