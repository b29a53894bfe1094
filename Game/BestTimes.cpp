/*
 * Looks up one level's best result in the list that isStoryMode selects; an index past the end
 * yields a default-constructed result.
 */
#include "Game/BestTimes.h"

#include "Ui/GameMode.h"
#include "system/ErrorTrace.h"

cBestTimes::sResult cBestTimes::getResult(const Engine::UInt _level_index) {
    QV_TRY
        const RESULTS& results = isStoryMode ? m_storyResults : m_normalResults;
        if (_level_index < results.size()) return results[_level_index];
        return sResult();
    QV_CATCH("cBestTimes::sResult cBestTimes::getResult(const UInt _level_index)")
}
