// A blocking tip that comes up while the player clicks, on the demo data:
// the click on the empty well goes to the well (it fills, the money pays for
// it) whether the tip came the frame before the press (too late for the
// player to see it) or between press and release, and whether its OK lies
// over the well or elsewhere; the tip neither takes the click nor is
// dismissed by it, and blocks the field once it stands and the button is up.
#include <gtest/gtest.h>

#include <string>

#include "Common/AwardStore.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/buildings/Well.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Ui/TextButton.h"
#include "platform/input/FakeInput.h"
#include "support/EveryAwardWon.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

constexpr ULong kMoney = 5000;

// Shows the tip for the level with its arrow at _on, then (with _okOn)
// moves it whole so that its OK lies on _on; false when none could be shown.
bool showTipAt(cTutorial& _tutorial, eTip _tip, cLevel& _level, const Vector2& _on, bool _okOn) {
    Vector2 at = _on;
    _tutorial.forget(_tip);
    if (!_tutorial.tryShowTip(_tip, &_level, &at, TIP_BLOCKING)) return false;
    auto* tip = dynamic_cast<cBlockingTip*>(_tutorial.getActiveTip());
    if (_okOn && tip) tip->cControl::setPosition(tip->getPosition() + (_on - tip->getOkButton()->getPosition()));
    return true;
}

// The first level, entered by a player who has every award (none comes
// over the field), its start panel closed and its field landed, and its
// well.
struct sAtTheWell {
    qvtest::GameDriver game;
    cLevel* level = nullptr;
    cWell* well = nullptr;
    Vector2 wellAt;

    ::testing::AssertionResult enter() {
        if (!qvtest::startWithEveryAwardWon(game)) return ::testing::AssertionFailure() << "no player with every award";
        cGame* screen = game.enterLevel(0);
        if (!screen) return ::testing::AssertionFailure() << "the first level did not open";
        if (!game.until([&] { return screen->isIdle(); }, 30, "the level screen") || !game.confirmStartPanel())
            return ::testing::AssertionFailure() << "the level screen did not stand";
        level = screen->getLevel();
        if (!game.until([&] { return !level->isFallingObjects(); }, 10, "the field landed"))
            return ::testing::AssertionFailure() << "the field did not land";
        well = cWell::getInstance();
        if (!well) return ::testing::AssertionFailure() << "the level has no well";
        wellAt = well->getGroundPos() + well->getFieldOffset();
        if (!well->isPointInside(wellAt)) return ::testing::AssertionFailure() << "the well's point is off the well";
        return ::testing::AssertionSuccess();
    }

    // An empty well the player can pay for, nothing on screen, the pointer
    // on the well.
    ::testing::AssertionResult emptyWellUnderThePointer() {
        cTutorial::getInstance()->clear();
        game.step();
        if (well->isFilling()) well->finishProduce();
        well->setWater(0);
        cStatusPanel::getInstance()->changeMoney(kMoney);
        game.moveTo(wellAt.x, wellAt.y);
        if (!game.until([&] { return well->canFill() && level->isEnabled(); }, 2, "the well to be empty"))
            return ::testing::AssertionFailure() << "the well did not stand empty";
        return ::testing::AssertionSuccess();
    }
};

TEST(TipClickDemo, AClickOnTheEmptyWellFillsItWhateverTipComesUpAsItIsMade) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    sAtTheWell field;
    ASSERT_TRUE(field.enter());
    cStatusPanel& panel = *cStatusPanel::getInstance();
    cTutorial& tutorial = *cTutorial::getInstance();

    // The tips that come up at any moment of play, and those that a click
    // itself brings (a good the depot refuses, a purchase without money).
    struct sCase {
        eTip tip;
        bool beforePress;  // else between press and release
        bool okOnWell;
    } cases[] = {
        {Tip_PetsHungry, true, true},       {Tip_PetsHungry, true, false}, {Tip_PetsHungry, false, true},
        {Tip_PetsHungry, false, false},     {Tip_Boar, true, true},        {Tip_UpgradeButton, true, false},
        {Tip_DepotIsFullness, false, true}, {Tip_NotMoney, true, true},    {Tip_DestroyHouse, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(WString(getTipName(c.tip)).narrow() + (c.beforePress ? ", before the press" : ", mid-click") +
                     (c.okOnWell ? ", its OK over the well" : ", its OK elsewhere"));
        ASSERT_TRUE(field.emptyWellUnderThePointer());
        const ULong cost = field.well->getFillWellCost();
        ASSERT_GT(cost, 0u);

        if (c.beforePress) {
            ASSERT_TRUE(showTipAt(tutorial, c.tip, *field.level, field.wellAt, c.okOnWell));
        }
        field.game.input().mouseButton(0, true);
        field.game.step();
        if (!c.beforePress) {
            ASSERT_TRUE(showTipAt(tutorial, c.tip, *field.level, field.wellAt, c.okOnWell));
        }
        auto* tip = dynamic_cast<cBlockingTip*>(tutorial.getActiveTip());
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->getOkButton()->isPointInside(field.wellAt), c.okOnWell);
        field.game.input().mouseButton(0, false);
        field.game.step();

        // The click went to the well: it fills, paid for.
        EXPECT_TRUE(field.well->isFilling());
        EXPECT_EQ(panel.getMoney(), kMoney - cost);
        // The tip is still up, not dismissed by the click, and blocks the
        // field once it stands.
        ASSERT_EQ(tutorial.getActiveTip(), tip);
        EXPECT_GE(tip->getFadeDirection(), 0.0f);
        EXPECT_TRUE(field.game.until([&] { return tutorial.getBlockedView() == field.level; }, 1, "the tip to stand"));
        EXPECT_FALSE(field.level->isEnabled());
        EXPECT_TRUE(tip->getOkButton()->isEnabled());
    }
}

// A flying tip moves with the good, cage or bear it points at and may come
// to lie over a building: it takes no click, and the click on the building
// under it goes to the building.
TEST(TipClickDemo, AClickOnTheWellUnderAFlyingTipFillsIt) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    sAtTheWell field;
    ASSERT_TRUE(field.enter());
    cStatusPanel& panel = *cStatusPanel::getInstance();
    cTutorial& tutorial = *cTutorial::getInstance();
    ASSERT_TRUE(field.emptyWellUnderThePointer());
    const ULong cost = field.well->getFillWellCost();

    // Shown once to measure, then again at the point that puts the middle
    // of its panel on the well.
    Vector2 at = field.wellAt;
    ASSERT_TRUE(tutorial.tryShowTip(Tip_Product, field.level, &at, TIP_FLYING));
    at = at + (field.wellAt - tutorial.getActiveTip()->getPosition());
    tutorial.clear();
    tutorial.forget(Tip_Product);
    ASSERT_TRUE(tutorial.tryShowTip(Tip_Product, field.level, &at, TIP_FLYING));
    iTip* tip = tutorial.getActiveTip();
    ASSERT_TRUE(field.game.until([&] { return tip->getAlpha() >= 1.0f; }, 1, "the tip to stand"));
    ASSERT_TRUE(tip->isPointInside(field.wellAt));

    field.game.clickAt(field.wellAt.x, field.wellAt.y);
    EXPECT_TRUE(field.well->isFilling());
    EXPECT_EQ(panel.getMoney(), kMoney - cost);
    EXPECT_EQ(tutorial.getActiveTip(), tip);
    EXPECT_TRUE(field.level->isEnabled());
}

// The smelter's tip teaches the click that starts it: a player who made that
// click before the tip could come (another tip held the screen) has done
// the lesson, and the tip does not come after it.
TEST(TipClickDemo, AHouseTipDoesNotComeAfterThePlayerStartedTheHouse) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(qvtest::startWithEveryAwardWon(game));
    cProductionHouse* smelter = nullptr;
    Int index = 0;
    for (; index < static_cast<Int>(cLevels::getInstance()->records.size()) && !smelter; ++index) {
        cGame* screen = game.enterLevel(index, {Tip_Melt});
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, 30, "the level screen"));
        ASSERT_TRUE(game.confirmStartPanel());
        ASSERT_TRUE(game.until([&] { return !screen->getLevel()->isFallingObjects(); }, 10, "the field landed"));
        for (cProductionHouse* house : cProductionHouse::allHouses)
            if (house->getKind() == HOUSE_MELT) smelter = house;
        if (!smelter) {
            screen->getLevel()->setNoSave(true);
            ASSERT_TRUE(game.leaveLevel());
        }
    }
    ASSERT_NE(smelter, nullptr) << "no demo level has a smelter";
    ASSERT_TRUE(game.runFor(2.5f));
    cTutorial& tutorial = *cTutorial::getInstance();
    ASSERT_EQ(tutorial.getActiveTip(), nullptr);
    ASSERT_FALSE(tutorial.isShown(Tip_Melt));
    // Ore comes to the depot and the player clicks the smelter at once.
    cDepot::getInstance()->addProduct(PRODUCT_ORE, 3);
    const Vector2 at = smelter->getGroundPos() + smelter->getFieldOffset();
    game.clickAt(at.x, at.y);
    ASSERT_TRUE(smelter->isProducing());
    ASSERT_TRUE(game.runFor(2));
    EXPECT_NE(tutorial.getActiveTip() ? tutorial.getActiveTipId() : TIP_NONE, Tip_Melt);
    EXPECT_TRUE(tutorial.isShown(Tip_Melt));
}

// A button held down while the tip stands waits: the field is blocked only
// once the button is up.
TEST(TipClickDemo, ATipWaitsForTheButtonToComeUpBeforeItBlocks) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    game.seeTips();
    cLevel& level = *screen->getLevel();
    cTutorial& tutorial = *cTutorial::getInstance();
    const Vector2 at(400, 300);
    game.moveTo(700, 500);
    game.input().mouseButton(0, true);
    game.step();
    tutorial.forget(Tip_PetsHungry);
    ASSERT_TRUE(tutorial.tryShowTip(Tip_PetsHungry, &level, &at, TIP_BLOCKING));
    ASSERT_TRUE(game.runFor(1));
    EXPECT_GE(tutorial.getActiveTip()->getAlpha(), 1.0f);
    EXPECT_TRUE(tutorial.isBlockPending());
    EXPECT_TRUE(level.isEnabled());
    game.input().mouseButton(0, false);
    game.step(2);
    EXPECT_FALSE(tutorial.isBlockPending());
    EXPECT_EQ(tutorial.getBlockedView(), &level);
    EXPECT_FALSE(level.isEnabled());
}

}  // namespace
