// The tutorial inside a level: a simple tip waits while something falls
// onto the field unless a trade screen is up, the house hover tips go even
// then, a blocking tip stops the level, a trade screen shows its own simple
// tip once it is up, and a tip for what the screen covers waits for it to
// close, hidden when it was up already.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/vehicles/CarScreen.h"
#include "Game/buildings/House.h"
#include "Game/hud/HouseTip.h"
#include "Game/level/Level.h"
#include "Game/LevelFixtures.h"
#include "Game/level/Levels.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "shell/ShellSupport.h"
#include "support/TutorialSupport.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

const std::string kTipLayout =
    "<BlockingTip BodyOffset='10 10'><Panel Visible='1' Enable='1' position='400 300' size='200 100'/>"
    "<OkButton Visible='1' Enable='1' position='450 330' size='60 20'/></BlockingTip>";

struct LevelWorld {
    LevelWorld() {
        qvtest::writeCatalogues(shell, qvtest::catalogueXml(qvtest::levelXml("GoldTime='100'")));
        shell.data("Game.xml",
                   "<Game><w0><MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' "
                   "CutBottomRight='700 550' CutBottomLeft='100 550'/><GrassZone OutsideRect='120 220 680 530' "
                   "CutTopLeft='120 220' CutTopRight='680 220' CutBottomRight='680 530' CutBottomLeft='120 530'/>"
                   "<StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame></w0></Game>");
        shell.data("Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>");
        shell.data(cTutorial::BLOCKING_LAYOUT, kTipLayout);
        shell.data(cTutorial::SIMPLE_LAYOUT, kTipLayout);
        qvtest::writeLevelScreenLayouts(shell);
        shell.start();
        cProfile::clearProps();
        levels.loadXML();
    }
    ~LevelWorld() {
        cHouse::fallingCount = fallingBefore;
        cProfile::clearProps();
    }
    qvtest::ShellInstallation shell;
    cLevels levels;
    const Int fallingBefore = cHouse::fallingCount;
};

void simpleTipsWait();

TEST(TutorialInLevel, SimpleTipsWaitForFallingObjectsUnlessATradeScreenIsUp) {
    try {
        simpleTipsWait();
    } catch (const String& error) {
        FAIL() << error;
    }
}

void simpleTipsWait() {
    LevelWorld world;
    cLevel level;
    level.show();
    level.enable();
    std::unique_ptr<cTutorial> tutorial(new cTutorial(nullptr));
    ASSERT_NE(cCarScreen::getInstance(), nullptr);
    cCarScreen& screen = *cCarScreen::getInstance();
    cView target(nullptr);
    target.show();
    target.enable();
    cHouseTip hover(nullptr);

    // A building falls in: no simple tip, and the hover tips go anyway.
    cHouse::fallingCount = world.fallingBefore + 1;
    ASSERT_TRUE(level.isFallingObjects());
    hover.showTip();
    EXPECT_FALSE(tutorial->tryShowTip(Tip_ShopInside, &target, nullptr, TIP_SIMPLE));
    EXPECT_EQ(tutorial->getActiveTip(), nullptr);
    EXPECT_TRUE(target.isOwnEnabled());
    EXPECT_FALSE(hover.isOwnVisible());

    // A blocking tip does not wait: the level stands still until OK.
    const Vector2 at(300, 300);
    ASSERT_TRUE(tutorial->tryShowTip(Tip_UpgradeButton, &level, &at, TIP_BLOCKING));
    qvtest::standTip();
    EXPECT_FALSE(level.isEnabled());
    auto* blocking = dynamic_cast<cBlockingTip*>(tutorial->getActiveTip());
    ASSERT_NE(blocking, nullptr);
    iTip::onButtonOk(blocking->getOkButton());
    EXPECT_TRUE(level.isEnabled());
    tutorial->clear();
    cScavenger::freeAll();

    // With the car's screen up the simple tip shows: the screen asks for its
    // own tip once it is ready, and keeps working under it until OK.
    screen.show();
    screen.enable();
    screen.process();
    ASSERT_NE(tutorial->getActiveTip(), nullptr);
    EXPECT_EQ(tutorial->getActiveTipId(), Tip_DepotInside);
    qvtest::standTip();
    EXPECT_TRUE(screen.isOwnEnabled());
    blocking = dynamic_cast<cBlockingTip*>(tutorial->getActiveTip());
    ASSERT_NE(blocking, nullptr);
    EXPECT_TRUE(blocking->getOkButton()->isOwnEnabled());
    iTip::onButtonOk(blocking->getOkButton());
    EXPECT_TRUE(screen.isOwnEnabled());
    tutorial->clear();
    cScavenger::freeAll();
    screen.process();
    EXPECT_EQ(tutorial->getActiveTip(), nullptr);

    // The screen covers the field: a tip for the level, or for a view that
    // is not the screen's, waits until the screen closes.
    cHouse::fallingCount = world.fallingBefore;
    EXPECT_FALSE(tutorial->tryShowTip(Tip_UpgradeButton, &level, &at, TIP_BLOCKING));
    EXPECT_FALSE(tutorial->tryShowTip(Tip_ShopInside, &target, nullptr, TIP_SIMPLE));
    EXPECT_EQ(tutorial->getActiveTip(), nullptr);
    EXPECT_TRUE(level.isEnabled());
    screen.hide();
    ASSERT_TRUE(tutorial->tryShowTip(Tip_UpgradeButton, &level, &at, TIP_BLOCKING));
    tutorial->clear();
    cScavenger::freeAll();

    // Once nothing falls, simple tips show again anywhere.
    EXPECT_TRUE(tutorial->tryShowTip(Tip_ShopInside, &target, nullptr, TIP_SIMPLE));
    qvtest::standTip();
    EXPECT_FALSE(target.isOwnEnabled());

    // The screen opens over the view that tip is about: the tip waits under
    // it, hidden and still the active one, and comes back when it closes.
    iTip* const tip = tutorial->getActiveTip();
    ASSERT_NE(tip, nullptr);
    screen.show();
    tutorial->process();
    EXPECT_EQ(tutorial->getActiveTip(), tip);
    EXPECT_FALSE(tip->isOwnVisible());
    EXPECT_TRUE(tutorial->isActiveTipCovered());
    EXPECT_FALSE(target.isOwnEnabled());
    screen.hide();
    tutorial->process();
    EXPECT_EQ(tutorial->getActiveTip(), tip);
    EXPECT_TRUE(tip->isOwnVisible());
    EXPECT_FALSE(tutorial->isActiveTipCovered());
    tutorial.reset();
    EXPECT_TRUE(target.isOwnEnabled());
    cScavenger::freeAll();
}

}  // namespace
