#pragma once
// cAimAchieveEffect: the fanfare of a level goal just met. It plays the
// sound named by FanfarSound once and its particle effect for the file's
// LiveTime, then tells the level that the goal is complete
// (cLevel::onGoalComplete) and discards itself. The empty goal kind 57
// (NO_GOAL) plays the same fanfare without telling anyone.
//
// Layout "Game/Effects/AimAchieveEffect.xml": the pyro keys and FanfarSound.
// A file whose life time gives the effect no end (LiveTime 0 or less, or no
// emitter at all) still reports its goal, in the frame after the start, so
// the level can always finish.
//
// A parent deleted before the end takes the effect with it: no report.
//
// Main thread only.
#include "Game/level/Levels.h"
#include "Ui/PyroEffect.h"
#include "system/Math.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"

class cAimAchieveEffect : public Engine::cPyroEffect {
public:
    static constexpr const char* LAYOUT = "Game/Effects/AimAchieveEffect.xml";
    // The empty goal kind: one past the last goal.
    static constexpr eGoal NO_GOAL = GOAL_COUNT;

    cAimAchieveEffect(Engine::cView* parent, eGoal goal, const Engine::Vector2& pos);
    cAimAchieveEffect(const cAimAchieveEffect&) = delete;
    cAimAchieveEffect& operator=(const cAimAchieveEffect&) = delete;
    // Releases the fanfare.
    ~cAimAchieveEffect() override;

    // The pyro keys, then FanfarSound (played at once); starts the effect.
    void loadXML(Engine::iXML* xml) override;
    // The effect's step; an effect without an end reports here.
    void process() override;

    // The finish callback: reports the goal to the level unless it is
    // NO_GOAL. Always true.
    static Engine::Bool atEnd(void* effect);

    eGoal getGoal() const { return m_goal; }
    Engine::iResourcePtr getSound() const { return m_sound.get(); }
    Engine::Bool isReported() const { return m_reported; }

private:
    Engine::cResourceRef<Engine::iResource> m_sound;
    eGoal m_goal = NO_GOAL;
    Engine::Bool m_reported = false;
};
