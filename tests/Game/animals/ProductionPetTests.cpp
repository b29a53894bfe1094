// The production animals: life and hunger, the way to grass and the meal,
// production and the double drop, crying with its shared loops, starving,
// the registries, fleeing from an enemy, the level's start animals and
// live-animal goals, and the car screen's view of the field animals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "progression/AwardManager.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/animals/Cat.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/GoodsFixtures.h"
#include "Game/scenery/Grass.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Game/animals/ProductionPet.h"
#include "Common/GameMode.h"
#include "Ui/Random.h"
#include "Ui/TextButton.h"
#include "Ui/Scavenger.h"
#include "platform/sound/SoundLibrary.h"
#include "support/BuiltData.h"
#include "support/SoundFixtures.h"
#include "support/Thrown.h"
#include "system/Profile.h"
#include "system/Random.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The definition's keys: the defaults below, each overridden by the same
// key in _overrides ("Key='value' ...").
std::string keys(const std::string& _overrides) {
    // A ProductionPeriod of 1000 means at least 750 s before a drop, while one until() call spans
    // at most 20 s, so tests about hunger or grass never meet a product unless they set a shorter
    // period or call onProduction() themselves.
    std::map<std::string, std::string> values = {
        {"HungryValue", "10"},
        {"HungryPart", "0.5"},
        {"HungrySpeed", "1"},
        {"OneTimeBite", "5"},
        {"EatOffset", "-20 0"},
        {"ProductionPeriod", "1000"},
        {"WaitAppearanceTime", "1000 1000"},
        {"IdleSound", "Sounds/idle.wav"},
        {"DethSound", "Sounds/deth.wav"},
    };
    size_t pos = 0;
    // Each round finds one '=', takes the key to its left and the quoted value to its right, then
    // goes on after the closing quote. That is why a value may hold spaces, as in EatOffset='-20
    // 0'. The format is strict: no blanks around '=' and a single quote on both sides of the
    // value.
    while ((pos = _overrides.find('=', pos)) != std::string::npos) {
        // The key starts after the last space before '='. With no such space it is the first key
        // of the string and starts at 0.
        size_t start = _overrides.rfind(' ', pos);
        start = start == std::string::npos ? 0 : start + 1;
        // Skips the '=' and the opening quote, so the value starts two characters further on.
        const size_t open = pos + 2;
        const size_t close = _overrides.find('\'', open);
        // Assigning into the map means a repeated key keeps its last value, and a key without a
        // default is simply added, such as DoubleDropProb.
        values[_overrides.substr(start, pos - start)] = _overrides.substr(open, close - open);
        pos = close + 1;
    }
    std::string s;
    // A key whose value is empty is left out of the definition altogether, so an override can also
    // remove a default: IdleSound='' gives an animal with no idle sound key.
    for (const auto& [key, value] : values)
        if (!value.empty()) s.append(key).append("='").append(value).append("' ");
    return s;
}

// A definition: on the ground by the test (DeferredFallStart), speed 100,
// full life 10, hungry below 5, 1 life a second, no production or grazing
// unless _attributes say so. _produce: state 2 has a picture.
std::string petXml(const std::string& _tag, const std::string& _attributes, bool _produce = true,
                   const std::string& _extraStates = "") {
    // The position of an <S> element is its state number: graze is 0, death is 1 and produce is 2.
    // New states therefore have to go after these, never between them. The animal's own Speed also
    // stands ahead of the keys() part, which the speed test relies on when it replaces that text.
    std::string s = "<" + _tag + " Visible='1' Enable='1' Picture='walk.png' size='40 40' Speed='100' " +
                    "DeferredFallStart='1' " + keys(_attributes) +
                    "><Life size='30 4' position='0 -30'/><AnimationStates>"
                    "<S Picture='graze.png' frames_count='4' anim_columns='4' anim_length='0.2' frame_size='40 40'/>"
                    "<S Picture='death.png' frames_count='4' anim_columns='4' anim_length='1' frame_size='40 40'/>";
    // The extra states follow directly, so they start at number 3 only when the produce look is
    // there; without it the first extra would become state 2.
    if (_produce) s += "<S Picture='produce.png' frames_count='4' anim_columns='4' anim_length='0.5' frame_size='40 40'/>";
    return s + _extraStates + "</AnimationStates></" + _tag + ">";
}

const char* const CALM = "";

// Relies on the goals from GOAL_FIRST_PET on standing in the same order as the ePet values.
// Inserting a kind in one enum alone would make the tests read another kind's counter.
eGoal petGoal(ePet _kind) { return static_cast<eGoal>(Int(GOAL_FIRST_PET) + Int(_kind)); }

// A running level with definitions for the six production kinds, the cat, the dog, grass and both
// sounds. Tests create animals with pet() and drive them by hand with frames() or until(), so they
// decide which animals get processed and for how long.
struct PetWorld : qvtest::GoodsWorld {
    using Files = std::vector<std::pair<std::string, std::string>>;
    // The default level index is 1, the second level, because on index 0 life never drops below 10
    // and no animal could get hungry or starve.
    explicit PetWorld(const std::string& _attributes = CALM, bool _produce = true, Engine::UInt _levelIndex = 1,
                      const std::string& _catalogue = "", const Files& _files = {})
        : GoodsWorld(qvtest::goodsWorldXml(0, "", ""), qvtest::depotXml("150 450"), _catalogue) {
        // The six kinds share one definition, so a difference between kinds in a test comes from
        // the code and not from the data, unless the test passes its own file.
        for (const char* kind : {"Boar", "BoarUp", "Ram", "RamUp", "Yak", "YakUp"})
            shell.data(std::string("Game/Characters/w0/") + kind + ".xml", petXml(kind, _attributes, _produce));
        shell.data("Game/Grass.xml",
                   "<Grass NearestGrassTilesDistance='40 30' EllipseRadiusX='30' EllipseRadiusY='20' "
                   "ProgressMaxValue='100' FloweringTime='1' Lifespan='1000'/>");
        shell.data("Game/Effects/FoodDropEffects.xml",
                   "<FoodDropEffects size='8 8' StartPos='400 100' Gravity='0 900' StartVerticalSpeed='0 -300'/>");
        shell.data("Game/Characters/w0/Cat.xml",
                   "<Cat Visible='1' Enable='1' Picture='cat.png' size='40 40' Speed='60' DeferredFallStart='1' "
                   "ProbStupid='1' ProbSmart='1'/>");
        shell.data("Game/Characters/w0/Dog.xml",
                   "<Dog Visible='1' Enable='1' Picture='dog.png' size='40 40' Speed='60' DeferredFallStart='1'/>");
        const std::string wav = qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 440, 8000));
        shell.data("Sounds/idle.wav", wav);
        shell.data("Sounds/deth.wav", wav);
        // The test's own files are written after the defaults, so one with the same path, such as
        // its own Boar.xml, takes the default's place. They also have to be there before start()
        // and the first createPet().
        for (const auto& [file, text] : _files) shell.data(file, text);
        start(_levelIndex);
        build().show();
        level->enable();
    }
    // The level goes first and the scavenger's queue is emptied after it, all before the base part
    // of the world is destroyed. The registries and counters of the animals are static and outlive
    // a world; tests that build one world per case count on finding them empty again.
    ~PetWorld() {
        level.reset();
        Engine::cScavenger::freeAll();
    }
    // Only for the production kinds: the cast is unchecked, so a cat or a dog has to be made with
    // level->createPet() instead. Passing false for _ground leaves the animal in the air, not yet
    // landed.
    cProductionPet* pet(ePet _kind, const Vector2& _at, Bool _ground = true) {
        auto* p = static_cast<cProductionPet*>(level->createPet(_kind));
        p->setPosition(_at);
        if (_ground) p->setOnGround();
        return p;
    }
    void frames(int _n, std::initializer_list<cProductionPet*> _pets) {
        std::vector<cProductionPet*> pets(_pets);
        frames(_n, pets);
    }
    // One frame is 50 ms, so 20 frames make a second. Only the animals passed in get their
    // process() call here; another animal in the level has to be listed too if the test expects it
    // to act.
    void frames(int _n, const std::vector<cProductionPet*>& _pets) {
        try {
            for (int i = 0; i < _n; ++i) {
                tick(50);
                // An animal that has finished its death look sits in the scavenger's queue. It
                // still exists until freeAll(), so the test may read it, but it must not be
                // processed again.
                for (cProductionPet* p : _pets)
                    if (!cScavenger::isQueued(p)) p->process();
            }
        } catch (const String& e) {
            // The engine throws its errors as String, which is caught here and becomes a failure
            // with the text. The remaining frames are dropped, but the test itself goes on.
            ADD_FAILURE() << e;
        }
    }
    // Frames until the condition holds (at most _max); false when it never did.
    template <class F>
    bool until(F _done, std::initializer_list<cProductionPet*> _pets, int _max = 400) {
        // The condition is tested before each frame, so one that already holds costs no time. The
        // default of 400 frames is 20 s of game time.
        for (int i = 0; i < _max; ++i) {
            if (_done()) return true;
            frames(1, _pets);
        }
        // Looks once more, since the last frame of the loop may be the one that fulfilled the
        // condition.
        return _done();
    }
    cGrass* tuft(const Vector2& _at, Float _value) {
        // The level may refuse to grow a tuft and return null, so callers check the result. A test
        // that needs the exact spot reads it back with getPosition() and does not rely on _at.
        cGrass* grass = level->growGrassOrFishFeeding(_at);
        if (grass) grass->setValue(_value);
        return grass;
    }
    [[nodiscard]] size_t played(const std::string& _file) const {
        // Sounds are played by sample number, so the file name is first turned into its number,
        // and then the recorded play calls with that number are counted. A file that was never
        // loaded keeps -1, which matches no loaded sample, and gives 0.
        std::int64_t id = -1;
        for (const auto& [sample, file] : shell.inst.sound->samples())
            if (file.find(_file) != std::string::npos) id = sample;
        size_t count = 0;
        for (const platform::sSoundCall& call : shell.inst.sound->calls("samplePlayEx"))
            if (!call.args.empty() && call.args[0] == id) ++count;
        return count;
    }
};

// ---------------------------------------------------------------- life

TEST(ProductionPetLife, HungerStarvingAndTheFirstLevelFloor) {
    // The pairs sit on both sides of each limit. With HungryValue 40 and HungryPart 0.25 the limit
    // is 40 x 0.25 = 10, so 9.99 is hungry and 10.0 is not.
    const struct {
        const char* attributes;
        Float life;
        Engine::UInt levelIndex;
        Bool hungry;
        Bool dead;
    } cases[] = {
        // Strictly below part x full is hungry; exactly at it is not.
        {"HungryValue='10' HungryPart='0.5'", 4.99f, 1, true, false},
        {"HungryValue='10' HungryPart='0.5'", 5.0f, 1, false, false},
        {"HungryValue='40' HungryPart='0.25'", 9.99f, 1, true, false},
        {"HungryValue='40' HungryPart='0.25'", 10.0f, 1, false, false},
        // Life 0 still stands; below 0 starves.
        {"HungryValue='10' HungryPart='0.5'", 0.0f, 1, true, false},
        {"HungryValue='10' HungryPart='0.5'", -0.01f, 1, true, true},
        // On the catalogue's first level life never drops below 10.
        {"HungryValue='10' HungryPart='0.5'", 6.0f, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " life " + std::to_string(c.life));
        // HungrySpeed 0 keeps the frame below from taking life away; otherwise 5.0 would slip
        // under its limit before it is checked. The catalogue needs two levels so that index 0 and
        // index 1 both exist.
        PetWorld world(std::string(CALM) + "HungrySpeed='0' " + c.attributes, true, c.levelIndex,
                       qvtest::catalogueXml(qvtest::levelXml("Name='first'") + qvtest::levelXml("Name='second'")));
        cProductionPet* boar = world.pet(PET_BOAR, Vector2(300, 300));
        boar->setLife(c.life);
        EXPECT_TRUE(boar->isOnGround() || c.life < 0);
        world.frames(1, {boar});
        // For a dead animal both sides turn false, so isHungry() is checked only on the living.
        // The starved row is covered by the activity check, which still expects the way to grass.
        EXPECT_EQ(boar->isHungry() && !c.dead, c.hungry && !c.dead);
        EXPECT_EQ(boar->getActivity() == cProductionPet::ACTIVITY_TO_GRASS, c.hungry);
        EXPECT_EQ(boar->isDead(), c.dead);
    }
    // With the real loss of 1 a second: the first level keeps the animal full.
    PetWorld first(CALM, true, 0);
    cProductionPet* boar = first.pet(PET_BOAR, Vector2(300, 300));
    // 200 frames are 10 s, and at 1 life a second that would use up the whole 10. Life staying at
    // exactly 10 shows that the floor works on every frame's loss and not only on setLife().
    first.frames(200, {boar});
    EXPECT_FLOAT_EQ(boar->getLife(), 10);
    EXPECT_FALSE(boar->isHungry());
}

TEST(ProductionPetLife, AnAnimationStatesListOfSevenConfiguresFive) {
    PetWorld world(CALM, true, 1, "",
                   {{"Game/Characters/w0/Ram.xml",
                     petXml("Ram", CALM, true,
                            "<S Picture='three.png' frame_size='1 1'/><S Picture='four.png' frame_size='2 2'/>"
                            "<S Picture='five.png' frame_size='3 3'/><S Picture='six.png' frame_size='4 4'/>")}});
    // Three states from petXml() and four extras make seven. Number 3 is three.png and number 4 is
    // four.png, the last of the five that are configured; five.png and six.png lie beyond them.
    cProductionPet* ram = world.pet(PET_RAM, Vector2(300, 300));
    EXPECT_NE(ram->getAnimationState(3).getPicture(), nullptr);
    EXPECT_NE(ram->getAnimationState(4).getPicture(), nullptr);
    EXPECT_NE(ram->getAnimationState(4).getPicture(), ram->getAnimationState(3).getPicture());
}

TEST(ProductionPetLife, ABoarWithoutAPositiveSpeedIsRejectedAtLoad) {
    // The limit is zero, not some lowest useful speed: 0.5 loads while 0 and -1 are refused. The
    // ram without a speed shows that the rule is not applied to every kind.
    const struct {
        ePet kind;
        const char* tag;
        const char* speed;  // nullptr: no "Speed" key
        bool loads;
    } cases[] = {
        {PET_BOAR, "Boar", nullptr, false},   {PET_BOAR, "Boar", "0", false},  {PET_BOAR_UP, "BoarUp", "-1", false},
        {PET_BOAR_UP, "BoarUp", "0.5", true}, {PET_RAM, "Ram", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + (c.speed ? c.speed : "(none)"));
        std::string xml = petXml(c.tag, CALM);
        const std::string speed = "Speed='100' ";
        // Cuts out or replaces the animal's own speed. The search text includes the value 100, so
        // the HungrySpeed='1' further on is not hit by mistake.
        xml.replace(xml.find(speed), speed.size(), c.speed ? "Speed='" + std::string(c.speed) + "' " : "");
        const std::string file = std::string("Game/Characters/w0/") + c.tag + ".xml";
        PetWorld world(CALM, true, 1, "", {{file, xml}});
        // The definition is read when the animal is created, so the error is expected from pet()
        // and not from building the world.
        const std::string thrown = qvtest::thrownText([&] { world.pet(c.kind, Vector2(300, 300)); });
        if (c.loads) {
            EXPECT_EQ(thrown, "(nothing thrown)");
            EXPECT_EQ(cProductionPet::kindPets[c.kind].size(), 1u);
        } else {
            EXPECT_NE(thrown.find("Invalid Speed. " + file), std::string::npos) << thrown;
            // An animal whose creation failed must not stay in its kind's registry, or later walks
            // through the registry would meet an object that no longer exists.
            EXPECT_TRUE(cProductionPet::kindPets[c.kind].empty());
        }
    }
}

// ---------------------------------------------------------------- production

TEST(ProductionPetProduction, TheFirstFactorIsTheGeneratorsFirstDraw) {
    PetWorld world;
    // The same seed is set twice: once to draw the expected factor and once so that creating the
    // animal draws the same number. The world is built before that, so nothing drawn while
    // building it can shift the sequence. Another draw in the creation ahead of the factor would
    // break this test.
    randomSeed(4242);
    const Float expected = randomFloat(0.75f, 1.25f, 0);
    randomSeed(4242);
    cProductionPet* boar = world.pet(PET_BOAR, Vector2(300, 300));
    EXPECT_FLOAT_EQ(boar->getProductionFactor(), expected);
}

TEST(ProductionPetProduction, DropsComeBetweenThreeQuartersAndFiveQuartersOfAPeriod) {
    for (const Bool produce : {true, false}) {
        SCOPED_TRACE(produce ? "with a produce look" : "without a produce look");
        // A period of 2 s times a factor from 0.75 to 1.25 puts the gap between two drops at 1.5
        // to 2.5 s, and the run must show this both with and without the produce look.
        PetWorld world("ProductionPeriod='2' WaitAppearanceTime='1000 1000' HungrySpeed='1'", produce);
        cProductionPet* boar = world.pet(PET_BOAR, Vector2(300, 300));
        std::vector<Float> drops;
        Float time = 0;
        size_t products = 0;
        for (int i = 0; i < 600; ++i) {
            // Life is filled up before every frame so that the animal never gets hungry and leaves
            // for grass. It also gives the check below a known value: a loss during the frame
            // would show as less than 10.
            boar->setLife(10);
            // The state is read before and after the frame, and only frames that begin and end in
            // the produce look are judged. A frame in which the look starts or ends may rightly
            // cost some life.
            const Bool producing = boar->isState(cProductionPet::STATE_PRODUCE);
            world.frames(1, {boar});
            time += 0.05f;
            // While the produce look plays, no life is lost.
            if (producing && boar->isState(cProductionPet::STATE_PRODUCE)) {
                EXPECT_FLOAT_EQ(boar->getLife(), 10);
            }
            // A changed number of live products marks the frame of a drop, so the times are only
            // as exact as one frame of 0.05 s.
            if (cProduct::liveProducts.size() != products) {
                products = cProduct::liveProducts.size();
                drops.push_back(time);
            }
        }
        // 600 frames are 30 s. With gaps of at most about 2.6 s there is room for 11 drops, so
        // asking for 8 leaves a margin and still proves that the loop below has something to
        // check.
        ASSERT_GE(drops.size(), 8u);
        for (size_t i = 1; i < drops.size(); ++i) {
            const Float gap = drops[i] - drops[i - 1];
            // The allowances cover the frame steps: a gap passes from 1.5 - 0.06 = 1.44 s up to
            // 2.5 + 0.11 = 2.61 s. The time before the first drop is not judged.
            EXPECT_GE(gap, 0.75f * 2 - 0.06f) << i;
            EXPECT_LE(gap, 1.25f * 2 + 0.11f) << i;
        }
    }
}

TEST(ProductionPetProduction, TheDoubleDropAndTheKindsAward) {
    const struct {
        const char* probability;
        size_t count;
    } cases[] = {{"0", 1}, {"1", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probability);
        // With probability 0 the one product lands at the animal's own position and the deltas are
        // ignored. With 1 each product takes its own delta: 300 - 15 = 285 and 300 + 5 = 305 for
        // the first, 300 + 25 = 325 and 300 - 5 = 295 for the second.
        PetWorld world(std::string(CALM) + "DoubleDropProb='" + c.probability +
                       "' DoubleDropDelta0='-15 5' DoubleDropDelta1='25 -5'");
        cProductionPet* ram = world.pet(PET_RAM, Vector2(300, 300));
        randomSeed(3);
        // Called directly, so the test does not have to wait for the period of 1000 s.
        ram->onProduction();
        ASSERT_EQ(cProduct::liveProducts.size(), c.count);
        std::vector<Vector2> at;
        for (const cProduct* product : cProduct::liveProducts) {
            EXPECT_EQ(product->type, ram->getProduct());
            at.push_back(product->getPosition());
        }
        if (c.count == 1) {
            EXPECT_FLOAT_EQ(at[0].x, 300);
            EXPECT_FLOAT_EQ(at[0].y, 300);
        } else {
            // The registry promises no order for the two products, so they are sorted by x before
            // they are compared.
            std::sort(at.begin(), at.end(), [](const Vector2& a, const Vector2& b) { return a.x < b.x; });
            EXPECT_FLOAT_EQ(at[0].x, 285);
            EXPECT_FLOAT_EQ(at[0].y, 305);
            EXPECT_FLOAT_EQ(at[1].x, 325);
            EXPECT_FLOAT_EQ(at[1].y, 295);
        }
        // The counter is 1 in both cases: it counts productions, not products, so a double drop
        // does not count twice.
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_15), 1u);
    }
}

// ---------------------------------------------------------------- grass

TEST(ProductionPetGrass, ATuftSmallerThanABiteIsEatenInOneBiteThenTheSearchGoesOn) {
    // At 0.01 life a second a frame costs only 0.0005, well within the 0.001 allowed in the life
    // check. The animal stays hungry on purpose: 4 + 3 = 7 would pass the limit of 5, but the next
    // activity is still the search.
    PetWorld world(std::string(CALM) + "HungrySpeed='0.01' OneTimeBite='5'");
    cGrass* grass = world.tuft(Vector2(500, 300), 3);
    ASSERT_NE(grass, nullptr);
    cProductionPet* boar = world.pet(PET_BOAR, Vector2(300, 300));
    boar->setLife(4);
    world.frames(1, {boar});
    ASSERT_EQ(boar->getActivity(), cProductionPet::ACTIVITY_TO_GRASS);
    // On the way to grass the animal runs at twice its Speed of 100. It must fall back to 100 when
    // the meal begins, which is checked below.
    EXPECT_FLOAT_EQ(boar->getSpeed(), 200);
    ASSERT_TRUE(world.until([&] { return boar->getActivity() == cProductionPet::ACTIVITY_EATING; }, {boar}));
    EXPECT_EQ(boar->getEatenTuft(), grass->getNumber());
    EXPECT_FLOAT_EQ(boar->getSpeed(), 100);
    // Read once the meal has begun and before the bite counts. The gain is the 3 that the tuft
    // held, not the 5 of a full bite.
    const Float before = boar->getLife();
    ASSERT_TRUE(world.until([&] { return boar->getActivity() != cProductionPet::ACTIVITY_EATING; }, {boar}));
    EXPECT_FLOAT_EQ(grass->getValue(), 0);
    // The frame that ends the meal loses its own bit of life again.
    EXPECT_NEAR(boar->getLife(), before + 3, 0.001);
    // Still hungry, no grass left: it searches, crying, one arrival after
    // another.
    EXPECT_EQ(boar->getActivity(), cProductionPet::ACTIVITY_TO_GRASS);
    // The level counts a miss when a hungry animal reaches the end of its walk and finds no grass.
    // The first miss is also what starts the crying.
    ASSERT_TRUE(world.until([&] { return world.level->getGrassMisses() == 1; }, {boar}));
    EXPECT_TRUE(boar->isCrying());
    // Setting the target to where the animal stands makes the next frame an arrival, so the second
    // miss comes within 3 frames and not after another long walk.
    boar->walkTarget() = boar->getPosition();
    ASSERT_TRUE(world.until([&] { return world.level->getGrassMisses() == 2; }, {boar}, 3));
    // Grass appears: the searcher turns to it and stops crying on arrival.
    cGrass* fresh = world.tuft(Vector2(300, 420), 50);
    ASSERT_NE(fresh, nullptr);
    world.frames(1, {boar});
    // The animal aims its mouth, not its centre, at the tuft. EatOffset -20 puts the mouth 20 to
    // the left, or 20 to the right when mirrored, so for a tuft at x 300 the target is 320 on the
    // default side and 280 on the mirrored one.
    EXPECT_FLOAT_EQ(boar->walkTarget().x, fresh->getPosition().x - (boar->isMirroredSide() ? 20 : -20));
    ASSERT_TRUE(world.until([&] { return boar->getActivity() == cProductionPet::ACTIVITY_EATING; }, {boar}));
    EXPECT_FALSE(boar->isCrying());
    // An arrival at grass is no miss, so the count stays where the two empty arrivals left it.
    EXPECT_EQ(world.level->getGrassMisses(), 2);
}

TEST(ProductionPetGrass, AMealThatEndsFullCutsLifeBackAndTheAnimalWanders) {
    PetWorld world(std::string(CALM) + "HungrySpeed='0.01' OneTimeBite='5'");
    cGrass* grass = world.tuft(Vector2(500, 300), 8);
    cProductionPet* boar = world.pet(PET_BOAR, Vector2(300, 300));
    // 4.9 is just below the limit of 5, so the animal still goes to eat. The first bite brings it
    // to 9.9 and the second, of the remaining 3, to 12.9, which is cut to 10.
    boar->setLife(4.9f);
    world.frames(1, {boar});
    ASSERT_TRUE(world.until([&] { return boar->getActivity() == cProductionPet::ACTIVITY_EATING; }, {boar}));
    // Two bites: 8 -> 3 -> 0, life 4.9 + 8 passes the full 10 and is cut back.
    ASSERT_TRUE(world.until([&] { return boar->getActivity() != cProductionPet::ACTIVITY_EATING; }, {boar}));
    // The tuft loses everything that was bitten off, including the part that no longer fits into
    // the animal's life.
    EXPECT_FLOAT_EQ(grass->getValue(), 0);
    EXPECT_NEAR(boar->getLife(), 10, 0.001);
    EXPECT_EQ(boar->getActivity(), cProductionPet::ACTIVITY_NONE);
    EXPECT_FLOAT_EQ(boar->getSpeed(), 100);
}

TEST(ProductionPetGrass, TheMouthsSideAndANearerTuftEndingTheMeal) {
    PetWorld world(std::string(CALM) + "HungrySpeed='0.01' OneTimeBite='1'");
    cGrass* grass = world.tuft(Vector2(400, 300), 100);
    ASSERT_NE(grass, nullptr);
    const Vector2 t = grass->getPosition();
    // The default mouth is 20 to the left of the animal, so standing at t.x + 20 puts it exactly
    // on the tuft at t.x.
    cProductionPet* boar = world.pet(PET_BOAR, Vector2(t.x + 20, t.y));
    // The default mouth stands on the tuft.
    EXPECT_EQ(boar->getClosestGrass(), grass);
    EXPECT_FALSE(boar->isMirroredSide());
    // Both mouths equally far: the mirrored side.
    boar->setPosition(Vector2(t.x, t.y - 10));
    // getClosestGrass() also stores which mouth was nearer, so isMirroredSide() speaks about the
    // latest search. Here the mouths are at t.x - 20 and t.x + 20, both 10 above the tuft, and the
    // tie goes to the mirrored side.
    EXPECT_EQ(boar->getClosestGrass(), grass);
    EXPECT_TRUE(boar->isMirroredSide());

    boar->setPosition(Vector2(t.x + 20, t.y));
    boar->setLife(4);
    world.frames(1, {boar});
    ASSERT_TRUE(world.until([&] { return boar->getActivity() == cProductionPet::ACTIVITY_EATING; }, {boar}));
    EXPECT_FALSE(boar->getInverseX());
    // A tuft at the mirrored mouth: as near, and the mirrored side wins.
    cGrass* other = world.tuft(Vector2(t.x + 40, t.y), 100);
    ASSERT_NE(other, nullptr);
    // The tie below exists only if a second tuft really grew and the level did not hand back the
    // first one.
    ASSERT_NE(other, grass);
    // The animal stands at t.x + 20, so its mirrored mouth is at t.x + 40, right on the new tuft,
    // and both mouths have distance 0. The search goes on during a meal, so one frame is enough to
    // give up the first tuft.
    world.frames(1, {boar});
    EXPECT_NE(boar->getActivity(), cProductionPet::ACTIVITY_EATING);
    EXPECT_EQ(boar->getActivity(), cProductionPet::ACTIVITY_TO_GRASS);
    ASSERT_TRUE(world.until([&] { return boar->getActivity() == cProductionPet::ACTIVITY_EATING; }, {boar}));
    EXPECT_EQ(boar->getEatenTuft(), other->getNumber());
    // The animal now faces the other way, so that the picture agrees with the mouth it eats with.
    EXPECT_TRUE(boar->getInverseX());
}

// ---------------------------------------------------------------- crying

TEST(ProductionPetCrying, ThreeLoopsPerKindWaitersInheritAndPausing) {
    PetWorld world(std::string(CALM) + "HungrySpeed='0.01'");
    std::vector<cProductionPet*> boars;
    boars.reserve(4);
    // Four animals of one kind are one more than the three loops a kind may play, so exactly one
    // has to wait.
    for (int i = 0; i < 4; ++i) boars.push_back(world.pet(PET_BOAR, Vector2(200 + 50 * i, 300)));
    for (cProductionPet* boar : boars) boar->setLife(4);
    world.frames(1, boars);
    // Each animal is told that it has arrived. Without any grass all four count a miss and start
    // to cry within the next two frames.
    for (cProductionPet* boar : boars) boar->walkTarget() = boar->getPosition();
    world.frames(2, boars);
    EXPECT_EQ(world.level->getGrassMisses(), 4);
    EXPECT_EQ(cProductionPet::cryingCount, 4);
    EXPECT_EQ(cProductionPet::hungryLoops[PET_BOAR], 3);
    ASSERT_EQ(cProductionPet::waitingCriers[PET_BOAR].size(), 1u);
    EXPECT_EQ(world.played("idle.wav"), 3u);
    cProductionPet* waiter = *cProductionPet::waitingCriers[PET_BOAR].begin();
    // A waiting animal cries and is counted in cryingCount, but it has no channel of its own.
    EXPECT_EQ(waiter->getHungryLoop(), nullptr);
    cProductionPet* holder = nullptr;
    for (cProductionPet* boar : boars)
        if (boar->getHungryLoop()) holder = boar;
    ASSERT_NE(holder, nullptr);

    // Pausing follows the view.
    holder->disable();
    EXPECT_TRUE(holder->getHungryLoop()->isPaused());
    holder->enable();
    EXPECT_TRUE(holder->getHungryLoop()->isPlaying());

    // The holder stops: the waiter takes its channel, nothing restarts.
    cChannel* channel = holder->getHungryLoop();
    holder->disableHungrySound();
    EXPECT_EQ(waiter->getHungryLoop(), channel);
    // The loop changes its owner and does not end, so the kind still has 3 loops while the number
    // of criers drops from 4 to 3.
    EXPECT_EQ(cProductionPet::hungryLoops[PET_BOAR], 3);
    EXPECT_TRUE(cProductionPet::waitingCriers[PET_BOAR].empty());
    EXPECT_EQ(cProductionPet::cryingCount, 3);
    EXPECT_EQ(world.played("idle.wav"), 3u);

    // Another kind plays its own loops.
    cProductionPet* ram = world.pet(PET_RAM, Vector2(600, 300));
    // The limit is kept per kind: the ram gets a loop although the boars already play their three.
    ram->enableHungrySound();
    EXPECT_EQ(cProductionPet::hungryLoops[PET_RAM], 1);
    // The animals are deleted while they are still crying. The destructor has to give back the
    // loop and the place in the crying count, or these static counters would stay too high for
    // whatever runs next.
    delete ram;
    for (cProductionPet* boar : boars) delete boar;
    EXPECT_EQ(cProductionPet::cryingCount, 0);
    EXPECT_EQ(cProductionPet::hungryLoops[PET_BOAR], 0);
    EXPECT_EQ(cProductionPet::hungryLoops[PET_RAM], 0);
}

TEST(ProductionPetCrying, TheNinthCrierGetsNoHungryDust) {
    std::string dusty = petXml("Boar", "");
    // The dust is a child element, so it is put in just before the <Life> child of the finished
    // definition; keys() can only add attributes.
    dusty.insert(dusty.find("<Life "), "<HungryDust Visible='1' Enable='1' pyro_file='Effects/dust.pyro'/>");
    PetWorld world(CALM, true, 1, "",
                   {{"Game/Characters/w0/Boar.xml", dusty},
                    {"Effects/dust.pyro",
                     "<ParticleEffect version=\"1\"><Emitter name=\"Dust\"><Layer texture=\"puff.png\" "
                     "rate=\"10\" life=\"1\"/></Emitter></ParticleEffect>"}});
    std::vector<cProductionPet*> boars;
    boars.reserve(9);
    for (int i = 0; i < 9; ++i) boars.push_back(world.pet(PET_BOAR, Vector2(150 + 50 * i, 300)));
    for (cProductionPet* boar : boars) {
        // All nine animals own a dust effect. What the ninth lacks is only the start of it,
        // because eight are already crying.
        ASSERT_NE(boar->getHungryDust(), nullptr);
        boar->enableHungrySound();
    }
    // The dust goes by the order in which the animals began to cry, which is their order in the
    // list: numbers 0 to 7 have it, number 8 does not.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(boars[i]->getHungryDust()->isStarted(), i < 8) << i;
    // A crier that stops clears its dust.
    boars[0]->disableHungrySound();
    EXPECT_FALSE(boars[0]->getHungryDust()->isStarted());
}

TEST(ProductionPetCrying, WithoutAnIdleSoundNothingPlaysOrWaits) {
    PetWorld world(CALM, true, 1, "", {{"Game/Characters/w0/Yak.xml", petXml("Yak", "IdleSound=''")}});
    std::vector<cProductionPet*> yaks;
    yaks.reserve(5);
    // Five is more than the three loops of a kind, so with an idle sound two of these would wait.
    // Without one they are counted as crying, but none takes a loop and none is put on the waiting
    // list.
    for (int i = 0; i < 5; ++i) yaks.push_back(world.pet(PET_YAK, Vector2(200 + 50 * i, 300)));
    EXPECT_EQ(yaks[0]->getIdleSound(), nullptr);
    for (cProductionPet* yak : yaks) yak->enableHungrySound();
    EXPECT_EQ(cProductionPet::cryingCount, 5);
    EXPECT_EQ(cProductionPet::hungryLoops[PET_YAK], 0);
    EXPECT_TRUE(cProductionPet::waitingCriers[PET_YAK].empty());
    for (cProductionPet* yak : yaks) yak->disableHungrySound();
    EXPECT_EQ(cProductionPet::cryingCount, 0);
}

// ---------------------------------------------------------------- starving

TEST(ProductionPetStarving, TheDeathLookPlaysOnceFadesAndTheLossCountsTwice) {
    PetWorld world(CALM);
    cProductionPet* ram = world.pet(PET_RAM, Vector2(300, 300));
    const Int lost = world.level->getObjectsLost();
    ram->setLife(-0.01f);
    // The crying is started by hand so that the checks below can show that dying ends it.
    ram->enableHungrySound();
    world.frames(1, {ram});
    ASSERT_TRUE(ram->isDead());
    EXPECT_FALSE(ram->isOnGround());
    EXPECT_FALSE(ram->isCrying());
    EXPECT_TRUE(ram->isState(cProductionPet::STATE_DEATH));
    // The first of two losses is counted in the frame in which the animal dies; the second follows
    // when its death look is over. The flag for losing nothing is already gone at the first.
    EXPECT_EQ(world.level->getObjectsLost(), lost + 1);
    EXPECT_FALSE(world.level->getAwardFlag(cLevel::AWARD_FLAG_NOTHING_LOST));
    EXPECT_EQ(world.played("deth.wav"), 1u);
    Float lastAlpha = 1;
    int frames = 0;
    // The limit of 100 frames ends the loop if the animal is never queued; the check after the
    // loop then reports it.
    while (!cScavenger::isQueued(ram) && frames < 100) {
        // Counted by its kind until it goes.
        EXPECT_EQ(world.level->getCurrentVal(petGoal(PET_RAM)), 1u);
        world.frames(1, {ram});
        ++frames;
        const Float alpha = ram->getAlpha();
        // In the first half of the look the animal stays fully opaque. After that its alpha may
        // only fall, which the comparison with the previous frame checks.
        if (ram->getAnimPosition() <= 0.5f) {
            EXPECT_FLOAT_EQ(alpha, 1) << frames;
        }
        EXPECT_LE(alpha, lastAlpha);
        lastAlpha = alpha;
    }
    EXPECT_TRUE(cScavenger::isQueued(ram));
    // The last of four frames of a 1 s look starts at 0.75 s.
    EXPECT_GE(frames, 15);
    // At 0.05 s a frame, 0.75 s is 15 frames; one more is allowed for rounding in the sum of the
    // frame times.
    EXPECT_LE(frames, 16);
    EXPECT_LT(lastAlpha, 1);
    EXPECT_EQ(world.level->getObjectsLost(), lost + 2);
    EXPECT_EQ(world.played("deth.wav"), 1u);
    // The queued animal is deleted only here, and with it goes its place in the goal's count. From
    // here on ram must not be used.
    cScavenger::freeAll();
    EXPECT_EQ(world.level->getCurrentVal(petGoal(PET_RAM)), 0u);
}

// ---------------------------------------------------------------- registries

TEST(ProductionPetRegistry, GetRandomTakesOnlyLandedLiveAnimals) {
    PetWorld world(CALM);
    EXPECT_EQ(cProductionPet::getRandom(PET_BOAR), nullptr);
    // Stays in the air for the whole test. It is in the registry of its kind but has not landed,
    // so getRandom() must pass over it.
    cProductionPet* falling = world.pet(PET_BOAR, Vector2(200, 300), false);
    EXPECT_EQ(cProductionPet::getRandom(PET_BOAR), nullptr);
    cProductionPet* starving = world.pet(PET_BOAR, Vector2(300, 300));
    starving->setLife(-1);
    world.frames(1, {starving});
    ASSERT_TRUE(starving->isDead());
    EXPECT_EQ(cProductionPet::getRandom(PET_BOAR), nullptr);
    cProductionPet* standing = world.pet(PET_BOAR, Vector2(400, 300));
    // Two unsuitable boars stand beside the good one in the registry. Twenty draws make it very
    // unlikely that a wrong choice stays hidden.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(cProductionPet::getRandom(PET_BOAR), standing);
    EXPECT_EQ(cProductionPet::getRandom(PET_RAM), nullptr);
    static_cast<void>(falling);
}

TEST(ProductionPetRegistry, RandomLivesKeepTheRegistriesAndTheCryingConsistent) {
    // Animals are created, deleted, set crying and calmed in random order, and after every step
    // the static registries and counters are compared with a fresh count over the live animals.
    // This finds orders of calls that no written case covers.
    PetWorld world(CALM);
    std::vector<cProductionPet*> live;
    // The fixed seed makes each run take the same 300 steps, so a failure can be repeated.
    randomSeed(99);
    for (int step = 0; step < 300; ++step) {
        // 0 creates an animal, 1 deletes one, 2 starts and 3 stops its crying. With no animals
        // left, each action turns into creating one.
        const Int action = randomNext() % 4;
        if (action == 0 || live.empty()) {
            const ePet kind = randomNext() % 2 ? PET_BOAR : PET_RAM;
            live.push_back(world.pet(kind, Vector2(200 + Float(randomNext() % 400), 300)));
        } else {
            const size_t i = size_t(randomNext()) % live.size();
            if (action == 1) {
                delete live[i];
                live.erase(live.begin() + Int(i));
            } else if (action == 2) {
                // The animal may already be crying, and in the branch below it may already be
                // quiet. Such a repeated call must not change the counters a second time.
                live[i]->enableHungrySound();
            } else {
                live[i]->disableHungrySound();
            }
        }
        size_t kinds = 0;
        for (const auto& registry : cProductionPet::kindPets) kinds += registry.size();
        ASSERT_EQ(kinds, live.size());
        ASSERT_EQ(cProductionPet::REGISTRY::storage.size(), live.size());
        Int crying = 0;
        Int loops[2] = {0, 0};
        for (cProductionPet* pet : live) {
            if (pet->isCrying()) ++crying;
            if (pet->getHungryLoop()) ++loops[pet->getPetKind() == PET_BOAR ? 0 : 1];
            // A waiter has to be crying and must not hold a loop. An animal left here after it
            // stopped or was deleted would later be handed a channel it must not have.
            if (cProductionPet::waitingCriers[pet->getPetKind()].count(pet)) {
                ASSERT_TRUE(pet->isCrying());
                ASSERT_EQ(pet->getHungryLoop(), nullptr);
            }
        }
        ASSERT_EQ(cProductionPet::cryingCount, crying);
        ASSERT_EQ(cProductionPet::hungryLoops[PET_BOAR], loops[0]);
        ASSERT_EQ(cProductionPet::hungryLoops[PET_RAM], loops[1]);
        ASSERT_LE(loops[0], 3);
        ASSERT_LE(loops[1], 3);
    }
    for (cProductionPet* pet : live) delete pet;
    EXPECT_EQ(cProductionPet::cryingCount, 0);
}

TEST(ProductionPetRegistry, TheKindCounterTakesTheStoryPrefix) {
    for (const Bool story : {false, true}) {
        PetWorld world(CALM);
        // The mode is a global that outlives the test, so it is set back at the end of each round.
        // Each creation adds one under Yak, or under s_Yak in the story, and the key of the other
        // mode must stay at 0.
        isStoryMode = story;
        world.pet(PET_YAK, Vector2(300, 300));
        world.pet(PET_YAK, Vector2(350, 300));
        EXPECT_EQ(cProfile::getULong(u"s_Yak"), story ? 2u : 0u);
        EXPECT_EQ(cProfile::getULong(u"Yak"), story ? 0u : 2u);
        isStoryMode = false;
    }
}

// ---------------------------------------------------------------- enemies

TEST(ProductionPetEnemy, AnEnemyNearbyThatTheWalkWouldCrossSendsTheAnimalAway) {
    // The enemy stands to the right of the animal at x 300, and the limit of its effect lies
    // between 90 and 110. Distance alone is not enough: the walk must also lead towards the enemy.
    const struct {
        Float distance;
        Float targetX;
        Bool flees;
    } cases[] = {
        {90, 600, true},    // the target lies beyond the enemy
        {110, 600, false},  // too far
        {90, 100, false},   // the target is on the animal's own side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        PetWorld world(CALM);
        cProductionPet* boar = world.pet(PET_BOAR, Vector2(300, 350));
        auto* enemy = new cEnemy(world.level.get(), ENEMY_BEAR, ENEMY_TASK_0);
        enemy->setPosition(Vector2(300 + c.distance, 350));
        // The target has to be set before the call, because onEnemyComing() decides by where the
        // animal is heading.
        boar->walkTarget() = Vector2(c.targetX, 350);
        boar->onEnemyComing(enemy);
        if (c.flees) {
            // The new target lies 200 from the enemy on the animal's side: with the enemy at 390
            // that is 190, to the left of the animal at 300.
            EXPECT_FLOAT_EQ(boar->walkTarget().x, 300 + c.distance - 200);
            EXPECT_FLOAT_EQ(boar->walkTarget().y, 350);
        } else {
            EXPECT_FLOAT_EQ(boar->walkTarget().x, c.targetX);
        }
        // The test made the enemy itself and removes it before the level goes.
        delete enemy;
    }
}

// ---------------------------------------------------------------- the level

TEST(ProductionPetLevel, StartAnimalsFallInAndCountForTheLiveAnimalGoals) {
    // As the checks below show, type 0 is the boar, 2 the ram and 11 the cat. The list belongs to
    // the second level of the catalogue, the one at index 1 that this world starts.
    const std::string start =
        "<StartPets><P Type='0' Count='2'/><P Type='2' Count='1'/><P Type='11' Count='1'/></StartPets>";
    PetWorld world(CALM, true, 1,
                   qvtest::catalogueXml(qvtest::levelXml("Name='first'") +
                                        qvtest::levelXml("Name='second' StartMoney='10'", start)));
    world.level->load();
    EXPECT_EQ(cProductionPet::kindPets[PET_BOAR].size(), 2u);
    EXPECT_EQ(cProductionPet::kindPets[PET_RAM].size(), 1u);
    EXPECT_EQ(cCat::cats.size(), 1u);
    EXPECT_EQ(world.level->getCurrentVal(petGoal(PET_BOAR)), 2u);
    EXPECT_EQ(world.level->getCurrentVal(petGoal(PET_RAM)), 1u);
    EXPECT_EQ(world.level->getCurrentVal(petGoal(PET_YAK)), 0u);
    const Vector2 delay = world.level->getPetFallDelay();
    // This registry holds production animals only, so the cat is not part of the loop. Each animal
    // gets its own delay from the level's range, and its landing point has to lie inside the zone
    // in which animals may move.
    for (cProductionPet* pet : cProductionPet::REGISTRY::storage) {
        EXPECT_TRUE(pet->isPlacedByLevel());
        EXPECT_GE(pet->getFallingDelay(), delay.x);
        EXPECT_LE(pet->getFallingDelay(), delay.y);
        EXPECT_TRUE(world.level->getMovingZone().isInside(pet->getPosition()));
    }
}

TEST(ProductionPetLevel, TheCarScreenSeesTheFieldAnimalsOfEveryRegistry) {
    PetWorld world(CALM);
    // The source is a static hook through which the car screen asks for the animals without
    // knowing the level. It is taken out again at the end of the test, so that later tests do not
    // find it installed.
    cLevel::installFieldPetSource();
    ASSERT_NE(cCarScreen::getFieldPetSource(), nullptr);
    cProductionPet* yak = world.pet(PET_YAK, Vector2(300, 300));
    cProductionPet* ram = world.pet(PET_RAM, Vector2(350, 300));
    world.level->createPet(PET_CAT);
    world.level->createPet(PET_DOG);
    // The ram starves but is not yet removed. It has to stay in the list, marked as lost, so the
    // source still gives four animals.
    ram->setLife(-1);
    world.frames(1, {ram});
    std::vector<cCarScreen::sFieldPet> pets;
    cCarScreen::getFieldPetSource()(pets);
    ASSERT_EQ(pets.size(), 4u);
    std::vector<ePet> kinds;
    kinds.reserve(pets.size());
    for (const auto& pet : pets) kinds.push_back(pet.kind);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), PET_YAK), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), PET_RAM), 1);
    // The production animals come first, then the cats, then the dogs. The order of the yak and
    // the ram is not fixed, so those two are only counted.
    EXPECT_EQ(kinds[2], PET_CAT);
    EXPECT_EQ(kinds[3], PET_DOG);
    for (const auto& pet : pets) {
        EXPECT_NE(pet.view, nullptr);
        EXPECT_EQ(pet.lost, pet.view == ram);
    }
    static_cast<void>(yak);
    cCarScreen::setFieldPetSource(nullptr);
}

// ---------------------------------------------------------------- demo data

TEST(ProductionPetData, EveryWorldHasEachKindsDefinition) {
    // Reads the built data and not the small definitions above, so it checks the files of all
    // seven worlds, w0 to w6.
    qvtest::BuiltData data;
    ASSERT_TRUE(data.mount()) << "QV_DATA_DIR names the built data folder";
    for (const char* kind : {"Boar", "BoarUp", "Ram", "RamUp", "Yak", "YakUp"}) {
        for (int w = 0; w < 7; ++w) {
            const std::string path = "Game/Characters/w" + std::to_string(w) + "/" + kind + ".xml";
            SCOPED_TRACE(path);
            iXML* xml = data.resources().getXML(String(path));
            ASSERT_NE(xml, nullptr);
            Float bite = 0, life = 0;
            fromString(bite, (*xml)[u"OneTimeBite"]);
            fromString(life, (*xml)[u"HungryValue"]);
            EXPECT_GT(bite, 0);
            EXPECT_GT(life, 0);
            // These keys have to be present and not empty in every definition; their values are
            // not judged here.
            for (const char16_t* key : {u"HungrySpeed", u"HungryPart", u"ProductionPeriod", u"WaitTime",
                                        u"WaitAppearanceTime", u"DoubleDropProb", u"DoubleDropDelta0",
                                        u"DoubleDropDelta1", u"EatOffset", u"IdleSound", u"DethSound",
                                        u"EnemyCrackDethSound"})
                EXPECT_FALSE((*xml)[key].empty()) << WString(key).narrow();
            iXML* states = nullptr;
            ASSERT_TRUE(xml->get(String("AnimationStates"), states) && states);
            // The stronger ram has no produce look: its good drops as it walks.
            EXPECT_EQ(states->getNodeCount(), std::string(kind) == "RamUp" ? 2u : 3u);
            iXML* life_bar = nullptr;
            EXPECT_TRUE(xml->get(String("Life"), life_bar) && life_bar);
            // getXML() hands out a reference that the caller has to give back, once for each file.
            xml->release();
        }
    }
    data.unmount();
}

// ---------------------------------------------------------------- the shop

TEST(AnimalShop, TheBuyTableOfEveryWorld) {
    // Rows are worlds and columns are buttons. Only the column of button 3 changes from world to
    // world; in the last two rows it holds 15, the entry of a button that sells nothing.
    const Int table[7][6] = {
        {0, 2, 4, 6, 11, 12},  {0, 2, 4, 7, 11, 12},  {0, 2, 4, 8, 11, 12},  {0, 2, 4, 9, 11, 12},
        {0, 2, 4, 10, 11, 12}, {0, 2, 4, 15, 11, 12}, {0, 2, 4, 15, 11, 12},
    };
    for (Int w = 0; w < 7; ++w)
        for (Int b = 0; b < 6; ++b) EXPECT_EQ(cStatusPanel::getBuyKind(w, b), static_cast<ePet>(table[w][b])) << w << b;
    // One past the last world and one past the last button: the lookup answers PET_NONE and does
    // not read beyond its table.
    EXPECT_EQ(cStatusPanel::getBuyKind(7, 0), PET_NONE);
    EXPECT_EQ(cStatusPanel::getBuyKind(0, 6), PET_NONE);
}

TEST(AnimalShop, EachButtonBuysItsAnimalAtItsPriceInBothGames) {
    const struct {
        Bool story;
        Int button;
        ePet kind;
        ULong price;
    } cases[] = {
        {false, 0, PET_BOAR, 100}, {false, 1, PET_RAM, 200}, {false, 2, PET_YAK, 300},
        {true, 0, PET_BOAR, 99},   {true, 1, PET_RAM, 199},  {true, 2, PET_YAK, 299},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.story ? " story" : " normal"));
        // Set before the world is built, so that the status panel is made for the game whose
        // prices are checked. In the story each price is one lower.
        isStoryMode = c.story;
        PetWorld world(CALM);
        // Money equal to the price buys and leaves nothing; then nothing more.
        world.panel->changeMoney(c.price);
        EXPECT_TRUE(world.panel->getBuyButton(c.button)->isOwnEnabled());
        cStatusPanel::onBuyButton(world.panel->getBuyButton(c.button));
        EXPECT_EQ(world.panel->getMoney(), 0u);
        ASSERT_EQ(cProductionPet::kindPets[c.kind].size(), 1u);
        cProductionPet* pet = *cProductionPet::kindPets[c.kind].begin();
        // The flag tells a bought animal from one that the level placed at its start.
        EXPECT_FALSE(pet->isPlacedByLevel());
        EXPECT_TRUE(world.level->getMovingZone().isInside(pet->getPosition()));
        EXPECT_FALSE(world.panel->getBuyButton(c.button)->isOwnEnabled());
        // The handler is called although the button is disabled, so it has to check the money
        // itself and not rely on the button.
        cStatusPanel::onBuyButton(world.panel->getBuyButton(c.button));
        EXPECT_EQ(cProductionPet::kindPets[c.kind].size(), 1u);
        EXPECT_EQ(world.level->getCurrentVal(petGoal(c.kind)), 1u);
    }
}

TEST(AnimalShop, EveryBoughtAnimalFallsAtItsOwnPointAndTheCatTakesItsShopLevel) {
    PetWorld world(CALM);
    world.panel->changeMoney(10000);
    for (int i = 0; i < 3; ++i) cStatusPanel::onBuyButton(world.panel->getBuyButton(0));
    EXPECT_EQ(world.panel->getMoney(), 10000u - 300u);
    // A set drops equal points, so three entries for three animals mean that no two share a
    // landing point.
    std::set<std::pair<Float, Float>> points;
    for (cProductionPet* boar : cProductionPet::kindPets[PET_BOAR])
        points.insert({boar->getPosition().x, boar->getPosition().y});
    EXPECT_EQ(points.size(), 3u);
    for (const Engine::UInt level : {0u, 2u}) {
        // The key depends on the mode, and the level is read at the moment of the purchase: the
        // first cat stays at level 0 although the shop level is 2 when the second one is bought.
        cProfile::setUInt(modeKey(u"UpCat"), level);
        cStatusPanel::onBuyButton(world.panel->getBuyButton(4));
        cCat* newest = nullptr;
        // The two cats have different levels, so at most one of them matches in each round.
        for (cCat* cat : cCat::cats)
            if (cat->getCatLevel() == Int(level)) newest = cat;
        ASSERT_NE(newest, nullptr) << level;
    }
    EXPECT_EQ(cCat::cats.size(), 2u);
}

TEST(AnimalShop, TheDogButtonDropsOneMoreDogPerUpgradeForOnePrice) {
    PetWorld world(CALM);
    // An upgrade level of 2 means 1 + 2 = 3 dogs, while the price of 600 is taken once and leaves
    // no money.
    cProfile::setUInt(u"UpDog", 2);
    world.panel->changeMoney(600);
    cStatusPanel::onBuyButton(world.panel->getBuyButton(5));
    EXPECT_EQ(world.panel->getMoney(), 0u);
    ASSERT_EQ(cRegistry<cDog>::storage.size(), 3u);
    int atOnce = 0;
    for (cDog* dog : cRegistry<cDog>::storage) {
        const Float delay = dog->getFallingDelay();
        if (delay == 0) {
            ++atOnce;
        } else {
            EXPECT_GE(delay, 0.1f);
            EXPECT_LE(delay, 0.7f);
        }
    }
    // Only the last dog of the purchase starts its descent at once.
    EXPECT_EQ(atOnce, 1);
}

TEST(AnimalShop, SalePricesFollowTheButtonsAndTruncate) {
    // The story prices 99, 199, ..., 599 make fractional products.
    isStoryMode = true;
    PetWorld world(CALM);
    // Each value is a share or multiple of a button's price with the fraction cut off. For the
    // boars, half of 99 is 49.5 and three quarters are 74.25, giving 49 and 74. A quarter of 599
    // is 149.75 and gives 149, where rounding would give 150.
    const ULong expected[13] = {49, 74, 99, 149, 149, 224, 798, 798, 798, 798, 798, 249, 149};
    for (Int kind = 0; kind < 13; ++kind) EXPECT_EQ(world.panel->getPetSellCost(kind), expected[kind]) << kind;
    // A kind just outside the 13 known ones, on either side, is worth nothing.
    EXPECT_EQ(world.panel->getPetSellCost(13), 0u);
    EXPECT_EQ(world.panel->getPetSellCost(-1), 0u);
}

TEST(AnimalShop, AButtonWithoutAnAnimalStaysHiddenAndBuysNothing) {
    // World index 5 (the sixth): button 3 names no animal.
    qvtest::GoodsWorld world(
        qvtest::goodsWorldXml(0, "", ""), qvtest::depotXml("150 450"),
        qvtest::catalogueXml(qvtest::levelXml("Name='first'") +
                             qvtest::levelXml("Name='sixth' World='6' Index='1' RWorld='6'", "", false)));
    // Index 1 is the level in the sixth world. No animal definitions are needed, because nothing
    // is bought in this test.
    world.start(1);
    cStatusPanel& panel = *world.panel;
    EXPECT_FALSE(panel.getBuyButton(3)->isOwnVisible());
    EXPECT_TRUE(panel.getBuyButton(2)->isOwnVisible());
    // With far more money than any price, a button that stays disabled cannot be disabled for lack
    // of money. Button 0 serves as the comparison.
    panel.changeMoney(1000000);
    EXPECT_FALSE(panel.getBuyButton(3)->isOwnEnabled());
    EXPECT_TRUE(panel.getBuyButton(0)->isOwnEnabled());
    // Even when called directly, the handler has to stop before it takes money or creates an
    // animal.
    cStatusPanel::onBuyButton(panel.getBuyButton(3));
    EXPECT_EQ(panel.getMoney(), 1000000u);
    EXPECT_TRUE(cProductionPet::REGISTRY::storage.empty());
}

}  // namespace
