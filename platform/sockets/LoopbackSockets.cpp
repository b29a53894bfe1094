#include <cstring>

#include "platform/sockets/Sockets.h"

namespace platform {

namespace {

// 127.0.0.1 in network byte order.
constexpr std::uint8_t kLoopback[4] = {127, 0, 0, 1};

}  // namespace

// Builds its own system backend instead of asking sockets(), so it can itself be installed with
// setSockets() without calling back into itself.
cLoopbackSockets::cLoopbackSockets() : m_real(makePosixSockets()) {}
cLoopbackSockets::~cLoopbackSockets() = default;

bool cLoopbackSockets::isLoopback(const void* address, int length) {
    if (!address || length < static_cast<int>(sizeof(sSockAddrIn))) return false;
    sSockAddrIn record;
    // Copied out because the caller's bytes need not be aligned for the record.
    std::memcpy(&record, address, sizeof record);
    return record.family == kAfInet && std::memcmp(&record.address, kLoopback, 4) == 0;
}

tSocketHandle cLoopbackSockets::open(int family, int type, int protocol, int& error) {
    const tSocketHandle s = m_real->open(family, type, protocol, error);
    if (s != kInvalidSocket) {
        ++m_created;
        ++m_open;
    }
    return s;
}

int cLoopbackSockets::close(tSocketHandle s, int& error) {
    // Counted down whatever the real close reports, so the number matches the open sockets as long
    // as each handle is closed once.
    if (s != kInvalidSocket) --m_open;
    return m_real->close(s, error);
}

tSocketHandle cLoopbackSockets::accept(tSocketHandle s, void* address, int* length, int& error) {
    const tSocketHandle accepted = m_real->accept(s, address, length, error);
    if (accepted != kInvalidSocket) {
        // An accepted connection is a new socket that the caller must close, so it counts like an
        // opened one.
        ++m_created;
        ++m_open;
    }
    return accepted;
}

int cLoopbackSockets::bind(tSocketHandle s, const void* address, int length, int& error) {
    if (!isLoopback(address, length)) {
        ++m_refused;
        // The code a system gives for binding to an address the machine does not have; connect and
        // sendTo report an unreachable network instead.
        error = sockerr::AddressNotAvailable;
        return -1;
    }
    return m_real->bind(s, address, length, error);
}

int cLoopbackSockets::connect(tSocketHandle s, const void* address, int length, int& error) {
    if (!isLoopback(address, length)) {
        ++m_refused;
        error = sockerr::NetworkUnreachable;
        return -1;
    }
    return m_real->connect(s, address, length, error);
}

int cLoopbackSockets::listen(tSocketHandle s, int backlog, int& error) { return m_real->listen(s, backlog, error); }

int cLoopbackSockets::peerName(tSocketHandle s, void* address, int* length, int& error) {
    return m_real->peerName(s, address, length, error);
}

int cLoopbackSockets::sockName(tSocketHandle s, void* address, int* length, int& error) {
    return m_real->sockName(s, address, length, error);
}

int cLoopbackSockets::getOption(tSocketHandle s, int level, int name, void* value, int* length, int& error) {
    return m_real->getOption(s, level, name, value, length, error);
}

int cLoopbackSockets::setOption(tSocketHandle s, int level, int name, const void* value, int length, int& error) {
    return m_real->setOption(s, level, name, value, length, error);
}

int cLoopbackSockets::ioctl(tSocketHandle s, std::uint32_t command, std::uint32_t* argument, int& error) {
    return m_real->ioctl(s, command, argument, error);
}

int cLoopbackSockets::recv(tSocketHandle s, void* buffer, int length, int flags, int& error) {
    return m_real->recv(s, buffer, length, flags, error);
}

int cLoopbackSockets::recvFrom(tSocketHandle s, void* buffer, int length, int flags, void* address, int* addressLength,
                               int& error) {
    return m_real->recvFrom(s, buffer, length, flags, address, addressLength, error);
}

int cLoopbackSockets::send(tSocketHandle s, const void* data, int length, int flags, int& error) {
    return m_real->send(s, data, length, flags, error);
}

int cLoopbackSockets::sendTo(tSocketHandle s, const void* data, int length, int flags, const void* address,
                             int addressLength, int& error) {
    // A null address is refused too, so data for an already connected peer has to go through send.
    if (!isLoopback(address, addressLength)) {
        ++m_refused;
        error = sockerr::NetworkUnreachable;
        return -1;
    }
    return m_real->sendTo(s, data, length, flags, address, addressLength, error);
}

int cLoopbackSockets::shutdown(tSocketHandle s, int how, int& error) { return m_real->shutdown(s, how, error); }

int cLoopbackSockets::poll(tSocketHandle s, int events, int timeoutMs, int& error) {
    return m_real->poll(s, events, timeoutMs, error);
}

// Lookups are not filtered: a name may resolve to an outside address, which is refused once it is
// passed to bind, connect or sendTo.
bool cLoopbackSockets::hostAddress(const std::string& name, std::uint32_t& address) {
    return m_real->hostAddress(name, address);
}

bool cLoopbackSockets::servicePort(const std::string& service, const char* protocol, std::uint16_t& port) {
    return m_real->servicePort(service, protocol, port);
}

}  // namespace platform
