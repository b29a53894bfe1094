// The empty-well tip, which may come back: a press on the grass with the
// well empty offers it on the very first such press and then whenever the
// run of quick presses before the press counts a multiple of five (the sixth
// quick press of a run); a slow press starts a new run. Each offer that
// shows raises the player's counter of the mode; after three the mode
// offers no more and stops counting presses. The automatic well's own tip
// hangs on the well until the well is clicked.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/GameMode.h"
#include "Game/level/Level.h"
#include "Game/LevelFixtures.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/Well.h"
#include "Ui/Scavenger.h"
#include "logic/Logic.h"
#include "platform/window/FakeWindow.h"
#include "shell/ShellSupport.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

const char* const ZONES =
    "<MovingZone OutsideRect='100 200 720 550' CutTopLeft='100 200' CutTopRight='720 200' CutBottomRight='720 550' "
    "CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='100 220 720 550' CutTopLeft='100 220' CutTopRight='720 220' CutBottomRight='720 550' "
    "CutBottomLeft='100 550'/>";

struct WellWorld {
    WellWorld() {
        qvtest::writeCatalogues(shell);
        shell.data("Game.xml", std::string("<Game><w0>") + ZONES +
                                   "<StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame>"
                                   "</w0></Game>");
        shell.data("Game/Grass.xml",
                   "<Grass NearestGrassTilesDistance='40 30' EllipseRadiusX='30' EllipseRadiusY='20' "
                   "ProgressMaxValue='100' FloweringTime='1' Lifespan='20'/>");
        shell.data("Game/Service/w0/Well.xml",
                   qvtest::serviceBuildingXml("400 300", "", "ReloadTime='4' DeltaWater='1' FillWellCost='15'"));
        shell.data(cFlyingTip::LAYOUT,
                   "<FlyingTip BodyOffset='10 10'><Panel Visible='1' Enable='1' position='400 300' size='100 50'/>"
                   "</FlyingTip>");
        qvtest::writeLevelScreenLayouts(shell);
        shell.start();
        cProfile::clearProps();
        levels.loadXML();
        panel = std::make_unique<cStatusPanel>();
        cLevel::resetProcessStatics();
    }
    ~WellWorld() {
        isStoryMode = false;
        cProfile::clearProps();
        cLevel::resetProcessStatics();
    }
    qvtest::ShellInstallation shell;
    cLevels levels;
    std::unique_ptr<cStatusPanel> panel;
};

TEST(EmptyWellTip, QuickPressRunsOfferItUpToThreeTimesPerMode) {
    WellWorld world;
    auto level = std::make_unique<cLevel>();
    level->show();
    level->enable();
    cWell* well = cWell::getInstance();
    ASSERT_NE(well, nullptr);
    // A first frame with no press.
    level->processGrass();
    well->setWater(0);
    world.shell.inst.window->setCursorPosition(platform::sPoint{250, 300});
    cLogic::getInstance()->updateSysCursor();
    auto tutorial = std::make_unique<cTutorial>(nullptr);

    struct Press {
        const char* what;
        bool story;
        Float time;
        bool offered;
        UInt count;
    };
    const Press presses[] = {
        {"the very first press", false, 10, true, 1},
        {"quick 2", false, 10.5f, false, 1},
        {"quick 3", false, 11, false, 1},
        {"quick 4", false, 12, false, 1},
        {"quick 5", false, 13.5f, false, 1},
        {"the sixth quick press", false, 15, true, 2},
        {"a slow press starts a run", false, 20, false, 2},
        {"quick 2 of the new run", false, 21, false, 2},
        // Two seconds apart is slow; the same moment is not quick either.
        {"two seconds later: a new run", false, 23, false, 2},
        {"at the same time: a new run", false, 23, false, 2},
        {"quick 2", false, 23.5f, false, 2},
        {"quick 3", false, 24, false, 2},
        {"quick 4", false, 24.5f, false, 2},
        {"quick 5", false, 25, false, 2},
        {"the sixth quick press: the third tip", false, 25.5f, true, 3},
        // Capped: no offer, and the run stands still.
        {"capped", false, 26, false, 3},
        {"capped again", false, 26.5f, false, 3},
        // The story game counts on its own, and the run goes on there.
        {"story: quick 7", true, 27, false, 0},
        {"story: quick 8", true, 27.5f, false, 0},
        {"story: quick 9", true, 28, false, 0},
        {"story: quick 10", true, 28.5f, false, 0},
        {"story: quick 11 offers", true, 29, true, 1},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        isStoryMode = p.story;
        cLevel::onMouseClick(nullptr);
        level->setLevelTime(p.time);
        level->processGrass();
        const bool shown = tutorial->getActiveTip() && tutorial->getActiveTipId() == Tip_WellWaterEmpty;
        EXPECT_EQ(shown, p.offered);
        if (shown) {
            EXPECT_EQ(tutorial->getActiveTip()->getParent(), level.get());
        }
        EXPECT_EQ(cProfile::getUInt(modeKey(u"TipWaterWellEmptyCount")), p.count);
        tutorial->clear();
        cScavenger::freeAll();
    }
    EXPECT_EQ(cProfile::getUInt(u"TipWaterWellEmptyCount"), 3u);
    EXPECT_EQ(cProfile::getUInt(u"s_TipWaterWellEmptyCount"), 1u);

    // A tip already up takes the offer: nothing counts.
    isStoryMode = false;
    cProfile::setUInt(u"TipWaterWellEmptyCount", 0);
    cLevel::resetProcessStatics();
    const Vector2 at(300, 300);
    ASSERT_TRUE(tutorial->tryShowTip(Tip_Product, level.get(), &at, TIP_FLYING));
    cLevel::onMouseClick(nullptr);
    level->setLevelTime(40);
    level->processGrass();
    EXPECT_EQ(tutorial->getActiveTipId(), Tip_Product);
    EXPECT_EQ(cProfile::getUInt(u"TipWaterWellEmptyCount"), 0u);
    tutorial.reset();
    cScavenger::freeAll();
}

}  // namespace

namespace {

// The automatic well explains itself once, hanging on the well, and a click
// on it sends the tip away.
TEST(WellTips, TheAutomaticWellsTipHangsOnTheWellUntilItIsClicked) {
    WellWorld world;
    auto level = std::make_unique<cLevel>();
    level->show();
    level->enable();
    cWell* well = cWell::getInstance();
    ASSERT_NE(well, nullptr);
    auto tutorial = std::make_unique<cTutorial>(nullptr);
    well->process();
    EXPECT_EQ(tutorial->getActiveTip(), nullptr);
    well->setUpgrade(cWell::AUTO_LEVEL);
    well->process();
    ASSERT_NE(tutorial->getActiveTip(), nullptr);
    EXPECT_EQ(tutorial->getActiveTipId(), Tip_WellWaterAuto);
    EXPECT_EQ(tutorial->getActiveTip()->getParent(), well);
    well->clicked();
    EXPECT_FLOAT_EQ(tutorial->getActiveTip()->getFadeDirection(), -1.0f);
    tutorial->clear();
    cScavenger::freeAll();
    well->process();
    EXPECT_EQ(tutorial->getActiveTip(), nullptr);
    EXPECT_TRUE(cProfile::getBool(u"Tip_WellWaterAuto"));
    tutorial.reset();
    cScavenger::freeAll();
}

}  // namespace
