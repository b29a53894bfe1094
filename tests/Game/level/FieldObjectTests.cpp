// Field objects: the ground point, the height above it, the mirrored offset
// and the waving keys, over a picture and over a light button.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/level/FieldObject.h"
#include "Ui/Button.h"
#include "Ui/Picture.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "Ui/TextCoinStar.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// Builds a field object from one XML element. The parsed document is a temporary that lives only
// until the end of the loadXML statement, so the object has to take what it needs from it during
// that call.
template <class T>
std::unique_ptr<cFieldObject<T>> load(const std::string& _xml) {
    auto object = std::make_unique<cFieldObject<T>>(nullptr);
    object->loadXML(qvtest::parseXML(_xml).get());
    return object;
}

// Midpoint of the sprite's two opposite corners, which is where the picture is really drawn.
// Asking for the sprite also rebuilds a dirty control, so the result reflects the latest setters.
Vector2 spriteCentre(cControl& _control) {
    const iGraphics::sSprite& s = _control.getSprite();
    return Vector2((s.m_topLeft.x + s.m_bottomRight.x) * 0.5f, (s.m_topLeft.y + s.m_bottomRight.y) * 0.5f);
}

template <class T>
class FieldObjectTest : public ::testing::Test {
protected:
    // Runs after the test body's own objects are gone but before the resources member is
    // destroyed, so whatever the scavenger still holds is freed while the fake resources exist.
    void TearDown() override { cScavenger::freeAll(); }
    qvtest::FakeResources resources;
};

using Instances = ::testing::Types<cPicture, cLightButton>;
// Each TYPED_TEST below runs once per listed type, so the picture and the light button must both
// meet the same expectations.
TYPED_TEST_SUITE(FieldObjectTest, Instances);

// The swing is the one wave value whose default is not zero. The render type comes back as loaded,
// 3, because no waving period adds a bit to it.
TYPED_TEST(FieldObjectTest, AnElementWithoutTheKeysKeepsTheDefaults) {
    auto object = load<TypeParam>("<O Visible='1' Enable='1' size='40 40' position='10 20' RenderType='3'/>");
    EXPECT_FLOAT_EQ(object->getHeightOffset(), 0);
    EXPECT_FLOAT_EQ(object->getFieldOffset().x, 0);
    EXPECT_FLOAT_EQ(object->getBottomDeep(), 0);
    EXPECT_FLOAT_EQ(object->getWaveAngleSwing(), 0.4f);
    EXPECT_FLOAT_EQ(object->waveTime(), 0);
    EXPECT_EQ(object->getRenderType(), 3u);
    EXPECT_FLOAT_EQ(object->getBasePosition().y, 20);
}

TYPED_TEST(FieldObjectTest, AWavingPeriodStartsTheClockAtHalfAndSetsTheRenderBit) {
    struct Case {
        const char* period;
        Float clock;
        UInt renderType;
    };
    // A period of 2 starts the clock at 2 / 2 = 1 and turns render type 0x03 into 0x83 by adding
    // bit 0x80. A period of 0 leaves both alone, though the other wave keys are still read.
    const Case cases[] = {{"2", 1, 0x83}, {"0", 0, 0x03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        auto object = load<TypeParam>(std::string("<O RenderType='3' wave_x='4' wave_y='5' wave_angle_swing='0.7' "
                                                  "waving_period='") +
                                      c.period + "'/>");
        EXPECT_FLOAT_EQ(object->waveTime(), c.clock);
        EXPECT_EQ(object->getRenderType(), c.renderType);
        EXPECT_FLOAT_EQ(object->getWaveX(), 4);
        EXPECT_FLOAT_EQ(object->getWaveY(), 5);
        EXPECT_FLOAT_EQ(object->getWaveAngleSwing(), 0.7f);
    }
}

TYPED_TEST(FieldObjectTest, HeightRaisesPictureAndHitTestButNotTheGroundPoint) {
    auto object = load<TypeParam>(
        "<O Visible='1' Enable='1' size='40 40' position='0 0' HeightOffset='20' bottom_deep='7'/>");
    object->setPosition(Vector2(100, 200));
    EXPECT_FLOAT_EQ(object->getPosition().y, 200);
    // Depth is taken from the unraised position plus bottom_deep, 200 + 7, so height does not
    // change the drawing order.
    EXPECT_FLOAT_EQ(object->getDeep(), 207);
    // This getter returns the point with the height taken off, 200 - 20 = 180, while getPosition
    // stays at 200.
    const Vector2 ground = object->getGroundPos();
    EXPECT_FLOAT_EQ(ground.x, 100);
    EXPECT_FLOAT_EQ(ground.y, 180);
    const Vector2 centre = spriteCentre(*object);
    EXPECT_FLOAT_EQ(centre.x, 100);
    EXPECT_FLOAT_EQ(centre.y, 180);
    EXPECT_TRUE(object->pointInRect(Vector2(100, 180)));
    // The 40-high picture is centred on 180 and so spans 160 to 200; 161 is just inside its upper
    // edge.
    EXPECT_TRUE(object->pointInRect(Vector2(100, 161)));
    // The ground point itself lies at the picture's lower edge; below it
    // nothing is hit.
    EXPECT_FALSE(object->pointInRect(Vector2(100, 201)));
    EXPECT_FLOAT_EQ(object->getPosition().y, 200);
}

// Drawing builds the picture above the ground point and leaves the point
// exactly where it was, also where taking the height off and adding it back
// would round it (a point near the top under a greater height).
TYPED_TEST(FieldObjectTest, DrawingLeavesTheGroundPointExactlyWhereItWas) {
    auto object = load<TypeParam>("<O Visible='1' Enable='1' size='4 4' position='0 0' HeightOffset='20'/>");
    object->setPosition(Vector2(100, 0.1f));
    for (int frame = 0; frame < 3; ++frame) {
        // Without this the sprite would be built only once, and a rounding error that grows with
        // each rebuild would go unnoticed.
        object->setDirty();
        EXPECT_FLOAT_EQ(spriteCentre(*object).y, 0.1f - 20);
        // Compared exactly, not with EXPECT_FLOAT_EQ: in single precision 0.1 - 20 + 20 does not
        // give 0.1 back, and a tolerance could hide a small drift.
        EXPECT_EQ(object->getPosition().y, 0.1f) << "frame " << frame;
    }
}

TYPED_TEST(FieldObjectTest, TheOffsetFollowsTheMirrorFlags) {
    struct Case {
        const char* mirror;
        Float dx;
        Float dy;
    };
    const Case cases[] = {{"", 10, 5}, {"InverceX='1'", -10, 5}, {"InverceY='1'", 10, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mirror);
        auto object = load<TypeParam>(std::string("<O Visible='1' Enable='1' size='20 20' position='100 100' "
                                                  "offset='10 5' ") +
                                      c.mirror + "/>");
        // With InverceX the offset of 10 becomes -10: the centre is at 90 and the 20-wide picture
        // spans 80 to 100, so 80.5 hits and 100.5 misses. Each flag turns only its own axis.
        const Vector2 centre = spriteCentre(*object);
        EXPECT_FLOAT_EQ(centre.x, 100 + c.dx);
        EXPECT_FLOAT_EQ(centre.y, 100 + c.dy);
        // Just inside the shifted picture's far edge, and just outside its
        // near one.
        EXPECT_TRUE(object->pointInRect(Vector2(100 + c.dx + (c.dx > 0 ? 9.5f : -9.5f), 100 + c.dy)));
        EXPECT_FALSE(object->pointInRect(Vector2(100 + c.dx + (c.dx > 0 ? -10.5f : 10.5f), 100 + c.dy)));
    }
}

TYPED_TEST(FieldObjectTest, SettersMarkTheControlAndPositionReplacesTheBase) {
    auto object = load<TypeParam>("<O size='20 20' position='30 40'/>");
    // Building the sprite clears the dirty flag. It is done again before the next setter so that
    // each check proves that setter's own mark.
    static_cast<void>(object->getSprite());
    EXPECT_FALSE(object->isDirty());
    object->setHeightOffset(12);
    EXPECT_TRUE(object->isDirty());
    static_cast<void>(object->getSprite());
    object->setOffset(Vector2(1, 2));
    EXPECT_TRUE(object->isDirty());
    // An offset shifts only the picture; the base stays at the loaded 30 until setPosition
    // replaces it.
    EXPECT_FLOAT_EQ(object->getBasePosition().x, 30);
    object->setPosition(Vector2(70, 80));
    EXPECT_FLOAT_EQ(object->getBasePosition().x, 70);
    EXPECT_FLOAT_EQ(object->getBasePosition().y, 80);
}

TEST(FieldObjectInstances, TheOtherInstancesKeepTheirBasesBehaviour) {
    qvtest::FakeResources resources;
    // The effect is drawn through its particle data, like any effect.
    cFieldObject<cPyroEffect> effect(nullptr);
    EXPECT_EQ(effect.getType(), cPyroEffect(nullptr).getType());
    effect.setHeightOffset(5);
    EXPECT_FLOAT_EQ(effect.getGroundPos().y, -5);
    // The button instances test through the button's own hit test.
    cFieldObject<cAnimButton> animated(nullptr);
    cFieldObject<cTextButtonT<cLightButton, cTextCoinStar>> priced(nullptr);
    animated.setSize(Vector2(10, 10));
    priced.setSize(Vector2(10, 10));
    animated.setHeightOffset(20);
    priced.setOffset(Vector2(30, 0));
    // The button is centred on the origin, so the height moves its 10-wide hit area to y -25 to
    // -15 and the origin itself no longer hits. The offset does the same for the priced button
    // along x, 25 to 35.
    EXPECT_TRUE(animated.pointInRect(Vector2(0, -20)));
    EXPECT_FALSE(animated.pointInRect(Vector2(0, 0)));
    EXPECT_TRUE(priced.pointInRect(Vector2(30, 0)));
    EXPECT_FALSE(priced.pointInRect(Vector2(0, 0)));
    // There is no fixture here to do this, so the test empties the scavenger itself while its
    // resources are still in scope.
    cScavenger::freeAll();
}

TEST(FieldObjectCopy, APictureCopyTakesEveryField) {
    qvtest::FakeResources resources;
    auto proto = load<cPicture>(
        "<O size='20 20' position='5 6' HeightOffset='3' offset='1 2' bottom_deep='4' "
        "wave_x='7' waving_period='2'/>");
    cFieldObject<cPicture> copy(*proto);
    EXPECT_FLOAT_EQ(copy.getHeightOffset(), 3);
    EXPECT_FLOAT_EQ(copy.getFieldOffset().y, 2);
    EXPECT_FLOAT_EQ(copy.getBottomDeep(), 4);
    EXPECT_FLOAT_EQ(copy.getWaveX(), 7);
    // Half the period of 2, so the copy carries the wave clock as well as the loaded keys.
    EXPECT_FLOAT_EQ(copy.waveTime(), 1);
    EXPECT_FLOAT_EQ(copy.getBasePosition().x, 5);
    // The position is copied without the height of 3 taken off; otherwise it would read 3 here.
    EXPECT_FLOAT_EQ(copy.getPosition().y, 6);
    cScavenger::freeAll();
}

}  // namespace
