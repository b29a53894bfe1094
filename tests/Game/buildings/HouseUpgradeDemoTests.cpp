// The third level of the story game on the shared driver: the Spinnery's
// upgrade button shows its price, becomes enabled once money, Stone and Wood
// cover it, and a click upgrades the house in place; fast speed-up clicks on
// the running house tint it red and finally break it into a plot; the
// dearest price of the cost table reads on the button's face beside the
// goods it takes. On the
// second level of the normal game a boar clears the rubble from the
// second Melt's plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "Common/GameMode.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/ScriptedPlayer.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/effects/SinusMoveEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/UpgradeButton.h"
#include "progression/AwardManager.h"
#include "progression/Awards.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"
#include "system/Decimal.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::kWait;

// Waits for _done while playing out the awards the field earns meanwhile: a
// pop-up stands the level (and the goods flying into a house) until the
// player closes it, and which goods lie about when depends on the animals.
::testing::AssertionResult untilClosingAwards(qvtest::GameDriver& _game, const std::function<bool()>& _done,
                                              const std::string& _what) {
    for (Float waited = 0; waited < kWait; waited += 0.5f) {
        if (_done()) return ::testing::AssertionSuccess();
        const cAwardManager* manager = cAwardManager::getInstance();
        const cAwards* gallery = cAwards::getInstance();
        if ((manager && manager->getCurrentAward()) || (gallery && gallery->isVisible()))
            qvtest::closeAwards(_game, 0.5f, [](Int) {}, [] {});
        else if (_game.until(_done, 0.5f, _what))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "waited " << kWait << " s of game time for " << _what;
}

struct StoryMode {
    StoryMode() { isStoryMode = true; }
    ~StoryMode() { isStoryMode = false; }
};

// The third level of the story game, entered and started after the shop
// sold every level of the Spinnery (the level caps it at 3), once its
// Spinnery has landed; null, with the failure added, when a step fails.
cGame* enterWithTheSpinnerySold(qvtest::GameDriver& _game) {
    cProfile::setUInt(modeKey(cUpgrade::itemNames[cUpgrade::UpSpinneryHouse]), 5);
    cLevels::getInstance()->loadXML();
    cGame* screen = _game.enterLevel(2);
    if (!screen) {
        ADD_FAILURE() << "the third level did not open";
        return nullptr;
    }
    cLevel* level = screen->getLevel();
    const std::function<bool()> landed = [&] {
        const cProductionHouse* house = level->findProdHouse(0);
        return house && !house->isFalling() && !house->isLanding() && !level->isFallingObjects();
    };
    const auto failed = [](const ::testing::AssertionResult& _step) {
        if (!_step) ADD_FAILURE() << _step.message();
        return !_step;
    };
    if (failed(_game.until([&] { return screen->isIdle(); }, kWait, "the level screen")) ||
        failed(_game.confirmStartPanel()) || failed(_game.until(landed, kWait, "the Spinnery landing")))
        return nullptr;
    return screen;
}

TEST(HouseUpgradeDemo, TheSpinneryIsUpgradedInPlaceAndBreaksUnderFastClicks) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    StoryMode story;
    cGame* screen = enterWithTheSpinnerySold(game);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cProductionHouse* spinnery = level->findProdHouse(0);
    ASSERT_EQ(spinnery->getKind(), HOUSE_SPINNERY);
    ASSERT_EQ(spinnery->getUpgrade(), 0u);

    // The button offers level 1 at its row's price; money alone is not
    // enough while the row asks for Stone.
    const cLevel::sUpgradeCost cost = level->getUpgradeCost(cUpgrade::UpSpinneryHouse, 1);
    ASSERT_GT(cost.stone + cost.wood, 0u);
    cUpgradeButton* button = spinnery->getUpgradeButton();
    cStatusPanel* panel = cStatusPanel::getInstance();
    cDepot* depot = cDepot::getInstance();
    panel->changeMoney(cost.money);
    panel->updateGameObjectsButtons();
    EXPECT_TRUE(button->isOwnVisible());
    EXPECT_EQ(button->getLabel()->getText(), intToWString(static_cast<Int>(cost.money)));
    // The player sees it: the label has its font and a width, the coin
    // stands beside it, and hovering the button tells what it buys.
    EXPECT_NE(button->getLabel()->getFont(), nullptr);
    EXPECT_GT(button->getLabel()->getWidth(), 0.0f);
    EXPECT_TRUE(button->getLabel()->getIcon().isOwnVisible());
    EXPECT_FALSE(button->getTip().getTexts().empty());
    EXPECT_FALSE(button->isOwnEnabled());
    depot->addProduct(PRODUCT_STONE, cost.stone);
    depot->addProduct(PRODUCT_WOOD, cost.wood);
    panel->updateGameObjectsButtons();
    ASSERT_TRUE(button->isOwnEnabled());
    // The goods on their way into the house travel over the game's
    // backdrop, not the level.
    auto flightsUnder = [](const cView& _parent) {
        size_t count = 0;
        for (const cView* child : _parent.getChildren())
            if (dynamic_cast<const cSinusMoveEffect*>(child)) ++count;
        return count;
    };
    ASSERT_NE(screen->getBack(), nullptr);
    const size_t flightsBefore = flightsUnder(*screen->getBack());
    game.click(*button);
    EXPECT_EQ(flightsUnder(*screen->getBack()), flightsBefore + 1);
    EXPECT_EQ(flightsUnder(*level), 0u);
    EXPECT_EQ(spinnery->getUpgrade(), 1u);
    EXPECT_EQ(level->findProdHouse(0), spinnery);
    EXPECT_EQ(panel->getMoney(), 0u);
    EXPECT_EQ(depot->counts[PRODUCT_STONE], 0u);
    EXPECT_EQ(depot->counts[PRODUCT_WOOD], 0u);

    // Runs with three fast speed-up clicks each, until the bar is empty.
    Float lowestGreen = 1;
    for (int run = 0; run < 8 && level->findProdHouse(0) == spinnery; ++run) {
        SCOPED_TRACE(run);
        depot->addProduct(PRODUCT_WOOL, 2);
        game.click(*spinnery);
        ASSERT_TRUE(spinnery->isProducing());
        EXPECT_GT(flightsUnder(*screen->getBack()), 0u);
        EXPECT_EQ(flightsUnder(*level), 0u);
        ASSERT_TRUE(untilClosingAwards(game, [&] { return spinnery->isWorkingPhase(); }, "the Wool arriving"));
        for (int k = 0; k < 3 && level->findProdHouse(0) == spinnery; ++k) {
            game.click(*spinnery);
            if (level->findProdHouse(0) != spinnery) break;
            game.step();
            lowestGreen = std::min(lowestGreen, spinnery->getColor().g);
        }
        if (level->findProdHouse(0) != spinnery) break;
        ASSERT_TRUE(untilClosingAwards(game, [&] { return !spinnery->isProducing(); }, "the run ending"));
    }
    EXPECT_LT(lowestGreen, 1.0f);
    EXPECT_EQ(level->findProdHouse(0), nullptr);
    const cHousePlace* plot = nullptr;
    for (const cHousePlace* candidate : cHousePlace::allPlaces)
        if (candidate->getPlaceIndex() == 0) plot = candidate;
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->getKind(), HOUSE_SPINNERY);

    ASSERT_TRUE(game.leaveLevel());
}

// The dearest upgrade of the cost table, its coin and its number, lies on
// the face of the house's upgrade button (inside the outline the button's
// picture is drawn with, above its drop shadow) and is drawn over the
// button's picture; the goods the level takes too, in their row above it,
// cover neither, and the plus mark that only said goods are needed is gone.
TEST(HouseUpgradeDemo, TheDearestPriceReadsOnTheUpgradeButtonsFaceClearOfItsGoods) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    StoryMode story;
    cGame* screen = enterWithTheSpinnerySold(game);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cProductionHouse* spinnery = level->findProdHouse(0);
    cUpgradeButton* button = spinnery->getUpgradeButton();
    button->updateButton();
    ASSERT_TRUE(button->isOwnVisible());
    // Its next level asks for goods: they show on the face.
    ASSERT_TRUE(button->getGoodPrice(0).icon->isVisible());
    EXPECT_FALSE(spinnery->getUpgradePlus()->isOwnVisible());

    UInt dearest = 0;
    for (Int item = 0; item < cUpgrade::ITEMS_COUNT; ++item)
        for (Int up = 0; up < cLevel::UPGRADE_LEVELS; ++up)
            dearest = std::max(dearest, level->getUpgradeCost(static_cast<cUpgrade::eItems>(item), up).money);
    ASSERT_GE(dearest, 1000u);
    button->setText(decimal(dearest));
    game.step();

    // The generated button's outline: 4 pixels in at the sides, 3 at the
    // top, 7 at the bottom.
    const qvtest::sRect picture = qvtest::spriteRect(button->getSprite());
    const qvtest::sRect face{picture.left + 4, picture.top + 3, picture.right - 4, picture.bottom - 7};
    auto& label = *button->getLabel();
    const qvtest::sRect number = qvtest::textRect(label, label.getWidth(), label.getHeight());
    const qvtest::sRect coin = qvtest::spriteRect(label.getIcon().getSprite());
    const qvtest::sRect plus = qvtest::spriteRect(button->getGoodPrice(0).icon->getSprite());
    using qvtest::str;
    EXPECT_TRUE(face.contains(number, 0)) << "number " << str(number) << ", face " << str(face);
    EXPECT_TRUE(face.contains(coin, 0)) << "coin " << str(coin) << ", face " << str(face);
    EXPECT_LE(coin.right, number.left) << "coin " << str(coin) << ", number " << str(number);
    EXPECT_FALSE(plus.overlaps(number, 0)) << "stone " << str(plus) << ", number " << str(number);
    EXPECT_FALSE(plus.overlaps(coin, 0)) << "stone " << str(plus) << ", coin " << str(coin);
    EXPECT_GT(button->getLabel()->getDeep(), button->getDeep());
    EXPECT_GT(button->getLabel()->getIcon().getDeep(), button->getDeep());

    ASSERT_TRUE(game.leaveLevel());
}

TEST(HouseUpgradeDemo, ABoarClearsTheRubbleAndItsPlotFallsIn) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    cLevels::getInstance()->loadXML();
    cGame* screen = game.enterLevel(1);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(game.confirmStartPanel());
    auto plotOn = [](Int _place) -> cHousePlace* {
        for (cHousePlace* plot : cHousePlace::allPlaces)
            if (plot->getPlaceIndex() == _place) return plot;
        return nullptr;
    };
    ASSERT_TRUE(game.until(
        [&] {
            const cHousePlace* rubble = plotOn(2);
            return rubble && !rubble->isFalling() && !level->isFallingObjects();
        },
        kWait, "the rubble landing"));
    cHousePlace* rubble = plotOn(2);
    ASSERT_TRUE(rubble->isBroken());
    // A boar on the field.
    auto* boar = static_cast<cProductionPet*>(level->createPet(PET_BOAR));
    boar->setPosition(Vector2(300, 450));
    boar->setOnGround();
    rubble->updateHousePlace();
    // The level's own boars stand on the field too.
    const UInt boars = level->getProductionAnimalCount(PET_BOAR);
    ASSERT_GE(boars, 1u);
    ASSERT_FALSE(rubble->isLocked());
    // The boar's landing tip not yet given: the boar coming back from the
    // rubble is no new boar and must not bring it. Other tips are put away
    // as they come, so that none stands in its way.
    cTutorial& tutorial = *cTutorial::getInstance();
    if (tutorial.getActiveTip()) tutorial.clear();
    tutorial.forget(Tip_Boar);
    Bool landingTip = false;
    auto noTipBut = [&] {
        if (!tutorial.getActiveTip()) return;
        if (tutorial.getActiveTipId() == Tip_Boar) landingTip = true;
        tutorial.clear();
    };
    game.click(*rubble);
    ASSERT_TRUE(rubble->isBoarSent());
    ASSERT_TRUE(game.until(
        [&] {
            noTipBut();
            return plotOn(2) != rubble;
        },
        2 * kWait, "the rubble cleared"));
    cHousePlace* plot = plotOn(2);
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(plot->isBroken());
    EXPECT_EQ(plot->getKind(), HOUSE_MELT);
    ASSERT_TRUE(game.until([&] { return !plot->isFalling(); }, kWait, "the plot falling in"));
    // The boar is back on the field.
    ASSERT_TRUE(game.until(
        [&] {
            noTipBut();
            return level->getProductionAnimalCount(PET_BOAR) == boars;
        },
        kWait, "the boar back"));
    for (Int frame = 0; frame < 30; ++frame) {
        ASSERT_TRUE(game.runFor(0.1f));
        noTipBut();
    }
    EXPECT_FALSE(landingTip) << "the boar back from the rubble was told as a boar that has landed";

    ASSERT_TRUE(game.leaveLevel());
}

}  // namespace
