#pragma once
// cStatusPanel: the level's head-up display. It holds the level's money (and
// is the only writer of it), shows the money, the level time and the time
// limit of the best medal still reachable, and carries the menu and goals
// buttons. The menu button and the Escape key (bound while the panel is
// enabled) open the pause menu; the goals button opens the goals panel.
//
// Layout "Game/UI/PanelStatus.xml": Style (required: the panel itself),
// then, each optional, AimButton, MenuButton, MoneyPicture, MoneyText,
// MoneyArrow, CowArrow, SheepArrowS (world 0) or SheepArrow, TimeText,
// TimePicture; PerfectTimeText (required; GoldColor and SilverColor,
// AARRGGBB); optional PerfectPicture, PerfectGoldState, PerfectSilverState.
//
// Main thread only.
#include "Common/Composite.h"
#include "Ui/State.h"
#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {
class cTextAnimButton;
class cTextLine;
class cPriceText;
}  // namespace Engine

class cStatusPanel : public cComposite, public Engine::cSingleton<cStatusPanel> {
public:
    static constexpr const char* LAYOUT = "Game/UI/PanelStatus.xml";
    // Seconds of the showing phase.
    static constexpr Engine::Float SHOWING_TIME = 0.33f;
    // Seconds an arrow stays up.
    static constexpr Engine::Float ARROW_TIME = 3.0f;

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
    // what depends on it and writes the profile's "Money" of the mode. Always
    // runs in full, also for an unchanged value.
    void changeMoney(Engine::ULong _money);
    // The time medal's indicator: 0 gold, 1 silver, anything else hidden.
    void updateLevelResult(Engine::Int _medal);
    Engine::Int getShownMedal() const { return m_medal; }
    // Redraws the level time when it changed.
    void updateTime();
    // The HUD comes in (0.33 s in which the per-frame work stands).
    void startShowing();
    Engine::Bool isShowingPhase() const { return m_showing; }
    // The story game's stars changed: nothing to show.
    void changeStars() {}
    // Sets the done flag of every goal of the level newly met.
    void checkAim();
    void updateAim() { checkAim(); }
    // Refreshes what depends on money and stock: for now the goals.
    void updateGameObjectsButtons() { checkAim(); }
    void showMoneyPointer();
    // The amount flying off the money display (the flying text joins the HUD later).
    void startFlyingMoneyEffect(Engine::ULong _amount) { static_cast<void>(_amount); }
    void showSheepPointer();

    // Click callback of the menu button and the Escape handler.
    static void onMenuButton(Engine::cView* _sender);
    static void onEscape(void* _menuButton);
    // Click callback of the goals button.
    static void onAimButton(Engine::cView* _sender);

    Engine::cTextAnimButton* getMenuButton() const { return m_menuButton; }
    Engine::cTextAnimButton* getAimButton() const { return m_aimButton; }
    Engine::cPriceText* getMoneyText() const { return m_moneyText; }
    Engine::cTextLine* getTimeText() const { return m_timeText; }
    Engine::cTextLine* getPerfectTimeText() const { return m_perfectTimeText; }
    Engine::cPicture* getPerfectPicture() const { return m_perfectPicture; }
    Engine::cPicture* getMoneyArrow() const { return m_moneyArrow; }
    Engine::UInt getGoldColor() const { return m_goldColor; }
    Engine::UInt getSilverColor() const { return m_silverColor; }

private:
    void processShowing();
    void processArrow(Engine::cPicture* _arrow, Engine::Float& _age);

    Engine::cTextAnimButton* m_menuButton = nullptr;
    Engine::cPicture* m_moneyArrow = nullptr;
    Engine::cPicture* m_cowArrow = nullptr;
    Engine::cPicture* m_sheepArrow = nullptr;
    Engine::cTextAnimButton* m_aimButton = nullptr;
    Engine::cPicture* m_moneyPicture = nullptr;
    Engine::cPriceText* m_moneyText = nullptr;
    Engine::cTextLine* m_timeText = nullptr;
    Engine::cPicture* m_timePicture = nullptr;
    Engine::cTextLine* m_perfectTimeText = nullptr;
    Engine::cPicture* m_perfectPicture = nullptr;
    Engine::ULong m_money = 0;
    Engine::Float m_moneyArrowAge = 0;
    Engine::Float m_sheepArrowAge = 0;
    Engine::Float m_cowArrowAge = 0;
    Engine::Float m_lastShownTime = -100;
    Engine::UInt m_goldColor = 0xFFFFFFFF;
    Engine::UInt m_silverColor = 0xFFFFFFFF;
    Engine::cState m_goldState;
    Engine::cState m_silverState;
    Engine::Bool m_showing = false;
    Engine::Float m_showingElapsed = 0;
    Engine::Int m_medal = -1;
};
