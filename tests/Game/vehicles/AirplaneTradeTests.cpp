// Buying goods by airplane: the buy screen's lines and Buy buttons against
// the free money, the hold's boxes and places, OK paying once and the goods
// landing at the trip's end, Cancel, the money falling below the load while
// the screen is open, and the layouts' required elements.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/AirplaneFixtures.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/AirplaneUI.h"
#include "Game/GoodsFixtures.h"
#include "Game/HudFixtures.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Ui/Picture.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "progression/AwardManager.h"
#include "support/Thrown.h"
#include "system/ErrorTrace.h"

using namespace Engine;
using qvtest::sAirplaneLayout;
using qvtest::sHoldLayout;

namespace {

// The price of one item of every kind in these tests.
UInt priceOf(Int _kind) { return static_cast<UInt>(_kind) + 1; }

// Builds the path and text pairs laid over the test world's data: the buy screen, the hold, the
// trip strip and the product files. Wood and stone alone get a product file, as they are the kinds
// that a trip in these tests brings to the field.
std::vector<std::pair<std::string, std::string>> airFiles(const sAirplaneLayout& _screen, const sHoldLayout& _hold) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"Game/UI/AirplaneScreen.xml", qvtest::airplaneScreenXml(_screen)},
        {"Game/UI/Airplane.xml", qvtest::airplaneHoldXml(_hold)},
        {"Game/UI/AirplaneMinimap.xml",
         "<AirplaneMinimap Visible='1' Enable='1' FarmPos='0 0' MarketPos='100 0' BetweenPaths='10'>"
         "<HorseToMarket Picture='out.png'/><HorseToFarm Picture='back.png'/></AirplaneMinimap>"}};
    for (Int kind : {PRODUCT_WOOD, PRODUCT_STONE})
        files.push_back({std::string("Game/Products/") + getProductName(kind) + ".xml", qvtest::productXml()});
    return files;
}

// A level whose market opens _open, with its HUD, the buy screen open and
// every kind priced priceOf(kind).
struct AirWorld {
    // The world comes first, as the level is built from its files and records. The open kinds go
    // into the record before the level exists, so the level and its screen find them whenever they
    // read it.
    explicit AirWorld(std::list<eProduct> _open, const sAirplaneLayout& _screen = {}, const sHoldLayout& _hold = {},
                      ULong _money = 1000)
        : world("<G Type='2' Val='99'/>", airFiles(_screen, _hold)) {
        world.levels.records[0].AccessProduct = std::move(_open);
        level = std::make_unique<cLevel>();
        panel = std::make_unique<cStatusPanel>();
        for (Int k = 0; k < PRODUCT_COUNT; ++k) {
            // The price table is static and shared by every test in the process, so the old prices
            // are kept for the destructor. With priceOf, wood costs 13 and stone 14.
            saved[k] = cProduct::productsInfo[k].BuyCost;
            cProduct::productsInfo[k].BuyCost = priceOf(k);
        }
        // The argument is the new amount, not a difference: 50 given to a panel that holds 100
        // leaves 50.
        panel->changeMoney(_money);
        // The level's constructor makes the buy screen and the hold, so both are looked up only
        // after it has run.
        screen = cAirplaneScreen::getInstance();
        hold = cAirplaneUI::getInstance();
        screen->show();
        screen->enable();
    }
    // Puts the shared prices back, then ends the panel and the level while the world they were
    // built in still stands. The world is the first member and so is destroyed last.
    ~AirWorld() {
        for (Int k = 0; k < PRODUCT_COUNT; ++k) cProduct::productsInfo[k].BuyCost = saved[k];
        panel.reset();
        level.reset();
    }
    // Calls the press handler directly, without a pointer click, so a disabled button does not
    // stop it. In the default layout buttons 0, 1 and 2 stand for 1, 5 and 10 items.
    void buy(eProduct _kind, Int _button) {
        cAirplaneScreen::onBuyButton(screen->getLine(_kind)->getBuyButton(_button));
    }
    // Returns the load as kind and count by turns, one pair for each box. The list starts with a
    // stray 99, so a getProdCounts that appended instead of replacing would show in every
    // comparison, also for an empty hold.
    [[nodiscard]] std::vector<UInt> pairs() const {
        std::vector<UInt> data{99};
        hold->getProdCounts(data);
        return data;
    }

    qvtest::HudWorld world;
    std::unique_ptr<cLevel> level;
    std::unique_ptr<cStatusPanel> panel;
    // Not owned: both pointers are valid only while the level lives.
    cAirplaneScreen* screen = nullptr;
    cAirplaneUI* hold = nullptr;
    UInt saved[PRODUCT_COUNT] = {};
};

// Walks the lines by kind, so the result is in rising kind order whatever order the record listed
// them in. Where a line stands is compared separately.
std::vector<Int> shownLines(const cAirplaneScreen* _screen) {
    std::vector<Int> shown;
    for (Int k = 0; k < cAirplaneScreen::LINES; ++k)
        if (_screen->getLine(k)->isOwnVisible()) shown.push_back(k);
    return shown;
}

}  // namespace

// The record's order must not matter: stone listed before wood still shows wood first, since its
// kind number is lower.
TEST(AirplaneScreen, ShowsTheOpenKindsInKindOrderOnAtMostSixteenPlaces) {
    struct sCase {
        std::list<eProduct> open;
        std::vector<Int> shown;
    } cases[] = {
        {{PRODUCT_STONE, PRODUCT_WOOD}, {PRODUCT_WOOD, PRODUCT_STONE}},
        {{}, {}},
        {{PRODUCT_WHEAT, static_cast<eProduct>(0)}, {0, PRODUCT_WHEAT}},
        // Seventeen open kinds: the last one finds no place.
        {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    // Kinds 0 to 16 make seventeen, one more than the places, so the line of kind 16 must stay
    // hidden.
    for (Int k = 0; k < 17; ++k) cases[3].open.push_back(static_cast<eProduct>(k));
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.open.size());
        AirWorld air(c.open);
        ASSERT_EQ(shownLines(air.screen), c.shown);
        // The shown lines fill the places without gaps: with wood and stone open, stone is second
        // and stands on place 1, whatever its kind number. The third button is compared too, to
        // see that the whole line moved and not just its icon.
        for (size_t d = 0; d < c.shown.size(); ++d) {
            const cAirplaneScreen::cProductLine* line = air.screen->getLine(c.shown[d]);
            EXPECT_EQ(line->getIcon()->getPosition(), air.screen->getPlaces()[d]);
            EXPECT_EQ(line->getBuyButton(2)->getPosition(), air.screen->getPlaces()[d] + Vector2(140, 0));
            EXPECT_TRUE(line->isOwnEnabled());
        }
        if (c.open.size() == 17) {
            // A line without a place must be disabled as well as hidden.
            EXPECT_FALSE(air.screen->getLine(16)->isOwnEnabled());
        }
    }
}

// The amounts lie on both sides of each threshold: 64 is one short of five wood, 65 buys them
// exactly, so an equal amount must count as enough.
TEST(AirplaneScreen, BuyButtonsFollowTheFreeMoney) {
    // Wood costs 13: the buttons for 1, 5 and 10 items need 13, 65 and 130.
    struct sCase {
        ULong money;
        bool enabled[3];
    } cases[] = {
        {0, {false, false, false}}, {12, {false, false, false}}, {13, {true, false, false}}, {64, {true, false, false}},
        {65, {true, true, false}},  {129, {true, true, false}},  {130, {true, true, true}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.money);
        AirWorld air({PRODUCT_WOOD}, {}, {}, c.money);
        air.screen->update();
        const cAirplaneScreen::cProductLine* line = air.screen->getLine(PRODUCT_WOOD);
        EXPECT_EQ(line->getCostText()->getText(), u"13");
        const char16_t* labels[] = {u"1", u"5", u"10"};
        for (Int b = 0; b < 3; ++b) {
            EXPECT_EQ(line->getBuyButton(b)->getLabel()->getText(), labels[b]);
            EXPECT_EQ(line->getBuyButton(b)->isOwnEnabled(), c.enabled[b]) << "button " << b;
        }
    }

    // A load lowers the free money; a box pressed out of the hold raises it.
    AirWorld air({PRODUCT_WOOD, PRODUCT_STONE}, {}, {}, 100);
    // Five wood take 65 of the 100, and the 35 left pay for one more but not for five. There is no
    // update call from here on: the press and the click on the box must refresh the buttons
    // themselves.
    air.buy(PRODUCT_WOOD, 1);
    EXPECT_EQ(air.hold->total, 65u);
    EXPECT_EQ(air.screen->getFreeMoney(), 35u);
    const cAirplaneScreen::cProductLine* wood = air.screen->getLine(PRODUCT_WOOD);
    EXPECT_TRUE(wood->getBuyButton(0)->isOwnEnabled());
    EXPECT_FALSE(wood->getBuyButton(1)->isOwnEnabled());
    EXPECT_TRUE(air.screen->getOkButton()->isOwnEnabled());
    // The front box holds all five wood, so one click gives back the whole 65. With nothing
    // loaded, OK is disabled again.
    air.hold->getBoxes().front()->clicked();
    EXPECT_EQ(air.hold->total, 0u);
    EXPECT_EQ(air.screen->getFreeMoney(), 100u);
    EXPECT_TRUE(wood->getBuyButton(1)->isOwnEnabled());
    EXPECT_FALSE(air.screen->getOkButton()->isOwnEnabled());
}

// A count of -1 in the layout stands for a button with no count. It reads as zero items, which
// cost nothing, so the button stays enabled even with no money at all.
TEST(AirplaneScreen, AButtonWithoutACountShowsZeroStaysEnabledAndBuysNothing) {
    sAirplaneLayout layout;
    layout.counts[0] = -1;
    AirWorld air({PRODUCT_WOOD}, layout, {}, 0);
    cTextAnimButton* button = air.screen->getLine(PRODUCT_WOOD)->getBuyButton(0);
    EXPECT_EQ(button->getLabel()->getText(), u"0");
    EXPECT_TRUE(button->isOwnEnabled());
    air.buy(PRODUCT_WOOD, 0);
    EXPECT_TRUE(air.hold->getBoxes().empty());
    EXPECT_EQ(air.hold->total, 0u);
}

// Ten wood cost 130 of the default 1000, so only the hold can limit a press. A press that does not
// fit whole is filled as far as it goes: ten items into three boxes of three gives 9.
TEST(AirplaneScreen, APressBuysWhatFitsInTheHold) {
    struct sCase {
        int capacity;
        std::vector<int> places;
        int button;
        UInt bought;
    } cases[] = {
        {3, {3}, 2, 9},    // three boxes of three
        {10, {3}, 2, 10},  // room enough
        {4, {1}, 1, 4},    // one place
        {10, {0}, 2, 0},   // no place at all
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.capacity * 10 + c.places[0]);
        sHoldLayout hold;
        hold.capacity = c.capacity;
        hold.places = c.places;
        AirWorld air({PRODUCT_WOOD}, {}, hold);
        air.buy(PRODUCT_WOOD, c.button);
        // Only the items that found room are charged: 9 stowed wood make 117, not the 130 of a
        // full press.
        EXPECT_EQ(air.hold->total, c.bought * priceOf(PRODUCT_WOOD));
        UInt items = 0;
        for (const cAirplaneUI::cProductBox* box : air.hold->getBoxes()) items += box->getCount();
        EXPECT_EQ(items, c.bought);
        // Short of the count, the hold is full for the kind.
        if (c.bought < 10) {
            EXPECT_FALSE(air.hold->canAddProduct(PRODUCT_WOOD));
        }
    }
}

TEST(AirplaneScreen, OkPaysOnceAndTheGoodsLandWhenTheTripEnds) {
    AirWorld air({PRODUCT_WOOD, PRODUCT_STONE}, {}, {}, 500);
    // The counter starts at 9 so that the 2 expected at the end can only come from setting it;
    // adding to it would give 11.
    setAwardCounter(cAwardManager::AWARD_06, 9);
    air.buy(PRODUCT_WOOD, 1);
    air.buy(PRODUCT_STONE, 0);
    const UInt total = 5 * 13 + 14;
    ASSERT_EQ(air.hold->total, total);
    cAirMinimap* strip = cAirMinimap::getInstance();
    // With no trip time, the first process call after the clock moves ends the trip. Until then it
    // is still active, so its data can be read right after OK.
    strip->setTripTime(0);
    cAirplaneScreen::onOkButton(air.screen->getOkButton());
    const sHorseData* trip = strip->getTripData();
    ASSERT_NE(trip, nullptr);
    EXPECT_FLOAT_EQ(trip->elapsed, 0.0f);
    EXPECT_EQ(trip->cost, total);
    // The trip keeps the load as kind and count pairs in the order of the boxes. The hold itself
    // is emptied at once, ready for the next load.
    EXPECT_EQ(trip->counts, (std::vector<UInt>{PRODUCT_WOOD, 5, PRODUCT_STONE, 1}));
    EXPECT_TRUE(air.hold->getBoxes().empty());
    EXPECT_EQ(air.hold->total, 0u);
    EXPECT_EQ(air.panel->getMoney(), 500u - total);
    EXPECT_FALSE(air.screen->isOwnEnabled());

    // The clock has to move before the strip is processed, as the trip ends by the time elapsed.
    air.world.step(100);
    strip->process();
    cScavenger::freeAll();
    EXPECT_EQ(strip->getTripData(), nullptr);
    size_t wood = 0, stone = 0;
    for (cProduct* product : cProduct::liveProducts) {
        EXPECT_TRUE(air.level->getMovingZone().isInside(product->getPosition()));
        // The comparison adds 1 or 0, so each sum counts the goods of its kind.
        wood += product->type == PRODUCT_WOOD;
        stone += product->type == PRODUCT_STONE;
    }
    EXPECT_EQ(wood, 5u);
    EXPECT_EQ(stone, 1u);
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_06), 2u);
    // The money is read again after the landing: the 79 left the panel at OK and must not be taken
    // a second time.
    EXPECT_EQ(air.panel->getMoney(), 500u - total);
}

TEST(AirplaneScreen, CancelEmptiesTheHoldAndMovesNoMoney) {
    AirWorld air({PRODUCT_WOOD, PRODUCT_STONE}, {}, {}, 300);
    // Ten wood and five stone cost 200 of the 300 and fill one box each. The load is only a
    // reservation, so Cancel has no money to give back.
    air.buy(PRODUCT_WOOD, 2);
    air.buy(PRODUCT_STONE, 1);
    ASSERT_EQ(air.hold->getBoxes().size(), 2u);
    cAirplaneScreen::onCancelButton(air.screen->getCancelButton());
    EXPECT_TRUE(air.hold->getBoxes().empty());
    EXPECT_EQ(air.hold->total, 0u);
    EXPECT_EQ(air.panel->getMoney(), 300u);
    EXPECT_EQ(cAirMinimap::getInstance()->getTripData(), nullptr);
    EXPECT_FALSE(air.screen->isOwnEnabled());
}

TEST(AirplaneScreen, MoneyFallingBelowTheLoadFreesNothingAndRefusesOk) {
    AirWorld air({PRODUCT_WOOD}, {}, {}, 100);
    air.buy(PRODUCT_WOOD, 1);
    ASSERT_EQ(air.hold->total, 65u);
    // The load of 65 is now worth more than the 50 in the panel. The free money must stop at 0 and
    // not wrap below it, or every button would be enabled.
    air.panel->changeMoney(50);
    air.screen->update();
    EXPECT_EQ(air.screen->getFreeMoney(), 0u);
    for (Int b = 0; b < 3; ++b) EXPECT_FALSE(air.screen->getLine(PRODUCT_WOOD)->getBuyButton(b)->isOwnEnabled());
    // The handler is called directly, so the refusal has to come from its own check of the money.
    // The load stays and the screen remains open, so boxes can still be pressed out.
    cAirplaneScreen::onOkButton(air.screen->getOkButton());
    EXPECT_EQ(cAirMinimap::getInstance()->getTripData(), nullptr);
    EXPECT_EQ(air.panel->getMoney(), 50u);
    EXPECT_EQ(air.hold->total, 65u);
    EXPECT_TRUE(air.screen->isOwnVisible());
    EXPECT_TRUE(air.screen->isOwnEnabled());
}

// A default box takes ten items and a new one is begun when it is full: 25 wood on three places
// make 10, 10 and 5, while on two places the last five are left out.
TEST(AirplaneHold, FillsBoxesInHoldOrderUpToItsPlaces) {
    struct sCase {
        int places;
        UInt items;
        UInt fit;
        std::vector<UInt> pairs;
    } cases[] = {
        {3, 25, 25, {PRODUCT_WOOD, 10, PRODUCT_WOOD, 10, PRODUCT_WOOD, 5}},
        {2, 25, 20, {PRODUCT_WOOD, 10, PRODUCT_WOOD, 10}},
        {3, 0, 0, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.places);
        sHoldLayout layout;
        layout.places = {c.places};
        AirWorld air({PRODUCT_WOOD}, {}, layout);
        // Each item is added only after canAddProduct has agreed, so the loop ends early when the
        // hold is full.
        for (UInt i = 0; i < c.items && air.hold->canAddProduct(PRODUCT_WOOD); ++i) air.hold->addProduct(PRODUCT_WOOD);
        EXPECT_EQ(air.pairs(), c.pairs);
        EXPECT_EQ(air.hold->total, c.fit * priceOf(PRODUCT_WOOD));
        // A kind of its own finds a place only while one is free.
        EXPECT_EQ(air.hold->canAddProduct(PRODUCT_STONE), air.hold->getBoxes().size() < static_cast<size_t>(c.places));
        // Box n stands on place n, counted from the hold's centre.
        Int place = 0;
        for (const cAirplaneUI::cProductBox* box : air.hold->getBoxes())
            EXPECT_EQ(box->getPosition(), air.hold->getCenterPosition() + air.hold->getPlaces(0)[place++]);
    }

    // A box pressed out lowers the total by its items and the others close up.
    AirWorld air({PRODUCT_WOOD}, {}, {});
    // Seven stone and three wood take a box each, 137 in all. Pressing out the stone leaves 39,
    // and the wood box moves from place 1 to place 0.
    for (int i = 0; i < 7; ++i) air.hold->addProduct(PRODUCT_STONE);
    for (int i = 0; i < 3; ++i) air.hold->addProduct(PRODUCT_WOOD);
    air.hold->getBoxes().front()->clicked();
    EXPECT_EQ(air.hold->total, 3 * priceOf(PRODUCT_WOOD));
    EXPECT_EQ(air.pairs(), (std::vector<UInt>{PRODUCT_WOOD, 3}));
    EXPECT_EQ(air.hold->getBoxes().front()->getPosition(), air.hold->getCenterPosition() + air.hold->getPlaces(0)[0]);

    // Unload and clear leave an empty hold, also when it is empty already.
    air.hold->unload();
    EXPECT_EQ(air.pairs(), std::vector<UInt>{});
    air.hold->addProduct(PRODUCT_WOOD);
    air.hold->clear();
    air.hold->clear();
    air.hold->unload();
    EXPECT_EQ(air.pairs(), std::vector<UInt>{});
    EXPECT_EQ(air.hold->total, 0u);
}

// The upgrade is set while the screen is hidden, and the next show applies it. Levels count from
// 0, so upgrade 2 shows the third of the five pictures.
TEST(AirplaneHold, AnUpgradeShowsItsPictureAndPlacesAtTheNextOpening) {
    AirWorld air({PRODUCT_WOOD});
    air.screen->hide();
    cAirplane::getInstance()->setUpgrade(2);
    air.screen->show();
    for (UInt n = 0; n < 5; ++n) EXPECT_EQ(air.hold->getLevelPicture(n)->isOwnVisible(), n == 2) << n;
    EXPECT_EQ(air.hold->getPlacesCount(), 5u);
    // Five different kinds need a box each and use up the five places. Wood is none of kinds 0 to
    // 4, so it would need a sixth.
    for (int i = 0; i < 5; ++i) air.hold->addProduct(static_cast<eProduct>(i));
    EXPECT_FALSE(air.hold->canAddProduct(PRODUCT_WOOD));
    EXPECT_EQ(air.hold->getBoxes().back()->getPosition(), air.hold->getCenterPosition() + air.hold->getPlaces(2)[4]);
}

// Of seven levels in the layout the first five are used. A level without a picture keeps its
// places, so goods still fit; only the slot pictures are absent.
TEST(AirplaneHold, SurplusLevelsAreIgnoredAndALevelWithoutPictureHasNoSlots) {
    struct sCase {
        std::vector<int> places;
        bool pictures;
        size_t levelPictures;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, true, 5},
        {{3, 4}, false, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.places.size());
        sHoldLayout layout;
        layout.places = c.places;
        layout.withPictures = c.pictures;
        AirWorld air({PRODUCT_WOOD}, {}, layout);
        EXPECT_EQ(air.hold->getPlacesCount(), static_cast<UInt>(c.places[0]));
        // The long case looks at the last usable level, 4, with its five places; the short one
        // looks at level 1, with four.
        EXPECT_EQ(air.hold->getPlaces(c.places.size() > 4 ? 4 : 1).size(),
                  static_cast<size_t>(c.places.size() > 4 ? 5 : 4));
        // Besides the box prototypes the hold holds the level pictures only;
        // slot pictures hang on them.
        size_t pictures = 0;
        // Only direct children are counted, so a slot picture hung on the hold itself would raise
        // the number.
        for (const cView* child : air.hold->getChildren())
            if (!dynamic_cast<const cAirplaneUI::cProductBox*>(child)) ++pictures;
        EXPECT_EQ(pictures, c.levelPictures);
        if (c.pictures) {
            EXPECT_EQ(air.hold->getLevelPicture(0)->getChildren().size(), 1u);
            EXPECT_EQ(air.hold->getLevelPicture(4)->getChildren().size(), 5u);
        }
    }
}

TEST(AirplaneScreen, RequiredLayoutElementsNameThemselves) {
    struct sCase {
        const char* name;
        sAirplaneLayout screen;
        sHoldLayout hold;
        std::string error;
    } cases[] = {
        {"no lines", {}, {}, "ProductLines"},
        {"37 lines", {}, {}, "ProductLines"},
        {"no places", {}, {}, "ProductPlaces"},
        {"37 boxes", {}, {}, "ProductBoxes"},
        {"17 places", {}, {}, ""},
    };
    // Each case spoils one element of the default layout. The last is not an error: a seventeenth
    // place is dropped and the level loads with sixteen.
    cases[0].screen.withLines = false;
    cases[1].screen.lines = 37;
    cases[2].screen.withPlaces = false;
    cases[3].hold.boxes = 37;
    cases[4].screen.places = 17;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The world is built without AirWorld because the level's constructor is expected to throw
        // here.
        qvtest::HudWorld world("<G Type='2' Val='99'/>", airFiles(c.screen, c.hold));
        if (c.error.empty()) {
            cLevel level;
            EXPECT_EQ(cAirplaneScreen::getInstance()->getPlaces().size(), 16u);
            continue;
        }
        const std::string thrown = qvtest::thrownText([] { cLevel level; });
        // The message must begin with the element's name. The line break after it makes the whole
        // name match, not just the start of a longer one.
        EXPECT_EQ(thrown.rfind(c.error + "\n", 0), 0u) << thrown;
        // The trace outlives the exception, so it is cleared before the next case adds its own.
        clearErrorTrace();
        // A failed level must leave neither instance registered, or the next case would be refused
        // as a second one.
        EXPECT_EQ(cAirplaneScreen::getInstance(), nullptr);
        EXPECT_EQ(cAirplaneUI::getInstance(), nullptr);
    }

    AirWorld air({PRODUCT_WOOD});
    // A second screen or hold is refused while the first lives, and the failed attempt must leave
    // the first screen registered.
    EXPECT_EQ(qvtest::thrownText([] { cAirplaneScreen second(nullptr); }).rfind("Object already exist.", 0), 0u);
    EXPECT_EQ(qvtest::thrownText([] { cAirplaneUI second(nullptr); }).rfind("Object already exist.", 0), 0u);
    clearErrorTrace();
    EXPECT_EQ(cAirplaneScreen::getInstance(), air.screen);
}
