// The service animals' gag and definition names, and the cat: its
// definition, its searches and claims, its trips to the goods and the goods
// that go while claimed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/animals/Dog.h"
#include "Game/GoodsFixtures.h"
#include "Game/goods/Product.h"
#include "system/Random.h"
#include "system/XML.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// A cat that stays where the test puts it until it is set on the ground.
std::string catXml(const std::string& _attributes) {
    // The caller's attributes follow the fixed ones in the same tag, so they must not repeat one
    // of those names. With an empty string the definition carries no search weights, which a dog
    // does without but the cat's constructor refuses.
    return "<Cat Visible='1' Enable='1' Picture='cat.png' size='40 40' Speed='40' DeferredFallStart='1' "
           "MaxVigilTime='7' " +
           _attributes + "><Gag Picture='gag.png'/></Cat>";
}

// With a stupid weight of 0 each search is a smart one, so a test can tell beforehand that the
// nearest good is taken.
const char* const SMART = "ProbStupid='0' ProbSmart='1'";

// Goods worlds with a cat definition in every world of the catalogue.
struct CatWorld : qvtest::GoodsWorld {
    explicit CatWorld(const std::string& _cat = SMART, const std::string& _worlds = qvtest::goodsWorldXml(0, "", ""),
                      const std::string& _depot = qvtest::depotXml("150 450"), const std::string& _catalogue = "")
        : GoodsWorld(_worlds, _depot, _catalogue) {
        // Each of the seven world folders gets the same set of files, so a test can switch worlds
        // through the catalogue alone and still find its definitions.
        for (int w = 0; w < 7; ++w) {
            const std::string folder = "Game/Characters/w" + std::to_string(w) + "/";
            shell.data(folder + "Cat.xml", catXml(_cat));
            shell.data(folder + "Dog.xml", catXml(""));
            const std::string service = "Game/Service/w" + std::to_string(w) + "/";
            shell.data(service + "Depot.xml", _depot);
            shell.data(service + "Well.xml",
                       qvtest::serviceBuildingXml("400 300", "", "ReloadTime='4' DeltaWater='1'"));
            shell.data(service + "Car.xml", qvtest::serviceBuildingXml("650 450"));
            shell.data(service + "Airplane.xml", qvtest::serviceBuildingXml("650 250"));
        }
    }
    // The list does not own the cats: clearing it deletes nothing, it only drops the pointers
    // before the level goes.
    ~CatWorld() {
        cats.clear();
        level.reset();
    }
    // Starts the level and shows it (the goods are its children).
    cLevel& open(UInt _levelIndex = 1) {
        // The level index has to be started before build() makes the level from it. Cats need the
        // built level as their parent, so open() comes before cat().
        start(_levelIndex);
        cLevel& built = build();
        built.show();
        built.enable();
        return built;
    }
    // A cat standing at _at, wandering.
    cCat* cat(const Vector2& _at, Int _level = -1) {
        // A level of -1 makes the cat read its level from the profile key UpCat, and any other
        // value is used as given. The walk target is set to the cat's own spot so that it stands
        // still until a search sends it off.
        auto* made = new cCat(level.get(), _level);
        made->setPosition(_at);
        made->setOnGround();
        made->walkTarget() = _at;
        cats.push_back(made);
        return made;
    }
    // The place index is what ties goods into one drop: goods with the same index belong together,
    // and the default -1 leaves a good on its own.
    static cProduct* good(eProduct _kind, const Vector2& _at, Int _place = -1) {
        auto* made = new cProduct(_kind, true);
        made->setPosition(_at);
        made->setPlaceIndex(_place);
        return made;
    }
    // One frame of 50 ms for every cat.
    void frame() {
        // The first frame stays below the 0.1 s between searches and the third is past it at 0.15
        // s, which is why tests run three frames before they expect a claim.
        tick(50);
        for (cCat* c : cats) c->process();
    }
    // Frames until the cat has no trip (at most _limit).
    int runTrip(cCat* _cat, int _limit = 400) {
        // Returns 0 when the cat has no trip to begin with. A result equal to _limit means the
        // trip never ended, so callers check that the count stays below it.
        int n = 0;
        while (!_cat->getTripGoods().empty() && n < _limit) {
            frame();
            ++n;
        }
        return n;
    }
    void sell(cCat* _cat) {
        // The cat must be in the list, since erasing the end iterator is undefined. It leaves the
        // list before it is deleted so that no later frame() processes a dead cat.
        cats.erase(std::find(cats.begin(), cats.end(), _cat));
        delete _cat;
    }
    std::vector<cCat*> cats;
};

// The World attribute counts from one while the folders count from zero: for _secondWorld 3 the
// level says World='4' and its files come from w3. The level made here is the second in the
// catalogue, so tests open it with index 1.
std::string twoWorldCatalogue(int _secondWorld) {
    return qvtest::catalogueXml(
        qvtest::levelXml("Name='first'") +
        qvtest::levelXml("World='" + std::to_string(_secondWorld + 1) + "' Index='2' RWorld='1' Name='second'", "",
                         false));
}

TEST(ServicePetNames, TheDefinitionFileOfEachKindInTheCurrentWorld) {
    CatWorld world(SMART, qvtest::goodsWorldXml(3, "", ""), qvtest::depotXml("150 450"), twoWorldCatalogue(3));
    world.start(1);
    // Only the cat and the dog have a file name of their own; for the other kinds the result is
    // the bare folder of the world.
    const struct {
        eGlobalPet kind;
        const char* name;
    } cases[] = {{GLOBAL_PET_CAT, "Game/Characters/w3/Cat.xml"},
                 {GLOBAL_PET_DOG, "Game/Characters/w3/Dog.xml"},
                 {GLOBAL_PET_YAK_UP, "Game/Characters/w3/"},
                 {GLOBAL_PET_ENEMY, "Game/Characters/w3/"}};
    for (const auto& c : cases) EXPECT_EQ(cServicePet::getXMLName(c.kind).narrow(), c.name) << c.kind;
}

TEST(CatLoading, KeysLevelAndRegistry) {
    CatWorld world("ProbStupid='2' ProbSmart='3'");
    world.open();
    // Set before the first cat is made, because that cat is built with level -1 and takes this 2.
    // The second one is given level 1, which wins over the profile.
    cProfile::setUInt(u"UpCat", 2);
    cCat* fromProfile = world.cat(Vector2(300, 300));
    cCat* given = world.cat(Vector2(300, 300), 1);
    EXPECT_EQ(fromProfile->getCatLevel(), 2);
    EXPECT_EQ(given->getCatLevel(), 1);
    // Each weight becomes that many entries in the list: 2 gives two zeros for the stupid search
    // and 3 gives three ones for the smart search, so smart holds three of the five places.
    EXPECT_EQ(fromProfile->getBehaviours(), (std::vector<Int>{0, 0, 1, 1, 1}));
    EXPECT_FLOAT_EQ(fromProfile->getMaxVigilTime(), 7.0f);
    EXPECT_EQ(fromProfile->getKind(), GLOBAL_PET_CAT);
    EXPECT_EQ(fromProfile->getTip(), static_cast<eTip>(12));
    EXPECT_FALSE(fromProfile->isGagShown());
    EXPECT_FALSE(fromProfile->getHitPicture()->isOwnVisible());
    EXPECT_EQ(cCat::cats.size(), 2u);
    // The registry holds pointers to the base class, so the cat is converted first to look up the
    // same pointer type that was registered.
    EXPECT_EQ(cRegistry<cEnemyDestroying>::storage.count(static_cast<cEnemyDestroying*>(given)), 1u);
    world.sell(given);
    EXPECT_EQ(cCat::cats.size(), 1u);
    EXPECT_EQ(cCat::cats.count(fromProfile), 1u);
}

TEST(CatLoading, ADefinitionWithoutSearchWeightsIsRefused) {
    // Weights that are both zero and weights that are absent must fail alike, since either way the
    // list of behaviours ends up empty.
    for (const char* weights : {"ProbStupid='0' ProbSmart='0'", ""}) {
        SCOPED_TRACE(weights);
        CatWorld world(weights);
        world.open();
        try {
            new cCat(world.level.get(), -1);
            ADD_FAILURE() << "no error";
        } catch (const String& trace) {
            EXPECT_NE(trace.find("Cats behaviour probability is empty."), std::string::npos) << trace;
            EXPECT_NE(trace.find("cCat::cCat"), std::string::npos) << trace;
        }
        // The constructor threw, so no destructor of cCat ran; the refused cat must still not be
        // left in the static set, where it would be a dangling pointer.
        EXPECT_TRUE(cCat::cats.empty());
    }
}

TEST(CatSearch, SearchesOnlyOnTheGroundAndAtMostTenTimesASecond) {
    CatWorld world;
    world.open();
    cProduct* wool = CatWorld::good(PRODUCT_WOOL, Vector2(400, 300));
    // Still in the air: no search.
    auto* falling = new cCat(world.level.get(), -1);
    // Added by hand because cat() would put it on the ground. Its five frames make 0.25 s, well
    // past the search interval, so only being in the air can hold the search back.
    world.cats.push_back(falling);
    for (int i = 0; i < 5; ++i) world.frame();
    EXPECT_TRUE(falling->getTripGoods().empty());
    // Sold so that it cannot land later and claim the wool before the cat under test does.
    world.sell(falling);

    cCat* cat = world.cat(Vector2(300, 300));
    world.frame();
    EXPECT_TRUE(cat->getTripGoods().empty()) << "searched before 0.1 s";
    world.frame();
    world.frame();
    ASSERT_EQ(cat->getTripGoods().size(), 1u);
    EXPECT_EQ(*cat->getTripGoods().begin(), wool);
    EXPECT_EQ(cCat::claimedGoods.count(wool), 1u);
    EXPECT_FLOAT_EQ(cat->walkTarget().x, 400);
}

TEST(CatSearch, TheMixOfSmartAndStupidSearches) {
    CatWorld world("ProbStupid='3' ProbSmart='1'");
    world.open();
    cCat* cat = world.cat(Vector2(300, 300));
    // The nearest good and nineteen far ones: a smart search always takes
    // the nearest, a stupid one one in twenty times.
    cProduct* nearest = CatWorld::good(PRODUCT_WOOL, Vector2(301, 300));
    // The far goods are all about 200 units or more away against 1 for the nearest, so a smart
    // search cannot confuse them.
    for (int i = 0; i < 19; ++i) CatWorld::good(PRODUCT_ORE, Vector2(500 + static_cast<Float>(i), 400));
    // A fixed seed makes the counted share the same on each run.
    randomSeed(5);
    const int searches = 4000;
    int nearestTaken = 0;
    for (int i = 0; i < searches; ++i) {
        // Called directly, which skips the 0.1 s interval that process() keeps between searches.
        cat->goToProduct();
        ASSERT_EQ(cat->getTripGoods().size(), 1u);
        cProduct* taken = *cat->getTripGoods().begin();
        if (taken == nearest) ++nearestTaken;
        // Gives up the claim, so that the next search again chooses among all twenty goods.
        cCat::forgetProduct(taken);
    }
    const double share = static_cast<double>(nearestTaken) / searches;
    // 1/4 + 3/4 * 1/20.
    EXPECT_NEAR(share, 0.2875, 0.03);
}

TEST(CatSearch, TheGoodEachWorldLeavesAlone) {
    // Worlds 0 to 4 each leave out kind 33 plus the world's number, so world 2 leaves 35. Worlds 5
    // and 6 leave out none.
    const eProduct expected[] = {static_cast<eProduct>(33),
                                 static_cast<eProduct>(34),
                                 static_cast<eProduct>(35),
                                 static_cast<eProduct>(36),
                                 static_cast<eProduct>(37),
                                 PRODUCT_NONE,
                                 PRODUCT_NONE};
    for (Int w = 0; w < 7; ++w) EXPECT_EQ(cCat::getExceptedProduct(w), expected[w]) << w;

    const struct {
        int world;
        std::vector<Int> fetched;
    } cases[] = {{0, {34, 35, 36, 37}}, {5, {33, 34, 35, 36, 37}}};
    // World 0 has an excepted kind, 33, and world 5 has none. Kinds 38 to 44 lie on the field too
    // but must not be fetched in either world.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        CatWorld world("ProbStupid='1' ProbSmart='1'", qvtest::goodsWorldXml(c.world, "", ""),
                       qvtest::depotXml("150 450"), twoWorldCatalogue(c.world));
        try {
            world.open(1);
        } catch (const String& e) {
            FAIL() << e;
        }
        cCat* cat = world.cat(Vector2(300, 300));
        std::vector<cProduct*> goods;
        for (Int k = 33; k < 45; ++k)
            goods.push_back(CatWorld::good(static_cast<eProduct>(k), Vector2(static_cast<Float>(200 + 10 * k), 300)));
        std::vector<Int> taken;
        // With equal weights about half of the searches are stupid ones, whose random choice
        // brings up the kinds that a smart search would pass over for the nearest.
        for (int i = 0; i < 300; ++i) {
            cat->goToProduct();
            // Loops over a copy, because forgetProduct takes the good out of the very set being
            // read.
            for (cProduct* p : std::vector<cProduct*>(cat->getTripGoods().begin(), cat->getTripGoods().end())) {
                taken.push_back(p->type);
                cCat::forgetProduct(p);
            }
        }
        // Sorted first because std::unique only merges equal neighbours.
        std::sort(taken.begin(), taken.end());
        taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
        EXPECT_EQ(taken, c.fetched);
    }
}

TEST(CatClaims, NoTwoCatsFetchOneGoodAndASoldCatLeavesNoClaim) {
    CatWorld world;
    world.open();
    cCat* first = world.cat(Vector2(300, 300));
    cCat* second = world.cat(Vector2(310, 300));
    cProduct* wool = CatWorld::good(PRODUCT_WOOL, Vector2(600, 500));
    for (int i = 0; i < 3; ++i) world.frame();
    // The claims of both cats are added up because either of them may search first; what matters
    // is that the total is one.
    const size_t claims = first->getTripGoods().size() + second->getTripGoods().size();
    EXPECT_EQ(claims, 1u);
    EXPECT_EQ(cCat::claimedGoods.size(), 1u);
    cCat* holder = first->getTripGoods().empty() ? second : first;
    cCat* other = holder == first ? second : first;
    world.sell(holder);
    EXPECT_TRUE(cCat::claimedGoods.empty());
    // Selling the holder must have freed the wool: a claim left behind would keep the other cat
    // from ever taking it.
    for (int i = 0; i < 3; ++i) world.frame();
    ASSERT_EQ(other->getTripGoods().size(), 1u);
    EXPECT_EQ(*other->getTripGoods().begin(), wool);
}

TEST(CatClaims, ATopLevelCatTakesAWholeDropALowerOneOnlyTheNearest) {
    // The shop sells the cat up to level 5: the levels past 3 keep what 3
    // gives.
    const struct {
        Int level;
        size_t claimed;
    } cases[] = {{3, 3}, {2, 1}, {4, 3}, {5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Room for two more goods: each good is tested for one unit on its
        // own, so the whole drop is claimed all the same.
        CatWorld world(SMART, qvtest::goodsWorldXml(0, "", ""), qvtest::depotXml("150 450", 10, "5"));
        world.open();
        // Three ores in a depot of five leave two free units, fewer than the three goods of the
        // drop.
        cDepot::getInstance()->addProduct(PRODUCT_ORE, 3);
        cCat* cat = world.cat(Vector2(300, 300), c.level);
        // The first three goods form the drop at place 2. Each of the next three breaks one
        // condition: one is still falling, one has no place, and one is of kind 38, which the cat
        // does not fetch. A level 3 cat thus claims three, and a level 2 cat only the wool at 320.
        CatWorld::good(PRODUCT_WOOL, Vector2(320, 300), 2);
        CatWorld::good(PRODUCT_WOOL, Vector2(330, 300), 2);
        CatWorld::good(PRODUCT_ORE, Vector2(340, 300), 2);
        CatWorld::good(PRODUCT_ORE, Vector2(340, 310), 2)->falling();
        CatWorld::good(PRODUCT_ORE, Vector2(350, 300), -1);
        CatWorld::good(static_cast<eProduct>(38), Vector2(345, 300), 2);
        cat->goToProduct();
        EXPECT_EQ(cat->getTripGoods().size(), c.claimed);
        for (cProduct* p : cat->getTripGoods()) {
            EXPECT_EQ(p->getPlaceIndex(), 2);
            EXPECT_FALSE(p->isParachuting());
            EXPECT_LT(p->type, 38);
        }
    }
}

TEST(CatTrips, GoodsReachTheDepotOrAreDroppedOnTheWay) {
    enum Change { NONE, DEPOT_FILLS, CLICKED_AWAY };
    const struct {
        Change change;
        UInt harvested;
    } cases[] = {{NONE, 1}, {DEPOT_FILLS, 0}, {CLICKED_AWAY, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        CatWorld world(SMART, qvtest::goodsWorldXml(0, "", ""), qvtest::depotXml("150 450", 10, "5"));
        world.open();
        cDepot* depot = cDepot::getInstance();
        cCat* cat = world.cat(Vector2(300, 300));
        cProduct* wool = CatWorld::good(PRODUCT_WOOL, Vector2(500, 300));
        for (int i = 0; i < 3; ++i) world.frame();
        ASSERT_EQ(cat->getTripGoods().size(), 1u);
        // The change comes after the claim, so the cat is already on its way. Five ores fill the
        // depot, and the wool finds no room when the cat arrives.
        if (c.change == DEPOT_FILLS) depot->addProduct(PRODUCT_ORE, 5);
        // Hiding leaves the good alive, so the trip has to notice that it is no longer shown
        // rather than rely on its destructor.
        if (c.change == CLICKED_AWAY) wool->hide();
        const int frames = world.runTrip(cat);
        EXPECT_LT(frames, 400);
        EXPECT_TRUE(cCat::claimedGoods.empty());
        EXPECT_EQ(depot->counts[PRODUCT_WOOL], c.harvested);
        // Back to wandering and searching.
        EXPECT_EQ(cat->getOnGroundState(), 1);
        if (c.change == NONE) {
            // 200 units at 40 x 3.33 a second: about 1.5 s.
            EXPECT_NEAR(frames * 0.05, 200.0 / (40 * 3.33), 0.2);
            // The wool is counted in the depot while the cat stands where the good lay: it does
            // not walk on to the depot.
            EXPECT_FLOAT_EQ(cat->getPosition().x, 500);
        }
    }
}

TEST(CatTrips, AClaimedGoodThatGoesLeavesNoClaimAndTheCatGoesOn) {
    CatWorld world;
    world.open();
    cDepot* depot = cDepot::getInstance();
    cCat* cat = world.cat(Vector2(300, 300), 3);
    std::vector<cProduct*> drop = {CatWorld::good(PRODUCT_WOOL, Vector2(350, 300), 1),
                                   CatWorld::good(PRODUCT_ORE, Vector2(360, 350), 1)};
    // The trip takes its goods in the order of their addresses, so after sorting drop[0] is the
    // one it heads for first.
    std::sort(drop.begin(), drop.end());
    cat->goToProduct();
    ASSERT_EQ(cat->getTripGoods().size(), 2u);
    // The good the trip heads for goes; a new good may take its address.
    delete drop[0];
    // From here drop[0] serves only as an address to look up and must not be dereferenced.
    EXPECT_EQ(cCat::claimedGoods.count(drop[0]), 0u);
    EXPECT_EQ(cat->getTripGoods().count(drop[0]), 0u);
    EXPECT_FLOAT_EQ(cat->walkTarget().x, drop[1]->getPosition().x);
    cProduct* fresh = CatWorld::good(PRODUCT_STEEL, Vector2(700, 700));
    EXPECT_EQ(cCat::claimedGoods.count(fresh), 0u);
    // Which good is left depends on the addresses, and the good may be gone once it is delivered,
    // so its kind is read before the trip.
    const eProduct left = drop[1]->type;
    world.runTrip(cat);
    EXPECT_EQ(depot->counts[left], 1u);
    EXPECT_TRUE(cCat::claimedGoods.empty());
}

std::string gagXml(const std::string& _minLength, const std::string& _anim) {
    return "<G><Button1 Picture='gag_button.png' size='20 20' position='5 -30' MinLength='" + _minLength +
           "' anim_length='" + _anim + "'><PictureHit Picture='hit.png' size='10 10'/></Button1></G>";
}

TEST(CatGag, TheGagLastsAtLeastOneRunOfItsAnimation) {
    // The longer of the two lengths wins: 1 against 1.5 gives 1.5 s, and 2 against 1.5 gives 2 s.
    const struct {
        const char* minLength;
        const char* anim;
        Float expected;
    } cases[] = {{"1", "1.5", 1.5f}, {"2", "1.5", 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minLength);
        CatWorld world;
        world.open();
        cCat* cat = world.cat(Vector2(300, 300));
        cat->setHeightOffset(0);
        cat->showingGag(qvtest::parseXML(gagXml(c.minLength, c.anim)).get(), false);
        EXPECT_FLOAT_EQ(cat->getGagMinLength(), c.expected);
        EXPECT_TRUE(cat->isGagShown());
        EXPECT_FALSE(cat->getHitPicture()->isOwnVisible());
        // The small steps in depth keep a fixed order of cat, button and hit picture.
        EXPECT_FLOAT_EQ(cat->getGagButton()->getDeep(), cat->getDeep() + 0.001f);
        EXPECT_FLOAT_EQ(cat->getHitPicture()->getDeep(), cat->getDeep() + 0.002f);
        EXPECT_FLOAT_EQ(cat->getGagButton()->getPosition().x, 305);
        EXPECT_EQ(cat->getPicture(), cat->getGagState().getPicture());
        int frames = 0;
        while (cat->isGagShown() && frames < 100) {
            world.frame();
            ++frames;
        }
        // The tolerance is just over one frame of 0.05 s, as the gag can only end on a frame.
        EXPECT_NEAR(frames * 0.05, c.expected, 0.06);
    }
}

TEST(CatGag, TheWalkWaitsWhileTheGagIsUpAndAClickShowsTheHit) {
    CatWorld world;
    cLevel& level = world.open();
    cCat* cat = world.cat(Vector2(300, 300));
    cat->walkTarget() = Vector2(500, 300);
    world.frame();
    const Vector2 stood = cat->getPosition();
    EXPECT_GT(stood.x, 300);
    // Hidden: hideGag changes nothing.
    cat->hideGag();
    EXPECT_FALSE(cat->isGagShown());
    cat->showingGag(qvtest::parseXML(gagXml("0.5", "0")).get(), false);
    // Five frames are 0.25 s, well inside the gag's time, so the cat must not move although its
    // target is still 200 units off.
    for (int i = 0; i < 5; ++i) {
        world.frame();
        EXPECT_FLOAT_EQ(cat->getPosition().x, stood.x);
    }
    // Set to free first so that the check below can show that the gag used up the click.
    level.setClickFree(true);
    cGag::clicked(cat->getGagButton());
    EXPECT_TRUE(cat->getHitPicture()->isOwnVisible());
    EXPECT_FALSE(level.isClickFree());
    // A button without an animation of its own still shows for one second.
    EXPECT_FLOAT_EQ(cat->getGagMinLength(), 1.0f);
    // With the five frames before, these make 1.25 s, which is past the one second the gag lasts
    // and leaves time for the walk to move on.
    for (int i = 0; i < 20; ++i) world.frame();
    EXPECT_FALSE(cat->isGagShown());
    // The same walk goes on.
    EXPECT_FLOAT_EQ(cat->walkTarget().x, 500);
    EXPECT_GT(cat->getPosition().x, stood.x);
    // Shown with the hit picture from the start.
    cat->showingGag(qvtest::parseXML(gagXml("0.5", "0")).get(), true);
    EXPECT_TRUE(cat->getHitPicture()->isOwnVisible());
}

TEST(LevelAnimals, TheCatAndTheDogTakeTheLevelsThePlayerBought) {
    CatWorld world;
    cLevel& level = world.open();
    // Both keys must be set before createPet, which takes no level from the caller, so the animals
    // can only get theirs from the profile.
    cProfile::setUInt(u"UpCat", 3);
    cProfile::setUInt(u"UpDog", 2);
    // The cast checks that the level made a real cCat for this kind; a wrong class would give null
    // and stop the test.
    auto* cat = dynamic_cast<cCat*>(level.createPet(PET_CAT));
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(cat->getCatLevel(), 3);
    EXPECT_EQ(cat->getParent(), &level);
    world.cats.push_back(cat);
    auto* dog = dynamic_cast<cDog*>(level.createPet(PET_DOG));
    ASSERT_NE(dog, nullptr);
    EXPECT_EQ(static_cast<Int>(dog->getLevel()), 2);
    EXPECT_EQ(Engine::cRegistry<cDog>::storage.count(dog), 1u);
}

}  // namespace
