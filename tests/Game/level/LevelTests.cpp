// The level model: what it reads of "Game.xml" and "Game/Grass.xml", the
// clock and its medal, the goal values and the status panel's money.
#include <gtest/gtest.h>

#include <memory>

#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/Car.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Level.h"
#include "Game/buildings/Well.h"
#include "Game/LevelFixtures.h"
#include "Game/hud/StatusPanel.h"
#include "Common/GameMode.h"
#include "system/ResourceManager.h"
#include "system/Timer.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "support/Thrown.h"
#include "system/FileManager.h"
#include "system/Profile.h"

using namespace Engine;
using qvtest::ShellInstallation;
using qvtest::thrownText;

namespace {

// The grass rectangle lies 20 inside the moving one on every side, so a test that reads a zone's
// edge can tell which zone it came from: x2 is 700 against 680, y1 is 200 against 220.
const char* const ZONES =
    "<MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' CutBottomRight='700 550' "
    "CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' CutBottomRight='680 530' "
    "CutBottomLeft='120 530'/>";

// "UpgradeCosts" for _items items of _levels levels: item k level m costs
// 100 k + m money, m stone and k wood.
std::string upgradeCosts(int _items, int _levels) {
    std::string s = "<UpgradeCosts>";
    for (int k = 0; k < _items; ++k) {
        s += "<I>";
        // The three numbers are parted by a space and then a tab, so the reader must take both as
        // separators. Item 1 at level 2 is written as 102, 2 and 1 inside Up2.
        for (int m = 0; m < _levels; ++m)
            s += "<Up" + std::to_string(m) + ">" + std::to_string(100 * k + m) + " " + std::to_string(m) + "\t" +
                 std::to_string(k) + "</Up" + std::to_string(m) + ">";
        s += "</I>";
    }
    return s + "</UpgradeCosts>";
}

// An empty _world stands for the complete default world, so a test of a missing world has to pass
// some other element instead of nothing. The default costs cover 26 items of 5 levels and sit in
// the StandartGame section only; _rest lands beside the world, not in it.
std::string gameXml(const std::string& _attributes = "", const std::string& _world = "",
                    const std::string& _rest = "") {
    const std::string world = _world.empty()
                                  ? std::string("<w0>") + ZONES + "<StandartGame><Products/>" + upgradeCosts(26, 5) +
                                        "</StandartGame><StorylineGame><Products/></StorylineGame></w0>"
                                  : _world;
    return "<Game " + _attributes + ">" + world + _rest + "</Game>";
}

// An installation with a two-level catalogue (gold 100, silver 160; goals
// money 300, Wool 2, Ram 1), the given "Game.xml" and the grass file.
struct LevelWorld {
    // The files have to be in place before shell.start() and loadXML().
    explicit LevelWorld(const std::string& _game) {
        using qvtest::levelXml;
        // No SilverTime is written for the first level: the loader derives 160 from the gold time
        // of 100. The second level differs in having a product to buy, which the airplane depends
        // on.
        qvtest::writeCatalogues(
            shell, qvtest::catalogueXml(
                       levelXml("GoldTime='100' StartMoney='250'",
                                "<Goals><G Type='0' Val='300'/><G Type='2' Val='2'/><G Type='48' Val='1'/></Goals>"
                                "<EnemyTimes><E Time='40' Task='1'/></EnemyTimes>") +
                       levelXml("", "<AccessProduct><P Product='1'/></AccessProduct>")));
        shell.data("Game.xml", _game);
        shell.data("Game/Grass.xml",
                   "<Grass EllipseRadiusX='60' EllipseRadiusY='40' GrassAppearanceTime='20' "
                   "NearestGrassTilesDistance='40 30'/>");
        // Written for every world, though a level takes up the sound only when its Game.xml names
        // it in FoulSound.
        shell.data("Sounds/foul.wav", qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 440, 8000)));
        qvtest::writeLevelScreenLayouts(shell);
        shell.start();
        // The profile's properties are static and outlive a test, so money or goals left by an
        // earlier one would leak into this world.
        cProfile::clearProps();
        levels.loadXML();
        // Built last and held by pointer: a direct member would be constructed before the
        // constructor's body, ahead of the start of the shell and the loading of the catalogue.
        panel = std::make_unique<cStatusPanel>();
    }
    // The mode is a global, and some tests leave it switched on. This body runs before the members
    // are destroyed.
    ~LevelWorld() {
        isStoryMode = false;
        cProfile::clearProps();
    }
    // Members are destroyed in reverse order, so the panel goes first, then the catalogue, and the
    // installation outlives both. Keep the shell declared first.
    ShellInstallation shell;
    cLevels levels;
    std::unique_ptr<cStatusPanel> panel;
};

TEST(Level, ParametersHaveTheirDefaultsAndWarningTimesBecomeBlinkStarts) {
    {
        // The inner block ends this world and its level before the second installation is set up
        // with a different Game.xml.
        LevelWorld world(gameXml());
        cLevel level;
        // The getter returns the moment blinking starts, which is the lifespan less the warning
        // time: 10 - 3.33 = 6.67 with the defaults.
        EXPECT_NEAR(level.getOwnProductWarningTime(), 6.67f, 1e-4);
        EXPECT_NEAR(level.getImportProductWarningTime(), 6.67f, 1e-4);
        EXPECT_NEAR(level.getFuelWarningTime(), 6.67f, 1e-4);
        EXPECT_FLOAT_EQ(level.getOwnProductLifespan(), 10);
        EXPECT_FLOAT_EQ(level.getHousesFallDelay().y, 1);
        EXPECT_FLOAT_EQ(level.getPetFallDelay().x, 1);
        EXPECT_FLOAT_EQ(level.getOverloadLastClickTimeMax(), 0.5f);
        EXPECT_FLOAT_EQ(level.getOverloadAnimSpeedUp(), 1.5f);
        EXPECT_TRUE(level.getEnemyFallPositions().empty());
        EXPECT_EQ(level.getSound(cLevel::SOUND_FOUL), nullptr);
        // The grass file and the zones.
        EXPECT_FLOAT_EQ(level.getGrassAppearanceTime(), 20);
        EXPECT_FLOAT_EQ(level.getNearestGrassTilesDistance().x, 40);
        EXPECT_FLOAT_EQ(level.getMovingZone().OutsideRect.x2, 700);
        EXPECT_FLOAT_EQ(level.getGrassZone().OutsideRect.y1, 220);
        // Two levels of the cost table; the surplus is ignored.
        const cLevel::sUpgradeCost& cost = level.getUpgradeCost(cUpgrade::UpStoneMine, 4);
        // UpStoneMine is item 25, the last of the default table, so level 4 costs 100 * 25 + 4 =
        // 2504 money, 4 stone and 25 wood.
        EXPECT_EQ(cost.money, 2504u);
        EXPECT_EQ(cost.stone, 4u);
        EXPECT_EQ(cost.wood, 25u);
        EXPECT_EQ(level.getUpgradeCost(cUpgrade::UpCage, 0).money, 0u);
        // UpCat is item 1, so level 2 gives 100 * 1 + 2 = 102.
        EXPECT_EQ(level.getUpgradeCost(cUpgrade::UpCat, 2).money, 102u);
    }
    LevelWorld world(
        gameXml("OwnProductLifespan='20' OwnProductWarningTime='5' FuelLifespan='8' FoulSound='Sounds/foul.wav' "
                "HousesFallDelay='0.5 2' EnemyShadowChangeTime='3'",
                "",
                "<ProductionHouses OverloadLastClickTimeMax='0.7'/><EnemyFallPositions><P position='10 20'/><P/>"
                "</EnemyFallPositions>"));
    // The test takes its own reference first, so the sound outlives the level and its count can
    // still be read afterwards.
    iResourcePtr foul = cResourceManager::getInstance()->getSound("Sounds/foul.wav");
    const Int held = foul->getCount();
    {
        cLevel level;
        // A lifespan of 20 less a warning time of 5.
        EXPECT_FLOAT_EQ(level.getOwnProductWarningTime(), 15);
        // Only the fuel's lifespan is given here, so the default 3.33 is taken from 8.
        EXPECT_NEAR(level.getFuelWarningTime(), 8 - 3.33f, 1e-4);
        EXPECT_FLOAT_EQ(level.getHousesFallDelay().x, 0.5f);
        EXPECT_FLOAT_EQ(level.getEnemyShadowChangeTime(), 3);
        EXPECT_FLOAT_EQ(level.getOverloadLastClickTimeMax(), 0.7f);
        // The P without a position still counts as an entry, and its x is 0.
        ASSERT_EQ(level.getEnemyFallPositions().size(), 2u);
        EXPECT_FLOAT_EQ(level.getEnemyFallPositions()[0].y, 20);
        EXPECT_FLOAT_EQ(level.getEnemyFallPositions()[1].x, 0);
        EXPECT_EQ(level.getSound(cLevel::SOUND_FOUL), foul);
        EXPECT_EQ(foul->getCount(), held + 1);
        level.playFoulSound();
        EXPECT_FALSE(level.getNoFailedAction());
    }
    // The level gave its reference back.
    EXPECT_EQ(foul->getCount(), held);
    // Balances the getSound call above while the installation still exists.
    foul->release();
}

TEST(Level, MissingPartsOfTheFileAreNamed) {
    // The product table is read first, so the world and the mode are named
    // by it; the zones by the level's own reading.
    const char* const PRODUCTS = "\nvoid cProduct::loadProductsInfo()";
    const char* const LEVEL = "\ncLevel::loadXML";
    // Each case leaves out one part; story picks the mode whose section is looked for, and reader
    // is the trace line of the function expected to notice the gap.
    struct sCase {
        std::string game;
        bool story;
        const char* text;
        const char* reader;
    } cases[] = {
        {gameXml("", "<w1/>"), false, "World element w0 not found.", PRODUCTS},
        {gameXml("", std::string("<w0>") + ZONES + "<StorylineGame><Products/></StorylineGame></w0>"), false,
         "Mode section StandartGame not found.", PRODUCTS},
        {gameXml("", std::string("<w0>") + ZONES + "<StandartGame><Products/></StandartGame></w0>"), true,
         "Mode section StorylineGame not found.", PRODUCTS},
        {gameXml(
             "",
             "<w0><StandartGame><Products/></StandartGame><GrassZone OutsideRect='0 0 10 10' CutTopRight='10 0' CutBottomRight='10 10' "
             "CutBottomLeft='0 10'/></w0>"),
         false, "MovingZone not found.", LEVEL},
        {gameXml("",
                 "<w0><StandartGame><Products/></StandartGame><MovingZone OutsideRect='0 0 10 10' CutTopRight='10 0' "
                 "CutBottomRight='10 10' CutBottomLeft='0 10'/></w0>"),
         false, "GrassZone not found.", LEVEL},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        LevelWorld world(c.game);
        // Set after the world is built, so the catalogue is still loaded in the normal mode and
        // only the level's construction sees the story mode.
        isStoryMode = c.story;
        // The whole text is compared: message, reader, then the constructor, each on a line of its
        // own.
        EXPECT_EQ(thrownText([] { cLevel level; }), std::string(c.text) + c.reader + "\ncLevel::cLevel");
        // A constructor that throws must not leave the instance registered, or the next case would
        // be refused with "Object already exist." instead of its own message.
        EXPECT_EQ(cLevel::getInstance(), nullptr);
    }
}

TEST(Level, SurplusUpgradeCostsAreIgnoredWithALog) {
    // Two items and one level more than the default table of 26 by 5.
    LevelWorld world(gameXml(
        "", std::string("<w0>") + ZONES + "<StandartGame><Products/>" + upgradeCosts(28, 6) + "</StandartGame></w0>"));
    cLevel level;
    // The last regular item keeps its value, so the extra entries neither shift nor overwrite the
    // table.
    EXPECT_EQ(level.getUpgradeCost(cUpgrade::UpStoneMine, 4).money, 2504u);
    const std::string log = world.shell.inst.errorLog();
    EXPECT_NE(log.find("28 items"), std::string::npos) << log;
    EXPECT_NE(log.find("has 6 levels"), std::string::npos) << log;
}

// The clock runs only while the level is shown, enabled and unfinished;
// the medal follows it and is reported on change.
TEST(Level, TheClockRunsWhileStartedAndTheMedalFollowsIt) {
    LevelWorld world(gameXml());
    cLevel level;
    level.loadNew();
    EXPECT_EQ(level.getEnemySchedule().size(), 1u);
    // The StartMoney of the first level reaches both the panel and the profile's "Money" property.
    EXPECT_EQ(world.panel->getMoney(), 250u);
    EXPECT_EQ(cProfile::props<PROP_ULONG>().at(u"Money"), 250u);
    // The first level of the catalogue: no car; no goods to buy: no airplane.
    EXPECT_FALSE(level.isCarAccessible());
    EXPECT_FALSE(level.isAirplaneAccessible());
    // The car object exists even where the level gives no access to it; it is merely hidden.
    ASSERT_NE(cCar::getInstance(), nullptr);
    EXPECT_FALSE(cCar::getInstance()->isVisible());
    EXPECT_FALSE(cAirplane::getInstance()->isVisible());
    EXPECT_EQ(cDepot::getInstance()->getParent(), &level);
    EXPECT_EQ(cWell::getInstance()->getParent(), &level);

    iTimer* timer = iTimer::getInstance();
    ASSERT_NE(timer, nullptr);
    // Processing alone does not start a level that is neither shown nor enabled.
    level.process();
    EXPECT_FALSE(level.isStarted());
    level.show();
    level.enable();
    EXPECT_TRUE(level.isStarted());
    // Both limits are inclusive: 100 is still gold (0) and 160 still silver (1), while 160.5 gives
    // 2. The closing 20 shows that the medal can improve again, and it leaves the clock at 20 for
    // the checks below.
    struct sCase {
        Float time;
        Int medal;
    } cases[] = {{100, 0}, {100.01f, 1}, {160, 1}, {160.5f, 2}, {20, 0}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.time);
        level.setLevelTime(c.time);
        level.updateLevelResult();
        EXPECT_EQ(level.getMedal(), c.medal);
        EXPECT_EQ(world.panel->getShownMedal(), c.medal);
    }
    // Reported on change only.
    world.panel->updateLevelResult(7);
    // The level's medal is still 0 from the last case, so nothing is sent and the panel keeps the
    // 7 it was given directly.
    level.updateLevelResult();
    EXPECT_EQ(world.panel->getShownMedal(), 7);

    level.processGame();
    // Not a strict comparison, because the time passed since the last frame may be next to
    // nothing.
    EXPECT_GE(level.getLevelTime(), 20.0f);
    level.disable();
    const Float stopped = level.getLevelTime();
    level.process();
    EXPECT_FLOAT_EQ(level.getLevelTime(), stopped);
    // Disabling halts the clock but does not undo the start.
    EXPECT_TRUE(level.isStarted());
    level.enable();
    // The level is enabled again here, so the finished flag alone must hold the clock.
    level.setFinished(true);
    level.process();
    EXPECT_FLOAT_EQ(level.getLevelTime(), stopped);
}

TEST(Level, GoalValuesCountMoneyAndGoodsAndStayMetOnceMet) {
    LevelWorld world(gameXml());
    cLevel level;
    level.loadNew();
    EXPECT_EQ(level.getCurrentVal(GOAL_MONEY), 250u);
    EXPECT_FALSE(level.isGoalDone(GOAL_MONEY, 300));
    // A target of 0 is met at once, for money as for the goal on the next line, which has nothing
    // counted.
    EXPECT_TRUE(level.isGoalDone(GOAL_MONEY, 0));
    EXPECT_TRUE(level.isGoalDone(static_cast<eGoal>(30), 0));
    // changeMoney takes the new total, not a difference: 320 passes the target of 300 and sets the
    // goal's flag without a call to checkAim.
    world.panel->changeMoney(320);
    EXPECT_TRUE(level.isGoalDoneFlag(GOAL_MONEY));
    world.panel->changeMoney(10);
    // Spent again: still met.
    EXPECT_TRUE(level.isGoalDone(GOAL_MONEY, 300));
    EXPECT_EQ(cProfile::props<PROP_ULONG>().at(u"Money"), 10u);

    // Goals for goods are numbered from GOAL_FIRST_PRODUCT in the order of the products.
    const eGoal wool = static_cast<eGoal>(static_cast<Int>(GOAL_FIRST_PRODUCT) + PRODUCT_WOOL);
    level.goalCounter(PRODUCT_WOOL) = 1;
    EXPECT_EQ(level.getCurrentVal(wool), 1u);
    EXPECT_FALSE(level.isGoalDone(wool, 2));
    level.goalCounter(PRODUCT_WOOL) = 2;
    EXPECT_TRUE(level.isGoalDone(wool, 2));
    // The counter was written directly, past the panel, so checkAim is called before the flag is
    // read.
    world.panel->checkAim();
    EXPECT_TRUE(level.isGoalDoneFlag(wool));
    // Goal 48 asks for one and has none, so checkAim marks only what has been reached.
    EXPECT_FALSE(level.isGoalDoneFlag(static_cast<eGoal>(48)));

    // 19 is one past CRITERIA_LAST, the nearest value that must be refused.
    EXPECT_EQ(thrownText([] { cLevel::criteriaToUpgrade(static_cast<eCriteria>(19)); }),
              "Invalid Criteria\ncUpgrade::eItems cLevel::criteriaToUpgrade(const eCriteria _criteria)");
    // Every item at its top: only the story game counts it.
    for (Int item = 0; item < cUpgrade::ITEMS_COUNT; ++item)
        level.storyShopLevel(static_cast<cUpgrade::eItems>(item)) = item <= cUpgrade::UpAirplane ? 3 : 4;
    // The levels are already at their tops, 3 up to UpAirplane and 4 after it, so the mode alone
    // makes the difference.
    EXPECT_FALSE(level.isEndlessBuyAll());
    isStoryMode = true;
    EXPECT_TRUE(level.isEndlessBuyAll());
    // UpSawMill comes after UpAirplane and tops out at 4, so 3 is one short, and a single item
    // short is enough to fail.
    level.storyShopLevel(cUpgrade::UpSawMill) = 3;
    EXPECT_FALSE(level.isEndlessBuyAll());
    isStoryMode = false;
    EXPECT_FALSE(level.isFromMarketProductAccesible(PRODUCT_WOOL));
}

TEST(Level, TheSecondLevelOfTheCatalogueHasTheCarAndTheAirplane) {
    LevelWorld world(gameXml());
    // Chosen before the level is constructed, as its index comes from the catalogue's current
    // level, counted from 0.
    world.levels.currentLevel = 1;
    cLevel level;
    EXPECT_EQ(level.getLevelIndex(), 1);
    // loadNew is not called in this test, so the access flags are brought up to date by hand.
    level.updateCarAndAirplaneAccesibility();
    EXPECT_TRUE(level.isCarAccessible());
    EXPECT_TRUE(level.isAirplaneAccessible());
    EXPECT_TRUE(level.isFromMarketProductAccesible(PRODUCT_WOOL));
    level.show();
    EXPECT_TRUE(cCar::getInstance()->isVisible());
    EXPECT_TRUE(cAirplane::getInstance()->isVisible());
    // Only one level may exist at a time. The refused second one must leave the first registered
    // and its car in place, as the next two checks require.
    EXPECT_EQ(thrownText([] { cLevel second; }), "Object already exist.");
    EXPECT_EQ(cLevel::getInstance(), &level);
    EXPECT_NE(cCar::getInstance(), nullptr);
}

// The saved unfinished level: one file per player and mode beside the
// player's profile, used once.
TEST(Level, TheSavedLevelIsNamedByThePlayerAndTheMode) {
    LevelWorld world(gameXml());
    // Without a player there is no file name to build, so the call throws. Only the fact of
    // throwing is checked, not the text.
    EXPECT_NE(thrownText([] { cLevel::makeStoredLevelFullFileName(false); }), "(nothing thrown)");
    cProfile profile(u"Anne");
    profile.createProfile();
    const String id = profile.getProfileID();
    EXPECT_EQ(cLevel::makeStoredLevelFullFileName(false), "profiles/" + id + ".save");
    EXPECT_EQ(cLevel::makeStoredLevelFullFileName(true), "profiles/" + id + ".save_endless");
    EXPECT_FALSE(cLevel::isSavedStateExist(false));
    // One byte that is no real saved level is enough: the query looks for the file and does not
    // read it.
    iFileManager::getInstance()->writeFile(cLevel::makeStoredLevelFullFileName(false), "x", 1);
    EXPECT_TRUE(cLevel::isSavedStateExist(false));
    // The normal game's file must not count as one for the other mode.
    EXPECT_FALSE(cLevel::isSavedStateExist(true));
    cLevel::deleteSavedState(false);
    EXPECT_FALSE(cLevel::isSavedStateExist(false));
}

}  // namespace
