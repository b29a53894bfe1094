#pragma once
// A socket handle with the platform error of its last call. A plain value:
// copies share the system's socket, and only close() ends it (on the copy it
// is called on). Nothing here throws; every call leaves its error code
// (Windows numbering, see platform/sockets) in getLastError, 0 on success.
#include "network/NetAddr.h"
#include "platform/sockets/Sockets.h"
#include "system/Types.h"

namespace Engine {

class cSocket {
public:
    using tHandle = platform::tSocketHandle;
    static constexpr tHandle INVALID_HANDLE = platform::kInvalidSocket;
    // How long sendAll and recvAll wait for the platform, on the monotonic
    // clock.
    static constexpr UInt TRANSFER_TIMEOUT_MS = 15000;

    cSocket() = default;
    cSocket(Int family, Int type, Int protocol);

    Bool create(Int family, Int type, Int protocol);
    cSocket accept();
    cSocket accept(iNetAddr& peer);
    Bool bind(const iNetAddr& address);
    Bool close();
    void detach();
    Bool connect(const iNetAddr& address);
    Bool getPeerName(iNetAddr& address);
    Bool getSockName(iNetAddr& address);
    Bool getOption(Int level, Int name, void* value);
    Bool setOption(Int level, Int name, Int value);
    Bool ioctl(Int command, UInt* argument);
    Bool setNonBlocking(Int on);
    Bool listen(Int backlog);
    Int recv(void* buffer, Int length, Int flags);
    Int recvFrom(iNetAddr& from, void* buffer, Int length, Int flags);
    Int send(const void* data, Int length, Int flags);
    Int sendTo(const iNetAddr& to, const void* data, Int length, Int flags);
    // Loops until everything went (or came), sleeping a millisecond while
    // the platform would block; gives up with 10060 once the time-out has
    // passed on the monotonic clock.
    Bool sendAll(const void* data, Int length, Int flags, UInt timeoutMs = TRANSFER_TIMEOUT_MS);
    Bool recvAll(void* buffer, Int length, Int flags, UInt timeoutMs = TRANSFER_TIMEOUT_MS);
    Bool shutdown(Int how);

    // Status queries; time-outs are microseconds first, then seconds.
    Bool isReadable(Long microseconds, Long seconds);
    Bool isWritable(Long microseconds, Long seconds);
    Bool hasException(Long microseconds, Long seconds);
    // Waits up to the time given; the arguments come back as the time spent.
    Bool waitReadable(Long& microseconds, Long& seconds);
    Bool waitReadable();
    // 0 after an error; otherwise 1 readable + 2 writable + 4 exception.
    Int getStatus(Long microseconds, Long seconds);

    Int getReuseAddress();
    Bool setReuseAddress(Int on);
    Int getSendBufferSize();
    Int getRecvBufferSize();
    // The error code itself (0 on success).
    Int setSendBufferSize(Int size);
    Int setRecvBufferSize(Int size);

    // The last error says the network or the connection is down.
    Bool isDown() const;

    tHandle getHandle() const { return m_handle; }
    Bool isValid() const { return m_handle != INVALID_HANDLE; }
    Int getLastError() const { return m_lastError; }

private:
    template <class Step>
    Bool transferAll(Int length, UInt timeoutMs, Step step);
    Bool ok(int result);
    Int status(int events, Long microseconds, Long seconds);
    Int getIntOption(int level, int name);

    tHandle m_handle = INVALID_HANDLE;
    Int m_lastError = 0;
};

// Wall-clock time since 1 January 1970.
struct sTimeOfDay {
    LongLong seconds = 0;
    Long microseconds = 0;
};
sTimeOfDay timeOfDay();

}  // namespace Engine
