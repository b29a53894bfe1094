// The select-user panel on the demo layout: listing, choosing, creating and
// deleting players.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "Common/YesNoPanel.h"
#include "Ui/MultilineTextBox.h"
#include "MainMenu/MainScreen.h"
#include "MainMenu/MenuLinks.h"
#include "MainMenu/PanelWorld.h"
#include "MainMenu/SelectUser.h"
#include "platform/filesystem/FileSystem.h"
#include "platform/input/DikCodes.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "support/Unavailable.h"

using namespace Engine;
using qvtest::cPanelWorld;

namespace {

class SelectUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_world.ready()) QV_UNAVAILABLE() << "QV_DATA_DIR is set by the test runner";
        m_world.start();
    }
    // Players made by earlier runs, in this order (IDs from 1); the last one
    // is current and its store stays open, as the main menu leaves it.
    void players(std::initializer_list<const char16_t*> names) {
        for (const char16_t* name : names) {
            delete cProfile::getInstance();
            new cProfile(name);
        }
    }
    void openPanel() {
        m_panel = new cSelectUser(m_world.root());
        m_panel->startShowing();
        settle();
    }
    void settle() { m_world.frames(10); }
    std::vector<WString> rows() {
        std::vector<WString> out;
        for (UInt i = 0; i < m_panel->getUserList().getRowCount(); ++i)
            out.push_back(m_panel->getUserList().getRowText(i));
        return out;
    }
    WString okLabel() { return m_panel->getOkButton().getLabel()->getText(); }
    cYesNoPanel* question() {
        for (cView* child : m_world.root()->getChildren())
            if (auto* panel = dynamic_cast<cYesNoPanel*>(child)) return panel;
        return nullptr;
    }
    // Delete pressed; the question drops in and the panel has left.
    void askDelete() {
        m_world.click(m_panel->getDeleteButton());
        settle();
        ASSERT_NE(question(), nullptr);
        ASSERT_FALSE(m_panel->isVisible());
    }
    std::u16string profileList() { return m_world.readCommonText("profiles/profiles.xml"); }

    cPanelWorld m_world;
    cSelectUser* m_panel = nullptr;
};

}  // namespace

TEST_F(SelectUserTest, ListsThePlayersInNameOrder) {
    players({u"bob", u"Cid", u"Ann"});
    openPanel();
    EXPECT_EQ(rows(), (std::vector<WString>{u"Ann", u"Cid", u"bob"}));
    EXPECT_TRUE(m_panel->getExitButton().isVisible());
    EXPECT_FALSE(m_panel->getDeleteButton().isVisible());
    EXPECT_FALSE(m_panel->getOkButton().isEnabled());
    EXPECT_EQ(okLabel(), u"Select");
    for (cTextButton* row : m_panel->getUserList().getRows()) {
        EXPECT_TRUE(row->isVisible());
        EXPECT_TRUE(qvtest::inside(*row, m_panel->getUserList()));
    }
    for (cControl* part : std::initializer_list<cControl*>{
             &m_panel->getUserList(), m_panel->getUserList().getUpButton(), m_panel->getUserList().getDownButton(),
             &m_panel->getOkButton(), &m_panel->getExitButton(), &m_panel->getDeleteButton()})
        EXPECT_TRUE(qvtest::inside(*part, *m_panel));
    EXPECT_THROW(cSelectUser second(m_world.root()), String);
    clearErrorTrace();
}

TEST_F(SelectUserTest, TheTypedNameDecidesLabelAndDelete) {
    players({u"Ann"});
    openPanel();
    struct Case {
        const char* name;
        std::u16string typed;
        const char16_t* label;
        bool okEnabled;
        bool deleteShown;
    };
    const std::vector<Case> cases = {
        {"empty", u"", u"Select", false, false},
        {"a listed name", u"Ann", u"Select", true, true},
        {"another letter case is a new name", u"ann", u"New", true, false},
        {"a longer name", u"Anna", u"New", true, false},
        {"back to the listed name", u"Anna\b", u"Select", true, true},
        {"emptied", u"A\b", u"Select", false, false},
        {"spaces alone", u"   ", u"Select", false, false},
        {"a listed name between spaces", u" Ann  ", u"Select", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_panel->getNameEdit().setText(WString());
        m_world.type(c.typed);
        EXPECT_EQ(okLabel(), c.label);
        EXPECT_TRUE(m_panel->getOkButton().isVisible());
        EXPECT_EQ(m_panel->getOkButton().isEnabled(), c.okEnabled);
        EXPECT_EQ(m_panel->getDeleteButton().isVisible(), c.deleteShown);
    }
}

TEST_F(SelectUserTest, ClickingARowPicksThatPlayer) {
    players({u"Bob", u"Ann"});
    openPanel();
    m_world.type(u"Zed");
    ASSERT_EQ(m_panel->getUserList().getRowCount(), 2u);
    m_world.click(*m_panel->getUserList().getRows()[1]);
    EXPECT_EQ(m_panel->getNameEdit().getText(), u"Bob");
    EXPECT_TRUE(m_panel->getDeleteButton().isVisible());
    EXPECT_TRUE(m_panel->getDeleteButton().isEnabled());
    EXPECT_TRUE(m_panel->getOkButton().isEnabled());
    EXPECT_EQ(okLabel(), u"Select");

    // OK switches to the listed player without a new entry.
    m_world.click(m_panel->getOkButton());
    EXPECT_FALSE(m_panel->isVisible());
    EXPECT_EQ(cPanelWorld::modes(), std::vector<int>{0});
    ASSERT_NE(cProfile::getInstance(), nullptr);
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Bob");
    EXPECT_EQ(cProfile::getInstance()->getProfiles().size(), 2u);
    EXPECT_NE(profileList().find(u"NextID=\"3\" CurrentUser=\"Bob\""), std::u16string::npos);
}

TEST_F(SelectUserTest, EnterWithANewNameAddsThePlayer) {
    players({u"Bob", u"Ann"});
    openPanel();
    m_world.key(platform::dik::Return);  // no name: nothing
    EXPECT_TRUE(m_panel->isVisible());
    m_world.type(u"   ");  // spaces alone: nothing
    m_world.key(platform::dik::Return);
    EXPECT_TRUE(m_panel->isVisible());
    EXPECT_EQ(cProfile::getInstance()->getProfiles().size(), 2u);
    m_world.type(u"\b\b\bann ");
    m_world.key(platform::dik::Return);
    EXPECT_FALSE(m_panel->isVisible());
    ASSERT_NE(cProfile::getInstance(), nullptr);
    EXPECT_EQ(cProfile::getInstance()->getName(), u"ann");
    EXPECT_EQ(cProfile::getInstance()->getProfileID(), "00000003");
    const std::u16string list = profileList();
    EXPECT_NE(list.find(u"NextID=\"4\" CurrentUser=\"ann\""), std::u16string::npos);
    EXPECT_NE(list.find(u"<Profile Name=\"Ann\" ID=\"2\" />"), std::u16string::npos);
    // The previous player's file was written before the switch.
    EXPECT_TRUE(m_world.commonExists("profiles/00000002.xml"));
}

TEST_F(SelectUserTest, DeletingOneOfTwoLeavesTheOtherCurrent) {
    players({u"Bob", u"Ann"});
    openPanel();
    m_world.type(u"Ann");
    askDelete();
    EXPECT_NE(question()->getQuestion()->getText().find(u"\nAnn\n"), WString::npos);
    m_world.key(platform::dik::Return);  // yes
    settle();

    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(m_panel->isVisible());
    EXPECT_EQ(rows(), std::vector<WString>{u"Bob"});
    EXPECT_TRUE(m_panel->getNameEdit().getText().empty());
    EXPECT_FALSE(m_panel->getDeleteButton().isVisible());
    EXPECT_FALSE(m_panel->getExitButton().isVisible());
    ASSERT_NE(cProfile::getInstance(), nullptr);
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Bob");
    EXPECT_EQ(cProfile::getCurrentUser(), u"Bob");
    EXPECT_EQ(profileList().find(u"Ann"), std::u16string::npos);
    EXPECT_FALSE(m_world.commonExists("profiles/00000002.xml"));

    // Exit is gone: Escape does nothing; OK chooses the player to go on with.
    m_world.key(platform::dik::Escape);
    EXPECT_TRUE(m_panel->isVisible());
    EXPECT_TRUE(cPanelWorld::modes().empty());
    m_world.click(*m_panel->getUserList().getRows()[0]);
    m_world.click(m_panel->getOkButton());
    EXPECT_EQ(cPanelWorld::modes(), std::vector<int>{0});
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Bob");
}

// On a full disk the list without the player cannot be written: the
// deletion is refused on the panel, which stays and goes on, and nothing of
// the player changes, in the list or on disk.
TEST_F(SelectUserTest, ADeletionOnAFullDiskKeepsThePlayer) {
    players({u"Ann", u"Bob"});
    openPanel();
    const std::u16string list = profileList();
    ASSERT_TRUE(m_world.commonExists("profiles/00000001.xml"));
    m_world.type(u"Ann");
    askDelete();
    auto full = std::make_unique<platform::cFaultyFileSystem>();
    full->failCreates(ENOSPC);
    platform::setFileSystem(std::move(full));
    // The disk comes back whatever happens on the way.
    struct sDiskBack {
        ~sDiskBack() { platform::setFileSystem(nullptr); }
    } back;
    m_world.key(platform::dik::Return);  // yes
    settle();
    platform::setFileSystem(nullptr);
    clearErrorTrace();

    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(m_panel->isVisible());
    EXPECT_EQ(rows(), (std::vector<WString>{u"Ann", u"Bob"}));
    EXPECT_TRUE(m_panel->getExitButton().isVisible()) << "nothing changed: the player may leave the panel";
    EXPECT_EQ(profileList(), list);
    EXPECT_TRUE(m_world.commonExists("profiles/00000001.xml"));
    ASSERT_NE(cProfile::getInstance(), nullptr);
    EXPECT_EQ(cProfile::getInstance()->getProfiles().count(u"Ann"), 1u);
}

TEST_F(SelectUserTest, DeletingTheLastPlayerClosesTheStore) {
    players({u"Ann"});
    openPanel();
    m_world.click(*m_panel->getUserList().getRows()[0]);
    askDelete();
    m_world.click(*question()->getYesButton());
    settle();

    EXPECT_EQ(cProfile::getInstance(), nullptr);
    EXPECT_FALSE(cProfile::isExist());
    EXPECT_FALSE(m_world.commonExists("profiles/profiles.xml"));
    EXPECT_EQ(m_panel->getUserList().getRowCount(), 0u);
    m_world.key(platform::dik::Escape);
    EXPECT_TRUE(m_panel->isVisible());

    // Only a new player leads on.
    m_world.type(u"Dan");
    EXPECT_EQ(okLabel(), u"New");
    m_world.click(m_panel->getOkButton());
    ASSERT_NE(cProfile::getInstance(), nullptr);
    EXPECT_EQ(cProfile::getCurrentUser(), u"Dan");
    EXPECT_EQ(cPanelWorld::modes(), std::vector<int>{0});
}

TEST_F(SelectUserTest, EscapeOnTheQuestionKeepsThePlayer) {
    players({u"Bob", u"Ann"});
    openPanel();
    m_world.type(u"Bob");
    askDelete();
    m_world.key(platform::dik::Escape);  // no
    settle();

    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(m_panel->isVisible());
    EXPECT_EQ(rows(), (std::vector<WString>{u"Ann", u"Bob"}));
    EXPECT_TRUE(m_panel->getNameEdit().getText().empty());
    EXPECT_TRUE(m_panel->getExitButton().isVisible());
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Ann");

    // Escape now leaves without touching the store.
    m_world.key(platform::dik::Escape);
    EXPECT_FALSE(m_panel->isVisible());
    EXPECT_EQ(cPanelWorld::modes(), std::vector<int>{0});
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Ann");
}

namespace {

cMainScreen* g_page = nullptr;

// The menu's switch as far as the panel needs it: mode 0 brings the page.
void showPage(Int _mode) {
    cPanelWorld::modes().push_back(_mode);
    if (_mode == 0 && g_page) g_page->startShowing();
}

}  // namespace

// Select lies over the page's Exit button: the second press of a double
// click on Select belongs to the panel that closed with the first, not to
// the page that came back under the cursor.
TEST_F(SelectUserTest, ADoubleClickOnSelectDoesNotReachThePageBelow) {
    players({u"Ann"});
    g_page = new cMainScreen(m_world.root());
    setMenuSwitch(showPage);
    openPanel();
    m_world.click(*m_panel->getUserList().getRows()[0]);
    const cControl& ok = m_panel->getOkButton();
    ASSERT_TRUE(g_page->getExitButton().isPointInside(ok.getPosition()));

    m_world.click(ok);
    m_world.press();
    m_world.release();
    EXPECT_FALSE(m_panel->isVisible());
    EXPECT_EQ(cPanelWorld::modes(), std::vector<int>{0});
    EXPECT_TRUE(g_page->isVisible());
    EXPECT_TRUE(g_page->isEnabled());

    // Past a double click's time the page's buttons answer again.
    m_world.frames(static_cast<int>(cMainScreen::kPressGuardSeconds / 0.05f) + 1);
    m_world.press();
    m_world.release();
    EXPECT_FALSE(g_page->isVisible());

    // A click elsewhere right after the page came is a click of its own.
    m_panel->startShowing();
    settle();
    m_world.click(*m_panel->getUserList().getRows()[0]);
    m_world.click(ok);
    ASSERT_TRUE(g_page->isVisible());
    m_world.click(g_page->getOptionsButton());
    EXPECT_FALSE(g_page->isVisible());

    // Brought back by Enter, the page answers the first click where the
    // pointer rests: a key is no double click.
    m_panel->startShowing();
    settle();
    m_world.click(*m_panel->getUserList().getRows()[0]);
    m_world.moveTo(ok.getPosition().x, ok.getPosition().y);
    m_world.key(platform::dik::Return);
    ASSERT_TRUE(g_page->isVisible());
    m_world.press();
    m_world.release();
    EXPECT_FALSE(g_page->isVisible()) << "the first click after Enter was ignored";
    setMenuSwitch(nullptr);
    g_page = nullptr;
}

namespace {

// The delete question's lines as the panel shows them.
std::vector<WString> questionLines(cYesNoPanel& _question) {
    std::vector<WString> lines;
    for (cTextLine* line : _question.getQuestion()->getLines()) lines.push_back(line->getText());
    return lines;
}

}  // namespace

// The delete question names the player it deletes, on a line of its own:
// a short name and the longest a player can type (the name field's widest
// letter until it refuses one more) stand whole and within the question's
// width; a longer name (from a player list written elsewhere) is cut with
// "..." to that width, and Yes still deletes that player.
TEST_F(SelectUserTest, TheDeleteQuestionNamesThePlayer) {
    players({u"Bob", u"Ann"});
    openPanel();
    m_world.type(std::u16string(400, u'W'));
    const WString longest = m_panel->getNameEdit().getText();
    EXPECT_GT(longest.size(), 10u);
    EXPECT_LT(longest.size(), 400u);
    m_world.type(std::u16string(400, u'\b'));
    const WString tooLong(200, u'W');
    players({longest.c_str(), tooLong.c_str()});
    m_panel->startShowing();
    settle();
    const struct {
        WString name, shown;
    } cases[] = {{u"Ann", u"Ann"}, {longest, longest}, {tooLong, WString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.narrow());
        cTextButton* row = nullptr;
        for (UInt i = 0; i < m_panel->getUserList().getRowCount(); ++i)
            if (m_panel->getUserList().getRowText(i) == c.name) row = m_panel->getUserList().getRows()[i];
        ASSERT_NE(row, nullptr);
        if (!row->isVisible()) m_panel->getUserList().setFirstLine(static_cast<UInt>(row->getUserValue()));
        m_world.click(*row);
        ASSERT_EQ(m_panel->getNameEdit().getText(), c.name);
        askDelete();
        const std::vector<WString> lines = questionLines(*question());
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], u"Delete the player");
        EXPECT_EQ(lines[2], u"and all of their progress?");
        if (c.shown.empty()) {
            EXPECT_EQ(lines[1].substr(lines[1].size() - 3), u"...");
            EXPECT_EQ(c.name.substr(0, lines[1].size() - 3), lines[1].substr(0, lines[1].size() - 3));
        } else {
            EXPECT_EQ(lines[1], c.shown);
        }
        for (cTextLine* line : question()->getQuestion()->getLines())
            EXPECT_LE(line->getWidth(), question()->getQuestion()->getSize().x);
        if (!c.shown.empty()) {
            m_world.key(platform::dik::Escape);  // no
            settle();
            continue;
        }
        m_world.click(*question()->getYesButton());
        settle();
        EXPECT_EQ(rows(), (std::vector<WString>{u"Ann", u"Bob", longest}));
    }
}
