// The animal shop's first tip ("Buy an animal here") on the demo data, in
// both games, as a new player meets it in the first level: it points at
// the button of an animal the level's goals need (Meadow counts wool and
// nets: the ram, not the boar, whose ore nothing there takes), and a click
// on that button through the real input path buys that animal and closes
// the tip. The tip waits until the money pays for that animal, then stands
// until a purchase however long the player takes, or until its button no
// longer buys.
#include <gtest/gtest.h>

#include <vector>

#include "Common/GameMode.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Game.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Ui/TextButton.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

using qvtest::kWait;

bool inside(const Vector2& _p, const cControl& _c) {
    const Vector2 half = _c.getSize() * 0.5f;
    const Vector2& at = _c.getPosition();
    return _p.x >= at.x - half.x && _p.x <= at.x + half.x && _p.y >= at.y - half.y && _p.y <= at.y + half.y;
}

class FirstBuyTip : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { isStoryMode = false; }

    // The tip of the mode's first buy.
    static eTip buyTip() { return GetParam() ? Tip_BuyPetsButton : Tip_BuyPetsButton2; }

    // A new player's Meadow in the mode, its start panel confirmed and its
    // field landed, with only these tips unseen (the buy tip if none).
    static cLevel* enterMeadow(qvtest::GameDriver& _game, std::vector<Int> _unseen = {}) {
        _game.start();
        if (!_game.nameFirstPlayer(u"Anne")) return nullptr;
        isStoryMode = GetParam();
        cLevels::getInstance()->loadXML();
        if (_unseen.empty()) _unseen = {buyTip()};
        cGame* screen = _game.enterLevel(0, _unseen);
        if (!screen || !_game.confirmStartPanel()) return nullptr;
        cLevel* level = screen->getLevel();
        if (!_game.until([&] { return !level->isFallingObjects(); }, 10, "the field landing")) return nullptr;
        return level;
    }
};

TEST_P(FirstBuyTip, PointsAtAnAnimalTheGoalsNeedWhoseButtonBuysIt) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const bool story = GetParam();
    const eTip buyTip = FirstBuyTip::buyTip();
    qvtest::GameDriver game;
    cLevel* meadow = enterMeadow(game);
    ASSERT_NE(meadow, nullptr);
    cLevel& level = *meadow;
    ASSERT_EQ(level.getRecord().Name.narrow(), "Meadow");

    cStatusPanel& panel = *cStatusPanel::getInstance();
    const Int button = panel.getBuyTipButton();
    EXPECT_EQ(cStatusPanel::getOfferedKind(level.getRecord(), button), PET_RAM)
        << "the tip's button sells what Meadow's wool and nets goals need";
    const cTextAnimButton& pointed = *panel.getBuyButton(button);
    // Past the tip's moment with the start money (which in the normal game
    // does not pay for a ram): a tip that is up points at a button that buys.
    cTutorial& tutorial = *cTutorial::getInstance();
    const Float moment = story ? cStatusPanel::BUY_TIP_STORY : cStatusPanel::BUY_TIP_NORMAL;
    ASSERT_TRUE(game.until([&] { return level.getLevelTime() > moment + 1; }, moment + kWait, "the tip's moment"));
    if (tutorial.getActiveTip() && tutorial.getActiveTipId() == buyTip) {
        EXPECT_TRUE(pointed.isEnabled()) << "the tip came before its animal was paid for";
    }
    // A player who has sold a little: enough for any plain animal.
    panel.changeMoney(400);
    ASSERT_TRUE(game.until([&] { return tutorial.getActiveTipId() == buyTip; },
                           cStatusPanel::BUY_TIP_STORY + kWait, "the buy tip"));
    const ULong money = panel.getMoney();
    auto* tip = dynamic_cast<cFlyingTip*>(tutorial.getActiveTip());
    ASSERT_NE(tip, nullptr);
    const Vector2 at = tip->getPosition() - tip->getPointOffset();
    EXPECT_TRUE(inside(at, pointed)) << "the tip points at " << at.x << " " << at.y << ", off button " << button;
    EXPECT_TRUE(pointed.isEnabled()) << "the button under the tip waits";

    const Int onField = cLevel::countFieldAnimals();
    game.click(pointed);
    ASSERT_TRUE(game.runFor(0.5f));
    EXPECT_EQ(cLevel::countFieldAnimals(), onField + 1) << "the click bought no animal";
    EXPECT_LT(panel.getMoney(), money) << "the click paid nothing";
    EXPECT_TRUE(game.until([&] { return !tutorial.getActiveTip() || tutorial.getActiveTipId() != buyTip; }, 3,
                           "the tip gone after the purchase"));
}

// A new player reads the tip, finds the button and clicks it some seconds
// later: the tip stands until then, and no tip that comes after it (the
// airplane's, which holds the level and its bar until its OK) takes the
// button away before the click.
TEST_P(FirstBuyTip, StandsUntilThePlayerWhoTakesTheirTimeClicksItsButton) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const bool story = GetParam();
    const eTip buyTip = FirstBuyTip::buyTip();
    qvtest::GameDriver game;
    // In the normal game the airplane's tip is the one that comes next (in
    // the story game it would come before the buy tip, and hold the level).
    ASSERT_NE(enterMeadow(game, story ? std::vector<Int>{buyTip} : std::vector<Int>{buyTip, Tip_AirplaneHouse}),
              nullptr);

    cStatusPanel& panel = *cStatusPanel::getInstance();
    const Int button = panel.getBuyTipButton();
    const cTextAnimButton& pointed = *panel.getBuyButton(button);
    // The normal game starts with the price of the animal; the story game
    // with less: a little sold first.
    if (!pointed.isEnabled()) panel.changeMoney(panel.getMoney() + 400);
    cTutorial& tutorial = *cTutorial::getInstance();
    ASSERT_TRUE(game.until([&] { return tutorial.getActiveTip() && tutorial.getActiveTipId() == buyTip; },
                           cStatusPanel::BUY_TIP_STORY + kWait, "the buy tip"));
    // Well past the time a tip fades by itself.
    ASSERT_TRUE(game.runFor(20));
    EXPECT_TRUE(tutorial.getActiveTip() && tutorial.getActiveTipId() == buyTip)
        << "the tip went before its button was clicked";
    EXPECT_TRUE(pointed.isEnabled()) << "the button the tip pointed at was taken away";

    const ULong money = panel.getMoney();
    const Int onField = cLevel::countFieldAnimals();
    game.click(pointed);
    ASSERT_TRUE(game.runFor(0.5f));
    EXPECT_EQ(cLevel::countFieldAnimals(), onField + 1) << "the click bought no animal";
    EXPECT_LT(panel.getMoney(), money) << "the click paid nothing";
}

// A tip that points at a button that no longer buys (the money went on
// something else) goes rather than stand over a grey button.
TEST_P(FirstBuyTip, GoesOnceItsButtonNoLongerBuys) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const eTip buyTip = FirstBuyTip::buyTip();
    qvtest::GameDriver game;
    ASSERT_NE(enterMeadow(game), nullptr);

    cStatusPanel& panel = *cStatusPanel::getInstance();
    const cTextAnimButton& pointed = *panel.getBuyButton(panel.getBuyTipButton());
    if (!pointed.isEnabled()) panel.changeMoney(panel.getMoney() + 400);
    cTutorial& tutorial = *cTutorial::getInstance();
    ASSERT_TRUE(game.until([&] { return tutorial.getActiveTipId() == buyTip; },
                           cStatusPanel::BUY_TIP_STORY + kWait, "the buy tip"));
    panel.changeMoney(0);
    EXPECT_FALSE(pointed.isEnabled());
    EXPECT_TRUE(game.until([&] { return !tutorial.getActiveTip() || tutorial.getActiveTipId() != buyTip; }, 3,
                           "the tip gone once its button no longer buys"));
}

INSTANTIATE_TEST_SUITE_P(BothModes, FirstBuyTip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& _info) { return _info.param ? "story" : "normal"; });

}  // namespace
