// The level's end as the goal effects report it, and the head of the saved
// level.
#include <cstdint>
#include <memory>

#include "Game/Level.h"
#include "Game/LevelFinishPanel.h"
#include "system/ErrorTrace.h"
#include "system/File.h"
#include "system/FileManager.h"

using namespace Engine;

Bool cLevel::isAllGoalsComplete() const {
    QV_TRY
        for (const cLevels::sGoal& goal : m_goals)
            if (!isGoalDone(goal.Type, goal.Val)) return false;
        return true;
    QV_CATCH("Bool cLevel::isAllGoalsComplete()")
}

void cLevel::onGoalComplete(const eGoal) {
    QV_TRY
        if (isAllGoalsComplete()) preFinish();
    QV_CATCH("void cLevel::onGoalComplete(const eGoal _goal)")
}

void cLevel::preFinish() {
    QV_TRY
        // Two goal effects may run out after the last goal was met: the
        // level ends once.
        if (isFinished()) return;
        setFinished(true);
        disable();
        if (cLevelFinishPanel* panel = cLevelFinishPanel::getInstance()) panel->startShowing();
    QV_CATCH("void cLevel::preFinish()")
}
