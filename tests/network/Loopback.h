#pragma once
// Loopback fixtures for the network tests: the loopback sockets backend
// (anything but 127.0.0.1 is refused and every socket is counted), a small
// server on 127.0.0.1 with a port the system picks, and waits that are
// bounded in real time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network/Socket.h"
#include "platform/sockets/Sockets.h"

namespace qvtest {

// Installs the loopback backend for the test's life and checks that nothing
// tried another address.
class LoopbackBackend {
public:
    LoopbackBackend();
    ~LoopbackBackend();
    platform::cLoopbackSockets& sockets() { return *m_sockets; }
    // A test that tries another address on purpose says how often.
    void expectRefusals(int count) { m_expectedRefusals = count; }

private:
    platform::cLoopbackSockets* m_sockets = nullptr;
    int m_expectedRefusals = 0;
};

// A listening socket on 127.0.0.1 and the connections it accepted.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();

    Engine::UInt16 port() const { return m_port; }
    // Takes a waiting connection as the current one; false when none came
    // within the time.
    bool accept(int waitMs = 2000);
    bool connected() const { return m_peer.isValid(); }
    int accepted() const { return m_accepted; }
    Engine::cSocket& peer() { return m_peer; }
    // Reads what the current connection has until `count` bytes are held or
    // the time is up; returns what it holds.
    const std::string& readAtLeast(std::size_t count, int waitMs = 2000);
    // What has arrived so far on the current connection.
    std::string& received() { return m_received; }
    // True when the current connection's peer has closed (end of stream
    // seen within the time).
    bool peerClosed(int waitMs = 2000);
    void send(const std::string& bytes);
    // A frame: little-endian length word, then kind and body.
    void sendFrame(unsigned char kind, const std::string& body = "");
    // Closes the current connection (with a reset when asked).
    void closePeer(bool reset = false);

private:
    Engine::cSocket m_listener;
    Engine::cSocket m_peer;
    Engine::UInt16 m_port = 0;
    int m_accepted = 0;
    std::string m_received;
};

// A port on 127.0.0.1 held by a socket that does not listen: connecting
// there is refused, and no one else can take the port meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    Engine::UInt16 port() const { return m_port; }

private:
    Engine::cSocket m_socket;
    Engine::UInt16 m_port = 0;
};

// A connected pair on loopback: client and server ends, both non-blocking.
struct SocketPair {
    SocketPair();
    ~SocketPair();
    Engine::cSocket client;
    Engine::cSocket server;
};

// Bytes as text, from a list of byte values.
std::string bytes(std::initializer_list<int> values);
// A byte string as "01 00 00".
std::string hex(const std::string& data);

// Forces a reset (RST) on close.
void setLingerZero(Engine::cSocket& socket);

}  // namespace qvtest
