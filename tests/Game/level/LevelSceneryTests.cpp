// The level as the home of the field effects and tweens: what registers with
// it, what it deletes when it ends, and the breaking effects it ends at once.
#include <gtest/gtest.h>

#include <vector>

#include "Game/effects/BreakingEffect.h"
#include "Game/effects/EffectLevel.h"
#include "Game/level/Level.h"
#include "Game/effects/MoveScaleEffect.h"
#include "Game/effects/MoveSizeRotateEffect.h"
#include "Game/effects/PlayAndDiscardEffect.h"
#include "Game/SceneryLevelFixture.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/effects/SinusMoveEffect.h"
#include "Storage.h"
#include "Ui/Picture.h"
#include "Ui/Scavenger.h"

using namespace Engine;

namespace {

// Effects are built on two parents, the level and a separate view, so that registration with the
// level can be told apart from being its child. Both groups are then checked after the level is
// deleted.
TEST(LevelScenery, TheLevelOwnsTheRegisteredEffectsAndDeletesThemWhenItEnds) {
    qvtest::SceneryLevelWorld world;
    cPicture proto(nullptr);
    proto.setSize(Vector2(20, 20));
    proto.setPosition(Vector2(100, 100));
    // A view beside the level, as the backdrop is.
    cView back(nullptr);

    auto* level = new cLevel();
    ASSERT_EQ(getEffectLevel(), level);
    EXPECT_EQ(level->getLevelView(), level);

    level->startCircleWavesEffect(Vector2(300, 300));
    auto* underLevel = new cSimpleMoveEffect(level, &proto, Vector2(500, 100), 100, nullptr, nullptr, false, 1, 0);
    auto* underBack = new cSimpleMoveEffect(&back, &proto, Vector2(500, 100), 100, nullptr, nullptr, false, 1, 0);
    auto* sinus = new cSinusMoveEffect(&back, &proto, Vector2(0, 0), Vector2(300, 0), 100, 10, 0, 70, nullptr, nullptr,
                                       0, false);
    auto* arc = new cMoveSizeRotateEffect(level, &proto, Vector2(100, 400), Vector2(300, 400), 300, 100, 90, 400,
                                          nullptr, nullptr);
    auto* scale = new cMoveScaleEffect(&back, &proto, Vector2(500, 100), Vector2(2, 2), 100, 90, nullptr, nullptr);
    // One leaves before the level does.
    auto* early = new cSinusMoveEffect(level, &proto, Vector2(0, 0), Vector2(300, 0), 100, 10, 0, 70, nullptr, nullptr,
                                       0, false);

    // Held by reference, so the size checks below follow the live set. The five are the circle
    // waves, underLevel, sinus, arc and early.
    const auto& owned = level->getObjects();
    EXPECT_EQ(owned.size(), 5u);
    struct sCase {
        cView* object;
        bool registered;
    };
    // The parent alone does not decide registration: sinus and scale both hang under back, yet
    // only sinus is expected in the set. The simple move is registered under the level but not
    // under back.
    const sCase cases[] = {{underLevel, true}, {underBack, false}, {sinus, true},
                           {arc, true},        {scale, false},     {early, true}};
    for (const sCase& c : cases) EXPECT_EQ(owned.count(c.object) != 0, c.registered);
    // The waves effect was started without keeping a pointer, so it is found by its dynamic type
    // among the registered objects.
    cView* waves = nullptr;
    for (cView* object : owned)
        if (dynamic_cast<cPlayAndDiscardEffect*>(object)) waves = object;
    EXPECT_NE(waves, nullptr);
    // An effect deleted on its own must take itself out of the set, bringing it from 5 to 4, or
    // the level would later delete it a second time.
    delete early;
    EXPECT_EQ(owned.size(), 4u);
    // Queued for deletion and still alive when the level goes.
    discard(sinus, String("test"));

    delete level;
    EXPECT_EQ(getEffectLevel(), nullptr);
    // These pointers now dangle and serve only as addresses to look up; they must not be
    // dereferenced. The casts give the braced list a single element type.
    for (cView* object : {waves, static_cast<cView*>(underLevel), static_cast<cView*>(sinus), static_cast<cView*>(arc)})
        EXPECT_FALSE(cView::isValid(object));
    // The queue entry must go with the object, since freeAll below still works through the queue.
    EXPECT_FALSE(cScavenger::isQueued(sinus));
    // The rest live on with their own parents.
    EXPECT_TRUE(cView::isValid(underBack));
    EXPECT_TRUE(cView::isValid(scale));
    // Three effects were created under back; sinus went with the level, leaving underBack and
    // scale.
    EXPECT_EQ(back.getChildren().size(), 2u);
    cScavenger::freeAll();
}

TEST(LevelScenery, EndingTheLevelMidFlightEndsBothBreakingKindsAndNoPieceOutlivesTheFrame) {
    qvtest::SceneryLevelWorld world;
    cPicture house(nullptr);
    house.setSize(Vector2(80, 60));
    house.setPosition(Vector2(300, 300));
    auto* level = new cLevel();
    level->show();
    level->enable();
    auto* houseEffect = startBreakingEffect<cBrokeHouseEffect>(level, &house, Vector2(300, 300));
    auto* cageEffect = startBreakingEffect<cBrokeCageEffect>(level, &house, Vector2(500, 300));
    // Copied into a local vector because the effects, and their own lists with them, are gone by
    // the time the pieces are checked.
    std::vector<cBreakingParticle*> pieces = houseEffect->getPieces();
    pieces.insert(pieces.end(), cageEffect->getPieces().begin(), cageEffect->getPieces().end());
    ASSERT_EQ(pieces.size(), 8u);
    world.shell.frames(2);
    // Both effects must still be running here, otherwise the empty registries below could merely
    // mean that they had finished by themselves.
    ASSERT_TRUE(cRegistry<cBrokeHouseEffect>::isAlive(houseEffect));
    ASSERT_TRUE(cRegistry<cBrokeCageEffect>::isAlive(cageEffect));

    delete level;
    // Checked before freeAll, so the effects must end within the level's deletion itself. The
    // pieces are only required to be gone once the scavenger has run.
    EXPECT_TRUE(cRegistry<cBrokeHouseEffect>::storage.empty());
    EXPECT_TRUE(cRegistry<cBrokeCageEffect>::storage.empty());
    cScavenger::freeAll();
    for (cBreakingParticle* piece : pieces) EXPECT_FALSE(cView::isValid(piece));
}

}  // namespace
