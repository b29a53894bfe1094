#pragma once
// cHouse: the base of every building on the field (production houses, the
// well, the depot, the car and the airplane). A light button standing on the
// field with a hover tip, an upgrade level with an upgrade button, and the
// fall onto the field when the level places it: the building waits out its
// delay (and a wait effect, while that lives), drops at a fixed speed from its
// start height to its final height, lands with the boom sound and a dust (or,
// at place index 9, a circle-waves) effect, and only then takes part in play.
//
// Concrete buildings derive from cStorage<cHouse, 0>, so every live building
// is in one registry. Their constructor creates the upgrade button (with the
// building as its parent) before loadXML and sets the upgrade level after.
//
// Keys: the field-object and button keys, Tip, FallingSpeed,
// FinalHeightOffset, PosIndex, UpgradeButton, FallingTime (read only without
// a FallingSpeed: speed = HeightOffset / FallingTime), Upgrades.
//
// Main thread only.
#include "Game/level/FieldObject.h"
#include "Game/hud/HouseTip.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Game/buildings/Upgrade.h"
#include "Ui/Button.h"
#include "Ui/Task.h"
#include "Ui/TipButton.h"
#include "Ui/ViewHandle.h"

class cBrokeHouseEffect;
class cUpgradeButton;

class cHouse : public cTipButton<cFieldObject<Engine::cLightButton>, cHouseTip>,
               public cUpgrade,
               public Engine::cPersonage {
public:
    typedef cTipButton<cFieldObject<Engine::cLightButton>, cHouseTip> BUTTON;

    // Buildings now falling; the level's falling-objects query reads it.
    static Engine::Int fallingCount;
    // Place index whose buildings land with circle waves instead of dust.
    static constexpr Engine::UInt WATER_POS_INDEX = 9;

    cHouse(Engine::cView* _parent, cUpgrade::eItems _item);
    // A building destroyed while falling lowers the falling count.
    ~cHouse() override;

    // The falling task; while falling nothing else; then the button, its
    // hover tip closed while the pointer is on its upgrade button.
    void process() override;
    void loadXML(Engine::iXML* _xml_doc) override;

    virtual Engine::Bool isProductionHouse() const { return false; }
    virtual Engine::Float& getFallingDelay() { return m_fallingDelay; }
    virtual void setFallingDelay(const Engine::Float& _delay) { m_fallingDelay = _delay; }
    // Buys the next level for money (stone and wood are not taken); at
    // level 4, or without enough money, nothing happens.
    virtual void houseUpgrade();
    virtual void onEndFalling() {}
    virtual void onStartFalling() {}

    // Every concrete building brings its own; these keep cHouse constructible
    // for its registry wrapper.
    void updateUpgrade() override {}
    void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) override {
        static_cast<void>(_index);
        static_cast<void>(_node);
    }

    // Starts the fall; the delay does not count down while _wait_effect
    // lives. A building already falling does not start again.
    void fallHouse(cBrokeHouseEffect* _wait_effect);
    // Falling, while a continued level's farm falls in, within the level's
    // first 2 seconds, or itself hidden or disabled.
    Engine::Bool isBusy() const;

    static Engine::Bool taskFalling(void* _data);
    static void taskEndFalling(void* _data);

    Engine::Bool isFalling() const { return m_falling; }
    Engine::Float getFallingSpeed() const { return m_fallingSpeed; }
    Engine::Float getFinalHeightOffset() const { return m_finalHeightOffset; }
    Engine::Float getStartHeightOffset() const { return m_startHeightOffset; }
    Engine::UInt getPosIndex() const { return m_posIndex; }
    cUpgradeButton* getUpgradeButton() const { return m_upgradeButton; }

protected:
    // The breaking effect the fall waits for, as a handle: an effect made
    // later at its address is not waited for.
    Engine::tViewHandle<cBrokeHouseEffect> m_waitEffect;
    // Created by the concrete building; a child of the building.
    cUpgradeButton* m_upgradeButton = nullptr;
    Engine::Float m_fallingSpeed = 0;
    Engine::Float m_finalHeightOffset = 0;
    Engine::Float m_startHeightOffset = 0;
    Engine::Float m_fallingDelay = 0;
    Engine::Bool m_falling = false;
    Engine::UInt m_posIndex = 0;

    // tutorial: the upgrade button's tip once the button shows and the level
    // has run more than 0.5 seconds; it blocks the level until OK.
    void processTips();
    cTutorialHook m_upgradeTip{Tip_UpgradeButton};
};

// End-of-flight action: shows and enables the view given as the user data
// (none: nothing).
void showAndEnable(Engine::cView* _effect, void* _data);
