#include "Common/AwardManager.h"
#include "Game/Level.h"
#include "system/ErrorTrace.h"

using namespace Engine;

void cLevel::onGoalComplete(const eGoal _goal) {
    QV_TRY
        if (_goal < GOAL_MONEY || _goal >= GOAL_COUNT) return;
        for (const cLevels::sGoal& goal : m_goals)
            if (goal.Type >= GOAL_MONEY && goal.Type < GOAL_COUNT && !m_goalDone[goal.Type]) return;
        m_finished = true;
    QV_CATCH("void cLevel::onGoalComplete(const eGoal _goal)")
}

void cLevel::checkTripAward() {
    QV_TRY
        const cAwardManager* awards = cAwardManager::getInstance();
        if (awards && m_tripAwardTimer < awards->AwardData[cAwardManager::AWARD_08])
            addAwardCounter(cAwardManager::AWARD_08, 1);
        m_tripAwardTimer = 0;
    QV_CATCH("void cLevel::checkTripAward()")
}
