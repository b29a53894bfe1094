#include "Game/buildings/UpgradeButton.h"

#include <string>

#include "Common/GameMode.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/hud/StatusPanel.h"
#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

cUpgradeButton::BUTTONS cUpgradeButton::allButtons;

cUpgradeButton::cUpgradeButton(cView* _parent, Bool _next_level) : BASE(_parent), m_nextLevel(_next_level) {
    QV_TRY
        allButtons.insert(this);
    QV_CATCH("cUpgradeButton::cUpgradeButton(cView *_parent)")
}

cUpgradeButton::~cUpgradeButton() { allButtons.erase(this); }

void cUpgradeButton::loadXML(iXML* _xml_doc) {
    QV_TRY
        fromString(m_ownDeep, (*_xml_doc)[u"deep"]);
        BASE::loadXML(_xml_doc);
        // The price is read on the button under the pointer: its digits stay
        // on their line rather than stepping out in the hover wave.
        getLabel()->setWaveOffset(0);
        const Vector2 pos = getPosition();
        cControl::setPosition(Vector2(pos.x, pos.y + getSize().y * 0.5f));
        getTip().updatePos(getPosition(), false);
        // The price of the building's current level until updateButton shows
        // the one the player may buy.
        const cLevel* level = cLevel::getInstance();
        const cUpgrade* building = dynamic_cast<const cUpgrade*>(getParent());
        if (level && building && building->getUpgrade() < static_cast<UInt>(cLevel::UPGRADE_LEVELS))
            setText(
                decimal(level->getUpgradeCost(building->getItem(), static_cast<Int>(building->getUpgrade())).money));
    QV_CATCH("void cUpgradeButton::loadXML(iXML *xml_doc)")
}

void cUpgradeButton::setDeep(const Float& _deep) {
    static_cast<void>(_deep);
    cControl::setDeep(m_ownDeep);
}

void cUpgradeButton::clicked() {
    QV_TRY
        BASE::clicked();
        getTip().setFadeDirection(-1);
    QV_CATCH("void cUpgradeButton::clicked()")
}

void cUpgradeButton::updateButton() {
    QV_TRY
        const cHouse* house = dynamic_cast<const cHouse*>(getParent());
        if (!house) return;
        const cLevel* level = cLevel::getInstance();
        const cUpgrade::eItems item = house->getItem();
        UInt max = cProfile::getUInt(modeKey(cUpgrade::itemNames[item]));
        const eProdHouse kind = houseOfItem(item);
        if (kind != PROD_HOUSE_COUNT && isStoryMode)
            if (const cLevels* levels = cLevels::getInstance()) {
                for (const cLevels::sHouse& entry : levels->getCurrentLevel().Houses)
                    if (entry.Type == kind) {
                        // Unsigned: a MaxUp of -1 caps nothing.
                        if (max >= static_cast<UInt>(entry.MaxUp)) max = static_cast<UInt>(entry.MaxUp);
                        break;
                    }
            }
        const UInt index = house->getUpgrade() + (m_nextLevel ? 1 : 0);
        // The cost table has five rows: past the last one there is nothing
        // left to buy.
        if (index >= max || index >= static_cast<UInt>(cLevel::UPGRADE_LEVELS)) {
            hide();
            disable();
            return;
        }
        if (house->isFalling())
            hide();
        else
            show();
        // Without a level (a building on its own) there is no cost table.
        const cLevel::sUpgradeCost cost = level ? level->getUpgradeCost(item, static_cast<Int>(index))
                                                : cLevel::sUpgradeCost{};
        getLabel()->setStarMode(false);
        const cStatusPanel* panel = cStatusPanel::getInstance();
        const cDepot* depot = cDepot::getInstance();
        const ULong money = panel ? panel->getMoney() : 0;
        const UInt stone = depot ? depot->counts[PRODUCT_STONE] : 0;
        const UInt wood = depot ? depot->counts[PRODUCT_WOOD] : 0;
        setEnabled(money >= cost.money && stone >= cost.stone && wood >= cost.wood);
        setText(decimal(cost.money));
        getLabel()->process();
    QV_CATCH("cUpgradeButton::updateButton")
}
