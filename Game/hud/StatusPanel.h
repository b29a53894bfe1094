#pragma once
// cStatusPanel: the level's head-up display. It holds the level's money (and
// is the only writer of it), shows the money, the level time and the time
// limit of the best medal still reachable, carries the goals button, the
// menu button and the animal shop's buttons, points at the money or at an
// animal with arrows that fade out by themselves, offers a few one-shot tips
// tied to the level time and starts the flying money texts. The menu button
// and the Escape key (bound while the panel is enabled) open the pause menu;
// the goals button opens the goals panel.
//
// Layout "Game/UI/PanelStatus.xml": Style (required: the panel itself);
// BuyPetsPanel (worlds 5 and 6) or BuyPetsPanel_L; each optional, AimButton,
// MenuButton, MoneyPicture, MoneyText, MoneyArrow, CowArrow, SheepArrowS
// (world 0) or SheepArrow, TimeText, TimePicture; PerfectTimeText (required;
// GoldColor and SilverColor, AARRGGBB); optional PerfectPicture,
// PerfectGoldState, PerfectSilverState; the shop: CatSkins and DogSkins (four
// children each, their Picture), BuyPetsButtons<world> (six children, each
// a button with Cost, CostStory and a Sensor with its Tip; the attributes
// DogSellCoeff, UpPetSellCoeff, PetSellCoeff and SuperPetSellCoeff). A
// missing required element or child throws its tag.
//
// Main thread only.
#include "Common/Composite.h"
#include "Game/panels/DecorItem.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Levels.h"
#include "Game/hud/HouseTip.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Ui/Button.h"
#include "Ui/State.h"
#include "Ui/TipButton.h"
#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {
class cTextAnimButton;
class cTextLine;
class cPriceText;
}  // namespace Engine

class cAimButton;

// The hover sensor over a buy button: its tip tells what the button buys.
class cBuyPetSensor : public cTipButton<Engine::cButton, cHouseTip> {
public:
    explicit cBuyPetSensor(Engine::cView* _parent);
    // Closes every open building tip first.
    void hovered() override;
};

class cStatusPanel : public cComposite, public Engine::cSingleton<cStatusPanel> {
public:
    static constexpr const char* LAYOUT = "Game/UI/PanelStatus.xml";
    static constexpr Engine::Int BUY_BUTTONS = 6;
    static constexpr Engine::Int SKINS = 4;
    // Seconds of the showing phase.
    static constexpr Engine::Float SHOWING_TIME = 0.33f;
    // Seconds an arrow stays up; its alpha is ARROW_ALPHA - ARROW_FADE * age.
    static constexpr Engine::Float ARROW_TIME = 3.0f;
    static constexpr Engine::Float ARROW_ALPHA = 1.3f;
    static constexpr Engine::Float ARROW_FADE = 0.33f;
    // Seconds between two first-affordable fanfares, and the level time
    // before the first.
    static constexpr Engine::Float FANFARE_PAUSE = 0.5f;
    static constexpr Engine::Float FANFARE_START = 2.0f;
    // Level time before the buy tip: story game, normal game.
    static constexpr Engine::Float BUY_TIP_STORY = 15.0f;
    static constexpr Engine::Float BUY_TIP_NORMAL = 1.0f;
    static constexpr Engine::Float GOALS_TIP_TIME = 23.0f;
    // How far inside the goals button's right edge its tip points.
    static constexpr Engine::Float GOALS_TIP_INSET = 28.0f;
    static constexpr Engine::Float FEEDING_TIP_TIME = 0.5f;

    explicit cStatusPanel(Engine::cView* _parent = nullptr);
    ~cStatusPanel() override;

    static cStatusPanel* getInstance() { return Engine::cSingleton<cStatusPanel>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    void process() override;
    // Bind and unbind the Escape key.
    void enabled() override;
    void disabled() override;

    // The level's money.
    Engine::ULong getMoney() const { return m_money; }
    // The only writer of the level's money: stores it, redraws it, refreshes
    // the buildings' buttons and the goals, hides the money arrow, enables
    // the buy buttons it pays for (and the field has room for) and writes
    // the profile's "Money" of the mode. Always runs in full, also for an
    // unchanged value.
    void changeMoney(Engine::ULong _money);
    // Every live upgrade button.
    void updateGameObjectsButtons();
    void updateAim();
    void checkAim();
    // The time medal's indicator: 0 gold, 1 silver, anything else hidden.
    void updateLevelResult(Engine::Int _result);
    Engine::Int getShownMedal() const { return m_medal; }
    // Redraws the level time when it changed.
    void updateTime();
    // The HUD comes in (0.33 s in which the per-frame work stands).
    void startShowing();
    void processShowing();
    Engine::Bool isShowingPhase() const { return m_showing; }
    // The story game's stars changed: nothing to show.
    void changeStars() {}
    void showMoneyPointer();
    void showSheepPointer();
    // A copy of the money text flies from the middle of the money text along
    // a half circle and fades, showing the amount.
    void startFlyingMoneyEffect(Engine::ULong _amount);

    // Click callback of the menu button and the Escape handler.
    static void onMenuButton(Engine::cView* _sender);
    static void onEscape(void* _menuButton);
    // Click callback of the goals button.
    static void onAimButton(Engine::cView* _sender);
    // Click callback of the buy buttons: the money is paid, then the
    // button's animals (the dog button: one more per "UpDog" level) fall in,
    // each at its own random point of the moving zone. A button whose price
    // exceeds the money, that sells no animal, or whose animals the field
    // has no room for, buys nothing.
    static void onBuyButton(Engine::cView* _sender);
    // The kind button _button sells in world _world; PET_NONE outside the
    // table. Worlds 5 and 6 have no super animal: their button 3 names no
    // animal kind, so it stays hidden and never enabled, and the buttons
    // after it close up by its step.
    static ePet getBuyKind(Engine::Int _world, Engine::Int _button);
    // The kind button _button offers in the level _level: the kind of its
    // world (getBuyKind), but none for an animal that eats a food of its own
    // which the level does not give (its airplane does not sell it), for
    // the player could not feed it there.
    static ePet getOfferedKind(const cLevels::sLevel& _level, Engine::Int _button);
    // The buy button the first tip points at in the level _level: the first
    // for sale whose animal a goal of the level counts, or whose good a goal
    // counts, as it is or through the level's houses (wool that the
    // spinnery makes into the nets of a goal); the first for sale when none
    // is (0 when none is for sale).
    static Engine::Int getTipButton(const cLevels::sLevel& _level);
    // The buy button the first tip points at in this level (getTipButton).
    Engine::Int getBuyTipButton() const { return m_buyTipButton; }
    // Whether buy button i sells an animal in this level.
    Engine::Bool isBuyButtonForSale(Engine::Int _i) const;
    // Whether the field has room for what buy button i sells: the animals on
    // it and those the button adds stay within the field's total, the one
    // a saved level is read with (sSavedLevel::MOST_FIELD_ANIMALS).
    Engine::Bool hasFieldRoomFor(Engine::Int _i) const;
    // The sale price of one animal of the kind: the price of the button
    // that sells it times the kind's sale coefficient, truncated; 0 for a
    // kind that is no animal.
    Engine::ULong getPetSellCost(Engine::Int _kind) const;

    Engine::cTextAnimButton* getMenuButton() const { return m_menuButton; }
    cAimButton* getAimButton() const { return m_aimButton; }
    Engine::cPriceText* getMoneyText() const { return m_moneyText; }
    Engine::cTextLine* getTimeText() const { return m_timeText; }
    Engine::cTextLine* getPerfectTimeText() const { return m_perfectTimeText; }
    Engine::cPicture* getPerfectPicture() const { return m_perfectPicture; }
    Engine::cPicture* getMoneyArrow() const { return m_moneyArrow; }
    Engine::cPicture* getSheepArrow() const { return m_sheepArrow; }
    Engine::cPicture* getCowArrow() const { return m_cowArrow; }
    Engine::cPicture* getBuyPetsPanel() const { return m_buyPetsPanel; }
    Engine::cTextAnimButton* getBuyButton(Engine::Int _i) const { return m_buyButtons[_i]; }
    cBuyPetSensor* getBuySensor(Engine::Int _i) const { return m_sensors[_i]; }
    Engine::UInt getCost(Engine::Int _i) const { return m_costs[_i]; }
    const Engine::String& getCatSkin(Engine::Int _i) const { return m_catSkins[_i]; }
    const Engine::String& getDogSkin(Engine::Int _i) const { return m_dogSkins[_i]; }
    Engine::Float getDogSellCoeff() const { return m_dogSellCoeff; }
    Engine::Float getUpPetSellCoeff() const { return m_upPetSellCoeff; }
    Engine::Float getPetSellCoeff() const { return m_petSellCoeff; }
    Engine::Float getSuperPetSellCoeff() const { return m_superPetSellCoeff; }
    Engine::UInt getGoldColor() const { return m_goldColor; }
    Engine::UInt getSilverColor() const { return m_silverColor; }
    Engine::Float getFanfarePause() const { return m_fanfarePause; }
    const cTutorialHook& getBuyTipHook() const { return m_buyTip; }
    // "EffectBuy0" and the button's letter ("a" for 0 .. "f" for 5).
    static Engine::WString fanfareKey(Engine::Int _button);

private:
    void processArrow(Engine::cPicture* _arrow, Engine::Float& _age);
    void processFanfare(Engine::Float _dt);
    void loadShop(Engine::iXML* _xml, Engine::Int _world);

    Engine::cTextAnimButton* m_menuButton = nullptr;
    cAimButton* m_aimButton = nullptr;
    Engine::ULong m_money = 0;
    Engine::cPicture* m_moneyPicture = nullptr;
    Engine::cPriceText* m_moneyText = nullptr;
    Engine::cPicture* m_moneyArrow = nullptr;
    Engine::Float m_moneyArrowAge = 0;
    Engine::cPicture* m_sheepArrow = nullptr;
    Engine::Float m_sheepArrowAge = 0;
    Engine::cPicture* m_cowArrow = nullptr;
    Engine::Float m_cowArrowAge = 0;
    Engine::Float m_lastShownTime = -100;
    Engine::cTextLine* m_timeText = nullptr;
    Engine::cPicture* m_timePicture = nullptr;
    Engine::cTextLine* m_perfectTimeText = nullptr;
    Engine::cPicture* m_perfectPicture = nullptr;
    Engine::UInt m_goldColor = 0xFFFFFFFF;
    Engine::UInt m_silverColor = 0xFFFFFFFF;
    Engine::cState m_goldState;
    Engine::cState m_silverState;
    Engine::cPicture* m_buyPetsPanel = nullptr;
    Engine::cTextAnimButton* m_buyButtons[BUY_BUTTONS] = {};
    cBuyPetSensor* m_sensors[BUY_BUTTONS] = {};
    Engine::String m_catSkins[SKINS];
    Engine::String m_dogSkins[SKINS];
    Engine::UInt m_costs[BUY_BUTTONS] = {};
    // Whether the field had room for each button's animals when the buttons
    // were last enabled (see refreshBuyButtons).
    Engine::Bool m_fieldRoom[BUY_BUTTONS] = {};
    // Enables the buy buttons the money pays for and the field has room for,
    // disables the others.
    void refreshBuyButtons();
    // The world whose buy table the shop follows.
    Engine::Int m_shopWorld = 0;
    // What each buy button sells in this level (PET_NONE: nothing).
    ePet m_offers[BUY_BUTTONS] = {PET_NONE, PET_NONE, PET_NONE, PET_NONE, PET_NONE, PET_NONE};
    Engine::Int m_buyTipButton = 0;
    cTutorialHook m_buyTip;
    Engine::Float m_fanfarePause = 0;
    cTutorialHook m_goalsTip{Tip_LevelGoals};
    cTutorialHook m_noMoneyTip{Tip_NotMoney};
    Engine::Bool m_showing = false;
    Engine::Float m_showingDuration = SHOWING_TIME;
    Engine::Float m_showingElapsed = 0;
    Engine::Float m_dogSellCoeff = 0;
    Engine::Float m_upPetSellCoeff = 0;
    Engine::Float m_petSellCoeff = 0;
    Engine::Float m_superPetSellCoeff = 0;
    Engine::Int m_medal = -1;
};
