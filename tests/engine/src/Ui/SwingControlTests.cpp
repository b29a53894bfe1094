/*
 * Checks two controls that change with time: one that swings its position and angle along a curve,
 * and one that switches between a list of textures. The curve is first tested as a plain function,
 * then through a control placed by XML. frames() sets the time step and runs process passes, while
 * rollAnimation() moves a texture animation directly. Reference counts show that the texture list
 * and the current picture each hold their own reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Ui/Scavenger.h"
#include "Ui/SwingControl.h"
#include "graphics/Texture.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// The steepest angle of the curve: the arctangent of the swing factor 0.4, turned into degrees.
const Float kTilt = std::atan(0.4f) * 180 / 3.14159265f;  // about 21.8 degrees

// A cache in which one picture does not load.
class Resources : public qvtest::FakeResources {
public:
    iResourcePtr getTexture(const String& path) override {
        // Thrown before the base class is asked, so the broken picture never enters the cache.
        if (path == "waves/broken.png") throw String("File \"" + path + "\" not found.");
        return FakeResources::getTexture(path);
    }
};

class WidgetTest : public ::testing::Test {
protected:
    // The controls are locals of the test bodies and are already destroyed when this runs.
    void TearDown() override { cScavenger::freeAll(); }
    template <class T>
    std::unique_ptr<T> make(const std::string& xml) {
        auto control = std::make_unique<T>(nullptr);
        auto doc = qvtest::parseXML(xml);
        control->loadXML(doc.get());
        return control;
    }
    void frames(int n, Float dt) {
        // The step stays set after the passes, until the next call changes it.
        timer.setDt(dt);
        for (int i = 0; i < n; ++i) UI::runProcessPass();
    }
    Int count(const char* path) { return resources.find(path)->getCount(); }

    Resources resources;
    qvtest::ManualTimer timer;
};

}  // namespace

TEST(SwingOffset, FollowsTheCurveOverTwoPasses) {
    // With period 2, x runs from 0 to 40 in the first pass and back to 0 in the second, so the
    // whole path takes 4. y completes a full wave in each pass, reaching 10 at a quarter and -10
    // at three quarters. The angle is steepest where y crosses 0 and level at the peaks.
    struct Case {
        Float time;
        Float x, y, angle;
    };
    // wave_x 40, wave_y 10, period 2, swing 0.4.
    const Case cases[] = {
        {0, 0, 0, kTilt},  {0.5f, 10, 10, 0},  {1, 20, 0, -kTilt}, {1.5f, 30, -10, 0}, {2, 40, 0, kTilt},
        {2.5f, 30, 10, 0}, {3, 20, 0, -kTilt}, {3.5f, 10, -10, 0}, {4, 0, 0, kTilt},
    };
    for (const Case& c : cases) {
        // 99 is no expected result, so an output left unwritten fails.
        Float angle = 99;
        Vector2 offset(99, 99);
        swingOffset(40, 10, c.time, 2, 0.4f, angle, offset);
        EXPECT_NEAR(offset.x, c.x, 1e-4) << "t=" << c.time;
        EXPECT_NEAR(offset.y, c.y, 1e-4) << "t=" << c.time;
        EXPECT_NEAR(angle, c.angle, 1e-3) << "t=" << c.time;
    }
}

TEST_F(WidgetTest, SwingStartsHalfWayAroundItsElementPosition) {
    auto swing = make<cSwingControl>(
        "<e Visible='1' Enable='1' position='100 200' wave_x='40' wave_y='10' waving_period='2'/>");
    // Half of the period 2. There the curve is at x 20, y 0, so the control first appears 20 to
    // the right of its rest position.
    EXPECT_EQ(swing->getSwingTime(), 1);
    EXPECT_EQ(swing->getRestPosition(), Vector2(100, 200));
    // The element names no swing, so this is the default.
    EXPECT_FLOAT_EQ(swing->getWaveAngleSwing(), 0.4f);

    frames(1, 0.001f);
    // The tiny step brings the time to 1.001, where y is already about 0.03 off; hence the wide
    // tolerance.
    EXPECT_NEAR(swing->getPosition().x, 120, 0.05);
    EXPECT_NEAR(swing->getPosition().y, 200, 0.05);
    EXPECT_NEAR(swing->getAngle(), -kTilt, 0.01);

    // A move lasts one frame: the next step places it on the curve again.
    swing->setPosition(Vector2(0, 0));
    // The time is now 1.5 and the offset (30, -10). It is added to the rest position (100, 200),
    // which the move to (0, 0) did not change.
    frames(1, 0.499f);
    EXPECT_NEAR(swing->getPosition().x, 130, 1e-3);
    EXPECT_NEAR(swing->getPosition().y, 190, 1e-3);
    EXPECT_NEAR(swing->getAngle(), 0, 1e-3);
}

TEST_F(WidgetTest, SwingWithoutPeriodStaysStill) {
    auto swing = make<cSwingControl>(
        "<e Visible='1' Enable='1' position='100 200' angle='5' wave_x='40' wave_angle_swing='1'/>");
    // A period of 0 cannot be divided by, so neither position, angle nor time may move, even with
    // a wave and a swing given.
    frames(10, 0.1f);
    EXPECT_EQ(swing->getPosition(), Vector2(100, 200));
    EXPECT_EQ(swing->getAngle(), 5);
    EXPECT_EQ(swing->getSwingTime(), 0);
}

TEST_F(WidgetTest, TextureAnimationListStopsAtTheFirstGap) {
    struct Case {
        const char* name;
        const char* attributes;
        size_t frames;
    };
    // The base picture takes the first entry even when it is missing, so the last case has 2: a
    // null and b. Numbered pictures are then read from 1 until one is absent, empty or fails to
    // load; what follows is not looked at.
    const Case cases[] = {
        {"base only", "Picture='waves/a.png'", 1},
        {"gap after the first", "Picture='waves/a.png' Picture1='waves/b.png' Picture3='waves/d.png'", 2},
        {"empty number ends it", "Picture='waves/a.png' Picture1='waves/b.png' Picture2=''", 2},
        {"a picture that does not load", "Picture='waves/a.png' Picture1='waves/broken.png' Picture2='waves/c.png'", 1},
        {"no base picture", "Picture1='waves/b.png'", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto animation = make<cTextureAnimation>(std::string("<e ") + c.attributes + "/>");
        EXPECT_EQ(animation->getFrames().size(), c.frames);
    }
    auto animation = make<cTextureAnimation>("<e Picture1='waves/b.png'/>");
    EXPECT_EQ(animation->getFrames()[0].get(), nullptr);
    // Rolling onto the null entry must show no picture instead of failing.
    animation->rollAnimation(0.1f);
    EXPECT_EQ(animation->getPicture(), nullptr);
}

TEST_F(WidgetTest, TextureAnimationPicksTheEntryOfThePosition) {
    auto animation = make<cTextureAnimation>(
        "<e Visible='1' Enable='1' Picture='waves/a.png' Picture1='waves/b.png' Picture2='waves/c.png' "
        "anim_length='3' anim_loop='0'/>");
    struct Step {
        Float dt;
        const char* picture;
    };
    // Three pictures over a length of 3 get 1 each. The positions are 0.5, 1.1, 2.1, 3 and again
    // 3; at the very end the index would be one past the list and has to stay on the last picture.
    const Step steps[] = {{0.5f, "waves/a.png"},
                          {0.6f, "waves/b.png"},
                          {1.0f, "waves/c.png"},
                          {0.9f, "waves/c.png"},
                          {5.0f, "waves/c.png"}};
    for (const Step& s : steps) {
        animation->rollAnimation(s.dt);
        EXPECT_EQ(animation->getPictureName(), s.picture) << "at " << animation->getAnimPosition();
    }
    EXPECT_EQ(animation->getAnimPosition(), 3);  // held at the end without looping
}

TEST_F(WidgetTest, TextureAnimationRollsTwiceAFrameWhilePlaying) {
    auto animation = make<cTextureAnimation>(
        "<e Visible='1' Enable='1' Picture='waves/a.png' Picture1='waves/b.png' anim_length='2' "
        "PlayAnimation='1'/>");
    // The texture is chosen at 0.6; the picture's own clock then moves on.
    frames(1, 0.6f);
    // Two rolls of 0.6 in one frame. The two pictures change over at 1, so the one chosen at 0.6
    // is still the first.
    EXPECT_FLOAT_EQ(animation->getAnimPosition(), 1.2f);
    EXPECT_EQ(animation->getPictureName(), "waves/a.png");
    // This frame chooses at 1.2 + 0.6 = 1.8, which is in the second half.
    frames(1, 0.6f);
    EXPECT_EQ(animation->getPictureName(), "waves/b.png");

    // Without PlayAnimation it stays on its texture.
    animation->setPlayAnimation(false);
    // Read after the switch-off and compared after three more frames, which must add nothing.
    const Float position = animation->getAnimPosition();
    frames(3, 0.6f);
    EXPECT_EQ(animation->getPictureName(), "waves/b.png");
    EXPECT_EQ(animation->getAnimPosition(), position);
}

TEST_F(WidgetTest, TextureAnimationHoldsOneReferencePerEntry) {
    {
        auto animation = make<cTextureAnimation>(
            "<e Visible='1' Enable='1' Picture='waves/a.png' Picture1='waves/b.png' Picture2='waves/c.png'/>");
        EXPECT_EQ(count("waves/a.png"), 2);  // the picture state and the list
        EXPECT_EQ(count("waves/b.png"), 1);
        EXPECT_EQ(count("waves/c.png"), 1);
        // The position falls on the second entry: the state lets go of a and takes b, while the
        // list keeps its own reference to each.
        animation->rollAnimation(0.5f);
        EXPECT_EQ(count("waves/a.png"), 1);
        EXPECT_EQ(count("waves/b.png"), 2);

        // Loading again replaces the list.
        auto doc = qvtest::parseXML("<e Picture='waves/a.png' Picture1='waves/c.png'/>");
        animation->loadXML(doc.get());
        EXPECT_EQ(count("waves/a.png"), 2);
        // Both references to b are gone, the state's and the old list's.
        EXPECT_EQ(count("waves/b.png"), 0);
        EXPECT_EQ(count("waves/c.png"), 1);
    }
    // The control was destroyed with the block, and nothing may still hold its pictures.
    EXPECT_EQ(count("waves/a.png"), 0);
    EXPECT_EQ(count("waves/c.png"), 0);
}
