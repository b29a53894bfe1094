#include "Game/buildings/UpgradeButton.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/House.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Storage.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Picture.h"
#include "Ui/Text.h"
#include "graphics/Graphics.h"
#include "Game/hud/StatusPanel.h"
#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/Timer.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

cUpgradeButton::BUTTONS cUpgradeButton::allButtons;

namespace {

// The rectangle a control is drawn over; empty for one that draws nothing.
Rect drawnBounds(cControl& _c) {
    if (!_c.isVisible() || !_c.getPicture()) return Rect(0, 0, 0, 0);
    const iGraphics::sSprite& sprite = _c.getSprite();
    return Rect(std::min({sprite.m_topLeft.x, sprite.m_topRight.x, sprite.m_bottomLeft.x, sprite.m_bottomRight.x}),
                std::min({sprite.m_topLeft.y, sprite.m_topRight.y, sprite.m_bottomLeft.y, sprite.m_bottomRight.y}),
                std::max({sprite.m_topLeft.x, sprite.m_topRight.x, sprite.m_bottomLeft.x, sprite.m_bottomRight.x}),
                std::max({sprite.m_topLeft.y, sprite.m_topRight.y, sprite.m_bottomLeft.y, sprite.m_bottomRight.y}));
}

// The shown buttons under a view (the view itself left out), as drawn.
void shownButtons(cView& _view, std::vector<Rect>& _out) {
    for (cView* child : _view.getChildren()) {
        if (!child || !child->isOwnVisible()) continue;
        if (auto* button = dynamic_cast<cButtonPrototype*>(child))
            if (const Rect r = drawnBounds(*button); r.x2 > r.x1 && r.y2 > r.y1) _out.push_back(r);
        shownButtons(*child, _out);
    }
}

// The shown buttons of every building and plot, as drawn, gathered once a
// frame: walking every building's views for each good of a full field costs
// more than the frame. A frame is known by the clock's time and the numbers
// of buildings and plots.
const std::vector<Rect>& fieldButtons() {
    struct sGathered {
        Float time = -1;
        size_t houses = 0;
        size_t plots = 0;
        std::vector<Rect> rects;
    };
    static sGathered gathered;
    iTimer* timer = iTimer::getInstance();
    const Float time = timer ? timer->getTime() : -1;
    const size_t houses = cRegistry<cHouse>::storage.size(), plots = cHousePlace::allPlaces.size();
    if (timer && time == gathered.time && houses == gathered.houses && plots == gathered.plots) return gathered.rects;
    gathered.time = time;
    gathered.houses = houses;
    gathered.plots = plots;
    gathered.rects.clear();
    for (cHouse* house : cRegistry<cHouse>::storage)
        if (house && house->isVisible()) shownButtons(*house, gathered.rects);
    for (cHousePlace* plot : cHousePlace::allPlaces)
        if (plot && plot->isVisible()) shownButtons(*plot, gathered.rects);
    return gathered.rects;
}

}  // namespace

Bool cUpgradeButton::moveGoodClear(cControl& _good) {
    QV_TRY
        const Rect drawn = drawnBounds(_good);
        if (drawn.x2 <= drawn.x1 || drawn.y2 <= drawn.y1) return false;
        const std::vector<Rect>& buttons = fieldButtons();
        if (buttons.empty()) return false;
        const cLevel* level = cLevel::getInstance();
        const Vector2 ground = _good.getPosition();
        auto onField = [&](Float _dy) {
            return !level || level->getMovingZone().isInside(Vector2(ground.x, ground.y + _dy));
        };
        // A little air between the good and the button it leaves.
        constexpr Float kAir = 2.0f;
        constexpr Int kPasses = 4;
        Float dy = 0;
        for (Int pass = 0; pass < kPasses; ++pass) {
            Bool moved = false;
            for (const Rect& b : buttons) {
                const Rect g(drawn.x1, drawn.y1 + dy, drawn.x2, drawn.y2 + dy);
                if (g.x2 <= b.x1 || g.x1 >= b.x2 || g.y2 <= b.y1 || g.y1 >= b.y2) continue;
                const Float up = dy - (g.y2 - b.y1 + kAir), down = dy + (b.y2 - g.y1 + kAir);
                const Bool upFirst = dy - up <= down - dy;
                dy = upFirst ? (onField(up) || !onField(down) ? up : down)
                             : (onField(down) || !onField(up) ? down : up);
                moved = true;
            }
            if (!moved) break;
        }
        if (dy == 0) return false;
        _good.setPosition(ground + Vector2(0, dy));
        return true;
    QV_CATCH("Bool cUpgradeButton::moveGoodClear(cControl& _good)")
}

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
        if (iXML* goods = getChildXML(_xml_doc, u"Goods")) {
            readAttribute(goods, u"position", m_goodsAt);
            readAttribute(goods, u"Grow", m_grow);
            readAttribute(goods, u"MoneyShift", m_moneyShift);
            iXML* count = getChildXML(goods, u"Count", u"Can't find Count");
            readAttribute(count, u"Color", m_countColor);
            m_shortColor = m_countColor;
            readAttribute(count, u"color_short", m_shortColor);
            // Made here, under the button: they move, show and hide with it.
            const char16_t* const pictures[GOODS] = {u"Stone", u"Wood"};
            for (UInt g = 0; g < GOODS; ++g) {
                m_goods[g].icon = treeOwned(new cPicture(this));
                m_goods[g].icon->loadXML(getChildXML(goods, pictures[g], u"Can't find the picture of a good"));
                m_goods[g].icon->hide();
                m_goods[g].count = treeOwned(new cTextLine(this));
                m_goods[g].count->loadXML(count);
                m_goods[g].count->hide();
            }
            m_hasGoodsRow = true;
        }
        // The price of the building's current level until updateButton shows
        // the one the player may buy.
        const cLevel* level = cLevel::getInstance();
        const cUpgrade* building = dynamic_cast<const cUpgrade*>(getParent());
        if (level && building && building->getUpgrade() < static_cast<UInt>(cLevel::UPGRADE_LEVELS))
            setText(
                decimal(level->getUpgradeCost(building->getItem(), static_cast<Int>(building->getUpgrade())).money));
    QV_CATCH("void cUpgradeButton::loadXML(iXML *xml_doc)")
}

void cUpgradeButton::layOutGoods(const UInt (&_counts)[GOODS], const Bool (&_short)[GOODS]) {
    QV_TRY
        if (!m_hasGoodsRow) return;
        // Each shown good: its picture, one unit of air, its count; three
        // units between goods.
        constexpr Float kAir = 1.0f;
        constexpr Float kBetween = 3.0f;
        Float width = 0;
        Bool any = false;
        for (UInt g = 0; g < GOODS; ++g) {
            sGoodPrice& good = m_goods[g];
            if (_counts[g] == 0) {
                good.icon->hide();
                good.count->hide();
                continue;
            }
            good.count->setText(intToWString(static_cast<Int>(_counts[g])));
            good.count->setColor(_short[g] ? m_shortColor : m_countColor);
            good.count->setAlign(1);
            good.icon->show();
            good.count->show();
            width += (any ? kBetween : 0.0f) + good.icon->getSize().x + kAir + good.count->getWidth();
            any = true;
        }
        // Taller by the row while it shows, about the same centre, the money
        // moved down under the row.
        const Float grow = any ? m_grow : 0.0f;
        if (grow != m_grown) {
            setSize(Vector2(getSize().x, getSize().y + grow - m_grown));
            cControl* label = getLabel();
            label->setPosition(label->getPosition() + Vector2(0, any ? m_moneyShift : -m_moneyShift));
            m_grown = grow;
            setDirty();
        }
        if (!any) return;
        const Vector2 row = getPosition() + m_goodsAt;
        Float x = row.x - width / 2;
        for (UInt g = 0; g < GOODS; ++g) {
            sGoodPrice& good = m_goods[g];
            if (_counts[g] == 0) continue;
            const Float icon = good.icon->getSize().x;
            good.icon->setPosition(Vector2(x + icon / 2, row.y));
            x += icon + kAir;
            good.count->setPosition(Vector2(x, row.y));
            x += good.count->getWidth() + kBetween;
        }
    QV_CATCH("void cUpgradeButton::layOutGoods")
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
        const UInt goods[GOODS] = {cost.stone, cost.wood};
        const Bool shortOf[GOODS] = {stone < cost.stone, wood < cost.wood};
        layOutGoods(goods, shortOf);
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
