// The tutorial manager and its tip views: the texts and their loading
// errors, the one-tip slot and the shown flags, blocking and its release by
// every way a tip ends, placement at a point, the auto-hide timer against the
// fade, the hooks, and the hover-tip query of the tip buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/GameMode.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "Ui/TipButton.h"
#include "support/UiSupport.h"
#include "support/WidgetFixtures.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

// A frame of dt seconds of real time; the game time is scaled.
class ScaledTimer : public qvtest::ManualTimer {
public:
    explicit ScaledTimer(Float _dt) : qvtest::ManualTimer(_dt), m_real(_dt) {}
    Float getDt() override { return m_real * m_scale; }
    Float getRealDt() override { return m_real; }
    Float getTimeScale() override { return m_scale; }
    void setTimeScale(Float _scale) override { m_scale = _scale; }

private:
    Float m_real;
    Float m_scale = 1;
};

// The texts: tip i says "text <i>"; _skip leaves one tip out, _emptyTip
// gives one tip an empty text.
std::string textsXml(int _skip = -1, int _emptyTip = -1) {
    std::string xml = "<Tutorial><Tips>";
    for (int i = 0; i < TIP_COUNT; ++i) {
        if (i == _skip) continue;
        xml += "<" + WString(getTipName(i)).narrow() + " String='" +
               (i == _emptyTip ? std::string() : "text " + std::to_string(i)) + "'/>";
    }
    return xml + "</Tips></Tutorial>";
}

const std::string kText = std::string("Visible='1' Enable='1' size='180 60' ") + qvtest::kFontAttributes;
const std::string kArrow = "<Arrow Visible='1' Enable='1' position='0 0' size='40 30'/>";

// Tip panels are 200 x 100 around (400, 300), body offset (10, 20); the OK
// button stands at (450, 330).
std::string blockingXml(const std::string& _panelExtra = "") {
    return "<BlockingTip BodyOffset='10 20'><Panel Visible='1' Enable='1' position='400 300' size='200 100' " +
           _panelExtra + "/>" + kArrow + "<Text " + kText +
           " position='400 290'/><OkButton Visible='1' Enable='1' position='450 330' size='60 20'/></BlockingTip>";
}

std::string flyingXml(const std::string& _panelExtra = "") {
    return "<FlyingTip BodyOffset='10 20'><Panel Visible='1' Enable='1' position='400 300' size='200 100' " +
           _panelExtra + "/><Text " + kText + " position='400 300'/>" + kArrow + "</FlyingTip>";
}

std::string bigXml(const std::string& _tag) {
    return "<" + _tag +
           " BodyOffset='0 0'><Panel Visible='1' Enable='1' position='600 150' size='200 100' "
           "autoHideTimer='10'/><Text " +
           kText + " position='600 150'/>" + kArrow +
           "<Pic Visible='1' Enable='1' position='540 150' size='40 40'/></" + _tag + ">";
}

class TutorialTest : public ::testing::Test {
public:
    void SetUp() override {
        cProfile::clearProps();
        qvtest::installTestFont(resources);
        resources.addXML(cTutorial::TEXTS_FILE, textsXml());
        resources.addXML(cTutorial::BLOCKING_LAYOUT, blockingXml());
        resources.addXML(cTutorial::SIMPLE_LAYOUT, blockingXml());
        resources.addXML(cFlyingTip::LAYOUT, flyingXml());
        resources.addXML(cTutorial::WATERING_LAYOUT, bigXml("WateringTip"));
        resources.addXML(cTutorial::FISH_FEEDING_LAYOUT, bigXml("FishFeedingTip"));
        field = std::make_unique<cPicture>(nullptr);
        field->setPosition(Vector2(300, 300));
        field->show();
        field->enable();
    }
    void TearDown() override {
        delete cTutorial::getInstance();
        field.reset();
        cScavenger::freeAll();
        cProfile::clearProps();
        clearErrorTrace();
    }

    cTutorial& tutorial() {
        if (!cTutorial::getInstance()) new cTutorial(nullptr);
        return *cTutorial::getInstance();
    }
    // One frame: every processed view steps, then discarded views go.
    void frame(int _count = 1) {
        for (int i = 0; i < _count; ++i) {
            timer.update();
            UI::runProcessPass();
            cScavenger::freeAll();
        }
    }
    Bool show(eTip _tip, eTipType _type, Vector2 _pos = Vector2(300, 300)) {
        return tutorial().tryShowTip(_tip, field.get(), &_pos, _type);
    }
    template <class Tip>
    Tip* active() {
        return dynamic_cast<Tip*>(tutorial().getActiveTip());
    }

    qvtest::XmlResources resources;
    ScaledTimer timer{0.1f};
    std::unique_ptr<cPicture> field;
};

TEST_F(TutorialTest, ReadsTheTextsAndTheFlagsAndRunsEveryFrame) {
    setTipFlag(Tip_Dog, true);
    cTutorial& t = tutorial();
    EXPECT_TRUE(t.isVisible());
    EXPECT_TRUE(t.isEnabled());
    EXPECT_EQ(t.getText(Tip_Boar), WString(u"text 0"));
    EXPECT_EQ(t.getText(Tip_ProcedLine), WString(u"text 79"));
    EXPECT_TRUE(t.isShown(Tip_Dog));
    EXPECT_FALSE(t.isShown(Tip_Cat));
    // Every missing flag is now in the profile, false.
    EXPECT_EQ(cProfile::props<PROP_BOOL>().size(), 80u);
    EXPECT_EQ(t.getActiveTipId(), Tip_Boar);
    EXPECT_THROW(new cTutorial(nullptr), String);
}

TEST_F(TutorialTest, BadTextsEndTheConstructionWithTheirError) {
    struct sCase {
        std::string xml;
        const char* error;
    } cases[] = {
        {"<Tutorial/>", "Tip strings are not found."},
        {textsXml(Tip_Shop), "Tip is not found."},
        {textsXml(-1, Tip_LevelGoals), "TipString Tip_LevelGoals is empty."},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.error);
        resources.addXML(cTutorial::TEXTS_FILE, c.xml);
        try {
            new cTutorial(nullptr);
            ADD_FAILURE() << "no error";
        } catch (const String& trace) {
            EXPECT_EQ(trace.rfind(c.error, 0), 0u) << trace;
            EXPECT_NE(trace.find("cTutorial::cTutorial"), String::npos) << trace;
        }
        // Nothing is left behind: the next manager can be made.
        EXPECT_EQ(cTutorial::getInstance(), nullptr);
        clearErrorTrace();
    }
}

TEST_F(TutorialTest, OneTipAtATimeAndEachOnlyOnce) {
    cTutorial& t = tutorial();
    ASSERT_TRUE(t.isPossible(Tip_Product));
    ASSERT_TRUE(show(Tip_Product, TIP_FLYING));
    EXPECT_EQ(t.getActiveTipId(), Tip_Product);
    EXPECT_TRUE(cProfile::getBool(u"Tip_Product"));
    // The slot is taken.
    EXPECT_FALSE(t.isPossible(Tip_Cat));
    EXPECT_FALSE(show(Tip_Cat, TIP_FLYING));
    // Fading out still holds the slot until process has discarded the tip.
    t.hideTip(Tip_Product, false);
    EXPECT_FALSE(show(Tip_Cat, TIP_FLYING));
    frame(5);
    EXPECT_EQ(t.getActiveTip(), nullptr);
    EXPECT_TRUE(t.isPossible(Tip_Cat));
    // Shown once: never possible again, whatever the mode.
    EXPECT_FALSE(t.isPossible(Tip_Product));
    isStoryMode = true;
    EXPECT_FALSE(t.isPossible(Tip_Product));
    isStoryMode = false;

    // A completed tip never shows and nothing appears for it.
    t.complete(Tip_Bear);
    EXPECT_TRUE(cProfile::getBool(u"Tip_Bear"));
    EXPECT_FALSE(t.isPossible(Tip_Bear));
    EXPECT_EQ(t.getActiveTip(), nullptr);
    // hideTip of a tip that is not up does nothing.
    ASSERT_TRUE(show(Tip_Cat, TIP_FLYING));
    t.hideTip(Tip_Dog, true);
    EXPECT_EQ(t.getActiveTipId(), Tip_Cat);
    EXPECT_NE(t.getActiveTip(), nullptr);
    // A new manager reads what the last one recorded.
    delete &t;
    cScavenger::freeAll();
    EXPECT_FALSE(tutorial().isPossible(Tip_Cat));
    EXPECT_FALSE(tutorial().isPossible(Tip_Bear));
    EXPECT_TRUE(tutorial().isPossible(Tip_Dog));
}

TEST_F(TutorialTest, EachKindMakesItsViewWithTheTipsText) {
    struct sCase {
        eTipType type;
        bool blocks;
        bool child;
        Float autoHide;
    } cases[] = {
        {TIP_BLOCKING, true, false, 0},  {TIP_SIMPLE, true, false, 0},        {TIP_FLYING, false, true, 0},
        {TIP_WATERING, false, true, 10}, {TIP_FISH_FEEDING, false, true, 10},
    };
    Int tip = Tip_Product;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(show(static_cast<eTip>(tip), c.type));
        iTip* view = tutorial().getActiveTip();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->getFadeDirection(), 1.0f);
        EXPECT_EQ(view->getAlpha(), 0.0f);
        EXPECT_EQ(view->getParent() == field.get(), c.child);
        // Nothing is blocked while the tip fades in.
        EXPECT_TRUE(field->isOwnEnabled());
        EXPECT_EQ(view->getAutoHideTimer(), c.autoHide);
        const WString expected = WString(u"text ") + WString(std::to_string(tip).c_str());
        if (auto* blocking = dynamic_cast<cBlockingTip*>(view)) {
            EXPECT_EQ(blocking->getTextView()->getText(), expected);
        } else if (auto* flying = dynamic_cast<cFlyingTip*>(view)) {
            EXPECT_EQ(flying->getTextView()->getText(), expected);
            EXPECT_EQ(dynamic_cast<cBigTip*>(view) != nullptr, c.type != TIP_FLYING);
        }
        frame(4);
        EXPECT_EQ(view->getAlpha(), 1.0f);
        frame();
        EXPECT_EQ(field->isOwnEnabled(), !c.blocks);
        tutorial().clear();
        EXPECT_TRUE(field->isOwnEnabled());
        frame();
        ++tip;
    }
    // An unknown kind and the no-tip value make nothing.
    EXPECT_FALSE(show(Tip_Bear, static_cast<eTipType>(5)));
    EXPECT_FALSE(show(TIP_NONE, TIP_FLYING));
    EXPECT_EQ(tutorial().getActiveTip(), nullptr);
}

// However a blocking tip ends, what it blocked works again.
TEST_F(TutorialTest, TheBlockedViewComesBackByEveryWayOut) {
    struct sCase {
        const char* name;
        const char* panel;
        void (*end)(TutorialTest&, cBlockingTip&);
        bool enabledAtOnce;
    } cases[] = {
        {"OK", "", [](TutorialTest&, cBlockingTip& tip) { iTip::onButtonOk(tip.getOkButton()); }, true},
        {"hide", "", [](TutorialTest& t, cBlockingTip&) { t.tutorial().hideTip(Tip_Boar, false); }, true},
        {"forced hide", "", [](TutorialTest& t, cBlockingTip&) { t.tutorial().hideTip(Tip_Boar, true); }, true},
        {"screen switch", "", [](TutorialTest& t, cBlockingTip&) { t.tutorial().clear(); }, true},
        // Its own timer: the field comes back as the fade-out starts.
        {"auto-hide", "autoHideTimer='1'", [](TutorialTest& t, cBlockingTip&) { t.frame(6); }, true},
        {"deleted", "", [](TutorialTest&, cBlockingTip& tip) { delete &tip; }, true},
        {"manager gone", "", [](TutorialTest&, cBlockingTip&) { delete cTutorial::getInstance(); }, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        cProfile::clearProps();
        resources.addXML(cTutorial::BLOCKING_LAYOUT, blockingXml(c.panel));
        ASSERT_TRUE(show(Tip_Boar, TIP_BLOCKING));
        auto* tip = active<cBlockingTip>();
        ASSERT_NE(tip, nullptr);
        frame(5);
        EXPECT_FALSE(field->isOwnEnabled());
        EXPECT_EQ(tutorial().getBlockedView(), field.get());
        c.end(*this, *tip);
        EXPECT_EQ(field->isOwnEnabled(), c.enabledAtOnce);
        frame(5);
        EXPECT_TRUE(field->isOwnEnabled());
        EXPECT_EQ(tutorial().getActiveTip(), nullptr);
        EXPECT_EQ(tutorial().getBlockedView(), nullptr);
        delete cTutorial::getInstance();
        cScavenger::freeAll();
    }
}

// A standing tip keeps its target blocked when something else gives it
// back meanwhile (a panel over the level that closes enables the level):
// the next frame blocks it again, until the tip ends.
TEST_F(TutorialTest, AStandingTipBlocksItsTargetAgainWhenAnotherEnablesIt) {
    ASSERT_TRUE(show(Tip_Boar, TIP_BLOCKING));
    auto* tip = active<cBlockingTip>();
    ASSERT_NE(tip, nullptr);
    frame(5);
    ASSERT_EQ(tutorial().getBlockedView(), field.get());
    field->enable();
    frame();
    EXPECT_FALSE(field->isOwnEnabled());
    EXPECT_EQ(tutorial().getBlockedView(), field.get());
    iTip::onButtonOk(tip->getOkButton());
    frame(5);
    EXPECT_TRUE(field->isOwnEnabled());
    EXPECT_EQ(tutorial().getActiveTip(), nullptr);
}

// A blocking tip blocks only once it stands: while it fades in its OK takes
// no press and its target still works, and a tip that goes before it stood
// never blocks.
TEST_F(TutorialTest, ABlockingTipBlocksOnceItStands) {
    for (eTipType type : {TIP_BLOCKING, TIP_SIMPLE}) {
        SCOPED_TRACE(type);
        cProfile::clearProps();
        ASSERT_TRUE(show(Tip_Boar, type));
        auto* tip = active<cBlockingTip>();
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tutorial().isBlockPending());
        EXPECT_FALSE(tip->getOkButton()->isEnabled());
        frame(3);
        EXPECT_LT(tip->getAlpha(), 1.0f);
        EXPECT_TRUE(field->isOwnEnabled());
        EXPECT_EQ(tutorial().getBlockedView(), nullptr);
        EXPECT_FALSE(tip->getOkButton()->isEnabled());
        frame(2);
        EXPECT_FALSE(tutorial().isBlockPending());
        EXPECT_FALSE(field->isOwnEnabled());
        EXPECT_TRUE(tip->getOkButton()->isEnabled());
        tutorial().clear();
        EXPECT_TRUE(field->isOwnEnabled());
        frame();

        // Hidden while it fades in: it never blocks.
        cProfile::clearProps();
        delete cTutorial::getInstance();
        ASSERT_TRUE(show(Tip_Boar, type));
        frame();
        tutorial().hideTip(Tip_Boar, false);
        frame(5);
        EXPECT_TRUE(field->isOwnEnabled());
        EXPECT_EQ(tutorial().getActiveTip(), nullptr);
        delete cTutorial::getInstance();
        cScavenger::freeAll();
    }
}

TEST_F(TutorialTest, AFlyingTipGoesWithItsParent) {
    // Hidden parent: the tip is no longer visible and goes at the next step.
    ASSERT_TRUE(show(Tip_Product, TIP_FLYING));
    field->hide();
    frame();
    EXPECT_EQ(tutorial().getActiveTip(), nullptr);
    field->show();

    // Deleted parent: the tip goes with it and says so.
    auto* product = new cPicture(field.get());
    product->show();
    product->enable();
    Vector2 at(200, 200);
    ASSERT_TRUE(tutorial().tryShowTip(Tip_Cat, product, &at, TIP_FLYING));
    delete product;
    EXPECT_EQ(tutorial().getActiveTip(), nullptr);
    EXPECT_TRUE(tutorial().isPossible(Tip_Dog));
}

// A flying tip placed again by its caller opens to the side asked, whatever
// side of the centre its point lies on, its body slid that much farther
// from the point; the arrow stays on the point.
TEST_F(TutorialTest, FlyingTipOpensToTheSideAskedWithItsBodySlidAway) {
    struct sCase {
        Vector2 point;
        cFlyingTip::eSide side;
        Float slide;
        bool mirrorX;
        Vector2 tip, arrow;
    } cases[] = {
        {{300, 500}, cFlyingTip::SIDE_LEFT, 0, true, {190, 430}, {280, 485}},
        {{500, 500}, cFlyingTip::SIDE_RIGHT, 30, false, {640, 430}, {520, 485}},
        {{100, 200}, cFlyingTip::SIDE_BY_POINT, 12, false, {222, 270}, {120, 215}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y);
        ASSERT_TRUE(show(Tip_Product, TIP_FLYING, {400, 300}));
        auto* flying = active<cFlyingTip>();
        ASSERT_NE(flying, nullptr);
        flying->placeBeside(c.point, c.side, c.slide);
        EXPECT_EQ(flying->getPosition(), c.tip);
        EXPECT_EQ(flying->getInverseX(), c.mirrorX);
        EXPECT_EQ(flying->getArrow()->getPosition(), c.arrow);
        EXPECT_EQ(flying->getPointOffset(), Vector2(c.tip.x - c.point.x, c.tip.y - c.point.y));
        tutorial().clear();
        frame();
        cProfile::clearProps();
        delete cTutorial::getInstance();
    }
}

// Points on and one unit past the screen's centre on each axis. The flying
// tip keeps its layout's panel; the blocking tip's panel is fitted to its
// text, and its near corner stands the body offset from the point.
TEST_F(TutorialTest, TipsArePlacedTowardsTheCentreWithTheArrowOnThePoint) {
    struct sCase {
        Vector2 point;
        bool mirrorX, mirrorY;
        Vector2 tip, arrow;
    } cases[] = {
        {{400, 300}, false, true, {510, 370}, {420, 315}},  {{401, 300}, true, true, {291, 370}, {381, 315}},
        {{400, 301}, false, false, {510, 231}, {420, 286}}, {{401, 301}, true, false, {291, 231}, {381, 286}},
        {{100, 500}, false, false, {210, 430}, {120, 485}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y);
        ASSERT_TRUE(show(Tip_Boar, TIP_BLOCKING, c.point));
        auto* blocking = active<cBlockingTip>();
        ASSERT_NE(blocking, nullptr);
        const Vector2 at = blocking->getPosition(), half = blocking->getSize() / 2;
        EXPECT_FLOAT_EQ(c.mirrorX ? at.x + half.x : at.x - half.x, c.mirrorX ? c.point.x - 10 : c.point.x + 10);
        EXPECT_FLOAT_EQ(c.mirrorY ? at.y - half.y : at.y + half.y, c.mirrorY ? c.point.y + 20 : c.point.y - 20);
        EXPECT_LT(blocking->getSize().y, 100.0f) << "one line of a box of two: a shorter panel";
        EXPECT_EQ(blocking->getInverseX(), c.mirrorX);
        EXPECT_EQ(blocking->getInverseY(), c.mirrorY);
        EXPECT_EQ(blocking->getArrow()->getPosition(), c.arrow);
        EXPECT_EQ(blocking->getArrow()->getInverseX(), c.mirrorX);
        EXPECT_EQ(blocking->getArrow()->getInverseY(), c.mirrorY);
        // The OK button within the panel, in its lower half.
        const Vector2 ok = blocking->getOkButton()->getPosition(), okHalf = blocking->getOkButton()->getSize() / 2;
        EXPECT_GE(ok.x - okHalf.x, at.x - half.x);
        EXPECT_LE(ok.x + okHalf.x, at.x + half.x);
        EXPECT_GT(ok.y, at.y);
        EXPECT_LE(ok.y + okHalf.y, at.y + half.y);
        tutorial().clear();

        ASSERT_TRUE(show(Tip_Product, TIP_FLYING, c.point));
        auto* flying = active<cFlyingTip>();
        ASSERT_NE(flying, nullptr);
        EXPECT_EQ(flying->getPosition(), c.tip);
        EXPECT_EQ(flying->getArrow()->getPosition(), c.arrow);
        EXPECT_EQ(flying->getInverseX(), c.mirrorX);
        EXPECT_EQ(flying->getPointOffset(), Vector2(c.tip.x - c.point.x, c.tip.y - c.point.y));
        tutorial().clear();
        frame();
        cProfile::clearProps();
        delete cTutorial::getInstance();
    }
}

TEST_F(TutorialTest, AFlyingTipJumpsToTheOtherSideAtTheScreensEdge) {
    // An enemy left of the centre walks right; the tip hangs to its right,
    // placed by its point or on the side its caller chose (below it).
    const struct {
        const char* placed;
        bool bySide;
    } cases[] = {{"by its point", false}, {"on a side its caller chose", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placed);
        field->setPosition(Vector2(300, 300));
        ASSERT_TRUE(show(Tip_CatchEnemy, TIP_FLYING, Vector2(300, 300)));
        auto* tip = active<cFlyingTip>();
        ASSERT_NE(tip, nullptr);
        if (c.bySide) tip->placeAt(Vector2(300, 300), false, false);
        EXPECT_EQ(tip->getPosition(), Vector2(410, 370));
        field->setPosition(Vector2(590, 300));
        frame();
        EXPECT_EQ(tip->getPosition(), Vector2(700, 370));  // right edge at 800: still on screen
        field->setPosition(Vector2(600, 300));
        frame();
        EXPECT_TRUE(tip->getInverseX());
        EXPECT_EQ(tip->getPosition(), Vector2(490, 370));
        EXPECT_EQ(tip->getArrow()->getPosition(), Vector2(580, 315));
        tutorial().clear();
        frame();
        cProfile::clearProps();
        delete cTutorial::getInstance();
    }
}

// The auto-hide countdown runs in game time, the fade in real time.
TEST_F(TutorialTest, AutoHideCountsGameTimeAndTheFadeRealTime) {
    resources.addXML(cFlyingTip::LAYOUT, flyingXml("autoHideTimer='2'"));
    struct sCase {
        Float scale;
        int framesToFadeOut;  // 2 s of game time at 0.1 s x scale a frame
    } cases[] = {{1, 20}, {0.5f, 40}, {2, 10}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.scale);
        cProfile::clearProps();
        timer.setTimeScale(c.scale);
        ASSERT_TRUE(show(Tip_Product, TIP_FLYING));
        iTip* tip = tutorial().getActiveTip();
        // About 0.3 s of real time to fade in, whatever the scale.
        frame(3);
        EXPECT_LT(tip->getAlpha(), 1.0f);
        frame();
        EXPECT_EQ(tip->getAlpha(), 1.0f);
        frame(c.framesToFadeOut - 5);
        EXPECT_EQ(tip->getFadeDirection(), 0.0f);
        // The countdown ends on the next frame or the one after (float
        // steps); the fade-out then takes about 0.3 s of real time.
        frame(2);
        EXPECT_EQ(tip->getFadeDirection(), -1.0f);
        EXPECT_GT(tip->getAlpha(), 0.3f);
        frame(4);
        EXPECT_EQ(tutorial().getActiveTip(), nullptr);
        delete cTutorial::getInstance();
    }
    timer.setTimeScale(1);
}

TEST_F(TutorialTest, TheAutoHideTimerCanBeSwitchedOffAndSet) {
    resources.addXML(cFlyingTip::LAYOUT, flyingXml("autoHideTimer='2'"));
    ASSERT_TRUE(show(Tip_MapLevel, TIP_FLYING));
    iTip* tip = tutorial().getActiveTip();
    EXPECT_EQ(tip->getTimeLeft(), 2.0f);
    tip->setAutoHideTimer(-1);
    EXPECT_EQ(tip->getAutoHideTimer(), 0.0f);
    EXPECT_EQ(tip->getTimeLeft(), -1.0f);
    frame(100);
    EXPECT_EQ(tutorial().getActiveTip(), tip);
    tip->setAutoHideTimer(4);
    frame(39);
    EXPECT_EQ(tip->getFadeDirection(), 0.0f);
    frame(7);
    EXPECT_EQ(tutorial().getActiveTip(), nullptr);
}

TEST_F(TutorialTest, HooksAskTheManagerOnlyForARealTip) {
    cTutorialHook product(Tip_Product);
    cTutorialHook none;
    Vector2 at(300, 300);
    // No manager: nothing is possible, nothing shows.
    EXPECT_FALSE(product.isPossible());
    EXPECT_FALSE(product.tryShowFlyingTip(field.get(), &at));
    tutorial();
    EXPECT_FALSE(none.isPossible());
    EXPECT_FALSE(none.tryShowBlockingTip(field.get(), &at));
    none.complete();
    none.hideTip(true);
    EXPECT_TRUE(field->isOwnEnabled());
    EXPECT_EQ(tutorial().getActiveTip(), nullptr);

    struct sCase {
        Bool (cTutorialHook::*show)(cView*, const Vector2*);
        eTip tip;
        bool blocking;
    } cases[] = {
        {&cTutorialHook::tryShowBlockingTip, Tip_Boar, true},
        {&cTutorialHook::tryShowSimpleTip, Tip_ShopInside, true},
        {&cTutorialHook::tryShowFlyingTip, Tip_Product, false},
        {&cTutorialHook::tryShowFishFeedingTip, Tip_Feeding, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.tip);
        cTutorialHook hook(c.tip);
        EXPECT_TRUE(hook.isPossible());
        EXPECT_TRUE((hook.*c.show)(field.get(), &at));
        EXPECT_EQ(tutorial().getActiveTipId(), c.tip);
        EXPECT_EQ(tutorial().isBlockPending(), c.blocking);
        // Once shown, never again.
        hook.hideTip(true);
        EXPECT_EQ(tutorial().getActiveTip(), nullptr);
        EXPECT_TRUE(field->isOwnEnabled());
        EXPECT_FALSE((hook.*c.show)(field.get(), &at));
        frame();
    }
    cTutorialHook bear(Tip_Bear);
    bear.complete();
    EXPECT_FALSE(bear.tryShowFlyingTip(field.get(), &at));
    EXPECT_TRUE(tutorial().isShown(Tip_Bear));
}

TEST_F(TutorialTest, TipButtonsKeepTheirHoverTipsWhileATutorialTipIsUp) {
    EXPECT_FALSE(isTutorialTipActive());
    ASSERT_TRUE(show(Tip_UpgradeButton, TIP_BLOCKING));
    EXPECT_TRUE(isTutorialTipActive());
    tutorial().hideTip(Tip_UpgradeButton, false);
    EXPECT_TRUE(isTutorialTipActive());  // still fading out
    frame(5);
    EXPECT_FALSE(isTutorialTipActive());
    ASSERT_TRUE(show(Tip_Product, TIP_FLYING));
    delete cTutorial::getInstance();
    // The query leaves with the manager.
    EXPECT_FALSE(isTutorialTipActive());
}

}  // namespace
