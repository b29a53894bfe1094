/*
 * Checks the hover popup from loading through placement to fading, first alone and then attached
 * to a button. The tip tests call the popup directly, while the button tests move a simulated
 * mouse and let the button open and close it. Time passes only through frames(), so each expected
 * alpha follows from counting passes: the delay is used up first, then alpha changes by 0.4125 a
 * frame. Both fixtures keep the root views they build in one list, which is emptied before the
 * deferred deletions are run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/hud/HouseTip.h"
#include "Ui/Button.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "Ui/TextCoinStar.h"
#include "Ui/TipButton.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"
#include "support/WidgetFixtures.h"

using namespace Engine;

namespace {

// A 100 x 60 panel with a gap of (5, 5) to its anchor, two texts under the
// tag "Num", one untagged text, two pictures under "pic" and an untagged one.
std::string tipXml(Float delay) {
    // Attributes shared by the three texts, so that they differ only in tag and string.
    const std::string text = std::string("Visible='1' Enable='1' ") + qvtest::kFontAttributes;
    return "<Tip ShowDelayTime='" + std::to_string(delay) +
           "'><Panel Visible='1' Enable='1' Picture='tip/panel.png' size='100 60' deep='500' Offset='5 5'/>"
           "<Texts><a Tag='Num' String='1' " +
           text + "/><b Tag='Num' String='2' " + text + "/><c String='3' " + text +
           "/></Texts>"
           "<Pics><p Tag='pic' Picture='tip/one.png'/><q Tag='pic' Picture='tip/two.png'/>"
           "<r Picture='tip/three.png'/></Pics></Tip>";
}

// Holds what a popup needs to load and run: fake resources with a test font, a hand-driven clock
// and the list that owns the views.
class HouseTipTest : public ::testing::Test {
protected:
    void SetUp() override { qvtest::installTestFont(resources); }
    // The roots go first, so that whatever their destruction queues is freed by the scavenger call
    // after it. The tutorial query is global and would otherwise carry over into the next test.
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
        setTutorialTipQuery(nullptr);
    }

    // Makes a tip without a parent, owned by roots. Enabling it is left to the caller of loadXML,
    // as is showing it, which each test does itself.
    cHouseTip* makeTip(Float delay = 0.5f) {
        auto* tip = new cHouseTip(nullptr);
        roots.emplace_back(tip);
        tip->loadXML(qvtest::parseXML(tipXml(delay)).get());
        tip->enable();
        return tip;
    }

    // Each pass moves the popups on by 0.125 s, so a delay of 0.25 lasts exactly two frames and
    // the fade starts in the third.
    void frames(int n) {
        for (int i = 0; i < n; ++i) UI::runProcessPass();
    }

    qvtest::FakeResources resources;
    // Frames of 1/8 s: exact in binary, so the delay runs out exactly.
    qvtest::ManualTimer timer{0.125f};
    std::vector<std::unique_ptr<cView>> roots;
};

// Gives "none" for a null control or one without a picture, so a failed lookup shows up as a text
// mismatch and not as a crash.
std::string pictureName(qvtest::FakeResources& resources, const cControl* c) {
    return c && c->getPicture() ? resources.getResourceName(c->getPicture()) : "none";
}

}  // namespace

TEST_F(HouseTipTest, LoadingBuildsTaggedTextsAndPicturesAndStartsHidden) {
    cHouseTip* tip = makeTip();
    EXPECT_FALSE(tip->isOwnVisible());
    EXPECT_EQ(tip->getAlpha(), 0.0f);
    EXPECT_EQ(tip->getShowDelayTime(), 0.5f);
    EXPECT_EQ(tip->getOffset(), Vector2(5, 5));
    EXPECT_EQ(tip->getDeep(), 500.0f);
    EXPECT_EQ(tip->getTexts().count("Num"), 2u);
    // The untagged text is not in the tag map, yet it is still a child: three texts and three
    // pictures make the six children below.
    EXPECT_EQ(tip->getTexts().size(), 2u);
    EXPECT_EQ(tip->getChildren().size(), 6u);
    // Two pictures share this tag and the first one loaded is returned. Unlike texts, an untagged
    // picture can be looked up, under the empty tag.
    EXPECT_EQ(pictureName(resources, tip->getPic("pic")), "tip/one.png");
    EXPECT_EQ(pictureName(resources, tip->getPic("")), "tip/three.png");
    EXPECT_EQ(tip->getPic("none"), nullptr);

    tip->setText(u"42", "Num");
    for (auto [tag, text] : tip->getTexts()) EXPECT_EQ(text->getText(), u"42");
    // A tag no text carries must be accepted without effect.
    tip->setText(u"x", "missing");
    tip->showPics(false, "pic");
    EXPECT_FALSE(tip->getPic("pic")->isOwnVisible());
    EXPECT_TRUE(tip->getPic("")->isOwnVisible());
    tip->showTexts(false, "Num");
    for (auto [tag, text] : tip->getTexts()) EXPECT_FALSE(text->isOwnVisible());
}

// The tip's centre lies half its size plus the offset from the anchor: 50 + 5 across and 30 + 5
// down. Anchor (400, 300) thus gives (455, 335), and one pixel further right flips the side: 401 -
// 55 = 346. Keeping it below overrides only the vertical flip; the horizontal one still applies.
TEST_F(HouseTipTest, PlacementFacesTheScreenCentre) {
    struct Case {
        const char* name;
        Vector2 anchor;
        bool keepBelow;
        Vector2 position;
        bool mirrorX, mirrorY;
    };
    const Case cases[] = {
        {"at the centre line: right and below", Vector2(400, 300), false, Vector2(455, 335), false, false},
        {"right half: left, mirrored", Vector2(401, 100), false, Vector2(346, 135), true, false},
        {"lower half: above, mirrored", Vector2(100, 301), false, Vector2(155, 266), false, true},
        {"lower right", Vector2(700, 500), false, Vector2(645, 465), true, true},
        {"kept below", Vector2(700, 500), true, Vector2(645, 535), true, false},
    };
    cHouseTip* tip = makeTip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tip->updatePos(c.anchor, c.keepBelow);
        EXPECT_EQ(tip->getPosition(), c.position);
        EXPECT_EQ(tip->getInverseX(), c.mirrorX);
        EXPECT_EQ(tip->getInverseY(), c.mirrorY);
    }
}

// The screen is 800 by 600, so the tip's centre must stay within 50 to 750 across and 30 to 570
// down. Anchor y 580 would put it at 615, which is pulled back to 570; x -40 gives 15, pushed to
// 50; x 840 gives 785, pulled to 750.
TEST_F(HouseTipTest, ATipThatWouldReachPastTheScreenSlidesOntoItAlongItsSide) {
    struct Case {
        const char* name;
        Vector2 anchor;
        bool keepBelow;
        Vector2 position;
    };
    // The tip is 100 by 60 with an offset of 5 5.
    const Case cases[] = {
        {"below the anchor at the bottom", Vector2(100, 580), true, Vector2(155, 570)},
        {"right of the anchor at the left edge", Vector2(-40, 100), false, Vector2(50, 135)},
        {"left of the anchor at the right edge", Vector2(840, 100), false, Vector2(750, 135)},
    };
    cHouseTip* tip = makeTip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tip->updatePos(c.anchor, c.keepBelow);
        EXPECT_EQ(tip->getPosition(), c.position);
    }
}

TEST_F(HouseTipTest, ATipItsOwnerMovedOutOfTheScreenIsPlacedAgainBesideItsOwnAnchor) {
    auto* parent = new cPicture(nullptr);
    roots.emplace_back(parent);
    parent->setPosition(Vector2(100, 100));
    parent->show();
    parent->enable();
    // The parent owns this tip, so unlike the tips of makeTip it is not put into roots.
    auto* tip = treeOwned(new cHouseTip(parent));
    tip->loadXML(qvtest::parseXML(tipXml(0.5f)).get());
    tip->enable();
    // The anchor is 20 below the owner's centre, and that distance has to survive the owner's
    // move.
    tip->updatePos(Vector2(100, 120), false);
    ASSERT_EQ(tip->getPosition(), Vector2(155, 155));
    // The owner moves to the bottom right: its tip, moved with it, leaves
    // the screen, and is placed beside the owner's anchor again, above it
    // and to its left.
    parent->setPosition(Vector2(700, 560));
    tip->showTip();
    frames(1);
    // Carried along, the tip would stand at (755, 615), past both edges. The anchor is now (700,
    // 580), so the new place is 700 - 55 and 580 - 35.
    EXPECT_EQ(tip->getPosition(), Vector2(645, 545));
    EXPECT_TRUE(tip->getInverseX());
    EXPECT_TRUE(tip->getInverseY());
}

TEST_F(HouseTipTest, DelayThenFadeInWithItsChildren) {
    cHouseTip* tip = makeTip(0.25f);
    tip->updatePos(Vector2(100, 100), false);
    tip->showTip();
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->getDelayLeft(), 0.25f);
    // The frame that uses up the delay does not fade yet; alpha first rises in the next one.
    frames(2);
    EXPECT_EQ(tip->getDelayLeft(), 0.0f);
    EXPECT_EQ(tip->getAlpha(), 0.0f);
    frames(1);
    EXPECT_FLOAT_EQ(tip->getAlpha(), 0.4125f);
    for (cView* child : tip->getChildren()) EXPECT_FLOAT_EQ(dynamic_cast<cControl*>(child)->getAlpha(), 0.4125f);
    // Two more steps would reach 1.2375, so alpha is capped at 1 and the fade direction returns to
    // 0, meaning at rest.
    frames(2);
    EXPECT_EQ(tip->getAlpha(), 1.0f);
    EXPECT_EQ(tip->getFadeDirection(), 0.0f);
}

TEST_F(HouseTipTest, HideAllHidesEveryShownTipEvenOneWaitingOutItsDelay) {
    cHouseTip* waiting = makeTip();
    cHouseTip* hidden = makeTip();
    waiting->showTip();
    ASSERT_GT(waiting->getDelayLeft(), 0.0f);
    cHouseTip::hideAll();
    EXPECT_FALSE(waiting->isOwnVisible());
    EXPECT_FALSE(hidden->isOwnVisible());
    // The list holds every existing tip, shown or not, and a tip leaves it when destroyed. The
    // count therefore also relies on earlier tests having left none behind.
    EXPECT_EQ(cHouseTip::getLiveTips().size(), 2u);
    roots.clear();
    EXPECT_TRUE(cHouseTip::getLiveTips().empty());
}

// ---------------------------------------------------------------- tip button

namespace {

typedef cTipButton<cButton, cHouseTip> cTestTipButton;

class TipButtonTest : public HouseTipTest {
protected:
    // The tip's XML is nested in the button's own element; an empty string makes a button without
    // a popup.
    cTestTipButton* makeButton(const std::string& tip = tipXml(0.25f)) {
        auto* b = new cTestTipButton(nullptr);
        roots.emplace_back(b);
        b->loadXML(qvtest::parseXML("<b Visible='1' Enable='1' position='100 100' size='80 40'>" + tip + "</b>").get());
        return b;
    }
    qvtest::MouseHarness mouse;
};

// TearDown removes the query but does not reset this flag, so a test that raises it has to lower
// it again.
Bool g_tutorialTip = false;
Bool tutorialTip() { return g_tutorialTip; }

}  // namespace

TEST_F(TipButtonTest, HoverShowsThePopupAfterItsDelayBesideTheButton) {
    cTestTipButton* b = makeButton();
    cHouseTip& tip = b->getTip();
    EXPECT_EQ(tip.getParent(), b);
    EXPECT_TRUE(tip.isOwnEnabled());
    // The anchor is the button's centre, (100, 100), not its edge: 100 + 55 and 100 + 35.
    EXPECT_EQ(tip.getPosition(), Vector2(155, 135));
    EXPECT_FALSE(tip.isVisible());

    mouse.moveTo(100, 100);
    // The popup counts as visible from the moment of entry, while its alpha stays 0 until the
    // delay is over.
    EXPECT_TRUE(tip.isVisible());
    frames(2);
    EXPECT_EQ(tip.getAlpha(), 0.0f);
    frames(3);
    EXPECT_EQ(tip.getAlpha(), 1.0f);

    // Moving the button moves its popup.
    b->setPosition(Vector2(120, 100));
    EXPECT_EQ(tip.getPosition(), Vector2(175, 135));
}

TEST_F(TipButtonTest, LeavingBeforeTheDelayNeverFadesIn) {
    cTestTipButton* b = makeButton();
    mouse.moveTo(100, 100);
    frames(1);
    mouse.moveTo(500, 500);
    // Leaving only turns the fade around. The remaining 0.125 s of delay still runs out, and the
    // frame after it finds alpha with nothing to lose and hides the popup.
    EXPECT_EQ(b->getTip().getFadeDirection(), -1.0f);
    EXPECT_TRUE(b->getTip().isVisible());
    frames(1);  // the rest of the delay
    EXPECT_TRUE(b->getTip().isVisible());
    frames(1);
    EXPECT_FALSE(b->getTip().isVisible());
    EXPECT_EQ(b->getTip().getAlpha(), 0.0f);
}

TEST_F(TipButtonTest, ReenteringWhileFadingOutFadesBackWithoutANewDelay) {
    cTestTipButton* b = makeButton();
    cHouseTip& tip = b->getTip();
    mouse.moveTo(100, 100);
    frames(5);
    ASSERT_EQ(tip.getAlpha(), 1.0f);
    mouse.moveTo(500, 500);
    frames(1);
    // One step down from full: 1 - 0.4125.
    EXPECT_FLOAT_EQ(tip.getAlpha(), 0.5875f);
    mouse.moveTo(100, 100);
    // Only a fully hidden popup waits again; here the fade just reverses from its present alpha.
    EXPECT_EQ(tip.getDelayLeft(), 0.0f);
    EXPECT_EQ(tip.getFadeDirection(), 1.0f);
    frames(2);
    EXPECT_EQ(tip.getAlpha(), 1.0f);
}

TEST_F(TipButtonTest, HidingOrDisablingTheButtonHidesThePopupAtOnce) {
    for (bool disable : {false, true}) {
        SCOPED_TRACE(disable ? "disable" : "hide");
        cTestTipButton* b = makeButton();
        mouse.moveTo(100, 100);
        // Two frames of delay and one of fading, so the popup is partly opaque when the button
        // goes.
        frames(3);
        ASSERT_GT(b->getTip().getAlpha(), 0.0f);
        if (disable)
            b->disable();
        else
            b->hide();
        EXPECT_FALSE(b->getTip().isOwnVisible());
        EXPECT_EQ(b->getTip().getAlpha(), 0.0f);
        EXPECT_EQ(b->getTip().getFadeDirection(), -1.0f);
        // The pointer must leave, or the next round's move to the same spot would not count as
        // entering the new button.
        mouse.moveTo(500, 500);
    }
}

TEST_F(TipButtonTest, NoPopupWhileTheTutorialShowsATip) {
    cTestTipButton* b = makeButton();
    g_tutorialTip = true;
    setTutorialTipQuery(tutorialTip);
    mouse.moveTo(100, 100);
    // The button itself still reacts to the pointer; only its popup is held back.
    EXPECT_EQ(b->getState(), BUTTON_HOVER);
    EXPECT_FALSE(b->getTip().isVisible());
    // The query matters on entry, so the pointer has to leave and come back before the popup can
    // show.
    mouse.moveTo(500, 500);
    g_tutorialTip = false;
    mouse.moveTo(100, 100);
    EXPECT_TRUE(b->getTip().isVisible());
    // Without any tutorial there is no tutorial tip either.
    setTutorialTipQuery(nullptr);
    EXPECT_FALSE(isTutorialTipActive());
}

TEST_F(TipButtonTest, PressAndReleaseDoNotTouchThePopupAndNoTipMeansNoPopup) {
    cTestTipButton* b = makeButton();
    mouse.moveTo(100, 100);
    frames(5);
    mouse.press();
    mouse.release();
    EXPECT_EQ(b->getTip().getFadeDirection(), 0.0f);
    EXPECT_EQ(b->getTip().getAlpha(), 1.0f);

    cTestTipButton* plain = makeButton("");
    // Without tip XML the popup object still exists, so getTip() stays usable, but it is disabled
    // and empty.
    EXPECT_FALSE(plain->getTip().isOwnEnabled());
    EXPECT_TRUE(plain->getTip().getChildren().empty());
}

TEST_F(TipButtonTest, APriceButtonWithATipShowsBoth) {
    // The building's upgrade button: a tip over an animation button with a
    // coin-and-star label.
    typedef cTipButton<cTextButtonT<cAnimButton, cTextCoinStar>, cHouseTip> cPriceTipButton;
    auto* b = new cPriceTipButton(nullptr);
    roots.emplace_back(b);
    b->loadXML(qvtest::parseXML(std::string("<b Visible='1' Enable='1' position='100 100' size='80 40'><Text "
                                            "Visible='1' Enable='1' String='5' ") +
                                qvtest::kFontAttributes + "><Money position='20 0'><Coin/><Star/></Money></Text>" +
                                tipXml(0) + "</b>")
                   .get());
    mouse.moveTo(100, 100);
    EXPECT_TRUE(b->getLabel()->isHover());
    EXPECT_TRUE(b->getTip().isVisible());
    // With no delay the first frame already fades, and three steps of 0.4125 pass 1.
    frames(3);
    EXPECT_EQ(b->getTip().getAlpha(), 1.0f);
}
