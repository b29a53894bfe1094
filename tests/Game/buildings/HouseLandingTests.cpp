// A building landing on the field: one boom per landing, heard through the
// recording sound library, and its dust burst with the building's own
// parameters, or circle waves on the water place.
#include <gtest/gtest.h>

#include <string>

#include "Game/effects/DustEffect.h"
#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/effects/PlayAndDiscardEffect.h"
#include "Game/SceneryLevelFixture.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "platform/sound/SoundLibrary.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

typedef cStorage<cHouse, 0> HOUSE;

// Times the library started the boom's sample.
size_t booms(const platform::cNullSoundLibrary& _library) {
    std::int64_t boom = -1;
    for (const auto& [id, file] : _library.samples())
        if (file.find("boom.wav") != std::string::npos) boom = id;
    size_t count = 0;
    for (const platform::sSoundCall& call : _library.calls("samplePlayEx"))
        if (!call.args.empty() && call.args[0] == boom) ++count;
    return count;
}

TEST(HouseLanding, EachLandingBoomsOnceWithDustOfTheBuildingsDepthAndHalfItsWidthOrWavesOnTheWater) {
    qvtest::SceneryLevelWorld world;
    platform::cNullSoundLibrary& library = *world.shell.inst.sound;
    cLevel level;
    struct sCase {
        const char* attributes;
        float width;
        bool water;
    };
    const sCase cases[] = {
        {"size='80 60' position='200 300' deep='250'", 80, false},
        {"size='120 90' position='500 350' deep='320'", 120, false},
        {"size='60 60' position='400 420' PosIndex='9'", 60, true},
    };
    size_t expectedBooms = 0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        // No falling speed: the building lands in its first frame.
        auto* house = new HOUSE(&level, cUpgrade::UpWell);
        house->loadXML(qvtest::parseXML(std::string("<H Visible='1' Enable='1' HeightOffset='40' ") + c.attributes +
                                        "><Tip ShowDelayTime='0.25'><Panel Visible='1' size='50 30'/></Tip></H>")
                           .get());
        const size_t dustBefore = cRegistry<cDustEffect>::storage.size();
        const auto ownedBefore = level.getObjects();
        house->fallHouse(nullptr);
        // Nothing is heard before the landing.
        EXPECT_EQ(booms(library), expectedBooms);
        house->process();
        ASSERT_FALSE(house->isFalling());
        EXPECT_EQ(booms(library), ++expectedBooms);
        // The frames after the landing are silent.
        house->process();
        house->process();
        EXPECT_EQ(booms(library), expectedBooms);

        if (c.water) {
            EXPECT_EQ(cRegistry<cDustEffect>::storage.size(), dustBefore);
            size_t waves = 0;
            for (cView* object : level.getObjects())
                if (!ownedBefore.count(object) && dynamic_cast<cPlayAndDiscardEffect*>(object)) {
                    ++waves;
                    EXPECT_EQ(static_cast<cPlayAndDiscardEffect*>(object)->getPosition(), house->getPosition());
                }
            EXPECT_EQ(waves, 1u);
        } else {
            ASSERT_EQ(cRegistry<cDustEffect>::storage.size(), dustBefore + 1);
            cDustEffect* dust = nullptr;
            for (cDustEffect* burst : cRegistry<cDustEffect>::storage)
                if (burst->getParent() == &level && burst->getEmitterPosition() == house->getPosition()) dust = burst;
            ASSERT_NE(dust, nullptr);
            EXPECT_FLOAT_EQ(dust->getPrototypeParticle()->getDeep(), house->getDeep() + 0.1f);
            EXPECT_FLOAT_EQ(dust->getSpreadWidth(), c.width / 2);
            EXPECT_FLOAT_EQ(dust->getSpreadHeight(), 0);
            // The file's rate per 100 units of the spread width.
            EXPECT_FLOAT_EQ(dust->getPeriod(), 1 / (qvtest::kHouseDustFrequency * c.width / 2 * 0.01f));
            EXPECT_TRUE(dust->isOwnVisible());
        }
        delete house;
    }
    cScavenger::freeAll();
}

}  // namespace
