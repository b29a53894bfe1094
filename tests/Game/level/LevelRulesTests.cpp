// The level's hint at a building plot: a blocking tip at the first plot on a
// house's place that the money covers, only while no dust flies and nothing
// falls onto the field, once per player.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Game/effects/DustEffect.h"
#include "Game/buildings/House.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/ProductionFixtures.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "support/TutorialSupport.h"

using namespace Engine;

namespace {

// Each row gets its own world, with a house and a plot sharing place 0, changes one condition
// through its setup, then calls the hint directly and looks at the tutorial's active tip.
TEST(LevelRules, ThePlotHintWaitsForDustAndFallsAndTheMoney) {
    struct Case {
        const char* name;
        ULong money;
        // Deferred because the setup needs the world and the tutorial, which exist only inside the
        // loop.
        std::function<std::function<void()>()> setup;  // returns the undo
        bool shown;
    };
    auto nothing = [] { return [] {}; };
    // The plot costs 180 and the money must exceed that: 181 shows the tip, 180 does not. The
    // blocked rows keep 181, so only their own condition can hold the tip back.
    const Case cases[] = {
        {"a plot the money covers", 181, nothing, true},
        {"money equal to the price", 180, nothing, false},
        {"dust in the air", 181,
         [] {
             // Made with a null parent, so the undo has to delete it.
             auto* dust = new cStorage<cDustEffect, 0>(static_cast<cView*>(nullptr));
             return std::function<void()>([dust] { delete dust; });
         },
         false},
        {"something falling", 181,
         [] {
             // The counter is static and outlives the row's world; without the undo the raised
             // count would reach the next row.
             ++cHouse::fallingCount;
             return std::function<void()>([] { --cHouse::fallingCount; });
         },
         false},
        {"the tip already shown", 181,
         [] {
             cTutorial::getInstance()->complete(Tip_DestroyHouse);
             return std::function<void()>([] {});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::ProductionWorld world;
        world.shell.data(cTutorial::BLOCKING_LAYOUT,
                         "<BlockingTip BodyOffset='10 10'><Panel Visible='1' Enable='1' size='200 100'/>"
                         "<OkButton Visible='1' Enable='1' size='60 20'/></BlockingTip>");
        world.start();
        cLevel& level = world.build();
        level.show();
        level.enable();
        auto tutorial = std::make_unique<cTutorial>(nullptr);
        level.createProdHouse(HOUSE_MELT, 0, nullptr);
        // A plot on another place never counts.
        level.createHousePlace(HOUSE_SMITH, 1, false, false);
        cHousePlace* plot = level.createHousePlace(HOUSE_SMITH, 0, false, false);
        ASSERT_EQ(plot->getPrice(), 180u);
        // The house comes down first.
        world.frames(40);
        // A house still falling would block the hint in every row, and the negative rows would
        // then pass for the wrong reason.
        ASSERT_FALSE(level.isFallingObjects());
        world.panel->changeMoney(c.money);
        const std::function<void()> undo = c.setup();
        level.processPlotHint();
        EXPECT_EQ(tutorial->getActiveTip() != nullptr, c.shown);
        if (c.shown) {
            EXPECT_EQ(tutorial->getActiveTipId(), Tip_DestroyHouse);
            qvtest::standTip();
            EXPECT_EQ(tutorial->getBlockedView(), &level);
            // The first tip has to go, or the null check after the second call could not tell a
            // repeated hint from the old one.
            tutorial->clear();
            // Once per player.
            level.processPlotHint();
            EXPECT_EQ(tutorial->getActiveTip(), nullptr);
        }
        undo();
        // Destroyed here rather than at scope end, so that the tutorial is gone before the
        // scavenger frees what is left.
        tutorial.reset();
        cScavenger::freeAll();
    }
}

}  // namespace
