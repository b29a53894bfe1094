/*
 * Adds one to an award counter when the trip timer is under its goal.
 */
#include "Common/AwardStore.h"
#include "Game/level/Level.h"
#include "system/ErrorTrace.h"

using namespace Engine;

void cLevel::checkTripAward() {
    QV_TRY
        const Float* goals = liveAwardGoals();
        if (goals && m_tripAwardTimer < goals[cAwardStore::AWARD_08])
            addAwardCounter(cAwardStore::AWARD_08, 1);
        // Reset even when the goal was missed or there are no goals.
        m_tripAwardTimer = 0;
    QV_CATCH("void cLevel::checkTripAward()")
}
