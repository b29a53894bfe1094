/*
 * Checks the main menu from opening to closing: with and without a player, what each button and
 * Escape lead to, how long the fades keep it busy, and how a failed or second construction ends.
 * The panels outside the menu are replaced by hooks that only count their calls in g_calls, so a
 * test sees what the menu asked for and plays the panel's answer itself. Layouts, hooks and the
 * earlier player must be in place before the menu is built, because its constructor already uses
 * them. On the way out the menu is destroyed first, while the hooks and the fixture still stand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "MainMenu/AnimatedHouse.h"
#include "MainMenu/Credits.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MenuPanels.h"
#include "platform/input/DikCodes.h"
#include "tests/MainMenu/MenuFixture.h"

using namespace Engine;
using namespace menutest;

namespace {

// What the outside panels were asked to do.
struct PanelCalls {
    // All are plain ints, so the button table below can name the expected one by a member pointer.
    int create = 0, destroy = 0, options = 0, hideOptions = 0, awards = 0, selectUser = 0, firstUser = 0;
};
// The hooks capture nothing and count here. It is shared by all tests, so SetUp zeroes it, and the
// button test does so again for each case.
PanelCalls g_calls;

// No hook opens anything. After a click on Options the page therefore stays hidden until the test
// calls the finish callback.
sMenuPanels recordingPanels() {
    sMenuPanels p;
    p.create = [](cMainMenu*) { ++g_calls.create; };
    p.destroy = [] { ++g_calls.destroy; };
    p.showOptions = [](cMainMenu*) { ++g_calls.options; };
    p.hideOptions = [] { ++g_calls.hideOptions; };
    p.showAwards = [](cMainMenu*) { ++g_calls.awards; };
    p.showSelectUser = [](cMainMenu*) { ++g_calls.selectUser; };
    p.showFirstUser = [](cMainMenu*) { ++g_calls.firstUser; };
    return p;
}

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = PanelCalls();
        setMenuPanels(recordingPanels());
        isStoryMode = false;
        // Zeroed so that the level found after opening can only have been set by the menu.
        accesibilityAfterLevel = 0;
        m_fixture.writeLayouts();
        writeMedia(m_fixture);
    }
    void TearDown() override {
        // The menu's destructor calls the destroy hook, so it goes before the hooks are replaced
        // and the fixture stops.
        m_menu.reset();
        m_fixture.stop();
        setMenuPanels(sMenuPanels());
        isStoryMode = false;
    }
    // A menu as the switcher makes it, with a player from an earlier run.
    void open(bool withPlayer = true) {
        // The player is written before the start, as if left by a former run; without one the menu
        // opens as a first run.
        if (withPlayer) m_fixture.earlierPlayer("Ann");
        m_fixture.start();
        m_menu = std::make_unique<cMainMenu>(nullptr);
    }
    // Runs frames until the menu is idle (at most n); how many ran.
    int framesUntilIdle(int n) {
        // Returns 0 if the menu is idle already and n if it never gets there, so a fade that hangs
        // fails the count instead of blocking the test.
        int i = 0;
        while (i < n && !m_menu->isIdle()) {
            m_fixture.frame();
            ++i;
        }
        return i;
    }
    cMainScreen& screen() { return m_menu->getMainScreen(); }

    MenuFixture m_fixture;
    std::unique_ptr<cMainMenu> m_menu;
};

TEST_F(MainMenuTest, OpeningFadesTheCoverAwayAndShowsTheMainScreenWithThePlayersName) {
    open();
    EXPECT_EQ(cMainMenu::getInstance(), m_menu.get());
    EXPECT_FALSE(m_menu->isIdle());
    EXPECT_TRUE(m_menu->isVisible());
    EXPECT_TRUE(m_menu->isEnabled());
    EXPECT_TRUE(screen().isVisible());
    EXPECT_TRUE(screen().isEnabled());
    EXPECT_FLOAT_EQ(screen().getDeep(), 3200.0f);
    EXPECT_EQ(screen().getUserNameText().getText(), u"Ann");
    ASSERT_NE(cProfile::getInstance(), nullptr);
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Ann");
    // 0.33 s at 1/64 s a frame: the fade arrives in frame 22, reports done in
    // the next.
    EXPECT_EQ(framesUntilIdle(100), 23);
    EXPECT_FLOAT_EQ(m_menu->getFade().getAlpha(), 0.0f);
    EXPECT_FALSE(m_menu->getFade().isVisible());
    EXPECT_FALSE(m_menu->isLoopFinished());
}

TEST_F(MainMenuTest, TheLayoutBuildsBackdropWavesHousesMusicAndTheEndlessModeLevel) {
    open();
    EXPECT_EQ(m_menu->getBack().getPictureName(), "mainmenu/background.png");
    ASSERT_NE(m_menu->getWaves(), nullptr);
    EXPECT_EQ(m_menu->getWaves()->getParent(), m_menu.get());
    EXPECT_TRUE(m_menu->getWaves()->isVisible());
    std::vector<cAnimatedHouse*> houses;
    // The menu has no getter for the houses used here, so they are picked out of its children by
    // type.
    for (cView* child : m_menu->getChildren())
        if (auto* house = dynamic_cast<cAnimatedHouse*>(child)) houses.push_back(house);
    ASSERT_EQ(houses.size(), 2u);
    EXPECT_EQ(accesibilityAfterLevel, 5u);
    ASSERT_NE(m_menu->getMusic(), nullptr);
    ASSERT_EQ(m_fixture.music().size(), 1u);
    EXPECT_EQ(m_fixture.music()[0], m_menu->getMusic());
    EXPECT_EQ(g_calls.create, 1);
    // The credits page is made when it first opens, as a root view.
    EXPECT_EQ(cCredits::getInstance(), nullptr);
    m_menu->switchMode(2);
    ASSERT_NE(cCredits::getInstance(), nullptr);
    EXPECT_EQ(cCredits::getInstance()->getParent(), nullptr);
    EXPECT_TRUE(cCredits::getInstance()->isVisible());
    // The credits page has no parent view that would delete it, so the menu has to do so itself.
    m_menu.reset();
    EXPECT_EQ(cCredits::getInstance(), nullptr);
    EXPECT_EQ(g_calls.destroy, 1);
}

TEST_F(MainMenuTest, WithoutMusicTheAudioHolderIsNotAsked) {
    // Replaces the layout from SetUp with one that has no Music attribute; this must happen before
    // open(), which reads it.
    m_fixture.data("MainMenu/MainMenu.xml", mainMenuXml(""));
    open();
    EXPECT_EQ(m_menu->getMusic(), nullptr);
    EXPECT_TRUE(m_fixture.music().empty());
}

TEST_F(MainMenuTest, FirstRunWithoutPlayersLeavesTheMainScreenWaitingForTheFirstUserPanel) {
    open(false);
    EXPECT_EQ(g_calls.firstUser, 1);
    EXPECT_EQ(cProfile::getInstance(), nullptr);
    EXPECT_FALSE(screen().isVisible());
    EXPECT_FALSE(screen().isEnabled());
    // The hook only counts and shows no panel, so nothing may bring the page back by itself during
    // these frames.
    m_fixture.frames(30);
    EXPECT_FALSE(screen().isVisible());
    // Escape reaches nothing while the page waits.
    m_fixture.key(platform::dik::Escape);
    EXPECT_FALSE(m_menu->getExitPanel().isVisible());
    // Showing the page without a player store names nobody.
    m_menu->switchMode(0);
    EXPECT_TRUE(screen().isVisible());
    EXPECT_EQ(screen().getUserNameText().getText(), u"");
    // An empty name line is looked at again each frame; that must also work while there is no
    // player store.
    m_fixture.frame();
    EXPECT_EQ(screen().getUserNameText().getText(), u"");
}

TEST_F(MainMenuTest, FirstRunWithoutAFirstUserPanelShowsThePageNamingNobody) {
    sMenuPanels panels = recordingPanels();
    panels.showFirstUser = nullptr;
    // Set before the menu is built, because the choice between the first-user panel and the page
    // is made while it opens.
    setMenuPanelsExactly(panels);
    open(false);
    EXPECT_EQ(cProfile::getInstance(), nullptr);
    EXPECT_TRUE(screen().isVisible());
    EXPECT_TRUE(screen().isEnabled());
    EXPECT_EQ(screen().getUserNameText().getText(), u"");
}

TEST_F(MainMenuTest, EachButtonHidesThePageAndHandsItsModeToTheMenu) {
    struct Case {
        const char* name;
        Float y;
        // Always the opposite of the story value expected afterwards, so a button that leaves the
        // flag alone fails its case.
        bool storyBefore;
        // What follows.
        Int result;
        bool finished;
        bool story;
        // Null where no outside panel is expected to be asked.
        int PanelCalls::*hook;
        bool exitPanel;
        bool credits;
    };
    const Case cases[] = {
        {"play", kPlayY, true, 1, true, false, nullptr, false, false},
        {"story", kStoryY, false, 2, true, true, nullptr, false, false},
        {"options", kOptionsY, true, 0, false, false, &PanelCalls::options, false, false},
        {"awards", kAwardsY, true, 0, false, false, &PanelCalls::awards, false, false},
        {"credits", kCreditsY, true, 0, false, false, nullptr, false, true},
        {"change user", kChangeUserY, true, 0, false, false, &PanelCalls::selectUser, false, false},
        {"exit", kExitY, true, 0, false, false, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh menu. The old one is destroyed before the counters are zeroed, so
        // its destroy call does not count for the new case.
        m_menu.reset();
        m_fixture.stop();
        g_calls = PanelCalls();
        open();
        framesUntilIdle(100);
        // Set after opening, so that only the click can account for the value checked below.
        isStoryMode = c.storyBefore;
        m_fixture.clickAt(400, c.y);
        EXPECT_FALSE(screen().isVisible());
        EXPECT_FALSE(screen().isEnabled());
        // Shown at 3200 and lowered by 100 for one hiding; 3000 would mean the page was hidden
        // twice.
        EXPECT_FLOAT_EQ(screen().getDeep(), 3100.0f);
        EXPECT_EQ(isStoryMode, c.story);
        EXPECT_EQ(m_menu->getLoopResult(), c.result);
        EXPECT_EQ(m_menu->isLoopFinished(), c.finished);
        if (c.hook) {
            EXPECT_EQ(g_calls.*(c.hook), 1);
        }
        EXPECT_EQ(m_menu->getExitPanel().isVisible(), c.exitPanel);
        const cCredits* credits = cCredits::getInstance();
        // The page does not exist until it first opens, so a null pointer counts as not shown.
        EXPECT_EQ(credits && credits->isVisible(), c.credits);
        EXPECT_EQ(m_menu->isEnabled(), !c.finished);
        if (c.finished) {
            // The closing fade: busy for 0.15 s, then the switcher may act.
            EXPECT_FALSE(m_menu->isIdle());
            // 0.15 times 64 is 9.6: the fade arrives in the 10th frame and reports done in the
            // 11th.
            EXPECT_EQ(framesUntilIdle(100), 11);
            EXPECT_FLOAT_EQ(m_menu->getFade().getAlpha(), 1.0f);
        }
    }
}

TEST_F(MainMenuTest, AwardsWithoutAnAwardGalleryKeepsThePageUsable) {
    sMenuPanels panels = recordingPanels();
    panels.showAwards = nullptr;
    setMenuPanelsExactly(panels);
    open();
    framesUntilIdle(100);
    m_fixture.clickAt(400, kAwardsY);
    // With no gallery to call back later, a hidden page would never return, so the click must
    // leave it shown.
    EXPECT_TRUE(screen().isVisible());
    EXPECT_TRUE(screen().isEnabled());
    EXPECT_FALSE(m_menu->isLoopFinished());
    // The page still answers: Exit opens its question.
    m_fixture.frames(2);
    m_fixture.clickAt(400, kExitY);
    EXPECT_TRUE(m_menu->getExitPanel().isVisible());
}

TEST_F(MainMenuTest, PlayButtonsDuringTheClosingFadeDoNothing) {
    open();
    framesUntilIdle(100);
    m_fixture.clickAt(400, kPlayY);
    ASSERT_EQ(m_menu->getLoopResult(), 1);
    // The page is hidden and the menu disabled: neither a click where the
    // story button was nor a direct look at the buttons changes the result.
    m_fixture.clickAt(400, kStoryY);
    m_fixture.frames(3);
    EXPECT_EQ(m_menu->getLoopResult(), 1);
    EXPECT_FALSE(isStoryMode);
    EXPECT_FALSE(screen().getStoryButton().isEnabled());
}

TEST_F(MainMenuTest, EscapeOpensTheExitQuestionOnlyWhileThePageIsShown) {
    open();
    framesUntilIdle(100);
    m_fixture.key(platform::dik::Escape);
    EXPECT_TRUE(m_menu->getExitPanel().isVisible());
    EXPECT_FALSE(screen().isVisible());
    EXPECT_FLOAT_EQ(screen().getDeep(), 3100.0f);
    // The page is disabled: a second Escape finds no binding of it.
    m_fixture.key(platform::dik::Escape);
    // A second hiding would have lowered it to 3000.
    EXPECT_FLOAT_EQ(screen().getDeep(), 3100.0f);
    EXPECT_FALSE(m_menu->isLoopFinished());
}

TEST_F(MainMenuTest, ShowingPutsThePageAt3200AndEachHidingLowersItBy100) {
    open();
    // From 3200 after opening, two hidings give 3000, even though the page is hidden already at
    // the second.
    screen().startHiding();
    screen().startHiding();
    EXPECT_FLOAT_EQ(screen().getDeep(), 3000.0f);
    // An odd depth shows that showing sets 3200 outright and does not merely add back what hiding
    // took.
    screen().setDeep(10.0f);
    screen().startShowing();
    EXPECT_FLOAT_EQ(screen().getDeep(), 3200.0f);
}

TEST_F(MainMenuTest, AnEmptyNameLineIsRefilledOnTheNextFrameWhileAPlayerStoreIsOpen) {
    open();
    screen().getUserNameText().setText(u"");
    m_fixture.frame();
    EXPECT_EQ(screen().getUserNameText().getText(), u"Ann");
}

TEST_F(MainMenuTest, OptionsAndAwardsFinishCallbacksBringThePageBack) {
    open();
    framesUntilIdle(100);
    m_fixture.clickAt(400, kOptionsY);
    ASSERT_FALSE(screen().isVisible());
    // The refill on each frame acts on an empty line, so a wrong name that is not empty proves
    // that showing the page writes the name anew.
    screen().getUserNameText().setText(u"Old");
    // Stands in for the options panel, which would call this on closing; the menu passes through
    // as the callback's argument.
    cMainMenu::onOptionsFinish(m_menu.get());
    EXPECT_TRUE(screen().isVisible());
    EXPECT_FLOAT_EQ(screen().getDeep(), 3200.0f);
    EXPECT_EQ(screen().getUserNameText().getText(), u"Ann");
    EXPECT_EQ(g_calls.hideOptions, 1);
    EXPECT_FALSE(isStoryMode);
    m_fixture.clickAt(400, kAwardsY);
    cMainMenu::onAwardsFinish(m_menu.get());
    EXPECT_TRUE(screen().isVisible());
}

TEST_F(MainMenuTest, OtherModesDoNothing) {
    open();
    // Unknown modes must be ignored before anything is hidden or finished.
    for (Int mode : {-1, 9, 100}) m_menu->switchMode(mode);
    EXPECT_TRUE(screen().isVisible());
    EXPECT_FALSE(m_menu->isLoopFinished());
    EXPECT_EQ(m_menu->getLoopResult(), 0);
}

TEST_F(MainMenuTest, AMissingCoverElementFailsAndLeavesNoPanelBehind) {
    // The empty second argument leaves out the cover element; the rest of the layout is as usual.
    m_fixture.data("MainMenu/MainMenu.xml", mainMenuXml("Music='Music/menu.ogg'", ""));
    m_fixture.earlierPlayer("Ann");
    m_fixture.start();
    // C++ runs no destructor for an object whose constructor throws, so the constructor must
    // itself call the destroy hook, once, and clear the instance.
    EXPECT_THROW(cMainMenu(nullptr), String);
    EXPECT_NE(errorTrace().find("cMainMenu::loadXML"), String::npos);
    EXPECT_EQ(cCredits::getInstance(), nullptr);
    EXPECT_EQ(cMainMenu::getInstance(), nullptr);
    EXPECT_EQ(g_calls.destroy, 1);
}

TEST_F(MainMenuTest, ASecondMenuIsRefused) {
    open();
    // Opens the credits page first, so the end of the test can tell whether the refused menu tore
    // down what belongs to the living one.
    m_menu->switchMode(2);
    try {
        cMainMenu second(nullptr);
        FAIL() << "a second menu was built";
    } catch (const String& e) {
        EXPECT_NE(e.find("Object already exist."), String::npos);
    }
    EXPECT_EQ(cMainMenu::getInstance(), m_menu.get());
    EXPECT_NE(cCredits::getInstance(), nullptr);
}

}  // namespace
