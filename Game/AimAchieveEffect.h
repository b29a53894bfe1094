#pragma once
// cAimAchieveEffect: the fanfare of a goal just met (or, with the empty goal
// kind 57, of a buy button that just became affordable): a particle effect
// of "Game/Effects/AimAchieveEffect.xml" with its "FanfarSound". It plays
// once, discards itself at the end of its life and then reports the goal to
// the level (cLevel::onGoalComplete), except for goal 57.
//
// Main thread only.
#include "Game/Levels.h"
#include "Ui/PyroEffect.h"
#include "system/Resource.h"

class cAimAchieveEffect : public Engine::cPyroEffect {
public:
    static constexpr const char* LAYOUT = "Game/Effects/AimAchieveEffect.xml";
    // The goal kind that stands for no goal.
    static constexpr Engine::Int NO_GOAL = GOAL_COUNT;

    cAimAchieveEffect(Engine::cView* _parent, eGoal _goal, const Engine::Vector2& _pos);
    ~cAimAchieveEffect() override;

    void loadXML(Engine::iXML* _xml) override;
    // The finish callback: tells the level the goal is complete.
    static Engine::Bool atEnd(void* _effect);

    eGoal getGoal() const { return m_goal; }

private:
    Engine::iResourcePtr m_sound = nullptr;
    eGoal m_goal;
};
