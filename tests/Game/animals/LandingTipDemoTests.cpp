// The landing tip of a production animal on the demo data: an animal put
// back from a saved level falls in again but is no news, so "has landed"
// does not come for it; a bought one of the same kind brings the tip.
#include <gtest/gtest.h>

#include "Common/AwardStore.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/animals/ProductionPet.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Storage.h"
#include "Ui/TextButton.h"
#include "support/EveryAwardWon.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

using qvtest::kWait;

eTip activeTip() {
    const cTutorial* tutorial = cTutorial::getInstance();
    return tutorial && tutorial->getActiveTip() ? tutorial->getActiveTipId() : TIP_NONE;
}

Int rams() { return static_cast<Int>(cProductionPet::kindPets[PET_RAM].size()); }

TEST(LandingTipDemo, ARamPutBackFromASavedLevelBringsNoLandingTipABoughtOneDoes) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(qvtest::startWithEveryAwardWon(game));
    // The harbour: its shop sells rams.
    cGame* screen = game.enterLevel(2);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(game.confirmStartPanel());
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(game.until([&] { return !level->isFallingObjects(); }, 10, "the field landed"));
    // A ram the player had before, its tip not shown then (another tip
    // held the screen as it landed).
    const Int before = rams();
    level->createPet(PET_RAM)->setOnGround();
    ASSERT_TRUE(game.runFor(0.5f));
    ASSERT_EQ(rams(), before + 1);
    ASSERT_EQ(activeTip(), TIP_NONE);
    cTutorial::getInstance()->forget(Tip_Ram);
    ASSERT_TRUE(game.leaveLevel());
    ASSERT_TRUE(cLevel::isSavedStateExist(false));

    // Continued: the saved animals fall in again; no landing tip for them.
    screen = game.enterLevel(2, {Tip_Ram});
    ASSERT_NE(screen, nullptr);
    level = screen->getLevel();
    ASSERT_TRUE(level->isStarted());
    ASSERT_EQ(rams(), before + 1);
    ASSERT_TRUE(game.until(
        [] {
            if (activeTip() == Tip_Ram) return true;
            for (cProductionPet* pet : cProductionPet::kindPets[PET_RAM])
                if (!pet->isOnGround()) return false;
            return true;
        },
        5, "the saved rams landed"));
    if (activeTip() != Tip_Ram) {
        ASSERT_TRUE(game.runFor(1));
    }
    EXPECT_NE(activeTip(), Tip_Ram);
    EXPECT_FALSE(cTutorial::getInstance()->isShown(Tip_Ram));

    // A ram bought now lands as news: its tip comes.
    if (cTutorial::getInstance()->getActiveTip()) cTutorial::getInstance()->clear();
    cStatusPanel& panel = *cStatusPanel::getInstance();
    const Int ramButton = 1;
    ASSERT_EQ(cStatusPanel::getBuyKind(0, ramButton), PET_RAM);
    panel.changeMoney(100000);
    cStatusPanel::onBuyButton(panel.getBuyButton(ramButton));
    ASSERT_EQ(rams(), before + 2);
    EXPECT_TRUE(game.until([] { return activeTip() == Tip_Ram; }, 5, "the bought ram's landing tip"));
}

}  // namespace
