#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/GamePanel.h"
#include "Ui/Scavenger.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// Records the two end notifications.
class RecordingPanel : public cGamePanel {
public:
    using cGamePanel::cGamePanel;
    void onShowingFinish() override {
        ++shownEnds;
        cGamePanel::onShowingFinish();
    }
    void onHidingFinish() override {
        ++hiddenEnds;
        cGamePanel::onHidingFinish();
    }
    int shownEnds = 0;
    int hiddenEnds = 0;
};

class GamePanelTest : public ::testing::Test {
protected:
    void SetUp() override { resources.add("sounds/drop.wav", new qvtest::FakeSound); }
    void TearDown() override {
        panel.reset();
        cScavenger::freeAll();
    }

    RecordingPanel& make(const std::string& attributes = "ShowingSound='sounds/drop.wav'") {
        panel = std::make_unique<RecordingPanel>(nullptr);
        panel->loadXML(qvtest::parseXML("<Panel position='400 200' size='300 200' " + attributes +
                                        "><SubPictures><p Visible='1' Enable='1'/></SubPictures></Panel>")
                           .get());
        return *panel;
    }
    // One frame of dt seconds.
    void frame(Float dt) {
        timer.setDt(dt);
        UI::runProcessPass();
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer;
    qvtest::MouseHarness mouse;
    std::unique_ptr<RecordingPanel> panel;
};

}  // namespace

TEST_F(GamePanelTest, ANewPanelIsHiddenIdleAndAtItsHome) {
    RecordingPanel& p = make();
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.isEnabled());
    EXPECT_TRUE(p.isIdle());
    EXPECT_EQ(p.getHomePosition(), Vector2(400, 200));
    EXPECT_NE(p.getShowingSound(), nullptr);
    EXPECT_EQ(p.getLoopResult(), 0);
    EXPECT_FALSE(p.isLoopFinished());
}

TEST_F(GamePanelTest, DropInBouncesAndEndsAtHome) {
    RecordingPanel& p = make();
    p.startShowing();
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(p.isEnabled());
    EXPECT_TRUE(p.isLocked());
    EXPECT_FALSE(p.isIdle());
    EXPECT_EQ(p.getDeep(), 3200.0f);
    EXPECT_EQ(p.getAlpha(), 0.0f);
    EXPECT_EQ(mouse.sounds().played, std::vector<iResourcePtr>({p.getShowingSound()}));

    // Progress by frame time x 3.3; each row: progress reached, alpha, y.
    struct Row {
        Float progress, alpha, y;
    };
    const Row rows[] = {
        // Next to progress 0 the panel stands 60 units above its home.
        {0.0003f, 0.0006f, 200 + 10 - 70 * std::pow(1 - 0.0003f / 0.66f, 2.0f)},
        {0.1f, 0.2f, 200 + 10 - 70 * std::pow(1 - 0.1f / 0.66f, 2.0f)},
        {0.33f, 0.66f, 200 + 10 - 70 * 0.25f},
        {0.66f, 1.0f, 210},
        {0.83f, 1.0f, 200 + 10 * 0.25f},
    };
    Float done = 0;
    for (const Row& r : rows) {
        frame((r.progress - done) / 3.3f);
        done = r.progress;
        SCOPED_TRACE(r.progress);
        EXPECT_NEAR(p.getProgress(), r.progress, 1e-5f);
        EXPECT_NEAR(p.getAlpha(), r.alpha, 1e-5f);
        EXPECT_NEAR(p.getPosition().y, r.y, 1e-3f);
        EXPECT_EQ(p.getPosition().x, 400.0f);
        EXPECT_EQ(p.shownEnds, 0);
    }
    // The last frame overshoots: the drop-in ends in it, exactly at home.
    frame(1.0f);
    EXPECT_EQ(p.getProgress(), 1.0f);
    EXPECT_EQ(p.getAlpha(), 1.0f);
    EXPECT_EQ(p.getPosition(), Vector2(400, 200));
    EXPECT_TRUE(p.isIdle());
    EXPECT_FALSE(p.isLocked());
    EXPECT_EQ(p.shownEnds, 1);
    // The sub-views fade with the panel.
    for (cView* v : p.getSubViews()) EXPECT_EQ(dynamic_cast<cControl*>(v)->getAlpha(), 1.0f);
}

TEST_F(GamePanelTest, LeaveSlidesDownFadesAndEndsHiddenAndDisabled) {
    RecordingPanel& p = make();
    p.startShowing();
    frame(1);
    p.startHiding();
    EXPECT_EQ(p.getDeep(), 3100.0f);
    EXPECT_TRUE(p.isLocked());
    EXPECT_FALSE(p.isIdle());
    frame(0.05f);
    EXPECT_NEAR(p.getAlpha(), 0.5f, 1e-5f);
    EXPECT_NEAR(p.getPosition().y, 215.0f, 1e-3f);
    EXPECT_TRUE(p.isVisible());
    frame(0.06f);
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.isEnabled());
    EXPECT_FALSE(p.isLocked());
    EXPECT_TRUE(p.isIdle());
    EXPECT_EQ(p.getAlpha(), 0.0f);
    EXPECT_EQ(p.hiddenEnds, 1);
    EXPECT_EQ(mouse.sounds().played.size(), 1u);
}

TEST_F(GamePanelTest, HidingDuringTheDropInStartsFromHome) {
    RecordingPanel& p = make("");
    p.startShowing();
    EXPECT_TRUE(mouse.sounds().played.empty());
    frame(0.1f);
    ASSERT_NE(p.getPosition().y, 200.0f);
    p.startHiding();
    EXPECT_EQ(p.getPosition(), Vector2(400, 200));
    EXPECT_EQ(p.getAlpha(), 1.0f);
    EXPECT_TRUE(p.isHiding());
    // Hiding again without a drop-in lowers the depth once more.
    p.startHiding();
    EXPECT_EQ(p.getDeep(), 3000.0f);
}

// One frame whose time alone carries the progress to 1 or past it ends the
// drop-in in that frame, fully opaque, exactly at home, unlocked.
TEST_F(GamePanelTest, AFrameLongEnoughEndsTheDropInAtOnce) {
    for (const Float dt : {1 / 3.3f, 0.5f, 10.0f}) {
        SCOPED_TRACE(dt);
        RecordingPanel& p = make();
        p.startShowing();
        frame(dt);
        EXPECT_EQ(p.getProgress(), 1.0f);
        EXPECT_EQ(p.getAlpha(), 1.0f);
        EXPECT_EQ(p.getPosition(), Vector2(400, 200));
        EXPECT_TRUE(p.isIdle());
        EXPECT_FALSE(p.isLocked());
        EXPECT_EQ(p.shownEnds, 1);
        // The next frames change nothing and call no second end.
        frame(0.1f);
        EXPECT_EQ(p.shownEnds, 1);
        EXPECT_EQ(p.getPosition(), Vector2(400, 200));
    }
}

// Every drop-in plays the showing sound once, also one that restarts a
// drop-in under way; the leave plays nothing. The panel's one reference to
// the sound goes with the panel.
TEST_F(GamePanelTest, EveryDropInPlaysTheSoundOnceAndThePanelReleasesItOnce) {
    RecordingPanel& p = make();
    iResourcePtr sound = p.getShowingSound();
    ASSERT_NE(sound, nullptr);
    const Int held = sound->getCount();
    p.startShowing();
    frame(0.1f);
    p.startShowing();
    frame(1);
    p.startHiding();
    frame(1);
    EXPECT_EQ(mouse.sounds().played, std::vector<iResourcePtr>({sound, sound}));
    EXPECT_EQ(p.shownEnds, 1);
    EXPECT_EQ(p.hiddenEnds, 1);
    EXPECT_EQ(sound->getCount(), held);
    panel.reset();
    EXPECT_EQ(sound->getCount(), held - 1);
}
