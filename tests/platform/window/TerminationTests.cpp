// SIGTERM, SIGINT and SIGHUP as the program installs them: one signal becomes a close
// request at the next look at the message queue, whichever window service
// is current; the handler is used once.
#include <gtest/gtest.h>

#include <signal.h>

#include "platform/window/FakeWindow.h"
#include "platform/window/Window.h"

using namespace platform;

namespace {

void restoreDefaults() {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

}  // namespace

TEST(TerminationSignals, EachBecomesOneCloseRequestAndTheHandlerIsUsedOnce) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        cFakeWindow window;
        installTerminationHandlers();
        sWindowMessage message;
        EXPECT_FALSE(window.peekMessage(message));
        ASSERT_EQ(raise(number), 0);
        ASSERT_TRUE(window.peekMessage(message));
        EXPECT_EQ(message.type, eWindowMessage::Close);
        // Asked once: nothing more comes.
        EXPECT_FALSE(window.peekMessage(message));
        // A second signal would end the program at once.
        struct sigaction now {};
        sigaction(number, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
        restoreDefaults();
    }
}

TEST(TerminationSignals, ARequestFromElsewhereIsAlsoOneCloseRequest) {
    cFakeWindow window;
    requestTermination();
    sWindowMessage message;
    ASSERT_TRUE(window.peekMessage(message));
    EXPECT_EQ(message.type, eWindowMessage::Close);
    EXPECT_FALSE(window.peekMessage(message));
}
