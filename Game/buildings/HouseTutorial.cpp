#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/buildings/UpgradeButton.h"
#include "Ui/ScreenArea.h"
#include "system/ErrorTrace.h"

using namespace Engine;

void cHouse::processTips() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        if (!level) return;
        if (m_upgradeButton && m_upgradeButton->isVisible() && level->getLevelTime() > 0.5f) {
            // The arrow ends on the button's left corner on the side the
            // tip opens to (below the screen's middle it stands above the
            // button, above the middle it hangs below), by its picture: the
            // price across the button's middle stays in sight.
            const Vector2 half = m_upgradeButton->getSize() / 2;
            const Vector2& at = m_upgradeButton->getPosition();
            const Float edge = at.y > screenSize().y * 0.5f ? 4 - half.y : half.y - 4;
            const Vector2 pos = at + Vector2(6 - half.x, edge);
            m_upgradeTip.tryShowBlockingTip(level, &pos);
        }
    QV_CATCH("void cHouse::processTips()")
}
