#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Common/GameMode.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MenuPanels.h"
#include "tests/MainMenu/MenuFixture.h"

using namespace Engine;
using namespace menutest;

namespace {

// The yes button rests at (310, 380), 160 x 48; the no button at (490, 380).
const Vector2 kYesHome(310, 380);
const Vector2 kNoHome(490, 380);
// The most the yes button moves in one frame: 120 units per second.
constexpr Float kStep = 120.0f * kDt;

Float distance(const Vector2& a, const Vector2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

class ExitPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMenuPanels(noMenuPanels());
        m_fixture.writeLayouts();
        writeMedia(m_fixture);
        m_fixture.earlierPlayer("Ann");
        m_fixture.start();
        m_menu = std::make_unique<cMainMenu>(nullptr);
        m_fixture.frames(30);
    }
    void TearDown() override {
        m_menu.reset();
        m_fixture.stop();
        setMenuPanels(sMenuPanels());
        isStoryMode = false;
    }
    cYesNoExitPanel& panel() { return m_menu->getExitPanel(); }
    cTextAnimButton& yes() { return panel().getYesButton(); }
    // The Exit button, the whole drop-in, and one frame more: the shy
    // button pulls towards its home while the panel moves it, and the
    // panel's last step puts it a hair off, which the next frame mends.
    void ask() {
        m_fixture.clickAt(400, kExitY);
        m_fixture.frames(20);
        ASSERT_TRUE(panel().isIdle());
        m_fixture.frame();
        ASSERT_EQ(yes().getPosition(), kYesHome);
    }
    // Which mood pictures show, as "ngg" flags: normal, gloomy, glad.
    std::string moods() {
        std::string s;
        for (Int i = 0; i < cYesNoExitPanel::MOOD_COUNT; ++i) s += panel().getMoodPicture(i).isVisible() ? '1' : '0';
        return s;
    }

    MenuFixture m_fixture;
    std::unique_ptr<cMainMenu> m_menu;
};

TEST_F(ExitPanelTest, ThePanelDropsInBusyAndTurnsIdleWhenItHasSettled) {
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(panel().isIdle());
    m_fixture.clickAt(400, kExitY);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(moods(), "100");
    // 1 / 3.3 s at 1/64 s a frame: the twentieth frame ends the drop-in.
    int frames = 0;
    while (!panel().isIdle() && frames < 100) {
        m_fixture.frame();
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(panel().getPosition(), Vector2(400, 300));
    EXPECT_FALSE(panel().isLocked());
}

TEST_F(ExitPanelTest, TheMoodFollowsTheHoveredButton) {
    ask();
    struct Case {
        const char* where;
        Vector2 cursor;
        const char* moods;
    };
    const Case cases[] = {
        {"over yes", kYesHome, "010"},
        {"over no", kNoHome, "001"},
        {"over neither", Vector2(400, 150), "100"},
        {"over yes again", kYesHome, "010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        m_fixture.mouse().moveTo(c.cursor.x, c.cursor.y);
        m_fixture.frame();
        EXPECT_EQ(moods(), c.moods);
    }
    // Held pressed, the no button no longer counts as hovered.
    m_fixture.mouse().moveTo(kNoHome.x, kNoHome.y);
    m_fixture.mouse().press();
    m_fixture.frame();
    EXPECT_EQ(moods(), "100");
    m_fixture.mouse().moveTo(400, 150);
    m_fixture.mouse().release();
}

TEST_F(ExitPanelTest, TheYesButtonShiesFromTheCursorAtLimitedSpeedAndComesBackHome) {
    ask();
    ASSERT_EQ(yes().getPosition(), kYesHome);
    // 26 units below its centre, just off the button: a push of 20.25 units
    // wanted at once, taken at 1.875 units a frame.
    m_fixture.mouse().moveTo(kYesHome.x, kYesHome.y + 26);
    Vector2 last = yes().getPosition();
    m_fixture.frame();
    EXPECT_FLOAT_EQ(distance(yes().getPosition(), last), kStep);
    EXPECT_LT(yes().getPosition().y, kYesHome.y);
    EXPECT_FLOAT_EQ(yes().getPosition().x, kYesHome.x);
    // It settles where its push balances the distance:
    // v = (1 - (26 + v) / 80) x 30, so v = 20.25 / 1.375.
    for (int i = 0; i < 60; ++i) {
        last = yes().getPosition();
        m_fixture.frame();
        EXPECT_LE(distance(yes().getPosition(), last), kStep + 1e-4f);
    }
    EXPECT_NEAR(kYesHome.y - yes().getPosition().y, 20.25f / 1.375f, 0.01f);
    // Farther than 80 units away it glides home, again at the limit.
    m_fixture.mouse().moveTo(kYesHome.x, kYesHome.y + 200);
    int frames = 0;
    while (yes().getPosition() != kYesHome && frames < 100) {
        last = yes().getPosition();
        m_fixture.frame();
        EXPECT_LE(distance(yes().getPosition(), last), kStep + 1e-4f);
        ++frames;
    }
    EXPECT_EQ(frames, static_cast<int>(std::ceil(20.25f / 1.375f / kStep)));
}

TEST_F(ExitPanelTest, ACursorRestingOnTheYesButtonHoldsItAndPressingLetsItMoveAgain) {
    ask();
    // Off-centre on the button: hovered, so it stays where it is.
    m_fixture.mouse().moveTo(kYesHome.x + 30, kYesHome.y + 10);
    m_fixture.frames(10);
    EXPECT_EQ(yes().getPosition(), kYesHome);
    // Held down it is no longer hovered and slides away from the cursor.
    m_fixture.mouse().press();
    m_fixture.frames(3);
    EXPECT_LT(yes().getPosition().x, kYesHome.x);
    EXPECT_LT(yes().getPosition().y, kYesHome.y);
    EXPECT_FALSE(m_menu->isLoopFinished());
    // Released while the cursor is still on it: the click counts and quits.
    m_fixture.mouse().release();
    EXPECT_TRUE(m_menu->isLoopFinished());
    EXPECT_EQ(m_menu->getLoopResult(), 3);
}

TEST_F(ExitPanelTest, YesQuitsAndLeavesTheStoryFlagAlone) {
    ask();
    isStoryMode = true;
    m_fixture.clickAt(kYesHome.x, kYesHome.y);
    EXPECT_TRUE(m_menu->isLoopFinished());
    EXPECT_EQ(m_menu->getLoopResult(), 3);
    EXPECT_TRUE(isStoryMode);
    // The panel stays in view under the closing cover.
    m_fixture.frames(20);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(m_menu->isIdle());
    EXPECT_FLOAT_EQ(m_menu->getFade().getAlpha(), 1.0f);
}

TEST_F(ExitPanelTest, NoBringsTheMainScreenBackAtOnceAndAReopeningStartsAfresh) {
    ask();
    // Shy the yes button away first, and leave the glad mood on.
    m_fixture.mouse().moveTo(kYesHome.x, kYesHome.y + 26);
    m_fixture.frames(10);
    ASSERT_NE(yes().getPosition(), kYesHome);
    m_fixture.clickAt(kNoHome.x, kNoHome.y);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(m_menu->getMainScreen().isVisible());
    EXPECT_FALSE(m_menu->isLoopFinished());
    m_fixture.frames(5);
    EXPECT_FALSE(panel().isVisible());
    m_fixture.mouse().moveTo(400, 150);
    m_fixture.clickAt(400, kExitY);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(yes().getPosition().x, kYesHome.x);
    EXPECT_EQ(moods(), "100");
    EXPECT_TRUE(panel().isShowing());
}

TEST_F(ExitPanelTest, AnswerCallbacksReplaceTheQuitAndTheReturn) {
    static int yesCalls = 0;
    static int noCalls = 0;
    yesCalls = noCalls = 0;
    panel().m_onYes = [](cYesNoExitPanel*) { ++yesCalls; };
    panel().m_onNo = [](cYesNoExitPanel*) { ++noCalls; };
    ask();
    m_fixture.clickAt(kYesHome.x, kYesHome.y);
    EXPECT_EQ(yesCalls, 1);
    EXPECT_FALSE(m_menu->isLoopFinished());
    m_menu->switchMode(5);
    m_fixture.frames(20);
    m_fixture.clickAt(kNoHome.x, kNoHome.y);
    EXPECT_EQ(noCalls, 1);
    EXPECT_FALSE(m_menu->getMainScreen().isVisible());
    EXPECT_FALSE(panel().isVisible());
}

}  // namespace
