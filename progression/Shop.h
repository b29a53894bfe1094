#pragma once
// cShop: the shop of upgrades, a full-screen view over the map. Gold
// ("GoldMoney" of the current mode) buys the next level of one of the 26
// upgrade items (cUpgrade::eItems); the bought level is the profile UInt named
// after the item (through modeKey). The map creates the shop hidden, opens it
// from its shop button or for a locked level (cMap::showShop), and the shop's
// OK hands control back to the map.
//
// Every refresh (update) also writes "ShopUpgradedItemsCount": the items
// counted as fully upgraded, which the award rules compare with 26.
//
// Layout "Shop/Shop.xml" in the normal game, "Shop/ShopStory.xml" in the
// story game: the root is the background group (cBack) with the optional
// children OkButton, MoneyText and Caption; "Items" holds one child per item
// in item order, each read by cShopItem::loadXML.
//
// cShopItem: one tile. Its item element holds "position" (every part is laid
// out around (0, 0) and moved by it), Tile (required: the tile button, with a
// hover Tip and States holding the looks 0 can be bought, 1 too expensive,
// 2 fully upgraded), Icon (its States hold one look per upgrade level, each
// with "Price"; an optional StateFinal is the look at the top), and the
// optional CaptionText, Tick, BuyButton, PriceText and ArrowPointer.
//
// A level's State may name in "Level" the item level its purchase reaches
// (the profile's value; by default one more than the level before it), so
// that a tile sells only the levels that change what the item does: the
// cat's single level reaches the level at which it fetches whole piles. A
// profile value between two such levels counts as the lower one bought.
//
// What an item does may change with its level: a level's State (and the
// StateFinal, for the top) may say it in "What", the words the tip's line
// tagged "What" shows while that level is the one bought. A level without
// words shows the line's own text from the layout.
//
// Main thread only.
#include <array>
#include <vector>

#include "Game/hud/HouseTip.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Game/buildings/Upgrade.h"
#include "Ui/Back.h"
#include "Ui/Button.h"
#include "Ui/State.h"
#include "Ui/TipButton.h"
#include "system/Singleton.h"

namespace Engine {
class cPicture;
class cTextLine;
class cMultilineText;
class cTextAnimButton;
}  // namespace Engine

class cShopItem : public Engine::cView {
public:
    typedef cTipButton<Engine::cButton, cHouseTip> TILE;
    // The tile looks.
    enum eTileLook : Engine::Int { LOOK_BUY = 0, LOOK_EXPENSIVE = 1, LOOK_FULL = 2, LOOKS = 3 };
    // The hover tip's level number never goes above this.
    static constexpr Engine::UInt MAX_SHOWN_LEVEL = 5;

    cShopItem(Engine::cView* _parent, cUpgrade::eItems _item);
    cShopItem(const cShopItem&) = delete;
    cShopItem& operator=(const cShopItem&) = delete;
    ~cShopItem() override;

    // One item element of the layout.
    void loadXML(Engine::iXML* _xml) override;

    // Applies the offered flag and the bought level to the parts.
    void setItemState();
    // The buy button's click: buys the next level when the gold suffices.
    static void onBuyButton(Engine::cView* _sender);

    // The price of the next level: the price at min(bought level, prices - 1);
    // 0 without prices.
    Engine::ULong getNextPrice() const;
    // The bought level has reached the number of level looks.
    Engine::Bool isFullyUpgraded() const;
    // The number the hover tip shows after "Level": the level the item
    // reaches in a level, as the buildings' badges count (at most
    // MAX_SHOWN_LEVEL).
    Engine::UInt shownLevel() const;
    // The number of levels the item has (its level looks).
    Engine::UInt getLevelCount() const { return static_cast<Engine::UInt>(m_levelLooks.size()); }
    // The words the tip's "What" line shows at the bought level: that
    // level's own, else the line's text from the layout.
    const Engine::WString& levelWords() const;

    cUpgrade::eItems getItem() const { return m_item; }
    Engine::Bool isOffered() const { return m_offered; }
    void setOffered(Engine::Bool _offered) { m_offered = _offered; }
    Engine::UInt getBoughtLevel() const { return m_boughtLevel; }
    void setBoughtLevel(Engine::UInt _level) { m_boughtLevel = _level; }
    // The item level (the profile's value) that _bought levels of the tile
    // reach, and the levels of the tile an item level counts as bought.
    Engine::UInt itemLevelAt(Engine::UInt _bought) const;
    Engine::UInt boughtAt(Engine::UInt _itemLevel) const;

    TILE& getTile() { return *m_tile; }
    Engine::cPicture& getIcon() { return *m_icon; }
    Engine::cPicture& getArrowPointer() { return *m_arrow; }
    Engine::cPicture& getTick() { return *m_tick; }
    Engine::cTextLine& getPriceText() { return *m_priceText; }
    Engine::cAnimButton& getBuyButton() { return *m_buyButton; }
    Engine::Int getTileLook() const { return m_tileLook; }

private:
    void setTileLook(eTileLook _look);

    TILE* m_tile = nullptr;
    Engine::cPicture* m_icon = nullptr;
    Engine::cPicture* m_arrow = nullptr;
    Engine::cPicture* m_tick = nullptr;
    Engine::cMultilineText* m_caption = nullptr;
    Engine::cTextLine* m_priceText = nullptr;
    Engine::cAnimButton* m_buyButton = nullptr;
    const cUpgrade::eItems m_item;
    Engine::Bool m_offered = false;
    Engine::UInt m_boughtLevel = 1;
    std::vector<Engine::ULong> m_prices;
    // The item level each level's purchase reaches.
    std::vector<Engine::UInt> m_itemLevels;
    std::vector<Engine::cState> m_levelLooks;
    Engine::cState m_finalLook;
    std::vector<Engine::WString> m_levelWords;
    Engine::WString m_finalWords;
    Engine::WString m_ownWords;
    std::array<Engine::cState, LOOKS> m_tileLooks;
    Engine::Int m_tileLook = -1;
};

class cShop : public Engine::cBack, public Engine::cSingleton<cShop> {
public:
    static constexpr const char* LAYOUT = "Shop/Shop.xml";
    static constexpr const char* LAYOUT_STORY = "Shop/ShopStory.xml";
    // In the story game a house item counts as upgraded from this level on.
    static constexpr Engine::UInt STORY_HOUSE_FULL_LEVEL = 4;

    static cShop* getInstance() { return Engine::cSingleton<cShop>::getInstance(); }

    // Builds the 26 tiles and loads the layout of the current mode; the shop
    // runs only when its layout shows it (else the map enables it when it
    // opens it). A second shop throws "Object already exist.".
    explicit cShop(Engine::cView* _parent);
    cShop(const cShop&) = delete;
    cShop& operator=(const cShop&) = delete;
    ~cShop() override;

    // While ready: the views' steps, then the shop's one-shot simple tip.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    // Refreshes the gold, every tile and the upgraded-items count. Level 0
    // points at what any open level still needs, level n (from 1) at what
    // catalogue entry n - 1 needs.
    void update(Engine::Int _level);
    // The OK click: the shop stops and fades out, the map fades in and runs.
    static void onOkButton(Engine::cView* _sender);
    // Shown and not fading: an award may be presented over the shop.
    Engine::Bool isReadyForAwards() const;

    cShopItem& getItem(Engine::Int _i) { return *m_items[static_cast<size_t>(_i)]; }
    Engine::cTextLine& getMoneyText() { return *m_moneyText; }
    Engine::cTextAnimButton& getOkButton() { return *m_okButton; }
    Engine::Int getUpgradedCount() const { return m_upgradedCount; }
    Engine::Int getHighlightLevel() const { return m_highlightLevel; }

private:
    Engine::Int m_upgradedCount = 0;
    Engine::cTextLine* m_moneyText = nullptr;
    Engine::cTextLine* m_caption = nullptr;
    Engine::cTextAnimButton* m_okButton = nullptr;
    std::array<cShopItem*, cUpgrade::ITEMS_COUNT> m_items{};
    cTutorialHook m_hook;
    Engine::Int m_highlightLevel = 0;
};
