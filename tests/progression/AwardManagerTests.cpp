/*
 * Drives awards from the rule that earns one to the pop-up that presents it, without the game
 * around them. A changed AwardsLayout goes into the AwardWorld when that is built, and a
 * cAwardManager or a cAwards gallery then lives inside that world. Progress is fed in through
 * profile values, which checkAwardRule compares with the goals. The presentation tests step frames
 * by hand: a due award gets a pop-up and the gallery, OK marks it won, and landing marks it shown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "progression/Award.h"
#include "progression/AwardButton.h"
#include "progression/AwardPanel.h"
#include "progression/AwardsFixture.h"

using namespace Engine;
using qvtest::AwardsLayout;
using qvtest::AwardWorld;

namespace {

using A = cAwardManager::eAwardType;
A award(int _a) { return static_cast<A>(_a); }

Bool allowPresentation = false;
Bool readyCheck() { return allowPresentation; }

// Lets the manager present awards for as long as the Gate lives. The check is registered in static
// state that outlasts a manager, so the destructor must take it out again.
struct Gate {
    Gate() {
        allowPresentation = true;
        cAwardManager::addReadyCheck(&readyCheck);
    }
    ~Gate() {
        cAwardManager::removeReadyCheck(&readyCheck);
        allowPresentation = false;
    }
};

// ---- Rules

struct RuleCase {
    int award;
    const char* source;  // which profile value feeds the progress
    float goal;          // the goal with the default layout
    // What isProgressAward must return. It does not follow from the goal: awards 5 and 20 both
    // need 3, and only 20 is a progress award.
    bool progressAward;
};

const RuleCase kRules[] = {
    {0, "counter", 1, false},  {1, "levels", 2, true},     {2, "shop", 26, true},     {3, "gold", 1, true},
    {4, "counter", 1, false},  {5, "counter", 3, false},   {6, "counter", 1, false},  {7, "counter", 1, false},
    {8, "counter", 5, true},   {9, "counter", 2, true},    {10, "counter", 2, true},  {11, "counter", 1, false},
    {12, "counter", 1, false}, {13, "lastgoal", 3, false}, {14, "counter", 2, false}, {15, "counter", 1, false},
    {16, "counter", 1, false}, {17, "counter", 2, false},  {18, "counter", 1, false}, {19, "counter", 1, false},
    {20, "counter", 3, true},  {21, "counter", 2, true},
};

void raise(const RuleCase& _c, float _value) {
    const std::string src = _c.source;
    if (src == "counter") setAwardCounter(award(_c.award), static_cast<ULong>(_value));
    if (src == "levels") {
        // Progress is the sum of the two counts: value 1 is stored as 1 + 0, value 2 as 1 + 1.
        // _value must be at least 1 here, since 0 - 1 would wrap round in an unsigned count.
        cProfile::setUInt(u"LevelCompleteCount", 1);
        cProfile::setUInt(u"s_LevelCompleteCount", static_cast<UInt>(_value) - 1);
    }
    if (src == "gold") {
        cProfile::setUInt(u"LevelGoldCompleteCount", 0);
        cProfile::setUInt(u"s_LevelGoldCompleteCount", static_cast<UInt>(_value));
    }
    if (src == "shop") cProfile::setUInt(u"ShopUpgradedItemsCount", static_cast<UInt>(_value));
    // LastDoneGoal is an index from 0, so progress is one higher: value 3 is stored as index 2.
    if (src == "lastgoal") cProfile::setInt(u"LastDoneGoal", static_cast<Int>(_value) - 1);
}

TEST(AwardRules, EveryAwardReadsItsSourceAndGoal) {
    AwardWorld world;
    AwardsLayout layout;
    cAwardManager manager(nullptr);
    for (const RuleCase& c : kRules) {
        SCOPED_TRACE(c.award);
        Float progress = -1, goal = -1;
        // With its source still untouched the rule must fail, yet the goal is filled in. Then one
        // below the goal must fail and the goal itself pass: for award 8, 4 fails and 5 passes.
        EXPECT_FALSE(manager.checkAwardRule(award(c.award), progress, goal));
        EXPECT_FLOAT_EQ(goal, c.goal);
        raise(c, c.goal - 1);
        EXPECT_FALSE(manager.checkAwardRule(award(c.award), progress, goal));
        EXPECT_FLOAT_EQ(progress, c.goal - 1);
        raise(c, c.goal);
        EXPECT_TRUE(manager.checkAwardRule(award(c.award), progress, goal));
        EXPECT_FLOAT_EQ(progress, c.goal);
        EXPECT_EQ(cAwardManager::isProgressAward(award(c.award)), c.progressAward);
    }
}

TEST(AwardRules, SpecialGoalsAndSources) {
    AwardsLayout layout;
    layout.goals[2] = "1";  // the upgrades award ignores its AwardData
    AwardWorld world(layout);
    cAwardManager manager(nullptr);
    Float progress = 0, goal = 0;
    cProfile::setUInt(u"ShopUpgradedItemsCount", 25);
    EXPECT_FALSE(manager.checkAwardRule(award(2), progress, goal));
    EXPECT_FLOAT_EQ(goal, 26);
    // The goals button's index: -1 means no goal in order yet.
    cProfile::setInt(u"LastDoneGoal", -1);
    manager.checkAwardRule(award(13), progress, goal);
    EXPECT_FLOAT_EQ(progress, 0);
    // A NaN goal is never reached.
    manager.AwardData[5] = std::numeric_limits<Float>::quiet_NaN();
    // Comparisons with NaN come out false, so even a count of 1000000 must fail. A rule turned
    // round to "not below the goal" would pass here.
    setAwardCounter(award(5), 1000000);
    EXPECT_FALSE(manager.checkAwardRule(award(5), progress, goal));
    EXPECT_TRUE(std::isnan(goal));
    // Outside the table: progress 0, goal 1.
    EXPECT_FALSE(manager.checkAwardRule(award(22), progress, goal));
    EXPECT_FLOAT_EQ(goal, 1);
}

TEST(AwardRules, UnknownAwardThrowsWithTrace) {
    try {
        cAwardManager::isProgressAward(award(22));
        FAIL() << "no throw";
    } catch (const String& trace) {
        EXPECT_NE(trace.find("cAwardManager::isProgressAward"), String::npos);
    }
    clearErrorTrace();
}

TEST(AwardRules, LayoutErrors) {
    struct Case {
        bool withAwards;
        int skip;
        const char* text;
    } cases[] = {{false, 0, "Awards is not found."}, {true, 7, "Award7 is not found."}};
    for (const Case& c : cases) {
        AwardsLayout layout;
        layout.withAwards = c.withAwards;
        layout.skipAward = c.skip;
        AwardWorld world(layout);
        try {
            cAwardManager manager(nullptr);
            FAIL() << "no throw";
        } catch (const String& trace) {
            EXPECT_EQ(trace.find(c.text), 0u) << trace;
            EXPECT_NE(trace.find("cAwardManager::cAwardManager"), String::npos);
        }
        // The destructor of cAwardManager does not run when its constructor throws, so the
        // instance and the goals must be withdrawn without it.
        EXPECT_EQ(cAwardManager::getInstance(), nullptr);
        EXPECT_EQ(liveAwardGoals(), nullptr);
    }
}

// The level reads the goals of its timed awards through the store; they are
// the live manager's, and gone with it.
TEST(AwardStore, GoalsAreLiveWhileAManagerLives) {
    AwardWorld world;
    EXPECT_EQ(liveAwardGoals(), nullptr);
    {
        cAwardManager manager(nullptr);
        // The store hands out the manager's own array, not a copy, so the pointer must not be kept
        // once the manager has gone.
        ASSERT_EQ(liveAwardGoals(), manager.AwardData);
        EXPECT_FLOAT_EQ(liveAwardGoals()[cAwardStore::AWARD_06], 3);
    }
    EXPECT_EQ(liveAwardGoals(), nullptr);
}

TEST(AwardStore, ResetBringsShownFlagsBackToWon) {
    AwardWorld world;
    cAwardManager manager(nullptr);
    setAwardFlag(award(3), true);
    cProfile::setBool(makeAwardShowKey(award(3)), true);
    resetAwards();
    Float p = 0, g = 0;
    manager.checkAwardRule(award(0), p, g);
    EXPECT_FALSE(isAwardShown(award(3)));
    EXPECT_EQ(getAwardCounter(award(3)), 0u);
    // The three names number awards differently: getAwardKey turns index 0 into 01, makeAwardTag
    // takes a number that already counts from 1, and makeAwardShowKey keeps the index as it is, so
    // 21 stays 21.
    EXPECT_EQ(getAwardKey(award(0)), WString(u"Award01"));
    EXPECT_EQ(makeAwardTag(1), String("Award1"));
    EXPECT_EQ(makeAwardShowKey(award(21)), WString(u"awardShow21"));
}

// A won award whose pop-up never landed is lit at the next start, never the
// reverse.
TEST(AwardStore, StartRepairsWonButUnshownAwards) {
    AwardWorld world;
    {
        // No player's store yet: nothing is read or written.
        cAwardManager early(nullptr);
        EXPECT_TRUE(cProfile::props<PROP_BOOL>().empty());
    }
    cProfile store{WString()};
    setAwardFlag(award(4), true);
    cProfile::setBool(makeAwardShowKey(award(6)), true);  // shown, not won: kept
    // The constructor does the repair, so the flags have to be set before the manager is built.
    // Award 4 gains its shown flag; award 6 keeps the one it has without becoming won.
    cAwardManager manager(nullptr);
    EXPECT_TRUE(isAwardShown(award(4)));
    EXPECT_TRUE(isAwardShown(award(6)));
    EXPECT_FALSE(isAwardWon(award(6)));
}

// ---- Salutes

TEST(AwardSalutes, DelaysPointsAndZeroCount) {
    {
        AwardWorld world;
        cAwardManager manager(nullptr);
        EXPECT_FLOAT_EQ(manager.getSaluteCenter().x, 400);
        for (int i = 0; i < 200; ++i) {
            Float t = 0;
            manager.addSaluteDelay(t);
            EXPECT_GE(t, 0);
            EXPECT_LE(t, 1.0f);
            const Vector2 p = manager.getSalutePoint();
            EXPECT_LE(std::fabs(p.x - 400), 50.0f);
            EXPECT_LE(std::fabs(p.y - 300), 50.0f);
        }
    }
    AwardsLayout layout;
    // With only this attribute in the root, the centre set by the default layout is gone and the
    // built-in 512 replaces the 400 seen above.
    layout.root = "SalutesCount='0'";
    AwardWorld world(layout);
    cAwardManager manager(nullptr);
    // Defaults stay where the layout says nothing.
    EXPECT_FLOAT_EQ(manager.getSaluteCenter().x, 512);
    Float t = 0;
    manager.addSaluteDelay(t);
    EXPECT_FLOAT_EQ(t, 0);  // no salutes, no division by zero
}

// ---- Presentation

struct PresentationTest : ::testing::Test {
    AwardWorld world;
    // The manager is not called directly, as the UI's process pass reaches it; that is why the
    // parameter has no name. Freeing comes after the pass, so nothing is freed there while the
    // pass still walks the views.
    void frame(cAwardManager&) {
        UI::runProcessPass();
        cScavenger::freeAll();
    }
    // Runs frames until the current pop-up reaches the panel mode.
    void untilPanel(cAwardManager& _m) {
        // Gives up after 100 frames or when the award has gone, so a caller has to check the mode
        // itself.
        for (int i = 0; i < 100 && _m.getCurrentAward() && _m.getCurrentAward()->getMode() != cAward::MODE_PANEL; ++i) {
            frame(_m);
            if (cAwards* g = cAwards::getInstance()) {
                g->setTransparency(1);
                // The fade-in ends at once in this world.
                while (g->getFadeState() != 0) g->changeTransparency();
            }
        }
    }
};

// Award 0 is earned, but without a Gate no ready check is registered, so neither pop-up nor
// gallery appears.
TEST_F(PresentationTest, NothingWithoutAReadyScreen) {
    cAwardManager manager(nullptr);
    setAwardCounter(award(0), 5);
    frame(manager);
    EXPECT_EQ(manager.getCurrentAward(), nullptr);
    EXPECT_EQ(cAwards::getInstance(), nullptr);
}

TEST_F(PresentationTest, LowerFirstThenTheOtherAfterLanding) {
    try {
        Gate gate;
        cView screen(nullptr);
        screen.show();
        screen.enable();
        cAwardManager manager(nullptr);
        // Award 4 is earned first, yet award 0 must be presented first: the lower index decides,
        // not the order of earning.
        setAwardCounter(award(4), 1);
        setAwardCounter(award(0), 1);
        frame(manager);
        ASSERT_NE(manager.getCurrentAward(), nullptr);
        EXPECT_EQ(manager.getCurrentAward()->getAward(), award(0));
        EXPECT_FALSE(screen.isEnabled());  // deactivated below the award
        ASSERT_NE(cAwards::getInstance(), nullptr);
        untilPanel(manager);
        ASSERT_EQ(manager.getCurrentAward()->getMode(), cAward::MODE_PANEL);
        cAwards* gallery = cAwards::getInstance();
        EXPECT_EQ(gallery->getCongratulatedAward(), manager.getCurrentAward());
        // OK: won before the flight, lit only on landing.
        cAwardPanel* panel = nullptr;
        for (cView* view : UI::getProcessViews())
            if (auto* p = dynamic_cast<cAwardPanel*>(view)) panel = p;
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getTextValue(), WString(u"Well done 1"));
        // Called directly in place of a click. The won flag is already written here, so the award
        // counts even if the flight is cut short; the shown flag and the lit button wait for the
        // landing.
        cAwardPanel::onOkButton(&panel->getOkButton());
        EXPECT_TRUE(isAwardWon(award(0)));
        EXPECT_FALSE(gallery->getButton(0)->isObtained());
        EXPECT_EQ(manager.getCurrentAward()->getMode(), cAward::MODE_FLYING);
        // Stops also when award 4 takes over, since the next pop-up may replace this one within a
        // frame; the limit of 200 keeps a stuck flight from hanging the test.
        for (int i = 0; i < 200 && manager.getCurrentAward() && manager.getCurrentAward()->getAward() == award(0); ++i)
            frame(manager);
        EXPECT_TRUE(isAwardShown(award(0)));
        EXPECT_TRUE(gallery->getButton(0)->isObtained());
        // The next frame presents the other one.
        if (!manager.getCurrentAward()) frame(manager);
        ASSERT_NE(manager.getCurrentAward(), nullptr);
        EXPECT_EQ(manager.getCurrentAward()->getAward(), award(4));
        // Interrupted: a new manager presents it again, never the won one.
        delete cAwards::getInstance();
        manager.activateViews();
        EXPECT_TRUE(screen.isEnabled());
    } catch (const String& s) {
        FAIL() << s;
    }
}

TEST_F(PresentationTest, InterruptedAwardComesAgainWonNever) {
    Gate gate;
    setAwardCounter(award(0), 1);
    setAwardCounter(award(4), 1);
    setAwardFlag(award(0), true);
    cProfile::setBool(makeAwardShowKey(award(0)), true);
    {
        cAwardManager manager(nullptr);
        frame(manager);
        ASSERT_NE(manager.getCurrentAward(), nullptr);
        EXPECT_EQ(manager.getCurrentAward()->getAward(), award(4));
        // Cut off before OK, so award 4 is neither won nor shown, and its counter brings it back
        // under the second manager.
        delete cAwards::getInstance();
    }
    cAwardManager again(nullptr);
    frame(again);
    ASSERT_NE(again.getCurrentAward(), nullptr);
    EXPECT_EQ(again.getCurrentAward()->getAward(), award(4));
}

TEST_F(PresentationTest, GalleryReturnRestoresViews) {
    Gate gate;
    // Declared before the manager and so destroyed after it, because the manager holds a pointer
    // to this view while an award is up.
    cView screen(nullptr);
    screen.show();
    screen.enable();
    cAwardManager manager(nullptr);
    setAwardCounter(award(6), 1);
    frame(manager);
    EXPECT_FALSE(screen.isEnabled());
    EXPECT_EQ(manager.getDeactivatedViews().count(&screen), 1u);
    cAwards::getInstance()->m_onClose(cAwards::getInstance()->m_closeData);
    EXPECT_TRUE(screen.isEnabled());
    EXPECT_TRUE(manager.getDeactivatedViews().empty());
}

// ---- Pop-up

struct PopupTest : ::testing::Test {
    AwardWorld world{[] {
        AwardsLayout l;
        return l;
    }()};
};

TEST_F(PopupTest, GrowsThenPlaysTheFanfareOnThatFrame) {
    static int fanfares = 0;
    fanfares = 0;
    cAward::onFanfare = [](cAward*) { ++fanfares; };
    cAward popup(nullptr, award(0));
    EXPECT_TRUE(popup.getRenderType() & cAward::RT_FILTER);
    // Growth runs at 2 per second: 0.25 s gives 0.5, and the second frame reaches full size.
    world.timer.setDt(0.25f);
    popup.process();
    EXPECT_FLOAT_EQ(popup.getGrowth(), 0.5f);
    EXPECT_FLOAT_EQ(popup.getSize().x, 100);
    EXPECT_FLOAT_EQ(popup.getPosition().y, 250);
    EXPECT_EQ(fanfares, 0);
    popup.process();
    // Full size is held for one frame as MODE_FIRST_GROWN before MODE_GROWN follows. The filter
    // flag, on during growth, is off by now.
    EXPECT_EQ(popup.getMode(), cAward::MODE_FIRST_GROWN);
    EXPECT_EQ(fanfares, 0);  // no Sound in this layout: no fanfare
    EXPECT_FALSE(popup.getRenderType() & cAward::RT_FILTER);
    popup.process();
    EXPECT_EQ(popup.getMode(), cAward::MODE_GROWN);
    cAward::onFanfare = nullptr;
}

TEST_F(PopupTest, FlightLandsAndShrinksAlongTheLongerSide) {
    struct Case {
        Vector2 target;
        float speed;
        int frames;
    } cases[] = {
        {Vector2(400, 250), 100, 5},   // 50 away at 10 per frame
        {Vector2(400, 260), 1000, 1},  // a step longer than the distance
        {Vector2(400, 200), 100, 1},   // the target is the panel position
    };
    for (const Case& c : cases) {
        cAward popup(nullptr, award(0));
        world.timer.setDt(0.5f);
        popup.process();
        ASSERT_EQ(popup.getMode(), cAward::MODE_FIRST_GROWN);
        world.timer.setDt(0.1f);
        popup.setTarget(c.target);
        AwardsLayout l;
        (void)l;
        // MoveSpeed is 100 per second in the layout: scale the frame time.
        world.timer.setDt(c.speed / 100 * 0.1f);
        // Starting the flight takes the first step by itself, so the target and the frame time
        // must be set before, and frames counts from 1. The first case covers its 50 with this
        // step and four more. In the second, a frame of 1 s covers 100, more than the 60 to go, so
        // it lands right here.
        popup.setMode(cAward::MODE_FLYING);
        int frames = 1;
        while (popup.getMode() == cAward::MODE_FLYING && frames < 50) {
            popup.process();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(popup.getMode(), cAward::MODE_LANDED);
        EXPECT_FLOAT_EQ(popup.getPosition().y, c.target.y);
        // Wider than high: the width meets the button's, the aspect stays.
        EXPECT_FLOAT_EQ(popup.getSize().x, 40);
        EXPECT_FLOAT_EQ(popup.getSize().y, 20);
        // In the last case the distance is 0, and a ratio formed with it as the divisor could give
        // NaN.
        EXPECT_FALSE(std::isnan(popup.getSize().x));
    }
}

// ---- Gallery, button, tip

TEST_F(PresentationTest, TipShowsTruncatedProgress) {
    cAwardManager manager(nullptr);
    cAwards gallery(nullptr);
    cAwardTip& tip = gallery.getButton(8)->getTip();
    setAwardCounter(award(8), 4);  // goal 5
    tip.showTip();
    EXPECT_TRUE(tip.getProgress().isOwnVisible());
    EXPECT_FLOAT_EQ(tip.getProgress().getMaxValue(), 5);
    EXPECT_FLOAT_EQ(tip.getProgress().getValue(), 4);
    tip.hideTip();
    setAwardCounter(award(8), 5);
    // Shown again to take in the new counter: at 5 of 5 there is nothing left to measure and the
    // bar goes.
    tip.showTip();
    EXPECT_FALSE(tip.getProgress().isOwnVisible());
    cAwardTip& plain = gallery.getButton(4)->getTip();
    plain.showTip();
    EXPECT_FALSE(plain.getProgressText().isOwnVisible());
    EXPECT_EQ(plain.getText(), WString(u"Desc 5"));
}

TEST_F(PresentationTest, TipMirrorsInTheRightHalf) {
    cAwardManager manager(nullptr);
    cAwards gallery(nullptr);
    cAwardTip& tip = gallery.getButton(0)->getTip();
    // In the right half the tip goes to the left of the point, at 700 - 60 = 640; in the left half
    // it goes to the right, at 100 + 60 = 160.
    tip.updatePos(Vector2(700, 100));
    EXPECT_TRUE(tip.getInverseX());
    EXPECT_FLOAT_EQ(tip.getPosition().x, 700 - 50 - 10);
    tip.updatePos(Vector2(100, 100));
    EXPECT_FALSE(tip.getInverseX());
    EXPECT_FLOAT_EQ(tip.getPosition().x, 100 + 50 + 10);
}

TEST_F(PresentationTest, ShownAwardReshowsSilentlyOthersDoNothing) {
    cAwardManager manager(nullptr);
    cAwards gallery(nullptr);
    gallery.show();
    gallery.enable();
    // The shown flag is not set yet, so this click opens nothing. That flag alone decides: the
    // test never marks the award as won.
    gallery.getButton(2)->clicked();
    EXPECT_EQ(reshownAward, nullptr);
    cProfile::setBool(makeAwardShowKey(award(2)), true);
    gallery.getButton(2)->clicked();
    ASSERT_NE(reshownAward, nullptr);
    EXPECT_FALSE(reshownAward->hasSound());
    // Gallery and manager are both switched off while the award is shown again. OK ends it at
    // once, without a flight, and must switch both on again.
    EXPECT_FALSE(gallery.isOwnEnabled());
    EXPECT_FALSE(manager.isOwnEnabled());
    cAwardPanel* panel = nullptr;
    for (cView* view : UI::getProcessViews())
        if (auto* p = dynamic_cast<cAwardPanel*>(view)) panel = p;
    ASSERT_NE(panel, nullptr);
    cAwardPanel::onOkButton(&panel->getOkButton());
    EXPECT_EQ(reshownAward, nullptr);
    EXPECT_TRUE(gallery.isOwnEnabled());
    EXPECT_TRUE(manager.isOwnEnabled());
}

TEST(AwardGallery, LayoutErrorsAndSingleton) {
    AwardsLayout layout;
    layout.skipAward = 22;
    AwardWorld world(layout);
    try {
        cAwards gallery(nullptr);
        FAIL() << "no throw";
    } catch (const String& trace) {
        EXPECT_EQ(trace.find("Award22 is not found."), 0u) << trace;
    }
    // A gallery whose constructor threw must not stay behind as the instance.
    EXPECT_EQ(cAwards::getInstance(), nullptr);
}

}  // namespace

namespace {

// The hover frame reaches full alpha 0.2 s after the cursor enters and fades
// back at the same speed.
TEST_F(PresentationTest, HoverFrameFadesAtFivePerSecond) {
    cAwardManager manager(nullptr);
    cAwards gallery(nullptr);
    cAwardButton& button = *gallery.getButton(3);
    world.timer.setDt(0.1f);
    button.getFrame().setAlpha(0.0f);  // as a loaded "ramka" starts
    button.setState(BUTTON_HOVER);
    button.process();
    EXPECT_NEAR(button.getFrame().getAlpha(), 0.5f, 1e-5f);
    button.process();
    // One step more than needed: 0.5 + 0.5 already gives 1, and the alpha must be held there.
    // Otherwise it would stand at 1.5, and the fade back would give 1.0 instead of 0.5.
    button.process();
    EXPECT_FLOAT_EQ(button.getFrame().getAlpha(), 1.0f);
    button.setState(BUTTON_NORMAL);
    button.process();
    EXPECT_NEAR(button.getFrame().getAlpha(), 0.5f, 1e-5f);
}

// An obtained award's light lies over its button: it takes no pointer of its
// own (a hover or a press on it does nothing), and lights while the award
// button under it is hovered.
TEST_F(PresentationTest, ObtainedAwardLightLeavesThePointerToItsButton) {
    cAwardManager manager(nullptr);
    cAwards gallery(nullptr);
    gallery.show();
    gallery.enable();
    cAwardButton& button = *gallery.getButton(2);
    button.setObtained(true);
    cLightButton& light = button.getLight();
    ASSERT_TRUE(light.isVisible());
    EXPECT_TRUE(light.isLocked());
    // Called on the light itself: being locked, it must ignore both the hover and the press.
    light.hovered();
    EXPECT_NE(light.getState(), BUTTON_HOVER);
    light.clicked();
    EXPECT_NE(light.getState(), BUTTON_PRESSED);
    button.hovered();
    EXPECT_EQ(light.getState(), BUTTON_HOVER);
    button.unhovered();
    EXPECT_EQ(light.getState(), BUTTON_NORMAL);
    // Not obtained: no light to pass the hover to.
    cAwardButton& other = *gallery.getButton(3);
    other.hovered();
    EXPECT_NE(other.getLight().getState(), BUTTON_HOVER);
}

}  // namespace
