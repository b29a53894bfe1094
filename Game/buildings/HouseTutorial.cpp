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
            // The arrow ends on the button's lower left corner, by its
            // picture: the price on its right stays in sight.
            const Vector2 half = m_upgradeButton->getSize() / 2;
            const Vector2 pos = m_upgradeButton->getPosition() + Vector2(6 - half.x, half.y - 4);
            m_upgradeTip.tryShowBlockingTip(level, &pos);
        }
    QV_CATCH("void cHouse::processTips()")
}
