#pragma once
// cBonusEffect: a decorative particle effect of the level finish panel. It
// waits PreDelay seconds, then plays for its file's LiveTime and discards
// itself.
//
// Effect files ("Game/Effects/BonusEffect*.xml"): the particle keys of the
// control, PreDelay (seconds, 0 by default) and PtList, whose first child's
// position, relative to the origin, is where the effect plays.
//
// Main thread only.
#include "Ui/PyroEffect.h"
#include "system/Math.h"
#include "system/String.h"

class cBonusEffect : public Engine::cPyroEffect {
public:
    // Loads the effect file and stands at the origin.
    cBonusEffect(Engine::cView* _parent, const Engine::Vector2& _origin, const Engine::String& _xml_path);
    ~cBonusEffect() override;

    void loadXML(Engine::iXML* _xml) override;
    void process() override;

    Engine::Float getPreDelay() const { return m_preDelay; }

private:
    Engine::Float m_preDelay = 0;
    Engine::Vector2 m_firstPoint = Engine::Vector2(0, 0);
};
