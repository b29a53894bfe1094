// The demo boar on the shared driver: made from its definition at a point of
// the level's moving zone, it falls in, lands with dust and wanders, every
// target of its walk inside the zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Game/effects/DustEffect.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/animals/Pet.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Storage.h"
#include "platform/input/DikCodes.h"
#include "support/GameDriver.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/String.h"

using namespace Engine;

namespace {

// Two polled stages share one boar: frames run until it is on the ground, then until its walk
// target has changed five times. The looks, sounds and shadow are checked before the first of
// those frames, because landing takes the shadow away.
TEST(PetDemo, TheBoarFallsLandsAndWandersInsideTheMovingZone) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(1);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();

    const cMovingZone& zone = level->getMovingZone();
    auto* boar = new cPet<cPicture>(level, GLOBAL_PET_BOAR);
    {
        cResourceRef<iXML> doc(cResourceManager::getInstance()->getXML("Game/Characters/w0/Boar.xml"));
        ASSERT_NE(doc.get(), nullptr);
        boar->loadXML(doc.get());
    }
    const Vector2 start = zone.getRandPos();
    boar->setPosition(start);
    // Loading may already have started the fall, but no frame has run since, so the position and
    // this delay still apply to the whole descent.
    boar->setFallingDelay(0.3f);
    // Chooses the landing sound over the bought one when the boar touches down.
    boar->setPlacedByLevel(true);
    // Every direction has a picture of its own, so walking turns the boar.
    for (Int i = 0; i < cPet<cPicture>::DIRECTION_COUNT; ++i)
        for (Int j = 0; j < i; ++j)
            EXPECT_NE(boar->getDirectionState(i).getPicture(), boar->getDirectionState(j).getPicture()) << i << j;
    ASSERT_NE(boar->getLandingSound(), nullptr);
    ASSERT_NE(boar->getBuyLandingSound(), nullptr);
    EXPECT_GT(boar->getFallingSpeed(), 0);
    EXPECT_GT(boar->getFinalHeightOffset(), 0);
    ASSERT_NE(boar->getShadow(), nullptr);
    // Moving the pet puts the shadow exactly under it, replacing any offset from the definition.
    EXPECT_EQ(boar->getShadow()->getPosition(), start);
    EXPECT_NE(boar->getDust()->getEmitter(), nullptr);
    EXPECT_TRUE(level->isFallingObjects());

    size_t dustSeen = 0;
    const Float startHeight = boar->getHeightOffset();
    ASSERT_TRUE(game.until(
        [&] {
            // Sampled on every poll and kept as a maximum, so a burst that ends early still
            // counts.
            dustSeen = std::max(dustSeen, cRegistry<cDustEffect>::storage.size());
            return boar->isOnGround();
        },
        3, "the boar landing"));
    EXPECT_GT(startHeight, boar->getHeightOffset());
    EXPECT_FLOAT_EQ(boar->getHeightOffset(), boar->getFinalHeightOffset());
    EXPECT_FALSE(level->isFallingObjects());
    EXPECT_GT(std::max(dustSeen, cRegistry<cDustEffect>::storage.size()), 0u);
    EXPECT_EQ(boar->getShadow(), nullptr);

    // Faster, so that it reaches several points soon.
    boar->setSpeed(600);
    // A wanderer takes its next target in the frame it arrives, so a changed target marks an
    // arrival. The first target is only the baseline: five arrivals mean a sixth target is set.
    int arrivals = 0;
    Vector2 target = boar->walkTarget();
    bool turned = false;
    const iResourcePtr firstLook = boar->getPicture();
    ASSERT_TRUE(game.until(
        [&] {
            EXPECT_TRUE(zone.isInside(boar->walkTarget())) << boar->walkTarget().x << ", " << boar->walkTarget().y;
            if (boar->walkTarget() != target) {
                ++arrivals;
                target = boar->walkTarget();
            }
            // Left and right share one mirrored picture, so only a change to another direction
            // look counts as turning.
            turned = turned || boar->getPicture() != firstLook;
            return arrivals >= 5;
        },
        20, "five wander targets"));
    EXPECT_TRUE(turned);

    ASSERT_TRUE(game.leaveLevel());
}

}  // namespace
