#pragma once
// The tutorial: one-shot tips shown to the player on the map and in levels.
// It exists only while the map or a level runs; the screen switcher creates
// it for them, clears it before every switch and deletes it while the main
// menu runs.
#include "Common/Tutorial/TutorialHook.h"
#include "system/Singleton.h"

namespace Engine {
class cView;
struct Vector2;
}  // namespace Engine

// The kinds of tip view.
enum eTipType : Engine::UInt {
    TIP_BLOCKING = 0,
    TIP_SIMPLE = 1,
    TIP_FLYING = 2,
    TIP_WATERING = 3,
    TIP_FISH_FEEDING = 4
};

class cTutorial : public Engine::cSingleton<cTutorial> {
public:
    cTutorial();
    ~cTutorial() override;

    // Releases the view the tutorial blocks and discards the tip on screen.
    void clear();

    // Whether tip _tip may show now: not shown to this player, no tip up.
    Engine::Bool isPossible(eTip _tip) const;
    // Shows tip _tip of kind _type at _pos for _target; true when shown.
    // Tips are not shown yet: always false.
    Engine::Bool tryShowTip(eTip _tip, Engine::cView* _target, const Engine::Vector2* _pos, eTipType _type);
    // Hides the active tip when it is _tip.
    void hideTip(eTip _tip, Engine::Bool _force);
    // Records _tip as shown without showing it.
    void complete(eTip _tip);
    Engine::Bool isShown(eTip _tip) const;
    eTip getActiveTipId() const { return m_activeTipId; }
    // The tip on screen, null when none.
    Engine::cView* getActiveTip() const { return m_activeTip; }

private:
    Engine::cView* m_activeTip = nullptr;
    eTip m_activeTipId = Tip_Boar;
};
