// The demo layout of the yes/no question, loaded from the built data folder
// with the generated pictures, fonts and sounds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/YesNoPanel.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "platform/input/DikCodes.h"
#include "support/BuiltData.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

// Sounds only need to exist.
iResourcePtr silentSound(const String& _path) {
    // The path is looked up in the mounted data, so a layout naming a missing sound throws here,
    // although the object handed back is a fake.
    if (!cFileManager::getInstance()->isExist(_path)) throw String("no sound: " + _path);
    return new qvtest::FakeSound;
}

// draw is passed as a plain function with no data argument, so the controls it is given are
// gathered in a global.
std::vector<cControl*> g_drawn;
void draw(cControl* _control) { g_drawn.push_back(_control); }

int g_no = 0;
void onNo(cYesNoPanel*, void*) { ++g_no; }

class YesNoPanelDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_data.mount()) QV_UNAVAILABLE() << "QV_DATA_DIR is set by the test runner";
        cResourceManager::setCreator(RESOURCE_SOUND, silentSound);
        m_mouse = std::make_unique<qvtest::MouseHarness>();
        m_root = std::make_unique<cView>(nullptr);
        m_root->show();
        m_root->enable();
        m_started = true;
    }

    void TearDown() override {
        // TearDown runs even when SetUp gave up early. m_started is set as SetUp's last step, so
        // without it there is nothing to undo.
        if (!m_started) return;
        // Views go first, the discarded ones included, while the mouse harness and the mounted
        // data still exist.
        m_root.reset();
        cScavenger::freeAll();
        m_mouse.reset();
        m_data.unmount();
        cResourceManager::setCreator(RESOURCE_SOUND, nullptr);
    }

    qvtest::BuiltData m_data;
    std::unique_ptr<qvtest::MouseHarness> m_mouse;
    std::unique_ptr<cView> m_root;
    qvtest::ManualTimer m_timer{0.05f};
    bool m_started = false;
};

// Positions are centres, so half the size to each side gives the corners, and touching edges count
// as inside. A 160 by 48 control at (310, 380) spans (230, 356) to (390, 404), which fits a 400 by
// 300 panel at (400, 300) spanning (200, 150) to (600, 450).
Bool inside(const cControl* _inner, const cControl* _outer) {
    const Vector2 a = _inner->getPosition() - _inner->getSize() * 0.5f;
    const Vector2 b = _inner->getPosition() + _inner->getSize() * 0.5f;
    const Vector2 c = _outer->getPosition() - _outer->getSize() * 0.5f;
    const Vector2 d = _outer->getPosition() + _outer->getSize() * 0.5f;
    return a.x >= c.x && a.y >= c.y && b.x <= d.x && b.y <= d.y;
}

}  // namespace

TEST_F(YesNoPanelDataTest, TheDemoQuestionShowsAndAnswers) {
    auto* panel = new cYesNoPanel(m_root.get(), String());
    panel->m_onNo = onNo;
    panel->setText(u"Delete the player?");
    panel->startShowing();
    ASSERT_NE(panel->getShowingSound(), nullptr);
    EXPECT_EQ(m_mouse->sounds().played.size(), 1u);
    // Ten passes of 0.05 s give the drop-in half a second to end. The position is compared only
    // after that, when the panel is at rest.
    for (int i = 0; i < 10; ++i) UI::runProcessPass();
    ASSERT_TRUE(panel->isIdle());

    EXPECT_EQ(panel->getPosition(), Vector2(400, 300));
    EXPECT_EQ(panel->getYesButton()->getLabel()->getText(), u"Yes");
    EXPECT_EQ(panel->getNoButton()->getLabel()->getText(), u"No");
    EXPECT_GT(panel->getQuestion()->getTextSize().x, 0.0f);
    for (cControl* part :
         {static_cast<cControl*>(panel->getYesButton()), static_cast<cControl*>(panel->getNoButton())}) {
        EXPECT_TRUE(part->isVisible());
        EXPECT_TRUE(part->isEnabled());
        EXPECT_TRUE(inside(part, panel));
    }
    g_drawn.clear();
    UI::forEachShownControl(draw);
    EXPECT_GE(g_drawn.size(), 5u);  // panel, question line, two buttons, two labels

    g_no = 0;
    // Keys answer on release, so no press is sent first.
    m_mouse->devices().key(platform::dik::Escape, false);
    m_mouse->inputFrame();
    EXPECT_EQ(g_no, 1);
}
