// Production houses under pressure and growing: speed-up clicks and the
// overload bar they wear down, the tint of a house near breaking, the
// near-destroy mask, upgrades in place for money, Stone and Wood, and the
// sensor that explains a disabled upgrade, and the plot hint.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "progression/AwardManager.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/HouseProgress.h"
#include "Game/buildings/HousePlace.h"
#include "Game/hud/HouseTip.h"
#include "Game/level/Level.h"
#include "Game/ProductionFixtures.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/effects/SinusMoveEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/UpgradeButton.h"
#include "Ui/Button.h"
#include "Common/GameMode.h"
#include "Ui/Scavenger.h"
#include "Ui/Text.h"
#include "Ui/ViewHandle.h"
#include "progression/AwardsFixture.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

std::string overloadXml(int _max, int _clicks, const char* _delta = "0.25", const char* _red = "0.3",
                        const char* _recovery = "0.4") {
    return "<Overload ClicksNumMax='" + std::to_string(_max) + "' ClicksNum='" + std::to_string(_clicks) +
           "' DeltaTimePart='" + _delta + "' RedThresoldPart='" + _red + "' RecoverySpeed='" + _recovery + "'/>";
}

// Five levels with the same overload (the last one with _topMax clicks).
qvtest::sHouseParts housesWithOverload(int _max, int _clicks, int _topMax = 0, const std::string& _extra = "") {
    qvtest::sHouseParts parts;
    for (int i = 0; i < 5; ++i)
        parts.levels += qvtest::productionLevelXml(i, "MaxProductionTime='2' ProductionNum='2'",
                                                   overloadXml(i == 4 && _topMax ? _topMax : _max, _clicks));
    parts.extra = _extra;
    return parts;
}

// A Melt house standing on place 0 of a level, landed; Ore in the depot.
struct StandingMelt {
    explicit StandingMelt(const qvtest::sHouseParts& _parts, int _upgrade = 1, const std::string& _goods = "0 0")
        : world("<House PosIndex='0' Type='0' Upgrade='" + std::to_string(_upgrade) + "'/>",
                qvtest::productionHouseXml(_parts), qvtest::productionWorldXml(_goods)) {
        world.start();
        level = &world.build();
        level->load();
        melt = level->findProdHouse(0);
        world.frames(40);
    }
    // Starts a run and lets its first box arrive.
    void startRun() {
        cDepot::getInstance()->addProduct(PRODUCT_ORE, 2);
        melt->clicked();
        cProductionHouse::takePlaceBox(viewTicket(melt));
    }
    // Plays the run to its end.
    void finishRun() {
        for (int i = 0; i < 400 && melt->isProducing(); ++i) world.frames(1);
    }
    qvtest::ProductionWorld world;
    cLevel* level = nullptr;
    cProductionHouse* melt = nullptr;
};

}  // namespace

TEST(HouseOverload, ClicksCostTheBarAddTimeAndRecoverWhenIdle) {
    // ClicksNumMax 10, ClicksNum 4: 4 counted clicks a run, each adding
    // 2 / 4 x 0.25 s.
    StandingMelt h(housesWithOverload(10, 4));
    ASSERT_NE(h.melt, nullptr);
    ASSERT_FALSE(h.melt->isFalling());
    EXPECT_FLOAT_EQ(h.melt->getOverload(), 10.0f);
    cDepot::getInstance()->addProduct(PRODUCT_ORE, 2);
    h.melt->clicked();
    ASSERT_TRUE(h.melt->isProducing());
    // Before the first input arrives a click costs nothing and adds nothing.
    h.melt->clicked();
    EXPECT_FLOAT_EQ(h.melt->getOverload(), 10.0f);
    EXPECT_EQ(h.melt->getOverloadClicks(), 0u);
    cProductionHouse::takePlaceBox(viewTicket(h.melt));
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        h.melt->clicked();
        const int counted = k < 4 ? k : 4;
        EXPECT_EQ(h.melt->getOverloadClicks(), static_cast<UInt>(counted));
        EXPECT_FLOAT_EQ(h.melt->getOverload(), 10.0f - static_cast<Float>(counted));
        EXPECT_NEAR(h.melt->getProductionTime(), 0.125f * static_cast<Float>(counted), 1e-5f);
    }
    EXPECT_NEAR(h.melt->getProductionBar()->getValue(), 0.5f * 100 / 2, 1e-3f);
    h.finishRun();
    // Recovery while idle: 0.4 a second.
    const Float afterOne = h.melt->getOverload();
    EXPECT_GT(afterOne, 6.0f);
    h.startRun();
    for (int k = 0; k < 4; ++k) h.melt->clicked();
    EXPECT_NEAR(h.melt->getOverload(), afterOne - 4, 1e-4f);
    h.finishRun();
    ASSERT_NE(h.level->findProdHouse(0), nullptr);
    // Idle for the deficit / RecoverySpeed seconds: full again, never more.
    const Float deficit = 10.0f - h.melt->getOverload();
    h.world.frames(static_cast<int>(deficit / 0.4f / 0.05f) + 2);
    EXPECT_FLOAT_EQ(h.melt->getOverload(), 10.0f);
}

TEST(HouseOverload, AnEmptiedBarBreaksTheHouseIntoAPlot) {
    // ClicksNumMax 3, ClicksNum 5: the third click of a run empties the bar.
    StandingMelt h(housesWithOverload(3, 5));
    h.startRun();
    const UInt oreLeft = cDepot::getInstance()->counts[PRODUCT_ORE];
    h.melt->clicked();
    h.melt->clicked();
    ASSERT_EQ(h.level->findProdHouse(0), h.melt);
    EXPECT_FLOAT_EQ(h.melt->getOverload(), 1.0f);
    h.melt->clicked();
    EXPECT_EQ(h.level->findProdHouse(0), nullptr);
    EXPECT_EQ(cProductionHouse::allHouses.count(h.melt), 0u);
    ASSERT_EQ(cHousePlace::allPlaces.size(), 1u);
    const cHousePlace* plot = *cHousePlace::allPlaces.begin();
    EXPECT_EQ(plot->getKind(), HOUSE_MELT);
    EXPECT_EQ(plot->getPlaceIndex(), 0);
    // The goods of the run are lost.
    EXPECT_EQ(cDepot::getInstance()->counts[PRODUCT_ORE], oreLeft);
    cScavenger::freeAll();
}

TEST(HouseOverload, TheClickBonusSpeedsTheAnimationNotTheRun) {
    StandingMelt h(housesWithOverload(20, 10));
    h.startRun();
    // The first click of a run never turns the bonus on.
    h.melt->clicked();
    EXPECT_FALSE(h.melt->isClickBonus());
    h.world.frames(1);
    h.melt->clicked();
    EXPECT_TRUE(h.melt->isClickBonus());
    const Float time = h.melt->getProductionTime();
    const Float anim = h.melt->getAnimPosition();
    h.world.frames(1);
    EXPECT_NEAR(h.melt->getProductionTime() - time, 0.05f, 1e-5f);
    EXPECT_NEAR(h.melt->getAnimPosition() - anim, 0.05f * h.level->getOverloadAnimSpeedUp(), 1e-4f);
    // OverloadLastClickTimeMax (0.5 s) without a click turns it off.
    h.world.frames(8);
    EXPECT_TRUE(h.melt->isClickBonus());
    h.world.frames(2);
    EXPECT_FALSE(h.melt->isClickBonus());
}

TEST(HouseOverload, TheTintFollowsTheOverloadPart) {
    StandingMelt h(housesWithOverload(10, 4));
    h.melt->setColor(DXColor(0.7f, 1, 1, 0.9f));
    const struct {
        Float value;
        Float gb;
    } cases[] = {{10, 1}, {3, 1}, {5, 1}, {2, 2.0f / 3.0f * 0.5f + 0.5f}, {1, 1.0f / 3.0f * 0.5f + 0.5f}, {0, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        h.melt->setOverload(c.value);
        h.melt->updateOverloadColor();
        EXPECT_NEAR(h.melt->getColor().g, c.gb, 1e-5f);
        EXPECT_NEAR(h.melt->getColor().b, c.gb, 1e-5f);
        EXPECT_FLOAT_EQ(h.melt->getColor().r, 0.7f);
        EXPECT_FLOAT_EQ(h.melt->getColor().a, 0.9f);
    }
}

TEST(HouseOverload, NearDestroyOnPlacesZeroToFiveRaisesTheAward) {
    struct Case {
        const char* name;
        std::vector<int> places;
        UInt mask;
        ULong award;  // after two clicks
    } cases[] = {
        {"places 0-5", {0, 1, 2, 3, 4, 5}, 63, 2},
        {"five places", {0, 1, 2, 3, 4}, 31, 0},
        {"place 6 as well", {0, 1, 2, 3, 4, 5, 6}, 127, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::ProductionWorld world("", qvtest::productionHouseXml(housesWithOverload(10, 5)),
                                      qvtest::productionWorldXml("0 0", 7));
        qvtest::AwardsLayout layout;
        layout.goals[4] = "0.5";
        world.shell.data("Awards/Awards.xml", layout.text());
        world.start();
        world.build();
        cAwardManager awards(nullptr);
        ASSERT_FLOAT_EQ(awards.AwardData[cAwardManager::AWARD_05], 0.5f);
        setAwardCounter(cAwardManager::AWARD_05, 0);
        std::vector<cProductionHouse*> houses;
        for (int place : c.places) {
            cProductionHouse* house = cProductionHouse::create(HOUSE_MELT);
            house->setPlaceIndex(place);
            house->setOverload(5);
            houses.push_back(house);
        }
        cProductionHouse* clicked = houses.front();
        clicked->setOverload(10);
        clicked->setProductionCount(1);
        clicked->startWorking();
        // The first click finds the others near breaking, the clicked one not.
        clicked->clicked();
        EXPECT_EQ(cProfile::getUInt(u"NearDestroy"), c.mask & ~1u);
        // The others recover: their bits stay.
        for (cProductionHouse* house : houses) house->setOverload(house == clicked ? 5 : 10);
        clicked->clicked();
        EXPECT_EQ(cProfile::getUInt(u"NearDestroy"), c.mask);
        clicked->clicked();
        EXPECT_EQ(cProfile::getUInt(u"NearDestroy"), c.mask);
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_05), c.award);
        for (cProductionHouse* house : houses) delete house;
        cProfile::setUInt(u"NearDestroy", 0);
    }
}

TEST(HouseUpgrade, TheRowShownIsTheRowChargedWithItsStoneAndWood) {
    // Rows ask for 2 Stone and 3 Wood; the Melt house (item 7) at level 3
    // shows and charges row 4: 100 + 70 + 4.
    const ULong price = 174;
    struct Case {
        const char* name;
        int upgrade;  // the level's Upgrade entry: level + 1
        ULong money;
        UInt levelAfter;
        ULong moneyAfter;
        UInt stoneAfter, woodAfter;
        bool flag;
    } cases[] = {
        {"money equal to the price", 4, price, 4, 0, 0, 0, true},
        {"one coin less", 4, price - 1, 3, price - 1, 2, 3, true},
        {"at the top", 5, 1000, 4, 1000, 2, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandingMelt h(housesWithOverload(9, 3, 12), c.upgrade, "2 3");
        cProfile::setUInt(modeKey(cUpgrade::itemNames[cUpgrade::UpMeltHouse]), 5);
        cDepot::getInstance()->addProduct(PRODUCT_STONE, 2);
        cDepot::getInstance()->addProduct(PRODUCT_WOOD, 3);
        cStatusPanel::getInstance()->changeMoney(c.money);
        h.level->setBuildingUpgradedFlag(false);
        cUpgradeButton* button = h.melt->getUpgradeButton();
        button->updateButton();
        if (c.upgrade == 4) {
            EXPECT_TRUE(button->isOwnVisible());
            EXPECT_EQ(button->getLabel()->getText(), WString(u"174"));
            EXPECT_EQ(button->isOwnEnabled(), c.money >= price);
        }
        h.melt->setOverload(1);
        const size_t children = h.melt->getChildren().size();
        h.melt->houseUpgrade();
        EXPECT_EQ(h.melt->getUpgrade(), c.levelAfter);
        EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), c.moneyAfter);
        EXPECT_EQ(cDepot::getInstance()->counts[PRODUCT_STONE], c.stoneAfter);
        EXPECT_EQ(cDepot::getInstance()->counts[PRODUCT_WOOD], c.woodAfter);
        EXPECT_EQ(h.level->getBuildingUpgradedFlag(), c.flag);
        size_t flights = 0;
        for (cView* child : h.level->getChildren())
            if (dynamic_cast<cSinusMoveEffect*>(child)) ++flights;
        if (c.levelAfter == 4 && c.upgrade == 4) {
            EXPECT_EQ(h.melt->getLevelText()->getText(), WString(u"5"));
            EXPECT_FLOAT_EQ(h.melt->getOverloadBar()->getMaxValue(), 12.0f);
            EXPECT_FLOAT_EQ(h.melt->getOverload(), 12.0f);
            // One flight to the house, no box left at the depot.
            EXPECT_EQ(flights, 1u);
            cScavenger::freeAll();
            EXPECT_EQ(h.melt->getChildren().size(), children);
            // The top level: the button hides, whatever the shop level.
            EXPECT_FALSE(button->isOwnVisible());
            EXPECT_FALSE(button->isOwnEnabled());
        } else {
            EXPECT_EQ(flights, 0u);
            EXPECT_FLOAT_EQ(h.melt->getOverload(), 1.0f);
        }
    }
}

TEST(HouseUpgrade, AWorkingHouseUpgradedMidRunKeepsWorkingUnderTheNewLevel) {
    qvtest::sHouseParts parts;
    for (int i = 0; i < 5; ++i)
        parts.levels += qvtest::productionLevelXml(
            i, "MaxProductionTime='" + std::to_string(2 + i) + "' ProductionNum='2'", overloadXml(9 + i, 3));
    StandingMelt h(parts);
    cProfile::setUInt(modeKey(cUpgrade::itemNames[cUpgrade::UpMeltHouse]), 5);
    h.startRun();
    h.melt->clicked();
    h.world.frames(2);
    const Float time = h.melt->getProductionTime();
    cStatusPanel::getInstance()->changeMoney(1000);
    h.melt->getUpgradeButton()->updateButton();
    ASSERT_TRUE(h.melt->getUpgradeButton()->isOwnEnabled());
    cProductionHouse::onUpgradeButton(h.melt->getUpgradeButton());
    EXPECT_EQ(h.melt->getUpgrade(), 1u);
    EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), 1000u - 171u);
    EXPECT_TRUE(h.melt->isWorkingPhase());
    EXPECT_FLOAT_EQ(h.melt->getProductionTime(), time);
    EXPECT_FLOAT_EQ(h.melt->getOverload(), 10.0f);
    EXPECT_EQ(h.melt->getOverloadClicks(), 0u);
    // The run now lasts the new level's 3 s.
    h.world.frames(50);
    EXPECT_TRUE(h.melt->isProducing());
    h.finishRun();
    EXPECT_FALSE(h.melt->isProducing());
}

TEST(HouseUpgrade, TheLightStandsByTheLevelsOffsetOnceTheHouseHasLanded) {
    qvtest::sHouseParts parts;
    for (int i = 0; i < 5; ++i)
        parts.levels += qvtest::productionLevelXml(i, "MaxProductionTime='2' ProductionNum='2' offset='7 -5'");
    StandingMelt h(parts);
    ASSERT_FALSE(h.melt->isFalling());
    // Mirrored and placed elsewhere since its look was last put on, the
    // house lands again: the light stands by the mirrored offset.
    h.melt->setInverseX(true);
    h.melt->setPosition(h.melt->getPosition() + Vector2(30, 20));
    h.melt->onEndFalling();
    const Vector2 light = h.melt->getLight().getPosition();
    EXPECT_FLOAT_EQ(light.x, h.melt->getPosition().x - 7);
    EXPECT_FLOAT_EQ(light.y, h.melt->getPosition().y - 5);
    EXPECT_EQ(h.level->findProdHouse(0), h.melt);
}

TEST(HouseUpgrade, TheSensorExplainsADisabledUpgrade) {
    const std::string extra =
        "<GranitState Picture='stone.png'/><WoodState Picture='wood.png'/>"
        "<UpSensor Visible='1' Enable='1' size='20 20'/><UpgradePlus size='5 5'/>"
        "<PriceTip ShowDelayTime='0'><Panel size='40 20'/><Pics><a Tag='pic' Picture='x.png'/>"
        "<b Tag='pic2' Picture='x.png'/></Pics></PriceTip>";
    struct Case {
        const char* name;
        const char* goods;
        const char* pic;
        bool pic2;
    } cases[] = {
        {"stone only", "2 0", "stone.png", false},
        {"wood only", "0 3", "wood.png", false},
        {"both", "2 3", "wood.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandingMelt h(housesWithOverload(9, 3, 0, extra), 1, c.goods);
        cProfile::setUInt(modeKey(cUpgrade::itemNames[cUpgrade::UpMeltHouse]), 5);
        cStatusPanel::getInstance()->changeMoney(1000);
        h.melt->updateUpgrade();
        h.melt->getUpgradeButton()->updateButton();
        h.world.frames(1);
        cHouseTip* tip = h.melt->getPriceTip();
        EXPECT_TRUE(h.melt->getUpgradePlus()->isOwnVisible());
        EXPECT_EQ(tip->getPic("pic")->getPictureName(), String(c.pic));
        if (c.pic2) {
            EXPECT_EQ(tip->getPic("pic2")->getPictureName(), String("stone.png"));
            EXPECT_TRUE(tip->getPic("pic2")->isOwnVisible());
        } else {
            EXPECT_FALSE(tip->getPic("pic2")->isOwnVisible());
        }
        // Money but no goods: the button is disabled, the sensor answers.
        ASSERT_FALSE(h.melt->getUpgradeButton()->isOwnEnabled());
        EXPECT_TRUE(h.melt->getUpSensor()->isOwnVisible());
        EXPECT_TRUE(h.melt->getUpSensor()->isOwnEnabled());
        // It brings the upgrade button's own tip, which says in words what
        // is short and what the upgrade costs.
        cHouseTip& explained = h.melt->getUpgradeButton()->getTip();
        cProductionHouse::onDisUpgradeHover(h.melt->getUpSensor());
        EXPECT_TRUE(explained.isOwnVisible());
        EXPECT_EQ(explained.getFadeDirection(), 1.0f);
        cProductionHouse::onDisUpgradeUnhover(h.melt->getUpSensor());
        EXPECT_EQ(explained.getFadeDirection(), -1.0f);
        // With the goods the button is enabled and the tip goes.
        cDepot::getInstance()->addProduct(PRODUCT_STONE, 5);
        cDepot::getInstance()->addProduct(PRODUCT_WOOD, 5);
        h.melt->getUpgradeButton()->updateButton();
        cProductionHouse::onDisUpgradeHover(h.melt->getUpSensor());
        h.world.frames(1);
        EXPECT_TRUE(h.melt->getUpgradeButton()->isOwnEnabled());
        EXPECT_FALSE(h.melt->getUpSensor()->isOwnEnabled());
        EXPECT_FALSE(tip->isOwnVisible());
    }
    // An upgrade that needs neither good hides the sensor.
    StandingMelt h(housesWithOverload(9, 3, 0, extra), 1, "0 0");
    cProfile::setUInt(modeKey(cUpgrade::itemNames[cUpgrade::UpMeltHouse]), 5);
    h.melt->getUpgradeButton()->updateButton();
    h.world.frames(1);
    EXPECT_FALSE(h.melt->getUpSensor()->isOwnVisible());
    EXPECT_FALSE(h.melt->getUpSensor()->isOwnEnabled());
    EXPECT_FALSE(h.melt->getUpgradePlus()->isOwnVisible());
}

// The level points at a plot beside a house once the money passes its price,
// and only while nothing falls.
TEST(HouseTips, ThePlotHintWaitsForTheLandingAndMoreMoneyThanThePrice) {
    qvtest::ProductionWorld world(
        "<House PosIndex='0' Type='0' Upgrade='1'/><House PosIndex='0' Type='1' Upgrade='0'/>");
    world.shell.data(
        cTutorial::BLOCKING_LAYOUT,
        "<BlockingTip BodyOffset='10 10'><Panel Visible='1' Enable='1' position='400 300' "
        "size='200 100'/><OkButton Visible='1' Enable='1' position='450 330' size='60 20'/></BlockingTip>");
    world.start();
    cLevel& level = world.build();
    level.load();
    auto tutorial = std::make_unique<cTutorial>(nullptr);
    cStatusPanel* panel = cStatusPanel::getInstance();
    const ULong price = level.getUpgradeCost(cUpgrade::UpSmithHouse, 0).money;
    panel->changeMoney(price + 1);
    // Falling: nothing.
    ASSERT_TRUE(level.isFallingObjects());
    level.processPlotHint();
    EXPECT_FALSE(tutorial->isShown(Tip_DestroyHouse));
    // Every building of the level lands (the depot included).
    for (int i = 0; i < 40; ++i) {
        world.frames(1);
        const cRegistry<cHouse>::STORAGE buildings = cRegistry<cHouse>::storage;
        for (cHouse* building : buildings)
            if (!building->isProductionHouse()) building->process();
    }
    ASSERT_FALSE(level.isFallingObjects());
    // Money equal to the price: nothing.
    panel->changeMoney(price);
    level.processPlotHint();
    EXPECT_FALSE(tutorial->isShown(Tip_DestroyHouse));
    panel->changeMoney(price + 1);
    level.processPlotHint();
    EXPECT_TRUE(tutorial->isShown(Tip_DestroyHouse));
    EXPECT_EQ(tutorial->getActiveTipId(), Tip_DestroyHouse);
    tutorial.reset();
    cScavenger::freeAll();
}
