// The well: its water stages, the refill bought with a click, the arrow of an
// empty well, the automatic well of level 3 and what its data must hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/buildings/HouseProgress.h"
#include "Game/level/Level.h"
#include "Game/LevelFixtures.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/buildings/Well.h"
#include "Ui/Picture.h"
#include "Ui/TextMoney.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "support/Thrown.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Timer.h"

using namespace Engine;

namespace {

// A well of the given capacity whose five levels take ReloadTime seconds to
// refill, cost 20 (15 for one automatic watering at level 3) and draw 1.
std::string wellXml(const std::string& _capacity = "10", const std::string& _reload = "5",
                    const std::string& _reloadAtLevel1 = "5") {
    // The capacity goes into both the maximum and the current value of the progress bar, so the
    // data describes a well that starts full.
    std::string s =
        "<Well Visible='1' Enable='1' position='400 300' size='60 60' HeightOffset='100' "
        "FinalHeightOffset='20' FallingTime='0.5' ClickWellAutoSound='Sounds/auto.wav'>"
        "<UpgradeButton size='20 20' position='0 -40'/>"
        "<Progress position='0 10' ProgressMaxValue='" +
        _capacity + "' ProgressCurrentValue='" + _capacity +
        "'/><CostText position='5 30'><Coin size='10 10'/></CostText>"
        "<ArrowPointer position='0 -80' size='20 20'/><Upgrades>";
    // Writes U0 to U4. Only U1 takes _reloadAtLevel1, so a test can break a single level, and only
    // U3 costs 15. With the defaults, U3 therefore reads ReloadTime='5' DeltaWater='1'
    // FillWellCost='15', and the last test searches for exactly that text.
    for (int i = 0; i < 5; ++i)
        s += "<U" + std::to_string(i) +
             " frame_size='60 60' anim_columns='5' frames_count='5' anim_length='1' anim_loop='1' " + "ReloadTime='" +
             (i == 1 ? _reloadAtLevel1 : _reload) + "' DeltaWater='1' FillWellCost='" + (i == 3 ? "15" : "20") + "'/>";
    return s + "</Upgrades></Well>";
}

// The sound named here is one that WellWorld writes before the shell starts, so the two paths have
// to agree.
const char* const GAME =
    "<Game FoulSound='Sounds/foul.wav'><w0><MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' "
    "CutTopRight='700 200' CutBottomRight='700 550' CutBottomLeft='100 550'/><GrassZone OutsideRect='120 220 680 "
    "530' CutTopLeft='120 220' CutTopRight='680 220' CutBottomRight='680 530' CutBottomLeft='120 530'/>"
    "<StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame></w0></Game>";

// Everything a cLevel needs around it: data files, a started shell, the loaded levels and the
// status panel that holds the money. A test builds this first and its cLevel afterwards. Members
// are destroyed in reverse order, so the panel and the levels go while the shell still exists.
struct WellWorld {
    // The order matters: every data file is written before the shell starts, the levels are read
    // from the running shell, and the panel is created last.
    explicit WellWorld(const std::string& _well = wellXml()) {
        qvtest::writeCatalogues(shell);
        shell.data("Game/Service/w0/Well.xml", _well);
        shell.data("Game.xml", GAME);
        shell.data("Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>");
        // One generated tone serves both sound files, since the tests look at the sound as a
        // resource and not at what it plays.
        const std::string wav = qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 440, 8000));
        shell.data("Sounds/foul.wav", wav);
        shell.data("Sounds/auto.wav", wav);
        qvtest::writeLevelScreenLayouts(shell);
        shell.start();
        // Profile properties are static and outlive a world. They are cleared here and again in
        // the destructor, so that neither an earlier test nor this one leaks values into the next.
        cProfile::clearProps();
        levels.loadXML();
        panel = std::make_unique<cStatusPanel>();
    }
    ~WellWorld() { cProfile::clearProps(); }
    // One frame of _ms milliseconds of game time.
    void step(UInt _ms) {
        // The clock moves before the timer reads it; the other way round, the frame would see the
        // time of the previous step. The well itself does not move here, so tests call process()
        // afterwards.
        shell.inst.clock->advance(_ms);
        iTimer::getInstance()->update();
    }
    qvtest::ShellInstallation shell;
    cLevels levels;
    std::unique_ptr<cStatusPanel> panel;
};

TEST(Well, TheStageFollowsTheWaterInQuartersOfTheCapacity) {
    // With a capacity of 12 the quarter limits are 9, 6 and 3, which floats hold exactly, so the
    // cases can sit right on a limit.
    WellWorld world(wellXml("12"));
    cLevel level;
    cWell* well = cWell::getInstance();
    ASSERT_NE(well, nullptr);
    EXPECT_FLOAT_EQ(well->getCapacity(), 12);
    // A new level's well is full.
    EXPECT_FLOAT_EQ(well->getWater(), 12);
    EXPECT_EQ(well->getStage(), 0);
    // A limit belongs to the fuller stage: 9 of 12 is still stage 1 and 8.99 is stage 2. Stage 0
    // needs a completely full well, and stage 4 covers 0 and everything below. The stored field is
    // what getWater() must return after the set.
    struct Case {
        Float water;
        Int stage;
        Float stored;
    } cases[] = {
        {12, 0, 12},
        {11.99f, 1, 11.99f},
        {9, 1, 9},
        {8.99f, 2, 8.99f},
        {6, 2, 6},
        {5.99f, 3, 5.99f},
        {3, 3, 3},
        {0.01f, 3, 0.01f},
        {0, 4, 0},
        {-3, 4, -3},
        {-1e30f, 4, -1e30f},
        // Capped at the capacity, never at 0.
        {20, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.water);
        // The static function and the well's own stage are checked against the same number, so the
        // two cannot drift apart.
        EXPECT_EQ(cWell::waterStage(c.water, 12), c.stage);
        well->setWater(c.water);
        EXPECT_EQ(well->getStage(), c.stage);
        // The stage doubles as the index of the shown frame, which is why each level in the data
        // has five frames.
        EXPECT_EQ(well->getAnimFrame(), static_cast<UInt>(c.stage));
        EXPECT_FLOAT_EQ(well->getWater(), c.stored);
    }
}

// From water w a paid refill adds capacity / ReloadTime per second of scaled
// time and ends on the first frame that finds the well full.
TEST(Well, ARefillTakesReloadTimeAndEndsFull) {
    WellWorld world;
    // From -2 there are 12 units to add at 0.2 a frame, which makes 60 frames plus the one that
    // finds the well full. The range of frames leaves room for float rounding.
    struct Case {
        Float from;
        int minFrames;
        int maxFrames;
    } cases[] = {
        // 10 units at 2 per second in frames of 0.1 s: 50 frames up, the
        // next one ends it.
        {0, 50, 52},
        // Water below 0 (drawn unclamped by the level) takes longer.
        {-2, 60, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // Each case builds its own level, and with it a new well, so the pointer is good only
        // until the end of this iteration.
        cLevel level;
        cWell* well = cWell::getInstance();
        world.panel->changeMoney(100);
        well->setWater(c.from);
        world.step(100);
        well->process();
        ASSERT_TRUE(well->canFill());
        EXPECT_TRUE(well->getCostText()->isOwnVisible());
        well->clicked();
        ASSERT_TRUE(well->isFilling());
        EXPECT_TRUE(level.getWellRefilledFlag());
        int frames = 0;
        Float last = c.from;
        // The limit of 200 frames turns a refill that never ends into a failed check instead of a
        // hanging test.
        while (well->isFilling() && frames < 200) {
            world.step(100);
            well->process();
            ++frames;
            // The level must never drop during a refill, and the last step must not overshoot the
            // capacity.
            EXPECT_GE(well->getWater(), last);
            EXPECT_LE(well->getWater(), 10);
            last = well->getWater();
        }
        EXPECT_GE(frames, c.minFrames);
        EXPECT_LE(frames, c.maxFrames);
        EXPECT_FLOAT_EQ(well->getWater(), 10);
        EXPECT_EQ(well->getStage(), 0);
        // A full well offers nothing to buy, so the price that was visible before the click has to
        // be gone again.
        EXPECT_FALSE(well->canFill());
        EXPECT_FALSE(well->getCostText()->isOwnVisible());
    }
}

TEST(Well, AClickBuysARefillOnlyWhenEmptyAndPaid) {
    WellWorld world;
    // For a case with refilling set, a first click starts the refill and pays 20 of the 100 coins.
    // The click under test must then leave the remaining 80 alone.
    struct Case {
        const char* name;
        Float water;
        bool refilling;
        ULong money;
        ULong moneyAfter;
        bool filling;
        bool foul;
    } cases[] = {
        {"empty, money equal to the price", 0, false, 20, 0, true, false},
        {"empty, one coin short", 0, false, 19, 19, false, true},
        {"water left", 5, false, 100, 100, false, false},
        {"already refilling", 0, true, 100, 80, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cLevel level;
        cWell* well = cWell::getInstance();
        // The panel is shared by all cases. Without this, the money arrow raised by the case that
        // is one coin short would still be visible in the next one.
        world.panel->getMoneyArrow()->hide();
        world.panel->changeMoney(c.money);
        well->setWater(c.water);
        // The well gets a pass after the water is set and before the click, so that it can take
        // notice of being empty.
        well->process();
        if (c.refilling) {
            well->clicked();
            ASSERT_TRUE(well->isFilling());
            well->process();
        }
        // The arrow is shown by hand just before the click, so whether it is still there
        // afterwards depends on that click alone.
        well->getArrow()->show();
        well->clicked();
        EXPECT_EQ(world.panel->getMoney(), c.moneyAfter);
        EXPECT_EQ(well->isFilling(), c.filling);
        // Only the unpaid click counts as a failed action. Clicking a well that has water or is
        // already refilling is ignored without a penalty.
        EXPECT_EQ(level.getNoFailedAction(), !c.foul);
        EXPECT_EQ(world.panel->getMoneyArrow()->isOwnVisible(), c.foul);
        // The arrow goes with a click that could buy, paid or not.
        EXPECT_EQ(well->getArrow()->isOwnVisible(), c.water > 0 || c.refilling);
        // Every click on the well counts as work on a building.
        EXPECT_TRUE(level.getBuildingUpgradedFlag());
    }
}

TEST(Well, TheArrowFadesAndHidesAfterThreeSeconds) {
    WellWorld world;
    cLevel level;
    cWell* well = cWell::getInstance();
    well->showArrowPointer();
    EXPECT_TRUE(well->getArrow()->isOwnVisible());
    // Merely pointing at the empty well already marks the level as having a failed action.
    EXPECT_FALSE(level.getNoFailedAction());
    // Zero means the arrow is still visible. The loop ends with the first frame that hides it, or
    // after 40 frames if none does.
    int hiddenAt = 0;
    for (int frame = 1; frame <= 40 && !hiddenAt; ++frame) {
        world.step(100);
        well->process();
        if (frame == 10) {
            // The expected opacity is 1.3 - 0.33 * t. After 10 frames of 0.1 s, t is 1 and the
            // value 0.97; after 29 frames it is 0.343.
            EXPECT_NEAR(well->getArrow()->getAlpha(), 1.3f - 0.33f, 1e-3);
        }
        if (frame == 29) {
            EXPECT_NEAR(well->getArrow()->getAlpha(), 1.3f - 0.33f * 2.9f, 1e-3);
        }
        if (!well->getArrow()->isOwnVisible()) hiddenAt = frame;
    }
    // Hidden once more than 3 s have passed.
    EXPECT_GE(hiddenAt, 30);
    // Thirty float steps of 0.1 s may add up to slightly more or less than 3, so the hiding frame
    // can be 30 or 31.
    EXPECT_LE(hiddenAt, 31);
}

TEST(Well, TheAutomaticWellTogglesItsModeAndStopsOnTheFirstFrame) {
    WellWorld world;
    iResourcePtr sound = cResourceManager::getInstance()->getSound("Sounds/auto.wav");
    // The count is taken while the test holds its own reference and no level exists yet. The same
    // number after the level is gone shows that the well released what it took.
    const Int held = sound->getCount();
    {
        cLevel level;
        cWell* well = cWell::getInstance();
        EXPECT_EQ(well->getAutoClickSound(), sound);
        well->setUpgrade(cWell::AUTO_LEVEL);
        // The automatic well needs no water bar, price or upgrade button, so reaching its level
        // has to hide all three.
        EXPECT_FALSE(well->getWaterBar()->isOwnVisible());
        EXPECT_FALSE(well->getCostText()->isOwnVisible());
        EXPECT_FALSE(well->getUpgradeButton()->isOwnVisible());
        EXPECT_EQ(well->getFillWellCost(), 15u);
        // On: the water animation runs (five frames a second).
        ASSERT_TRUE(well->isAutoMode());
        well->getArrow()->show();
        // Half a second at five frames a second is two and a half animation frames, so the
        // animation stands clearly away from frame 0 when it is checked.
        for (int i = 0; i < 5; ++i) {
            world.step(100);
            well->process();
        }
        EXPECT_FALSE(well->getArrow()->isOwnVisible());
        ASSERT_NE(well->getAnimFrame(), 0u);
        well->clicked();
        EXPECT_FALSE(well->isAutoMode());
        EXPECT_TRUE(level.getBuildingUpgradedFlag());
        // Off: it runs on to the first frame and stays there.
        bool reachedZero = false;
        // Forty steps are 4 s, or four turns of the one-second animation. That is long enough to
        // reach frame 0 and to notice if it starts moving again.
        for (int i = 0; i < 40; ++i) {
            world.step(100);
            well->process();
            if (well->getAnimFrame() == 0) reachedZero = true;
            if (reachedZero) {
                EXPECT_EQ(well->getAnimFrame(), 0u) << "frame " << i;
            }
        }
        EXPECT_TRUE(reachedZero);
        well->clicked();
        EXPECT_TRUE(well->isAutoMode());
        // After 0.3 s, one and a half animation frames have passed, so a running animation must
        // have left frame 0.
        for (int i = 0; i < 3; ++i) {
            world.step(100);
            well->process();
        }
        EXPECT_NE(well->getAnimFrame(), 0u);
        // Falling in at level 3 counts as an upgraded building too.
        level.setBuildingUpgradedFlag(false);
        well->fallHouse(nullptr);
        EXPECT_TRUE(level.getBuildingUpgradedFlag());
        EXPECT_FALSE(well->getWaterBar()->isOwnVisible());
    }
    // The well gave its click sound back.
    EXPECT_EQ(sound->getCount(), held);
    // Gives back the test's own reference, and only after the count was compared, because that
    // count includes it.
    sound->release();
}

TEST(Well, ACapacityOrReloadTimeAtOrBelowZeroIsRefused) {
    // The last row spoils U1 alone, so the check has to look past the first level.
    struct Case {
        std::string well;
        const char* text;
    } cases[] = {
        {wellXml("0"), "Invalid well capacity."},
        {wellXml("-4"), "Invalid well capacity."},
        {wellXml("10", "0"), "Invalid ReloadTime."},
        {wellXml("10", "5", "-1"), "Invalid ReloadTime."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The data is written before the shell starts, so every bad file needs a world of its own.
        WellWorld world(c.well);
        const std::string text = qvtest::thrownText([] { cLevel level; });
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the text begins with the message followed by the name of the function that threw.
        EXPECT_EQ(text.rfind(std::string(c.text) + "\ncWell::loadXML", 0), 0u) << text;
        // The exception leaves the level's constructor, and neither singleton may go on pointing
        // at an object that was never finished.
        EXPECT_EQ(cWell::getInstance(), nullptr);
        EXPECT_EQ(cLevel::getInstance(), nullptr);
    }
    // The automatic level never refills: its ReloadTime is not needed.
    std::string automatic = wellXml();
    // The new attribute goes in directly behind the four characters of "<U3 ".
    automatic.replace(automatic.find("<U3 ") + 4, 0, "ReloadTime='0' ");
    // Cuts the 15 characters of the old ReloadTime='5' and its space, as XML does not allow an
    // attribute twice in one element. The search text includes the price of 15, which only U3 has.
    automatic.erase(automatic.find("ReloadTime='5' DeltaWater='1' FillWellCost='15'"), 15);
    WellWorld world(automatic);
    cLevel level;
    EXPECT_FLOAT_EQ(cWell::getInstance()->getLevel(3).reloadTime, 0);
}

}  // namespace
