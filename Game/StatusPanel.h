#pragma once
// cStatusPanel: the level's money, clock and medal as the HUD keeps them.
// This is the panel's model only; its view (money and time texts, goals
// button, animal shop) joins it later.
//
// Main thread only.
#include "system/Singleton.h"
#include "system/Types.h"

class cStatusPanel : public Engine::cSingleton<cStatusPanel> {
public:
    cStatusPanel() = default;
    ~cStatusPanel() override = default;

    static cStatusPanel* getInstance() { return Engine::cSingleton<cStatusPanel>::getInstance(); }

    // The level's money.
    Engine::ULong getMoney() const { return m_money; }
    // The only writer of the level's money: stores it, refreshes what
    // depends on it and writes the profile's "Money" of the mode.
    void changeMoney(Engine::ULong _money);
    // The time medal shown: 0 gold, 1 silver, anything else none.
    void updateLevelResult(Engine::Int _medal) { m_medal = _medal; }
    Engine::Int getShownMedal() const { return m_medal; }
    // Redraws the level time (nothing to draw yet).
    void updateTime() {}
    void startShowing() {}
    void changeStars() {}
    // Sets the done flag of every goal of the level newly met.
    void checkAim();
    void updateAim() { checkAim(); }
    void updateGameObjectsButtons() { checkAim(); }

private:
    Engine::ULong m_money = 0;
    Engine::Int m_medal = -1;
};
