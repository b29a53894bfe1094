// The level's end: the goals that finish it, the result, the prizes and the
// award counters it writes to the profile, the results log and the story
// game's stars.
#include <cmath>
#include <locale>
#include <sstream>

#include "Common/Audio.h"
#include "Common/AwardStore.h"
#include "Common/GameMode.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tutorial.h"
#include "Storage.h"
#include "system/ErrorTrace.h"
#include "system/Log.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/Settings.h"

using namespace Engine;

namespace {

// The profile's "Level" + index of the current mode, read without creating
// it; false when the level was never completed in this profile.
Bool findLevelResult(Int _index, Int& _result) {
    const auto& map = cProfile::props<PROP_INT>();
    const auto it = map.find(modeKey(u"Level" + intToWString(_index)));
    if (it == map.end()) return false;
    _result = it->second;
    return true;
}

Bool isLogLevels() {
    Bool on = false;
    if (iConstants* constants = iConstants::getInstance()) constants->getPropertyT(u"game", u"LogLevels", on);
    return on;
}

}  // namespace

Bool cLevel::isAllGoalsComplete() const {
    QV_TRY
        for (const cLevels::sGoal& goal : m_goals)
            if (!isGoalDone(goal.Type, goal.Val)) return false;
        return true;
    QV_CATCH("Bool cLevel::isAllGoalsComplete()")
}

void cLevel::onGoalComplete(const eGoal) {
    QV_TRY
        // Goal effects that run out after the end change nothing.
        if (m_finished) return;
        if (isAllGoalsComplete()) preFinish();
    QV_CATCH("void cLevel::onGoalComplete(const eGoal _goal)")
}

void cLevel::preFinish() {
    QV_TRY
        // Two goal effects may run out after the last goal was met: the
        // level ends once.
        if (m_finished) return;
        m_levelTime = std::trunc(m_levelTime);
        if (cAudio* audio = cAudio::getInstance()) audio->stopAmbientMusic();
        if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->clear();
        disable();
        updateLevelResult();
        if (isLogLevels()) logCompleteLevel();

        // The best medal of the level; a first completion is news to the map.
        const WString levelKey = modeKey(u"Level" + intToWString(m_levelIndex));
        Int stored = -1;
        const Bool known = findLevelResult(m_levelIndex, stored);
        if (!known || stored < 0) {
            if (Int* slot = newCompletedLevelSlot()) *slot = m_levelIndex;
            cProfile::setInt(levelKey, m_medal);
        } else if (m_medal < stored) {
            cProfile::setInt(levelKey, m_medal);
        }

        // The prize of the medal, every time.
        ULong prize = 0;
        if (m_medal == 0)
            prize = m_record->GoldPrize;
        else if (m_medal == 1)
            prize = m_record->SilverPrize;
        else if (m_medal == 2)
            prize = m_record->Prize;
        const WString goldKey = modeKey(u"GoldMoney");
        cProfile::setULong(goldKey, cProfile::getULong(goldKey) + prize);

        // The award counters the level's play decides.
        if (!getBuildingUpgradedFlag()) addAwardCounter(cAwardStore::AWARD_17, 1);
        if (!getAwardFlag(AWARD_FLAG_PICKED_BY_HAND) && !cCat::cats.empty())
            addAwardCounter(cAwardStore::AWARD_16, 1);
        if (m_tripStarted && m_tripsUnbroken) addAwardCounter(cAwardStore::AWARD_07, 1);
        if (m_objectsLost == 0)
            addAwardCounter(cAwardStore::AWARD_10, 1);
        else
            setAwardCounter(cAwardStore::AWARD_10, 0);
        if (m_grassMisses == 0)
            addAwardCounter(cAwardStore::AWARD_11, 1);
        else
            setAwardCounter(cAwardStore::AWARD_11, 0);
        if (m_giantsCaught == 0 && m_giantsLanded > 0) addAwardCounter(cAwardStore::AWARD_12, 1);
        if (m_woodStoneLoadSent && m_onlyWoodStoneLoads) addAwardCounter(cAwardStore::AWARD_20, 1);

        m_finished = true;
        // The level is over: its saved unfinished state (kept while it ran)
        // goes.
        if (cProfile::getInstance()) deleteSavedState(isStoryMode);
        // The level's result is written now; a disk that does not take it is
        // told at once, whatever was told before.
        if (cProfile* profile = cProfile::getInstance())
            (void)saveOrTellLoss("The level's result (its medal, gold and awards)", [profile] {
                if (!profile->save()) throw String("The player's progress was not written.");
            });
        if (cLevelFinishPanel* panel = cLevelFinishPanel::getInstance()) panel->startShowing();
    QV_CATCH("void cLevel::preFinish()")
}

String cLevel::makeLevelResultsText() const {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "level " << (m_levelIndex + 1) << ":\n";
    text << "time: " << m_levelTime << "(silver time - " << m_record->SilverTime << ", gold time - "
         << m_record->GoldTime << ")\n";
    for (const cHouse* house : cRegistry<cHouse>::storage) {
        if (!house) continue;
        text << cUpgrade::itemNames[house->getItem()].narrow() << "-" << house->getUpgrade() << "\n";
    }
    return String(text.str());
}

void cLevel::logCompleteLevel() {
    QV_TRY
        if (iLogManager* logs = iLogManager::getInstance())
            logs->getLog(String("LevelResults"))->write(makeLevelResultsText());
    QV_CATCH("cLevel::logCompleteLevel")
}

void cLevel::setEndlessStars(Int _stars) {
    QV_TRY
        m_stars = _stars;
        if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->changeStars();
        cProfile::setULong(modeKey(u"Stars"), static_cast<ULong>(_stars));
    QV_CATCH("cLevel::setEndlessStars")
}
