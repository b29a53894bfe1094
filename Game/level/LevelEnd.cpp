// The level's end: the goals that finish it, the win recorded the moment
// the last of them is met (the result, the prizes, the bank, the best time
// and the award counters it writes to the profile and the best times), the
// end presented when the last goal's effect runs out, the results log and
// the story game's stars.
#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "Common/Audio.h"
#include "Common/AwardStore.h"
#include "Common/GameMode.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/House.h"
#include "Game/buildings/Upgrade.h"
#include "Game/level/BestTimes.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tutorial.h"
#include "Storage.h"
#include "system/ErrorTrace.h"
#include "system/Log.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/Settings.h"
#include "system/UserFiles.h"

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

void cLevel::recordWinWhenAllMet() {
    QV_TRY
        if (!m_started || m_win.recorded || m_goals.empty()) return;
        if (isAllGoalsComplete()) recordWin();
    QV_CATCH("void cLevel::recordWinWhenAllMet()")
}

void cLevel::recordWin() {
    QV_TRY
        // Once: a level finished again (its end run after the win was
        // recorded) pays and counts nothing more.
        if (m_win.recorded) return;
        m_win.recorded = true;
        sWin& win = m_win;
        m_levelTime = std::trunc(m_levelTime);
        updateLevelResult();
        win.time = m_levelTime;
        win.medal = m_medal;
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
        if (m_medal == 0)
            win.prize = m_record->GoldPrize;
        else if (m_medal == 1)
            win.prize = m_record->SilverPrize;
        else if (m_medal == 2)
            win.prize = m_record->Prize;
        const WString goldKey = modeKey(u"GoldMoney");
        cProfile::setULong(goldKey, cProfile::getULong(goldKey) + win.prize);

        // The award counters the level's play decides (counted with the
        // end: countWinAwards).
        const auto count = [&win](cAwardStore::eAwardType _award) { win.awards.push_back({_award, false}); };
        const auto reset = [&win](cAwardStore::eAwardType _award) { win.awards.push_back({_award, true}); };
        if (!getBuildingUpgradedFlag()) count(cAwardStore::AWARD_17);
        if (!getAwardFlag(AWARD_FLAG_PICKED_BY_HAND) && !cCat::cats.empty()) count(cAwardStore::AWARD_16);
        if (m_tripStarted && m_tripsUnbroken) count(cAwardStore::AWARD_07);
        if (m_objectsLost == 0)
            count(cAwardStore::AWARD_10);
        else
            reset(cAwardStore::AWARD_10);
        if (m_grassMisses == 0)
            count(cAwardStore::AWARD_11);
        else
            reset(cAwardStore::AWARD_11);
        if (m_giantsCaught == 0 && m_giantsLanded > 0) count(cAwardStore::AWARD_12);
        if (m_woodStoneLoadSent && m_onlyWoodStoneLoads) count(cAwardStore::AWARD_20);

        // The level money goes to the bank (the finish panel counts it in).
        const WString bankKey = modeKey(u"BankMoney");
        win.bankBefore = cProfile::getULong(bankKey);
        if (const cStatusPanel* status = cStatusPanel::getInstance()) win.money = status->getMoney();
        cProfile::setULong(bankKey, win.bankBefore + win.money);

        recordBestTime();

        // The story game: the houses the level raises (the upgrade panel
        // shows them after the finish panel), and the map turns to the next
        // world when the level opens a level there.
        cLevels* levels = cLevels::getInstance();
        if (isStoryMode) {
            for (const cLevels::sTechAward& award : m_record->TechAward) {
                const sHouseKind* house = houseKind(award.Type);
                if (!house) continue;
                const WString key = modeKey(cUpgrade::itemNames[house->item]);
                const UInt granted = static_cast<UInt>(award.Upgrade);
                if (granted > cProfile::getUInt(key)) {
                    cProfile::setUInt(key, granted);
                    win.newUpgrades = true;
                }
            }
            if (levels) {
                const UInt next = getCurrentRWorld() + 1;
                for (UInt i = 0; i < levels->records.size(); ++i) {
                    Int from = -1;
                    try {
                        from = levels->getArcFrom(i);
                    } catch (...) {
                        // A level without an incoming arc comes from nowhere.
                        clearErrorTrace();
                        from = -1;
                    }
                    if (from == m_levelIndex && levels->records[i].RWorld == static_cast<Int>(next))
                        setCurrentRWorld(next);
                }
            }
        }
        if (m_levelIndex >= 0 && static_cast<UInt>(m_levelIndex) + 1 == accesibilityAfterLevel)
            cProfile::setBool(modeKey(u"EndlessAccesible"), true);

        // The win is written now (its award counters with the end); a disk
        // that does not take it is told at once, whatever was told before. Only then does the saved
        // unfinished level (kept while the level ran) go.
        if (cProfile* profile = cProfile::getInstance())
            (void)saveOrTellLoss("The level's result (its medal, gold and awards)", [profile] {
                if (!profile->save()) throw String("The player's progress was not written.");
            });
        if (cProfile::getInstance()) deleteSavedState(isStoryMode);
    QV_CATCH("void cLevel::recordWin()")
}

void cLevel::recordBestTime() {
    QV_TRY
        sWin& win = m_win;
        cBestTimes* times = cBestTimes::getInstance();
        const UInt index = static_cast<UInt>(std::max(m_levelIndex, 0));
        win.oldBest = times ? times->getResult(index) : cBestTimes::sResult();
        win.best = win.oldBest;
        const ULong time = static_cast<ULong>(static_cast<LongLong>(win.time));
        // Equal times keep the old record. A time longer than the store keeps
        // is no best time (system/UserFiles.h): no record, old or new, is
        // longer.
        if (win.oldBest.isSet() && time >= win.oldBest.time) return;
        if (time > LONGEST_BEST_TIME) return;
        win.newBest = true;
        cProfile* profile = cProfile::getInstance();
        win.best = cBestTimes::sResult(profile ? profile->getName() : WString(), time);
        if (times) {
            times->setResult(index, win.best);
            // A new best time is part of the level's result: a failed write
            // is told at once.
            (void)saveOrTellLoss("The new best time", [times] { times->save(); });
        }
        if (win.oldBest.isSet()) {
            // Beating a record counts once per level and mode.
            const WString key = modeKey(WString(u"LevelDone") + intToWString(static_cast<Int>(index)));
            if (cProfile::getULong(key) != 1) {
                cProfile::setULong(key, 1);
                win.awards.push_back({cAwardStore::AWARD_22, false});
            }
        }
    QV_CATCH("void cLevel::recordBestTime()")
}

void cLevel::countWinAwards() {
    QV_TRY
        if (!m_win.recorded || m_win.awardsCounted) return;
        m_win.awardsCounted = true;
        for (const sWin::sAwardChange& change : m_win.awards) {
            if (change.reset)
                setAwardCounter(change.award, 0);
            else
                addAwardCounter(change.award, 1);
        }
        // Written at once, as the rest of the win was; at the game's end the
        // end's own save writes them and tells what it could not.
        if (m_win.awards.empty() || gameEnding()) return;
        if (cProfile* profile = cProfile::getInstance())
            (void)saveOrTellLoss("The level's result (its medal, gold and awards)", [profile] {
                if (!profile->save()) throw String("The player's progress was not written.");
            });
    QV_CATCH("void cLevel::countWinAwards()")
}

void cLevel::preFinish() {
    QV_TRY
        // Two goal effects may run out after the last goal was met: the
        // level ends once.
        if (m_finished) return;
        recordWin();
        countWinAwards();
        if (cAudio* audio = cAudio::getInstance()) audio->stopAmbientMusic();
        if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->clear();
        disable();
        m_finished = true;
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
