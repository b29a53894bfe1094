// The shop of upgrades on a layout of the test's own: which items are
// offered, the looks of a tile by gold and level, the words of its tip by
// level, buying (and the tip under the pointer following it), the pointers
// at what levels lack, the story game's count of upgraded houses and the
// layout errors.
#include <gtest/gtest.h>

#include <string>

#include "Common/GameMode.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Picture.h"
#include "Ui/Scavenger.h"
#include "Ui/Text.h"
#include "progression/Shop.h"
#include "support/Thrown.h"
#include "support/WidgetFixtures.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

constexpr Int kItems = cUpgrade::ITEMS_COUNT;

// Item i has _levels looks priced 10 * (i + 1) * level.
ULong price(Int _item, UInt _level) { return 10ull * static_cast<ULong>(_item + 1) * _level; }

std::string itemXml(Int _item, UInt _levels, const std::string& _tile) {
    std::string s = "<I Visible='1' Enable='1' position='" + std::to_string(50 + _item * 10) + " 100'>" + _tile;
    s += "<Icon Visible='1' Enable='1'><States>";
    for (UInt v = 1; v <= _levels; ++v)
        s += "<S Picture='icon" + std::to_string(v) + ".png' Price='" + std::to_string(price(_item, v)) + "'/>";
    s += "</States><StateFinal Picture='final.png'/></Icon>";
    s += "<Tick Visible='0' Enable='1'/><PriceText Visible='1' Enable='1'/><BuyButton Visible='1' Enable='1'/>";
    s += "<ArrowPointer Visible='0' Enable='1' position='0 -40'/>";
    return s + "</I>";
}

const char* const kTile =
    "<Tile Visible='1' Enable='1' position='0 0' size='40 40'>"
    "<Tip><Texts><t Visible='1' Enable='1' Tag='Num'/></Texts></Tip>"
    "<States><a Picture='buy.png'/><b Picture='dear.png'/><c Picture='full.png'/></States></Tile>";

std::string shopXml(UInt _levels = 5, const std::string& _tile = kTile) {
    std::string s = "<Shop Visible='1' Enable='1'><MoneyText Visible='1' Enable='1'/><Items>";
    for (Int i = 0; i < kItems; ++i) s += itemXml(i, _levels, _tile);
    return s + "</Items></Shop>";
}

struct ShopWorld {
    explicit ShopWorld(const std::string& _layout = shopXml()) {
        cProfile::clearProps();
        resources.addXML(cShop::LAYOUT, _layout);
        resources.addXML(cShop::LAYOUT_STORY, _layout);
        // Level 0 plain; level 1 asks for the Smith house (criterion 1) at
        // level 2 and sells goods by airplane; level 2 asks for the Melt
        // house (criterion 0) at level 1.
        levels.records.resize(3);
        levels.records[1].Accessibility.push_back({static_cast<eCriteria>(1), 2});
        levels.records[1].AccessProduct.push_back(static_cast<eProduct>(0));
        levels.records[2].Accessibility.push_back({static_cast<eCriteria>(0), 1});
        // Level 0 opens both.
        levels.arcs = {{0, 1}, {0, 2}};
    }
    ~ShopWorld() {
        delete shop;
        isStoryMode = false;
        cScavenger::freeAll();
        clearErrorTrace();
        cProfile::clearProps();
    }
    cShop& make() {
        shop = new cShop(nullptr);
        return *shop;
    }
    static void setGold(ULong _gold) { cProfile::setULong(modeKey(u"GoldMoney"), _gold); }
    static void setBought(Int _item, UInt _level) { cProfile::setUInt(modeKey(cUpgrade::itemNames[_item]), _level); }
    // Level _level counts as completed.
    static void complete(UInt _level) {
        cProfile::setInt(modeKey(WString(u"Level") + WString(std::to_string(_level).c_str())), 0);
    }

    qvtest::XmlResources resources;
    cLevels levels;
    cShop* shop = nullptr;
};

const Int kSmith = cLevel::criteriaToUpgrade(static_cast<eCriteria>(1));
const Int kMelt = cLevel::criteriaToUpgrade(static_cast<eCriteria>(0));

TEST(Shop, OffersTheFirstSixItemsUntilAnAvailableLevelNamesMore) {
    ShopWorld world;
    cShop& shop = world.make();
    shop.update(0);
    for (Int i = 0; i < kItems; ++i) EXPECT_EQ(shop.getItem(i).isOffered(), i < cUpgrade::UpAirplane) << i;
    EXPECT_FALSE(shop.getItem(cUpgrade::UpAirplane).getTile().isOwnVisible());
    // An item not offered shows no part (no icon, no price, no buy button),
    // and its buy button takes no click, however much gold there is.
    ShopWorld::setGold(100000);
    shop.update(0);
    cShopItem& smith = shop.getItem(kSmith);
    EXPECT_FALSE(smith.getIcon().isOwnVisible());
    EXPECT_FALSE(smith.getPriceText().isOwnVisible());
    EXPECT_FALSE(smith.getBuyButton().isOwnVisible());
    EXPECT_FALSE(smith.getBuyButton().isEnabled());
    cShopItem::onBuyButton(&smith.getBuyButton());
    EXPECT_EQ(cProfile::getUInt(modeKey(cUpgrade::itemNames[kSmith])), 0u);
    EXPECT_EQ(cProfile::getULong(modeKey(u"GoldMoney")), 100000u);

    // Level 1 completed: its airplane goods and its house criterion.
    ShopWorld::complete(1);
    shop.update(0);
    EXPECT_TRUE(shop.getItem(cUpgrade::UpAirplane).isOffered());
    EXPECT_TRUE(smith.isOffered());
    EXPECT_TRUE(smith.getTile().isOwnVisible());
    EXPECT_TRUE(smith.getIcon().isOwnVisible());
    EXPECT_TRUE(smith.getPriceText().isOwnVisible());
    EXPECT_TRUE(smith.getBuyButton().isOwnVisible());
    EXPECT_TRUE(smith.getBuyButton().isEnabled());
    EXPECT_FALSE(shop.getItem(kMelt).isOffered());
}

TEST(Shop, TileLooksFollowGoldAndLevel) {
    struct Case {
        const char* name;
        UInt bought;
        ULong gold;  // relative to the next price: -1, 0, +1
        Int look;
        bool buyEnabled, tick, priceShown;
        const char* icon;
        const char* num;
    };
    const Case cases[] = {
        {"gold below the price", 1, static_cast<ULong>(-1), cShopItem::LOOK_EXPENSIVE, false, false, true, "icon2.png",
         "2"},
        {"gold equal to the price", 1, 0, cShopItem::LOOK_BUY, true, false, true, "icon2.png", "2"},
        {"gold above the price", 2, 1, cShopItem::LOOK_BUY, true, false, true, "icon3.png", "3"},
        {"the last level to buy", 4, 0, cShopItem::LOOK_BUY, true, false, true, "icon5.png", "5"},
        {"fully upgraded", 5, 1000, cShopItem::LOOK_FULL, false, true, false, "final.png", "5"},
        {"past the top", 7, 1000, cShopItem::LOOK_FULL, false, true, false, "final.png", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShopWorld world;
        cShop& shop = world.make();
        const Int item = cUpgrade::UpDepot;
        ShopWorld::setBought(item, c.bought);
        const ULong next = price(item, std::min<UInt>(c.bought + 1, 5));
        ShopWorld::setGold(c.gold == static_cast<ULong>(-1) ? next - 1 : next + c.gold);
        shop.update(0);
        cShopItem& tile = shop.getItem(item);
        EXPECT_EQ(tile.getTileLook(), c.look);
        EXPECT_EQ(tile.getBuyButton().isEnabled(), c.buyEnabled);
        EXPECT_EQ(tile.getTick().isOwnVisible(), c.tick);
        EXPECT_EQ(tile.getPriceText().isOwnVisible(), c.priceShown);
        if (c.priceShown) {
            EXPECT_EQ(tile.getPriceText().getText(), WString(std::to_string(next).c_str()));
        }
        EXPECT_EQ(tile.getIcon().getPictureName(), c.icon);
        auto num = tile.getTile().getTip().getTexts().find("Num");
        ASSERT_NE(num, tile.getTile().getTip().getTexts().end());
        EXPECT_EQ(num->second->getText(), WString(c.num));
    }
}

// The tip's "Level" counts as the buildings' badges do (their upgrade level
// plus one), the level the item reaches in a level: the depot rises to its
// bought level; a house is built at its first and raised while it stays
// below the bought level, so a house bought once stands at 1 and no higher.
TEST(Shop, TheTipsLevelIsTheOneTheItemReachesInALevel) {
    struct Case {
        Int item;
        UInt bought;
        const char* num;
    };
    const Case cases[] = {
        {cUpgrade::UpDepot, 0, "1"},
        {cUpgrade::UpDepot, 1, "2"},
        {cUpgrade::UpDepot, 4, "5"},
        {cUpgrade::UpDepot, 5, "5"},
        {kSmith, 0, "1"},
        {kSmith, 1, "1"},
        {kSmith, 2, "2"},
        {kSmith, 5, "5"},
        {cUpgrade::UpStoneMine, 1, "1"},
    };
    for (const bool story : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(story ? "story " : "normal ") + cUpgrade::itemNames[c.item].narrow() + " bought " +
                         std::to_string(c.bought));
            ShopWorld world;
            isStoryMode = story;
            cShop& shop = world.make();
            ShopWorld::setBought(c.item, c.bought);
            shop.update(0);
            cShopItem& tile = shop.getItem(c.item);
            tile.setOffered(true);
            tile.setItemState();
            auto num = tile.getTile().getTip().getTexts().find("Num");
            ASSERT_NE(num, tile.getTile().getTip().getTexts().end());
            EXPECT_EQ(num->second->getText(), WString(c.num));
        }
    }
}

// The looks of a tile and of its icon are parts of one atlas: a drawn tile
// whose look changes is drawn from the new part, not the part its sprite was
// made from (an item the gold no longer pays stays grey, a bought level shows
// its own icon).
TEST(Shop, ADrawnTileShowsTheLookItChangesTo) {
    ShopWorld world;
    world.resources.defineTexture("shop.png", 256, 256, 256, 256);
    const char* const parts[] = {"buy.png", "dear.png", "full.png", "icon1.png", "icon2.png"};
    for (Int i = 0; i < 5; ++i)
        world.resources.defineAtlasImage(parts[i], "shop.png", 0, Vector2(static_cast<Float>(i * 40), 0),
                                         Vector2(40, 40));
    const Float kPart = 40.0f / 256.0f;
    cShop& shop = world.make();
    const Int item = cUpgrade::UpDepot;
    ShopWorld::setGold(price(item, 1));
    shop.update(0);
    cShopItem& tile = shop.getItem(item);
    EXPECT_FLOAT_EQ(tile.getTile().getSprite().m_left, 0 * kPart);
    EXPECT_FLOAT_EQ(tile.getIcon().getSprite().m_left, 3 * kPart);
    // Bought: the next level costs more than the gold left.
    cShopItem::onBuyButton(&tile.getBuyButton());
    ASSERT_EQ(tile.getBoughtLevel(), 1u);
    EXPECT_EQ(tile.getTileLook(), cShopItem::LOOK_EXPENSIVE);
    EXPECT_FLOAT_EQ(tile.getTile().getSprite().m_left, 1 * kPart);
    EXPECT_FLOAT_EQ(tile.getIcon().getSprite().m_left, 4 * kPart);
}

// A tile drawn with the layout's picture as its button's picture (as the
// demo shop's tiles are): every state of the button would show that picture.
const char* const kPictureTile =
    "<Tile Visible='1' Enable='1' Picture='buy.png' position='0 0' size='40 40'>"
    "<Tip><Texts><t Visible='1' Enable='1' Tag='Num'/></Texts></Tip>"
    "<States><a Picture='buy.png'/><b Picture='dear.png'/><c Picture='full.png'/></States></Tile>";

// A tile the gold does not pay looks dear from the first frame the shop
// shows, however the shop comes to be shown (enabled before or after its
// update, as the map opens it, or enabled again after a level), and stays
// so while the pointer passes over it; a bought tile keeps its full look.
TEST(Shop, ATileTheGoldDoesNotPayLooksDearFromTheFirstFrame) {
    const struct {
        const char* name;
        void (*open)(cShop&);
    } cases[] = {
        {"enabled, then updated (the map's way)",
         [](cShop& _s) {
             _s.disable();
             _s.enable();
             _s.update(0);
         }},
        {"updated while disabled, then enabled",
         [](cShop& _s) {
             _s.disable();
             _s.update(0);
             _s.enable();
         }},
        {"updated, then disabled and enabled again",
         [](cShop& _s) {
             _s.update(0);
             _s.disable();
             _s.enable();
         }},
        {"updated, then hovered and left",
         [](cShop& _s) {
             _s.update(0);
             for (cShopItem* item : {&_s.getItem(cUpgrade::UpDepot), &_s.getItem(cUpgrade::UpWell)}) {
                 item->getTile().hovered();
                 item->getTile().unhovered();
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShopWorld world(shopXml(5, kPictureTile));
        ShopWorld::setGold(price(cUpgrade::UpDepot, 1) - 1);
        ShopWorld::setBought(cUpgrade::UpWell, 5);
        cShop& shop = world.make();
        c.open(shop);
        EXPECT_EQ(shop.getItem(cUpgrade::UpDepot).getTileLook(), cShopItem::LOOK_EXPENSIVE);
        EXPECT_EQ(shop.getItem(cUpgrade::UpDepot).getTile().getPictureName(), "dear.png");
        EXPECT_EQ(shop.getItem(cUpgrade::UpWell).getTile().getPictureName(), "full.png");
        EXPECT_EQ(shop.getItem(cUpgrade::UpCage).getTile().getPictureName(), "buy.png");
    }
}

// A level may name the item level its purchase reaches ("Level"): the
// cat's first level here reaches 3, the next ones 4 to 7. The profile keeps
// the item level; a stored level between two of the tile's counts as the
// lower one bought, and one past the top as past it.
TEST(Shop, ALevelReachesTheItemLevelItNames) {
    std::string layout = shopXml();
    const Int cat = cUpgrade::UpCat;
    const std::string first = "<S Picture='icon1.png' Price='" + std::to_string(price(cat, 1)) + "'/>";
    const size_t at = layout.find(first, layout.find("position='" + std::to_string(50 + cat * 10) + " 100'"));
    ASSERT_NE(at, std::string::npos);
    layout.insert(at + first.size() - 2, " Level='3'");
    ShopWorld world(layout);
    cShop& shop = world.make();
    const struct {
        UInt stored, bought;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {4, 2}, {7, 5}, {9, 7}};
    for (const auto& c : cases) {
        ShopWorld::setBought(cat, c.stored);
        shop.update(0);
        EXPECT_EQ(shop.getItem(cat).getBoughtLevel(), c.bought) << "stored " << c.stored;
    }
    ShopWorld::setBought(cat, 1);
    ShopWorld::setGold(100000);
    shop.update(0);
    cShopItem::onBuyButton(&shop.getItem(cat).getBuyButton());
    EXPECT_EQ(cProfile::getUInt(modeKey(cUpgrade::itemNames[cat])), 3u);
    EXPECT_EQ(shop.getItem(cat).getBoughtLevel(), 1u);
    cShopItem::onBuyButton(&shop.getItem(cat).getBuyButton());
    EXPECT_EQ(cProfile::getUInt(modeKey(cUpgrade::itemNames[cat])), 4u);
    // The other items reach one level a purchase.
    ShopWorld::setBought(cUpgrade::UpDog, 1);
    shop.update(0);
    cShopItem::onBuyButton(&shop.getItem(cUpgrade::UpDog).getBuyButton());
    EXPECT_EQ(cProfile::getUInt(modeKey(cUpgrade::itemNames[cUpgrade::UpDog])), 2u);
}

TEST(Shop, BuyingTakesTheGoldAndRaisesTheLevelOnlyWhenItCan) {
    ShopWorld world;
    cShop& shop = world.make();
    const Int item = cUpgrade::UpWell;
    ShopWorld::setBought(item, 1);

    // Gold exactly the price: bought, gold 0, the tile refreshed.
    ShopWorld::setGold(price(item, 2));
    shop.update(0);
    cShopItem::onBuyButton(&shop.getItem(item).getBuyButton());
    EXPECT_EQ(cProfile::getULong(modeKey(u"GoldMoney")), 0u);
    EXPECT_EQ(cProfile::getUInt(modeKey(cUpgrade::itemNames[item])), 2u);
    EXPECT_EQ(shop.getItem(item).getBoughtLevel(), 2u);
    EXPECT_EQ(shop.getMoneyText().getText(), u"0");

    // One short: nothing changes.
    ShopWorld::setGold(price(item, 3) - 1);
    cShopItem::onBuyButton(&shop.getItem(item).getBuyButton());
    EXPECT_EQ(cProfile::getUInt(modeKey(cUpgrade::itemNames[item])), 2u);
    EXPECT_EQ(cProfile::getULong(modeKey(u"GoldMoney")), price(item, 3) - 1);

    // A stray click on a fully upgraded item buys nothing more.
    ShopWorld::setBought(item, 5);
    ShopWorld::setGold(100000);
    shop.update(0);
    cShopItem::onBuyButton(&shop.getItem(item).getBuyButton());
    EXPECT_EQ(cProfile::getUInt(modeKey(cUpgrade::itemNames[item])), 5u);
    EXPECT_EQ(cProfile::getULong(modeKey(u"GoldMoney")), 100000u);
}

TEST(Shop, PointersShowWhatTheLevelsLackAndBlinkInStep) {
    ShopWorld world;
    cShop& shop = world.make();
    ShopWorld::complete(1);
    ShopWorld::complete(2);
    auto pointed = [&](Int _item) { return shop.getItem(_item).getArrowPointer().isOwnVisible(); };

    // From the shop button: what any available level lacks.
    shop.update(0);
    EXPECT_TRUE(pointed(kSmith));
    EXPECT_TRUE(pointed(kMelt));
    // From locked level 1: only its own need.
    shop.update(2);
    EXPECT_TRUE(pointed(kSmith));
    EXPECT_FALSE(pointed(kMelt));
    // A level without needs points at nothing.
    shop.update(1);
    for (Int i = 0; i < kItems; ++i) EXPECT_FALSE(pointed(i)) << i;

    // Both arrows take the phase of the first one blinking.
    shop.update(0);
    shop.getItem(kMelt).getArrowPointer().setAnimPosition(0.4f);
    shop.update(0);
    EXPECT_FLOAT_EQ(shop.getItem(kSmith).getArrowPointer().getAnimPosition(), 0.4f);

    // A purchase recomputes the pointers with the same highlight.
    ShopWorld::setBought(kSmith, 1);
    ShopWorld::setGold(price(kSmith, 2));
    shop.update(2);
    cShopItem::onBuyButton(&shop.getItem(kSmith).getBuyButton());
    EXPECT_EQ(shop.getHighlightLevel(), 2);
    EXPECT_FALSE(pointed(kSmith));
}

TEST(Shop, TheUpgradedCountByMode) {
    for (Bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "normal");
        ShopWorld world;
        isStoryMode = story;
        cShop& shop = world.make();
        ShopWorld::setBought(cUpgrade::UpCage, 5);       // full in both modes
        ShopWorld::setBought(cUpgrade::UpCat, 4);        // not a house: never at 4
        ShopWorld::setBought(cUpgrade::UpMeltHouse, 4);  // a house: the story game's threshold
        ShopWorld::setBought(cUpgrade::UpSawMill, 3);
        shop.update(0);
        const Int expected = story ? 2 : 1;
        EXPECT_EQ(shop.getUpgradedCount(), expected);
        EXPECT_EQ(cProfile::getUInt(u"ShopUpgradedItemsCount"), static_cast<UInt>(expected));
    }
}

// A tile whose tip has a "What" line; the cat item's levels say their own
// words at 0 and 2 and at the top, its level 1 has none.
const char* const kWordsTile =
    "<Tile Visible='1' Enable='1' position='0 0' size='40 40'>"
    "<Tip><Texts><t Visible='1' Enable='1' Tag='Num'/><t Visible='1' Enable='1' Tag='What' String='own'/></Texts></Tip>"
    "<States><a Picture='buy.png'/><b Picture='dear.png'/><c Picture='full.png'/></States></Tile>";

std::string wordsLayout() {
    std::string s = shopXml(3, kWordsTile);
    const Int cat = cUpgrade::UpCat;
    const size_t item = s.rfind("<I ", s.find("icon1.png' Price='" + std::to_string(price(cat, 1)) + "'"));
    const auto say = [&](const std::string& _state, const std::string& _words) {
        const size_t at = s.find(_state, item);
        s.insert(at + _state.size() - 2, " What='" + _words + "'");
    };
    say("<S Picture='icon1.png' Price='" + std::to_string(price(cat, 1)) + "'/>", "first");
    say("<S Picture='icon3.png' Price='" + std::to_string(price(cat, 3)) + "'/>", "third");
    say("<StateFinal Picture='final.png'/>", "top");
    return s;
}

// What the tip's lines with that tag show now, as drawn.
std::string shownLines(cShopItem& _item, const char* _tag) {
    std::string text;
    const auto range = _item.getTile().getTip().getTexts().equal_range(_tag);
    for (auto it = range.first; it != range.second; ++it)
        for (cTextLine* line : it->second->getLines())
            if (line->isOwnVisible()) text += line->getText().narrow();
    return text;
}

// A level's own words, else the layout's line; the top has its own.
TEST(Shop, TheTipSaysTheWordsOfTheLevelBought) {
    const struct {
        UInt bought;
        const char* words;
    } cases[] = {{0, "first"}, {1, "own"}, {2, "third"}, {3, "top"}, {9, "top"}};
    ShopWorld world(wordsLayout());
    cShop& shop = world.make();
    for (const auto& c : cases) {
        ShopWorld::setBought(cUpgrade::UpCat, c.bought);
        shop.update(0);
        EXPECT_EQ(shop.getItem(cUpgrade::UpCat).levelWords(), WString(String(c.words).widen())) << c.bought;
        EXPECT_EQ(shownLines(shop.getItem(cUpgrade::UpCat), "What"), c.words) << c.bought;
        EXPECT_EQ(shownLines(shop.getItem(cUpgrade::UpDog), "What"), "own") << "an item without words";
    }
}

// The pointer rests on the tile while its Buy button is clicked: the tip it
// shows says the new level and its words from the purchase on, not from a
// later frame; the last purchase leaves it standing with the top's words.
TEST(Shop, APurchaseShowsInTheTipUnderThePointerAtOnce) {
    ShopWorld world(wordsLayout());
    cShop& shop = world.make();
    ShopWorld::setGold(100000);
    shop.update(0);
    cShopItem& cat = shop.getItem(cUpgrade::UpCat);
    cat.getTile().hovered();
    UI::runProcessPass();
    ASSERT_EQ(shownLines(cat, "Num"), "1");
    ASSERT_EQ(shownLines(cat, "What"), "first");
    const struct {
        const char* num;
        const char* words;
    } after[] = {{"2", "own"}, {"3", "third"}, {"4", "top"}};
    for (const auto& a : after) {
        cShopItem::onBuyButton(&cat.getBuyButton());
        EXPECT_TRUE(cat.getTile().getTip().isOwnVisible());
        EXPECT_EQ(shownLines(cat, "Num"), a.num);
        EXPECT_EQ(shownLines(cat, "What"), a.words);
    }
}

TEST(Shop, LayoutErrorsAreNamed) {
    struct Case {
        std::string tile;
        const char* text;
    };
    const Case cases[] = {
        {"", "Tile not found."},
        {"<Tile/>", "Tile States not found."},
        {"<Tile><States><a/><b/></States></Tile>", "Tile state not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ShopWorld world(shopXml(5, c.tile));
        const std::string text = qvtest::thrownText([&] { world.make(); });
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(cShop::getInstance(), nullptr);
    }
    // An icon without its States.
    std::string layout = shopXml();
    const std::string states = "<States><S Picture='icon1.png'";
    layout.replace(layout.find(states), 0, "</Icon><Icon>");
    ShopWorld world(layout);
    const std::string text = qvtest::thrownText([&] { world.make(); });
    EXPECT_NE(text.find("Tile States not found."), std::string::npos) << text;
}

}  // namespace

namespace {

// Buttons take clicks while enabled even when hidden: a shop waiting hidden
// under the map, or closed by its OK, must not run, or a click on the map
// would buy what lies under it.
TEST(Shop, RunsOnlyWhileShown) {
    std::string hidden = shopXml();
    hidden.replace(hidden.find("<Shop Visible='1'"), 17, "<Shop Visible='0'");
    ShopWorld world(hidden);
    cShop& shop = world.make();
    EXPECT_FALSE(shop.isOwnVisible());
    EXPECT_FALSE(shop.isEnabled());

    // Opened, then closed by OK.
    shop.show();
    shop.enable();
    cShop::onOkButton(nullptr);
    EXPECT_FALSE(shop.isEnabled());
}

}  // namespace
