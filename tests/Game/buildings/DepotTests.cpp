// The depot: room by the goods' sizes, stocking and taking out, the heap of
// boxes item for item or counted per kind, and its reuse, the arrow, the caged-enemies award, the
// click and the checks of its file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/vehicles/CarScreen.h"
#include "Game/GoodsFixtures.h"
#include "Game/buildings/HouseProgress.h"
#include "progression/AwardManager.h"
#include "support/Thrown.h"

using namespace Engine;

namespace {

constexpr eProduct kSalt = static_cast<eProduct>(14);
constexpr eProduct kCagedBear = PRODUCT_CAGED_BEAR;

// The kinds of the shown boxes in place order, read from their icons.
std::vector<int> shownKinds(cDepot& _depot) {
    std::vector<int> kinds;
    for (cBoxPic* box : _depot.getBoxes()) {
        if (!box->isOwnVisible()) continue;
        const String& name = box->getPictureName();
        const size_t digits = name.find_first_of("0123456789");
        kinds.push_back(std::stoi(name.substr(digits)));
    }
    return kinds;
}

void empty(cDepot& _depot) {
    for (int k = 0; k < PRODUCT_COUNT; ++k) _depot.removeProducts(static_cast<eProduct>(k), 100000);
}

TEST(Depot, RoomIsCountedByTheKindsSize) {
    qvtest::GoodsWorld world;
    world.start();
    world.build();
    cDepot& depot = *cDepot::getInstance();
    EXPECT_FLOAT_EQ(depot.getFullness().getMaxValue(), 100);
    struct Case {
        Float size;
        UInt stored;
        UInt count;
        bool fits;
    };
    const Case cases[] = {
        // 66 x 1.5 = 99: 1.0 left is below one item.
        {1.5f, 65, 1, true},
        {1.5f, 66, 1, false},
        {1.5f, 66, 0, true},
        {1.0f, 100, 0, true},
        {1.0f, 100, 1, false},
        {1.0f, 0, 100, true},
        {1.0f, 0, 101, false},
        // The count is unsigned: a huge one never fits.
        {1.0f, 0, 4000000000u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " x " + std::to_string(c.stored) + " + " + std::to_string(c.count));
        cProduct::productsInfo[kSalt].DepotSize = c.size;
        empty(depot);
        depot.addProduct(kSalt, c.stored);
        EXPECT_EQ(depot.counts[kSalt], c.stored);
        EXPECT_EQ(depot.canAddProduct(kSalt, c.count), c.fits);
    }
}

TEST(Depot, TakingOutRemovesAtMostTheStockAndWoodOrStoneRefreshTheButtons) {
    qvtest::GoodsWorld world;
    world.start();
    world.build();
    cDepot& depot = *cDepot::getInstance();
    struct Case {
        eProduct kind;
        UInt stored;
        ULong removed;
        UInt left;
        UInt refreshes;
    };
    const Case cases[] = {
        {kSalt, 5, 3, 2, 0},
        {kSalt, 5, 9, 0, 0},
        {kSalt, 0, 2, 0, 0},
        // Storing and taking out: one refresh each, none for a count of 0.
        {PRODUCT_WOOD, 4, 4, 0, 2},
        {PRODUCT_STONE, 4, 0, 4, 1},
        {PRODUCT_STONE, 0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + ": " + std::to_string(c.stored) + " - " + std::to_string(c.removed));
        empty(depot);
        const UInt before = depot.getButtonRefreshCount();
        depot.addProduct(c.kind, c.stored);
        depot.removeProducts(c.kind, c.removed);
        EXPECT_EQ(depot.counts[c.kind], c.left);
        EXPECT_FLOAT_EQ(depot.getFullness().getValue(), static_cast<Float>(c.left));
        EXPECT_EQ(depot.getButtonRefreshCount() - before, c.refreshes);
    }
    // The stock's worth at the sale prices.
    empty(depot);
    cProduct::productsInfo[kSalt].SaleCost = 7;
    cProduct::productsInfo[PRODUCT_WOOD].SaleCost = 11;
    depot.addProduct(kSalt, 3);
    depot.addProduct(PRODUCT_WOOD, 2);
    EXPECT_EQ(depot.getTotalProductsSellCost(), 43u);
}

// What the shown boxes say, in place order: each box's kind and the count
// written on it ("" where none shows).
std::vector<std::pair<int, std::string>> shownBoxes(cDepot& _depot) {
    std::vector<std::pair<int, std::string>> boxes;
    const std::vector<int> kinds = shownKinds(_depot);
    size_t i = 0;
    for (cBoxPic* box : _depot.getBoxes()) {
        if (!box->isOwnVisible()) continue;
        const cTextLine* count = box->getCountText();
        boxes.emplace_back(kinds[i++], count && count->isOwnVisible() ? count->getText().narrow() : std::string());
    }
    return boxes;
}

TEST(Depot, BoxesShowTheStockItemForItemOrCountedPerKind) {
    struct Case {
        const char* name;
        int places;
        // (kind, items) stored, capacity 100.
        std::vector<std::pair<int, UInt>> stock;
        std::vector<std::pair<int, std::string>> shown;
    };
    const Case cases[] = {
        {"one box per item", 10, {{1, 4}}, {{1, ""}, {1, ""}, {1, ""}, {1, ""}}},
        {"kinds in kind order", 10, {{5, 2}, {2, 3}}, {{2, ""}, {2, ""}, {2, ""}, {5, ""}, {5, ""}}},
        // A kind that takes more room per item still shows one box each.
        {"a larger kind", 10, {{3, 2}, {1, 1}}, {{1, ""}, {3, ""}, {3, ""}}},
        {"every place taken", 4, {{1, 3}, {2, 1}}, {{1, ""}, {1, ""}, {1, ""}, {2, ""}}},
        // One item more than the places: one box per kind, its count on it
        // (none on a box of one item).
        {"more items than places", 4, {{1, 4}, {2, 1}}, {{1, "4"}, {2, ""}}},
        {"a cage among them", 3, {{0, 2}, {kCagedBear, 1}, {4, 6}}, {{0, "2"}, {4, "6"}, {kCagedBear, ""}}},
        // More kinds than places: every kind still shows, the kinds past the
        // last place stacked on the places from the first on.
        {"four kinds on three places", 3, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, {{1, ""}, {2, ""}, {3, ""}, {4, ""}}},
        {"four kinds on three places, counted", 3, {{1, 2}, {2, 1}, {3, 1}, {4, 5}},
         {{1, "2"}, {2, ""}, {3, ""}, {4, "5"}}},
        {"twice the places", 2, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 3}}, {{1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, "3"}}},
        // A stock far above the room (a saved level's count) is written out.
        {"the largest count", 10, {{1, 2147483647u}, {2, 4294967295u}}, {{1, "2147483647"}, {2, "4294967295"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::GoodsWorld world(qvtest::goodsWorldXml(0, "", ""), qvtest::depotXml("150 450", c.places));
        world.start();
        world.build();
        cProduct::productsInfo[3].DepotSize = 5;
        cDepot& depot = *cDepot::getInstance();
        for (const auto& [kind, items] : c.stock) depot.addProduct(static_cast<eProduct>(kind), items);
        EXPECT_TRUE(depot.isLayoutDirty());
        depot.placeProducts();
        EXPECT_EQ(shownBoxes(depot), c.shown);
        EXPECT_EQ(depot.getBoxes().size(), c.shown.size());
        cProduct::productsInfo[3].DepotSize = 1;
    }
}

// A kind past the last place stands on the box of the first place, one box
// higher and drawn over it, in sight: no box covers another.
TEST(Depot, AKindPastTheLastPlaceStandsOnTheFirstPlacesBox) {
    qvtest::GoodsWorld world(qvtest::goodsWorldXml(0, "", ""), qvtest::depotXml("150 450", 3));
    world.start();
    world.build();
    cDepot& depot = *cDepot::getInstance();
    for (int kind = 1; kind <= 4; ++kind) depot.addProduct(static_cast<eProduct>(kind), 1);
    depot.placeProducts();
    const std::vector<cBoxPic*> boxes(depot.getBoxes().begin(), depot.getBoxes().end());
    ASSERT_EQ(boxes.size(), 4u);
    cPicture& below = boxes[0]->getBoxPicture();
    cPicture& above = boxes[3]->getBoxPicture();
    ASSERT_GT(below.getSize().y, 0);
    EXPECT_FLOAT_EQ(above.getPosition().x, below.getPosition().x);
    EXPECT_FLOAT_EQ(above.getPosition().y, below.getPosition().y - below.getSize().y);
    EXPECT_FLOAT_EQ(boxes[3]->getPosition().y, boxes[0]->getPosition().y - below.getSize().y);
    EXPECT_GT(above.getDeep(), below.getDeep());
    EXPECT_GT(boxes[3]->getDeep(), boxes[0]->getDeep());
}

TEST(Depot, BoxesStandOnTheirPlacesAndArePicturesReusedBetweenLayouts) {
    qvtest::GoodsWorld world;
    world.start();
    world.build();
    cDepot& depot = *cDepot::getInstance();
    depot.addProduct(PRODUCT_WOOL, 3);
    depot.placeProducts();
    const std::vector<cBoxPic*> first(depot.getBoxes().begin(), depot.getBoxes().end());
    ASSERT_EQ(first.size(), 3u);
    // Place 2 (pos 20 20, look 2: icon offset 2 0, box offset 0 2) from the
    // ground point (150 450).
    EXPECT_FLOAT_EQ(first[2]->getPosition().x, 172);
    EXPECT_FLOAT_EQ(first[2]->getPosition().y, 470);
    EXPECT_FLOAT_EQ(first[2]->getBoxPicture().getPosition().x, 170);
    EXPECT_FLOAT_EQ(first[2]->getBoxPicture().getPosition().y, 472);
    EXPECT_EQ(first[2]->getBoxPicture().getPictureName(), "box2.png");
    EXPECT_FALSE(first[2]->getBoxPicture().getInverseX());
    EXPECT_TRUE(first[1]->getBoxPicture().getInverseX());
    EXPECT_EQ(first[0]->getParent(), &depot.getProductParent());

    // More boxes: the three are dressed again and two are added.
    depot.addProduct(PRODUCT_ORE, 2);
    depot.placeProducts();
    std::vector<cBoxPic*> second(depot.getBoxes().begin(), depot.getBoxes().end());
    ASSERT_EQ(second.size(), 5u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
    EXPECT_EQ(shownKinds(depot), (std::vector<int>{0, 0, 1, 1, 1}));

    // Fewer: the first one stays, only the surplus is discarded.
    depot.removeProducts(PRODUCT_WOOL, 3);
    depot.removeProducts(PRODUCT_ORE, 1);
    depot.placeProducts();
    ASSERT_EQ(depot.getBoxes().size(), 1u);
    EXPECT_EQ(depot.getBoxes().front(), first[0]);
    for (size_t i = 1; i < second.size(); ++i) EXPECT_TRUE(cScavenger::isQueued(second[i])) << i;
    EXPECT_FALSE(cScavenger::isQueued(first[0]));
    cScavenger::freeAll();
    EXPECT_EQ(shownKinds(depot), (std::vector<int>{0}));
}

TEST(Depot, TheStockIsLaidOutWhenItChangesOrIsNextDrawnAndTheArrowFadesForThreeSeconds) {
    qvtest::GoodsWorld world;
    world.start();
    world.build();
    cDepot& depot = *cDepot::getInstance();
    // Shown: each change is laid out at once, and a frame adds no layout.
    world.level->show();
    ASSERT_TRUE(depot.isVisible());
    UInt layouts = depot.getLayoutCount();
    depot.addProduct(PRODUCT_WOOL, 3);
    depot.removeProducts(PRODUCT_WOOL, 1);
    EXPECT_EQ(depot.getLayoutCount(), layouts + 2);
    EXPECT_FALSE(depot.isLayoutDirty());
    EXPECT_EQ(shownKinds(depot), (std::vector<int>{1, 1}));
    layouts = depot.getLayoutCount();
    world.tick();
    depot.process();
    EXPECT_EQ(depot.getLayoutCount(), layouts);
    EXPECT_TRUE(depot.getFullness().isOwnVisible());

    // Hidden (under a trade screen): changes wait, and are laid out once
    // when it shows again, before it is drawn.
    depot.hide();
    layouts = depot.getLayoutCount();
    depot.addProduct(PRODUCT_ORE, 3);
    depot.removeProducts(PRODUCT_WOOL, 2);
    EXPECT_EQ(depot.getLayoutCount(), layouts);
    EXPECT_TRUE(depot.isLayoutDirty());
    depot.show();
    EXPECT_EQ(depot.getLayoutCount(), layouts + 1);
    EXPECT_FALSE(depot.isLayoutDirty());
    EXPECT_EQ(shownKinds(depot), (std::vector<int>{0, 0, 0}));

    // While it falls in the bar is hidden and nothing is laid out; after the
    // landing the bar and the boxes show again.
    depot.fallHouse(nullptr);
    ASSERT_TRUE(depot.isFalling());
    depot.addProduct(PRODUCT_FISH, 1);
    EXPECT_FALSE(depot.getFullness().isOwnVisible());
    for (int i = 0; i < 100 && depot.isFalling(); ++i) {
        EXPECT_TRUE(depot.isLayoutDirty());
        world.tick();
        depot.process();
    }
    ASSERT_FALSE(depot.isFalling());
    depot.process();
    EXPECT_TRUE(depot.getFullness().isOwnVisible());
    EXPECT_TRUE(depot.getProductParent().isOwnVisible());
    EXPECT_FALSE(depot.isLayoutDirty());

    depot.showArrowPointer();
    EXPECT_FALSE(world.level->getNoFailedAction());
    EXPECT_TRUE(depot.getArrowPointer().isOwnVisible());
    // 50 ms frames: shown with alpha 1.3 - 0.33 t until t passes 3.
    int frames = 0;
    while (depot.getArrowPointer().isOwnVisible() && frames < 100) {
        world.tick();
        depot.process();
        ++frames;
        const Float t = depot.getArrowTime();
        EXPECT_NEAR(depot.getArrowPointer().getAlpha(), 1.3f - 0.33f * t, 1e-5f) << frames;
        EXPECT_EQ(depot.getArrowPointer().isOwnVisible(), t <= 3.0f) << frames;
    }
    EXPECT_GE(frames, 60);
    EXPECT_LE(frames, 61);
    // The next layout hides it too.
    depot.showArrowPointer();
    depot.placeProducts();
    EXPECT_FALSE(depot.getArrowPointer().isOwnVisible());
}

TEST(Depot, AFullDepotOfCagedEnemiesCountsFromItsThirdLevelOnly) {
    struct Case {
        const char* name;
        UInt upgrade;
        bool otherKind;
        ULong award;
    };
    const Case cases[] = {
        {"level 2, only caged", 2, false, 1},
        {"level 1", 1, false, 0},
        {"another kind stored", 2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::GoodsWorld world;
        world.start();
        world.build();
        cDepot& depot = *cDepot::getInstance();
        depot.setUpgrade(c.upgrade);
        if (c.otherKind) depot.addProduct(PRODUCT_WOOL, 1);
        depot.addProduct(kCagedBear, c.otherKind ? 98 : 99);
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_19), 0u);
        depot.addProduct(static_cast<eProduct>(kCagedBear + 1), 1);
        EXPECT_FALSE(depot.canAddProduct(kCagedBear, 1));
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_19), c.award);
    }
}

TEST(Depot, AClickOpensTheSellScreenExceptOnTheFirstLevel) {
    for (UInt index : {0u, 1u}) {
        SCOPED_TRACE(index);
        qvtest::GoodsWorld world;
        world.start(index);
        cLevel& level = world.build();
        level.show();
        cDepot& depot = *cDepot::getInstance();
        depot.showArrowPointer();
        depot.clicked();
        cCarScreen* screen = cCarScreen::getInstance();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(depot.getArrowPointer().isOwnVisible(), index == 0);
        EXPECT_EQ(screen->isOwnVisible(), index != 0);
    }
}

TEST(Depot, TheFileIsCheckedForItsBoxesAndLooks) {
    const std::string places = "<ProductPlaces><P pos='0 0' id='0'/></ProductPlaces>";
    std::string boxes = "<Productions>";
    for (int k = 0; k < 45; ++k) boxes += "<B><sub/></B>";
    boxes += "</Productions>";
    std::string looks = "<BoxStates>";
    for (int i = 0; i < 6; ++i) looks += "<state_" + std::to_string(i) + "/>";
    looks += "</BoxStates>";
    struct Case {
        std::string children;
        std::string text;
    };
    const Case cases[] = {
        {"<ProductPlaces><P pos='0 0' id='6'/></ProductPlaces>" + boxes + looks, "Invalid box id."},
        {"<ProductPlaces><P pos='0 0' id='-1'/></ProductPlaces>" + boxes + looks, "Invalid box id."},
        {places + looks, "Productions needs 45 boxes."},
        {places + "<Productions><B><sub/></B></Productions>" + looks, "Productions needs 45 boxes."},
        {places + "<Productions><B/>" + boxes.substr(13), "sub\ncBoxPic::loadXML"},
        {places + boxes + "<BoxStates><state_0/></BoxStates>", "state_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qvtest::GoodsWorld world(qvtest::goodsWorldXml(0, "", ""), qvtest::serviceBuildingXml("150 450", c.children));
        world.start();
        const std::string text = qvtest::thrownText([&] { world.build(); });
        EXPECT_EQ(text.rfind(c.text + "\nvoid cDepot::loadXML(iXML *xml_doc)", 0), 0u) << text;
        EXPECT_EQ(cDepot::getInstance(), nullptr);
    }
}

}  // namespace
