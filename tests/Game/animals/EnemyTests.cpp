// Enemies on the field: the shadow and the scream channels, the cage built
// by clicks and its decay, the destruction passes, the caged enemy lying in
// the field, the dogs sent after enemies, and the level's enemy rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/hud/AirMinimap.h"
#include "Game/effects/BreakingEffect.h"
#include "Game/animals/Cage.h"
#include "Game/hud/CarMinimap.h"
#include "Game/goods/CagedEnemy.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/HousePlace.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/GoodsFixtures.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/ProductionFixtures.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/hud/StatusPanel.h"
#include "Sound/Channel.h"
#include "Sound/SoundManager.h"
#include "Storage.h"
#include "Common/GameMode.h"
#include "Ui/Scavenger.h"
#include "platform/sound/SoundLibrary.h"
#include "support/SoundFixtures.h"
#include "support/TutorialSupport.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

const std::string LEVEL_ROOT =
    "FoulSound='Sounds/beep.wav' EnemyBoomSound='Sounds/beep.wav' RunningSound='Sounds/beep.wav' "
    "OwnProductLifespan='6' OwnProductWarningTime='2' ImportProductLifespan='15' ImportProductWarningTime='5' "
    "FuelLifespan='20' FuelWarningTime='4' EnemyFallDelay='0 0' ";

// A caged good's file: a cage look per level (those in _levels) and a break
// sound.
std::string cagedXml(const std::vector<int>& _levels = {0, 1, 2, 3}) {
    std::string breaks;
    for (int level : _levels)
        breaks += "<CageBreakUp" + std::to_string(level) + " Picture='break" + std::to_string(level) +
                  ".png' size='30 30' position='0 -10' frames_count='4' anim_columns='4' anim_length='1'/>";
    return "<P Visible='1' Enable='1' Picture='p.png' size='20 20' HeightOffset='10'><Caged Visible='1' Enable='1' "
           "Picture='caged.png' size='20 20' MoveEffectSpeed='500' RotateSpeedEffect='90' FinalEffectSize='5 5' "
           "BrokeCageSound='Sounds/beep.wav' frames_count='4' anim_columns='4' anim_length='1'>" +
           breaks + "</Caged></P>";
}

// "Game.xml": the level's root keys, a shadow time and the fall positions.
std::string gameXml(const std::string& _root, const std::string& _shadowTime = "2",
                    const std::string& _positions = "<P position='300 300'/><P position='400 300'/>") {
    return "<Game " + _root + "EnemyShadowChangeTime='" + _shadowTime + "'><EnemyFallPositions>" + _positions +
           "</EnemyFallPositions>" + qvtest::goodsWorldXml(0, "", "") + "</Game>";
}

// The goods world with enemies: a shadow time, two fall positions, the
// level record's attributes and the enemy's own attributes.
struct EnemyWorld {
    explicit EnemyWorld(const std::string& _enemy = "ScreamSound='Sounds/beep.wav' CollisionRadius='30'",
                        const std::string& _shadowTime = "2", const std::string& _record = "",
                        const std::string& _positions = "<P position='300 300'/><P position='400 300'/>",
                        const std::string& _schedule = "")
        : goods(qvtest::goodsWorldXml(0, "", ""), qvtest::depotXml("150 450"),
                qvtest::catalogueXml(qvtest::levelXml("Name='first'") +
                                     qvtest::levelXml("Name='second' " + _record, _schedule))) {
        goods.shell.data("Game/Effects/BrokeCageEffect.xml",
                         "<E BreakColumns='2' BreakRows='2' Speed='0 -100' LiveTime='1 1'/>");
        goods.shell.data("Game.xml", gameXml(LEVEL_ROOT, _shadowTime, _positions));
        goods.shell.data("Sounds/beep.wav", qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 440, 8000)));
        goods.shell.data("Game/Characters/w0/Bear.xml", qvtest::enemyXml(_enemy));
        goods.shell.data("Game/Characters/w0/Dog.xml",
                         "<D Visible='1' Enable='1' Picture='dog.png' size='30 30' HeightOffset='50' "
                         "FallingSpeed='1000' Speed='100' BaySound='Sounds/beep.wav' ReloadTime='3'/>");
        goods.shell.data("Game/Products/CagedBear.xml", cagedXml());
    }
    ~EnemyWorld() {
        cEnemy::fallingQueue.clear();
        cEnemy::landedQueue.clear();
        cEnemy::screamCount = 0;
    }
    cLevel& start() {
        goods.start();
        cLevel& level = goods.build();
        cEnemy::screamCount = 0;
        return level;
    }
    cEnemy* enemy(const Vector2& _at = Vector2(300, 300), eEnemyKind _kind = ENEMY_BEAR) {
        auto* made = new cEnemy(goods.level.get(), _kind, ENEMY_TASK_1);
        made->setPosition(_at);
        return made;
    }
    // Frames until the enemy stands on the ground (at most 10 s).
    void land(cEnemy& _enemy) {
        for (int i = 0; i < 200 && !_enemy.isOnGround(); ++i) frame({&_enemy});
        ASSERT_TRUE(_enemy.isOnGround());
    }
    cDog* dog(const Vector2& _at) {
        auto* made = new cDog(goods.level.get(), -1);
        made->setPosition(_at);
        made->setOnGround();
        return made;
    }
    // One frame for the listed objects.
    void frame(const std::vector<cView*>& _views) {
        goods.tick();
        for (cView* view : _views) view->process();
    }

    qvtest::GoodsWorld goods;
};

TEST(EnemyLoading, DefinitionAndCageFailures) {
    {
        EnemyWorld world;
        world.goods.shell.data("Game/Characters/w0/Bear.xml",
                               "<E Visible='1' Picture='e.png' size='10 10'><Battle Picture='b.png'/></E>");
        world.start();
        clearErrorTrace();
        EXPECT_ANY_THROW(world.enemy());
        EXPECT_NE(errorTrace().find("EnemyCage loading error"), std::string::npos) << errorTrace();
        clearErrorTrace();
        EXPECT_TRUE(cRegistry<cEnemy>::storage.empty());
    }
    EnemyWorld world;
    world.start();
    EXPECT_EQ(cEnemy::getXMLName(ENEMY_YOTUN), WString(u"Game/Characters/w0/Yotun.xml"));
    cEnemy* bear = world.enemy();
    EXPECT_EQ(cRegistry<cEnemy>::storage.count(bear), 1u);
    EXPECT_FLOAT_EQ(bear->getBaseSpeed(), 40);
    EXPECT_EQ(bear->getDrop(), cEnemy::NO_DROP);
    EXPECT_TRUE(bear->checkOnGround(false));
    EXPECT_FALSE(bear->checkOnGround(true));
}

TEST(EnemyShadow, VolumeAndShadowFollowTheShadowClock) {
    struct Case {
        const char* shadowTime;
        Float after;  // seconds of shadow
        UInt volume;
        Float shadowWidth;
    };
    // 50 ms frames over a 2 s shadow: 25 + trunc(50 x clock / 2).
    const Case cases[] = {
        {"2", 0.05f, 26, 1},
        {"2", 0.5f, 37, 10},
        {"2", 1.5f, 62, 30},
        {"2", 2.05f, 75, 40},
        {"2", 3.0f, 75, 40},
        // No shadow time: the full shadow and the top volume in the first
        // frame, no division by zero.
        {"0", 0.05f, 75, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shadowTime) + " s, after " + std::to_string(c.after));
        EnemyWorld world("ScreamSound='Sounds/beep.wav'", c.shadowTime);
        world.start();
        cEnemy* enemy = world.enemy();
        ASSERT_NE(enemy->getScreamChannel(), nullptr);
        // Without a shadow time the scream starts at the top.
        EXPECT_EQ(enemy->getScreamChannel()->getVolume(), std::string(c.shadowTime) == "0" ? 75 : 25);
        cFieldObject<cPicture>* shadow = enemy->getShadow();
        ASSERT_NE(shadow, nullptr);
        EXPECT_FLOAT_EQ(shadow->getSize().x, 0);
        const int frames = static_cast<int>(std::lround(c.after / 0.05f));
        for (int i = 0; i < frames && enemy->getShadow(); ++i) {
            world.goods.tick();
            // Only the shadow task: the fall starts when it ends.
            cEnemy::taskChangeShadowSize(enemy);
        }
        EXPECT_EQ(enemy->getScreamVolume(), c.volume);
        EXPECT_EQ(enemy->getScreamChannel()->getVolume(), static_cast<Int>(c.volume));
        EXPECT_NEAR(shadow->getSize().x, c.shadowWidth, 1e-3f);
    }
    // With no shadow time the fall starts in the first frame.
    EnemyWorld world("ScreamSound='Sounds/beep.wav'", "0");
    world.start();
    cEnemy* enemy = world.enemy();
    world.frame({enemy});
    EXPECT_TRUE(enemy->isCountedAsFalling());
    world.land(*enemy);
    EXPECT_EQ(enemy->getScreamChannel()->getVolume(), 100);
}

TEST(EnemyScreams, ThreeChannelsAndTheQueuesTakeOver) {
    EnemyWorld world;
    world.start();
    cEnemy* enemies[4] = {world.enemy(), world.enemy(), world.enemy(), world.enemy()};
    EXPECT_EQ(cEnemy::screamCount, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NE(enemies[i]->getScreamChannel(), nullptr);
    EXPECT_EQ(enemies[3]->getScreamChannel(), nullptr);
    EXPECT_EQ(cEnemy::fallingQueue.count(enemies[3]), 1u);
    // The fourth lands and waits among the landed.
    for (cEnemy* enemy : enemies) world.land(*enemy);
    EXPECT_EQ(cEnemy::landedQueue.count(enemies[3]), 1u);
    EXPECT_TRUE(cEnemy::fallingQueue.empty());
    // One of the three is caught: its channel goes to the landed waiter at
    // full volume.
    cChannel* channel = enemies[0]->getScreamChannel();
    for (int i = 0; i < 4 && !enemies[0]->isGone(); ++i) enemies[0]->clicked();
    ASSERT_TRUE(enemies[0]->isGone());
    cScavenger::freeAll();
    EXPECT_EQ(enemies[3]->getScreamChannel(), channel);
    EXPECT_EQ(channel->getVolume(), 100);
    EXPECT_EQ(cEnemy::screamCount, 3u);
    EXPECT_TRUE(cEnemy::landedQueue.empty());
    // A new falling enemy waits; when a screamer goes, it takes over at its
    // own volume; when nobody waits the channel closes.
    cEnemy* late = world.enemy();
    EXPECT_EQ(cEnemy::fallingQueue.count(late), 1u);
    delete enemies[1];
    ASSERT_NE(late->getScreamChannel(), nullptr);
    EXPECT_EQ(late->getScreamChannel()->getVolume(), 25);
    delete enemies[2];
    EXPECT_EQ(cEnemy::screamCount, 2u);
    delete late;
    delete enemies[3];
    EXPECT_EQ(cEnemy::screamCount, 0u);
}

TEST(EnemyScreams, AnEnemyWithoutAChannelDoesNotCountAndSoundComesBack) {
    {
        EnemyWorld world;
        world.start();
        iSoundManager::getInstance()->pause(true);
        cEnemy* silent[3] = {world.enemy(), world.enemy(), world.enemy()};
        EXPECT_EQ(cEnemy::screamCount, 0u);
        for (cEnemy* enemy : silent) EXPECT_EQ(cEnemy::fallingQueue.count(enemy), 1u);
        iSoundManager::getInstance()->pause(false);
        cEnemy* loud = world.enemy();
        EXPECT_NE(loud->getScreamChannel(), nullptr);
        EXPECT_EQ(cEnemy::screamCount, 1u);
        // The screamer goes: a waiter takes its channel.
        delete loud;
        EXPECT_EQ(cEnemy::screamCount, 1u);
        for (cEnemy* enemy : silent) delete enemy;
        EXPECT_EQ(cEnemy::screamCount, 0u);
    }
}

TEST(EnemyCage, ClicksSlowTheEnemyAndCatchIt) {
    EnemyWorld world;
    cLevel& level = world.start();
    cEnemy* enemy = world.enemy();
    world.land(*enemy);
    cCage* cage = enemy->getCage();
    EXPECT_FALSE(cage->isOwnVisible());
    // Level 0: maximum 100, 25 per click: caught on the fourth click.
    const Float speeds[] = {30, 20, 10};
    for (Float speed : speeds) {
        enemy->clicked();
        EXPECT_FALSE(enemy->isGone());
        EXPECT_FLOAT_EQ(enemy->getSpeed(), speed);
    }
    EXPECT_TRUE(cage->isOwnVisible());
    EXPECT_TRUE(level.getAwardFlag(cLevel::AWARD_FLAG_CAGE_CLICKED));
    enemy->clicked();
    EXPECT_TRUE(enemy->isGone());
    EXPECT_TRUE(cScavenger::isQueued(enemy));
    EXPECT_TRUE(level.getAwardFlag(cLevel::AWARD_FLAG_ENEMY_BEATEN));
    // The caged good lies where the enemy was; more clicks change nothing.
    ASSERT_EQ(cProduct::liveProducts.size(), 1u);
    auto* caged = dynamic_cast<cCagedEnemy*>(*cProduct::liveProducts.begin());
    ASSERT_NE(caged, nullptr);
    EXPECT_EQ(caged->type, PRODUCT_CAGED_BEAR);
    EXPECT_EQ(caged->getTask(), ENEMY_TASK_1);
    EXPECT_EQ(caged->getPosition(), enemy->getPosition());
    enemy->clicked();
    EXPECT_EQ(cProduct::liveProducts.size(), 1u);
}

TEST(EnemyCage, DecayStopsAtZeroWhereTheBarsLeaveTheEnemyAndABreakTimeOfZeroKeepsThem) {
    struct Case {
        const char* name;
        std::string brokeTime;
        Float afterOneSecond;
    };
    // Three clicks of 25, then one second.
    const Case cases[] = {
        {"4 s for a full cage: 25 a second", "4", 50},
        {"no decay", "0", 75},
        {"negative: no decay", "-1", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnemyWorld world;
        world.goods.shell.data(
            "Game/Characters/w0/Bear.xml",
            "<E Visible='1' Enable='1' Picture='e.png' size='40 40' HeightOffset='100' FallingSpeed='1000' "
            "Speed='40'><Battle Picture='b.png'/><Cage Picture='cage.png' ProgressMaxValue='100'><Upgrades><Up0 Picture='c0.png' "
            "ProgressMaxValue='100' BuildSpeed='25' BrokeTime='" +
                c.brokeTime + "' frame_size='50 50'/></Upgrades></Cage></E>");
        world.start();
        cEnemy* enemy = world.enemy();
        world.land(*enemy);
        for (int i = 0; i < 3; ++i) enemy->clicked();
        for (int i = 0; i < 20; ++i) world.frame({enemy});
        const Float expected = c.afterOneSecond;
        EXPECT_NEAR(enemy->getCage()->getValue(), expected, 1e-3f);
        EXPECT_NEAR(enemy->getSpeed(), 40 * (1 - expected / 100), 1e-3f);
        // Long after, a decaying cage stands at 0 and the enemy at full
        // speed, free: the bars of the cage that fell apart are not drawn
        // around it as it walks on. A cage that does not decay stays.
        for (int i = 0; i < 100; ++i) world.frame({enemy});
        EXPECT_GE(enemy->getCage()->getValue(), 0);
        if (c.brokeTime == "4") {
            EXPECT_FLOAT_EQ(enemy->getCage()->getValue(), 0);
            EXPECT_FLOAT_EQ(enemy->getSpeed(), 40);
            EXPECT_FALSE(enemy->getCage()->isOwnVisible()) << "the bars of a cage that fell apart";
            EXPECT_FALSE(enemy->isCageStarted());
            for (int i = 0; i < 100; ++i) world.frame({enemy});
            EXPECT_FALSE(enemy->getCage()->isOwnVisible()) << "the bars of a cage that fell apart, 10 s on";
            // The next click starts a new cage.
            enemy->clicked();
            EXPECT_TRUE(enemy->getCage()->isOwnVisible());
            EXPECT_FLOAT_EQ(enemy->getCage()->getValue(), 25);
        } else {
            EXPECT_TRUE(enemy->getCage()->isOwnVisible());
        }
    }
}

TEST(EnemyCage, TheUpgradeLevelPicksTheRecord) {
    struct Case {
        UInt upCage;
        Float maximum;
        Float width;
    };
    // "UpCage" above 3 takes the last record; the profile keeps its value.
    const Case cases[] = {{0, 100, 50}, {1, 80, 51}, {2, 60, 52}, {3, 40, 53}, {9, 40, 53}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upCage);
        EnemyWorld world;
        world.start();
        cProfile::setUInt(modeKey(u"UpCage"), c.upCage);
        cEnemy* enemy = world.enemy();
        EXPECT_FLOAT_EQ(enemy->getCage()->getMaxValue(), c.maximum);
        EXPECT_FLOAT_EQ(enemy->getCage()->getSize().x, c.width);
        EXPECT_EQ(cProfile::getUInt(modeKey(u"UpCage")), c.upCage);
        // Clicks until caught: ceil(maximum / 25).
        world.land(*enemy);
        int clicks = 0;
        while (!enemy->isGone() && clicks < 10) {
            enemy->clicked();
            ++clicks;
        }
        EXPECT_EQ(clicks, static_cast<int>(std::ceil(c.maximum / 25)));
        // The caged good shows the cage look of the (clamped) level.
        auto* caged = dynamic_cast<cCagedEnemy*>(*cProduct::liveProducts.begin());
        ASSERT_NE(caged, nullptr);
        EXPECT_EQ(caged->getCageLevel(), static_cast<eCage>(std::min<UInt>(c.upCage, 3)));
    }
    // The story game has its own level.
    EnemyWorld world;
    world.start();
    cProfile::setUInt(modeKey(u"UpCage"), 2);
    isStoryMode = true;
    EXPECT_FLOAT_EQ(world.enemy()->getCage()->getMaxValue(), 100);
    isStoryMode = false;
}

TEST(EnemyCage, RecordFaultsAreIgnored) {
    struct Case {
        const char* name;
        std::string records;
        Float maximum;
        Float width;
    };
    const Case cases[] = {
        // A record with the element's own look keeps the element's maximum.
        {"same look", "<Up0 Picture='cage.png' ProgressMaxValue='70' frame_size='60 60'/>", 90, 40},
        {"maximum 0", "<Up0 Picture='c0.png' ProgressMaxValue='0' frame_size='60 60'/>", 90, 40},
        {"no record", "<Up1 Picture='c1.png' ProgressMaxValue='70' frame_size='60 60'/>", 90, 40},
        {"fifth record",
         "<Up0 Picture='c0.png' ProgressMaxValue='70' frame_size='60 60'/><Up1/><Up2/><Up3/>"
         "<Up4 Picture='c4.png' ProgressMaxValue='30'/>",
         70, 60},
    };
    qvtest::GoodsWorld world;
    world.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cCage fresh(nullptr);
        fresh.loadXML(qvtest::parseXML("<Cage Picture='cage.png' size='40 40' ProgressMaxValue='90'><Upgrades>" +
                                       c.records + "</Upgrades></Cage>")
                          .get());
        EXPECT_FLOAT_EQ(fresh.getMaxValue(), c.maximum);
        EXPECT_FLOAT_EQ(fresh.getSize().x, c.width);
    }
    // Half the maximum shows half the animation.
    cCage half(nullptr);
    half.loadXML(qvtest::parseXML("<Cage Picture='cage.png' size='40 40' frames_count='4' anim_columns='4' "
                                  "anim_length='2' ProgressMaxValue='100'/>")
                     .get());
    half.setValue(50);
    EXPECT_NEAR(half.getAnimPosition(), 1.0f, 1e-4f);
}

// An object of the enemy-destroying registry that a test places.
class Target : public cStorage<cEnemyDestroying, 0> {
public:
    explicit Target(Bool _reach = true) : reach(_reach) {}
    Bool isEnemyCatch(const cEnemy* _enemy) override { return reach && !isDestroyedByEnemy() && _enemy; }
    void onEnemyComing(const cEnemy* const _enemy) override {
        static_cast<void>(_enemy);
        ++comings;
    }
    Bool reach;
    int comings = 0;
};

TEST(EnemyPasses, TheLimitTheReloadTimeAndOneDestructionPerObject) {
    struct Case {
        const char* name;
        std::string record;
        std::string reload;
        int frames;
        int destroyed;
    };
    const Case cases[] = {
        {"at the limit", "EnemyKillingNum='0'", "0", 5, 0},
        {"one below: the whole pass", "EnemyKillingNum='1'", "0", 5, 3},
        {"no limit, reload 0: the first frame", "", "0", 1, 3},
        {"reload 10: nothing yet", "", "10", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnemyWorld world("ReloadTime='" + c.reload + "'", "0", c.record);
        world.start();
        cEnemy* enemy = world.enemy();
        world.land(*enemy);
        Target targets[3];
        Target far(false);
        for (int i = 0; i < c.frames; ++i) world.frame({enemy});
        int destroyed = 0;
        for (const Target& t : targets) destroyed += t.isDestroyedByEnemy() ? 1 : 0;
        EXPECT_EQ(destroyed, c.destroyed);
        EXPECT_EQ(enemy->getDestroyedCount(), static_cast<UInt>(c.destroyed));
        EXPECT_FALSE(far.isDestroyedByEnemy());
    }
    // Two enemies, one object, one frame: destroyed once, one loss.
    EnemyWorld world("ReloadTime='0'", "0");
    cLevel& level = world.start();
    cEnemy* a = world.enemy();
    cEnemy* b = world.enemy();
    world.land(*a);
    world.land(*b);
    const Int lost = level.getObjectsLost();
    Target target;
    world.frame({a, b});
    EXPECT_EQ(a->getDestroyedCount() + b->getDestroyedCount(), 1u);
    EXPECT_EQ(level.getObjectsLost(), lost + 1);
}

TEST(EnemyPasses, AnnouncementOnceAndTheGiantsCounts) {
    EnemyWorld world;
    world.goods.shell.data("Game/Products/CagedGromGiant.xml", cagedXml());
    cLevel& level = world.start();
    Target target(false);
    cEnemy* bear = world.enemy();
    world.frame({bear});
    world.frame({bear});
    EXPECT_EQ(target.comings, 1);
    world.land(*bear);
    for (int i = 0; i < 4; ++i) bear->clicked();
    EXPECT_EQ(level.getGiantsLanded(), 0);
    EXPECT_EQ(level.getGiantsCaught(), 0);
    cEnemy* giant = world.enemy(Vector2(300, 300), ENEMY_GROM_GIANT);
    world.land(*giant);
    EXPECT_EQ(level.getGiantsLanded(), 1);
    for (int i = 0; i < 4; ++i) giant->clicked();
    EXPECT_EQ(level.getGiantsCaught(), 1);
}

TEST(EnemyDrop, FortyFiveLeavesNothingElseTheProduct) {
    struct Case {
        const char* drop;
        std::size_t goods;  // the caged enemy included
    };
    const Case cases[] = {{"45", 1}, {"7", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        EnemyWorld world(std::string("Drop='") + c.drop + "'");
        world.start();
        cEnemy* enemy = world.enemy();
        world.land(*enemy);
        for (int i = 0; i < 4; ++i) enemy->clicked();
        EXPECT_EQ(cProduct::liveProducts.size(), c.goods);
        bool fish = false;
        for (cProduct* product : cProduct::liveProducts) fish |= product->type == PRODUCT_FISH;
        EXPECT_EQ(fish, c.goods == 2);
    }
}

// A caged bear lying at (300, 300), made as the catch makes it.
cCagedEnemy* cagedBear(eCage _level = CAGE_0) {
    auto* caged = new cCagedEnemy(nullptr, PRODUCT_CAGED_BEAR, _level, ENEMY_TASK_2);
    caged->setPosition(Vector2(300, 300));
    return caged;
}

// Each sound left out of its file: the moment it would sound plays nothing
// and opens no channel. The enemy itself is mute (no scream) in every case.
TEST(EnemySounds, AnAbsentSoundPlaysNothingAndOpensNoChannel) {
    auto without = [](std::string _text, const std::string& _key) {
        const size_t at = _text.find(_key + "='Sounds/beep.wav'");
        EXPECT_NE(at, std::string::npos) << _key;
        if (at != std::string::npos) _text.erase(at, _key.size() + std::string("='Sounds/beep.wav'").size());
        return _text;
    };
    using Act = std::function<const void*(EnemyWorld&, cLevel&)>;
    const auto silence = [](EnemyWorld& _world) { _world.goods.shell.inst.sound->clearCalls(); };
    const struct {
        const char* name;
        std::string file;
        std::string text;
        Act act;  // what would sound; gives the channel it would open
    } cases[] = {
        {"scream", "Game/Characters/w0/Bear.xml", qvtest::enemyXml(""),
         [&](EnemyWorld& _world, cLevel&) -> const void* {
             silence(_world);
             cEnemy* quiet = _world.enemy();
             EXPECT_EQ(cEnemy::screamCount, 0u);
             EXPECT_TRUE(cEnemy::fallingQueue.empty());
             return quiet->getScreamChannel();
         }},
        {"boom", "Game.xml", gameXml(without(LEVEL_ROOT, "EnemyBoomSound")),
         [&](EnemyWorld& _world, cLevel&) -> const void* {
             cEnemy* enemy = _world.enemy();
             silence(_world);
             _world.land(*enemy);
             return nullptr;
         }},
        {"running", "Game.xml", gameXml(without(LEVEL_ROOT, "RunningSound")),
         [&](EnemyWorld& _world, cLevel&) -> const void* {
             cCagedEnemy* caged = cagedBear();
             for (int i = 0; i < 200 && !caged->getBreakChannel(); ++i) _world.frame({caged});
             EXPECT_NE(caged->getBreakChannel(), nullptr);
             silence(_world);
             for (int i = 0; i < 200 && !cScavenger::isQueued(caged); ++i) _world.frame({caged});
             EXPECT_TRUE(cScavenger::isQueued(caged));
             return nullptr;
         }},
        {"break", "Game/Products/CagedBear.xml", without(cagedXml(), "BrokeCageSound"),
         [&](EnemyWorld& _world, cLevel&) -> const void* {
             cCagedEnemy* caged = cagedBear();
             silence(_world);
             // Past the warning (4 s), short of the break-out (6 s).
             for (int i = 0; i < 100; ++i) _world.frame({caged});
             EXPECT_FALSE(cScavenger::isQueued(caged));
             return caged->getBreakChannel();
         }},
        {"bark", "Game/Characters/w0/Dog.xml",
         "<D Visible='1' Enable='1' Picture='dog.png' size='30 30' HeightOffset='50' FallingSpeed='1000' "
         "Speed='100' ReloadTime='3'/>",
         [&](EnemyWorld& _world, cLevel& _level) -> const void* {
             cEnemy* enemy = _world.enemy();
             _world.land(*enemy);
             cDog* dog = _world.dog(Vector2(500, 300));
             dog->setReloadTimer(10);
             silence(_world);
             _level.processDogs();
             EXPECT_EQ(dog->getTarget(), enemy);
             return dog->getBarkChannel();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnemyWorld world("");
        world.goods.shell.data(c.file, c.text);
        cLevel& level = world.start();
        EXPECT_EQ(c.act(world, level), nullptr);
        EXPECT_EQ(world.goods.shell.inst.sound->count("samplePlayEx"), 0u);
        cScavenger::freeAll();
    }
}

TEST(CagedEnemy, WarningBreakOutAndFrozenAge) {
    EnemyWorld world;
    world.start();
    cCagedEnemy* caged = cagedBear();
    // The bubble draws the bars: the cage's own picture waits unseen.
    EXPECT_FALSE(caged->getCagePicture()->isOwnVisible());
    EXPECT_FALSE(caged->isEnemyCatch(nullptr));
    // A 6 s lifespan with a warning 2 s before its end (50 ms frames).
    for (int i = 0; i < 79; ++i) world.frame({caged});
    EXPECT_EQ(caged->getBreakChannel(), nullptr);
    world.frame({caged});
    world.frame({caged});
    EXPECT_NE(caged->getBreakChannel(), nullptr);
    // Disabled in the warning: the sound stops and starts again from the
    // beginning.
    caged->disabled();
    EXPECT_EQ(caged->getBreakChannel(), nullptr);
    world.frame({caged});
    EXPECT_NE(caged->getBreakChannel(), nullptr);
    // Hidden: the age stands still.
    caged->hide();
    const Float age = caged->getAge();
    world.frame({caged});
    EXPECT_FLOAT_EQ(caged->getAge(), age);
    caged->show();
    const std::size_t effects = cRegistry<cBrokeCageEffect>::storage.size();
    for (int i = 0; i < 200 && !cScavenger::isQueued(caged); ++i) world.frame({caged});
    EXPECT_TRUE(cScavenger::isQueued(caged));
    EXPECT_GT(caged->getAge(), 6.0f);
    EXPECT_LT(caged->getAge(), 6.0f + 0.051f);
    EXPECT_EQ(cRegistry<cBrokeCageEffect>::storage.size(), effects + 1);
}

TEST(CagedEnemy, ClicksAndTheDepot) {
    EnemyWorld world;
    cLevel& level = world.start();
    cDepot& depot = *cDepot::getInstance();
    cCagedEnemy* caged = cagedBear();
    // The catching click does not harvest.
    caged->clicked();
    EXPECT_FALSE(cScavenger::isQueued(caged));
    world.frame({caged});
    caged->clicked();
    EXPECT_TRUE(cScavenger::isQueued(caged));
    EXPECT_EQ(depot.counts[PRODUCT_CAGED_BEAR], 1u);
    EXPECT_EQ(level.goalCounter(PRODUCT_CAGED_BEAR), 1);
    // A full depot leaves it lying.
    depot.addProduct(PRODUCT_WOOL, 99);
    cCagedEnemy* second = cagedBear();
    world.frame({second});
    second->clicked();
    EXPECT_FALSE(cScavenger::isQueued(second));
    EXPECT_EQ(depot.counts[PRODUCT_CAGED_BEAR], 1u);
}

TEST(CagedEnemy, TheCageLevelPicksItsLookAndAMissingOneFails) {
    EnemyWorld world;
    world.goods.shell.data("Game/Products/CagedBear.xml", cagedXml({0, 3}));
    world.start();
    EXPECT_EQ(cagedBear(CAGE_3)->getCageLevel(), CAGE_3);
    clearErrorTrace();
    EXPECT_ANY_THROW(cagedBear(CAGE_2));
    EXPECT_NE(errorTrace().find("CagedEnemy cage break loading error."), std::string::npos);
    clearErrorTrace();
}

TEST(Dogs, TheNearestFreeDogWithinReachIsSent) {
    struct Case {
        const char* name;
        Vector2 first;
        Vector2 second;
        int sent;  // 0 none, 1 first, 2 second
    };
    // The enemy stands at (300, 300).
    const Case cases[] = {
        {"nearer second", {400, 300}, {350, 300}, 2},
        {"equal: the earlier made", {350, 300}, {250, 300}, -1},
        {"both beyond reach", {617, 300}, {300, 620}, 0},
        {"just inside reach", {617, 300}, {300, 616}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnemyWorld world;
        cLevel& level = world.start();
        cDog* dogs[2] = {world.dog(c.first), world.dog(c.second)};
        for (cDog* dog : dogs) dog->setReloadTimer(10);
        cEnemy* enemy = world.enemy();
        // Never to a shadow or a falling enemy.
        level.processDogs();
        EXPECT_EQ(enemy->getChasingDog(), nullptr);
        world.land(*enemy);
        for (cDog* dog : dogs) dog->setReloadTimer(10);
        level.processDogs();
        if (c.sent == 0) {
            EXPECT_EQ(enemy->getChasingDog(), nullptr);
            // Free dogs that found nothing wait their reload time again.
            for (cDog* dog : dogs) EXPECT_FLOAT_EQ(dog->getReloadTimer(), 0);
        } else if (c.sent > 0) {
            EXPECT_EQ(enemy->getChasingDog(), dogs[c.sent - 1]);
            EXPECT_EQ(dogs[c.sent - 1]->getTarget(), enemy);
        } else {
            EXPECT_EQ(enemy->getChasingDog(), dogs[0]);
        }
    }
}

TEST(Dogs, ReloadTimeMakesADogFreeAgain) {
    EnemyWorld world;
    cLevel& level = world.start();
    cDog* dog = world.dog(Vector2(300, 300));
    EXPECT_FALSE(dog->isFree());
    // 3 s reload at 50 ms frames: free in the 61st frame.
    int frames = 0;
    while (!dog->isFree() && frames < 200) {
        world.frame({dog});
        ++frames;
    }
    EXPECT_NEAR(frames, 61, 1);
    level.processDogs();
    EXPECT_FALSE(dog->isFree());
}

TEST(Dogs, AChaseEndsInABattleOrTheDogGivesUp) {
    EnemyWorld world("CollisionRadius='30' Drop='7'");
    cLevel& level = world.start();
    cEnemy* enemy = world.enemy();
    world.land(*enemy);
    enemy->setTask(nullptr);
    cDog* dog = world.dog(Vector2(500, 300));
    dog->setReloadTimer(10);
    level.processDogs();
    ASSERT_EQ(dog->getTarget(), enemy);
    EXPECT_NE(dog->getBarkChannel(), nullptr);
    // Disabled, the bark pauses; enabled, it plays again.
    dog->disabled();
    EXPECT_TRUE(dog->getBarkChannel()->isPaused());
    dog->enabled();
    EXPECT_FALSE(dog->getBarkChannel()->isPaused());
    for (int i = 0; i < 100 && !cScavenger::isQueued(dog); ++i) world.frame({dog});
    EXPECT_TRUE(cScavenger::isQueued(dog));
    EXPECT_TRUE(cScavenger::isQueued(enemy));
    EXPECT_TRUE(enemy->isInCollisionRadius(dog->getPosition()));
    EXPECT_EQ(cProduct::liveProducts.size(), 1u);
    EXPECT_EQ((*cProduct::liveProducts.begin())->type, PRODUCT_FISH);
    cScavenger::freeAll();

    // Caught first: the bark stops and the dog wanders again.
    cEnemy* second = world.enemy();
    world.land(*second);
    cDog* chaser = world.dog(Vector2(600, 300));
    chaser->setReloadTimer(10);
    level.processDogs();
    ASSERT_EQ(chaser->getTarget(), second);
    for (int i = 0; i < 4; ++i) second->clicked();
    EXPECT_EQ(chaser->getTarget(), nullptr);
    EXPECT_EQ(chaser->getBarkChannel(), nullptr);
    world.frame({chaser});
    EXPECT_FALSE(cScavenger::isQueued(chaser));
    EXPECT_NE(chaser->getTask(), nullptr);
}

TEST(Dogs, ADogDeletedMidChaseFreesItsEnemyForAnother) {
    EnemyWorld world;
    cLevel& level = world.start();
    cEnemy* enemy = world.enemy();
    world.land(*enemy);
    cDog* first = world.dog(Vector2(500, 300));
    first->setReloadTimer(10);
    level.processDogs();
    ASSERT_EQ(enemy->getChasingDog(), first);
    delete first;
    EXPECT_EQ(enemy->getChasingDog(), nullptr);
    cDog* second = world.dog(Vector2(550, 300));
    second->setReloadTimer(10);
    level.processDogs();
    EXPECT_EQ(enemy->getChasingDog(), second);
    // And an enemy deleted mid-chase calls its dog off.
    delete enemy;
    EXPECT_EQ(second->getTarget(), nullptr);
}

TEST(LevelEnemies, TheScheduleTheTaskAndTheFallPositions) {
    {
        EnemyWorld world("", "2", "", "<P position='321 222'/>");
        cLevel& level = world.start();
        // An empty schedule: a random task; the one fall position.
        level.createEnemy(1);
        ASSERT_EQ(cRegistry<cEnemy>::storage.size(), 1u);
        cEnemy* enemy = *cRegistry<cEnemy>::storage.begin();
        EXPECT_EQ(enemy->getPosition(), Vector2(321, 222));
        EXPECT_TRUE(level.isEnemyFallen());
        EXPECT_EQ(level.getEnemiesCreated(), 1);
        level.fallEnemy(ENEMY_TASK_2, 0);
        EXPECT_EQ(level.getEnemiesCreated(), 1);
        EXPECT_EQ(cRegistry<cEnemy>::storage.size(), 2u);
        // Random tasks are the three tasks, and more than one of them.
        for (int i = 0; i < 20; ++i) level.createEnemy(0);
        std::set<Int> tasks;
        for (const cEnemy* made : cRegistry<cEnemy>::storage) tasks.insert(made->getTask());
        EXPECT_GE(tasks.size(), 2u);
        EXPECT_GE(*tasks.begin(), ENEMY_TASK_0);
        EXPECT_LE(*tasks.rbegin(), ENEMY_TASK_2);
    }
    // No fall positions: the level load fails with the text.
    EnemyWorld none("", "2", "", "");
    cLevel& empty = none.start();
    clearErrorTrace();
    EXPECT_ANY_THROW(empty.fallEnemy(ENEMY_TASK_0, 0));
    EXPECT_NE(errorTrace().find("CAN'T LOAD ENEMY POSITIONS"), std::string::npos);
    clearErrorTrace();
    EXPECT_ANY_THROW(empty.load());
    clearErrorTrace();
    EXPECT_TRUE(cRegistry<cEnemy>::storage.empty());
}

TEST(LevelEnemies, ScheduledEnemiesComeAShadowTimeEarlyOnePerFrame) {
    EnemyWorld world("", "5", "", "<P position='300 300'/>",
                     "<EnemyTimes><Enemy Time='60' Task='2'/><Enemy Time='60.5' Task='0'/></EnemyTimes>");
    cLevel& level = world.start();
    level.loadNew();
    ASSERT_EQ(level.getEnemySchedule().size(), 2u);
    level.setLevelTime(54.9f);
    level.processEnemies(0);
    EXPECT_TRUE(cRegistry<cEnemy>::storage.empty());
    // Both due at 55.5: one per frame, each with its own task.
    level.setLevelTime(55.5f);
    std::vector<eEnemy> tasks;
    for (int i = 0; i < 3; ++i) {
        const auto before = cRegistry<cEnemy>::storage;
        level.processEnemies(0);
        for (cEnemy* enemy : cRegistry<cEnemy>::storage)
            if (!before.count(enemy)) tasks.push_back(enemy->getTask());
    }
    EXPECT_EQ(tasks, (std::vector<eEnemy>{ENEMY_TASK_2, ENEMY_TASK_0}));
    EXPECT_TRUE(level.getEnemySchedule().empty());
    EXPECT_EQ(level.getEnemiesCreated(), 2);
}

TEST(LevelEnemies, GoalsThatNeedEnemiesGetOneEvery30Seconds) {
    struct Case {
        int goal;
        int enemies;
    };
    const Case cases[] = {{20, 1}, {40, 1}, {49, 1}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goal);
        EnemyWorld world("", "5", "", "<P position='300 300'/>",
                         "<Goals><Goal Type='" + std::to_string(c.goal) + "' Val='1'/></Goals>");
        cLevel& level = world.start();
        // Money enough: nobody is stuck.
        cStatusPanel::getInstance()->changeMoney(1000);
        cLevel::resetEnemyStatics();
        level.processEnemies(30.0f);
        EXPECT_TRUE(cRegistry<cEnemy>::storage.empty());
        level.processEnemies(0.01f);
        EXPECT_EQ(cRegistry<cEnemy>::storage.size(), static_cast<std::size_t>(c.enemies));
        cLevel::resetEnemyStatics();
    }
}

// The stuck player: money, goods in the depot and on the field all below the
// sale price of a Boar (button 0 costs 100 at PetSellCoeff 0.5: 50), and
// nothing alive, travelling or working.
TEST(LevelEnemies, AStuckPlayerGetsAnEnemyWithinThreeSeconds) {
    struct Case {
        const char* name;
        std::function<void(cLevel&)> setup;
        bool enemy;
    };
    auto money = [](ULong _money) { return [_money](cLevel&) { cStatusPanel::getInstance()->changeMoney(_money); }; };
    auto fishWorth = [](UInt _price) { cProduct::productsInfo[PRODUCT_FISH].SaleCost = _price; };
    const Case cases[] = {
        {"nothing at all", [](cLevel&) {}, true},
        {"money one below the price", money(49), true},
        {"money at the price", money(50), false},
        {"a production animal", [](cLevel& _level) { _level.createPet(PET_BOAR)->setOnGround(); }, false},
        {"an enemy", [](cLevel& _level) { new cEnemy(&_level, ENEMY_BEAR, ENEMY_TASK_0); }, false},
        {"a car trip", [](cLevel&) { cCarMinimap::getInstance()->addHorse(10, 0); }, false},
        {"an airplane trip", [](cLevel&) { cAirMinimap::getInstance()->addHorse(sHorseData()); }, false},
        {"a house at work",
         [](cLevel&) {
             cProductionHouse* house = cProductionHouse::create(HOUSE_MELT);
             house->setProductionCount(1);
             house->startWorking();
         },
         false},
        {"an idle house", [](cLevel&) { cProductionHouse::create(HOUSE_MELT); }, true},
        {"depot goods worth the price",
         [&](cLevel&) {
             fishWorth(25);
             cDepot::getInstance()->addProduct(PRODUCT_FISH, 2);
         },
         false},
        {"depot and field goods worth less",
         [&](cLevel&) {
             fishWorth(16);
             cDepot::getInstance()->addProduct(PRODUCT_FISH, 2);
             new cProduct(PRODUCT_FISH, true);
         },
         true},
        {"depot and field goods worth the price",
         [&](cLevel&) {
             fishWorth(25);
             cDepot::getInstance()->addProduct(PRODUCT_FISH, 1);
             new cProduct(PRODUCT_FISH, true);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::ProductionWorld world;
        world.shell.data("Game/Characters/w0/Boar.xml",
                         "<Boar Visible='1' Enable='1' Picture='boar.png' size='40 40' HeightOffset='100' "
                         "FallingTime='0.5' FinalHeightOffset='6' Speed='20'/>");
        world.start();
        cLevel& level = world.build();
        ASSERT_EQ(cStatusPanel::getInstance()->getPetSellCost(PET_BOAR), 50u);
        cStatusPanel::getInstance()->changeMoney(0);
        c.setup(level);
        cLevel::resetEnemyStatics();
        const std::size_t before = cRegistry<cEnemy>::storage.size();
        level.processStuckPlayer(2.5f);
        EXPECT_EQ(cRegistry<cEnemy>::storage.size(), before);
        level.processStuckPlayer(0.5f);
        EXPECT_EQ(cRegistry<cEnemy>::storage.size(), before + (c.enemy ? 1 : 0));
        EXPECT_EQ(level.getEnemiesCreated(), c.enemy ? 1 : 0);
        // The check starts over after every look.
        EXPECT_FLOAT_EQ(cLevel::processStatics().moneyCheckTimer, 0);
        cLevel::resetEnemyStatics();
    }
}

TEST(LevelEnemies, TheStuckCheckKeepsItsTimerAcrossLevelsAndTheScheduledTask) {
    EnemyWorld world("", "5", "", "<P position='300 300'/>", "<EnemyTimes><Enemy Time='60' Task='2'/></EnemyTimes>");
    world.start();
    cLevel::resetEnemyStatics();
    // Two seconds on a first level...
    world.goods.level->processStuckPlayer(2.0f);
    world.goods.level.reset();
    // ...and one on the next: the enemy comes.
    cLevel& level = world.goods.build();
    level.loadNew();
    cStatusPanel::getInstance()->changeMoney(0);
    level.processEnemies(1.0f);
    ASSERT_EQ(cRegistry<cEnemy>::storage.size(), 1u);
    // It takes the schedule's first task and leaves the entry for its time.
    EXPECT_EQ((*cRegistry<cEnemy>::storage.begin())->getTask(), ENEMY_TASK_2);
    EXPECT_EQ(level.getEnemySchedule().size(), 1u);
    // With that enemy alive nobody is stuck.
    level.processEnemies(3.0f);
    EXPECT_EQ(cRegistry<cEnemy>::storage.size(), 1u);
    cLevel::resetEnemyStatics();
}

// The tutorial's tips at enemies, caged enemies and dogs.
struct TipWorld : EnemyWorld {
    TipWorld() {
        goods.shell.data(cTutorial::BLOCKING_LAYOUT,
                         "<BlockingTip BodyOffset='10 10'><Panel Visible='1' Enable='1' size='200 100'/>"
                         "<OkButton Visible='1' Enable='1' size='60 20'/></BlockingTip>");
        goods.shell.data(cFlyingTip::LAYOUT,
                         "<FlyingTip BodyOffset='0 0'><Panel Visible='1' Enable='1' size='100 40'/></FlyingTip>");
    }
    cLevel& startWithTutorial() {
        cLevel& level = start();
        level.show();
        level.enable();
        tutorial = std::make_unique<cTutorial>(nullptr);
        return level;
    }
    ~TipWorld() {
        tutorial.reset();
        cScavenger::freeAll();
    }
    std::unique_ptr<cTutorial> tutorial;
};

TEST(EnemyTips, TheBearTipThenTheCatchTipAtALandedEnemy) {
    TipWorld world;
    cLevel& level = world.startWithTutorial();
    cTutorial& tutorial = *world.tutorial;
    cEnemy* enemy = world.enemy();
    // Nothing while it falls.
    world.frame({enemy});
    EXPECT_EQ(tutorial.getActiveTip(), nullptr);
    world.land(*enemy);
    world.frame({enemy});
    ASSERT_NE(tutorial.getActiveTip(), nullptr);
    EXPECT_EQ(tutorial.getActiveTipId(), Tip_Bear);
    qvtest::standTip();
    EXPECT_EQ(tutorial.getBlockedView(), &level);
    tutorial.clear();
    // Once the bear tip was shown: the catch tip flies at the enemy.
    world.frame({enemy});
    ASSERT_NE(tutorial.getActiveTip(), nullptr);
    EXPECT_EQ(tutorial.getActiveTipId(), Tip_CatchEnemy);
    EXPECT_EQ(tutorial.getActiveTip()->getParent(), enemy);
    // The tip goes with the enemy; the tutorial keeps no pointer to it.
    delete enemy;
    EXPECT_EQ(tutorial.getActiveTip(), nullptr);
    // Both shown: a later enemy shows nothing.
    cEnemy* second = world.enemy();
    world.land(*second);
    world.frame({second});
    EXPECT_EQ(tutorial.getActiveTip(), nullptr);
}

// The catch tip walks with its intruder. Where the walk brings it over a plot
// (and the price sign across the plot's middle), it opens again on a side
// clear of the plot; clear of every plot, it stays where it stands.
TEST(EnemyTips, TheCatchTipOpensAgainClearOfAPlotItWalksOver) {
    TipWorld world;
    qvtest::sHouseParts parts;
    parts.plotKeys += " Picture_shadow='s.png' texture_disabled_shadow='sd.png'";
    world.goods.shell.data(std::string("Game/Houses/w0/") + getProdHouseName(HOUSE_SMITH) + "House.xml",
                           qvtest::productionHouseXml(parts));
    cLevel& level = world.startWithTutorial();
    cTutorial& tutorial = *world.tutorial;
    tutorial.complete(Tip_Bear);
    cEnemy* enemy = world.enemy(Vector2(400, 300));
    world.land(*enemy);
    world.frame({enemy});
    ASSERT_EQ(tutorial.getActiveTipId(), Tip_CatchEnemy);
    auto* tip = dynamic_cast<cFlyingTip*>(tutorial.getActiveTip());
    ASSERT_NE(tip, nullptr);
    qvtest::standTip();
    auto tipRect = [&] {
        const Vector2 half = tip->getSize() / 2;
        return Rect(tip->getPosition().x - half.x, tip->getPosition().y - half.y, tip->getPosition().x + half.x,
                    tip->getPosition().y + half.y);
    };
    auto overPlot = [&](cHousePlace& _plot) {
        const iGraphics::sSprite& sprite = _plot.getSprite();
        const Rect t = tipRect();
        const Float w = std::min(t.x2, std::max(sprite.m_topRight.x, sprite.m_bottomRight.x)) -
                        std::max(t.x1, std::min(sprite.m_topLeft.x, sprite.m_bottomLeft.x));
        const Float h = std::min(t.y2, std::max(sprite.m_bottomLeft.y, sprite.m_bottomRight.y)) -
                        std::max(t.y1, std::min(sprite.m_topLeft.y, sprite.m_topRight.y));
        return w > 0 && h > 0 ? w * h : 0.0f;
    };
    // A plot far from the tip: it stands where it stood.
    cHousePlace* plot = level.createHousePlace(HOUSE_SMITH, 0, false, false);
    plot->setGrass(false);
    plot->setPosition(Vector2(700, 550));
    const Vector2 before = tip->getPosition();
    tutorial.process();
    EXPECT_EQ(tip->getPosition(), before);
    // The walk brings the tip over the plot (its picture's middle to the
    // tip's: the plot stands over its position by its height).
    const iGraphics::sSprite& far = plot->getSprite();
    const Vector2 drawnMiddle((far.m_topLeft.x + far.m_bottomRight.x) / 2, (far.m_topLeft.y + far.m_bottomRight.y) / 2);
    plot->setPosition(plot->getPosition() + (tip->getPosition() - drawnMiddle));
    ASSERT_GT(overPlot(*plot), 0.0f);
    tutorial.process();
    ASSERT_EQ(tutorial.getActiveTip(), tip);
    EXPECT_EQ(overPlot(*plot), 0.0f) << "the catch tip stands over the plot its intruder walks by";
}

TEST(EnemyTips, TheCagedTipFliesAtTheCagedEnemyAndAClickHidesIt) {
    TipWorld world;
    world.startWithTutorial();
    cTutorial& tutorial = *world.tutorial;
    // A hidden caged enemy shows no tip.
    cCagedEnemy* caged = cagedBear();
    caged->hide();
    world.frame({caged});
    EXPECT_EQ(tutorial.getActiveTip(), nullptr);
    caged->show();
    world.frame({caged});
    ASSERT_NE(tutorial.getActiveTip(), nullptr);
    EXPECT_EQ(tutorial.getActiveTipId(), Tip_CagedEnemy);
    EXPECT_EQ(tutorial.getActiveTip()->getParent(), caged);
    iTip* tip = tutorial.getActiveTip();
    caged->clicked();
    EXPECT_TRUE(cScavenger::isQueued(caged));
    EXPECT_EQ(tip->getFadeDirection(), -1.0f);
    // The tip goes with the caged enemy; the tutorial keeps no pointer to it.
    cScavenger::freeAll();
    EXPECT_EQ(tutorial.getActiveTip(), nullptr);
}

TEST(EnemyTips, TheDogTipOnceTheDogStandsOnTheField) {
    TipWorld world;
    cLevel& level = world.startWithTutorial();
    cTutorial& tutorial = *world.tutorial;
    auto* dog = static_cast<cDog*>(level.createPet(PET_DOG));
    dog->setPosition(Vector2(300, 300));
    world.frame({dog});
    EXPECT_EQ(tutorial.getActiveTip(), nullptr);
    for (int i = 0; i < 100 && !dog->isOnGround(); ++i) world.frame({dog});
    ASSERT_TRUE(dog->isOnGround());
    world.frame({dog});
    ASSERT_NE(tutorial.getActiveTip(), nullptr);
    EXPECT_EQ(tutorial.getActiveTipId(), Tip_Dog);
    qvtest::standTip();
    EXPECT_EQ(tutorial.getBlockedView(), &level);
}

// A bought dog: the shop makes it through the level's animal factory with the
// dog level of the mode, it falls in at its place, and once it has stood its
// reload time the level sends it after a landed enemy.
TEST(Dogs, ABoughtDogFallsInAndIsSentAfterAnEnemy) {
    struct Case {
        bool story;
        UInt upDog;
    };
    const Case cases[] = {{false, 0}, {false, 1}, {false, 2}, {false, 3}, {true, 2}, {false, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.upDog) + (c.story ? " story" : ""));
        EnemyWorld world("CollisionRadius='30' Drop='7'", "0");
        cLevel& level = world.start();
        isStoryMode = c.story;
        cProfile::setUInt(modeKey(u"UpDog"), c.upDog);
        auto* dog = dynamic_cast<cDog*>(level.createPet(PET_DOG));
        ASSERT_NE(dog, nullptr);
        // The level bought in the mode; the profile keeps a damaged value.
        EXPECT_EQ(dog->getLevel(), c.upDog);
        EXPECT_EQ(cProfile::getUInt(modeKey(u"UpDog")), c.upDog);
        dog->setPosition(Vector2(500, 300));
        for (int i = 0; i < 100 && !dog->isOnGround(); ++i) world.frame({dog});
        ASSERT_TRUE(dog->isOnGround());
        cEnemy* enemy = world.enemy();
        world.land(*enemy);
        enemy->setTask(nullptr);
        // Not free before its reload time has run.
        level.processDogs();
        EXPECT_EQ(enemy->getChasingDog(), nullptr);
        for (int i = 0; i < 100 && !dog->isFree(); ++i) world.frame({dog});
        ASSERT_TRUE(dog->isFree());
        // Within reach wherever its wander took it.
        dog->setPosition(Vector2(450, 300));
        level.processDogs();
        ASSERT_EQ(enemy->getChasingDog(), dog);
        for (int i = 0; i < 200 && !cScavenger::isQueued(dog); ++i) world.frame({dog});
        EXPECT_TRUE(cScavenger::isQueued(dog));
        EXPECT_TRUE(cScavenger::isQueued(enemy));
        cScavenger::freeAll();
        EXPECT_TRUE(cRegistry<cDog>::storage.empty());
        EXPECT_TRUE(cRegistry<cEnemy>::storage.empty());
        isStoryMode = false;
    }
}

}  // namespace
