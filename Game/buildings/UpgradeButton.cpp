#include "Game/buildings/UpgradeButton.h"

#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Ui/MultilineTextBox.h"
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

void cUpgradeButton::followPointer() {
    QV_TRY
        Bool over = isVisible() && !isOwnEnabled() && !isTutorialTipActive();
        if (over) {
            const Vector2& cursor = cursorPosition();
            const cButtonPrototype* top = getDeepButtonAt(cursor);
            // A sibling over it (the building's own sensor) explains the
            // same upgrade; anything else deeper takes the pointer.
            over = pointInRect(cursor) &&
                   (!top || top == this || top->getDeep() <= getDeep() || top->getParent() == getParent());
        }
        if (over != m_disabledHover) {
            m_disabledHover = over;
            if (over)
                getTip().showTip();
            else
                getTip().setFadeDirection(-1);
        }
        // The process pass leaves out a disabled button's subtree: its tip's
        // delay and fade are stepped here.
        if (!isOwnEnabled() && getTip().isOwnVisible()) getTip().process();
    QV_CATCH("void cUpgradeButton::followPointer()")
}

WString cUpgradeButton::shortText(Bool _money, Bool _stone, Bool _wood) {
    std::vector<std::string> lacking;
    if (_money) lacking.emplace_back("money");
    if (_stone) lacking.emplace_back("stone");
    if (_wood) lacking.emplace_back("wood");
    if (lacking.empty()) return {};
    std::string text = "Not enough " + lacking[0];
    for (size_t i = 1; i < lacking.size(); ++i) text += (i + 1 == lacking.size() ? " and " : ", ") + lacking[i];
    return String(text).widen();
}

WString cUpgradeButton::priceText(ULong _money, UInt _stone, UInt _wood) {
    std::vector<std::string> parts;
    if (_money != 0) parts.push_back(std::to_string(_money) + (_money == 1 ? " coin" : " coins"));
    if (_stone != 0) parts.push_back(std::to_string(_stone) + " stone");
    if (_wood != 0) parts.push_back(std::to_string(_wood) + " wood");
    if (parts.empty()) return u"It costs nothing";
    std::string text = "It costs " + parts[0];
    for (size_t i = 1; i < parts.size(); ++i) text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return String(text).widen();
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
        const Bool affordable = money >= cost.money && stone >= cost.stone && wood >= cost.wood;
        setEnabled(affordable);
        setText(decimal(cost.money));
        // The tip of an upgrade out of reach says why and what it costs
        // (when its layout has the lines for it).
        // Laid out at once: a disabled button's tip is not processed, and
        // its texts would wait for a layout that does not come.
        cHouseTip& tip = getTip();
        if (tip.getTexts().count(String("Short")) != 0) {
            const WString lacking = shortText(money < cost.money, stone < cost.stone, wood < cost.wood);
            const WString price = priceText(cost.money, cost.stone, cost.wood);
            for (const auto& [tag, text] : tip.getTexts())
                if (tag == "Short" || tag == "Price") text->setText(tag == "Short" ? lacking : price, true);
            tip.showTexts(affordable, String("Title"));
            tip.showTexts(affordable, String("Cost"));
            tip.showTexts(!affordable, String("Short"));
            tip.showTexts(!affordable, String("Price"));
        }
        getLabel()->process();
    QV_CATCH("cUpgradeButton::updateButton")
}
