// The message queue logic every backend shares, driven through the test
// backend: quit and close requests, and raise requests from a second copy.
#include <gtest/gtest.h>

#include "platform/instance/SingleInstance.h"
#include "platform/window/FakeWindow.h"

namespace {

using platform::eWindowMessage;

// Takes messages until the queue is empty and returns their types in order. Tests also call it
// just to discard what is waiting.
std::vector<eWindowMessage> drain(platform::iWindow& w) {
    std::vector<eWindowMessage> types;
    platform::sWindowMessage m;
    while (w.peekMessage(m)) types.push_back(m.type);
    return types;
}

class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<platform::cFakeSingleInstance>();
        // The raw pointer is taken before the move hands ownership to setSingleInstance; it serves
        // until TearDown replaces the instance with null.
        m_instance = fake.get();
        platform::setSingleInstance(std::move(fake));
        ASSERT_TRUE(m_window.create({"Farm"}));
    }
    void TearDown() override { platform::setSingleInstance(nullptr); }

    platform::cFakeWindow m_window;
    platform::cFakeSingleInstance* m_instance = nullptr;
};

// Quit is taken first although the key was injected before it, and the second postQuit adds
// nothing: the drain afterwards finds the key alone.
TEST_F(WindowMessages, QuitComesAfterWaitingMessagesAndOnlyOnce) {
    m_window.injectKey(platform::vk::Escape);
    m_window.postQuit();
    m_window.postQuit();
    platform::sWindowMessage m;
    ASSERT_TRUE(m_window.peekMessage(m));
    EXPECT_EQ(m.type, eWindowMessage::Quit);
    EXPECT_EQ(drain(m_window), std::vector<eWindowMessage>{eWindowMessage::KeyDown});
}

TEST_F(WindowMessages, RequestCloseQueuesCloseBeforeNewEvents) {
    m_window.requestClose();
    m_window.injectMouseMove(3, 4);
    EXPECT_EQ(drain(m_window), (std::vector<eWindowMessage>{eWindowMessage::Close, eWindowMessage::MouseMove}));
    EXPECT_TRUE(drain(m_window).empty());  // the queue is empty: time for a frame
}

TEST_F(WindowMessages, RaiseRequestRestoresAMinimisedWindowAndRaisesIt) {
    ASSERT_EQ(m_instance->claim("quorvin_game.exe"), platform::eInstanceClaim::First);
    m_window.minimize();
    // Empties the queue, and then the call log, so that what follows comes from the raise request
    // and not from minimising.
    drain(m_window);
    m_window.clearCalls();

    platform::cFakeSingleInstance second;
    // Claiming a name that is already held returns Running and leaves the request that the first
    // window finds at its next peek.
    EXPECT_EQ(second.claim("quorvin_game.exe"), platform::eInstanceClaim::Running);

    platform::sWindowMessage m;
    ASSERT_TRUE(m_window.peekMessage(m));
    EXPECT_EQ(m.type, eWindowMessage::Raise);
    // Raise reports the window as still minimised; the Restore after it carries the new state.
    EXPECT_TRUE(m.minimized);
    EXPECT_EQ(m_window.calls(), (std::vector<std::string>{"restore", "raise"}));
    // The restore reaches the engine like any other, so it clears its flags.
    ASSERT_TRUE(m_window.peekMessage(m));
    EXPECT_EQ(m.type, eWindowMessage::Restore);
    EXPECT_FALSE(m.minimized);
    EXPECT_FALSE(m_window.peekMessage(m));
}

TEST_F(WindowMessages, RaiseRequestOfAWindowInFrontOnlyRaises) {
    ASSERT_EQ(m_instance->claim("quorvin_game.exe"), platform::eInstanceClaim::First);
    platform::cFakeSingleInstance second;
    second.claim("quorvin_game.exe");
    m_window.clearCalls();
    // The window is not minimised, so there is no restore: one message and one call.
    EXPECT_EQ(drain(m_window), std::vector<eWindowMessage>{eWindowMessage::Raise});
    EXPECT_EQ(m_window.calls(), std::vector<std::string>{"raise"});
}

}  // namespace
