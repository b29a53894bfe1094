/*
 * Checks the motion, fading and facing of foam pieces that cFoams builds from XML. Most tests
 * build a one-piece layer through the fixture and advance it by hand with rollAnim, so the
 * expected numbers follow from the attributes alone. The last test instead sets the timer's step
 * and runs the UI process pass over two pieces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Game/scenery/Foams.h"
#include "Ui/Scavenger.h"
#include "tests/Game/EffectTestSupport.h"

using namespace Engine;

namespace {

class FoamsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The layer goes before the scavenger is emptied, and while the fake resources and timer
        // still exist.
        layer.reset();
        cScavenger::freeAll();
    }

    // The returned piece belongs to the layer. The next call replaces that layer, so pointers from
    // earlier calls must not be used afterwards.
    cFoams::cFoam* makePiece(const std::string& attributes) {
        layer = std::make_unique<cFoams>(nullptr);
        // The parsed document is a temporary that lives only until this statement ends.
        layer->loadXML(qvtest::parseXML("<Foams Visible='1' Enable='1'><f Picture='water/foam.png' size='40 20' " +
                                        attributes + "/></Foams>")
                           .get());
        return static_cast<cFoams::cFoam*>(*layer->getChildren().begin());
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0};
    std::unique_ptr<cFoams> layer;
};

// The outward run slows evenly from BaseSpeed to rest: x = 200t - 100t², so 100 units take 2 * 100
// / 200 = 1 s. BackTime makes the cycle 2 s, and Delay makes the full period 2.5 s.
const char* kPiece = "From='0 0' To='100 0' BaseSpeed='200' BackTime='1' StartTime='0.2' Delay='0.5'";

struct sCycleCase {
    Float time;
    Float x;
    Float alpha;
};

TEST_F(FoamsTest, OnePieceRunsFadeInOutwardBackPauseAndRestart) {
    cFoams::cFoam* piece = makePiece(kPiece);
    EXPECT_FLOAT_EQ(piece->getOutTime(), 1.0f);
    EXPECT_FLOAT_EQ(piece->getCycle(), 2.0f);
    // Times count from the start of the first cycle. Outward alpha after the fade-in is 1 - ((t -
    // 0.2) / 1.8)³, where 1.8 is the cycle less StartTime.
    const sCycleCase cases[] = {
        {0.1f, 200 * 0.1f - 100 * 0.01f, 0.125f},      // fade-in: (0.1 / 0.2)^3
        {0.5f, 75, 1 - std::pow(0.3f / 1.8f, 3.0f)},   // outward
        {1.0f, 100, 1 - std::pow(0.8f / 1.8f, 3.0f)},  // the turning point
        {1.5f, 75, 1 - std::pow(0.75f, 3.0f)},         // back
        {2.0f, 0, 0},                                  // the back phase ends at From, faded out
        {2.2f, 0, 0},                                  // pause: unchanged, hidden
        {2.5f, 0, 0},                                  // the restart at From
        {2.6f, 200 * 0.1f - 100 * 0.01f, 0.125f},      // the next cycle's fade-in
    };
    Float now = 0;
    for (const sCycleCase& c : cases) {
        SCOPED_TRACE(c.time);
        // rollAnim takes a time step, so the absolute case times become differences.
        piece->rollAnim(c.time - now);
        now = c.time;
        EXPECT_NEAR(piece->getPosition().x, c.x, 1e-2f);
        EXPECT_NEAR(piece->getAlpha(), c.alpha, 1e-3f);
    }
}

struct sAngleCase {
    const char* to;
    Float angle;
};

TEST_F(FoamsTest, PieceFacesAlongItsLine) {
    // Angle 0 points towards smaller y. The sign matters: straight towards larger y must give
    // -180, not 180.
    const sAngleCase cases[] = {{"100 0", -90}, {"-100 0", 90}, {"0 100", -180}, {"0 -100", 0}};
    for (const sAngleCase& c : cases) {
        SCOPED_TRACE(c.to);
        cFoams::cFoam* piece = makePiece(std::string("From='0 0' To='") + c.to + "' BaseSpeed='100'");
        EXPECT_NEAR(piece->getAngle(), c.angle, 1e-3f);
    }
}

TEST_F(FoamsTest, AnimOffsetOfOnePeriodEqualsNone) {
    cFoams::cFoam* none = makePiece(kPiece);
    // Copied out now, because the second makePiece destroys this piece.
    const Vector2 position = none->getPosition();
    const Float alpha = none->getAlpha();
    const Float timer = none->getTimer();
    cFoams::cFoam* offset = makePiece(std::string(kPiece) + " AnimOffset='2.5'");
    EXPECT_NEAR(offset->getPosition().x, position.x, 1e-3f);
    EXPECT_NEAR(offset->getAlpha(), alpha, 1e-3f);
    EXPECT_NEAR(offset->getTimer(), timer, 1e-4f);
}

TEST_F(FoamsTest, DegeneratePiecesStayHiddenAtFromAndNeverHang) {
    const char* cases[] = {
        "From='10 10' To='100 0' BaseSpeed='0'",
        "From='10 10' To='10 10' BaseSpeed='100'",
        "From='10 10' To='100 0' BaseSpeed='-5'",
    };
    for (const char* attributes : cases) {
        SCOPED_TRACE(attributes);
        cFoams::cFoam* piece = makePiece(attributes);
        EXPECT_FALSE(piece->isMoving());
        piece->rollAnim(1000);
        EXPECT_EQ(piece->getPosition(), Vector2(10, 10));
        EXPECT_EQ(piece->getAlpha(), 0.0f);
        // With From equal to To there is no direction to take an angle from, yet the result must
        // be a number.
        EXPECT_TRUE(std::isfinite(piece->getAngle()));
    }
    // A zero cycle and zero Delay: the wrap must not loop forever.
    cFoams::cFoam* tiny = makePiece("From='0 0' To='1e-30 0' BaseSpeed='1e30'");
    tiny->rollAnim(5);
    EXPECT_TRUE(std::isfinite(tiny->getTimer()));
}

TEST_F(FoamsTest, EveryChildIsOnePieceAndProcessRollsTheCycle) {
    layer = std::make_unique<cFoams>(nullptr);
    layer->loadXML(qvtest::parseXML("<Foams Visible='1' Enable='1'><a Visible='1' Enable='1' " + std::string(kPiece) +
                                    "/><b Visible='1' Enable='1' " + kPiece + "/></Foams>")
                       .get());
    EXPECT_EQ(layer->getChildren().size(), 2u);
    // One pass of 0.5 s puts both pieces at 200 * 0.5 - 100 * 0.25 = 75.
    timer.setDt(0.5f);
    UI::runProcessPass();
    for (cView* child : layer->getChildren())
        EXPECT_NEAR(static_cast<cFoams::cFoam*>(child)->getPosition().x, 75.0f, 1e-2f);
}

}  // namespace
