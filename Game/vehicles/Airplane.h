#pragma once
// cAirplane: the airplane that brings goods bought at the market. One per
// level, a building under the level (registered among the live buildings),
// loaded from "Game/Service/w" + W + "/Airplane.xml" with its looks per
// upgrade level ("U0".."U4"); it starts at level 0.
//
// A press opens the buy screen (refused while its upgrade button has the
// cursor and while an airplane trip is under way). It plays its idle loop and,
// at the end of the first loop after a random wait drawn from "WaitInterval"
// ("min max" seconds; absent: after every loop), its "Add" animation once.
// Per level: HorsePeriod (trip seconds) and ScatteringRadius (the drop
// radius of its goods, handed to the trip strip only by an upgrade bought
// during the level).
//
// Main thread only.
#include "Game/buildings/House.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Storage.h"
#include "Ui/State.h"
#include "system/Singleton.h"

class cAirplane : public Engine::cStorage<cHouse, 0>, public Engine::cSingleton<cAirplane> {
public:
    struct sUpgrade {
        Engine::Float HorsePeriod = 0;
        Engine::Float ScatteringRadius = 0;
        Engine::cState idleState;
        Engine::cState addState;
        Engine::String texture_mask;
        Engine::Vector2 frame_size{0, 0};
        Engine::Vector2 offset{0, 0};
    };

    // Throws "Object already exist." for a second one.
    explicit cAirplane(Engine::cView* _parent);
    ~cAirplane() override = default;

    static cAirplane* getInstance() { return Engine::cSingleton<cAirplane>::getInstance(); }

    // The idle loop and the extra animation.
    void process() override;
    void loadXML(Engine::iXML* _xml_doc) override;
    // Back to the idle look.
    void disabled() override;
    // Opens the buy screen.
    void clicked() override;
    // Back to the idle look.
    void unhovered() override;
    void loadUpgrade(Engine::UInt _level, Engine::iXML* _node) override;
    void updateUpgrade() override;

    // Stands at its final height at once, without a fall.
    virtual void placeOnGround();

    static void onUpgrade(Engine::cView* _parent);
    static Engine::Bool showHelpTip(Engine::cControl* _self);

    const sUpgrade& getLevel(Engine::UInt _level) const { return levels[_level]; }
    Engine::Bool isPlayingAdd() const { return m_playingAdd; }
    Engine::Float getWaitTimer() const { return waitTimer; }
    const Engine::Vector2& getWaitInterval() const { return WaitInterval; }

private:
    // The current level's record (the last one past 4).
    const sUpgrade& current() const { return levels[getUpgrade() < 5 ? getUpgrade() : 4]; }
    void setIdle();

    sUpgrade levels[5];
    cTutorialHook helpTip{Tip_AirplaneHouse};
    Engine::Float waitTimer = 0;
    Engine::Vector2 WaitInterval{0, 0};
    // The extra animation plays (the look is not the idle one).
    Engine::Bool m_playingAdd = false;
};
