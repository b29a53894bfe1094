/*
 * Builds the depot around a table of five looks, one per upgrade level. The button exists before
 * the definition is read, and level 0 is set last, once the table is filled.
 */
#include "Game/Depot.h"

#include "Game/UpgradeButton.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cDepot::cDepot(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpDepot) {
    QV_TRY
        m_upgradeButton = new cUpgradeButton(this, false);
        loadServiceDefinition(*this, "Depot.xml");
        m_upgradeButton->setOnPress(&cDepot::onUpgrade);
        setUpgrade(0);
    QV_CATCH("cDepot::cDepot()")
}

void cDepot::loadUpgrade(UInt _index, iXML* _node) {
    QV_TRY
        if (_index < 5) m_levels[_index].load(_node);
    QV_CATCH("cDepot::loadUpgrade")
}

void cDepot::updateUpgrade() {
    QV_TRY
        const UInt level = getUpgrade();
        // Level 5 would read past m_levels, so the look is left as it is.
        if (level < 5) applyServiceLook(*this, m_levels[level]);
    QV_CATCH("cDepot::updateUpgrade")
}

void cDepot::onUpgrade(cView* _sender) { onServiceUpgrade(_sender); }
