// The kind tables: one row per enumerator in enum order, inputs and outputs
// that name real goods and animals, flags that agree with each other, and
// shop items that stand at their place in the shop's data.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Game/animals/Enemy.h"
#include "Game/level/GameKinds.h"
#include "Game/buildings/Upgrade.h"
#include "support/BuiltData.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

TEST(KindTables, EachEnumeratorHasItsRowInOrderWithAUniqueName) {
    std::set<std::string> goods, houses;
    std::set<WString> animals;
    for (Int k = 0; k < PRODUCT_COUNT; ++k) {
        EXPECT_EQ(GOOD_TABLE[k].kind, k);
        ASSERT_NE(GOOD_TABLE[k].name, nullptr) << k;
        EXPECT_TRUE(goods.insert(GOOD_TABLE[k].name).second) << GOOD_TABLE[k].name;
    }
    for (Int k = 0; k < PET_KIND_COUNT; ++k) {
        EXPECT_EQ(ANIMAL_TABLE[k].kind, k);
        ASSERT_NE(ANIMAL_TABLE[k].name, nullptr) << k;
        EXPECT_TRUE(animals.insert(WString(ANIMAL_TABLE[k].name)).second) << k;
    }
    for (Int k = 0; k < PROD_HOUSE_COUNT; ++k) {
        EXPECT_EQ(HOUSE_TABLE[k].kind, k);
        ASSERT_NE(HOUSE_TABLE[k].name, nullptr) << k;
        EXPECT_TRUE(houses.insert(HOUSE_TABLE[k].name).second) << HOUSE_TABLE[k].name;
    }
    // Outside the tables there is no row.
    for (Int bad : {-1, static_cast<Int>(PRODUCT_NONE)}) EXPECT_EQ(goodKind(bad), nullptr) << bad;
    for (Int bad : {-1, PET_KIND_COUNT, static_cast<Int>(PET_NONE)}) EXPECT_EQ(animalKind(bad), nullptr) << bad;
    for (Int bad : {-1, static_cast<Int>(PROD_HOUSE_COUNT)}) EXPECT_EQ(houseKind(bad), nullptr) << bad;
}

TEST(KindTables, HouseInputsAndOutputsNameGoodsAndAnimalsItCanUse) {
    std::set<Int> tips;
    for (const sHouseKind& row : HOUSE_TABLE) {
        SCOPED_TRACE(row.name);
        // Animals first, then goods, then the empty slots; at least one input.
        EXPECT_FALSE(row.inputs[0].empty());
        bool sawGood = false, sawEmpty = false;
        for (const sHouseStuff& input : row.inputs) {
            if (input.empty()) {
                sawEmpty = true;
                continue;
            }
            EXPECT_FALSE(sawEmpty) << "an input after an empty slot";
            EXPECT_TRUE(input.good == PRODUCT_NONE || input.animal == PET_NONE) << "both a good and an animal";
            if (input.isAnimal()) {
                EXPECT_FALSE(sawGood) << "an animal after a good";
                EXPECT_TRUE(animalIs(input.animal, ANIMAL_PLAIN)) << input.animal;
            } else {
                sawGood = true;
                ASSERT_NE(goodKind(input.good), nullptr) << input.good;
                EXPECT_FALSE(goodHas(input.good, GOOD_CAGED)) << input.good;
            }
        }
        // The output: a good no cage holds, or the upgraded kind of the
        // animal the house takes.
        EXPECT_FALSE(row.output.empty());
        if (row.output.isAnimal()) {
            EXPECT_TRUE(animalIs(row.output.animal, ANIMAL_UPGRADED));
            ASSERT_TRUE(row.inputs[0].isAnimal());
            EXPECT_EQ(animalKind(row.inputs[0].animal)->upgraded, row.output.animal);
            EXPECT_FALSE(row.flags & HOUSE_RETURNS_ANIMALS) << "the animals come out upgraded";
        } else {
            ASSERT_NE(goodKind(row.output.good), nullptr);
            EXPECT_FALSE(goodHas(row.output.good, GOOD_CAGED));
        }
        if (row.flags & HOUSE_RETURNS_ANIMALS) {
            EXPECT_TRUE(row.inputs[0].isAnimal());
        }
        if (row.flags & HOUSE_TIP_NEEDS_INPUT) {
            EXPECT_FALSE(row.inputs[0].isAnimal());
        }
        // Its own tip and its own shop item, which leads back to it.
        EXPECT_GE(row.tip, 0);
        EXPECT_LT(row.tip, TIP_COUNT);
        EXPECT_TRUE(tips.insert(row.tip).second) << row.tip;
        EXPECT_EQ(houseOfItem(row.item), row.kind);
    }
    for (cUpgrade::eItems item : {cUpgrade::UpCage, cUpgrade::UpCat, cUpgrade::UpDog, cUpgrade::UpWell,
                                  cUpgrade::UpDepot, cUpgrade::UpCar, cUpgrade::UpAirplane})
        EXPECT_EQ(houseOfItem(item), PROD_HOUSE_COUNT) << item;
}

TEST(KindTables, AnimalRowsAgreeWithTheirFlags) {
    std::set<Int> worlds;
    for (const sAnimalKind& row : ANIMAL_TABLE) {
        SCOPED_TRACE(row.kind);
        const UInt kinds = row.flags & (ANIMAL_PLAIN | ANIMAL_UPGRADED | ANIMAL_SUPER | ANIMAL_SERVICE);
        EXPECT_TRUE(kinds != 0 && (kinds & (kinds - 1)) == 0) << "exactly one sort of animal";
        EXPECT_GE(row.tip, 0);
        EXPECT_LT(row.tip, TIP_COUNT);
        // A plain animal names its upgraded kind, nobody else has one.
        if (row.flags & ANIMAL_PLAIN) {
            EXPECT_TRUE(animalIs(row.upgraded, ANIMAL_UPGRADED));
            EXPECT_EQ(animalKind(row.upgraded)->product, row.product);
        } else {
            EXPECT_EQ(row.upgraded, PET_NONE);
        }
        // What the field animals make; the service animals make nothing and
        // are sold in the shop.
        if (row.flags & ANIMAL_SERVICE) {
            EXPECT_EQ(row.product, PRODUCT_NONE);
            EXPECT_EQ(houseOfItem(row.item), PROD_HOUSE_COUNT);
            EXPECT_LT(row.item, cUpgrade::ITEMS_COUNT);
        } else {
            ASSERT_NE(goodKind(row.product), nullptr);
            EXPECT_EQ(GOOD_TABLE[row.product].flags, 0u) << row.product;
            EXPECT_EQ(row.item, NO_ITEM);
            EXPECT_GE(row.hungryTip, 0);
            EXPECT_LT(row.hungryTip, TIP_COUNT);
        }
        // A super animal has its world and eats a feed; no one else does.
        if (row.flags & ANIMAL_SUPER) {
            EXPECT_TRUE(goodHas(row.food, GOOD_FEED)) << row.food;
            EXPECT_TRUE(worlds.insert(row.world).second) << row.world;
            EXPECT_EQ(superAnimalOfWorld(row.world), row.kind);
        } else {
            EXPECT_EQ(row.food, PRODUCT_NONE);
            EXPECT_EQ(row.world, -1);
        }
    }
    // Every feed belongs to a super animal.
    for (const sGoodKind& good : GOOD_TABLE) {
        if (!(good.flags & GOOD_FEED)) continue;
        bool eaten = false;
        for (const sAnimalKind& row : ANIMAL_TABLE) eaten = eaten || row.food == good.kind;
        EXPECT_TRUE(eaten) << good.name;
    }
}

TEST(KindTables, CagedGoodsCarryNoTipComeLastAndBelongToOneEnemyEach) {
    // The airplane's boxes are laid out by kind for the goods before them.
    EXPECT_EQ(countGoodsWithout(GOOD_CAGED) + ENEMY_KIND_COUNT, PRODUCT_COUNT);
    for (const sGoodKind& row : GOOD_TABLE) {
        SCOPED_TRACE(row.name);
        const bool caged = (row.flags & GOOD_CAGED) != 0;
        EXPECT_EQ(caged, row.kind >= countGoodsWithout(GOOD_CAGED));
        EXPECT_EQ(caged, row.tip == TIP_NONE);
        if (!caged) {
            EXPECT_LT(row.tip, TIP_COUNT);
        }
    }
    std::set<Int> cages;
    for (Int enemy = 0; enemy < ENEMY_KIND_COUNT; ++enemy) {
        EXPECT_TRUE(goodHas(CAGED_GOODS[enemy], GOOD_CAGED)) << enemy;
        EXPECT_TRUE(cages.insert(CAGED_GOODS[enemy]).second) << enemy;
        EXPECT_EQ(std::string(GOOD_TABLE[CAGED_GOODS[enemy]].name), std::string("Caged") + ENEMY_NAMES[enemy]);
    }
}

TEST(KindTables, EveryShopItemOfAKindStandsAtItsPlaceInBothShops) {
    qvtest::BuiltData data;
    ASSERT_TRUE(data.mount()) << "QV_DATA_DIR names the built data folder";
    std::set<Int> items;
    for (const sHouseKind& row : HOUSE_TABLE) items.insert(row.item);
    for (const sAnimalKind& row : ANIMAL_TABLE)
        if (row.item != NO_ITEM) items.insert(row.item);
    for (const char* path : {"Shop/Shop.xml", "Shop/ShopStory.xml"}) {
        SCOPED_TRACE(path);
        const cResourceRef<iXML> shop(data.resources().getXML(String(path)));
        ASSERT_NE(shop.get(), nullptr);
        iXML* list = nullptr;
        ASSERT_TRUE(shop->get(String("Items"), list) && list);
        ASSERT_EQ(list->getNodeCount(), static_cast<UInt>(cUpgrade::ITEMS_COUNT));
        for (Int item : items) {
            iXML* node = nullptr;
            ASSERT_TRUE(list->get(static_cast<UInt>(item), node) && node) << item;
            EXPECT_EQ((*node)[u"Name"], cUpgrade::itemNames[item]) << item;
        }
    }
    data.unmount();
}
