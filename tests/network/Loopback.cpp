/*
 * Gives the network tests real TCP connections that stay on this machine, and the helpers to write
 * and show bytes. LoopbackBackend has to be in place before a socket is made, as it installs the
 * socket layer the others work through. LoopbackServer then listens on a free port, and its
 * reading and sending work on the one peer that accept() took last. SocketPair uses such a server
 * for a moment to get two connected ends. Waits are bounded, so a silent peer leads to a failed
 * test and not to a hang.
 */
#include "Loopback.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace Engine;

namespace qvtest {

namespace {

constexpr ULong kLoopback = 0x7F000001;

}  // namespace

LoopbackBackend::LoopbackBackend() {
    auto backend = std::make_unique<platform::cLoopbackSockets>();
    // The platform layer owns the backend; this pointer is kept only to read its counters.
    m_sockets = backend.get();
    platform::setSockets(std::move(backend));
}

LoopbackBackend::~LoopbackBackend() {
    // Must come before setSockets(nullptr), which gives up the backend that m_sockets points to.
    EXPECT_EQ(m_sockets->refused(), m_expectedRefusals) << "a test tried an address other than 127.0.0.1";
    platform::setSockets(nullptr);
}

LoopbackServer::LoopbackServer() {
    m_listener.create(platform::kAfInet, platform::kSockStream, 0);
    // Port 0 lets the system choose a free port, so tests running side by side do not collide.
    // getSockName() below finds out which one it was.
    EXPECT_TRUE(m_listener.bind(cNetAddrIn(kLoopback, 0))) << m_listener.getLastError();
    EXPECT_TRUE(m_listener.listen(8)) << m_listener.getLastError();
    m_listener.setNonBlocking(1);
    cNetAddrIn bound;
    EXPECT_TRUE(m_listener.getSockName(bound));
    m_port = bound.getPort();
}

LoopbackServer::~LoopbackServer() {
    if (m_peer.isValid()) m_peer.close();
    if (m_listener.isValid()) m_listener.close();
}

bool LoopbackServer::accept(int waitMs) {
    if (!m_listener.isValid() || !m_listener.isReadable(waitMs * 1000, 0)) return false;
    cSocket next = m_listener.accept();
    if (!next.isValid()) return false;
    // One peer at a time: a new connection closes the earlier one and drops the bytes read from
    // it.
    if (m_peer.isValid()) m_peer.close();
    m_peer = next;
    m_peer.setNonBlocking(1);
    m_received.clear();
    ++m_accepted;
    return true;
}

// Returns everything read since the last accept(), which can be less than `count` when the time
// runs out or the peer closes, so the caller has to check the size.
const std::string& LoopbackServer::readAtLeast(std::size_t count, int waitMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    do {
        // In a do-while, `continue` goes to the condition, so the time limit is still checked.
        if (!m_peer.isValid() || !m_peer.isReadable(10000, 0)) continue;
        char buffer[4096];
        const Int n = m_peer.recv(buffer, sizeof buffer, 0);
        if (n <= 0) break;
        m_received.append(buffer, static_cast<std::size_t>(n));
    } while (m_received.size() < count && std::chrono::steady_clock::now() < limit);
    return m_received;
}

bool LoopbackServer::peerClosed(int waitMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < limit) {
        if (!m_peer.isReadable(10000, 0)) continue;
        char buffer[4096];
        const Int n = m_peer.recv(buffer, sizeof buffer, 0);
        if (n == 0) return true;
        // An error such as a reset counts as closed too; only "would block" means that the
        // connection is still there.
        if (n < 0) return m_peer.getLastError() != platform::sockerr::WouldBlock;
        // Bytes that come before the close are kept, so readAtLeast() can still return them.
        m_received.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

void LoopbackServer::send(const std::string& data) {
    EXPECT_TRUE(m_peer.sendAll(data.data(), static_cast<Int>(data.size()), 0, 2000)) << m_peer.getLastError();
}

// The length counts the kind byte but not itself: kind 5 with body "ab" goes out as 03 00 05 61
// 62. It has 16 bits, so a body may hold at most 65534 bytes.
void LoopbackServer::sendFrame(unsigned char kind, const std::string& body) {
    const std::size_t length = body.size() + 1;
    std::string frame;
    frame += static_cast<char>(length & 0xFF);
    frame += static_cast<char>(length >> 8);
    frame += static_cast<char>(kind);
    frame += body;
    send(frame);
}

void LoopbackServer::closePeer(bool reset) {
    if (!m_peer.isValid()) return;
    if (reset) setLingerZero(m_peer);
    m_peer.close();
}

// Bound but never listening, so a connection to this port is refused. Holding the socket keeps
// others from taking the port meanwhile.
RefusingPort::RefusingPort() {
    m_socket.create(platform::kAfInet, platform::kSockStream, 0);
    EXPECT_TRUE(m_socket.bind(cNetAddrIn(kLoopback, 0))) << m_socket.getLastError();
    cNetAddrIn bound;
    EXPECT_TRUE(m_socket.getSockName(bound));
    m_port = bound.getPort();
}

RefusingPort::~RefusingPort() { m_socket.close(); }

SocketPair::SocketPair() {
    LoopbackServer listener;
    client.create(platform::kAfInet, platform::kSockStream, 0);
    client.setNonBlocking(1);
    // A non-blocking connect may return before the connection stands, so its result is not
    // checked; accept() and isWritable() below show whether it worked.
    client.connect(cNetAddrIn(kLoopback, listener.port()));
    EXPECT_TRUE(listener.accept());
    server = listener.peer();
    // Without this the listener's destructor would close the connection that `server` now holds.
    listener.peer().detach();
    EXPECT_TRUE(client.isWritable(0, 2));
}

SocketPair::~SocketPair() {
    if (client.isValid()) client.close();
    if (server.isValid()) server.close();
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

std::string hex(const std::string& data) {
    std::string out;
    char text[8];
    // Read as unsigned, or 0xFF would be printed as FFFFFFFF.
    for (unsigned char c : data) {
        std::snprintf(text, sizeof text, out.empty() ? "%02X" : " %02X", c);
        out += text;
        // Each byte takes three characters except the first, so the text passes 192 with the 65th
        // byte and is cut there.
        if (out.size() > 3 * 64) break;
    }
    return out;
}

// With a linger time of zero, close() drops unsent data and resets the connection, so the other
// side gets an error and not an orderly end.
void setLingerZero(cSocket& socket) {
    linger value{};
    value.l_onoff = 1;
    value.l_linger = 0;
    ::setsockopt(static_cast<int>(socket.getHandle()), SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

}  // namespace qvtest
