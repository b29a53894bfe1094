/*
 * Sets up the airplane as an upgradable building with one look per level. loadUpgrade stores the
 * looks, and updateUpgrade applies the one for the current level.
 */
#include "Game/Airplane.h"

#include "Game/UpgradeButton.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cAirplane::cAirplane(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpAirplane) {
    QV_TRY
        m_upgradeButton = new cUpgradeButton(this, false);
        m_helpTip.setTip(Tip_AirplaneHouse);
        loadServiceDefinition(*this, "Airplane.xml");
        m_upgradeButton->setOnPress(&cAirplane::onUpgrade);
        // Comes after the definition is read, so that the looks are there when level 0 is chosen.
        setUpgrade(0);
    QV_CATCH("cAirplane::cAirplane()")
}

void cAirplane::loadUpgrade(UInt _index, iXML* _node) {
    // Indices 0 to 4 fit the array; a node with index 5 or more is ignored.
    QV_TRY
        if (_index < 5) m_levels[_index].load(_node);
    QV_CATCH("cAirplane::loadUpgrade")
}

void cAirplane::updateUpgrade() {
    QV_TRY
        const UInt level = getUpgrade();
        if (level < 5) applyServiceLook(*this, m_levels[level]);
    QV_CATCH("cAirplane::updateUpgrade")
}

void cAirplane::placeOnGround() { setHeightOffset(m_finalHeightOffset); }

void cAirplane::onUpgrade(cView* _sender) { onServiceUpgrade(_sender); }
