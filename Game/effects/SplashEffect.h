#pragma once
// cSplashEffect: a particle splash standing on the field (where the car lands
// in the water). The level keeps a few hidden prototypes and starts copies of
// them; a process-wide counter of the live splashes (prototypes included)
// lets the level keep their number bounded.
//
// Main thread only.
#include "Game/level/FieldObject.h"
#include "Ui/PyroEffect.h"

class cSplashEffect : public cFieldObject<Engine::cPyroEffect> {
public:
    explicit cSplashEffect(Engine::cView* _parent);
    // A copy of a prototype, without a parent.
    cSplashEffect(const cSplashEffect& _proto);
    cSplashEffect& operator=(const cSplashEffect&) = delete;
    ~cSplashEffect() override;

    // Splashes alive now, prototypes included.
    static Engine::Int getLiveCount() { return s_live; }

private:
    static inline Engine::Int s_live = 0;
};
