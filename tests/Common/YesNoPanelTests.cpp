/*
 * Drives the yes/no question with keys, clicks and process passes, and checks what it answers,
 * when it answers and when it is gone. ask builds a panel from the XML in resources and starts its
 * drop-in; frames moves time on, while key and the mouse send input. The callbacks write into
 * answers, which the tests compare with what they expect. An answered panel first plays its leave
 * and then waits, hidden but valid, until endFrame frees it, so a test that wants it gone needs
 * both steps in that order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/YesNoPanel.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "platform/input/DikCodes.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"
#include "support/WidgetFixtures.h"
#include "system/ErrorTrace.h"

using namespace Engine;
namespace dik = platform::dik;

namespace {

const std::string kText = std::string("Visible='1' Enable='1' ") + qvtest::kFontAttributes;

// Panel at (400, 300); yes button at (310, 380), no button at (490, 380).
std::string layout(
    const std::string& style = "<StyleCommon Visible='1' Enable='1' position='400 300' size='400 300'/>") {
    // Only the style element can be replaced, which lets a test put the panel elsewhere and keep
    // the same text and buttons.
    return "<PanelYesNo>" + style + "<Text " + kText +
           " position='400 220' size='340 150' String='Sure?'/>"
           "<YesButton Visible='1' Enable='1' position='310 380' size='160 48'><Text " +
           kText +
           " String='Yes'/></YesButton>"
           "<NoButton Visible='1' Enable='1' position='490 380' size='160 48'><Text " +
           kText + " String='No'/></NoButton></PanelYesNo>";
}

// Both callbacks get this as their data pointer. The log keeps order and count, so comparing it as
// a whole also catches a second answer. userValue is written by onYes alone.
struct Answers {
    std::vector<std::string> log;
    std::intptr_t userValue = 0;
};

void onYes(cYesNoPanel* panel, void* data) {
    auto* a = static_cast<Answers*>(data);
    a->log.push_back("yes");
    a->userValue = panel->getUserValue();
}
void onNo(cYesNoPanel*, void* data) { static_cast<Answers*>(data)->log.push_back("no"); }

class YesNoPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The font and the layout must be registered before a panel is made, because its
        // constructor already loads the layout.
        qvtest::installTestFont(resources);
        resources.addXML("Common/PanelYesNo.xml", layout());
        root = std::make_unique<cView>(nullptr);
        root->show();
        root->enable();
    }
    void TearDown() override {
        root.reset();
        cScavenger::freeAll();
        clearErrorTrace();
    }

    // The creators' order: callbacks, question, drop-in.
    cYesNoPanel* ask(bool withCallbacks = true) {
        // The test does not own the returned pointer: the panel is a child of root and goes
        // through the scavenger once it has left. After endFrame the pointer may only be handed to
        // isValid.
        auto* panel = new cYesNoPanel(root.get(), String());
        if (withCallbacks) {
            panel->m_onYes = onYes;
            panel->m_yesData = &answers;
            panel->m_onNo = onNo;
            panel->m_noData = &answers;
        }
        panel->setText(u"Delete?");
        panel->startShowing();
        return panel;
    }
    void frames(int n) {
        // Each pass counts as 0.05 s. One pass leaves a new panel in its drop-in, ten (0.5 s) are
        // enough to end it, and a leave is over after two (0.1 s), so frames(3) has one to spare.
        for (int i = 0; i < n; ++i) UI::runProcessPass();
    }
    // The end of a frame: discarded views go.
    void endFrame() { cScavenger::freeAll(); }
    void key(std::uint8_t code, bool pressed) {
        // The event is handled in the input frame alone. No process pass runs, so a key does not
        // move the panel's animation on.
        mouse.devices().key(code, pressed);
        mouse.inputFrame();
    }

    qvtest::XmlResources resources;
    qvtest::ManualTimer timer{0.05f};
    qvtest::MouseHarness mouse;
    std::unique_ptr<cView> root;
    Answers answers;
};

}  // namespace

TEST_F(YesNoPanelTest, KeysAnswerOnReleaseOnly) {
    struct Case {
        std::uint8_t key;
        const char* answer;
    };
    for (const Case& c : {Case{dik::Return, "yes"}, Case{dik::Space, "yes"}, Case{dik::Escape, "no"}}) {
        SCOPED_TRACE(c.answer);
        answers.log.clear();
        cYesNoPanel* panel = ask();
        frames(10);
        key(c.key, true);
        EXPECT_TRUE(answers.log.empty());
        EXPECT_FALSE(panel->isAnswered());
        key(c.key, false);
        EXPECT_EQ(answers.log, std::vector<std::string>({c.answer}));
        EXPECT_TRUE(panel->isHiding());
        frames(3);
        endFrame();
        EXPECT_FALSE(cView::isValid(panel));
    }
    // Other keys do nothing.
    cYesNoPanel* panel = ask();
    // These are releases, since a press would not answer for any key and would prove nothing.
    key(dik::A, false);
    key(dik::Tab, false);
    EXPECT_FALSE(panel->isAnswered());
}

TEST_F(YesNoPanelTest, AKeyAnswersDuringTheDropInWhileTheMouseDoesNot) {
    cYesNoPanel* panel = ask();
    frames(1);
    ASSERT_FALSE(panel->isIdle());
    // The panel is still moving, so the button's present position is read instead of the layout's
    // (310, 380). A click that missed it would let the test succeed for the wrong reason.
    const Vector2 yes = panel->getYesButton()->getPosition();
    mouse.moveTo(yes.x, yes.y);
    mouse.click();
    EXPECT_TRUE(answers.log.empty());
    key(dik::Escape, false);
    EXPECT_EQ(answers.log, std::vector<std::string>({"no"}));
    EXPECT_TRUE(panel->isHiding());
}

TEST_F(YesNoPanelTest, TheButtonsAnswerOnceTheDropInHasEnded) {
    for (const char* which : {"yes", "no"}) {
        SCOPED_TRACE(which);
        answers.log.clear();
        cYesNoPanel* panel = ask();
        panel->setUserValue(7);
        frames(10);
        ASSERT_TRUE(panel->isIdle());
        mouse.moveTo(std::string(which) == "yes" ? 310 : 490, 380);
        mouse.click();
        EXPECT_EQ(answers.log, std::vector<std::string>({which}));
        if (std::string(which) == "yes") {
            EXPECT_EQ(answers.userValue, 7);
        }
        // The pointer is moved off the controls so that the next round's panel does not drop in
        // beneath it.
        mouse.moveTo(-100, -100);
        frames(3);
        endFrame();
    }
}

TEST_F(YesNoPanelTest, OnlyTheFirstAnswerCounts) {
    cYesNoPanel* panel = ask();
    frames(10);
    key(dik::Return, false);
    // Still leaving: its keys are bound until the leave has ended.
    frames(1);
    ASSERT_TRUE(cView::isValid(panel));
    ASSERT_TRUE(panel->isHiding());
    // Kept for comparison, because a later answer that started the leave again would change the
    // progress without adding to the log.
    const Float progress = panel->getProgress();
    key(dik::Escape, false);
    key(dik::Return, false);
    EXPECT_EQ(answers.log, std::vector<std::string>({"yes"}));
    EXPECT_EQ(panel->getProgress(), progress);
    frames(2);
    endFrame();
    EXPECT_FALSE(cView::isValid(panel));
}

TEST_F(YesNoPanelTest, ThePanelIsGoneAfterItsLeaveAndItsKeysWithIt) {
    cYesNoPanel* panel = ask();
    frames(10);
    key(dik::Space, false);
    // Only 0.05 s of the leave has passed here, so the end of the frame must not free the panel
    // yet.
    frames(1);
    endFrame();
    EXPECT_TRUE(cView::isValid(panel));
    frames(1);  // 0.1 s after the answer
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(cView::isValid(panel));
    endFrame();
    EXPECT_FALSE(cView::isValid(panel));
    EXPECT_TRUE(root->getChildren().empty());
    // A key binding left behind by the freed panel would add a second entry to the log.
    key(dik::Return, false);
    EXPECT_EQ(answers.log, std::vector<std::string>({"yes"}));
}

TEST_F(YesNoPanelTest, UnsetCallbacksAreSkipped) {
    cYesNoPanel* panel = ask(false);
    // Sent without any pass, so the panel has to turn from its drop-in to its leave with no
    // callback to run.
    key(dik::Return, false);
    EXPECT_TRUE(panel->isHiding());
    frames(3);
    endFrame();
    EXPECT_FALSE(cView::isValid(panel));
}

TEST_F(YesNoPanelTest, LayoutIsReadFromTheDefaultOrTheGivenFile) {
    resources.addXML("Map/Question.xml",
                     layout("<StyleCommon Visible='1' Enable='1' position='100 100' size='200 100'/>"));
    cYesNoPanel* standard = ask();
    EXPECT_EQ(resources.requests("Common/PanelYesNo.xml"), 1);
    // The home position is compared because ask has already started the drop-in, and the current
    // position is on its way there.
    EXPECT_EQ(standard->getHomePosition(), Vector2(400, 300));
    EXPECT_TRUE(standard->getYesButton()->isVisible());
    EXPECT_EQ(standard->getQuestion()->getText(), u"Delete?");

    auto* other = new cYesNoPanel(root.get(), "Map/Question.xml");
    EXPECT_EQ(resources.requests("Map/Question.xml"), 1);
    EXPECT_EQ(other->getHomePosition(), Vector2(100, 100));
    // startShowing is not called for this panel, so being visible and enabled comes from its
    // layout's attributes.
    EXPECT_TRUE(other->isVisible());
    EXPECT_TRUE(other->isEnabled());
}

TEST_F(YesNoPanelTest, MissingPartsOfTheLayout) {
    // Without its buttons and text the panel still answers by keys.
    resources.addXML("bare.xml", "<PanelYesNo><StyleCommon Visible='1' Enable='1'/></PanelYesNo>");
    auto* bare = new cYesNoPanel(root.get(), "bare.xml");
    bare->m_onNo = onNo;
    bare->m_noData = &answers;
    // The getters still return buttons when the layout has no elements for them, so they can be
    // asked for their state without a null check.
    EXPECT_FALSE(bare->getYesButton()->isVisible());
    EXPECT_FALSE(bare->getNoButton()->isEnabled());
    key(dik::Escape, false);
    EXPECT_EQ(answers.log, std::vector<std::string>({"no"}));

    // Without StyleCommon the panel cannot be built.
    resources.addXML("broken.xml", "<PanelYesNo><Text/></PanelYesNo>");
    // The constructor reports the failure by throwing its trace as a String. Both the loader's
    // full signature and the constructor's name are searched for, so renaming either breaks this
    // test.
    try {
        new cYesNoPanel(root.get(), "broken.xml");
        FAIL() << "no error";
    } catch (const String& trace) {
        EXPECT_NE(trace.find("void cYesNoPanel::loadXML(iXML* node)"), String::npos) << trace;
        EXPECT_NE(trace.find("cYesNoPanel::cYesNoPanel"), String::npos) << trace;
    }
}
