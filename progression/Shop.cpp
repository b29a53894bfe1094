#include "progression/Shop.h"

#include <algorithm>
#include <string>

#include "Common/GameMode.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/Tutorial/Tutorial.h"
#include "Ui/Layout.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Picture.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "progression/Map.h"
#include "system/Decimal.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

namespace {

ULong gold() { return cProfile::getULong(modeKey(u"GoldMoney")); }

// Gives the text to every line of the tip with that tag and lays it out at
// once: a tip standing under the pointer shows a purchase the moment it is
// made, not from the next frame's layout on.
void setTipText(cHouseTip& _tip, const WString& _text, const String& _tag) {
    const auto range = _tip.getTexts().equal_range(_tag);
    for (auto it = range.first; it != range.second; ++it) it->second->setText(_text, true);
}

// Moves a part of a tile by the tile's position.
void moveBy(cControl* _view, const Vector2& _offset) {
    if (_view) _view->setPosition(_view->getPosition() + _offset);
}

}  // namespace

// ---------------------------------------------------------------------------
// cShopItem

cShopItem::cShopItem(cView* _parent, cUpgrade::eItems _item) : cView(_parent), m_item(_item) {
    QV_TRY
        m_tile = treeOwned(new TILE(this));
        m_icon = treeOwned(new cPicture(this));
        m_arrow = treeOwned(new cPicture(this));
        m_tick = treeOwned(new cPicture(this));
        m_caption = treeOwned(new cMultilineText(this));
        m_priceText = treeOwned(new cTextLine(this));
        m_buyButton = treeOwned(new cAnimButton(this));
        m_buyButton->setOnClick(&cShopItem::onBuyButton);
    QV_CATCH("cShopItem::cShopItem")
}

cShopItem::~cShopItem() = default;

void cShopItem::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);

        iXML* tile = getChildXML(_xml, u"Tile", u"Tile not found.");
        m_tile->loadXML(tile);
        iXML* tileStates = getChildXML(tile, u"States", u"Tile States not found.");
        for (UInt i = 0; i < LOOKS; ++i) m_tileLooks[i].loadXML(getChildXMLAt(tileStates, i, u"Tile state not found."));

        loadChildXML(m_caption, _xml, u"CaptionText");
        loadChildXML(m_tick, _xml, u"Tick");
        loadChildXML(m_buyButton, _xml, u"BuyButton");
        loadChildXML(m_priceText, _xml, u"PriceText");
        loadChildXML(m_arrow, _xml, u"ArrowPointer");

        const auto what = m_tile->getTip().getTexts().find("What");
        m_ownWords = what != m_tile->getTip().getTexts().end() ? what->second->getText() : WString();

        m_prices.clear();
        m_itemLevels.clear();
        m_levelLooks.clear();
        m_levelWords.clear();
        m_finalWords.clear();
        if (iXML* icon = getChildXML(_xml, u"Icon")) {
            m_icon->loadXML(icon);
            iXML* states = getChildXML(icon, u"States", u"Tile States not found.");
            iXML* state = nullptr;
            for (UInt i = 0; states->get(i, state); ++i) {
                m_levelLooks.emplace_back();
                m_levelLooks.back().loadXML(state);
                ULong price = 0;
                readAttribute(state, u"Price", price);
                m_prices.push_back(price);
                UInt reaches = m_itemLevels.empty() ? 1 : m_itemLevels.back() + 1;
                readAttribute(state, u"Level", reaches);
                if (!m_itemLevels.empty() && reaches <= m_itemLevels.back())
                    throw String("Shop item level " + std::to_string(reaches) + " does not rise.");
                m_itemLevels.push_back(reaches);
                m_levelWords.push_back((*state)[u"What"]);
            }
            if (iXML* final = getChildXML(icon, u"StateFinal")) {
                m_finalLook.loadXML(final);
                m_finalWords = (*final)[u"What"];
            } else if (!m_levelLooks.empty()) {
                m_finalLook = m_levelLooks.back();
            }
        }

        Vector2 position(0, 0);
        readAttribute(_xml, u"position", position);
        for (cControl* part :
             std::initializer_list<cControl*>{m_tile, m_icon, m_arrow, m_tick, m_caption, m_priceText, m_buyButton})
            moveBy(part, position);
        m_tile->getTip().updatePos(m_tile->getPosition(), false);
    QV_CATCH("cShopItem::loadXML")
}

ULong cShopItem::getNextPrice() const {
    if (m_prices.empty()) return 0;
    return m_prices[std::min<size_t>(m_boughtLevel, m_prices.size() - 1)];
}

UInt cShopItem::itemLevelAt(UInt _bought) const {
    if (_bought == 0 || m_itemLevels.empty()) return _bought;
    if (_bought <= m_itemLevels.size()) return m_itemLevels[_bought - 1];
    return m_itemLevels.back() + (_bought - static_cast<UInt>(m_itemLevels.size()));
}

UInt cShopItem::boughtAt(UInt _itemLevel) const {
    if (m_itemLevels.empty()) return _itemLevel;
    const auto reached = std::upper_bound(m_itemLevels.begin(), m_itemLevels.end(), _itemLevel);
    const auto bought = static_cast<UInt>(reached - m_itemLevels.begin());
    // Past the top it counts on as the top does (a stored level above it).
    return _itemLevel > m_itemLevels.back() ? bought + (_itemLevel - m_itemLevels.back()) : bought;
}

Bool cShopItem::isFullyUpgraded() const { return m_boughtLevel >= m_levelLooks.size(); }

const WString& cShopItem::levelWords() const {
    const WString& own = m_boughtLevel < m_levelWords.size() ? m_levelWords[m_boughtLevel] : m_finalWords;
    return own.empty() ? m_ownWords : own;
}

UInt cShopItem::shownLevel() const {
    // The level the item reaches in a level, counted from 1 as the
    // buildings' badges count. The well, the depot, the vehicles and the
    // pets rise to the bought level itself (nothing bought: their first).
    // A house is built at its first level and raised while it stays below
    // the bought one: the bought level is its top.
    const Bool house = houseOfItem(static_cast<Int>(m_item)) != PROD_HOUSE_COUNT;
    const UInt level = house ? std::max(m_boughtLevel, 1u) : m_boughtLevel + 1;
    return std::min(level, MAX_SHOWN_LEVEL);
}

void cShopItem::setTileLook(eTileLook _look) {
    // Every state of the tile's button shows the look: a state change (the
    // shop enabled as it opens, the pointer passing over the tile) puts its
    // state's picture back, which would otherwise be the layout's picture
    // (a tile the gold does not pay turning to the look of one it pays).
    const String& picture = m_tileLooks[_look].getPictureName();
    if (!picture.empty())
        for (eButtonState state : {BUTTON_DISABLED, BUTTON_NORMAL, BUTTON_HOVER, BUTTON_PRESSED})
            m_tile->setStateTexture(state, picture);
    // A new look may be another part of the same atlas: the sprite is made
    // again from it, else the tile keeps drawing the old look.
    static_cast<cState&>(*m_tile) = m_tileLooks[_look];
    m_tile->setDirty();
    m_tileLook = _look;
}

void cShopItem::setItemState() {
    QV_TRY
        // An item the shop does not offer shows none of its parts: no icon,
        // caption or price, and no buy button that would still take clicks.
        if (!m_offered) {
            for (cControl* part :
                 std::initializer_list<cControl*>{m_tile, m_icon, m_tick, m_caption, m_priceText, m_buyButton}) {
                part->hide();
                part->disable();
            }
            return;
        }
        for (cControl* part : std::initializer_list<cControl*>{m_icon, m_caption}) {
            part->show();
            part->enable();
        }
        m_tile->show();
        m_tile->enable();
        if (m_boughtLevel < m_levelLooks.size())
            static_cast<cState&>(*m_icon) = m_levelLooks[m_boughtLevel];
        else
            static_cast<cState&>(*m_icon) = m_finalLook;
        m_icon->setDirty();
        setTipText(m_tile->getTip(), decimal(shownLevel()), "Num");
        setTipText(m_tile->getTip(), levelWords(), "What");

        if (isFullyUpgraded()) {
            // The tile stays enabled: its tip still tells what the top level
            // does, also to the pointer resting on it at the last purchase.
            setTileLook(LOOK_FULL);
            m_buyButton->hide();
            m_buyButton->disable();
            m_priceText->hide();
            m_tick->show();
            return;
        }
        const ULong price = getNextPrice();
        m_priceText->setText(decimal(price));
        m_priceText->show();
        m_tick->hide();
        m_buyButton->enable();
        m_buyButton->show();
        m_tile->enable();
        m_tile->show();
        if (gold() < price) {
            setTileLook(LOOK_EXPENSIVE);
            m_buyButton->disable();
            m_buyButton->setStatePicture(BUTTON_DISABLED);
        } else {
            setTileLook(LOOK_BUY);
            m_buyButton->enable();
        }
    QV_CATCH("void cShopItem::setItemState")
}

void cShopItem::onBuyButton(cView* _sender) {
    QV_TRY
        cShopItem* item = _sender ? dynamic_cast<cShopItem*>(_sender->getParent()) : nullptr;
        if (!item) return;
        // A stray click on a fully upgraded item buys nothing: the item has no
        // level left to take; nor does one on an item the shop does not offer.
        if (item->isFullyUpgraded() || !item->m_offered) return;
        const ULong money = gold();
        const ULong price = item->getNextPrice();
        if (money < price) return;
        cProfile::setULong(modeKey(u"GoldMoney"), money - price);
        cProfile::setUInt(modeKey(cUpgrade::itemNames[item->m_item]), item->itemLevelAt(item->m_boughtLevel + 1));
        if (cShop* shop = cShop::getInstance()) shop->update(shop->getHighlightLevel());
    QV_CATCH("void cShopItem::onBuyButton")
}

// ---------------------------------------------------------------------------
// cShop

cShop::cShop(cView* _parent) : cBack(_parent), m_hook(Tip_ShopInside) {
    QV_TRY
        m_moneyText = treeOwned(new cTextLine(this));
        m_caption = treeOwned(new cTextLine(this));
        m_okButton = treeOwned(new cTextAnimButton(this));
        for (Int i = 0; i < cUpgrade::ITEMS_COUNT; ++i)
            m_items[static_cast<size_t>(i)] = treeOwned(new cShopItem(this, static_cast<cUpgrade::eItems>(i)));
        m_okButton->setOnClick(&cShop::onOkButton);
        loadLayout(*this, isStoryMode ? LAYOUT_STORY : LAYOUT);
        // Buttons take clicks while enabled even when hidden: a shop waiting
        // hidden under the map stays disabled so that no click on the map
        // buys anything; the map enables it when it opens it.
        if (isOwnVisible())
            enable();
        else
            disable();
    QV_CATCH("cShop::cShop")
}

cShop::~cShop() = default;

void cShop::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        loadChildXML(m_okButton, _xml, u"OkButton");
        loadChildXML(m_moneyText, _xml, u"MoneyText");
        loadChildXML(m_caption, _xml, u"Caption");
        if (iXML* items = getChildXML(_xml, u"Items"))
            for (UInt i = 0; i < cUpgrade::ITEMS_COUNT; ++i) loadChildXML(m_items[i], items, i);
    QV_CATCH("cShop::loadXML")
}

void cShop::process() {
    QV_TRY
        if (!isReady()) return;
        cView::process();
        const Vector2 origin(0, 0);
        m_hook.tryShowSimpleTip(this, &origin);
    QV_CATCH("void cShop::process")
}

void cShop::update(Int _level) {
    QV_TRY
        m_highlightLevel = _level;
        m_moneyText->setText(decimal(gold()));

        std::array<Bool, cUpgrade::ITEMS_COUNT> offered{};
        std::array<Bool, cUpgrade::ITEMS_COUNT> pointed{};
        for (Int i = 0; i <= cUpgrade::UpCar; ++i) offered[static_cast<size_t>(i)] = true;
        if (cLevels* levels = cLevels::getInstance()) {
            for (UInt i = 0; i < levels->records.size(); ++i) {
                if (!cLevels::isLevelAvailable(i, -1)) continue;
                const cLevels::sLevel& record = levels->records[i];
                if (!record.AccessProduct.empty()) offered[cUpgrade::UpAirplane] = true;
                for (const cLevels::sAccessibility& need : record.Accessibility) {
                    const cUpgrade::eItems item = cLevel::criteriaToUpgrade(need.CritID);
                    offered[static_cast<size_t>(item)] = true;
                    const UInt bought = cProfile::getUInt(modeKey(cUpgrade::itemNames[item]));
                    if (need.Value > bought && (_level == 0 || _level - 1 == static_cast<Int>(i)))
                        pointed[static_cast<size_t>(item)] = true;
                }
            }
        }

        // Every arrow blinks in step with the first one already blinking.
        Float phase = 0;
        for (cShopItem* item : m_items)
            if (item->getArrowPointer().isOwnVisible()) {
                phase = item->getArrowPointer().getAnimPosition();
                break;
            }

        m_upgradedCount = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            cShopItem& item = *m_items[i];
            cPicture& arrow = item.getArrowPointer();
            if (pointed[i]) {
                arrow.show();
                arrow.enable();
                arrow.setAnimPosition(phase);
            } else {
                arrow.hide();
            }
            item.setOffered(offered[i]);
            item.setBoughtLevel(item.boughtAt(cProfile::getUInt(modeKey(cUpgrade::itemNames[i]))));
            item.setItemState();
            const Bool house = houseOfItem(static_cast<Int>(i)) != PROD_HOUSE_COUNT;
            if (isStoryMode && house ? item.getBoughtLevel() >= STORY_HOUSE_FULL_LEVEL : item.isFullyUpgraded())
                ++m_upgradedCount;
        }
        cProfile::setUInt(u"ShopUpgradedItemsCount", static_cast<UInt>(m_upgradedCount));
    QV_CATCH("void cShop::update")
}

void cShop::onOkButton(cView*) {
    QV_TRY
        cShop* shop = getInstance();
        if (!shop) return;
        shop->disable();
        shop->hideTransparently();
        if (cMap* map = cMap::getInstance()) {
            map->showTransparently();
            map->enable();
        }
    QV_CATCH("void cShop::onOkButton")
}

Bool cShop::isReadyForAwards() const { return isVisible() && m_fadeState == 0; }
