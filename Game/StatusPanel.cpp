#include "Game/StatusPanel.h"

#include "Game/Level.h"
#include "Ui/GameMode.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"

using namespace Engine;

void cStatusPanel::changeMoney(ULong _money) {
    QV_TRY
        m_money = _money;
        cProfile::setULong(modeKey(u"Money"), _money);
        updateGameObjectsButtons();
    QV_CATCH("void cStatusPanel::changeMoney(ULong _money)")
}

void cStatusPanel::checkAim() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        if (!level) return;
        for (const cLevels::sGoal& goal : level->getGoals())
            if (!level->isGoalDoneFlag(goal.Type) && level->getCurrentVal(goal.Type) >= goal.Val)
                level->setGoalDoneFlag(goal.Type);
    QV_CATCH("void cStatusPanel::checkAim()")
}
