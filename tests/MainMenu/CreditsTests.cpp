/*
 * Checks the credits page as the main menu opens and closes it: created on the first opening,
 * faded in each time, hidden by Return, and limited to one instance. The tests reach the page
 * through its global instance, which is null until that first opening, so a test must open the
 * page before using it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "MainMenu/Credits.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MenuPanels.h"
#include "tests/MainMenu/MenuFixture.h"

using namespace Engine;
using namespace menutest;

namespace {

class CreditsTest : public ::testing::Test {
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
        // The menu is destroyed before the fixture it was built on stops.
        m_menu.reset();
        m_fixture.stop();
        setMenuPanels(sMenuPanels());
    }
    cCredits& credits() { return *cCredits::getInstance(); }
    // Frames until the page's fade-in ends.
    int fadeIn() {
        // The cap turns a fade that never ends into a wrong count instead of a hang.
        int n = 0;
        while (credits().getFadeState() != 0 && n < 200) {
            m_fixture.frame();
            ++n;
        }
        return n;
    }

    MenuFixture m_fixture;
    std::unique_ptr<cMainMenu> m_menu;
};

TEST_F(CreditsTest, EveryOpeningFadesThePageInFromTransparent) {
    // The page is made when it first opens.
    ASSERT_EQ(cCredits::getInstance(), nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_fixture.clickAt(400, kCreditsY);
        EXPECT_TRUE(credits().isVisible());
        EXPECT_TRUE(credits().isEnabled());
        EXPECT_FALSE(m_menu->getMainScreen().isVisible());
        // The second round reuses the page, left opaque by the first, so the opening itself has to
        // reset the transparency to 0.
        EXPECT_EQ(credits().getTransparency(), 0.0f);
        EXPECT_EQ(credits().getFadeState(), 1);
        // TranparencySpeed 2: half a second.
        EXPECT_EQ(fadeIn(), 32);
        EXPECT_GE(credits().getTransparency(), 1.0f);
        // Return hides the page in the same frame, without deleting it.
        m_fixture.clickAt(400, 500);
        EXPECT_FALSE(credits().isVisible());
        EXPECT_NE(cCredits::getInstance(), nullptr);
        EXPECT_TRUE(m_menu->getMainScreen().isVisible());
        m_fixture.frame();
    }
}

TEST_F(CreditsTest, ThePageIsARootViewThatTheMenusStateDoesNotReach) {
    m_menu->switchMode(2);
    fadeIn();
    EXPECT_EQ(credits().getParent(), nullptr);
    // With the menu disabled and hidden, the parentless page must stay usable, Return button
    // included.
    m_menu->disable();
    m_menu->hide();
    EXPECT_TRUE(credits().isVisible());
    EXPECT_TRUE(credits().isEnabled());
    EXPECT_TRUE(credits().getReturnButton().isEnabled());
}

TEST_F(CreditsTest, ASecondPageIsRefused) {
    m_menu->switchMode(2);
    // The constructor throws, and the page already open stays registered as the instance.
    EXPECT_THROW(cCredits(nullptr), String);
    EXPECT_NE(cCredits::getInstance(), nullptr);
}

TEST(CreditsLayout, AMissingLayoutFails) {
    MenuFixture fixture;
    // No layouts are written here, so construction throws and must leave no instance behind.
    fixture.start();
    EXPECT_THROW(cCredits(nullptr), String);
    EXPECT_EQ(cCredits::getInstance(), nullptr);
}

}  // namespace
