// The transport against a small server on 127.0.0.1: the connection test,
// answers, pushed messages, time-outs on the manual clock, connection losses,
// critical requests, the response-time statistics and the proxy settings.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "network/SockTransition.h"
#include "platform/clock/Clock.h"
#include "platform/registry/Registry.h"
#include "system/ErrorLog.h"

using namespace Engine;
using qvtest::bytes;

namespace {

// Drives a cSockTransition frame by frame against a server on loopback and checks what the
// transport reports. Callbacks below push what they hear into file-wide vectors, which the fixture
// empties before each test. Most tests first pass the connection test, then queue requests, call
// process() until the server or a vector shows the expected effect, and check the queue and the
// socket. Bytes cross in real time while request time-outs follow a manual clock, so waiting for
// the server does not age a request; only secondsPass does.
struct sAnswer {
    ULong context1;
    ULong context2;
    Int status;
    bool hadReply;
    bool replyAtEnd;
    Int value;  // an Int after the kind byte, when there is one
};
std::vector<sAnswer> g_answers;
std::vector<std::pair<int, Int>> g_messages;
std::vector<bool> g_lost;
std::vector<ULong> g_critical;

// Records one answer. A null reply leaves value at -1 and both flags false, which is how failures
// and answers without a body appear in g_answers.
void onAnswer(ULong c1, ULong c2, iArch* reply, Int status) {
    sAnswer a{c1, c2, status, reply != nullptr, false, -1};
    if (reply) {
        // The same operator that writes a value into a request reads one out of a reply, so this
        // fills value.
        if (!reply->atEnd()) *reply << a.value;
        // Asked after the read, so it is true only when the reply held nothing beyond that Int.
        a.replyAtEnd = reply->atEnd();
    }
    g_answers.push_back(a);
}

// Keeps the frame's kind and its first Int; the value stays -1 when the message is null or has no
// body.
void onMessage(Byte kind, iArch* message) {
    Int value = -1;
    if (message && !message->atEnd()) *message << value;
    g_messages.emplace_back(kind, value);
}

void onLost(Bool networkDown) { g_lost.push_back(networkDown); }

// Keeps the context rather than the pointer, because the request may be gone from the queue by the
// time a test looks.
void onCritical(cSockTransition::sRequest* request) { g_critical.push_back(request->request.m_context1); }

// The four bytes a request body carries for one Int, lowest first: 42 becomes 2A 00 00 00 and -3
// becomes FD FF FF FF.
std::string intBytes(Int v) { return bytes({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF}); }

// Joins backend, server, clock and transport for one test. The backend is declared before the
// server, so it is installed before the listener is opened and outlives it.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_answers.clear();
        g_messages.clear();
        g_lost.clear();
        g_critical.clear();
        // Ownership moves to the platform, so the raw pointer in m_clock is good only until
        // TearDown replaces the clock.
        auto clock = std::make_unique<platform::cManualClock>(50000);
        m_clock = clock.get();
        platform::setClock(std::move(clock));
        // Done before init, which takes the proxy settings from the registry; otherwise settings
        // stored by an earlier test could turn up here.
        platform::setRegistry(nullptr);
        net = std::make_unique<cSockTransition>();
        net->onMessage = onMessage;
        net->onConnectionLost = onLost;
        net->onCriticalFailure = onCritical;
        net->init("127.0.0.1", server.port());
    }
    void TearDown() override {
        // The transport goes first, while clock and backend are still installed. It must also be
        // gone before the next SetUp, since a second one cannot be constructed while one lives.
        net.reset();
        platform::setClock(nullptr);
        platform::setRegistry(nullptr);
    }

    // Frames until the condition holds; false after about four seconds of
    // real time.
    bool pump(const std::function<bool()>& done) {
        // 800 rounds of 5 ms make the four seconds. A frame runs before the condition is asked, so
        // even a condition that already holds costs one process() call.
        for (int i = 0; i < 800; ++i) {
            net->process();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Runs without sleeping, so hardly any real time passes. Tests that give bytes time to cross
    // the loopback add a sleep between two calls.
    void frames(int count) {
        for (int i = 0; i < count; ++i) net->process();
    }
    // Frames until the server holds `count` bytes on its connection
    // (accepting it first when asked).
    bool serverGets(std::size_t count) {
        // The count covers all bytes held in received(), not just new ones: a test that has read
        // one 4-byte request and not cleared the buffer asks for 8 to see the second.
        return pump([&] {
            // Zero waits matter here: transport and server share this thread, so a blocking accept
            // or read would keep process() from sending what is awaited.
            if (!server.connected() && !server.accept(0)) return false;
            return server.readAtLeast(count, 0).size() >= count;
        });
    }
    // Queues a request whose body is one Int, with context2 set to 0. The reference points at the
    // queued request and should not be used once that request has left the queue.
    cSockTransition::sRequest& request(ULong c1, Int value, bool critical = false,
                                       tAnswerCallback callback = onAnswer) {
        cSockTransition::sRequest& r = net->addRequest(c1, 0, critical, callback, false);
        // The body is written after queuing, so it has to be in place before the next process()
        // call.
        r.request << value;
        return r;
    }
    // The connection test: the first request, answered with 01 00 00.
    void passTheTest() {
        request(100, 1);
        ASSERT_TRUE(serverGets(4));
        // The length word counts the kind byte, so a frame without a body has length 1. That is
        // why the answer arrives with status 1 but no reply archive.
        server.sendFrame(0);
        ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
        ASSERT_EQ(g_answers.size(), 1u);
        EXPECT_EQ(g_answers[0].status, 1);
        EXPECT_FALSE(g_answers[0].hadReply);
        EXPECT_TRUE(net->isModeDecided());
        EXPECT_TRUE(net->getRequests().empty());
        // Leaves both buffers empty, so that callers can wait for g_answers to fill, look at index
        // 0 and count server bytes from zero.
        g_answers.clear();
        server.received().clear();
    }
    // Moves only the manual clock, 15 seconds being 15000 ms. A time-out is noticed in a later
    // process() call, so frames have to follow.
    void secondsPass(int seconds) { m_clock->advance(static_cast<std::uint32_t>(seconds) * 1000u); }

    qvtest::LoopbackBackend backend;
    qvtest::LoopbackServer server;
    platform::cManualClock* m_clock = nullptr;
    std::unique_ptr<cSockTransition> net;
};

}  // namespace

TEST_F(TransportTest, IdleTransportOnlyListensAndIsASingleton) {
    // The fixture's own transport is alive, so constructing another one throws a String.
    EXPECT_THROW(cSockTransition(), String);
    frames(5);
    EXPECT_FALSE(net->isReceivingPush());
    EXPECT_FALSE(net->getSocket().isValid());
    EXPECT_EQ(backend.sockets().created(), 1);  // the server's listener only
    EXPECT_FALSE(net->isDown());

    // Inactive until init, and again after stop.
    net->stop();
    // A request can still be queued after stop, but the frames that follow must not open a
    // connection for it.
    request(1, 1);
    frames(3);
    EXPECT_FALSE(server.accept(0));
    EXPECT_TRUE(net->isActive() == false);
}

TEST_F(TransportTest, AnswersCompleteRequestsOnOneConnection) {
    passTheTest();
    // Kept to prove later that the second request reuses this very socket.
    const auto handle = net->getSocket().getHandle();

    request(7, 7);
    ASSERT_TRUE(serverGets(4));
    EXPECT_EQ(server.received(), intBytes(7));
    // Sends 05 00 00 2A 00 00 00: length 5 for the kind and four body bytes, kind 0, then 42.
    server.sendFrame(0, intBytes(42));
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    EXPECT_EQ(g_answers[0].context1, 7u);
    EXPECT_EQ(g_answers[0].status, 1);
    EXPECT_TRUE(g_answers[0].hadReply);
    EXPECT_EQ(g_answers[0].value, 42);
    EXPECT_TRUE(g_answers[0].replyAtEnd);
    EXPECT_TRUE(net->getRequests().empty());

    // The next request goes out on the same socket.
    server.received().clear();
    request(8, 8);
    // Works only because received() was cleared; the four bytes of request 7 would otherwise
    // satisfy the count at once.
    ASSERT_TRUE(serverGets(4));
    EXPECT_EQ(server.received(), intBytes(8));
    EXPECT_EQ(net->getSocket().getHandle(), handle);
    EXPECT_EQ(server.accepted(), 1);
    EXPECT_TRUE(g_lost.empty());
}

TEST_F(TransportTest, PushedMessagesGoToTheHandlerWhileARequestWaits) {
    passTheTest();
    request(9, 9);
    ASSERT_TRUE(serverGets(4));
    // A kind other than 0 is a push: it goes to onMessage and leaves the waiting request
    // untouched, even though it came on that request's connection.
    server.sendFrame(5, intBytes(-3));
    ASSERT_TRUE(pump([] { return !g_messages.empty(); }));
    EXPECT_EQ(g_messages[0], std::make_pair(5, -3));
    EXPECT_TRUE(g_answers.empty());
    ASSERT_EQ(net->getRequests().size(), 1u);

    // The answer still reaches the request.
    server.sendFrame(0, intBytes(11));
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    EXPECT_EQ(g_answers[0].value, 11);
    EXPECT_TRUE(net->getRequests().empty());

    // A push while nothing is asked, also without a handler: it is dropped
    // and leaves the listening archive empty.
    server.sendFrame(6, intBytes(1));
    ASSERT_TRUE(pump([] { return g_messages.size() == 2; }));
    EXPECT_EQ(g_messages[1], std::make_pair(6, 1));
    net->onMessage = nullptr;
    server.sendFrame(6, intBytes(2));
    // With no handler there is nothing to wait for, so the test runs frames, lets 20 ms pass for
    // the bytes to arrive, and runs frames again.
    frames(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    frames(20);
    EXPECT_FALSE(net->isReceivingPush());
    EXPECT_FALSE(net->getListenArch().isFrameUnderWay());
}

// An answer frame (kind 0) that arrives while nothing is asked is not kept
// for the next request: that one waits for its own answer.
TEST_F(TransportTest, AnAnswerNobodyAskedForIsDropped) {
    passTheTest();
    server.sendFrame(0, intBytes(5));
    // The transport has to read and drop this frame now, before a request is queued; the sleep
    // gives it time to arrive.
    frames(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    frames(10);
    EXPECT_FALSE(net->getListenArch().isFrameUnderWay());
    request(3, 3);
    ASSERT_TRUE(serverGets(4));
    // If the 5 had been kept, request 3 would complete during these frames. Only the 6 sent
    // afterwards may answer it.
    frames(20);
    EXPECT_TRUE(g_answers.empty());
    server.sendFrame(0, intBytes(6));
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    EXPECT_EQ(g_answers[0].value, 6);
}

TEST_F(TransportTest, NoAnswerInFifteenSecondsFailsTheHeadAndTheNextReconnects) {
    passTheTest();
    request(4, 4);
    request(5, 5);
    ASSERT_TRUE(serverGets(4));
    // 14 seconds is still inside the limit, and the one second added below reaches exactly 15, so
    // the two steps pin the boundary.
    secondsPass(14);
    frames(3);
    EXPECT_TRUE(g_answers.empty());
    secondsPass(1);
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    EXPECT_EQ(g_answers[0].context1, 4u);
    EXPECT_EQ(g_answers[0].status, -1);
    EXPECT_FALSE(g_answers[0].hadReply);
    // The time-out closes the connection, so a late answer to request 4 cannot be taken for the
    // answer to request 5.
    EXPECT_TRUE(server.peerClosed());
    ASSERT_EQ(net->getRequests().size(), 1u);

    // The second request opens a new connection.
    ASSERT_TRUE(pump([&] { return server.accept(0); }));
    // The new connection was accepted explicitly above, because serverGets accepts only while the
    // server holds no connection. The bytes checked next show that request 5 had not gone out on
    // the old one.
    ASSERT_TRUE(serverGets(4));
    EXPECT_EQ(server.received(), intBytes(5));
    EXPECT_EQ(server.accepted(), 2);
    EXPECT_TRUE(g_lost.empty());
}

TEST_F(TransportTest, ACriticalTimeOutTakesTheQueueWithIt) {
    passTheTest();
    request(20, 20, true);
    request(21, 21);
    request(22, 22);
    ASSERT_TRUE(serverGets(4));
    // Only the critical head hears -1. Requests 21 and 22 leave the queue without a callback, and
    // the frames at the end check that none comes later.
    secondsPass(15);
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    ASSERT_EQ(g_answers.size(), 1u);
    EXPECT_EQ(g_answers[0].context1, 20u);
    EXPECT_EQ(g_answers[0].status, -1);
    EXPECT_EQ(g_critical, std::vector<ULong>{20});
    EXPECT_TRUE(net->getRequests().empty());
    frames(5);
    EXPECT_EQ(g_answers.size(), 1u);
}

TEST_F(TransportTest, AnAnswerWithoutCallbackCompletesItsRequest) {
    passTheTest();
    request(30, 30, false, nullptr);
    request(31, 31);
    ASSERT_TRUE(serverGets(4));
    server.sendFrame(0);
    // Eight bytes in total, so the second request went out. That needs the first to have left the
    // queue although it had nobody to tell.
    ASSERT_TRUE(serverGets(8));
    EXPECT_EQ(server.received(), intBytes(30) + intBytes(31));
    EXPECT_EQ(net->getRequests().size(), 1u);
    EXPECT_EQ(server.accepted(), 1);
}

TEST_F(TransportTest, TheServerClosingWhileIdleClosesTheSocket) {
    passTheTest();
    server.closePeer();
    // An orderly close with nothing queued just drops the socket: no answer is made up and
    // onConnectionLost stays silent.
    ASSERT_TRUE(pump([&] { return !net->getSocket().isValid(); }));
    EXPECT_TRUE(g_answers.empty());
    EXPECT_TRUE(g_lost.empty());
    // The next request connects again.
    request(40, 40);
    // closePeer gave up the server's end, so serverGets accepts the new connection itself.
    ASSERT_TRUE(serverGets(4));
    EXPECT_EQ(server.accepted(), 2);
}

// The server closes while the request waits for its answer: the request
// hears -1, stays at the head and really goes out again on a new
// connection.
TEST_F(TransportTest, AHeadThatLostItsConnectionIsSentAgain) {
    passTheTest();
    request(50, 50);
    ASSERT_TRUE(serverGets(4));
    server.closePeer();
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    EXPECT_EQ(g_answers[0].status, -1);
    EXPECT_EQ(g_answers[0].context1, 50u);
    ASSERT_EQ(net->getRequests().size(), 1u);
    // Without this the wait for the second answer would end at once on the -1 already recorded.
    g_answers.clear();

    ASSERT_TRUE(serverGets(4));
    EXPECT_EQ(server.received(), intBytes(50));
    EXPECT_EQ(server.accepted(), 2);
    server.sendFrame(0, intBytes(1));
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    EXPECT_EQ(g_answers[0].status, 1);
    EXPECT_TRUE(net->getRequests().empty());
}

TEST_F(TransportTest, AResetConnectionDropsTheQueueAndTellsTheOwner) {
    passTheTest();
    request(60, 60);
    request(61, 61);
    ASSERT_TRUE(serverGets(4));
    // A reset, unlike the orderly close, is treated as a lost network: the queue is emptied
    // without answers and onConnectionLost is called once with true.
    server.closePeer(true);
    ASSERT_TRUE(pump([] { return !g_lost.empty(); }));
    EXPECT_EQ(g_lost, std::vector<bool>{true});
    EXPECT_TRUE(g_answers.empty());
    EXPECT_TRUE(net->getRequests().empty());
    EXPECT_FALSE(net->getSocket().isValid());
}

TEST_F(TransportTest, AnUrgentRequestGoesOutWhileTheHeadWaits) {
    passTheTest();
    request(70, 70);
    ASSERT_TRUE(serverGets(4));
    cSockTransition::sRequest& urgent = net->addUrgentRequest(71, 0, false, onAnswer, false);
    Int value = 71;
    urgent.request << value;
    // Both bodies arrive on one connection, 70 first and 71 behind it, though neither has been
    // answered.
    ASSERT_TRUE(serverGets(8));
    EXPECT_EQ(server.received(), intBytes(70) + intBytes(71));
    EXPECT_EQ(server.accepted(), 1);
    // The urgent request sits ahead of 70 in the queue, even though 70 was sent first and still
    // waits.
    EXPECT_EQ(net->getRequests().front().request.m_context1, 71u);
}

TEST_F(TransportTest, AFailedConnectionTestReportsFailure) {
    // Nobody listens: the test request cannot be sent.
    qvtest::RefusingPort refusing;
    // Points the transport at the refusing port instead of the fixture's server; nothing has been
    // sent yet, so the next request is the connection test.
    net->init("127.0.0.1", refusing.port());
    request(80, 80);
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    EXPECT_EQ(g_answers[0].status, -1);
    // A failed test settles the mode as well, so the test is not repeated for the next attempt.
    EXPECT_TRUE(net->isModeDecided());
    // It stays at the head and is served again as a direct request, which
    // ends by its time-out.
    ASSERT_EQ(net->getRequests().size(), 1u);
    // These frames let the head start over before the clock jumps, since its time-out is measured
    // on that clock.
    frames(3);
    secondsPass(15);
    ASSERT_TRUE(pump([] { return g_answers.size() == 2; }));
    EXPECT_EQ(g_answers[1].status, -1);
    EXPECT_TRUE(net->getRequests().empty());
}

TEST_F(TransportTest, AnUnansweredConnectionTestReportsFailure) {
    request(81, 81);
    ASSERT_TRUE(serverGets(4));
    // The connection test obeys the same 15 seconds as an ordinary request, but its request stays
    // queued, whereas a timed-out direct request is removed.
    secondsPass(15);
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    EXPECT_EQ(g_answers[0].status, -1);
    ASSERT_EQ(net->getRequests().size(), 1u);
    // Sent again on a new connection and answered there.
    ASSERT_TRUE(pump([&] { return server.accept(0); }));
    ASSERT_TRUE(serverGets(4));
    EXPECT_EQ(server.received(), intBytes(81));
    server.sendFrame(0);
    // Waits for a second entry because the -1 of the first attempt is still in the vector.
    ASSERT_TRUE(pump([] { return g_answers.size() == 2; }));
    EXPECT_EQ(g_answers[1].status, 1);
}

TEST_F(TransportTest, AConnectionTestEndedByTheServerReportsFailure) {
    request(82, 82);
    ASSERT_TRUE(serverGets(4));
    // During the connection test a reset gives the request -1 and keeps it queued; once the test
    // has passed, the same reset empties the queue without answers.
    server.closePeer(true);
    ASSERT_TRUE(pump([] { return !g_answers.empty(); }));
    EXPECT_EQ(g_answers[0].status, -1);
    EXPECT_EQ(net->getRequests().size(), 1u);
}

TEST_F(TransportTest, AHostThatIsNotDottedThrowsAndOpensNothing) {
    net->init("localhost", server.port());
    request(1, 1);
    // The host text is checked when the connection is about to be made, so init accepts it and
    // process() throws. The one socket counted next is the server's listener.
    EXPECT_THROW(net->process(), std::invalid_argument);
    EXPECT_EQ(backend.sockets().created(), 1);
}

TEST_F(TransportTest, ResponseTimeStatistics) {
    // The samples 1 to 10 add up to 55, hence the average of 5.5 below. Were the 100 included, it
    // would be about 14.1.
    for (int i = 1; i <= 10; ++i) net->addResponceTime(static_cast<Float>(i));
    EXPECT_EQ(net->getResponceCount(), 10);
    // The eleventh is not stored; it makes the average of the ten.
    net->addResponceTime(100.0f);
    EXPECT_EQ(net->getResponceCount(), 0);
    EXPECT_FLOAT_EQ(net->getAverageResponceTime(), 5.5f);
    EXPECT_FLOAT_EQ(net->getStatCountdown(), 5.0f);
    // No samples: the average stays.
    net->resolveAverageResponceTime();
    EXPECT_FLOAT_EQ(net->getAverageResponceTime(), 5.5f);

    // A waiting head counts with its time so far.
    passTheTest();
    // Folds in any sample left by the connection test, so that the next average starts from an
    // empty set.
    net->resolveAverageResponceTime();
    request(90, 90);
    ASSERT_TRUE(serverGets(4));
    secondsPass(3);
    net->addResponceTime(1.0f);
    // One sample of 1 second and the head that has waited 3 give (1 + 3) / 2 = 2.
    net->resolveAverageResponceTime();
    EXPECT_FLOAT_EQ(net->getAverageResponceTime(), 2.0f);
}

TEST_F(TransportTest, TheTestAnsweredWithOneByteTurnsTheProxyOff) {
    auto store = std::make_unique<platform::cMemoryRegistry>();
    store->setValue(cSockTransition::SETTINGS_KEY, "ProxyEnable", "1");
    store->setValue(cSockTransition::SETTINGS_KEY, "ProxyServer", "proxy.local:3128");
    platform::setRegistry(std::move(store));
    net->init("127.0.0.1", server.port());
    EXPECT_TRUE(net->isProxyEnabled());
    EXPECT_EQ(net->getProxyHost(), "proxy.local");
    EXPECT_EQ(net->getProxyPort(), 3128);
    // Whether a request uses the tunnel is visible as soon as it is added, so the proxy state at
    // that moment counts.
    EXPECT_TRUE(net->addRequest(1, 0, false, nullptr, false).useTunnel);
    // The probe request must go, or it would be sent as the connection test in place of the one
    // passTheTest queues.
    net->clearRequests();

    // The tunnel stays unused: the request goes straight to the server.
    passTheTest();
    EXPECT_FALSE(net->isProxyEnabled());
    EXPECT_FALSE(net->addRequest(1, 0, false, nullptr, false).useTunnel);
}

TEST_F(TransportTest, ProxySettings) {
    std::vector<String> logged;
    // The hook lambda captures nothing, so it reaches the local vector through a static pointer.
    static std::vector<String>* s_logged = nullptr;
    s_logged = &logged;
    const ErrorLogHook previousHook = setErrorLogHook([](const String& text) { s_logged->push_back(text); });

    struct sCase {
        std::string server;
        std::string enable;
        std::string host;
        Int port;
        bool enabled;
    };
    const std::string longHost(3000, 'h');
    // Only an enable value of exactly 1 turns the proxy on: 11 does not. A text without a colon
    // serves as host and as port, so 8081 gives both. Credentials before the @ are cut off, and a
    // host of 3000 characters survives whole while a 70 KiB one is not taken over.
    const sCase cases[] = {
        {"", "", "", 0, false},
        {"proxy:8080", "0", "proxy", 8080, false},
        {"proxy", "1", "proxy", 0, true},
        {"8081", "1", "8081", 8081, true},
        {"proxy:port", "11", "proxy", 0, false},
        {"user:secret@proxy:3128", "1", "proxy", 3128, true},
        {longHost + ":1", "1", longHost, 1, true},
        {std::string(70 * 1024, 'x') + ":5", "1", "", 0, true},
    };
    for (const sCase& c : cases) {
        // Cut to 40 characters because two of the rows are thousands of characters long.
        SCOPED_TRACE(c.server.substr(0, 40));
        auto store = std::make_unique<platform::cMemoryRegistry>();
        // An empty field in the table means the value is absent from the registry, not stored as
        // empty text.
        if (!c.server.empty()) store->setValue(cSockTransition::SETTINGS_KEY, "ProxyServer", c.server);
        if (!c.enable.empty()) store->setValue(cSockTransition::SETTINGS_KEY, "ProxyEnable", c.enable);
        platform::setRegistry(std::move(store));
        net->init("127.0.0.1", server.port());
        EXPECT_EQ(net->getProxyHost(), c.host);
        EXPECT_EQ(net->getProxyPort(), c.port);
        EXPECT_EQ(net->isProxyEnabled(), c.enabled);
        EXPECT_EQ(net->getProxyHost().find("secret"), String::npos);
    }
    // Put back before the vector goes out of scope, since the hook writes through a pointer to it.
    setErrorLogHook(previousHook);
    for (const String& line : logged) EXPECT_EQ(line.find("secret"), String::npos) << line;
}

TEST_F(TransportTest, StopEndsEverything) {
    passTheTest();
    request(1, 1);
    request(2, 2);
    net->stop();
    EXPECT_FALSE(net->isActive());
    EXPECT_TRUE(net->getRequests().empty());
    EXPECT_FALSE(net->getSocket().isValid());
    EXPECT_TRUE(server.peerClosed());
    // Stopping drops both requests without calling their callbacks.
    EXPECT_TRUE(g_answers.empty());
    EXPECT_EQ(backend.sockets().stillOpen(), 2);  // the server's two
}

TEST_F(TransportTest, RewindStartsARequestOver) {
    // No frame is run in this test: the flags and sockets of a request under way are set by hand,
    // then rewind has to undo them.
    cSockTransition::sRequest& r = request(1, 5);
    cSocket socket(platform::kAfInet, platform::kSockStream, 0);
    r.request.setSocket(&socket);
    r.reply.setSocket(&socket);
    r.sent = true;
    r.waiting = true;
    // Moves into the middle of the 4-byte body. After rewind the position is 0 and the size still
    // 4, so the same body can be sent again.
    r.request.seek(2);
    r.rewind();
    EXPECT_FALSE(r.request.getSocket().isValid());
    EXPECT_FALSE(r.reply.getSocket().isValid());
    EXPECT_EQ(r.request.getPos(), 0u);
    EXPECT_EQ(r.request.getSent(), 0u);
    EXPECT_EQ(r.request.getSize(), 4u);
    EXPECT_FALSE(r.sent);
    EXPECT_FALSE(r.waiting);
    socket.close();
}
