#pragma once
// The tutorial: one-shot tips shown to the player on the map and in levels.
// It exists only while the map or a level runs; the screen switcher creates
// it for them, clears it before every switch and deletes it while the main
// menu runs.
#include "system/Singleton.h"

namespace Engine {
class cView;
}

class cTutorial : public Engine::cSingleton<cTutorial> {
public:
    cTutorial();
    ~cTutorial() override;

    // Releases the view the tutorial blocks and discards the tip on screen.
    void clear();
    // The tip on screen, null when none.
    Engine::cView* getActiveTip() const { return m_activeTip; }

private:
    Engine::cView* m_activeTip = nullptr;
};
