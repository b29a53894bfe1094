#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/buildings/UpgradeButton.h"
#include "system/ErrorTrace.h"

using namespace Engine;

void cHouse::processTips() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        if (!level) return;
        if (m_upgradeButton && m_upgradeButton->isVisible() && level->getLevelTime() > 0.5f) {
            const Vector2 pos = m_upgradeButton->getPosition();
            m_upgradeTip.tryShowBlockingTip(level, &pos);
        }
    QV_CATCH("void cHouse::processTips()")
}
