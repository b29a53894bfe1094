// The level's searches over the goods on the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Game/animals/Cat.h"
#include "Game/GoodsFixtures.h"
#include "system/Random.h"

using namespace Engine;

namespace {

cProduct* make(eProduct _kind, const Vector2& _at, Int _place = -1) {
    cProduct* product = new cProduct(_kind, true);
    product->setPosition(_at);
    product->setPlaceIndex(_place);
    return product;
}

TEST(LevelGoods, NearestSearchesSkipHiddenFallingAndReservedGoodsAndTiesGoToTheEarlier) {
    qvtest::GoodsWorld world;
    world.start();
    cLevel& level = world.build();
    const Vector2 origin(0, 0);
    EXPECT_EQ(level.getNearestProduct(origin, PRODUCT_WOOL), nullptr);
    EXPECT_EQ(level.getNearestProductExcept(origin, PRODUCT_WOOL), nullptr);

    // Four wool goods at distance 10 and one ore good nearer.
    std::vector<cProduct*> wool;
    for (const Vector2& at : {Vector2(10, 0), Vector2(0, 10), Vector2(-10, 0), Vector2(0, -10)})
        wool.push_back(make(PRODUCT_WOOL, at));
    cProduct* ore = make(PRODUCT_ORE, Vector2(3, 4));
    // Equally near: the earliest made, whatever the addresses.
    EXPECT_EQ(level.getNearestProduct(origin, PRODUCT_WOOL), wool[0]);
    EXPECT_EQ(level.getNearestProductExcept(origin, PRODUCT_ORE), wool[0]);
    EXPECT_EQ(level.getNearestProductExcept(origin, PRODUCT_WOOL), ore);
    EXPECT_EQ(level.getNearestProduct(origin, PRODUCT_FISH), nullptr);

    // The earliest is hidden, the next falling, the next reserved.
    wool[0]->hide();
    wool[1]->falling();
    wool[2]->setReserved(true);
    EXPECT_EQ(level.getNearestProduct(origin, PRODUCT_WOOL), wool[3]);
    EXPECT_EQ(level.getNearestProductExcept(origin, PRODUCT_ORE), wool[3]);
    wool[3]->setReserved(true);
    EXPECT_EQ(level.getNearestProduct(origin, PRODUCT_WOOL), nullptr);
    EXPECT_EQ(level.getNearestProductExcept(origin, PRODUCT_ORE), nullptr);

    EXPECT_TRUE(level.isProductExist(ore));
    delete ore;
    EXPECT_FALSE(level.isProductExist(ore));
}

TEST(LevelGoods, ARandomGoodIsDrawnOnlyWhenThereIsOne) {
    qvtest::GoodsWorld world;
    world.start();
    cLevel& level = world.build();
    cProduct* fish = make(PRODUCT_FISH, Vector2(1, 1));
    // Only a good of the excepted kind: no draw from the sequence.
    randomSeed(7);
    EXPECT_EQ(level.getRandomProductExcept(PRODUCT_FISH), nullptr);
    const Int next = randomNext();
    randomSeed(7);
    EXPECT_EQ(randomNext(), next);

    std::vector<cProduct*> candidates = {make(PRODUCT_WOOL, Vector2(5, 5)), make(PRODUCT_ORE, Vector2(6, 6)),
                                         make(PRODUCT_STEEL, Vector2(7, 7))};
    make(static_cast<eProduct>(14), Vector2(8, 8))->hide();
    // Drawn from the goods in the order they were made.
    for (int draw = 0; draw < 5; ++draw) {
        randomSeed(static_cast<UInt>(11 + draw));
        const Int r = randomNext();
        randomSeed(static_cast<UInt>(11 + draw));
        EXPECT_EQ(level.getRandomProductExcept(PRODUCT_FISH), candidates[static_cast<size_t>(r) % 3]) << draw;
    }
    EXPECT_NE(fish, nullptr);
}

TEST(LevelGoods, GoodsOnAPlaceIncludeFallingAndReservedButNotHiddenOnes) {
    qvtest::GoodsWorld world;
    world.start();
    cLevel& level = world.build();
    level.show();
    cProduct* a = make(PRODUCT_WOOL, Vector2(1, 1), 2);
    cProduct* b = make(PRODUCT_ORE, Vector2(2, 2), 2);
    cProduct* c = make(PRODUCT_ORE, Vector2(3, 3), -1);
    cProduct* d = make(PRODUCT_ORE, Vector2(4, 4), -1);
    cProduct* hidden = make(PRODUCT_ORE, Vector2(5, 5), 2);
    hidden->hide();
    b->falling();
    c->setReserved(true);
    struct Case {
        Int place;
        std::vector<cProduct*> expected;
    };
    // In the order the goods were made.
    std::vector<cProduct*> two = {a, b}, none = {c, d};
    const Case cases[] = {{2, two}, {-1, none}, {5, {}}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.place);
        cCat::PRODUCTION list;
        cProduct* kept = d;
        list.push_back(kept);
        level.getAllProductsOnPlace(list, cs.place);
        // Appended after what the list held.
        ASSERT_EQ(list.size(), cs.expected.size() + 1);
        EXPECT_EQ(list.front(), kept);
        EXPECT_TRUE(std::equal(cs.expected.begin(), cs.expected.end(), std::next(list.begin())));
    }
    // Hidden with its parent: the level hidden hides them all.
    level.hide();
    cCat::PRODUCTION list;
    level.getAllProductsOnPlace(list, 2);
    EXPECT_TRUE(list.empty());
}

}  // namespace
