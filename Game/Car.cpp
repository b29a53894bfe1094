/*
 * Builds the car as a building whose look follows its upgrade level. The constructor loads the
 * definition before it sets level 0, because updateUpgrade reads the looks that loadUpgrade stored
 * in m_levels.
 */
#include "Game/Car.h"

#include "Game/UpgradeButton.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cCar::cCar(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpCar) {
    QV_TRY
        m_upgradeButton = new cUpgradeButton(this, false);
        m_helpTip.setTip(Tip_CarHouse);
        loadServiceDefinition(*this, "Car.xml");
        m_upgradeButton->setOnPress(&cCar::onUpgrade);
        setUpgrade(0);
    QV_CATCH("cCar::cCar()")
}

// Five looks fit, for levels 0 to 4; a node with a higher index is ignored.
void cCar::loadUpgrade(UInt _index, iXML* _node) {
    QV_TRY
        if (_index < 5) m_levels[_index].load(_node);
    QV_CATCH("cCar::loadUpgrade")
}

void cCar::updateUpgrade() {
    QV_TRY
        const UInt level = getUpgrade();
        if (level < 5) applyServiceLook(*this, m_levels[level]);
    QV_CATCH("cCar::updateUpgrade")
}

void cCar::placeOnGround() { setHeightOffset(m_finalHeightOffset); }

void cCar::onUpgrade(cView* _sender) { onServiceUpgrade(_sender); }
