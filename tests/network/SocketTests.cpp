// Sockets and IPv4 addresses: address texts (parsed only, never connected),
// the error-code table, status queries on high descriptors, a reset peer,
// and the bounded waits of sendAll and recvAll. Every connection goes to
// 127.0.0.1 on a port the test's own server holds.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "Loopback.h"
#include "network/NetAddr.h"
#include "network/Socket.h"
#include "platform/clock/Clock.h"

using namespace Engine;

// Checks address parsing and the cSocket wrapper, from plain values up to real traffic on
// loopback. The address tests work on texts and on the system's service and host lookups. The
// socket tests install a backend that counts sockets or use a connected SocketPair, provoke a
// result and then compare getLastError, which uses Windows numbers on top of POSIX calls. Waits
// take microseconds first and seconds second, so (0, 2) waits up to two seconds.
TEST(NetAddr, DottedTexts) {
    struct sCase {
        const char* text;
        bool withPort;
        bool dotted;
    };
    const sCase cases[] = {
        {"10.0.0.1:80", true, false},
        {"10.0.0.1:", false, false},
        {"10.0.0.1", false, true},
        {"10.0.0.1:70000", false, false},
        {"10.0.0.1:65535", true, false},
        {"10.0.0.1:80:90", false, false},
        {":80", false, false},
        {"", false, false},
        {"1.2.3.4", false, true},
        {"255.255.255.255", false, false},
        {"255.255.255.255:80", false, false},
        {"host.example", false, false},
        {"1.2.3.4 ", false, false},
        {"1.2.3.999", false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isDottedAddressWithPort(c.text), c.withPort);
        EXPECT_EQ(isDottedAddress(c.text), c.dotted);
    }
    EXPECT_TRUE(isAscii(""));
    EXPECT_TRUE(isAscii("plain text~"));
    // The last letter is the two bytes C3 A9, both above 7F.
    EXPECT_FALSE(isAscii("caf\xC3\xA9"));
}

TEST(NetAddr, ValuesAndByteOrder) {
    cNetAddrIn none;
    EXPECT_EQ(none.toString(), "255.255.255.255");
    EXPECT_EQ(none.getPort(), 0);
    // 16 is the size of an IPv4 socket address record, and 2 below is the IPv4 address family.
    EXPECT_EQ(none.getLength(), 16);
    EXPECT_EQ(none.record().family, 2);

    cNetAddrIn a;
    // The setter returns the stored network-order value: 80 is 0x0050, which with its bytes
    // swapped reads 0x5000, or 20480.
    EXPECT_EQ(a.setPort(80), 20480);
    EXPECT_EQ(a.getPort(), 80);
    // Same swap over four bytes: 0x0A000001 is stored as 0x0100000A, while getAddress gives the
    // host order back.
    EXPECT_EQ(a.setAddress(0x0A000001), 0x0100000Au);
    EXPECT_EQ(a.getAddress(), 0x0A000001u);
    EXPECT_EQ(a.toString(), "10.0.0.1");

    cNetAddrIn text("10.0.0.1:8080");
    EXPECT_EQ(text.getPort(), 8080);
    EXPECT_EQ(text.toString(), "10.0.0.1");
    cNetAddrIn dotted("127.0.0.1", 9);
    EXPECT_EQ(dotted.getAddress(), 0x7F000001u);
    EXPECT_EQ(dotted.getPort(), 9);

    cNetAddrIn copy = text;
    // A copy must point at its own record; a pointer copied from the source would dangle once the
    // source is gone.
    EXPECT_EQ(copy.getRecord(), static_cast<const void*>(&copy.record()));
    EXPECT_EQ(copy.toString(), "10.0.0.1");
    // length() hands out a writable reference, so the value can be spoiled here and resetLength
    // has to bring back 16.
    copy.length() = 3;
    copy.resetLength();
    EXPECT_EQ(copy.getLength(), 16);
}

TEST(NetAddr, TextConstructorsThrowTheStandardException) {
    const char* bad[] = {"10.0.0.1", "10.0.0.1:", "localhost:80", "10.0.0.1:99999"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // Caught by hand rather than with EXPECT_THROW, so that the exact message can be compared
        // as well.
        try {
            // The braces matter: with parentheses this line would declare a function named a
            // instead of building an address.
            cNetAddrIn a{String(text)};
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "0 == EDefaultAddress for cNetAddrIn");
        }
    }
    EXPECT_THROW(cNetAddrIn(String("localhost"), 80), std::invalid_argument);
    EXPECT_THROW(cNetAddrIn(String("255.255.255.255"), 80), std::invalid_argument);
}

TEST(NetAddr, HostsAndServices) {
    cNetAddrIn a;
    EXPECT_TRUE(a.setService("8080"));
    EXPECT_EQ(a.getPort(), 8080);
    EXPECT_TRUE(a.setService("", "tcp"));  // an empty number is port 0
    EXPECT_EQ(a.getPort(), 0);
    // A port unlike the ones tried next, so the check after the three failures shows that a failed
    // lookup leaves the old port in place.
    a.setPort(5);
    // Without a protocol an empty service is refused, whereas the call above with tcp accepted it
    // as port 0.
    EXPECT_FALSE(a.setService(""));
    EXPECT_FALSE(a.setService("-1"));  // not a port, and no such service
    EXPECT_FALSE(a.setService("no-such-service-here", "tcp"));
    EXPECT_EQ(a.getPort(), 5);
    // By name, from the system's services database.
    EXPECT_TRUE(a.setService("ftp", "tcp"));
    EXPECT_EQ(a.getPort(), 21);
    EXPECT_TRUE(a.setService("http"));
    EXPECT_EQ(a.getPort(), 80);

    EXPECT_TRUE(a.setHost("", 7));
    EXPECT_EQ(a.toString(), "255.255.255.255");
    EXPECT_EQ(a.getPort(), 7);
    EXPECT_TRUE(a.setHost("127.0.0.1", "8081"));
    EXPECT_EQ(a.getPort(), 8081);
    EXPECT_FALSE(a.setHost("not.dotted"));
    // The failed setHost left the previous address untouched.
    EXPECT_EQ(a.toString(), "127.0.0.1");
    EXPECT_TRUE(a.setHostAndPort("127.0.0.2:99"));
    EXPECT_EQ(a.toString(), "127.0.0.2");
    EXPECT_EQ(a.getPort(), 99);
    EXPECT_FALSE(a.setHostAndPort("127.0.0.2"));

    EXPECT_FALSE(a.setHostName("h\xC3\xB6st"));
    EXPECT_TRUE(a.setHostName("localhost", 80));
    // Only the top byte is compared, since the system's resolver decides which 127.x.x.x address
    // localhost gets.
    EXPECT_EQ(a.getAddress() >> 24, 127u);
    EXPECT_TRUE(a.setHostNameAndService("localhost:8082"));
    EXPECT_EQ(a.getPort(), 8082);
    EXPECT_FALSE(a.setHostNameAndService("localhost:"));
    EXPECT_FALSE(a.setHostNameAndService("localhost"));
}

TEST(SocketErrors, PosixCodesBecomeTheWindowsCodes) {
    struct sCase {
        int posix;
        int windows;
    };
    // Several POSIX codes share one Windows code. EAGAIN and EINPROGRESS both become 10035, so a
    // non-blocking connect under way reads as would-block, and EBADF joins ENOTSOCK at 10038.
    const sCase cases[] = {
        {0, 0},
        {EAGAIN, 10035},
        {EINPROGRESS, 10035},
        {ENETDOWN, 10050},
        {ENETRESET, 10052},
        {ECONNABORTED, 10053},
        {ECONNRESET, 10054},
        {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
        {EADDRINUSE, 10048},
        {ENOTSOCK, 10038},
        {EBADF, 10038},
        {EMFILE, 10024},
        {EINVAL, 10022},
        {EHOSTUNREACH, 10065},
        {ENETUNREACH, 10051},
        {EIO, 10107},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.posix);
        EXPECT_EQ(platform::translateSocketError(c.posix), c.windows);
    }
    // EPIPE alone depends on the second argument: a reset by default, 10058 when it is true. That
    // separates a lost peer from sending after our own shutdown.
    EXPECT_EQ(platform::translateSocketError(EPIPE), 10054);
    EXPECT_EQ(platform::translateSocketError(EPIPE, true), 10058);
}

TEST(SocketErrors, IsDownAfterTheConnectionLosses) {
    // A closed socket reports a bad handle, which is not "down".
    cSocket s;
    EXPECT_FALSE(s.isDown());
    qvtest::SocketPair pair;
    // Has to come before close: it makes the close send a reset, so the client's recv fails with
    // -1 instead of returning 0 for an orderly end.
    qvtest::setLingerZero(pair.server);
    pair.server.close();
    char buffer[8];
    // Waits up to two seconds for the reset to arrive; a pending error counts as readable.
    ASSERT_TRUE(pair.client.isReadable(0, 2));
    EXPECT_EQ(pair.client.recv(buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(pair.client.getLastError(), platform::sockerr::ConnectionReset);
    EXPECT_TRUE(pair.client.isDown());
}

// Installs the backend for tests that need no server. Tests in the SocketLoopback group create
// what they need as locals instead.
class SocketTest : public ::testing::Test {
protected:
    qvtest::LoopbackBackend backend;
};

TEST_F(SocketTest, CallsRecordTheirErrors) {
    cSocket s(platform::kAfInet, platform::kSockStream, 0);
    ASSERT_TRUE(s.isValid());
    EXPECT_EQ(s.getLastError(), 0);
    EXPECT_TRUE(s.setReuseAddress(1));
    EXPECT_NE(s.getReuseAddress(), 0);
    EXPECT_EQ(s.setSendBufferSize(8192), 0);
    EXPECT_GT(s.getSendBufferSize(), 0);
    EXPECT_EQ(s.setRecvBufferSize(8192), 0);
    EXPECT_GT(s.getRecvBufferSize(), 0);
    EXPECT_TRUE(s.setOption(platform::kIpProtoTcp, platform::kTcpNoDelay, 1));
    Int noDelay = 0;
    EXPECT_TRUE(s.getOption(platform::kIpProtoTcp, platform::kTcpNoDelay, &noDelay));
    EXPECT_EQ(noDelay, 1);
    // An option level the system does not know, to provoke the error checked next.
    EXPECT_FALSE(s.setOption(12345, 1, 1));
    EXPECT_EQ(s.getLastError(), platform::sockerr::NoProtocolOption);
    EXPECT_TRUE(s.setNonBlocking(1));
    char c = 0;
    EXPECT_EQ(s.recv(&c, 1, 0), -1);
    EXPECT_EQ(s.getLastError(), platform::sockerr::NotConnected);

    // Another address than 127.0.0.1 never leaves the test backend.
    EXPECT_FALSE(s.connect(cNetAddrIn(0x0A000001, 80)));
    EXPECT_EQ(s.getLastError(), platform::sockerr::NetworkUnreachable);
    EXPECT_EQ(backend.sockets().refused(), 1);
    // Announces the deliberate attempt; the backend otherwise expects no refusals when the test
    // ends.
    backend.expectRefusals(1);

    // A copy carries the same handle number but no share in closing it: after s is closed the copy
    // still looks valid. detach only forgets the number, so the totals stay at one created and
    // none open.
    cSocket copy = s;
    EXPECT_TRUE(s.close());
    EXPECT_FALSE(s.isValid());
    EXPECT_TRUE(copy.isValid());  // copies keep the old value
    copy.detach();
    EXPECT_FALSE(copy.isValid());
    // The first close cleared the handle, so a second one fails with NotSocket.
    EXPECT_FALSE(s.close());
    EXPECT_EQ(s.getLastError(), platform::sockerr::NotSocket);
    EXPECT_EQ(backend.sockets().created(), 1);
    EXPECT_EQ(backend.sockets().stillOpen(), 0);
}

TEST(SocketLoopback, AcceptPeerNamesAndStatus) {
    qvtest::LoopbackBackend backend;
    qvtest::LoopbackServer server;
    cSocket client(platform::kAfInet, platform::kSockStream, 0);
    client.setNonBlocking(1);
    // A non-blocking connect returns before the handshake is done, so false with WouldBlock means
    // under way, not failed.
    EXPECT_FALSE(client.connect(cNetAddrIn(String("127.0.0.1"), server.port())));
    EXPECT_EQ(client.getLastError(), platform::sockerr::WouldBlock);
    ASSERT_TRUE(server.accept());
    EXPECT_TRUE(client.isWritable(0, 2));
    EXPECT_FALSE(client.isReadable(0, 0));
    // The status is a sum of bits: 2 for writable, and 3 further down once the ping has made the
    // socket readable as well (1 + 2).
    EXPECT_EQ(client.getStatus(0, 0), 2);

    cNetAddrIn peer;
    EXPECT_TRUE(client.getPeerName(peer));
    EXPECT_EQ(peer.toString(), "127.0.0.1");
    EXPECT_EQ(peer.getPort(), server.port());

    server.send("ping");
    EXPECT_TRUE(client.isReadable(0, 2));
    EXPECT_EQ(client.getStatus(0, 0), 3);
    UInt pending = 0;
    // Asks how many bytes can be read without blocking; the four of the ping are still unread at
    // this point.
    EXPECT_TRUE(client.ioctl(static_cast<Int>(platform::kFionread), &pending));
    EXPECT_EQ(pending, 4u);
    char buffer[4];
    EXPECT_TRUE(client.recvAll(buffer, 4, 0));
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_TRUE(client.sendAll("pong", 4, 0));
    EXPECT_EQ(server.readAtLeast(4), "pong");

    // A wait that finds data at once spends no time on the clock.
    server.send("x");
    // Both values go in as the limit and come back as the time spent, so the 2 seconds must read 0
    // afterwards.
    Long us = 0;
    Long s = 2;
    EXPECT_TRUE(client.waitReadable(us, s));
    EXPECT_EQ(s, 0);
    EXPECT_LT(us, 1000000);

    // Shutting down our side: sending then fails as shut down.
    EXPECT_TRUE(client.shutdown(1));
    // Our own side was shut down, so the code is ShutDown rather than ConnectionReset.
    EXPECT_EQ(client.send("y", 1, 0), -1);
    EXPECT_EQ(client.getLastError(), platform::sockerr::ShutDown);
    client.close();
    EXPECT_EQ(backend.sockets().stillOpen(), 2);  // the server's listener and accepted one
}

TEST(SocketLoopback, AFailedConnectShowsOnItsFirstWritability) {
    qvtest::LoopbackBackend backend;
    qvtest::RefusingPort refusing;
    const UInt16 port = refusing.port();
    cSocket client(platform::kAfInet, platform::kSockStream, 0);
    client.setNonBlocking(1);
    // The result is ignored because the refusal may show here or only in a later status query.
    client.connect(cNetAddrIn(0x7F000001, port));
    bool refused = false;
    // 200 rounds of 10 ms, about two seconds at most. It stops at the first report of the refusal.
    for (int i = 0; i < 200 && !refused; ++i) {
        // The system marks a failed connect as writable, so isWritable must look at the socket's
        // error too, answer false and leave the refusal in getLastError.
        EXPECT_FALSE(client.isWritable(10000, 0));
        refused = client.getLastError() == platform::sockerr::ConnectionRefused;
    }
    EXPECT_TRUE(refused);
    client.close();
}

// A descriptor number above 64 (and above what a select set holds at 1024
// would not matter either): the status queries use poll.
TEST(SocketLoopback, HighDescriptorsStillPoll) {
    // Past 1024 where the process may open that many.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // 1100 descriptors pass 1024 and leave some spare below a limit of 1200; otherwise 200 are
    // enough to get past 64.
    const int wanted = limit.rlim_cur > 1200 ? 1100 : 200;
    std::vector<int> fillers;
    for (int i = 0; i < wanted; ++i) {
        // New descriptors take the lowest free number, so keeping these open pushes the pair's
        // handles up.
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        fillers.push_back(fd);
    }
    // Opening may have stopped early; at least 100 are needed for the handle check against 64 to
    // hold.
    ASSERT_GE(fillers.size(), 100u);
    {
        qvtest::SocketPair pair;
        EXPECT_GT(pair.client.getHandle(), 64u);
        EXPECT_TRUE(pair.client.isWritable(0, 0));
        EXPECT_FALSE(pair.client.isReadable(0, 0));
        EXPECT_EQ(pair.server.send("a", 1, 0), 1);
        EXPECT_TRUE(pair.client.isReadable(0, 2));
    }
    for (int fd : fillers) ::close(fd);
}

TEST(SocketLoopback, SendingToAResetPeerFailsWithoutKillingTheProcess) {
    qvtest::SocketPair pair;
    qvtest::setLingerZero(pair.server);
    pair.server.close();
    ASSERT_TRUE(pair.client.isReadable(0, 2));
    Int result = 0;
    // A send may still succeed before the reset is noticed, so it is tried up to ten times until
    // one fails.
    for (int i = 0; i < 10 && result >= 0; ++i) result = pair.client.send("data", 4, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(pair.client.getLastError(), platform::sockerr::ConnectionReset);
    // Again, after the reset was reported once.
    EXPECT_EQ(pair.client.send("data", 4, 0), -1);
    // Writing to a broken connection again raises SIGPIPE by default on POSIX systems. That the
    // test gets here shows the signal did not end the process, and the socket still counts as
    // down.
    EXPECT_TRUE(pair.client.isDown());
}

// Nothing in the test advances the manual clock, so the waits inside recvAll and sendAll have to
// move it themselves for their deadlines to be reached.
TEST(SocketLoopback, SendAllAndRecvAllGiveUpAtTheirDeadline) {
    auto clock = std::make_unique<platform::cManualClock>(1000);
    platform::cManualClock* manual = clock.get();
    platform::setClock(std::move(clock));
    {
        qvtest::SocketPair pair;
        char buffer[16];
        // The server has sent nothing, so all 16 bytes stay missing and the call lasts its full
        // default time.
        EXPECT_FALSE(pair.client.recvAll(buffer, sizeof buffer, 0));
        EXPECT_EQ(pair.client.getLastError(), platform::sockerr::TimedOut);
        EXPECT_GE(manual->milliseconds() - 1000u, cSocket::TRANSFER_TIMEOUT_MS);
        // One millisecond of slack above the limit: the wait may overshoot by a rounding step, not
        // by a further round.
        EXPECT_LE(manual->milliseconds() - 1000u, cSocket::TRANSFER_TIMEOUT_MS + 1);

        // The server never reads: the send buffers fill up.
        pair.client.setSendBufferSize(4096);
        pair.server.setRecvBufferSize(4096);
        // 16 MiB is far more than the two small buffers can take, so sendAll must get stuck
        // partway.
        const std::vector<char> data(16 * 1024 * 1024, 'd');
        const std::uint32_t before = manual->milliseconds();
        // The last argument replaces the default deadline with 500 ms, counted from the start of
        // this call.
        EXPECT_FALSE(pair.client.sendAll(data.data(), static_cast<Int>(data.size()), 0, 500));
        EXPECT_EQ(pair.client.getLastError(), platform::sockerr::TimedOut);
        EXPECT_GE(manual->milliseconds() - before, 500u);
        EXPECT_LE(manual->milliseconds() - before, 501u);
    }
    // Done after the inner block, so the sockets have been closed while the manual clock was still
    // installed.
    platform::setClock(nullptr);
}

TEST(SocketLoopback, TimeOfDayIsWallTime) {
    const sTimeOfDay t = timeOfDay();
    // 1600000000 seconds after 1970 falls in September 2020, so a clock that counts from process
    // start or boot would fail here.
    EXPECT_GT(t.seconds, 1600000000);
    EXPECT_GE(t.microseconds, 0);
    EXPECT_LT(t.microseconds, 1000000);
}
