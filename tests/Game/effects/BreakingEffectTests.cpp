/*
 * Checks the effect that cuts a picture into a grid of pieces and lets them fly apart. The fixture
 * supplies a parent view and a house picture, and make() loads an effect from attributes and
 * prepares its hidden pieces. emitParticles() then releases them in order, and process passes move
 * them until the effect leaves its static registry. Objects removed on the way wait in the
 * cScavenger queue until freeAll() runs, so the tests drain it themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "Game/effects/BreakingEffect.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "tests/Game/EffectTestSupport.h"

using namespace Engine;

namespace {

// Effects are created as this type so that they enter its static storage, where isAlive() can look
// a pointer up.
typedef cStorage<cBreakingEffect, 0> BREAKING;

class BreakingEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        level = std::make_unique<cView>(nullptr);
        level->show();
        level->enable();
        house = std::make_unique<cPicture>(nullptr);
        // A sheet of 2 x 2 frames shown at 120 x 80 around (400, 300); the expected sizes and
        // positions below follow from these numbers.
        house->loadXML(qvtest::parseXML("<h Picture='houses/mill.png' size='120 80' deep='300' anim_columns='2' "
                                        "anim_rows='2' frames_count='4' anim_length='4'/>")
                           .get());
        house->setPosition(Vector2(400, 300));
    }
    // The effects hold plain pointers to the house and the level, so they go first. The queue is
    // drained once for them and again for whatever the level leaves behind.
    void TearDown() override {
        BREAKING::destroyAll(false);
        cScavenger::freeAll();
        house.reset();
        level.reset();
        cScavenger::freeAll();
    }

    // The emitter position is set before prepareParticles(), because the pieces are laid out
    // around it. A test that wants another frame of the house has to choose it before calling
    // this.
    cBreakingEffect* make(const std::string& attributes) {
        auto* effect = new BREAKING(level.get(), house.get());
        effect->loadXML(qvtest::parseXML("<Broke " + attributes + "/>").get());
        effect->show();
        effect->enable();
        effect->setEmitterPosition(Vector2(400, 300));
        effect->prepareParticles();
        return effect;
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.1f};
    std::unique_ptr<cView> level;
    std::unique_ptr<cPicture> house;
};

TEST_F(BreakingEffectTest, OneByOneGridFliesTheWholePicture) {
    cBreakingEffect* effect = make("Speed='0 -100' Gravity='100'");
    ASSERT_EQ(effect->getPieces().size(), 1u);
    cBreakingParticle* piece = effect->getPieces()[0];
    EXPECT_EQ(piece->getSize(), Vector2(120, 80));
    EXPECT_EQ(piece->getPosition(), Vector2(400, 300));
    EXPECT_FLOAT_EQ(piece->getDeep(), 300);
    // A prepared piece is already in place but stays hidden until it is emitted.
    EXPECT_FALSE(piece->isOwnVisible());
    effect->emitParticles(1);
    EXPECT_TRUE(piece->isOwnVisible());
    EXPECT_FLOAT_EQ(piece->getLiveTime(), 0.2f) << "the last piece of the grid";
}

TEST_F(BreakingEffectTest, PiecesTopRowFirstEachOnItsOwnCellOfTheShownFrameCentredOnTheEmitter) {
    house->setAnimFrame(3);  // frame row 1, frame column 1 of a 2 x 2 sheet
    cBreakingEffect* effect = make("BreakColumns='3' BreakRows='2' Speed='0 -100'");
    const auto& pieces = effect->getPieces();
    ASSERT_EQ(pieces.size(), 6u);
    // The sheet has 2 frame columns cut into 3 and 2 frame rows cut into 2, which gives a grid of
    // 6 x 4 cells.
    EXPECT_EQ(effect->getPrototypeParticle()->getAnimColumns(), 6u);
    EXPECT_EQ(effect->getPrototypeParticle()->getAnimRows(), 4u);
    std::set<UInt> cells;
    for (UInt j = 0; j < 2; ++j) {
        for (UInt i = 0; i < 3; ++i) {
            cBreakingParticle* p = pieces[j * 3 + i];
            SCOPED_TRACE(j * 3 + i);
            EXPECT_EQ(p->getSize(), Vector2(40, 40));
            // The house spans x from 340 to 460, so the centres of the 40-unit pieces lie at 360,
            // 400 and 440, and in y at 280 and 320.
            EXPECT_FLOAT_EQ(p->getPosition().x, 400 - 60 + 20 + 40 * Float(i));
            EXPECT_FLOAT_EQ(p->getPosition().y, 300 - 40 + 20 + 40 * Float(j));
            // Frame 3 begins two cell rows down and three cells in. The top row is therefore cells
            // 15, 16 and 17, and the bottom row 21, 22 and 23.
            EXPECT_EQ(p->getCell(), (1 * 2 + j) * 6 + 1 * 3 + i);
            EXPECT_EQ(p->getAnimFrame(), p->getCell());
            cells.insert(p->getCell());
        }
    }
    EXPECT_EQ(cells.size(), 6u);
    effect->emitParticles(6);
    ASSERT_EQ(effect->getParticles().size(), 6u);
    auto it = effect->getParticles().begin();
    for (UInt n = 0; n < 6; ++n, ++it) {
        EXPECT_EQ(*it, pieces[n]) << "emission order is top row first";
        // Only the final piece of the grid gets the short life of 0.2; the five before it get 1.2.
        EXPECT_FLOAT_EQ((*it)->getLiveTime(), n == 5 ? 0.2f : 1.2f);
    }
}

TEST_F(BreakingEffectTest, GridBelowOneIsClampedAndNoPieceIsHandedOutPastThePrepared) {
    cBreakingEffect* effect = make("BreakColumns='0' BreakRows='0'");
    EXPECT_EQ(effect->getBreakColumns(), 1u);
    EXPECT_EQ(effect->getBreakRows(), 1u);
    ASSERT_EQ(effect->getPieces().size(), 1u);
    // Asking for five with a single piece prepared releases that one and stops.
    effect->emitParticles(5);
    EXPECT_EQ(effect->getParticles().size(), 1u);
    EXPECT_EQ(effect->generateParticle(), nullptr);
}

TEST_F(BreakingEffectTest, PiecesFallFadeBelowTheLineAndTheEffectLeavesItsRegistryWithTheLast) {
    cBreakingEffect* effect = make(
        "BreakColumns='2' BreakRows='2' Speed='0 0' Gravity='1000' "
        "DisappearanceY='20' LimitByY='100' RotateSpeed='90 90'");
    effect->emitParticles(4);
    const Float turn = effect->getPrototypeParticle()->getRotationSpeed();
    // Only the size of the turn is fixed by the data; its direction may be either.
    EXPECT_FLOAT_EQ(std::abs(turn), 90.0f);
    Bool faded = false;
    for (int i = 0; i < 30 && BREAKING::isAlive(effect); ++i) {
        UI::runProcessPass();
        // The pass may have ended the effect, so it is looked up again before its pieces are read.
        // They are read before the queue is freed.
        if (BREAKING::isAlive(effect))
            for (cBreakingParticle* p : effect->getParticles()) faded = faded || p->getAlpha() < 1;
        cScavenger::freeAll();
    }
    EXPECT_TRUE(faded);
    EXPECT_FALSE(BREAKING::isAlive(effect));
    EXPECT_TRUE(BREAKING::storage.empty());
}

TEST_F(BreakingEffectTest, DestroyingEveryEffectMidFlightLeavesNoLivePieceAfterTheFrame) {
    cBreakingEffect* effect = make("BreakColumns='2' BreakRows='2' Speed='0 -50' Gravity='10'");
    effect->emitParticles(2);  // two pieces flying, two still prepared
    UI::runProcessPass();
    BREAKING::destroyAll(false);
    // A single drain has to be enough for both the flying pieces and those never emitted.
    cScavenger::freeAll();
    EXPECT_TRUE(cScavenger::getQueue().empty());
    EXPECT_TRUE(BREAKING::storage.empty());
}

}  // namespace
