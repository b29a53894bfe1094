#pragma once
// cBestTimes: the best-time store. One list of results for the story game
// and one for the normal game, each indexed by level index; a list may be
// shorter than the number of levels (a level without entry has no result).
//
// Main thread only.
#include <vector>

#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

class cBestTimes : public Engine::cSingleton<cBestTimes> {
public:
    struct sResult {
        // The player who set the result.
        Engine::WString name;
        // The recorded time, as the best-time file stores it.
        Engine::ULong time = 0;
    };
    using RESULTS = std::vector<sResult>;

    cBestTimes() = default;
    ~cBestTimes() override = default;

    static cBestTimes* getInstance() { return Engine::cSingleton<cBestTimes>::getInstance(); }

    // The result of a level in the list of the mode being played (the story
    // list while isStoryMode is set); an empty name and time 0 for a level
    // beyond the list. The store is not changed.
    sResult getResult(const Engine::UInt _level_index);

    RESULTS& getStoryResults() { return m_storyResults; }
    RESULTS& getNormalResults() { return m_normalResults; }

private:
    RESULTS m_storyResults;
    RESULTS m_normalResults;
};
