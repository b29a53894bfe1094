// The super animal: the call for food, the run to it and the meal, the
// production phase with its drill loop, the life floor, and the food a
// deleted animal held.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/GoodsFixtures.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/animals/SuperPet.h"
#include "platform/sound/SoundLibrary.h"
#include "support/SoundFixtures.h"
#include "Ui/Scavenger.h"

using namespace Engine;

namespace {

// Steps super animals through a small world whose definitions and sounds are written as test data,
// in frames of 50 ms, so 20 frames make a second. The cases set only the attributes they care
// about, place a bull already on the ground, advance it by a counted number of frames and then
// read its activity, animation state, life and timers. What it plays is judged from the calls the
// sound platform recorded. Goods and a cat's claims are read from static lists rather than from
// the world.
const char* const SOUNDS = "DrillSound='Sounds/drill.wav' IdleSound='Sounds/idle.wav' ";

// The attributes are pasted as raw XML into the Bull tag, so they use single quotes and must not
// repeat one already set here. The four animation states share one element name, which leaves
// their order as the only thing that tells them apart. The call picture lasts 0.2 s, or 4 frames.
std::string bullXml(const std::string& _attributes) {
    return "<Bull Visible='1' Enable='1' Picture='walk.png' size='40 40' Speed='50' DeferredFallStart='1' "
           "HungryValue='10' HungryPart='0.5' OneTimeBite='6' EatTime='0.5' " +
           _attributes +
           "><AnimationStates><S Picture='eat.png' frame_size='40 40'/><S Picture='wait.png' frame_size='40 40'/>"
           "<S Picture='drill.png' frame_size='40 40'/><S Picture='call.png' anim_length='0.2' "
           "frame_size='40 40'/></AnimationStates></Bull>";
}

struct BullWorld : qvtest::GoodsWorld {
    explicit BullWorld(const std::string& _attributes) {
        // The definitions and sounds are stored before start(), so they are in place by the time
        // the world and its animals are built.
        shell.data("Game/Characters/w0/Bull.xml", bullXml(_attributes));
        const std::string wav = qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 440, 8000));
        shell.data("Sounds/drill.wav", wav);
        shell.data("Sounds/idle.wav", wav);
        shell.data("Game/Characters/w0/Cat.xml",
                   "<Cat Visible='1' Enable='1' Picture='cat.png' size='40 40' Speed='60' DeferredFallStart='1' "
                   "ProbStupid='1' ProbSmart='1'/>");
        start();
        build().show();
        level->enable();
    }
    cSuperPet* bull(const Vector2& _at) {
        auto* pet = new cSuperPet(level.get(), PET_BULL);
        pet->setPosition(_at);
        // Grounded by hand, so that no frame of a test is spent on a landing and the frame counts
        // start from walking.
        pet->setOnGround();
        return pet;
    }
    // Moves the clock by 50 ms and then processes the listed animals in order; an animal left out
    // is not processed here. A thrown String becomes a test failure and drops the remaining
    // frames, while the test itself goes on with its checks.
    void frames(int _n, std::initializer_list<cSuperPet*> _pets) {
        try {
            for (int i = 0; i < _n; ++i) {
                tick(50);
                for (cSuperPet* p : _pets) p->process();
            }
        } catch (const String& e) {
            ADD_FAILURE() << e;
        }
    }
    // Times a sample of the file was started.
    [[nodiscard]] size_t played(const std::string& _file) const {
        std::int64_t id = -1;
        for (const auto& [sample, file] : shell.inst.sound->samples())
            if (file.find(_file) != std::string::npos) id = sample;
        size_t count = 0;
        for (const platform::sSoundCall& call : shell.inst.sound->calls("samplePlayEx"))
            if (!call.args.empty() && call.args[0] == id) ++count;
        return count;
    }
};

TEST(SuperPetHunger, CallsOnceWaitsRunsToItsFoodAndEats) {
    // The period of 1000 keeps production out of this test, which is why the drill must not have
    // sounded by its end.
    BullWorld world(std::string(SOUNDS) + "ProductionPeriod='1000' ProduceTime='1' HungrySpeed='1'");
    cSuperPet* first = world.bull(Vector2(300, 300));
    cSuperPet* second = world.bull(Vector2(600, 300));
    EXPECT_EQ(first->getHungryTip(), static_cast<eTip>(66));
    EXPECT_EQ(first->getFood(), static_cast<eProduct>(33));
    // Life 4 lies under half of the HungryValue of 10, so both animals start out hungry.
    first->setLife(4);
    second->setLife(4);
    world.frames(3, {first, second});
    EXPECT_EQ(first->getActivity(), cSuperPet::CALLING);
    EXPECT_EQ(second->getActivity(), cSuperPet::CALLING);
    EXPECT_TRUE(first->isState(cSuperPet::STATE_CALL));
    // Kept to show that production stands still during the call: 10 more frames, or 0.5 s, must
    // not move this timer.
    const Float timer = first->getProductionTimer();
    world.frames(10, {first, second});
    // Those 0.5 s outlast the 0.2 s call picture, so the animation has gone over to waiting.
    EXPECT_TRUE(first->isState(cSuperPet::STATE_WAIT));
    // One start for each animal; the same count at the end shows that the second one, still
    // calling, does not repeat its sound.
    EXPECT_EQ(world.played("idle.wav"), 2u);
    EXPECT_FLOAT_EQ(first->getProductionTimer(), timer);

    // One food for two hungry animals: the nearer one runs, the other calls.
    auto* wheat = new cProduct(static_cast<eProduct>(33), true);
    wheat->setPosition(Vector2(400, 300));
    world.frames(1, {first, second});
    EXPECT_EQ(first->getActivity(), cSuperPet::RUNNING);
    EXPECT_EQ(first->getHeldFood(), wheat);
    EXPECT_TRUE(wheat->isReserved());
    // Twice the walking speed of 50, and back to 50 after the meal.
    EXPECT_FLOAT_EQ(first->getSpeed(), 100);
    // 100 units at 100 a second.
    world.frames(21, {first, second});
    EXPECT_EQ(first->getActivity(), cSuperPet::EATING);
    EXPECT_FALSE(wheat->isOwnVisible());
    const Float before = first->getLife();
    // The meal of 0.5 s takes 10 frames, and one more sees it finished.
    world.frames(11, {first, second});
    EXPECT_EQ(first->getActivity(), cSuperPet::WALKING);
    // A bite adds 6. Losing life at 1 a second through all 11 frames would cost 0.55 and break the
    // tolerance.
    EXPECT_NEAR(first->getLife(), before + 6, 0.11);
    EXPECT_FLOAT_EQ(first->getSpeed(), 50);
    EXPECT_EQ(second->getActivity(), cSuperPet::CALLING);
    EXPECT_EQ(world.played("idle.wav"), 2u);
    EXPECT_EQ(world.played("drill.wav"), 0u);
}

TEST(SuperPetHunger, LifeStopsAtZeroAndHeldFoodIsFreedWhenTheAnimalGoes) {
    BullWorld world(std::string(SOUNDS) + "ProductionPeriod='1000' ProduceTime='1' HungrySpeed='100'");
    cSuperPet* bull = world.bull(Vector2(300, 300));
    world.frames(10, {bull});
    // At 100 a second, 10 frames would take 50 from a life of at most 10, so only a floor gives
    // exactly 0.
    EXPECT_EQ(bull->getLife(), 0);
    EXPECT_FALSE(bull->isDead());
    EXPECT_EQ(bull->getActivity(), cSuperPet::CALLING);
    auto* wheat = new cProduct(static_cast<eProduct>(33), true);
    wheat->setPosition(Vector2(600, 300));
    world.frames(2, {bull});
    ASSERT_EQ(bull->getActivity(), cSuperPet::RUNNING);
    EXPECT_TRUE(wheat->isReserved());
    // The reservation must end with its holder, or the food would stay closed to other animals.
    delete bull;
    EXPECT_FALSE(wheat->isReserved());
}

// The food a super animal runs to ends on the way (it expires, or an enemy
// takes it) and another good is dropped at once into its block, as the
// allocator hands a freed block out again: the animal eats nothing it did not
// choose, and the new good stays where it is.
TEST(AddressReuseSuperPet, FoodThatEndsOnTheWayIsNeverTakenForAGoodMadeAtItsAddress) {
    const struct {
        const char* name;
        void (*end)(cProduct*);
    } cases[] = {
        {"expired",
         [](cProduct* _food) {
             _food->hide();
             discard(_food, String("expired"));
         }},
        {"taken by an enemy", [](cProduct* _food) { _food->enemyDestroy(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BullWorld world("ProductionPeriod='1000' ProduceTime='1' HungrySpeed='100'");
        cSuperPet* bull = world.bull(Vector2(300, 300));
        world.frames(10, {bull});
        ASSERT_EQ(bull->getActivity(), cSuperPet::CALLING);
        // The block is allocated by hand so that both goods are sure to get the same address,
        // which an ordinary new could not promise. An animal that compared bare addresses would
        // take the ore for its wheat.
        void* block = ::operator new(sizeof(cProduct));
        auto* wheat = new (block) cProduct(static_cast<eProduct>(33), true);
        wheat->setPosition(Vector2(400, 300));
        world.frames(1, {bull});
        ASSERT_EQ(bull->getActivity(), cSuperPet::RUNNING);
        ASSERT_EQ(bull->getHeldFood(), wheat);

        // The good ends as the deferred deletion would end it, but its block
        // stays for the good a house drops meanwhile.
        c.end(wheat);
        // Runs the destructor without freeing the memory, so the next good can be built in the
        // same block.
        wheat->~cProduct();
        auto* ore = new (block) cProduct(PRODUCT_ORE, true);
        // Far from where the wheat lay, so the animal finishes its run at a place where there is
        // no food.
        ore->setPosition(Vector2(700, 500));

        // 100 units at 100 a second, then a frame more.
        world.frames(22, {bull});
        EXPECT_NE(bull->getActivity(), cSuperPet::EATING);
        EXPECT_EQ(bull->getHeldFood(), nullptr);
        EXPECT_TRUE(ore->isOwnVisible());
        EXPECT_FALSE(cScavenger::isQueued(ore));
        EXPECT_FALSE(ore->isReserved());
        // Empties the deletion queue while the ore lives: a stale entry for its address would
        // destroy it here, and the check below stops the test before a second delete.
        cScavenger::freeAll();
        ASSERT_TRUE(cView::isValid(ore));
        delete ore;
    }
}

TEST(SuperPetProduction, TheDrillLoopsForTheProduceTimeAndStopsAtTheDrop) {
    const struct {
        const char* attributes;
        Bool drill;
        int produceFrames;
    } cases[] = {
        {"DrillSound='Sounds/drill.wav' IdleSound='Sounds/idle.wav' ProduceTime='1'", true, 20},
        // No drill sound: nothing plays and no channel opens.
        {"ProduceTime='1'", false, 20},
        // No produce time: the product drops in the phase's first frame.
        {"DrillSound='Sounds/drill.wav'", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Without hunger the life does not fall, so no call for food can interrupt production.
        BullWorld world(std::string(c.attributes) + " ProductionPeriod='1' HungrySpeed='0'");
        cSuperPet* bull = world.bull(Vector2(300, 300));
        int walk = 0;
        // The period of 1 s needs about 20 frames; the limit of 100 ends the loop if the phase
        // never comes.
        while (bull->getActivity() != cSuperPet::PRODUCING && walk < 100) {
            world.frames(1, {bull});
            ++walk;
        }
        ASSERT_EQ(bull->getActivity(), cSuperPet::PRODUCING);
        EXPECT_EQ(bull->getDrillLoop() != nullptr, c.drill);
        EXPECT_TRUE(bull->isState(cSuperPet::STATE_PRODUCE));
        const size_t goods = cProduct::liveProducts.size();
        // Pausing must follow the animal being disabled and enabled. No frame passes in between,
        // so the count of produce frames below is not affected.
        if (c.drill) {
            bull->disable();
            EXPECT_TRUE(bull->getDrillLoop()->isPaused());
            bull->enable();
            EXPECT_FALSE(bull->getDrillLoop()->isPaused());
        }
        int produce = 0;
        while (bull->getActivity() == cSuperPet::PRODUCING && produce < 100) {
            world.frames(1, {bull});
            ++produce;
        }
        // The product time of 1 s gives 20 frames, with one frame of leeway for where the phase
        // begins and ends.
        EXPECT_NEAR(produce, c.produceFrames, 1);
        EXPECT_EQ(cProduct::liveProducts.size(), goods + 1);
        size_t horns = 0;
        for (const cProduct* p : cProduct::liveProducts) horns += p->type == 23 ? 1 : 0;
        EXPECT_EQ(horns, 1u);
        EXPECT_EQ(bull->getDrillLoop(), nullptr);
        // Even the case that drops its product in the first frame has started the drill once.
        EXPECT_EQ(world.played("drill.wav"), c.drill ? 1u : 0u);
        // Walking again: the production timer counts from the drop.
        EXPECT_LE(bull->getProductionTimer(), 0.051f);
    }
}

TEST(SuperPetProduction, ACatCarriesTheDrilledGoodIntoTheDepot) {
    BullWorld world(std::string(SOUNDS) + "ProductionPeriod='1' ProduceTime='0.2' HungrySpeed='0'");
    cSuperPet* bull = world.bull(Vector2(300, 300));
    auto* cat = new cCat(world.level.get(), -1);
    cat->setPosition(Vector2(500, 400));
    cat->setOnGround();
    const cDepot* depot = cDepot::getInstance();
    int n = 0;
    // Stops at the first delivery, or after 400 frames, which is 20 s of play.
    while (depot->counts[23] == 0 && n < 400) {
        world.frames(1, {bull});
        // frames() takes super animals only, so the cat is stepped here, once for each frame of
        // the bull.
        cat->process();
        ++n;
    }
    EXPECT_EQ(depot->counts[23], 1u) << n;
    // With a single cat, any claim still standing must belong to its current trip; a larger set
    // would mean that a delivered good kept its claim.
    EXPECT_TRUE(cCat::claimedGoods.empty() || cat->getTripGoods().size() == cCat::claimedGoods.size());
}

}  // namespace
