// The first-user panel on the demo layout: naming the first player.
#include <gtest/gtest.h>

#include "MainMenu/FirstUser.h"
#include "MainMenu/PanelWorld.h"
#include "platform/input/DikCodes.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "support/Unavailable.h"

using namespace Engine;
using qvtest::cPanelWorld;

namespace {

// A sum of steps, not a count of calls. It outlives a single test, so a test that reads it sets it
// to 0 first.
int g_closed = 0;
// Adds the int behind _data, so the total tells both how often the callback ran and whether it got
// the right pointer. The int must still exist when the panel closes.
void onClosed(void* _data) { g_closed += *static_cast<int*>(_data); }

// Builds a new panel under the world's root view for each test. The fixture keeps only a plain
// pointer and never deletes the panel itself.
class FirstUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_world.ready()) QV_UNAVAILABLE() << "QV_DATA_DIR is set by the test runner";
        m_world.start();
        // The world is started first, because the panel is built on its root view.
        m_panel = new cFirstUser(m_world.root());
    }
    // Dropped in and settled.
    void showPanel() {
        m_panel->startShowing();
        m_world.frames(10);
        // A fatal failure here leaves only this helper; the calling test runs on after it.
        ASSERT_TRUE(m_panel->isIdle());
    }
    bool contains(const std::u16string& text, const std::u16string& part) {
        return text.find(part) != std::u16string::npos;
    }

    cPanelWorld m_world;
    cFirstUser* m_panel = nullptr;
};

}  // namespace

TEST_F(FirstUserTest, StartsHiddenAndDropsInWithTheNameField) {
    EXPECT_FALSE(m_panel->isVisible());
    EXPECT_FALSE(m_panel->isEnabled());
    showPanel();
    EXPECT_TRUE(m_panel->isVisible());
    EXPECT_TRUE(m_panel->getNameEdit().isVisible());
    EXPECT_TRUE(m_panel->getNameEdit().getText().empty());
    EXPECT_TRUE(m_panel->getOkButton().isVisible());
    EXPECT_FALSE(m_panel->getOkButton().isEnabled());  // nothing to confirm yet
    EXPECT_EQ(m_panel->getOkButton().getLabel()->getText(), u"OK");
    EXPECT_TRUE(qvtest::inside(m_panel->getOkButton(), *m_panel));
    // The widest name the field takes stays on the panel.
    const Float half = m_panel->getNameEdit().getMaxLength() / 2;
    // Positions are centres, so half the width is taken off and added on both for the field and
    // for the panel.
    EXPECT_GE(m_panel->getNameEdit().getPosition().x - half, m_panel->getPosition().x - m_panel->getSize().x / 2);
    EXPECT_LE(m_panel->getNameEdit().getPosition().x + half, m_panel->getPosition().x + m_panel->getSize().x / 2);
    // One panel at a time: a second one throws while the first lives, and the trace is then
    // cleared so the expected error is not left in it.
    EXPECT_THROW(cFirstUser second(m_world.root()), String);
    clearErrorTrace();
}

TEST_F(FirstUserTest, TypingAndConfirmingCreatesTheFirstPlayer) {
    showPanel();
    // The field drops the dot but still takes the letter after it, which gives "Anna".
    m_world.type(u"Ann.a");
    EXPECT_EQ(m_panel->getNameEdit().getText(), u"Anna");
    EXPECT_TRUE(m_panel->getOkButton().isEnabled());
    m_world.click(m_panel->getOkButton());

    ASSERT_NE(cProfile::getInstance(), nullptr);
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Anna");
    EXPECT_EQ(cProfile::getCurrentUser(), u"Anna");
    const std::u16string list = m_world.readCommonText("profiles/profiles.xml");
    // The first player took ID 1, so the next free one is 2. NowPlaying is 1 while the store is
    // open and goes back to 0 when it is deleted.
    EXPECT_TRUE(contains(list, u"NextID=\"2\" CurrentUser=\"Anna\" NowPlaying=\"1\""))
        << std::string(list.begin(), list.end());
    EXPECT_TRUE(contains(list, u"<Profile Name=\"Anna\" ID=\"1\" />"));
    // With no m_onClose set, closing asks the menu for mode 0, exactly once.
    EXPECT_EQ(cPanelWorld::modes(), std::vector<int>{0});

    // The panel leaves in 0.1 s and then stays hidden and inactive.
    m_world.frames(3);
    EXPECT_FALSE(m_panel->isVisible());
    EXPECT_FALSE(m_panel->isEnabled());
    m_world.type(u"x");
    EXPECT_EQ(m_panel->getNameEdit().getText(), u"Anna");

    // The player's own file is written when the store ends.
    delete cProfile::getInstance();
    EXPECT_TRUE(m_world.commonExists("profiles/00000001.xml"));
    EXPECT_TRUE(contains(m_world.readCommonText("profiles/profiles.xml"), u"CurrentUser=\"Anna\" NowPlaying=\"0\""));
}

TEST_F(FirstUserTest, EnterConfirmsOnlyANonEmptyName) {
    showPanel();
    m_world.key(platform::dik::Return);
    EXPECT_EQ(cProfile::getInstance(), nullptr);
    EXPECT_FALSE(cProfile::isExist());

    // One letter and two backspaces: the second backspace meets an empty field and must change
    // nothing.
    m_world.type(u"b\b\b");
    EXPECT_FALSE(m_panel->getOkButton().isEnabled());
    m_world.key(platform::dik::Return);
    m_world.click(m_panel->getOkButton());
    EXPECT_EQ(cProfile::getInstance(), nullptr);
    EXPECT_TRUE(cPanelWorld::modes().empty());

    // Spaces alone name nobody.
    m_world.type(u"   ");
    EXPECT_FALSE(m_panel->getOkButton().isEnabled());
    m_world.key(platform::dik::Return);
    m_world.click(m_panel->getOkButton());
    EXPECT_EQ(cProfile::getInstance(), nullptr);
    EXPECT_FALSE(cProfile::isExist());
    EXPECT_TRUE(cPanelWorld::modes().empty());

    // One character other than a space is enough to enable OK.
    m_world.type(u"7 ");
    EXPECT_TRUE(m_panel->getOkButton().isEnabled());
    m_world.key(platform::dik::Return);
    ASSERT_NE(cProfile::getInstance(), nullptr);
    // The spaces at the ends are not part of the name.
    EXPECT_EQ(cProfile::getCurrentUser(), u"7");
    EXPECT_EQ(cPanelWorld::modes(), std::vector<int>{0});
}

TEST_F(FirstUserTest, CloseCallbackReplacesTheMainScreen) {
    // With a step of 5, one call gives 5 and a second would give 10.
    int step = 5;
    g_closed = 0;
    m_panel->m_onClose = onClosed;
    m_panel->m_closeData = &step;
    showPanel();
    m_world.type(u"Bo");
    m_world.key(platform::dik::Return);
    EXPECT_EQ(g_closed, 5);
    // The callback takes the place of the switch to mode 0; the player is created all the same.
    EXPECT_TRUE(cPanelWorld::modes().empty());
    EXPECT_EQ(cProfile::getCurrentUser(), u"Bo");
}
