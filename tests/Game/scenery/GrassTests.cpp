// Grass: a tuft's growth, flowering and withering; the level's grass-tile
// grid; watering (by the player and by the automatic well) and the effects
// the level starts for it and for things flying off the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/level/FieldObject.h"
#include "Game/effects/FoodDropEffect.h"
#include "Game/scenery/Grass.h"
#include "Game/level/Level.h"
#include "Game/LevelFixtures.h"
#include "Game/effects/MoveSizeRotateEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Well.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "logic/Logic.h"
#include "platform/window/FakeWindow.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "support/Thrown.h"
#include "support/UiSupport.h"
#include "system/Profile.h"
#include "system/Timer.h"

using namespace Engine;

namespace {

using GrassRegistry = cRegistry<cGrass>;

// ---------------------------------------------------------------- one tuft

class GrassTuftTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (cGrass* grass : std::vector<cGrass*>(GrassRegistry::storage.begin(), GrassRegistry::storage.end()))
            delete grass;
        cScavenger::freeAll();
    }
    cGrass* make(const std::string& _attributes) {
        cGrass* grass = new cStorage<cGrass, 0>(nullptr);
        grass->loadXML(qvtest::parseXML("<Grass " + _attributes + "><GrassState anim_columns='3'/></Grass>").get());
        return grass;
    }
    qvtest::FakeResources resources;
    // 1/8 s: exact in binary.
    qvtest::ManualTimer timer{0.125f};
};

// A tuft watered to Value grows at maximum / FloweringTime per second, takes
// its grown look on the frame that finds it grown, then withers at maximum /
// Lifespan per second and ends at nothing left.
TEST_F(GrassTuftTest, GrowsFlowersWithersAndEnds) {
    struct Case {
        const char* name;
        const char* attributes;
        Float value;
        // After this frame an animal eats the tuft down to eatTo (0: never).
        int eatAfter;
        Float eatTo;
        // The frame whose start finds it grown; the frame that ends it.
        int grownAt;
        int goneAt;
    } cases[] = {
        // 8 frames to 100, grown on the 9th; 100 / 1.25 per frame = 80 more.
        {"defaults, watered", "", 100, 0, 0, 9, 89},
        {"nothing left", "", 0, 0, 0, 1, 1},
        // Eaten to 70 at 75 shown: the progress stays at 75 and withering
        // starts the frame after (70 / 1.25 = 56 frames).
        {"eaten while growing", "", 100, 6, 70, 7, 63},
        // No flowering time or lifespan: at once, without a division by 0.
        {"no times", "FloweringTime='0' Lifespan='0'", 100, 0, 0, 2, 3},
        {"longer life", "Lifespan='20' ProgressMaxValue='50'", 50, 0, 0, 9, 169},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cGrass* grass = make(c.attributes);
        grass->setValue(c.value);
        grass->setGrowing(true);
        int grownAt = 0, goneAt = 0;
        for (int frame = 1; frame <= 400 && !goneAt; ++frame) {
            const bool wasGrowing = grass->isGrowing();
            grass->process();
            if (wasGrowing && !grass->isGrowing()) {
                grownAt = frame;
                EXPECT_EQ(grass->getAnimColumns(), 3u);
            }
            if (frame == c.eatAfter) {
                EXPECT_FLOAT_EQ(grass->getShownValue(), 75);
                grass->setValue(c.eatTo);
            }
            if (frame == c.eatAfter + 1 && c.eatAfter) {
                EXPECT_FLOAT_EQ(grass->getShownValue(), 75);
            }
            EXPECT_LE(grass->getShownValue(), grass->getMaxValue());
            if (!grass->isGrowing() && frame > grownAt) {
                EXPECT_FLOAT_EQ(grass->getShownValue(), grass->getValue()) << frame;
            }
            cScavenger::freeAll();
            if (!GrassRegistry::isAlive(grass)) goneAt = frame;
        }
        EXPECT_EQ(grownAt, c.grownAt);
        EXPECT_NEAR(goneAt, c.goneAt, 1);
    }
}

TEST_F(GrassTuftTest, KeysNumbersAndTheDrawnHeight) {
    cGrass* plain = make("");
    EXPECT_FLOAT_EQ(plain->getRadius(), 10);
    EXPECT_FLOAT_EQ(plain->getLifespan(), 10);
    EXPECT_FLOAT_EQ(plain->getFloweringTime(), 1);
    EXPECT_FLOAT_EQ(plain->getValue(), 20);
    EXPECT_FLOAT_EQ(plain->getMaxValue(), 100);
    EXPECT_TRUE(plain->isGrowing());
    EXPECT_EQ(plain->getDropSound(), nullptr);
    cGrass* read = make("Radius='7' Lifespan='30' FloweringTime='2' Value='5' HeightOffset='12'");
    EXPECT_FLOAT_EQ(read->getRadius(), 7);
    EXPECT_FLOAT_EQ(read->getLifespan(), 30);
    EXPECT_FLOAT_EQ(read->getFloweringTime(), 2);
    EXPECT_FLOAT_EQ(read->getValue(), 5);
    EXPECT_GT(read->getNumber(), plain->getNumber());
    EXPECT_NE(make("")->getNumber(), read->getNumber());

    // With AutoDeep the depth follows the ground y and the picture stands
    // HeightOffset higher; without, neither.
    struct Case {
        const char* attributes;
        Float deep;
        Float top;
    } cases[] = {
        {"AutoDeep='1' HeightOffset='12' size='20 20' deep='5'", 200, 178},
        {"AutoDeep='0' HeightOffset='12' size='20 20' deep='5'", 5, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        cGrass* grass = make(c.attributes);
        grass->setPosition(Vector2(100, 200));
        EXPECT_FLOAT_EQ(grass->getDeep(), c.deep);
        EXPECT_FLOAT_EQ(grass->getPosition().y, 200);
        const iGraphics::sSprite& sprite = grass->getSprite();
        EXPECT_FLOAT_EQ(std::min(sprite.m_topLeft.y, sprite.m_bottomLeft.y), c.top);
        EXPECT_FLOAT_EQ(grass->getPosition().y, 200);
    }
}

// ---------------------------------------------------------------- the level

// A moving zone of 620 x 350 at (100, 200) over tiles of 40 x 30: 15
// columns (the last one 20 units short of the zone's right edge) and 11
// rows. The grass zone leaves the top row's centres outside.
const char* const ZONES =
    "<MovingZone OutsideRect='100 200 720 550' CutTopLeft='100 200' CutTopRight='720 200' CutBottomRight='720 550' "
    "CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='100 220 720 550' CutTopLeft='100 220' CutTopRight='720 220' CutBottomRight='720 550' "
    "CutBottomLeft='100 550'/>";

std::string grassFile(const std::string& _distance = "40 30", const std::string& _more = "") {
    return "<Grass NearestGrassTilesDistance='" + _distance + "' EllipseRadiusX='30' EllipseRadiusY='20' " + _more +
           " ProgressMaxValue='100' FloweringTime='1' Lifespan='20'/>";
}

struct GrassWorld {
    explicit GrassWorld(const std::string& _grass = grassFile(), const std::string& _zones = ZONES,
                        const std::string& _fly = "", const std::string& _enemy = "") {
        qvtest::writeCatalogues(shell);
        shell.data("Game.xml", "<Game FishFeedingSound='Sounds/feed.wav' FoulSound='Sounds/feed.wav'><w0>" + _zones +
                                   "<StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame></w0></Game>");
        shell.data("Game/Grass.xml", _grass);
        shell.data("Game/Service/w0/Well.xml",
                   qvtest::serviceBuildingXml("400 300", "", "ReloadTime='4' DeltaWater='1' FillWellCost='15'"));
        shell.data("Game/Effects/FoodDropEffects.xml",
                   "<FoodDropEffects size='8 8' StartPos='400 100' Gravity='0 900' StartVerticalSpeed='0 -300'/>");
        if (!_fly.empty()) shell.data("Game/Effects/MoveSizeRotateEffect.xml", _fly);
        if (!_enemy.empty()) shell.data("Game/Characters/w0/Bear.xml", _enemy);
        const std::string wav = qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 440, 8000));
        shell.data("Sounds/feed.wav", wav);
        qvtest::writeLevelScreenLayouts(shell);
        shell.start();
        cProfile::clearProps();
        levels.loadXML();
        panel = std::make_unique<cStatusPanel>();
        cLevel::resetProcessStatics();
    }
    ~GrassWorld() {
        cProfile::clearProps();
        cLevel::resetProcessStatics();
    }
    void step(UInt _ms) {
        shell.inst.clock->advance(_ms);
        iTimer::getInstance()->update();
    }
    // The cursor at a point (without a renderer, client pixels are virtual
    // units).
    void cursorAt(Float _x, Float _y) {
        shell.inst.window->setCursorPosition(platform::sPoint{static_cast<int>(_x), static_cast<int>(_y)});
        cLogic::getInstance()->updateSysCursor();
    }
    static std::vector<cView*> children(cLevel& _level, bool (*_is)(cView*)) {
        std::vector<cView*> found;
        for (cView* child : _level.getChildren())
            if (_is(child)) found.push_back(child);
        return found;
    }
    static size_t drops(cLevel& _level) {
        return children(_level, [](cView* _v) { return dynamic_cast<cFoodDropEffect*>(_v) != nullptr; }).size();
    }
    qvtest::ShellInstallation shell;
    cLevels levels;
    std::unique_ptr<cStatusPanel> panel;
};

TEST(GrassGrid, StaggeredTilesAndTheirLookups) {
    GrassWorld world;
    cLevel level;
    ASSERT_EQ(level.getGrassColumns(), 15);
    ASSERT_EQ(level.getGrassRows(), 11);
    using Index = cLevel::sTileIndex;
    struct Centre {
        Index index;
        Vector2 pos;
        bool outside;
    } centres[] = {
        {{0, 0}, {120, 215}, true},   {{14, 0}, {680, 215}, true},  {{0, 1}, {140, 245}, false},
        {{14, 1}, {700, 245}, false}, {{3, 10}, {240, 515}, false}, {{3, 9}, {260, 485}, false},
    };
    for (const Centre& c : centres) {
        SCOPED_TRACE(testing::Message() << c.index.column << "," << c.index.row);
        const Vector2 pos = level.getGrassTilePos(c.index);
        EXPECT_FLOAT_EQ(pos.x, c.pos.x);
        EXPECT_FLOAT_EQ(pos.y, c.pos.y);
        ASSERT_NE(level.getGrassTile(c.index), nullptr);
        EXPECT_EQ(level.getGrassTile(c.index)->outside, c.outside);
        const Index back = level.getGrassTileIndex(pos);
        EXPECT_EQ(back.column, c.index.column);
        EXPECT_EQ(back.row, c.index.row);
    }
    struct Point {
        Vector2 pos;
        Index index;
        bool onGrid;
    } points[] = {
        // Odd row just right of x1: the negative column becomes 0.
        {{101, 235}, {0, 1}, true},
        // Left of and above the zone: 0.
        {{20, 100}, {0, 0}, true},
        // Past the last column of an even row (the zone is wider than the
        // columns): getGrassTile takes the next row's first tile.
        {{710, 205}, {15, 0}, false},
        // Past the last row.
        {{300, 545}, {4, 11}, false},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << p.pos.x << "," << p.pos.y);
        const Index index = level.getGrassTileIndex(p.pos);
        EXPECT_EQ(index.column, p.index.column);
        EXPECT_EQ(index.row, p.index.row);
        EXPECT_EQ(level.findGrassTile(p.pos) != nullptr, p.onGrid);
    }
    EXPECT_EQ(level.getGrassTile({15, 0}), level.getGrassTile({0, 1}));
    EXPECT_EQ(level.getGrassTile({0, 11}), nullptr);
    EXPECT_EQ(level.getGrassTile({-1, 0}), nullptr);
    EXPECT_EQ(level.getGrassTile({0, -1}), nullptr);
}

TEST(GrassGrid, ASpacingAtOrBelowZeroIsRefused) {
    for (const char* distance : {"0 30", "40 0", "-40 30", "0 0"}) {
        SCOPED_TRACE(distance);
        GrassWorld world(grassFile(distance));
        EXPECT_EQ(qvtest::thrownText([] { cLevel level; }),
                  "Invalid NearestGrassTilesDistance.\ncLevel::loadXML\ncLevel::cLevel");
        EXPECT_EQ(cLevel::getInstance(), nullptr);
    }
}

TEST(Watering, ATileGetsOneTuftThatWateringRefills) {
    GrassWorld world;
    {
        cLevel level;
        const Vector2 point(250, 300);
        cGrass* grass = level.growGrassOrFishFeeding(point);
        ASSERT_NE(grass, nullptr);
        const cLevel::sTileIndex index = level.getGrassTileIndex(point);
        EXPECT_EQ(level.getGrassTile(index)->grass, grass);
        EXPECT_FLOAT_EQ(grass->getPosition().x, level.getGrassTilePos(index).x);
        EXPECT_FLOAT_EQ(grass->getPosition().y, level.getGrassTilePos(index).y);
        EXPECT_FALSE(grass->isOwnVisible());
        EXPECT_FLOAT_EQ(grass->getValue(), 100);
        EXPECT_TRUE(grass->isGrowing());
        // A hidden tuft with grass counts for the animals.
        EXPECT_EQ(level.getClosestGrass(Vector2(0, 0)), grass);

        // Watered twice before the drop lands: still one tuft.
        EXPECT_EQ(level.growGrassOrFishFeeding(point + Vector2(5, 3)), grass);
        EXPECT_EQ(GrassRegistry::storage.size(), 1u);

        // A withering tuft is refilled.
        grass->setValue(30);
        grass->setGrowing(false);
        EXPECT_EQ(level.growGrassOrFishFeeding(point), grass);
        EXPECT_FLOAT_EQ(grass->getValue(), 100);
        EXPECT_TRUE(grass->isGrowing());

        // Off the grid, past the last column, outside the grass zone: none.
        for (Vector2 off : {Vector2(710, 205), Vector2(300, 545), Vector2(200, 205)}) {
            SCOPED_TRACE(testing::Message() << off.x << "," << off.y);
            EXPECT_EQ(level.growGrassOrFishFeeding(off), nullptr);
        }
        EXPECT_EQ(level.getGrassTile({0, 1})->grass, nullptr);
        EXPECT_EQ(GrassRegistry::storage.size(), 1u);

        // The drop shows the tuft when it lands; none for no tuft.
        level.startWateringEffect(nullptr, point);
        EXPECT_EQ(GrassWorld::drops(level), 0u);
        level.startWateringEffect(grass, point);
        EXPECT_EQ(GrassWorld::drops(level), 1u);

        // A tuft that ends frees its tile.
        delete grass;
        EXPECT_EQ(level.getGrassTile(index)->grass, nullptr);
        EXPECT_EQ(level.getClosestGrass(point), nullptr);
        cGrass* again = level.growGrassOrFishFeeding(point);
        EXPECT_NE(again, nullptr);
    }
    // The level took its tufts along.
    EXPECT_TRUE(GrassRegistry::storage.empty());
}

TEST(Watering, TheClosestTuftWithGrassLeft) {
    GrassWorld world;
    cLevel level;
    cGrass* a = level.growGrassOrFishFeeding(level.getGrassTilePos({2, 4}));
    cGrass* b = level.growGrassOrFishFeeding(level.getGrassTilePos({6, 4}));
    ASSERT_TRUE(a && b);
    const Vector2 middle = (a->getPosition() + b->getPosition()) * 0.5f;
    // Equally near: the earlier made, whatever the addresses.
    EXPECT_EQ(level.getClosestGrass(middle), a);
    EXPECT_EQ(level.getClosestGrass(b->getPosition() + Vector2(1, 0)), b);
    // Nothing left is never taken.
    b->setValue(0);
    EXPECT_EQ(level.getClosestGrass(b->getPosition()), a);
    a->setValue(-1);
    EXPECT_EQ(level.getClosestGrass(b->getPosition()), nullptr);
}

// The nearest tuft is found through cells of the field: it is the one a walk
// over every tuft finds, wherever the point lies (on the field, between
// tufts, far outside it) and after tufts run out, come, go and move.
TEST(Watering, TheClosestTuftIsTheOneEveryTuftWalkedFinds) {
    GrassWorld world;
    cLevel level;
    const auto walked = [](const Vector2& _pos) {
        cGrass* best = nullptr;
        Float bestDistance = 1e10f;
        for (cGrass* grass : GrassRegistry::storage) {
            if (!(grass->getValue() > 0)) continue;
            const Vector2 d = grass->getPosition() - _pos;
            const Float distance = d.x * d.x + d.y * d.y;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = grass;
            }
        }
        return best;
    };
    std::vector<cGrass*> tufts;
    for (Int r = 0; r < level.getGrassRows(); r += 2)
        for (Int c = (r / 2) % 3; c < level.getGrassColumns(); c += 3)
            if (cGrass* grass = level.growGrassOrFishFeeding(level.getGrassTilePos({c, r}))) tufts.push_back(grass);
    ASSERT_GT(tufts.size(), 10u);
    const auto check = [&](const char* _when) {
        SCOPED_TRACE(_when);
        for (Float y = -400; y <= 1000; y += 37)
            for (Float x = -600; x <= 1400; x += 41) {
                const Vector2 point(x, y);
                ASSERT_EQ(level.getClosestGrass(point), walked(point)) << x << "," << y;
            }
        for (cGrass* grass : GrassRegistry::storage) {
            const Vector2 at = grass->getPosition();
            ASSERT_EQ(level.getClosestGrass(at), walked(at));
        }
        EXPECT_EQ(level.getClosestGrass(Vector2(1e8f, -1e8f)), walked(Vector2(1e8f, -1e8f)));
    };
    check("all grown");
    for (size_t i = 0; i < tufts.size(); i += 2) tufts[i]->setValue(0);
    check("every other one eaten up");
    delete tufts[1];
    tufts[3]->setPosition(Vector2(-300, 900));
    check("one gone, one moved far off");
    for (cGrass* grass : GrassRegistry::storage) grass->setValue(0);
    check("none left");
}

// The player's watering through the field press and the grass rule.
TEST(Watering, AFieldPressWatersTheTileUnderTheCursor) {
    GrassWorld world;
    cLevel level;
    cWell* well = cWell::getInstance();
    ASSERT_NE(well, nullptr);
    level.show();
    level.enable();
    EXPECT_TRUE(level.isStarted());
    // The first rule pass makes every later press free.
    level.processGrass();
    EXPECT_TRUE(level.isClickFree());
    struct Case {
        const char* name;
        Vector2 cursor;
        bool takenByAnObject;
        Float water;
        bool clicked;
        Float waterAfter;
        bool planted;
    } cases[] = {
        {"open field", {250, 300}, false, 8, true, 7, true},
        {"a product took the press", {330, 300}, true, 7, true, 7, false},
        {"outside the grass zone", {400, 100}, false, 7, false, 7, false},
        {"past the last column: water, no tuft", {715, 275}, false, 7, true, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        well->setWater(c.water);
        const size_t tufts = GrassRegistry::storage.size();
        const size_t dropsBefore = GrassWorld::drops(level);
        world.cursorAt(c.cursor.x, c.cursor.y);
        cLevel::onMouseClick(nullptr);
        EXPECT_EQ(level.isFieldClicked(), c.clicked);
        if (c.takenByAnObject) level.setClickFree(false);
        level.processGrass();
        EXPECT_FLOAT_EQ(well->getWater(), c.waterAfter);
        EXPECT_EQ(GrassRegistry::storage.size(), tufts + (c.planted ? 1 : 0));
        EXPECT_EQ(GrassWorld::drops(level), dropsBefore + (c.planted ? 1 : 0));
        EXPECT_FALSE(level.isFieldClicked());
        EXPECT_TRUE(level.isClickFree());
    }
    // At well level 3 a press never asks for watering.
    well->setUpgrade(cWell::AUTO_LEVEL);
    world.cursorAt(250, 300);
    cLevel::onMouseClick(nullptr);
    EXPECT_FALSE(level.isFieldClicked());

    // The frame's rules: no vehicle has left yet, so nothing broke the trips.
    level.processGame();
    EXPECT_FALSE(level.isTripStarted());
    EXPECT_TRUE(level.isTripsUnbroken());
}

TEST(Watering, AnEmptyWellShowsItsArrowAndCountsQuickPresses) {
    GrassWorld world;
    auto level = std::make_unique<cLevel>();
    cWell* well = cWell::getInstance();
    level->processGrass();
    well->setWater(0);
    world.cursorAt(250, 300);
    struct Case {
        Float time;
        UInt tipCount;
        UInt streak;
    } cases[] = {
        {10, 0, 1},
        {11, 0, 2},
        {12.5f, 0, 3},
        {15, 0, 1},
        {15, 0, 1},
        // The profile's counter has reached 3: no more counting.
        {16, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        cProfile::setUInt(modeKey(u"TipWaterWellEmptyCount"), c.tipCount);
        level->setLevelTime(c.time);
        well->getArrow()->hide();
        cLevel::onMouseClick(nullptr);
        level->processGrass();
        EXPECT_TRUE(well->getArrow()->isOwnVisible());
        EXPECT_FALSE(level->getNoFailedAction());
        EXPECT_EQ(cLevel::processStatics().emptyWellStreak, c.streak);
        EXPECT_FLOAT_EQ(well->getWater(), 0);
    }
    EXPECT_TRUE(GrassRegistry::storage.empty());
    // A refilling well takes no watering press at all.
    well->setWater(5);
    well->startProduce();
    cLevel::onMouseClick(nullptr);
    level->processGrass();
    EXPECT_FLOAT_EQ(well->getWater(), 5);

    // The count belongs to the run, not to the level: a second level goes on
    // with it.
    level.reset();
    level = std::make_unique<cLevel>();
    EXPECT_EQ(cLevel::processStatics().emptyWellStreak, 1u);
    EXPECT_FLOAT_EQ(cLevel::processStatics().emptyWellLastClick, 15);
}

TEST(Watering, TheAutomaticWellGrowsGrassForItsPrice) {
    struct Case {
        const char* name;
        std::string zones;
        ULong money;
        // Frames of 0.1 s and the tufts and money after them.
        int frames;
        ULong moneyAfter;
        bool grows;
    } cases[] = {
        {"enough money: every frame", ZONES, 100, 3, 55, true},
        {"short of money", ZONES, 14, 3, 14, false},
        // A grass zone far from every tile centre: nothing grows, nothing paid.
        {"no tuft, no charge",
         "<MovingZone OutsideRect='100 200 720 550' CutTopLeft='100 200' CutTopRight='720 200' "
         "CutBottomRight='720 550' CutBottomLeft='100 550'/><GrassZone OutsideRect='0 0 3 3' CutTopLeft='0 0' "
         "CutTopRight='3 0' CutBottomRight='3 3' CutBottomLeft='0 3'/>",
         100, 3, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrassWorld world(grassFile("40 30", "GrassAppearanceTime='0'"), c.zones);
        cLevel level;
        cWell* well = cWell::getInstance();
        well->setUpgrade(cWell::AUTO_LEVEL);
        world.panel->changeMoney(c.money);
        Float timer = 0;
        for (int i = 0; i < c.frames; ++i) {
            world.step(100);
            level.processGrass();
            timer += iTimer::getInstance()->getDt();
        }
        EXPECT_EQ(world.panel->getMoney(), c.moneyAfter);
        EXPECT_EQ(!GrassRegistry::storage.empty(), c.grows);
        EXPECT_EQ(GrassWorld::drops(level) > 0, c.grows);
        if (c.moneyAfter == c.money && c.money < 15) {
            // The timer runs on while the money is short; the first frame
            // with enough money grows.
            EXPECT_NEAR(level.getGrassTimer(), timer, 1e-4);
            world.panel->changeMoney(15);
            world.step(100);
            level.processGrass();
            EXPECT_EQ(world.panel->getMoney(), 0u);
            EXPECT_EQ(GrassRegistry::storage.size(), 1u);
        }
        // Switched off: nothing happens, the timer stands.
        well->setAutoMode(false);
        const Float stood = level.getGrassTimer();
        world.step(100);
        level.processGrass();
        EXPECT_FLOAT_EQ(level.getGrassTimer(), stood);
    }
}

// ---------------------------------------------------------------- effects

const char* const BEAR = "<Bear BattleSound='Sounds/feed.wav'><Battle Visible='1' size='30 30'/></Bear>";

TEST(FieldEffects, FlightsOffTheFieldEndOnTheEndLine) {
    struct Case {
        const char* name;
        std::string fly;
        Float endX;
    } cases[] = {
        // No intervals: the flight ends straight below its start.
        {"an empty file", "", 300},
        {"no intervals", "<F EndY='640' Gravity='900' MaxY='40' SizeY='200' RotateSpeed='90'/>", 300},
        {"one interval",
         "<F EndY='640' Gravity='900' MaxY='40' SizeY='200'><Intervals><i Interval='520 520'/></Intervals></F>", 520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrassWorld world(grassFile(), ZONES, c.fly, BEAR);
        cLevel level;
        cPicture proto(nullptr);
        proto.setSize(Vector2(20, 20));
        level.startMoveSizeRotateEffect(&proto, Vector2(300, 400));
        std::vector<cView*> flights = GrassWorld::children(
            level, [](cView* _v) { return dynamic_cast<cMoveSizeRotateEffect*>(_v) != nullptr; });
        ASSERT_EQ(flights.size(), 1u);
        auto* flight = static_cast<cMoveSizeRotateEffect*>(flights[0]);
        EXPECT_FLOAT_EQ(flight->getDeep(), 1000);
        EXPECT_TRUE(flight->isOwnVisible());
        if (flight->getFlightTime() > 0) {
            const Vector2 end = flight->positionAt(flight->getFlightTime());
            EXPECT_NEAR(end.x, c.endX, 0.5f);
            EXPECT_NEAR(end.y, 640, 0.5f);
        } else {
            EXPECT_FLOAT_EQ(level.getFlyEndY(), 0);
        }

        // The battle picture flies off too; its temporary copy goes.
        level.startBattleEffect(Vector2(200, 300));
        EXPECT_NE(level.getBattleSound(), nullptr);
        flights = GrassWorld::children(level,
                                       [](cView* _v) { return dynamic_cast<cMoveSizeRotateEffect*>(_v) != nullptr; });
        EXPECT_EQ(flights.size(), 2u);
        cScavenger::freeAll();
        EXPECT_EQ(
            GrassWorld::children(
                level,
                [](cView* _v) { return dynamic_cast<cFieldObject<cPicture>*>(_v) != nullptr && _v->isOwnVisible(); })
                .size(),
            0u);
    }
}

TEST(FieldEffects, AnEnemyFileWithoutItsBattlePictureIsRefused) {
    GrassWorld world(grassFile(), ZONES, "", "<Bear BattleSound='Sounds/feed.wav'/>");
    EXPECT_EQ(qvtest::thrownText([] { cLevel level; }), "\nvoid cLevel::loadEffectsParameters\ncLevel::cLevel");
    EXPECT_EQ(cLevel::getInstance(), nullptr);
}

}  // namespace
