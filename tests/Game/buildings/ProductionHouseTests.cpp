// Production houses and plots: the batch count, the definition checks, the
// layout of the building places, buying on a plot, the production run and
// the results that outlive their house or product.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "progression/AwardManager.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/HouseProgress.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/ProductionFixtures.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/goods/Product.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/effects/SinusMoveEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "support/TutorialSupport.h"
#include "Ui/View.h"
#include "Game/buildings/UpgradeButton.h"
#include "Common/GameMode.h"
#include "Ui/Scavenger.h"
#include "support/Thrown.h"
#include "Ui/ViewHandle.h"
#include "system/Profile.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Animals on the ground for the batch-count table, by kind.
UInt g_animals[PET_NONE + 1] = {};
// Serves as the query's animal counter and reads the shared table, so a case has to fill g_animals
// before it calls computeBatchCount. The table has PET_NONE + 1 entries, which keeps a lookup of
// PET_NONE itself inside the array.
UInt countAnimals(ePet _kind) { return g_animals[_kind]; }

}  // namespace

// Each row sets the stock and the animals, runs computeBatchCount once and compares all four
// fields of the result. In the row with plain and upgraded rams, productionNum is 4 with 2 plain
// and 3 upgraded: both plain rams go first, then 2 upgraded ones, so count is 4 and countB is 2.
TEST(ProductionHouse, TheBatchCountFollowsStockAnimalsAndNeedAllProducts) {
    struct Case {
        const char* name;
        eProdHouse kind;
        // The upper bound of the run: no row expects a count above it, however much is in stock.
        UInt productionNum;
        // With needAll a run is all or nothing. One Wood for three batches gives 1 without the
        // flag and 0 with it.
        bool needAll;
        // Rows may list fewer inputs than the array holds; the remaining entries are initialised
        // from empty braces and so keep the defaults of sHouseStuff.
        sHouseStuff inputs[HOUSE_INPUTS];
        UInt stock4, stock12;  // Swords, Wood
        UInt ram, ramUp, boar, boarUp;
        UInt count;
        // kindA is the plain animal and kindB the upgraded one, each PET_NONE when none of that
        // kind is taken. For a house fed by animals, count - countB is the share of kindA.
        ePet kindA, kindB;
        UInt countB;
    } cases[] = {
        {"two inputs, the scarcer limits",
         HOUSE_WEAPONRY,
         3,
         false,
         {PRODUCT_SWORD, PRODUCT_WOOD},
         5,
         1,
         0,
         0,
         0,
         0,
         1,
         PET_NONE,
         PET_NONE,
         0},
        {"enough of both",
         HOUSE_WEAPONRY,
         3,
         false,
         {PRODUCT_SWORD, PRODUCT_WOOD},
         5,
         4,
         0,
         0,
         0,
         0,
         3,
         PET_NONE,
         PET_NONE,
         0},
        {"need all refuses a short run",
         HOUSE_WEAPONRY,
         3,
         true,
         {PRODUCT_SWORD, PRODUCT_WOOD},
         5,
         1,
         0,
         0,
         0,
         0,
         0,
         PET_NONE,
         PET_NONE,
         0},
        {"need all with enough",
         HOUSE_WEAPONRY,
         3,
         true,
         {PRODUCT_SWORD, PRODUCT_WOOD},
         3,
         3,
         0,
         0,
         0,
         0,
         3,
         PET_NONE,
         PET_NONE,
         0},
        {"plain rams first, then upgraded",
         HOUSE_SAW_MILL,
         4,
         false,
         {PET_RAM},
         0,
         0,
         2,
         3,
         0,
         0,
         4,
         PET_RAM,
         PET_RAM_UP,
         2},
        {"only upgraded rams", HOUSE_SAW_MILL, 4, false, {PET_RAM}, 0, 0, 0, 3, 0, 0, 3, PET_NONE, PET_RAM_UP, 3},
        {"plain rams suffice", HOUSE_SAW_MILL, 2, false, {PET_RAM}, 0, 0, 5, 3, 0, 0, 2, PET_RAM, PET_NONE, 0},
        {"no rams at all", HOUSE_STONE_MINE, 2, false, {PET_RAM}, 0, 0, 0, 0, 0, 0, 0, PET_NONE, PET_NONE, 0},
        {"the ram incubator ignores upgraded rams",
         HOUSE_INCUBATOR_RAM,
         3,
         false,
         {PET_RAM, PRODUCT_CVERG_CLOTH},
         0,
         0,
         0,
         4,
         0,
         0,
         0,
         PET_NONE,
         PET_NONE,
         0},
        {"the boar incubator takes plain boars",
         HOUSE_INCUBATOR_BOAR,
         3,
         false,
         {PET_BOAR, PRODUCT_YOTUN_HELMET},
         0,
         0,
         0,
         0,
         2,
         5,
         2,
         PET_BOAR,
         PET_NONE,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UInt stock[PRODUCT_COUNT] = {};
        stock[4] = c.stock4;
        stock[12] = c.stock12;
        // Ten is above the largest productionNum in the table, 4, so these two goods do not set
        // the count in any row.
        stock[18] = 10;
        stock[19] = 10;
        // g_animals keeps its values from one case to the next, so all four counts are written
        // each time, zeros included.
        g_animals[PET_RAM] = c.ram;
        g_animals[PET_RAM_UP] = c.ramUp;
        g_animals[PET_BOAR] = c.boar;
        g_animals[PET_BOAR_UP] = c.boarUp;
        sBatchQuery query;
        query.kind = c.kind;
        query.productionNum = c.productionNum;
        query.needAll = c.needAll;
        // Four entries are copied by a literal bound, which relies on HOUSE_INPUTS being at least
        // 4.
        for (int i = 0; i < 4; ++i) query.inputs[i] = c.inputs[i];
        // The query refers to this local array, so the array has to stay alive until
        // computeBatchCount has returned.
        query.stock = stock;
        query.animals = &countAnimals;
        const sBatchResult result = computeBatchCount(query);
        EXPECT_EQ(result.count, c.count);
        EXPECT_EQ(result.kindA, c.kindA);
        EXPECT_EQ(result.kindB, c.kindB);
        EXPECT_EQ(result.countB, c.countB);
    }
}

// Only worlds 4 and 6 swap the potion; the others keep the fire potion. The input is read from the
// house table itself, so the test also ties the yak incubator's second entry to the good that gets
// replaced.
TEST(ProductionHouse, TheYakIncubatorsPotionDependsOnTheWorld) {
    const struct {
        Int world;
        eProduct input;
    } cases[] = {{0, PRODUCT_FIRE_POTION}, {1, PRODUCT_FIRE_POTION}, {2, PRODUCT_FIRE_POTION}, {3, PRODUCT_FIRE_POTION},
                 {4, PRODUCT_GROM_POTION}, {5, PRODUCT_FIRE_POTION}, {6, PRODUCT_ICE_POTION}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        EXPECT_EQ(replaceInputByWorld(HOUSE_TABLE[HOUSE_INCUBATOR_YAK].inputs[1].good, c.world), c.input);
        // Other inputs never change.
        EXPECT_EQ(replaceInputByWorld(PRODUCT_CVERG_CLOTH, c.world), PRODUCT_CVERG_CLOTH);
    }
    // The table: item = kind + 7, inputs end with none, animals first.
    for (Int kind = 0; kind < PROD_HOUSE_COUNT; ++kind) {
        // Item and tip are derived from the row's index: kind 0 has item 7 and tip 22, kind 1 has
        // item 8 and tip 23. A row inserted in the middle would shift both numbers for the rows
        // after it.
        SCOPED_TRACE(kind);
        EXPECT_EQ(HOUSE_TABLE[kind].item, kind + 7);
        // The names are compared as text, since the table and getProdHouseName need not return the
        // same pointer.
        EXPECT_STREQ(HOUSE_TABLE[kind].name, getProdHouseName(kind));
        EXPECT_EQ(HOUSE_TABLE[kind].tip, kind + 22);
    }
}

// Each row changes one part of an otherwise good definition, creates a melt house from it and
// looks for the expected message in what was thrown. An empty message means that the definition
// has to load.
TEST(ProductionHouse, DefinitionsAreCheckedWhenTheyLoad) {
    const std::string goodOverload =
        "<Overload ClicksNumMax='9' ClicksNum='4' DeltaTimePart='0.5' RedThresoldPart='0.3' RecoverySpeed='0.4'/>";
    // Builds five levels and puts the given Overload only into the third, index 2. The faulty
    // record thus comes after two good ones, which shows that the check is made for later levels
    // too and not just for the first.
    auto levelsWith = [&](const std::string& _overload) {
        std::string s;
        for (int i = 0; i < 5; ++i)
            s += qvtest::productionLevelXml(i, "MaxProductionTime='2' ProductionNum='2'",
                                            i == 2 ? _overload : goodOverload);
        return s;
    };
    struct Case {
        const char* name;
        qvtest::sHouseParts parts;
        // Matched as a substring, so a row may give only the part of the message it cares about.
        const char* error;  // empty: loads
    };
    // Applies one change to a fresh default definition, so that no row inherits the change of
    // another.
    auto parts = [](auto _change) {
        qvtest::sHouseParts p;
        _change(p);
        return p;
    };
    const Case cases[] = {
        {"plain", qvtest::sHouseParts(), ""},
        {"no Overload", parts([&](auto& p) { p.levels = levelsWith(""); }), "Overload not found."},
        {"ClicksNum 0", parts([&](auto& p) {
             // ClicksNum is the divisor when DeltaTimePart is converted (MaxProductionTime /
             // ClicksNum x part), so a zero has to be refused before that division.
             p.levels = levelsWith(
                 "<Overload ClicksNumMax='9' ClicksNum='0' DeltaTimePart='0.5' "
                 "RedThresoldPart='0.3' RecoverySpeed='0.4'/>");
         }),
         "Overload loading error."},
        {"RedThresoldPart 0", parts([&](auto& p) {
             p.levels = levelsWith(
                 "<Overload ClicksNumMax='9' ClicksNum='3' DeltaTimePart='0.5' "
                 "RedThresoldPart='0' RecoverySpeed='0.4'/>");
         }),
         "Overload loading error."},
        {"negative DeltaTimePart", parts([&](auto& p) {
             p.levels = levelsWith(
                 "<Overload ClicksNumMax='9' ClicksNum='3' DeltaTimePart='-0.5' "
                 "RedThresoldPart='0.3' RecoverySpeed='0.4'/>");
         }),
         "Overload loading error."},
        {"RecoverySpeed 0", parts([&](auto& p) {
             p.levels = levelsWith(
                 "<Overload ClicksNumMax='9' ClicksNum='3' DeltaTimePart='0.5' "
                 "RedThresoldPart='0.3' RecoverySpeed='0'/>");
         }),
         "Overload loading error."},
        {"DeltaTimePart 0", parts([&](auto& p) {
             // Zero is accepted here although -0.5 is refused: the lower bound of DeltaTimePart
             // includes zero, while RedThresoldPart and RecoverySpeed have to be above it.
             p.levels = levelsWith(
                 "<Overload ClicksNumMax='9' ClicksNum='3' DeltaTimePart='0' "
                 "RedThresoldPart='0.3' RecoverySpeed='0.4'/>");
         }),
         ""},
        {"no HousePlace", parts([](auto& p) { p.housePlace = false; }),
         "Game/Houses/w0/MeltHouse.xml: HousePlace not found."},
        {"no FinishPoints", parts([](auto& p) { p.finishPoints = false; }),
         "Game/Houses/w0/MeltHouse.xml: FinishPoints0 not found."},
        {"no DropArea", parts([](auto& p) { p.dropArea = false; }),
         "Game/Houses/w0/MeltHouse.xml: DropArea0 not found."},
        {"no points at all", parts([](auto& p) { p.points = 0; }), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::ProductionWorld world("", qvtest::productionHouseXml(c.parts));
        world.start();
        world.build();
        // The returned house is not kept; only the text of the exception matters to the rows.
        const std::string thrown = qvtest::thrownText([] { cProductionHouse::create(HOUSE_MELT); });
        if (*c.error == 0) {
            // thrownText returns this fixed text when the call ends without an exception.
            EXPECT_EQ(thrown, "(nothing thrown)");
        } else {
            EXPECT_NE(thrown.find(c.error), std::string::npos) << thrown;
        }
        // A house whose loading throws must not stay in allHouses, or later walks over that
        // registry would meet a half-made house. For the rows that load, the second half of the
        // condition is true and nothing is checked.
        EXPECT_TRUE(cProductionHouse::allHouses.empty() || *c.error == 0);
    }
}

// The five levels get different numbers (times 2 to 6, batches 1 to 5), so a record stored under
// the wrong index shows up as a wrong value.
TEST(ProductionHouse, ALevelRecordStoresConvertedTimesAndIgnoresSurplusEntries) {
    qvtest::sHouseParts p;
    p.points = 9;
    for (int i = 0; i < 5; ++i)
        p.levels += qvtest::productionLevelXml(
            i, "MaxProductionTime='" + std::to_string(2 + i) + "' ProductionNum='" + std::to_string(i + 1) + "'",
            "<Overload ClicksNumMax='9' ClicksNum='4' DeltaTimePart='0.5' RedThresoldPart='0.3' "
            "RecoverySpeed='0.4'/>");
    // A sixth level with values of 99, which none of the five expected records contains. If it
    // overwrote one of them, the loop below would fail.
    p.levels += qvtest::productionLevelXml(5, "MaxProductionTime='99' ProductionNum='99'");
    qvtest::ProductionWorld world("", qvtest::productionHouseXml(p));
    world.start();
    world.build();
    cProductionHouse* house = cProductionHouse::create(HOUSE_MELT);
    for (UInt i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // For level 2 the time is 2 + 2 = 4, the batch number 3, and the stored DeltaTimePart 4 /
        // 4 x 0.5 = 0.5. The field therefore holds a time after loading and no longer the fraction
        // written in the XML.
        EXPECT_FLOAT_EQ(house->getLevel(i).MaxProductionTime, static_cast<Float>(2 + i));
        EXPECT_EQ(house->getLevel(i).ProductionNum, i + 1);
        // MaxProductionTime / ClicksNum x part.
        EXPECT_FLOAT_EQ(house->getLevel(i).DeltaTimePart, static_cast<Float>(2 + i) / 4 * 0.5f);
    }
    EXPECT_FLOAT_EQ(house->getRamAccel(), 2);
    for (UInt i = 0; i < cProductionHouse::PLACES; ++i) {
        // The places lie 250 apart: x is 200, 450, 700 and so on, so points assigned to the wrong
        // place are noticed.
        EXPECT_EQ(house->getDropArea(i).x, static_cast<Float>(200 + 250 * i));
        EXPECT_EQ(house->getEntryPoint(i).y, 340);
        EXPECT_EQ(house->getFinishPoint(i).y, 310);
    }
    // Loading never shows the bars.
    EXPECT_FALSE(house->getProductionBar()->isOwnVisible());
    EXPECT_FALSE(house->getOverloadBar()->isOwnVisible());
    // The house is deleted by hand while the world it was created in still exists.
    delete house;
}

TEST(ProductionHouse, APlotNeedsAPositiveBoarAccel) {
    // A missing key, a zero and a negative number have to end in the same error, so leaving the
    // key out does not fall back to a usable value.
    for (const char* keys :
         {"FallingTime='0.5'", "FallingTime='0.5' BoarAccel='0'", "FallingTime='0.5' BoarAccel='-1'"}) {
        SCOPED_TRACE(keys);
        qvtest::sHouseParts p;
        p.plotKeys = keys;
        qvtest::ProductionWorld world("", qvtest::productionHouseXml(p));
        world.start();
        cLevel& level = world.build();
        // The exception comes out of createHousePlace itself, so a caller never receives a plot
        // with a bad BoarAccel.
        const std::string thrown = qvtest::thrownText([&] { level.createHousePlace(HOUSE_SMITH, 0, false, false); });
        EXPECT_NE(thrown.find("Invalid BoarAccel. Game/Houses/w0/SmithHouse.xml"), std::string::npos) << thrown;
        // The failed plot must also be gone from the registry, which other code walks to lay out
        // and count the plots.
        EXPECT_TRUE(cHousePlace::allPlaces.empty());
    }
}

// The definition leaves out FallingTime but keeps BoarAccel, without which the plot would not load
// at all. The fall must still come to an end, at a height offset of exactly 0.
TEST(ProductionHouse, APlotWithoutAFallSpeedLandsAtOnce) {
    qvtest::sHouseParts p;
    p.plotKeys = "BoarAccel='1'";
    qvtest::ProductionWorld world("", qvtest::productionHouseXml(p));
    world.start();
    cLevel& level = world.build();
    cHousePlace* plot = level.createHousePlace(HOUSE_SMITH, 0, false, false);
    plot->fallHousePlace(nullptr);
    // Even with no fall speed the plot counts as falling until a frame has run; landing is the
    // work of the frame update, not of fallHousePlace.
    EXPECT_TRUE(plot->isFalling());
    world.frames(2);
    EXPECT_FALSE(plot->isFalling());
    EXPECT_FLOAT_EQ(plot->getHeightOffset(), 0);
}

// A place record holds its plot positions in bordPos, and the index depends on how many plots
// share the place and whether a house stands there: 0 for one plot, 1 and 2 for two, 4, 3 and 5
// for three, 6 for one beside a house, 7 and 8 for two beside a house.
TEST(ProductionHouse, PlacesArrangeTheirHousesAndPlots) {
    struct Case {
        const char* name;
        // Per object: 'h' a house, 'p' a plot, 'r' rubble; then the place.
        std::vector<std::pair<char, UInt>> objects;
        // Expected plot slots in creation order (-1: not moved), grass flags.
        std::vector<int> slots;
    } cases[] = {
        {"one plot", {{'p', 0}}, {0}},
        {"two plots", {{'p', 0}, {'p', 0}}, {1, 2}},
        {"three plots", {{'p', 0}, {'p', 0}, {'p', 0}}, {4, 3, 5}},
        {"a fourth keeps its place", {{'p', 0}, {'p', 0}, {'p', 0}, {'p', 0}}, {4, 3, 5, -1}},
        {"beside a house", {{'h', 1}, {'p', 1}}, {6}},
        {"two beside a house", {{'h', 1}, {'p', 1}, {'p', 1}}, {7, 8}},
        {"rubble", {{'r', 2}}, {0}},
        {"places apart", {{'p', 0}, {'p', 1}, {'p', 2}}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::ProductionWorld world;
        world.start();
        cLevel& level = world.build();
        std::vector<std::pair<cHousePlace*, UInt>> plots;
        cProductionHouse* house = nullptr;
        for (const auto& [what, place] : c.objects) {
            if (what == 'h') {
                house = level.createProdHouse(HOUSE_MELT, place, nullptr);
            } else {
                cHousePlace* plot = level.createHousePlace(HOUSE_SMITH, place, what == 'r', false);
                // A marker position, so a plot that updateHousesPos leaves alone can be told from
                // one it has moved.
                plot->setPosition(Vector2(-1, -1));
                plots.emplace_back(plot, place);
            }
        }
        level.updateHousesPos();
        if (house) {
            // The rows with a house put it on place 1, which is why the index is fixed here.
            EXPECT_EQ(house->getPosition(), level.getPlaceRecord(1).buildingPos);
        }
        // The registry's order decides which plot takes which slot.
        std::vector<cHousePlace*> order(cHousePlace::allPlaces.begin(), cHousePlace::allPlaces.end());
        // Only the single-place cases with several plots depend on the order.
        for (size_t i = 0; i < plots.size(); ++i) {
            // The expected slot is looked up by the plot's rank in allPlaces, not by the order of
            // creation. With two plots, if the second one made comes first in the registry, it is
            // expected in slot 1 and the other in slot 2. In the row with separate places the rank
            // does not matter, as each expects slot 0.
            const int slot = c.slots[std::find(order.begin(), order.end(), plots[i].first) - order.begin()];
            const cHousePlace* plot = plots[i].first;
            SCOPED_TRACE(i);
            if (slot < 0) {
                EXPECT_EQ(plot->getPosition(), Vector2(-1, -1));
            } else {
                EXPECT_EQ(plot->getPosition(), level.getPlaceRecord(plots[i].second).bordPos[slot]);
                // Rubble is checked for its position only; the grass rule is for plots that can be
                // built on.
                if (!plot->isBroken()) {
                    // Even slots have grass and odd ones do not: of three plots, the one in slot 4
                    // has it and those in 3 and 5 do not.
                    EXPECT_EQ(plot->getGrass(), slot % 2 == 0);
                }
            }
        }
    }
}

// The limit itself still counts as the left side: x = 512 is not mirrored and 512.5 is.
TEST(ProductionHouse, HousesRightOfTheMiddleAreMirroredWithTheirBars) {
    const struct {
        Float x;
        bool mirrored;
    } cases[] = {{512, false}, {512.5f, true}, {200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        qvtest::ProductionWorld world;
        world.start();
        world.build();
        cProductionHouse* house = cProductionHouse::create(HOUSE_MELT);
        house->setPlaceIndex(0);
        // Both offsets are taken before the house moves, as the reference for an unmirrored house.
        // Measured after setPosition they would already contain the mirroring that is to be
        // tested.
        const Vector2 barFrom = house->getProductionBar()->getPosition() - house->getPosition();
        const Vector2 overFrom = house->getOverloadBar()->getPosition() - house->getProductionBar()->getPosition();
        house->setPosition(Vector2(c.x, 300));
        EXPECT_EQ(house->getInverseX(), c.mirrored);
        const Vector2 bar = house->getProductionBar()->getPosition();
        // Mirroring flips the sign of the bar's x offset. With an offset of 30, a house at 200 has
        // its bar at 230, and one at 512.5 has it at 482.5.
        EXPECT_FLOAT_EQ(bar.x, c.mirrored ? c.x - barFrom.x : c.x + barFrom.x);
        // The overload bar follows the production bar at an unchanged distance; that distance is
        // not mirrored.
        EXPECT_EQ(house->getOverloadBar()->getPosition() - bar, overFrom);
        // The upgrade button takes its position from the record of the place and not from the
        // house, so it stays put for all three x values.
        EXPECT_EQ(house->getUpgradeButton()->getPosition(), world.level->getPlaceRecord(0).upButtonPos);
        delete house;
    }
}

// A purchase needs enough money, a plot that is not falling, and the right to build the kind: a
// shop level, the story game, or a level that has the kind as a house of its own. Each refusing
// row lacks just one of these.
TEST(ProductionHouse, APlotBuysItsHouseForItsPrice) {
    // Smith: item 8, level 0 price 180.
    struct Case {
        const char* name;
        bool story;
        UInt shopLevel;
        ULong money;
        bool falling;
        bool bought;
        // The level's own buildings.
        const char* houses = "";
    } cases[] = {
        {"money equal to the price", false, 1, 180, false, true},
        {"one less", false, 1, 179, false, false},
        {"not bought in the shop", false, 0, 1000, false, false},
        {"the story game needs no shop level", true, 0, 180, false, true},
        {"while falling", false, 1, 1000, true, false},
        {"a kind the level builds itself, broken and built again", false, 0, 180, false, true,
         "<House PosIndex='0' Type='1' Upgrade='1'/>"},
        {"a kind the level offers only as a plot", false, 0, 1000, false, false,
         "<House PosIndex='0' Type='1' Upgrade='0'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the world is built and before modeKey is called, so the whole case runs in
        // one mode.
        isStoryMode = c.story;
        qvtest::ProductionWorld world(c.houses);
        world.start();
        cLevel& level = world.build();
        cProfile::setUInt(modeKey(cUpgrade::itemNames[cUpgrade::UpSmithHouse]), c.shopLevel);
        world.panel->changeMoney(c.money);
        // The plot stands on place 1, apart from place 0, which the rows with their own buildings
        // name.
        cHousePlace* plot = level.createHousePlace(HOUSE_SMITH, 1, false, false);
        EXPECT_EQ(plot->getPrice(), 180u);
        if (c.falling) plot->fallHousePlace(nullptr);
        plot->updateHousePlace();
        // The lock follows the money alone. With 1000 in hand and no shop level the plot is not
        // locked, and yet the click below buys nothing.
        EXPECT_EQ(plot->isLocked(), c.money < 180);
        plot->clicked();
        EXPECT_EQ(plot->isBought(), c.bought);
        EXPECT_EQ(level.findProdHouse(1) != nullptr, c.bought);
        // The subtraction is made only for a bought house, so the unsigned amount of 179 never
        // drops below zero.
        EXPECT_EQ(world.panel->getMoney(), c.bought ? c.money - 180 : c.money);
        if (!c.bought) continue;
        // The plot stays, disabled, until the house lands.
        EXPECT_TRUE(cHousePlace::allPlaces.count(plot));
        EXPECT_FALSE(plot->isOwnEnabled());
        // At 50 ms a frame this is 2 s, enough for the new house to come down and for its plot to
        // be removed.
        world.frames(40);
        EXPECT_FALSE(level.findProdHouse(1)->isFalling());
        EXPECT_FALSE(cHousePlace::allPlaces.count(plot));
        Engine::cScavenger::freeAll();
    }
    // The flag is global and has to be false again for the tests that follow. The loop uses only
    // EXPECT checks, so a failed one does not leave the test before this line.
    isStoryMode = false;
}

// The plot's tip goes when the plot is built on, though the plot stays,
// disabled, while its house comes down, and it does not come back in the
// frames that follow.
TEST(ProductionHouse, ThePlotsTipGoesWhenItsHouseIsBuilt) {
    qvtest::ProductionWorld world;
    // The layout has to be registered before the world starts, as the tip shown later is built
    // from it.
    world.shell.data(cFlyingTip::LAYOUT,
                     "<FlyingTip BodyOffset='10 10'><Panel Visible='1' Enable='1' position='400 300' size='100 50'/>"
                     "</FlyingTip>");
    world.start();
    cLevel& level = world.build();
    level.show();
    level.enable();
    level.setLevelTime(2);
    auto tutorial = std::make_unique<cTutorial>(nullptr);
    // Only the plot's tip is still to show.
    for (int tip = 0; tip < TIP_COUNT; ++tip)
        if (tip != Tip_HousePlace) tutorial->complete(static_cast<eTip>(tip));
    // Outside the story game the click buys only with a shop level, and the money has to cover the
    // price of 180.
    cProfile::setUInt(modeKey(cUpgrade::itemNames[cUpgrade::UpSmithHouse]), 1);
    world.panel->changeMoney(1000);
    cHousePlace* plot = level.createHousePlace(HOUSE_SMITH, 1, false, false);
    plot->updateHousePlace();
    (void)cHousePlace::showHelpTip(plot);
    // The tip has to be up before the click; otherwise the final check would pass without a tip
    // ever having been there.
    ASSERT_EQ(tutorial->getActiveTipId(), Tip_HousePlace);
    ASSERT_NE(tutorial->getActiveTip(), nullptr);
    qvtest::standTip();
    plot->clicked();
    ASSERT_TRUE(plot->isBought());
    // Every view's frame, as the game runs them, while the house falls.
    const auto drawn = [&] {
        // The active tip is fetched again on each call, because the pointer from before the click
        // may no longer be valid. A tip counts as drawn only if it is the plot's, visible and not
        // fully transparent.
        const iTip* tip = tutorial->getActiveTip();
        return tip && tutorial->getActiveTipId() == Tip_HousePlace && tip->isVisible() && tip->getAlpha() > 0;
    };
    for (int frame = 0; frame < 20; ++frame) {
        world.tick();
        // The list is copied first, since a view may add or remove views while it is being
        // processed, which would upset a loop over the live container.
        const std::vector<cView*> views(UI::getProcessViews().begin(), UI::getProcessViews().end());
        for (cView* view : views) view->process();
        tutorial->process();
    }
    EXPECT_FALSE(drawn()) << "the tip still stands over the plot being built on";
    // The tip must also be recorded as shown: being hidden for the moment would not keep it from
    // coming back.
    EXPECT_TRUE(tutorial->isShown(Tip_HousePlace));
    // The tutorial goes first, while the level and its views still exist; the queued objects are
    // freed after it.
    tutorial.reset();
    Engine::cScavenger::freeAll();
}

TEST(ProductionHouse, ANewLevelPutsHousesPlotsAndRubbleOnItsPlaces) {
    // Upgrade chooses what appears: a positive value gives a house, 0 on place 1 a plot for sale.
    // Place 2 has two entries, 0 and -1, which together leave a single broken plot.
    qvtest::ProductionWorld world(
        "<House PosIndex='0' Type='0' Upgrade='2' MaxUp='3'/>"
        "<House PosIndex='1' Type='1' Upgrade='0' MaxUp='3'/>"
        "<House PosIndex='2' Type='17' Upgrade='0' MaxUp='3'/>"
        "<House PosIndex='2' Type='17' Upgrade='-1' MaxUp='3'/>");
    world.start();
    cLevel& level = world.build();
    level.load();
    cProductionHouse* melt = level.findProdHouse(0);
    ASSERT_NE(melt, nullptr);
    // The XML counts upgrades from 1 and the house from 0, so Upgrade='2' reads back as 1.
    EXPECT_EQ(melt->getUpgrade(), 1u);
    EXPECT_TRUE(melt->isFalling());
    EXPECT_EQ(melt->getPosition(), level.getPlaceRecord(0).buildingPos);
    ASSERT_EQ(cHousePlace::allPlaces.size(), 2u);
    int rubble = 0;
    // The registry promises no order to this test, so each plot is identified by its place and the
    // rubble is counted.
    for (const cHousePlace* plot : cHousePlace::allPlaces) {
        EXPECT_TRUE(plot->isFalling());
        if (plot->getPlaceIndex() == 2) {
            EXPECT_TRUE(plot->isBroken());
            ++rubble;
        } else {
            EXPECT_EQ(plot->getPlaceIndex(), 1);
            EXPECT_EQ(plot->getKind(), HOUSE_SMITH);
        }
    }
    EXPECT_EQ(rubble, 1);
    // A place with a house or a plot for sale loses its decoration.
    EXPECT_FALSE(level.getPlaceDecoration(0)->isOwnVisible());
    EXPECT_FALSE(level.getPlaceDecoration(1)->isOwnVisible());
}

// Follows one run through its states: idle, producing while the boxes fly, working, the last
// animation cycle, and idle again with the products on their way.
TEST(ProductionHouse, ARunTakesItsGoodsWorksAndDropsItsResults) {
    qvtest::ProductionWorld world("<House PosIndex='0' Type='0' Upgrade='1' MaxUp='3'/>");
    world.start();
    cLevel& level = world.build();
    level.load();
    cProductionHouse* melt = level.findProdHouse(0);
    ASSERT_NE(melt, nullptr);
    // At most 1 s of delay and 0.5 s of fall.
    world.frames(40);
    ASSERT_FALSE(melt->isFalling());
    cDepot* depot = cDepot::getInstance();
    // Nothing in the depot: a click does nothing.
    melt->clicked();
    EXPECT_FALSE(melt->isProducing());
    // Three ore for a run of two batches: the click takes 2 and leaves 1, so it takes what the run
    // needs and not the whole stock.
    depot->addProduct(PRODUCT_ORE, 3);
    melt->clicked();
    EXPECT_TRUE(melt->isProducing());
    // The run has begun, but its time does not count yet: the working phase waits for the first
    // box to reach the house.
    EXPECT_FALSE(melt->isWorkingPhase());
    EXPECT_EQ(melt->getProductionCount(), 2u);
    EXPECT_EQ(depot->counts[PRODUCT_ORE], 1u);
    EXPECT_TRUE(melt->getProductionBar()->isOwnVisible());
    EXPECT_TRUE(melt->isWorking());
    // A second click while producing starts nothing new.
    melt->clicked();
    EXPECT_EQ(depot->counts[PRODUCT_ORE], 1u);
    // The first box's arrival starts the work.
    cProductionHouse::takePlaceBox(viewTicket(melt));
    EXPECT_TRUE(melt->isWorkingPhase());
    // MaxProductionTime 2 s at 50 ms a frame: the time stops at 2 and the
    // last animation cycle plays out before the results come.
    world.frames(41);
    EXPECT_FLOAT_EQ(melt->getProductionTime(), 2.0f);
    EXPECT_FALSE(melt->getAnimLoop());
    EXPECT_FLOAT_EQ(melt->getProductionBar()->getValue(), 100.0f);
    const size_t before = cProduct::liveProducts.size();
    // Twelve more frames, 0.6 s, let the last animation cycle finish. Only then do the products
    // appear and the time go back to 0.
    world.frames(12);
    EXPECT_FALSE(melt->isProducing());
    EXPECT_FLOAT_EQ(melt->getProductionTime(), 0.0f);
    EXPECT_FALSE(melt->getProductionBar()->isOwnVisible());
    ASSERT_EQ(cProduct::liveProducts.size(), before + 2);
    // The loop covers every live product, so it expects that the world holds none besides the two
    // of this run.
    for (cProduct* product : cProduct::liveProducts) {
        EXPECT_EQ(product->type, PRODUCT_STEEL);
        // Hidden until its flight ends, on the drop circle of place 0.
        EXPECT_FALSE(product->isOwnVisible());
        const Vector3& area = melt->getDropArea(0);
        // The x and y of a drop area are its centre and z is its radius; the products land on the
        // circle, not inside it.
        const Float r = std::hypot(product->getPosition().x - area.x, product->getPosition().y - area.y);
        EXPECT_NEAR(r, area.z, 0.01f);
    }
    // The flights wait 0 and 0.1 s.
    std::vector<Float> delays;
    for (cView* object : level.getObjects())
        if (auto* flight = dynamic_cast<cSimpleMoveEffect*>(object)) delays.push_back(flight->getDelay());
    // The order of the level's objects is not what is tested, so the delays are sorted before they
    // are compared. Product 0 waits 0 s and product 1 waits 0.1 s.
    std::sort(delays.begin(), delays.end());
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_FLOAT_EQ(delays[0], 0.0f);
    EXPECT_FLOAT_EQ(delays[1], 0.1f);
}

TEST(ProductionHouse, ResultsAndArrivalsForGoneTargetsDoNothing) {
    qvtest::ProductionWorld world("<House PosIndex='0' Type='0' Upgrade='1' MaxUp='3'/>");
    world.start();
    cLevel& level = world.build();
    level.load();
    cProductionHouse* melt = level.findProdHouse(0);
    world.frames(40);
    cDepot::getInstance()->addProduct(PRODUCT_ORE, 2);
    melt->clicked();
    ASSERT_TRUE(melt->isProducing());
    // Overload takes the house while its boxes fly: a plot stands there now.
    void* ticket = viewTicket(melt);
    // Destroying the house puts a plot of the same kind in its place, which is checked further
    // down. A second call finds no house and returns null.
    level.destroyProdHouse(0);
    EXPECT_EQ(level.findProdHouse(0), nullptr);
    EXPECT_EQ(level.destroyProdHouse(0), nullptr);
    // Frees the queued house for real, so the ticket used next refers to an object that no longer
    // exists.
    Engine::cScavenger::freeAll();
    cProductionHouse::takePlaceBox(ticket);
    cProductionHouse::takePlaceAnimal(nullptr, ticket);
    ASSERT_EQ(cHousePlace::allPlaces.size(), 1u);
    EXPECT_EQ((*cHousePlace::allPlaces.begin())->getKind(), HOUSE_MELT);
    // A product an enemy took during its flight is not shown.
    auto* product = new cProduct(PRODUCT_STEEL, true);
    product->hide();
    delete product;
    // The pointer is just an old address by now, so the call has to find out that the product is
    // gone without reading through it.
    cProductionHouse::showNewProduct(nullptr, product);
    // Getting this far is the check for the last call, which leaves nothing behind to compare.
    SUCCEED();
}

namespace {

// The newest flight under the level.
cSimpleMoveEffect* newestFlight(cLevel& _level) {
    cSimpleMoveEffect* found = nullptr;
    for (cView* child : _level.getChildren())
        if (auto* flight = dynamic_cast<cSimpleMoveEffect*>(child)) found = flight;
    return found;
}

}  // namespace

// A product's copy flies out of the house; the product shows when the copy
// lands, but only the product the flight named: one made meanwhile at the
// address of a product that is gone stays as it is.
TEST(ProductionHouse, AFlightShowsOnlyTheProductItNamed) {
    qvtest::ProductionWorld world("<House PosIndex='0' Type='0' Upgrade='1' MaxUp='3'/>");
    world.start();
    cLevel& level = world.build();
    level.load();
    cProductionHouse* melt = level.findProdHouse(0);
    ASSERT_NE(melt, nullptr);

    auto* kept = new cProduct(PRODUCT_STEEL, true);
    melt->dropNewProduct(0, kept, 0);
    cSimpleMoveEffect* flight = newestFlight(level);
    ASSERT_NE(flight, nullptr);
    EXPECT_FALSE(kept->isOwnVisible());
    // The landing is called by hand, which spares the test the frames of the flight.
    cProductionHouse::showNewProduct(flight, kept);
    EXPECT_TRUE(kept->isOwnVisible());

    // Storage on the stack, aligned for a product, in which two products are built one after the
    // other. This guarantees the shared address, which the heap would give only by chance.
    alignas(cProduct) unsigned char room[sizeof(cProduct)];
    cProduct* gone = new (room) cProduct(PRODUCT_STEEL, true);
    melt->dropNewProduct(1, gone, 0);
    flight = newestFlight(level);
    ASSERT_NE(flight, nullptr);
    // Only the destructor is called, as the storage belongs to the stack and must not be deleted.
    gone->~cProduct();
    cProduct* stranger = new (room) cProduct(PRODUCT_STEEL, true);
    ASSERT_EQ(static_cast<void*>(stranger), static_cast<void*>(gone));
    // Hidden on purpose, so that only showNewProduct could make it visible.
    stranger->hide();
    // The address fits the new product, but the flight still names the old one. A comparison of
    // addresses alone would show the wrong product here.
    cProductionHouse::showNewProduct(flight, room);
    EXPECT_FALSE(stranger->isOwnVisible());
    // Built by placement new, so it has to be destroyed by hand before its storage goes out of
    // scope.
    stranger->~cProduct();
    cScavenger::freeAll();
}

// A house goes while the boxes of its run fly to it, and a house is made at
// once in its block: the boxes land, and the new house, which sent none,
// does not start working. The block is kept across the two houses, as the
// allocator does when it hands a freed block out again.
TEST(AddressReuseProductionHouse, BoxesOfAGoneHouseNeverStartAHouseMadeAtItsAddress) {
    qvtest::ProductionWorld world;
    world.start();
    cLevel& level = world.build();
    level.load();
    cDepot::getInstance()->addProduct(PRODUCT_ORE, 2);
    // Does the construction and loading by hand, because the house has to be built in a given
    // block.
    const auto make = [&level](void* _block) {
        auto* house = new (_block) cProductionHouse(&level, HOUSE_MELT);
        const cResourceRef<iXML> xml(cProductionHouse::getXml(HOUSE_MELT));
        house->loadXML(xml.get());
        return house;
    };
    void* block = ::operator new(sizeof(cProductionHouse));
    cProductionHouse* gone = make(block);
    // The count is set before startProduce, so that the run has a batch to send boxes for.
    gone->setProductionCount(1);
    gone->startProduce();
    ASSERT_TRUE(gone->isProducing());
    ASSERT_FALSE(gone->isWorkingPhase());
    // Ends the first house but keeps its block, so the next one is certain to get the same address
    // while the boxes are in the air.
    gone->~cProductionHouse();
    cProductionHouse* stranger = make(block);
    ASSERT_EQ(static_cast<void*>(stranger), static_cast<void*>(gone));

    // The boxes fly for well under two seconds.
    int landed = 0;
    for (int i = 0; i < 40; ++i) {
        world.tick(50);
        // Handles are held instead of pointers, because processing one flight may remove another
        // one from this list.
        std::vector<tViewHandle<cSinusMoveEffect>> flights;
        for (cView* child : level.getChildren())
            if (auto* flight = dynamic_cast<cSinusMoveEffect*>(child)) flights.emplace_back(flight);
        for (const tViewHandle<cSinusMoveEffect>& flight : flights) {
            if (cSinusMoveEffect* live = flight.get()) live->process();
            // A flight that has queued itself for freeing has landed. This has to be read before
            // freeAll below empties the queue.
            if (cSinusMoveEffect* live = flight.get(); live && cScavenger::isQueued(live)) ++landed;
        }
        cScavenger::freeAll();
    }
    // Without a landing the checks below would pass for the wrong reason.
    ASSERT_GT(landed, 0);
    EXPECT_FALSE(stranger->isWorkingPhase());
    EXPECT_FALSE(stranger->isProducing());
    // Destroys the second house and also releases the block taken from operator new above; the
    // first house must not have released it.
    delete stranger;
}

// "Award18" counts the houses at work on four batches or more when a run
// starts working.
TEST(ProductionHouse, StartingWorkCountsTheBusyHousesOfFourBatches) {
    qvtest::ProductionWorld world;
    world.start();
    world.build();
    // The expected value is the number of busy houses, not a running sum. The house with 4 gives
    // 1; the one with 3 is too small and leaves it at 1; the one with 5 joins the first and gives
    // 2.
    const struct {
        UInt count;
        ULong award;
    } steps[] = {{4, 1}, {3, 1}, {5, 2}};
    // The houses stay alive until the end, since each step counts the earlier ones that are still
    // at work.
    std::vector<cProductionHouse*> houses;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.count);
        cProductionHouse* house = cProductionHouse::create(HOUSE_MELT);
        houses.push_back(house);
        house->setProductionCount(step.count);
        house->startWorking();
        EXPECT_TRUE(house->isProducing());
        EXPECT_TRUE(house->isWorking());
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_18), step.award);
    }
    for (cProductionHouse* house : houses) delete house;
}
