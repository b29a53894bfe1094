// The animal template: building and loading, the fall with its delay, speed,
// landing dust and sound, the two falling counts, the direction looks and
// the walk, and the wandering over the level's moving zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Game/effects/DustEffect.h"
#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/LevelFixtures.h"
#include "Game/animals/Pet.h"
#include "Game/hud/StatusPanel.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "platform/sound/SoundLibrary.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "support/UiSupport.h"
#include "system/Profile.h"
#include "tests/Game/EffectTestSupport.h"

using namespace Engine;

namespace {

typedef cPet<cPicture> ANIMAL;
typedef cPet<cAnimButton> ENEMY;

// 1/8 s: exact in binary.
constexpr Float DT = 0.125f;

// One child of "States".
std::string stateXml(const std::string& _picture, const std::string& _frameSize, const std::string& _offset) {
    std::string s = "<S Picture='";
    s.append(_picture).append("' frame_size='").append(_frameSize).append("' offset='").append(_offset);
    return s.append("'/>");
}

// Zone of the test level: x 100..699, y 200..549, its corners cut.
const char* const ZONE =
    "<MovingZone OutsideRect='100 200 700 550' CutTopLeft='150 250' CutTopRight='650 250' "
    "CutBottomRight='650 500' CutBottomLeft='150 500'/>";

// A level with a moving zone, pet dust, two landing sounds and an effect
// file, on the engine with the null sound and particle libraries.
struct PetWorld {
    PetWorld() : particles(std::make_shared<platform::cParticleCallLog>()) {
        setPyroLibrary(&particles);
        qvtest::writeCatalogues(shell, qvtest::catalogueXml(qvtest::levelXml("GoldTime='100'")));
        shell.data(
            "Game.xml",
            std::string("<Game><w0>") + ZONE +
                "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' "
                "CutBottomRight='680 530' CutBottomLeft='120 530'/><StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame>"
                "</w0></Game>");
        shell.data("Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>");
        shell.data("Game/Effects/DustEffects.xml",
                   "<DustEffects><PetDust Visible='1' Enable='1' Picture='puff.png' size='8 8' LiveTime='1 1' "
                   "EffectTime='0.5' Frequency='20'/></DustEffects>");
        const std::string wav = qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 440, 8000));
        shell.data("Sounds/land.wav", wav);
        shell.data("Sounds/buy.wav", wav);
        shell.data("Effects/dust.pyro",
                   "<ParticleEffect version=\"1\"><Emitter name=\"Dust\">"
                   "<Layer texture=\"puff.png\" rate=\"10\" life=\"1\"/></Emitter></ParticleEffect>");
        qvtest::writeLevelScreenLayouts(shell);
        shell.start();
        cProfile::clearProps();
        levels.loadXML();
        panel = std::make_unique<cStatusPanel>();
        level = std::make_unique<cLevel>();
        // A frame time the test sets; the engine deletes it with itself.
        delete iTimer::getInstance();
        timer = new qvtest::ManualTimer(DT);
    }
    ~PetWorld() {
        level.reset();
        cScavenger::freeAll();
        panel.reset();
        cProfile::clearProps();
        setPyroLibrary(nullptr);
    }

    // A pet of the instance under the level, loaded from the element.
    template <class P = ANIMAL>
    P* make(const std::string& _attributes, const std::string& _children = "", eGlobalPet _kind = GLOBAL_PET_BOAR) {
        P* pet = new P(level.get(), _kind);
        pet->loadXML(qvtest::parseXML("<Boar Visible='1' Enable='1' Picture='boar.png' size='48 40' " + _attributes +
                                      ">" + _children + "</Boar>")
                         .get());
        return pet;
    }

    // The landing sounds played so far, by file ("land" or "buy").
    [[nodiscard]] std::vector<std::string> played() const {
        std::vector<std::string> names;
        const auto samples = shell.inst.sound->samples();
        for (const platform::sSoundCall& call : shell.inst.sound->calls("samplePlayEx")) {
            const auto it = samples.find(static_cast<std::int32_t>(call.args.at(0)));
            const std::string file = it == samples.end() ? "?" : it->second;
            names.push_back(file.find("buy") != std::string::npos ? "buy" : "land");
        }
        return names;
    }
    static size_t dustBursts() { return cRegistry<cDustEffect>::storage.size(); }

    platform::cNullParticleLibrary particles;
    qvtest::ManualTimer* timer = nullptr;
    qvtest::ShellInstallation shell;
    cLevels levels;
    std::unique_ptr<cStatusPanel> panel;
    std::unique_ptr<cLevel> level;
};

TEST(PetTable, NamesAndGoodsOfTheProductionAnimals) {
    const char16_t* const names[] = {u"Boar", u"BoarUp",  u"Ram",       u"RamUp",     u"Yak",    u"YakUp",
                                     u"Bull", u"Unicorn", u"IneyHorse", u"FireHorse", u"Heydrum"};
    const Int goods[] = {0, 0, 1, 1, 2, 2, 23, 24, 25, 26, 27};
    for (Int i = 0; i < PET_TABLE_SIZE; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(getPetName(static_cast<ePet>(i)), WString(names[i]));
        EXPECT_EQ(ANIMAL_TABLE[i].product, goods[i]);
        EXPECT_EQ(ANIMAL_TABLE[i].kind, i);
    }
    // Only the production and super animals have a name here.
    for (Int bad : {-1, static_cast<Int>(PET_CAT), static_cast<Int>(PET_DOG), static_cast<Int>(PET_NONE)})
        EXPECT_ANY_THROW(getPetName(static_cast<ePet>(bad))) << bad;
    EXPECT_EQ(GLOBAL_PET_ENEMY, 14);
}

TEST(PetBuilding, RegistersWithTheLevelMakesItsChildrenAndLeavesAgain) {
    qvtest::FakeEffectLevel level;
    auto* pet = new ANIMAL(level.view.get(), GLOBAL_PET_CAT);
    EXPECT_EQ(level.objects.count(pet), 1u);
    EXPECT_EQ(pet->getKind(), GLOBAL_PET_CAT);
    EXPECT_EQ(pet->getParent(), level.view.get());
    ASSERT_NE(pet->getShadow(), nullptr);
    ASSERT_NE(pet->getHungryDust(), nullptr);
    ASSERT_NE(pet->getDust(), nullptr);
    for (cView* child : {static_cast<cView*>(pet->getShadow()), static_cast<cView*>(pet->getHungryDust()),
                         static_cast<cView*>(pet->getDust())}) {
        EXPECT_EQ(child->getParent(), pet);
        EXPECT_FALSE(child->isOwnVisible());
        EXPECT_FALSE(child->isOwnEnabled());
    }
    EXPECT_FLOAT_EQ(pet->getSpeed(), 10);
    EXPECT_FLOAT_EQ(pet->getWalkAnimRate(), 1);
    EXPECT_FLOAT_EQ(pet->getFallingSpeed(), 0);
    EXPECT_FLOAT_EQ(pet->getFallingDelay(), 0);
    EXPECT_FALSE(pet->isOnGround());
    EXPECT_FALSE(pet->isCountedAsFalling());
    EXPECT_FALSE(pet->isPlacedByLevel());
    EXPECT_EQ(pet->getTask(), nullptr);
    auto* enemy = new ENEMY(level.view.get(), GLOBAL_PET_ENEMY);
    EXPECT_EQ(level.objects.count(enemy), 1u);
    delete pet;
    delete enemy;
    EXPECT_TRUE(level.objects.empty());
    cScavenger::freeAll();
}

TEST(PetLoading, TheKeysOfTheDefinition) {
    PetWorld world;
    struct Case {
        const char* attributes;
        Float speed, fallingSpeed, finalHeight;
        bool deferred;
    };
    const Case cases[] = {
        {"HeightOffset='240' FallingTime='0.6' Speed='25' FinalHeightOffset='12'", 25, 400, 12, false},
        // FallingSpeed wins over FallingTime.
        {"HeightOffset='240' FallingSpeed='90' FallingTime='0.6'", 10, 90, 0, false},
        {"HeightOffset='240' FallingSpeed='90' DeferredFallStart='1'", 10, 90, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const UInt before = ANIMAL::fallingCount;
        ANIMAL* pet = world.make(c.attributes);
        EXPECT_FLOAT_EQ(pet->getSpeed(), c.speed);
        EXPECT_FLOAT_EQ(pet->getFallingSpeed(), c.fallingSpeed);
        EXPECT_FLOAT_EQ(pet->getFinalHeightOffset(), c.finalHeight);
        EXPECT_EQ(pet->isDeferredFallStart(), c.deferred);
        EXPECT_FLOAT_EQ(pet->getDefaultSize().x, 48);
        EXPECT_FLOAT_EQ(pet->getDefaultSize().y, 40);
        EXPECT_EQ(pet->getDefaultState().getPicture(), pet->getPicture());
        // The fall starts at once unless deferred, from the element's height.
        EXPECT_EQ(pet->isCountedAsFalling(), !c.deferred);
        EXPECT_EQ(pet->getTask() != nullptr, !c.deferred);
        EXPECT_EQ(ANIMAL::fallingCount, before + (c.deferred ? 0 : 1));
        EXPECT_FLOAT_EQ(pet->getHeightOffset(), 240);
        delete pet;
        EXPECT_EQ(ANIMAL::fallingCount, before);
    }
}

TEST(PetLoading, StatesShadowAndEffects) {
    PetWorld world;
    std::string states = "<States>";
    for (int i = 0; i < 7; ++i) {
        const std::string n = std::to_string(i);
        const std::string offset = n + " -";
        states += stateXml("dir" + n + ".png", std::to_string(30 + i) + " 20", offset + n);
    }
    states += "</States>";
    ANIMAL* pet = world.make("position='300 400' offset='7 -9' HeightOffset='100' FallingSpeed='50'",
                             states +
                                 "<Shadow Visible='1' Picture='shadow.png' position='5 12'/>"
                                 "<HungryDust Visible='1' Enable='1' pyro_file='Effects/dust.pyro'/>"
                                 "<Dust Visible='1' Enable='1' pyro_file='Effects/dust.pyro'/>");
    // Seven children configure five looks; the sixth and seventh are left.
    for (Int i = 0; i < ANIMAL::DIRECTION_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pet->getDirectionState(i).getPictureName(), "dir" + std::to_string(i) + ".png");
        EXPECT_FLOAT_EQ(pet->getFrameSize(i).x, static_cast<Float>(30 + i));
        EXPECT_FLOAT_EQ(pet->getStateOffset(i).y, static_cast<Float>(-i));
    }
    // The shadow stands at its own offset from the pet until the pet moves;
    // then exactly under it, whatever that offset and the pet's picture
    // offset.
    ASSERT_NE(pet->getShadow(), nullptr);
    EXPECT_TRUE(pet->getShadow()->isOwnVisible());
    EXPECT_FLOAT_EQ(pet->getShadow()->getPosition().x, 305);
    EXPECT_FLOAT_EQ(pet->getShadow()->getPosition().y, 412);
    pet->setPosition(Vector2(250, 330));
    EXPECT_EQ(pet->getShadow()->getPosition(), Vector2(250, 330));
    EXPECT_EQ(pet->getGroundPosition(), Vector2(250, 230));
    EXPECT_FALSE(pet->getDust()->getEffectPath().empty());
    EXPECT_FALSE(pet->getHungryDust()->getEffectPath().empty());
    // Both effects take the pet's height; the shadow stays on the ground.
    pet->setHeightOffset(64);
    EXPECT_FLOAT_EQ(pet->getDust()->getHeightOffset(), 64);
    EXPECT_FLOAT_EQ(pet->getHungryDust()->getHeightOffset(), 64);
    EXPECT_FLOAT_EQ(pet->getShadow()->getHeightOffset(), 0);
    // On the ground the shadow goes and the dust starts.
    cFieldObject<cPicture>* shadow = pet->getShadow();
    pet->setOnGround();
    EXPECT_EQ(pet->getShadow(), nullptr);
    EXPECT_TRUE(cScavenger::isQueued(shadow));
    EXPECT_TRUE(pet->getDust()->isStarted());
    EXPECT_FALSE(pet->getHungryDust()->isStarted());
    delete pet;
}

TEST(PetFall, TheTimelineAtASteadyFrameTime) {
    PetWorld world;
    struct Case {
        const char* name;
        const char* attributes;
        Float delay;
        // Height after each frame until the pet lands.
        std::vector<Float> heights;
    };
    const Case cases[] = {
        // 120 / 0.75 s = 160 a second, 20 a frame. The delay runs out in the
        // second frame, which already descends by its whole dt; a height
        // exactly at the final one (40) is not landed; the next clamps.
        {"derived speed",
         "HeightOffset='120' FallingTime='0.75' FinalHeightOffset='40'",
         0.25f,
         {120, 100, 80, 60, 40, 40}},
        // A step below the final height stops on it.
        {"given speed", "HeightOffset='90' FallingSpeed='200' FinalHeightOffset='30'", 0, {65, 40, 30}},
        // No usable speed: lands when its delay has run out, with dust and
        // sound, never at a NaN height.
        {"zero falling time", "HeightOffset='120' FallingTime='0' FinalHeightOffset='40'", 0.25f, {120, 40}},
        {"no speed at all", "HeightOffset='120' FinalHeightOffset='5'", 0, {5}},
        {"negative speed", "HeightOffset='120' FallingSpeed='-50' FinalHeightOffset='5'", 0.125f, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UInt before = ANIMAL::fallingCount;
        const size_t dustBefore = PetWorld::dustBursts();
        const size_t soundsBefore = world.played().size();
        ANIMAL* pet = world.make(std::string(c.attributes) +
                                 " LandingSound='Sounds/land.wav' BuyLandingSound='Sounds/buy.wav' "
                                 "frames_count='4' anim_columns='4'");
        pet->setPlacedByLevel(true);
        pet->setFallingDelay(c.delay);
        EXPECT_FALSE(std::isnan(pet->getFallingSpeed()));
        EXPECT_EQ(ANIMAL::fallingCount, before + 1);
        EXPECT_TRUE(world.level->isFallingObjects());
        for (size_t i = 0; i < c.heights.size(); ++i) {
            SCOPED_TRACE(i);
            const bool last = i + 1 == c.heights.size();
            // The first frame shows all the way down.
            pet->setAnimPosition(0.6f);
            pet->process();
            EXPECT_FLOAT_EQ(pet->getHeightOffset(), c.heights[i]);
            EXPECT_EQ(pet->isOnGround(), last);
            EXPECT_EQ(pet->isCountedAsFalling(), !last);
            if (!last) {
                EXPECT_EQ(pet->getAnimFrame(), 0u);
            }
            EXPECT_EQ(PetWorld::dustBursts(), dustBefore + (last ? 1 : 0));
            EXPECT_EQ(world.played().size(), soundsBefore + (last ? 1 : 0));
        }
        EXPECT_EQ(ANIMAL::fallingCount, before);
        EXPECT_FALSE(world.level->isFallingObjects());
        EXPECT_EQ(pet->getShadow(), nullptr);
        EXPECT_EQ(pet->getOnGroundState(), 1);
        // The landing dust: at the pet, just in front of it, half its width.
        cDustEffect* dust = nullptr;
        for (cDustEffect* d : cRegistry<cDustEffect>::storage)
            if (d->getParent() == world.level.get()) dust = d;
        ASSERT_NE(dust, nullptr);
        EXPECT_FLOAT_EQ(dust->getSpreadWidth(), 24);
        // Standing now: the animation is its own again, and the pet wanders.
        pet->setAnimPosition(0.6f);
        world.timer->setDt(0);
        pet->process();
        world.timer->setDt(DT);
        EXPECT_NE(pet->getAnimFrame(), 0u);
        EXPECT_FLOAT_EQ(pet->getHeightOffset(), c.heights.back());
        ASSERT_NE(pet->getTask(), nullptr);
        EXPECT_EQ(pet->getTask()->m_step, &ANIMAL::taskMoving);
        delete pet;
        cStorage<cDustEffect, 0>::destroyAll(false);
        cScavenger::freeAll();
    }
}

TEST(PetFall, TheLandingSoundFollowsWhoPlacedThePet) {
    PetWorld world;
    struct Case {
        bool placedByLevel;
        const char* sounds;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, "LandingSound='Sounds/land.wav' BuyLandingSound='Sounds/buy.wav'", {"land"}},
        {false, "LandingSound='Sounds/land.wav' BuyLandingSound='Sounds/buy.wav'", {"buy"}},
        // The chosen sound empty: silent, even with the other one set.
        {true, "BuyLandingSound='Sounds/buy.wav'", {}},
        {false, "LandingSound='Sounds/land.wav'", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sounds);
        world.shell.inst.sound->clearCalls();
        ANIMAL* pet = world.make(std::string("HeightOffset='20' FallingSpeed='1000' ") + c.sounds);
        pet->setPlacedByLevel(c.placedByLevel);
        pet->process();
        ASSERT_TRUE(pet->isOnGround());
        EXPECT_EQ(world.played(), c.expected);
        delete pet;
    }
}

TEST(PetFall, CountsRiseOnceAndFallExactlyOnce) {
    PetWorld world;
    const UInt animals = ANIMAL::fallingCount;
    const UInt enemies = ENEMY::fallingCount;
    const Int houses = cHouse::fallingCount;
    const size_t dustBefore = PetWorld::dustBursts();
    const std::string sounds = " LandingSound='Sounds/land.wav' BuyLandingSound='Sounds/buy.wav'";

    // fallPet twice counts once.
    ANIMAL* a = world.make("HeightOffset='100' FallingSpeed='400'" + sounds);
    a->fallPet();
    EXPECT_EQ(ANIMAL::fallingCount, animals + 1);
    // Set on the ground mid-fall: no dust, no sound, the count lowered once,
    // and the fall's later finish never comes.
    a->process();
    EXPECT_FLOAT_EQ(a->getHeightOffset(), 50);
    a->setOnGround();
    EXPECT_EQ(ANIMAL::fallingCount, animals);
    EXPECT_FLOAT_EQ(a->getHeightOffset(), 0);
    EXPECT_TRUE(a->isOnGround());
    a->setOnGround();
    for (int i = 0; i < 4; ++i) a->process();
    EXPECT_EQ(ANIMAL::fallingCount, animals);
    EXPECT_EQ(PetWorld::dustBursts(), dustBefore);
    EXPECT_TRUE(world.played().empty());

    // The instances count apart; the level is busy while either is above 0
    // (or a building falls), and a pet that goes while falling leaves.
    ANIMAL* b = world.make("HeightOffset='100' FallingSpeed='400'");
    ENEMY* e = world.make<ENEMY>("HeightOffset='100' FallingSpeed='400'", "", GLOBAL_PET_ENEMY);
    EXPECT_EQ(ANIMAL::fallingCount, animals + 1);
    EXPECT_EQ(ENEMY::fallingCount, enemies + 1);
    EXPECT_TRUE(world.level->isFallingObjects());
    delete b;
    EXPECT_EQ(ANIMAL::fallingCount, animals);
    EXPECT_TRUE(world.level->isFallingObjects());
    for (int i = 0; i < 3; ++i) e->process();
    EXPECT_TRUE(e->isOnGround());
    EXPECT_EQ(ENEMY::fallingCount, enemies);
    EXPECT_FALSE(world.level->isFallingObjects());
    ++cHouse::fallingCount;
    EXPECT_TRUE(world.level->isFallingObjects());
    --cHouse::fallingCount;
    EXPECT_EQ(cHouse::fallingCount, houses);
    EXPECT_FALSE(world.level->isFallingObjects());
    delete a;
    delete e;
}

// A direction (walking left) whose angle from straight up, through
// safeAcos, is exactly the bound, or the nearest one on either side of it
// (side -1 or +1). Single-precision acos skips some values: no cosine gives
// exactly pi/8, so side 0 there is the direction at 22.5 degrees itself.
Vector2 directionAt(Float _bound, int _side, bool _exact = true) {
    Float c = std::cos(_bound);
    bool found = false;
    for (Float step : {2.0f, -2.0f}) {
        Float probe = std::cos(_bound);
        for (int i = 0; i < 64 && !found; ++i, probe = std::nextafter(probe, step))
            if (safeAcos(probe) == _bound) c = probe, found = true;
    }
    EXPECT_EQ(found, _exact) << "a direction exactly on " << _bound;
    // A larger cosine is a smaller angle.
    while (_side < 0 && !(safeAcos(c) < _bound)) c = std::nextafter(c, 2.0f);
    while (_side > 0 && !(safeAcos(c) > _bound)) c = std::nextafter(c, -2.0f);
    return Vector2(-std::sqrt(std::max(0.0f, 1 - c * c)), -c);
}

TEST(PetDirection, SectorsMirroringAndLooks) {
    PetWorld world;
    std::string states = "<States>";
    for (int i = 0; i < 5; ++i)
        states += stateXml("dir" + std::to_string(i) + ".png", std::to_string(40 + i) + " 30",
                           std::to_string(i) + " 2");
    states += "</States>";
    ANIMAL* pet = world.make("HeightOffset='0' FallingSpeed='10'", states);
    pet->setOnGround();

    const Float b = ANIMAL::SECTOR_BOUND;
    const Float r = std::sqrt(0.5f);
    struct Case {
        const char* name;
        Vector2 dir;
        Int sector;
        bool mirrored;
    };
    const Case cases[] = {
        {"up", {0, -1}, 0, false},
        {"down", {0, 1}, 4, false},
        {"left", {-1, 0}, 2, false},
        {"right", {1, 0}, 2, true},
        {"up-left", {-r, -r}, 1, false},
        {"up-right", {r, -r}, 1, true},
        {"down-left", {-r, r}, 3, false},
        {"down-right", {r, r}, 3, true},
        {"just under pi/8", directionAt(b, -1, false), 0, false},
        {"22.5 degrees", directionAt(b, 0, false), 1, false},
        {"just over pi/8", directionAt(b, 1, false), 1, false},
        {"just over 3pi/8", directionAt(3 * b, 1), 2, false},
        {"just over 7pi/8, mirrored", Vector2(-directionAt(7 * b, 1).x, directionAt(7 * b, 1).y), 4, true},
        {"just under 3pi/8", directionAt(3 * b, -1), 1, false},
        {"exactly 3pi/8", directionAt(3 * b, 0), 2, false},
        {"just under 5pi/8", directionAt(5 * b, -1), 2, false},
        {"exactly 5pi/8", directionAt(5 * b, 0), 3, false},
        {"just under 7pi/8", directionAt(7 * b, -1), 3, false},
        {"exactly 7pi/8", directionAt(7 * b, 0), 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ANIMAL::directionSector(c.dir), c.sector);
        pet->applyDirection(c.dir);
        EXPECT_EQ(pet->getInverseX(), c.mirrored);
        EXPECT_EQ(pet->getPicture(), pet->getDirectionState(c.sector).getPicture());
        EXPECT_FLOAT_EQ(pet->getSize().x, static_cast<Float>(40 + c.sector));
        EXPECT_FLOAT_EQ(pet->getFieldOffset().x, static_cast<Float>(c.sector));
    }
    // Straight down but nudged right: mirrored only for d.x > 0.
    pet->applyDirection(Vector2(0.0f, 1));
    EXPECT_FALSE(pet->getInverseX());
    delete pet;
}

TEST(PetDirection, SharedPicturesAndNoStates) {
    PetWorld world;
    // Looks 1 and 2 share a picture: turning from one to the other keeps the
    // size and offset of the first.
    ANIMAL* shared = world.make("HeightOffset='0' FallingSpeed='10'",
                                "<States><S Picture='up.png'/><S Picture='side.png' frame_size='50 30' offset='3 4'/>"
                                "<S Picture='side.png' frame_size='60 35' offset='5 6'/><S Picture='down.png'/>"
                                "<S Picture='down.png'/></States>");
    shared->applyDirection(Vector2(-std::sqrt(0.5f), -std::sqrt(0.5f)));
    EXPECT_FLOAT_EQ(shared->getSize().x, 50);
    shared->applyDirection(Vector2(-1, 0));
    EXPECT_FLOAT_EQ(shared->getSize().x, 50);
    EXPECT_EQ(shared->getFieldOffset(), Vector2(3, 4));
    shared->setDefaultState();
    EXPECT_EQ(shared->getPicture(), shared->getDefaultState().getPicture());
    EXPECT_EQ(shared->getSize(), Vector2(48, 40));
    delete shared;

    // Without States every look is the pet's own: walking only mirrors.
    ANIMAL* plain = world.make("HeightOffset='0' FallingSpeed='10' offset='2 -6'");
    const iResourcePtr picture = plain->getPicture();
    for (const Vector2& d : {Vector2(0, -1), Vector2(1, 0), Vector2(0, 1), Vector2(-1, 0)}) {
        plain->applyDirection(d);
        EXPECT_EQ(plain->getPicture(), picture);
        EXPECT_EQ(plain->getSize(), Vector2(48, 40));
        EXPECT_EQ(plain->getFieldOffset(), Vector2(2, -6));
        EXPECT_EQ(plain->getInverseX(), d.x > 0);
    }
    delete plain;
}

TEST(PetWalk, StepsToTheTarget) {
    PetWorld world;
    struct Case {
        const char* name;
        Vector2 from, to;
        Float speed, dt;
        // The frame (from 1) whose step reaches or passes the target.
        int arrives;
        Int sector;
        bool mirrored;
    };
    const Case cases[] = {
        // 2 units a frame, ends exactly on the point.
        {"straight down", {100, 100}, {100, 130}, 16, DT, 15, 4, false},
        // 5 units a frame along (0.6, 0.8); the tenth step passes the point
        // (47 away) and is pulled back onto it.
        {"diagonal, passing", {0, 0}, {28.2f, 37.6f}, 40, DT, 10, 3, true},
        {"left", {300, 300}, {299, 300}, 10, 0.5f, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ANIMAL* pet = world.make("HeightOffset='0' FallingSpeed='10' Speed='" + std::to_string(c.speed) + "'");
        pet->setOnGround();
        pet->setPosition(c.from);
        for (int frame = 1; frame <= c.arrives; ++frame) {
            const Bool arrived = pet->moving(c.to, c.dt);
            EXPECT_EQ(arrived, frame == c.arrives) << "frame " << frame;
        }
        EXPECT_EQ(pet->getPosition(), c.to);
        EXPECT_EQ(pet->getInverseX(), c.mirrored);
        EXPECT_EQ(pet->getPicture(), pet->getDirectionState(c.sector).getPicture());
        delete pet;
    }
}

TEST(PetWalk, StandingOnTheTargetOrAFrameOfNoTime) {
    PetWorld world;
    ANIMAL* pet = world.make("HeightOffset='0' FallingSpeed='10' frames_count='4' anim_columns='4'",
                             "<States><S Picture='a.png'/><S Picture='b.png'/><S Picture='c.png'/>"
                             "<S Picture='d.png'/><S Picture='e.png'/></States>");
    pet->setOnGround();
    pet->setPosition(Vector2(200, 300));
    const iResourcePtr look = pet->getPicture();
    pet->setAnimPosition(0.3f);
    // On the point: true, no turn, no animation step.
    EXPECT_TRUE(pet->moving(Vector2(200, 300), DT));
    EXPECT_EQ(pet->getPicture(), look);
    EXPECT_FALSE(pet->getInverseX());
    EXPECT_FLOAT_EQ(pet->getAnimPosition(), 0.3f);
    // No time: false, nothing moves, even on the point.
    EXPECT_FALSE(pet->moving(Vector2(200, 300), 0));
    EXPECT_FALSE(pet->moving(Vector2(500, 300), 0));
    EXPECT_EQ(pet->getPosition(), Vector2(200, 300));
    EXPECT_EQ(pet->getPicture(), look);
    EXPECT_FLOAT_EQ(pet->getAnimPosition(), 0.3f);
    // A real step turns the pet and rolls the animation by rate x dt.
    pet->setWalkAnimRate(2);
    pet->setAnimFlow(cControl::ANIM_FORWARD);
    EXPECT_FALSE(pet->moving(Vector2(500, 300), DT));
    EXPECT_TRUE(pet->getInverseX());
    EXPECT_EQ(pet->getPicture(), pet->getDirectionState(2).getPicture());
    EXPECT_FLOAT_EQ(pet->getAnimPosition(), 0.3f + 2 * DT);
    EXPECT_FLOAT_EQ(pet->getPosition().x, 200 + 10 * DT);
    delete pet;
}

TEST(PetWalk, AWandererHoldsItsNextTargetInTheFrameItArrives) {
    PetWorld world;
    const cMovingZone& zone = world.level->getMovingZone();
    // Fast enough to reach many points in a few hundred frames.
    ANIMAL* pet = world.make("HeightOffset='30' FallingSpeed='1000' Speed='3000' position='400 400'");
    pet->process();
    ASSERT_TRUE(pet->isOnGround());
    int arrivals = 0;
    for (int frame = 0; frame < 400 && arrivals < 20; ++frame) {
        const Vector2 target = pet->walkTarget();
        EXPECT_TRUE(zone.isInside(target)) << target.x << ", " << target.y;
        EXPECT_EQ(target.x, std::floor(target.x));
        pet->process();
        if (pet->getPosition() == target) {
            ++arrivals;
            // Already heading for the next point, with no pause.
            EXPECT_NE(pet->walkTarget(), target);
            EXPECT_TRUE(zone.isInside(pet->walkTarget()));
            ASSERT_NE(pet->getTask(), nullptr);
            EXPECT_EQ(pet->getTask()->m_step, &ANIMAL::taskMoving);
            const Vector2 there = pet->getPosition();
            pet->process();
            EXPECT_NE(pet->getPosition(), there);
        }
    }
    EXPECT_GE(arrivals, 20);
    delete pet;
}

}  // namespace
