// An award earned in a level, on the demo data: it is presented over the
// level screen, which stays the screen (no switch, nothing loaded) and stands
// still meanwhile: its clock does not move and a click does not reach it;
// back from the gallery the level runs on from where it stood. At a level's
// end the award comes over the finish panel, which stays until its OK.
#include <gtest/gtest.h>

#include <functional>

#include "Common/AwardStore.h"
#include "Game/buildings/Well.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Ui/TextButton.h"
#include "Ui/View.h"
#include "progression/Award.h"
#include "progression/AwardManager.h"
#include "progression/AwardPanel.h"
#include "progression/Awards.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

using qvtest::kWait;

// A player who has won every award but _award, whose rule now holds.
void earnOnly(cAwardStore::eAwardType _award) {
    for (Int award = 0; award < cAwardStore::AWARDS_COUNT; ++award)
        setAwardFlag(static_cast<cAwardStore::eAwardType>(award), award != _award);
    addAwardCounter(_award, 1);
}

cAwardPanel* standingAwardPanel() {
    for (cView* view : UI::getProcessViews())
        if (auto* panel = dynamic_cast<cAwardPanel*>(view); panel && panel->getFadeState() == 0) return panel;
    return nullptr;
}

// Plays the presentation through as a player does (the panel's OK, then
// the gallery's return), checking _during on every frame from the pop-up's
// start until the player leaves the gallery; then waits for it to go.
::testing::AssertionResult presentOne(qvtest::GameDriver& _game, const std::function<void()>& _during) {
    auto awardUp = [] { return cAwardManager::getInstance()->getCurrentAward() != nullptr; };
    if (auto up = _game.until(awardUp, kWait, "the award's pop-up"); !up) return up;
    bool confirmed = false;
    for (Float waited = 0; waited < kWait; waited += 0.02f) {
        _during();
        cAward* award = cAwardManager::getInstance()->getCurrentAward();
        cAwards* gallery = cAwards::getInstance();
        if (award && award->getMode() == cAward::MODE_PANEL && standingAwardPanel()) {
            _game.click(standingAwardPanel()->getOkButton());
            confirmed = true;
        } else if (!award && gallery && gallery->isReady() && confirmed) {
            _game.click(gallery->getReturnButton());
            return _game.until([] { return cAwards::getInstance() == nullptr; }, kWait, "the gallery to go");
        } else {
            _game.step();
        }
    }
    return ::testing::AssertionFailure() << "the award was not played through";
}

TEST(AwardInLevelDemo, TheLevelStandsStillUnderAnAwardAndRunsOnAfterIt) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    game.seeTips();
    cLevel& level = *screen->getLevel();
    ASSERT_TRUE(game.runFor(2));
    ASSERT_TRUE(level.isEnabled());
    cWell& well = *cWell::getInstance();
    cStatusPanel& panel = *cStatusPanel::getInstance();
    if (well.isFilling()) well.finishProduce();
    well.setWater(0);
    panel.changeMoney(5000);
    ASSERT_TRUE(game.until([&] { return well.canFill(); }, 2, "the well to be empty"));
    const Vector2 wellAt = well.getGroundPos() + well.getFieldOffset();

    earnOnly(cAwardStore::AWARD_19);
    Float stood = -1;
    bool clicked = false;
    ASSERT_TRUE(presentOne(game, [&] {
        // The level's screen stays; its clock stands from the pop-up on.
        EXPECT_EQ(game.loopId(), LOOP_GAME);
        EXPECT_EQ(cGame::getInstance(), screen);
        if (stood < 0) stood = level.getLevelTime();
        EXPECT_FLOAT_EQ(level.getLevelTime(), stood);
        EXPECT_FALSE(level.isEnabled());
        // A click on the well, under the gallery, does not reach it.
        if (!clicked && cAwards::getInstance() && cAwards::getInstance()->isVisible()) {
            clicked = true;
            game.clickAt(wellAt.x, wellAt.y);
            EXPECT_FALSE(well.isFilling());
            EXPECT_EQ(panel.getMoney(), 5000u);
        }
    }));
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(isAwardWon(cAwardStore::AWARD_19));
    // Back (the gallery faded out over a still scene): the level runs on from
    // where it stood.
    EXPECT_TRUE(level.isEnabled());
    EXPECT_FLOAT_EQ(level.getLevelTime(), stood);
    ASSERT_TRUE(game.runFor(1));
    EXPECT_GT(level.getLevelTime(), stood);
    EXPECT_LT(level.getLevelTime(), stood + 1.5f);
}

TEST(AwardInLevelDemo, AtTheLevelsEndTheFinishPanelStaysUntilItsOk) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    game.seeTips();
    cLevel& level = *screen->getLevel();
    ASSERT_TRUE(game.runFor(2));
    earnOnly(cAwardStore::AWARD_19);
    level.setNoSave(true);
    level.preFinish();
    cLevelFinishPanel& finish = *cLevelFinishPanel::getInstance();
    // The award waits for the panel's results; then it comes over the panel,
    // which stays under it.
    ASSERT_TRUE(presentOne(game, [&] {
        EXPECT_TRUE(finish.isFlowsDone());
        EXPECT_TRUE(finish.isVisible());
        EXPECT_FALSE(screen->isLoopFinished());
    }));
    EXPECT_TRUE(isAwardWon(cAwardStore::AWARD_19));
    ASSERT_TRUE(game.runFor(3));
    EXPECT_TRUE(finish.isVisible());
    EXPECT_FALSE(screen->isLoopFinished());
    ASSERT_TRUE(game.until([&] { return finish.getOkButton()->isReady(); }, 5, "the panel's OK"));
    game.click(*finish.getOkButton());
    EXPECT_TRUE(game.until([&] { return screen->isLoopFinished() || game.loopId() != LOOP_GAME; }, 5,
                           "the level to end on OK"));
}

}  // namespace
