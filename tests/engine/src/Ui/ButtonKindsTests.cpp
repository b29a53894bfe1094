/*
 * Checks how four button classes turn a state into something visible: a texture, an animation
 * frame, a tick or a light. Each test builds its buttons from XML through the fixture, drives them
 * with setState or the simulated mouse, and reads the outcome through getters. Where the order of
 * callbacks matters, free functions append words to a shared log, which is then compared as a
 * whole. The fixture owns the views built this way, so a pointer from make is dead once roots is
 * cleared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Ui/Button.h"
#include "Ui/Scavenger.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// Lives outside the fixture because the callbacks are plain functions with no object to write to.
// TearDown empties it, so no entry reaches the next test.
std::vector<std::string> g_log;

void onClick(cView*) { g_log.push_back("click"); }
void onCheck(cView* v, Bool checked) {
    EXPECT_NE(dynamic_cast<cCheckButton*>(v), nullptr);
    g_log.push_back(checked ? "checked" : "unchecked");
}

class ButtonKindsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The buttons go first, while the mouse, timer and resources still exist. Only then can
        // the shown list be expected empty; a control still registered fails the test that left it
        // behind.
        roots.clear();
        cScavenger::freeAll();
        EXPECT_TRUE(UI::getShownControls().empty());
        g_log.clear();
    }

    // Loads the element while hidden, then enables and shows the button as
    // its owner would (unless the element says otherwise).
    template <class T>
    T* make(const std::string& xml, Bool activate = true) {
        T* b = new T(nullptr);
        // Ownership passes to roots before the load, so a loadXML that throws leaves nothing
        // unowned.
        roots.emplace_back(b);
        b->loadXML(qvtest::parseXML(xml).get());
        if (activate) {
            b->enable();
            b->show();
        }
        return b;
    }

    // A null picture becomes "none", so a missing texture compares like any file name. For an
    // atlas image the answer is the atlas's name, not the region's.
    std::string pictureOf(const cControl* c) const {
        return c->getPicture() ? resources.getResourceName(c->getPicture()) : "none";
    }

    mutable qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.02f};
    qvtest::MouseHarness mouse;
    // Declared last and so destroyed first: the views never outlive the mouse, timer and resources
    // above.
    std::vector<std::unique_ptr<cView>> roots;
};

}  // namespace

// ---------------------------------------------------------------- cButton

TEST_F(ButtonKindsTest, TextureButtonShowsThePictureOfEachState) {
    struct Case {
        const char* attributes;
        const char* disabled;
        const char* normal;
        const char* hover;
        const char* pressed;
        const char* normalAgain;
    };
    // Each row is walked normal, hover, pressed, disabled, normal, which is not the column order.
    // The second row therefore reads n, h, n, n, n: pressed and disabled fall back to the Picture
    // when they have no texture of their own.
    const Case cases[] = {
        {"Picture='n.png'", "n.png", "n.png", "n.png", "n.png", "n.png"},
        {"Picture='n.png' texture_hover='h.png'", "n.png", "n.png", "h.png", "n.png", "n.png"},
        {"Picture='n.png' texture_hover='h.png' texture_pressed='p.png' texture_disabled='d.png'", "d.png", "n.png",
         "h.png", "p.png", "n.png"},
        {"", "none", "none", "none", "none", "none"},
        // Without a Picture the other states have no texture, so a state
        // texture stays on once shown.
        {"texture_hover='h.png'", "h.png", "none", "h.png", "h.png", "h.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        auto* b = make<cButton>(std::string("<b position='100 100' size='40 20' ") + c.attributes + "/>");
        EXPECT_EQ(b->getState(), BUTTON_NORMAL);
        EXPECT_EQ(pictureOf(b), c.normal);
        b->setState(BUTTON_HOVER);
        EXPECT_EQ(pictureOf(b), c.hover);
        b->setState(BUTTON_PRESSED);
        EXPECT_EQ(pictureOf(b), c.pressed);
        b->setState(BUTTON_DISABLED);
        EXPECT_EQ(pictureOf(b), c.disabled);
        b->setState(BUTTON_NORMAL);
        EXPECT_EQ(pictureOf(b), c.normalAgain);
        // Each case starts with no other button at the same place.
        roots.clear();
    }
}

TEST_F(ButtonKindsTest, TextureButtonFollowsTheMouse) {
    // The position is the centre, so the button covers 80..120 x 90..110 and (300, 300) is well
    // outside.
    auto* b = make<cButton>("<b position='100 100' size='40 20' Picture='n.png' texture_hover='h.png'/>");
    mouse.moveTo(100, 100);
    EXPECT_EQ(pictureOf(b), "h.png");
    EXPECT_TRUE(b->isDirty());
    mouse.moveTo(300, 300);
    EXPECT_EQ(pictureOf(b), "n.png");
}

TEST_F(ButtonKindsTest, TextureButtonHoldsAndReleasesItsTextures) {
    {
        auto* b = make<cButton>("<b Picture='n.png' texture_hover='h.png'/>");
        // These lookups add no reference; otherwise the counts below would be one higher.
        iResourcePtr normal = resources.find("n.png");
        iResourcePtr hover = resources.find("h.png");
        // The picture, and the normal, pressed and disabled slots (the fake
        // cache hands its first reference to the first caller).
        EXPECT_EQ(normal->getCount(), 4);
        EXPECT_EQ(hover->getCount(), 1);
        {
            // The copy takes references of its own for the picture and each slot: 4 + 4 = 8 for
            // n.png and 1 + 1 = 2 for h.png. Leaving the scope gives them back.
            cButton copy(*b);
            EXPECT_EQ(normal->getCount(), 8);
            EXPECT_EQ(hover->getCount(), 2);
            EXPECT_EQ(copy.getStateTexture(BUTTON_HOVER), hover);
        }
        EXPECT_EQ(normal->getCount(), 4);
        // A second load gives back what the first took.
        b->loadXML(qvtest::parseXML("<b Picture='n.png'/>").get());
        // Now the hover slot falls back to the Picture as well, so n.png has five holders: the
        // picture and four slots. Reading a count of 0 afterwards relies on the fake resource
        // staying alive without holders.
        EXPECT_EQ(normal->getCount(), 5);
        EXPECT_EQ(hover->getCount(), 0);
        roots.clear();
        EXPECT_EQ(normal->getCount(), 0);
    }
}

TEST_F(ButtonKindsTest, TextureButtonStatesFromOneAtlasShowTheirOwnRegions) {
    // Both states share one texture, so its name cannot tell them apart. The region offset and the
    // sprite's texture coordinates must change instead: hover starts at pixel 64 of 512, which is
    // 0.125.
    resources.defineTexture("atlas.png", 512, 512, 512, 512);
    resources.defineAtlasImage("a_normal.png", "atlas.png", 0, Vector2(0, 0), Vector2(64, 32));
    resources.defineAtlasImage("a_hover.png", "atlas.png", 0, Vector2(64, 0), Vector2(64, 32));
    auto* b = make<cButton>("<b position='100 100' size='64 32' Picture='a_normal.png' texture_hover='a_hover.png'/>");
    EXPECT_EQ(b->getAtlasX(), 0);
    b->setState(BUTTON_HOVER);
    EXPECT_EQ(pictureOf(b), "atlas.png");
    EXPECT_EQ(b->getAtlasX(), 64);
    EXPECT_EQ(b->getAtlasWidth(), 64);
    EXPECT_FLOAT_EQ(b->getSprite().m_left, 64.0f / 512);
    b->setState(BUTTON_NORMAL);
    EXPECT_EQ(b->getAtlasX(), 0);
    EXPECT_FLOAT_EQ(b->getSprite().m_left, 0);
}

// ---------------------------------------------------------------- cAnimButton

TEST_F(ButtonKindsTest, AnimationButtonShowsTheFrameOfItsState) {
    // The four states use frames 1 to 4, so a button left on frame 0 cannot pass by accident.
    // PlayAnimation is asked for on purpose: the button must still end up not playing, since its
    // state picks the frame.
    const std::string frames =
        "Picture='anim.png' frames_count='5' anim_columns='5' PlayAnimation='1' position='100 100' size='40 20' "
        "frame_normal='1' frame_hover='2' frame_pressed='3' frame_disabled='4'";
    struct Case {
        const char* flags;
        UInt frame;
    };
    // Loaded while enabled: frame_normal at once, also when hidden; while
    // disabled: frame_disabled.
    const Case cases[] = {
        {"Visible='1' Enable='1'", 1},
        {"Visible='1' Enable='0'", 4},
        {"Visible='0' Enable='1'", 1},
        {"Visible='0' Enable='0'", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Passing false keeps make from enabling and showing the button, which would hide the
        // effect of the flags under test.
        auto* b = make<cAnimButton>("<b " + frames + " " + c.flags + "/>", false);
        EXPECT_EQ(b->getAnimFrame(), c.frame);
        EXPECT_FALSE(b->getPlayAnimation());
        roots.clear();
    }

    auto* b = make<cAnimButton>("<b " + frames + "/>");
    mouse.moveTo(100, 100);
    EXPECT_EQ(b->getAnimFrame(), 2u);
    mouse.press();
    EXPECT_EQ(b->getAnimFrame(), 3u);
    // Released away from the button, the press ends in the normal state rather than in hover.
    mouse.moveTo(300, 300);
    mouse.release();
    EXPECT_EQ(b->getAnimFrame(), 1u);
    // The animation does not run by itself.
    mouse.step();
    EXPECT_EQ(b->getAnimFrame(), 1u);
    b->disable();
    EXPECT_EQ(b->getAnimFrame(), 4u);

    cAnimButton copy(*b);
    EXPECT_EQ(copy.getFrameHover(), 2u);
    EXPECT_EQ(copy.getFrameDisabled(), 4u);
}

// ---------------------------------------------------------------- cCheckButton

TEST_F(ButtonKindsTest, CheckBoxTogglesOnEveryReleaseOfAPressBegunOnIt) {
    auto* box = make<cCheckButton>(
        "<b position='100 100' size='20 20'><Tick Visible='1' Picture='tick.png' position='100 100'/></b>");
    box->setOnClick(onClick);
    box->setOnCheck(onCheck);
    EXPECT_FALSE(box->isChecked());
    // The tick's own Visible shows it with the box until the box's first frame.
    mouse.step();
    EXPECT_FALSE(box->getTick()->isVisible());

    struct Step {
        std::vector<const char*> moves;  // "press", "release", "away", "over"
        std::vector<std::string> log;
        Bool checked;
    };
    // The rows run in order on one box, each starting from the value the last one left: false to
    // true, true to false, then unchanged. Moving a row changes what the others must expect.
    const Step steps[] = {
        // Pressed on the box, dragged off, released away: toggles, no click.
        {{"over", "press", "away", "release"}, {"checked"}, true},
        // Over the box: the click callback, then the toggle.
        {{"over", "press", "release"}, {"click", "unchecked"}, false},
        // A press that did not begin on the box changes nothing.
        {{"away", "press", "over", "release"}, {}, false},
    };
    for (const Step& s : steps) {
        g_log.clear();
        for (const char* m : s.moves) {
            // Made a std::string so that the comparisons look at the text and not at pointers.
            const std::string move = m;
            if (move == "press") mouse.press();
            if (move == "release") mouse.release();
            if (move == "away") mouse.moveTo(300, 300);
            if (move == "over") mouse.moveTo(100, 100);
        }
        EXPECT_EQ(g_log, s.log);
        EXPECT_EQ(box->isChecked(), s.checked);
        // The tick follows at the next frame.
        mouse.step();
        EXPECT_EQ(box->getTick()->isVisible(), s.checked);
    }
}

TEST_F(ButtonKindsTest, CheckBoxTickFollowsOnlyWhileTheBoxIsActive) {
    auto* box = make<cCheckButton>("<b Checked='1'><Tick Picture='tick.png'/></b>");
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(box->getTick()->isVisible());

    box->disable();
    // The value changes at once even while the box is disabled, but the tick keeps its old look
    // through the frame. It catches up at the first frame after enabling.
    box->setChecked(false);
    mouse.step();
    EXPECT_TRUE(box->getTick()->isVisible());
    box->enable();
    mouse.step();
    EXPECT_FALSE(box->getTick()->isVisible());

    // The copy takes the value and its own tick, not the callback.
    box->setOnCheck(onCheck);
    box->setChecked(true);
    cCheckButton copy(*box);
    EXPECT_TRUE(copy.isChecked());
    EXPECT_EQ(copy.getOnCheck(), nullptr);
    ASSERT_NE(copy.getTick(), box->getTick());
    EXPECT_EQ(copy.getTick()->getParent(), &copy);
    // Copying must not hang the new tick on the source box.
    EXPECT_EQ(box->getChildren().size(), 1u);
}

// ---------------------------------------------------------------- cLightButton

TEST_F(ButtonKindsTest, LightShowsWithHoverAndPressAtAShareOfTheAlpha) {
    // The light's alpha is the button's alpha times a share: 0.8 * 0.7 = 0.56 by default, 0.8 *
    // 0.5 = 0.4 with MultAlpha.
    struct Case {
        const char* attributes;
        Float lightAlpha;
    };
    const Case cases[] = {
        {"", 0.8f * 0.7f},
        {"MultAlpha='0.5'", 0.8f * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // The previous case leaves the cursor at (100, 100). Without this move the next button
        // would appear under it and start in hover, with its light already on.
        mouse.moveTo(300, 300);
        auto* b = make<cLightButton>(std::string("<b Picture='house.png' position='100 100' size='40 20' alpha='0.8' "
                                                 "deep='5' InverceX='1' ") +
                                     c.attributes + "/>");
        // A reference into the button itself, so it must not be used after roots.clear().
        cPicture& light = b->getLight();
        EXPECT_FALSE(light.isVisible());
        EXPECT_EQ(light.getRenderType(), cLightButton::LIGHT_RENDER_TYPE);
        // The light lies 0.001 above the button's own depth of 5.
        EXPECT_FLOAT_EQ(light.getDeep(), 5.001f);

        mouse.moveTo(100, 100);
        EXPECT_TRUE(light.isVisible());
        EXPECT_TRUE(light.isShown());
        EXPECT_FLOAT_EQ(light.getAlpha(), c.lightAlpha);
        EXPECT_EQ(light.getPicture(), b->getPicture());
        EXPECT_EQ(light.getPosition(), Vector2(100, 100));
        EXPECT_EQ(light.getSize(), Vector2(40, 20));
        EXPECT_TRUE(light.getInverseX());
        mouse.press();
        EXPECT_TRUE(light.isVisible());
        mouse.moveTo(300, 300);
        mouse.release();
        EXPECT_FALSE(light.isVisible());
        mouse.moveTo(100, 100);
        EXPECT_TRUE(light.isVisible());
        // The cursor is still over the button here, so it is the disabling alone that puts the
        // light out.
        b->disable();
        EXPECT_FALSE(light.isVisible());
        roots.clear();
    }
}

TEST_F(ButtonKindsTest, LightFollowsTheButtonAndCanBeSwitchedOff) {
    auto* b = make<cLightButton>("<b Picture='house.png' position='100 100' size='40 20'/>");
    mouse.moveTo(100, 100);
    b->setPosition(Vector2(200, 150));
    b->setAlpha(0.5f);
    // Called for its side effect, with the sprite itself ignored: the light's alpha is read only
    // after it. The expected value is 0.5 * 0.7 = 0.35.
    b->getSprite();
    EXPECT_EQ(b->getLight().getPosition(), Vector2(200, 150));
    EXPECT_FLOAT_EQ(b->getLight().getAlpha(), 0.35f);

    b->disableLight();
    EXPECT_FALSE(b->getLight().isVisible());
    // Leaving and coming back to the new centre makes the button enter hover afresh, which would
    // light it again if the switch were not kept.
    mouse.moveTo(300, 300);
    mouse.moveTo(200, 150);
    EXPECT_EQ(b->getState(), BUTTON_HOVER);
    EXPECT_FALSE(b->getLight().isVisible());
}

TEST_F(ButtonKindsTest, LightButtonCopyHasItsOwnLight) {
    auto* b = make<cLightButton>("<b Picture='house.png' position='100 100' size='40 20' MultAlpha='0.4'/>");
    mouse.moveTo(100, 100);
    // The light must be on before copying, or the copy's visible flag would prove nothing.
    ASSERT_TRUE(b->getLight().isOwnVisible());
    auto* copy = new cLightButton(*b);
    roots.emplace_back(copy);
    EXPECT_EQ(copy->getLight().getParent(), copy);
    EXPECT_TRUE(copy->getLight().isOwnVisible());
    EXPECT_EQ(copy->getMultAlpha(), 0.4f);
    EXPECT_EQ(copy->getLight().getPosition(), Vector2(100, 100));
    // One child each: the copy's light joined the copy and not the source.
    EXPECT_EQ(b->getChildren().size(), 1u);
    EXPECT_EQ(copy->getChildren().size(), 1u);
    // Moving the copy must carry its own light along and leave the source's light where it was,
    // which a shared light could not do.
    copy->setPosition(Vector2(300, 100));
    EXPECT_EQ(copy->getLight().getPosition(), Vector2(300, 100));
    EXPECT_EQ(b->getLight().getPosition(), Vector2(100, 100));
    // Both end with their lights shown: the member lights leave their
    // buttons' children before the view tree could delete them.
    roots.clear();
}
