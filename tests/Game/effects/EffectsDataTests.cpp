/*
 * Runs the effects and scenery from the built data files instead of inline XML, to show that the
 * real values make them start, stay within bounds and end. The fixture mounts the data folder, and
 * each test reads its elements, starts the effects and runs frames of 1/30 s. Effects that end are
 * followed through their static registries or the object list of a fake level, while scenery is
 * measured over a long run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/effects/BreakingEffect.h"
#include "Game/scenery/Clouds.h"
#include "Game/effects/DustEffect.h"
#include "Game/effects/FoodDropEffect.h"
#include "Game/scenery/Foams.h"
#include "Game/effects/MoveSizeRotateEffect.h"
#include "Game/effects/PlayAndDiscardEffect.h"
#include "Game/scenery/TiledSky.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "system/ResourceManager.h"
#include "support/BuiltData.h"
#include "system/String.h"
#include "system/XML.h"
#include "tests/Game/EffectTestSupport.h"

using namespace Engine;

namespace {

// The shipped effect files, read through the real resource cache, drive
// their effects for a long run.
class EffectsDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here leaves SetUp() at once, but TearDown() still runs; the mounted flag keeps
        // it from unmounting data that was never mounted.
        ASSERT_TRUE(data.mount()) << "QV_DATA_DIR names the built data folder";
        mounted = true;
        level = std::make_unique<cView>(nullptr);
        level->show();
        level->enable();
    }
    // The registries are static and would carry effects into the next test. They are emptied
    // before the level goes, and the data is unmounted last, after the objects that were loaded
    // from it.
    void TearDown() override {
        cRegistry<cDustEffect>::destroyAll(false);
        cRegistry<cBrokeHouseEffect>::destroyAll(false);
        cRegistry<cBrokeCageEffect>::destroyAll(false);
        cScavenger::freeAll();
        level.reset();
        cScavenger::freeAll();
        if (mounted) data.unmount();
    }

    // A function that returns a value cannot use ASSERT, so this only records the failure and
    // callers check for null themselves. They also have to release the document.
    iXML* xml(const char* path) {
        iXML* doc = data.resources().getXML(String(path));
        EXPECT_NE(doc, nullptr) << path;
        return doc;
    }

    qvtest::BuiltData data;
    bool mounted = false;
    qvtest::ManualTimer timer{1.0f / 30};
    std::unique_ptr<cView> level;
};

TEST_F(EffectsDataTest, ThreeDustKindsEachEmitAndEndOnTheirOwn) {
    iXML* doc = xml("Game/Effects/DustEffects.xml");
    ASSERT_NE(doc, nullptr);
    const char* kinds[] = {"PetDust", "HouseDust", "HousePlaceDust"};
    std::vector<std::unique_ptr<cDustEffect>> protos;
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        iXML* element = nullptr;
        ASSERT_TRUE(doc->get(kind, element));
        protos.push_back(std::make_unique<cDustEffect>(nullptr));
        protos.back()->loadXML(element);
        EXPECT_GT(protos.back()->getFrequency(), 0.0f);
        EXPECT_NE(startDustBurst(*protos.back(), level.get(), {400, 300}, 500, 80, 10, 0, 0), nullptr);
    }
    // The elements belong to the document, so it is released only after the last kind has been
    // loaded.
    doc->release();
    // One burst for each kind; the three prototypes are not counted.
    EXPECT_EQ(cRegistry<cDustEffect>::storage.size(), 3u);
    // At most 300 frames, or 10 s, for all three to end without being told to.
    for (int frame = 0; frame < 300 && !cRegistry<cDustEffect>::storage.empty(); ++frame) qvtest::runFrames(1);
    EXPECT_TRUE(cRegistry<cDustEffect>::storage.empty());
    EXPECT_TRUE(level->getChildren().empty());
}

// T selects both the effect to start and the registry to watch, so the house and the cage pass
// through the same checks.
template <class T>
void breakAndWait(cView* _level, const char* _name) {
    SCOPED_TRACE(_name);
    cPicture picture(nullptr);
    picture.setPicture("Game/Effects/cage.png");
    picture.setSize(Vector2(96, 96));
    T* effect = startBreakingEffect<T>(_level, &picture, Vector2(400, 300));
    // With fewer than two rows or columns nothing would visibly break apart.
    EXPECT_GE(effect->getBreakColumns(), 2u);
    EXPECT_GE(effect->getBreakRows(), 2u);
    // Unlike an effect built by hand, one from startBreakingEffect() has already emitted its whole
    // grid when it is returned.
    EXPECT_EQ(effect->getParticles().size(), effect->getBreakColumns() * effect->getBreakRows());
    EXPECT_TRUE(cRegistry<T>::isAlive(effect));
    // The limit is 4 s. The pointer is only looked up in the registry here and not followed, since
    // the effect may be gone after any frame.
    for (int frame = 0; frame < 120 && cRegistry<T>::isAlive(effect); ++frame) qvtest::runFrames(1);
    EXPECT_FALSE(cRegistry<T>::isAlive(effect));
}

TEST_F(EffectsDataTest, BrokenHouseAndCageFlyApartAndLeaveTheirRegistries) {
    breakAndWait<cBrokeHouseEffect>(level.get(), "house");
    breakAndWait<cBrokeCageEffect>(level.get(), "cage");
    EXPECT_TRUE(level->getChildren().empty());
}

TEST_F(EffectsDataTest, ArcFileHasSeveralIntervalsAndItsArcLands) {
    iXML* doc = xml("Game/Effects/MoveSizeRotateEffect.xml");
    ASSERT_NE(doc, nullptr);
    Float sizeY = 0, maxY = 0, rotate = 0, gravity = 0, endY = 0;
    fromString(sizeY, (*doc)[u"SizeY"]);
    fromString(maxY, (*doc)[u"MaxY"]);
    fromString(rotate, (*doc)[u"RotateSpeed"]);
    fromString(gravity, (*doc)[u"Gravity"]);
    fromString(endY, (*doc)[u"EndY"]);
    iXML* intervals = nullptr;
    ASSERT_TRUE(doc->get("Intervals", intervals));
    std::vector<Vector2> ends;
    // The number of intervals is not known beforehand, so the loop reads on until an index has no
    // child.
    for (UInt i = 0;; ++i) {
        iXML* child = nullptr;
        if (!intervals->get(i, child) || !child) break;
        Vector2 interval;
        fromString(interval, (*child)[u"Interval"]);
        ends.push_back(interval);
    }
    doc->release();
    ASSERT_GE(ends.size(), 2u);
    qvtest::FakeEffectLevel fake;
    cPicture animal(nullptr);
    animal.setSize(Vector2(64, 64));
    animal.show();
    animal.enable();
    for (const Vector2& interval : ends) {
        // The lower bound of each interval serves as the landing x, so every interval in the file
        // is flown once.
        const Vector2 start(400, 400), end(interval.x, endY);
        int calls = 0;
        // The callback receives the address of calls and adds one, which lets the test see both
        // the landing and how often it was reported.
        auto* arc = new cMoveSizeRotateEffect(
            fake.view.get(), &animal, start, end, sizeY, maxY, rotate, gravity,
            [](void* _calls) { ++*static_cast<int*>(_calls); }, &calls);
        // The path is first checked by calculation: at the end of the flight time it must be at
        // the landing height. The frames below then fly it for real.
        EXPECT_NEAR(arc->positionAt(arc->getFlightTime()).y, endY, 0.5f);
        for (int frame = 0; frame < 200 && calls == 0; ++frame) qvtest::runFrames(1);
        EXPECT_EQ(calls, 1);
    }
    EXPECT_TRUE(fake.objects.empty());
}

TEST_F(EffectsDataTest, SceneryLayersStayBoundedOverALongRun) {
    iXML* doc = xml("Game/Effects/SceneryLayers.xml");
    ASSERT_NE(doc, nullptr);
    iXML* element = nullptr;
    auto* clouds = new cClouds(level.get());
    ASSERT_TRUE(doc->get("Clouds", element));
    clouds->loadXML(element);
    clouds->makeStartClouds();
    auto* sky = new cTiledSky(level.get());
    ASSERT_TRUE(doc->get("TiledSky", element));
    sky->loadXML(element);
    sky->makeStartClouds();
    auto* foams = new cFoams(level.get());
    ASSERT_TRUE(doc->get("Foams", element));
    foams->loadXML(element);
    doc->release();
    EXPECT_EQ(foams->getChildren().size(), 3u);
    EXPECT_GE(clouds->getCloudCount(), 3u);
    EXPECT_EQ(sky->getTiles().size(), 7u);
    // The highest counts are kept because a surge in the middle of the run would not show in the
    // numbers at its end.
    UInt mostClouds = 0;
    size_t mostTiles = 0;
    // 30 frames a second for 600 seconds makes 18000 frames, or ten minutes of scenery.
    for (int frame = 0; frame < 30 * 600; ++frame) {
        qvtest::runFrames(1);
        mostClouds = std::max(mostClouds, clouds->getCloudCount());
        mostTiles = std::max(mostTiles, sky->getTiles().size());
    }
    EXPECT_LE(mostClouds, 40u);
    EXPECT_LE(mostTiles, 8u);
    // The sky may briefly hold an eighth tile but must never end up with fewer than the seven it
    // started with.
    EXPECT_GE(sky->getTiles().size(), 7u);
}

TEST_F(EffectsDataTest, WateringDropAndCircleWavesRunFromTheirFilesAndEnd) {
    qvtest::FakeEffectLevel fake;
    auto* grass = new cView(fake.view.get());
    auto* drop = new cFoodDropEffect(fake.view.get(), Vector2(300, 420), grass);
    // The drop must have a noticeable time to run, or the loop below would prove little.
    EXPECT_GT(drop->getTimeLeft(), 0.1f);
    auto* waves = new cPlayAndDiscardEffect(fake.view.get(), Vector2(500, 400), u"Game/Effects/CircleWavesEffect.xml");
    // Both effects enter the fake level's object list when they are constructed, and the loop
    // waits for that list to empty.
    EXPECT_EQ(fake.objects.size(), 2u);
    (void)waves;
    for (int frame = 0; frame < 300 && !fake.objects.empty(); ++frame) qvtest::runFrames(1);
    EXPECT_TRUE(fake.objects.empty());
    // The grass view was handed to the drop and has to be visible once the drop has ended.
    EXPECT_TRUE(grass->isOwnVisible());
}

}  // namespace
