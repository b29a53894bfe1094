// The product table: prices per world and game mode, kept between level
// builds where a level gives none, and the definition file of a kind.
#include <gtest/gtest.h>

#include <string>

#include "Game/GoodsFixtures.h"
#include "support/Thrown.h"
#include "system/ResourceRef.h"

using namespace Engine;
using qvtest::goodsWorldXml;

namespace {

// Two worlds: w0 prices Wool and Steel (the story section its own values),
// w1 gives Wool a depot size only and Steel nothing at all.
std::string twoWorlds() {
    return goodsWorldXml(0, "<Wool DepotSize='1.5' SaleCost='30' BuyCost='60'/><Steel SaleCost='7'/>",
                         "<Wool SaleCost='45'/><Steel SaleCost='9' BuyCost='18'/>") +
           goodsWorldXml(1, "<Wool DepotSize='2'/><Steel SaleCost=''/>", "");
}

std::string twoWorldCatalogue() {
    using qvtest::levelXml;
    return qvtest::catalogueXml(levelXml("Name='a'") + levelXml("Name='b' World='2' Index='2' RWorld='2'", "", false));
}

TEST(ProductTable, PricesFollowEachBuildsWorldAndModeAndKeepWhatALevelDoesNotGive) {
    qvtest::GoodsWorld world(twoWorlds(), qvtest::depotXml("150 450"), twoWorldCatalogue());
    world.start(0);
    // Nothing priced yet: the start-up row.
    for (int k = 0; k < PRODUCT_COUNT; ++k) {
        EXPECT_FLOAT_EQ(cProduct::productsInfo[k].DepotSize, 1.0f) << k;
        EXPECT_EQ(cProduct::productsInfo[k].SaleCost, 0u) << k;
        EXPECT_EQ(cProduct::productsInfo[k].BuyCost, 0u) << k;
    }
    struct Step {
        UInt level;
        bool story;
        Float woolSize;
        UInt woolSale, woolBuy, steelSale, steelBuy;
    };
    const Step steps[] = {
        {0, false, 1.5f, 30, 60, 7, 0},
        // The second world gives Wool a size only; Steel's empty SaleCost
        // keeps the value.
        {1, false, 2.0f, 30, 60, 7, 0},
        // The story section of the first world.
        {0, true, 2.0f, 45, 60, 9, 18},
        {0, false, 1.5f, 30, 60, 7, 18},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.level) + (s.story ? " story" : " normal"));
        world.levels.currentLevel = s.level;
        isStoryMode = s.story;
        cProduct::loadProductsInfo();
        EXPECT_FLOAT_EQ(cProduct::productsInfo[PRODUCT_WOOL].DepotSize, s.woolSize);
        EXPECT_EQ(cProduct::productsInfo[PRODUCT_WOOL].SaleCost, s.woolSale);
        EXPECT_EQ(cProduct::productsInfo[PRODUCT_WOOL].BuyCost, s.woolBuy);
        EXPECT_EQ(cProduct::productsInfo[PRODUCT_STEEL].SaleCost, s.steelSale);
        EXPECT_EQ(cProduct::productsInfo[PRODUCT_STEEL].BuyCost, s.steelBuy);
        // A kind no section names keeps the start-up row.
        EXPECT_FLOAT_EQ(cProduct::productsInfo[PRODUCT_FISH].DepotSize, 1.0f);
        EXPECT_EQ(cProduct::productsInfo[PRODUCT_FISH].SaleCost, 0u);
    }
}

TEST(ProductTable, MissingPartsOfTheFileAreNamed) {
    struct Case {
        std::string worlds;
        bool story;
        std::string text;
    };
    const std::string zones = qvtest::GOODS_ZONES;
    const Case cases[] = {
        {"<w1/>", false, "World element w0 not found."},
        {"<w0><StorylineGame><Products/></StorylineGame></w0>", false, "Mode section StandartGame not found."},
        {"<w0><StandartGame/></w0>", false, "Products not found."},
        {"<w0><StandartGame><Products/></StandartGame><StorylineGame/></w0>", true, "Products not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worlds);
        qvtest::GoodsWorld world(c.worlds);
        world.start(0);
        isStoryMode = c.story;
        EXPECT_EQ(qvtest::thrownText([] { cProduct::loadProductsInfo(); }),
                  c.text + "\nvoid cProduct::loadProductsInfo()");
    }
}

TEST(ProductTable, TheNumberedDefinitionWinsAndKindsAreFoundByName) {
    qvtest::GoodsWorld world;
    world.shell.data("Game/Products/Wool1.xml", "<Wool1 Mark='one'/>");
    world.shell.data("Game/Products/Wool.xml", "<Wool Mark='plain'/>");
    world.shell.data("Game/Products/TorvekArmor.xml", "<TorvekArmor Mark='armor'/>");
    world.start(0);
    struct Case {
        eProduct kind;
        const char16_t* mark;
    };
    const Case cases[] = {{PRODUCT_WOOL, u"one"}, {static_cast<eProduct>(11), u"armor"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const cResourceRef<iXML> xml(cProduct::getXml(c.kind));
        EXPECT_EQ((*xml)[u"Mark"], WString(c.mark));
    }
    // A missing file fails in the resource manager, traced.
    const std::string text = qvtest::thrownText([] { cProduct::getXml(PRODUCT_NONE); });
    EXPECT_NE(text.find("iXML *cProduct::getXml"), std::string::npos) << text;
}

}  // namespace
