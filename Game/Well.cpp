/*
 * Builds the well with its upgrade button and applies the look stored for its current level.
 */
#include "Game/Well.h"

#include "Game/UpgradeButton.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cWell::cWell(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpWell) {
    QV_TRY
        m_upgradeButton = new cUpgradeButton(this, false);
        loadServiceDefinition(*this, "Well.xml");
        m_upgradeButton->setOnPress(&cWell::onUpgradeButton);
        // Comes after the definition is loaded, so level 0 is chosen when its look can already be
        // there.
        setUpgrade(0);
    QV_CATCH("cWell::cWell()")
}

void cWell::loadUpgrade(UInt _index, iXML* _node) {
    // m_levels has entries 0 to 4; a record numbered 5 or more is skipped instead of written past
    // the end.
    QV_TRY
        if (_index < 5) m_levels[_index].load(_node);
    QV_CATCH("cWell::loadUpgrade")
}

void cWell::updateUpgrade() {
    QV_TRY
        const UInt level = getUpgrade();
        if (level < 5) applyServiceLook(*this, m_levels[level]);
    QV_CATCH("cWell::updateUpgrade")
}

void cWell::onUpgradeButton(cView* _sender) { onServiceUpgrade(_sender); }
