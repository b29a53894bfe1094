// The flying money text: its place on the circle, its linear fade, its end
// in the frame its alpha would reach 0, and the level ending every flight.
#include <gtest/gtest.h>

#include "Game/hud/FlyMoneyText.h"
#include "Game/HudFixtures.h"
#include "Game/level/Level.h"
#include "Storage.h"

using namespace Engine;
using qvtest::HudWorld;

namespace {

cFlyMoneyText* makeText(const cTextLine& _proto) { return new cStorage<cFlyMoneyText>(_proto); }

}  // namespace

TEST(FlyMoneyText, StandsOnItsCircleByTheAngle) {
    HudWorld world;
    cTextLine proto(nullptr);
    cFlyMoneyText* text = makeText(proto);
    struct sCase {
        Float angle;
        Vector2 at;  // from the centre (100, 200), radius 10
    } cases[] = {{0, {0, 10}}, {90, {10, 0}}, {180, {0, -10}}, {270, {-10, 0}}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.angle);
        text->start(Vector2(100, 200), 10, c.angle, 0, 1);
        EXPECT_NEAR(text->getPosition().x, 100 + c.at.x, 1e-4);
        EXPECT_NEAR(text->getPosition().y, 200 + c.at.y, 1e-4);
        EXPECT_FLOAT_EQ(text->getElapsed(), 0);
    }
    delete text;
    EXPECT_TRUE(cRegistry<cFlyMoneyText>::storage.empty());
}

TEST(FlyMoneyText, FadesLinearlyAndLeavesInTheFrameItWouldReachZero) {
    HudWorld world;
    cTextLine proto(nullptr);
    proto.show();
    proto.enable();
    cFlyMoneyText* text = makeText(proto);
    EXPECT_TRUE(text->isOwnVisible()) << "the prototype's flags";
    // Lifespan 0.38 s in 0.1 s frames, a quarter turn a second.
    text->start(Vector2(0, 0), 50, 270, 90, 0.38f);
    for (const Float alpha : {1 - 0.1f / 0.38f, 1 - 0.2f / 0.38f, 1 - 0.3f / 0.38f}) {
        SCOPED_TRACE(alpha);
        world.step(100);
        text->process();
        EXPECT_NEAR(text->getAlpha(), alpha, 1e-3);
        EXPECT_FALSE(text->isDiscarded());
    }
    EXPECT_NEAR(text->getFlightAngle(), 270 + 27, 1e-2);
    world.step(100);
    text->process();
    EXPECT_TRUE(text->isDiscarded());
    // Still registered until the frame ends.
    EXPECT_TRUE(cRegistry<cFlyMoneyText>::isAlive(text));
    cScavenger::freeAll();
    EXPECT_TRUE(cRegistry<cFlyMoneyText>::storage.empty());
}

TEST(FlyMoneyText, EndingTheLevelEndsEveryFlightAtOnce) {
    HudWorld world;
    cTextLine proto(nullptr);
    {
        cLevel level;
        for (int i = 0; i < 3; ++i) {
            cFlyMoneyText* text = makeText(proto);
            text->setParent(i == 0 ? static_cast<cView*>(&level) : nullptr);
            text->start(Vector2(0, 0), 50, 270, 180, 1);
        }
        EXPECT_EQ(cRegistry<cFlyMoneyText>::storage.size(), 3u);
    }
    EXPECT_TRUE(cRegistry<cFlyMoneyText>::storage.empty());
    EXPECT_TRUE(cScavenger::getQueue().empty());
}
