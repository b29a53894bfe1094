/*
 * Counts AWARD_08 when the trip timer is strictly below that award's AwardData entry, then zeroes
 * the timer in either case.
 */
#include "Common/AwardManager.h"
#include "Game/Level.h"
#include "system/ErrorTrace.h"

using namespace Engine;

void cLevel::checkTripAward() {
    QV_TRY
        const cAwardManager* awards = cAwardManager::getInstance();
        if (awards && m_tripAwardTimer < awards->AwardData[cAwardManager::AWARD_08])
            addAwardCounter(cAwardManager::AWARD_08, 1);
        m_tripAwardTimer = 0;
    QV_CATCH("void cLevel::checkTripAward()")
}
