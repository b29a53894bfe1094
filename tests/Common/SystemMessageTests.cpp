/*
 * Puts the system message on the menu fixture and checks how its layout builds it, what a click on
 * OK does and that keys leave it alone. Each test gets a message already shown, enabled and wired
 * to onOk. Clicks travel through the fixture's mouse into the callback, which leaves its trace in
 * g_okCalls and in the bool behind m_okData. A closed message stays a valid view until
 * cScavenger::freeAll runs, so the checks on its state must come before that call.
 */
#include <gtest/gtest.h>

#include "Common/SystemMessage.h"
#include "Ui/TextButton.h"
#include "platform/input/DikCodes.h"
#include "tests/MainMenu/MenuFixture.h"

using namespace Engine;
using namespace menutest;

namespace {

int g_okCalls = 0;
void onOk(void* data) {
    ++g_okCalls;
    *static_cast<bool*>(data) = true;
}

class SystemMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is shared by the whole file, so a click counted in one test would otherwise
        // show up in the next.
        g_okCalls = 0;
        m_fixture.writeLayouts();
        writeMedia(m_fixture);
        m_fixture.start();
        // The creator's order: construct, show and enable, then the callback.
        m_message = new cSystemMessage(nullptr);
        m_message->show();
        m_message->enable();
        m_message->m_okCallback = onOk;
        m_message->m_okData = &m_called;
    }
    void TearDown() override {
        // The OK test has already let the scavenger free the message, and deleting it again would
        // be a double delete.
        if (cView::isValid(m_message)) delete m_message;
        m_fixture.stop();
    }

    MenuFixture m_fixture;
    cSystemMessage* m_message = nullptr;
    bool m_called = false;
};

TEST_F(SystemMessageTest, TheLayoutBuildsTheMessageAndItsOkButton) {
    EXPECT_EQ(m_message->getBackViews().size(), 1u);
    ASSERT_NE(m_message->getOkButton(), nullptr);
    // Enabled by the message even though its element lacks Enable.
    EXPECT_TRUE(m_message->getOkButton()->isEnabled());
    EXPECT_TRUE(m_message->getOkButton()->isVisible());
    EXPECT_EQ(m_message->getOkButton()->getPosition(), Vector2(400, 350));
}

TEST_F(SystemMessageTest, OkRunsTheCallbackOnceAndTheMessageGoesAtTheEndOfTheFrame) {
    m_fixture.mouse().moveTo(400, 350);
    // Two clicks in one frame: the second finds the message closed.
    m_fixture.mouse().devices().mouseButton(0, true);
    m_fixture.mouse().devices().mouseButton(0, false);
    m_fixture.mouse().devices().mouseButton(0, true);
    m_fixture.mouse().devices().mouseButton(0, false);
    m_fixture.mouse().inputFrame();
    EXPECT_EQ(g_okCalls, 1);
    EXPECT_TRUE(m_called);
    EXPECT_TRUE(cView::isValid(m_message));
    EXPECT_TRUE(m_message->isClosed());
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(m_message));
}

TEST_F(SystemMessageTest, KeysDoNothing) {
    for (std::uint8_t key : {platform::dik::Return, platform::dik::Escape, platform::dik::Space}) m_fixture.key(key);
    m_fixture.frame();
    EXPECT_EQ(g_okCalls, 0);
    EXPECT_TRUE(cView::isValid(m_message));
    EXPECT_FALSE(m_message->isClosed());
}

}  // namespace
