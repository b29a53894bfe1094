/*
 * Implements the socket interface on system calls while keeping Windows conventions at the
 * boundary: handles, address records, option names, flags and error codes are translated on the
 * way in and out. Calls return -1 or an invalid handle on failure and put the translated code in
 * the error argument. Most are a single system call, but connect, shutdown and poll also record
 * per-descriptor state, which poll and the send and receive paths consult later and close
 * discards. The free functions at the end hold the one installed backend.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/sockets/Sockets.h"

namespace platform {

// Maps an errno value to the Windows-style code, with 0 staying 0 and unlisted values becoming
// SystemCallFailure. The flag matters for EPIPE only.
int translateSocketError(int posixError, bool shutForSending) {
    switch (posixError) {
        case 0: return 0;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Compiled only where the two values differ; with equal values the duplicate case label
        // would be an error.
        case EWOULDBLOCK:
#endif
        // A non-blocking connect under way: the Windows call says "would block".
        case EINPROGRESS: return sockerr::WouldBlock;
        case EALREADY: return sockerr::Already;
        case EINTR: return sockerr::Interrupted;
        case EBADF: return sockerr::NotSocket;
        case EACCES:
        case EPERM: return sockerr::Access;
        case EFAULT: return sockerr::Fault;
        case EINVAL: return sockerr::Invalid;
        case EMFILE:
        case ENFILE: return sockerr::TooManyOpen;
        case ENOTSOCK: return sockerr::NotSocket;
        case EDESTADDRREQ: return sockerr::DestinationRequired;
        case EMSGSIZE: return sockerr::MessageSize;
        case EPROTOTYPE: return sockerr::ProtocolType;
        case ENOPROTOOPT: return sockerr::NoProtocolOption;
        case EPROTONOSUPPORT: return sockerr::ProtocolNotSupported;
        case ESOCKTNOSUPPORT: return sockerr::SocketNotSupported;
        case EOPNOTSUPP: return sockerr::OperationNotSupported;
        case EPFNOSUPPORT: return sockerr::FamilyNotSupported;
        case EAFNOSUPPORT: return sockerr::AddressFamilyNotSupported;
        case EADDRINUSE: return sockerr::AddressInUse;
        case EADDRNOTAVAIL: return sockerr::AddressNotAvailable;
        case ENETDOWN: return sockerr::NetworkDown;
        case ENETUNREACH: return sockerr::NetworkUnreachable;
        case ENETRESET: return sockerr::NetworkReset;
        case ECONNABORTED: return sockerr::ConnectionAborted;
        case ECONNRESET: return sockerr::ConnectionReset;
        case ENOBUFS:
        case ENOMEM: return sockerr::NoBuffers;
        case EISCONN: return sockerr::IsConnected;
        case ENOTCONN: return sockerr::NotConnected;
        case ESHUTDOWN: return sockerr::ShutDown;
        case ETOOMANYREFS: return sockerr::TooManyReferences;
        case ETIMEDOUT: return sockerr::TimedOut;
        case ECONNREFUSED: return sockerr::ConnectionRefused;
        case ELOOP: return sockerr::Loop;
        case ENAMETOOLONG: return sockerr::NameTooLong;
        case EHOSTDOWN: return sockerr::HostDown;
        case EHOSTUNREACH: return sockerr::HostUnreachable;
        // The system reports EPIPE both after our own shutdown and after the peer has gone, while
        // the Windows codes tell them apart, so the caller has to say which it was.
        case EPIPE: return shutForSending ? sockerr::ShutDown : sockerr::ConnectionReset;
        default: return sockerr::SystemCallFailure;
    }
}

std::uint32_t inetAddr(const char* text) { return text ? ::inet_addr(text) : INADDR_NONE; }

std::string inetNtoa(std::uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &a, text, sizeof text) ? std::string(text) : std::string();
}

namespace {

// Handles too large for a descriptor become -1, which the system calls reject with EBADF; that is
// translated to NotSocket like any other bad handle.
int toPosixFd(tSocketHandle s) { return s > static_cast<tSocketHandle>(INT_MAX) ? -1 : static_cast<int>(s); }

// The record as the system wants it (same layout; the family field differs
// only in name).
bool toSockaddr(const void* address, int length, sockaddr_in& out) {
    // Callers turn false into Fault. A longer record is accepted and its extra bytes are ignored.
    if (!address || length < static_cast<int>(sizeof(sSockAddrIn))) return false;
    sSockAddrIn record;
    std::memcpy(&record, address, sizeof record);
    // Zeroed first so that the padding at the end of the system's record holds no stray bytes.
    out = sockaddr_in{};
    out.sin_family = record.family == kAfInet ? AF_INET : static_cast<sa_family_t>(record.family);
    out.sin_port = record.port;
    out.sin_addr.s_addr = record.address;
    return true;
}

// Writes the system's address back as the caller's record. Without a place for both address and
// length nothing is written. For anything but a complete IPv4 address only the family is filled
// in.
void fromSockaddr(const sockaddr_storage& in, socklen_t inLength, void* address, int* length) {
    if (!address || !length) return;
    sSockAddrIn record;
    if (in.ss_family == AF_INET && inLength >= sizeof(sockaddr_in)) {
        sockaddr_in a;
        std::memcpy(&a, &in, sizeof a);
        record.family = kAfInet;
        record.port = a.sin_port;
        record.address = a.sin_addr.s_addr;
    } else {
        record.family = static_cast<std::uint16_t>(in.ss_family);
    }
    // A negative length counts as no room; converted directly to an unsigned size it would become
    // huge. With room for 8 bytes the caller gets the first 8, yet the length comes back as the
    // full record size, which shows that it was cut.
    const int room = *length < 0 ? 0 : *length;
    std::memcpy(address, &record, std::min<std::size_t>(sizeof record, static_cast<std::size_t>(room)));
    *length = static_cast<int>(sizeof record);
}

// Other types pass through unchanged, leaving it to the system to accept or refuse them.
int toPosixType(int type) {
    switch (type) {
        case kSockStream: return SOCK_STREAM;
        case kSockDgram: return SOCK_DGRAM;
        default: return type;
    }
}

// Flags without a counterpart here are dropped silently rather than refused.
int toPosixRecvFlags(int flags) {
    int out = 0;
    if (flags & kMsgOob) out |= MSG_OOB;
    if (flags & kMsgPeek) out |= MSG_PEEK;
    if (flags & kMsgWaitAll) out |= MSG_WAITALL;
    return out;
}

int toPosixSendFlags(int flags) {
    // Without this flag, sending on a broken connection raises SIGPIPE, which by default ends the
    // process; with it the call fails with EPIPE, which count() translates.
    int out = MSG_NOSIGNAL;
    if (flags & kMsgOob) out |= MSG_OOB;
    if (flags & kMsgDontRoute) out |= MSG_DONTROUTE;
    return out;
}

// Windows option (level, name) to the system's; false for one we do not know.
bool toPosixOption(int level, int name, int& outLevel, int& outName) {
    if (level == kSolSocket) {
        outLevel = SOL_SOCKET;
        switch (name) {
            case kSoReuseAddr: outName = SO_REUSEADDR; return true;
            case kSoKeepAlive: outName = SO_KEEPALIVE; return true;
            case kSoBroadcast: outName = SO_BROADCAST; return true;
            case kSoSndBuf: outName = SO_SNDBUF; return true;
            case kSoRcvBuf: outName = SO_RCVBUF; return true;
            case kSoError: outName = SO_ERROR; return true;
            case kSoType: outName = SO_TYPE; return true;
            default: return false;
        }
    }
    // The only option supported at the TCP level; other names make getOption and setOption fail
    // with NoProtocolOption.
    if (level == kIpProtoTcp && name == kTcpNoDelay) {
        outLevel = IPPROTO_TCP;
        outName = TCP_NODELAY;
        return true;
    }
    return false;
}

// The system backend. Beyond the descriptors themselves it remembers three things per descriptor:
// a connect still under way, a finished shutdown for sending, and the error of a failed connect.
// The entries are keyed by descriptor number, so a socket must be closed through close() here for
// them to be dropped.
class cPosixSockets : public iSockets {
public:
    tSocketHandle open(int family, int type, int protocol, int& error) override {
        const int domain = family == kAfInet ? AF_INET : family;
        // SOCK_CLOEXEC is set in the same call, so a program started from another thread cannot
        // inherit the descriptor in between.
        const int fd = ::socket(domain, toPosixType(type) | SOCK_CLOEXEC, protocol);
        error = fd < 0 ? translateSocketError(errno) : 0;
        return fd < 0 ? kInvalidSocket : static_cast<tSocketHandle>(fd);
    }

    int close(tSocketHandle s, int& error) override {
        const int fd = toPosixFd(s);
        // Must come before the system close: once closed, the number can be given to a socket
        // opened on another thread, and forgetting afterwards would wipe that socket's state.
        forget(fd);
        if (fd < 0) return fail(sockerr::NotSocket, error);
        // The descriptor is gone whatever close says.
        return result(::close(fd), error);
    }

    tSocketHandle accept(tSocketHandle s, void* address, int* length, int& error) override {
        const int fd = toPosixFd(s);
        if (fd < 0) {
            error = sockerr::NotSocket;
            return kInvalidSocket;
        }
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // An accepted socket keeps the listening socket's blocking mode.
        const int listenFlags = ::fcntl(fd, F_GETFL);
        // Linux does not pass O_NONBLOCK on to accepted sockets, so it is requested explicitly. If
        // the flags cannot be read, nothing is added and accept4 reports the error itself.
        const int extra = listenFlags >= 0 && (listenFlags & O_NONBLOCK) ? SOCK_NONBLOCK : 0;
        const int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC | extra);
        if (accepted < 0) {
            error = translateSocketError(errno);
            return kInvalidSocket;
        }
        error = 0;
        fromSockaddr(peer, peerLength, address, length);
        return static_cast<tSocketHandle>(accepted);
    }

    int bind(tSocketHandle s, const void* address, int length, int& error) override {
        sockaddr_in a;
        if (!toSockaddr(address, length, a)) return fail(sockerr::Fault, error);
        return result(::bind(toPosixFd(s), reinterpret_cast<const sockaddr*>(&a), sizeof a), error);
    }

    int connect(tSocketHandle s, const void* address, int length, int& error) override {
        sockaddr_in a;
        if (!toSockaddr(address, length, a)) return fail(sockerr::Fault, error);
        const int fd = toPosixFd(s);
        const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        // The caller sees WouldBlock and is expected to wait with poll(), which uses this entry to
        // know that it must fetch the outcome of the connect.
        if (r < 0 && errno == EINPROGRESS) {
            std::lock_guard lock(m_mutex);
            m_connecting.insert(fd);
        }
        return result(r, error);
    }

    int listen(tSocketHandle s, int backlog, int& error) override {
        return result(::listen(toPosixFd(s), backlog), error);
    }

    int peerName(tSocketHandle s, void* address, int* length, int& error) override {
        sockaddr_storage a{};
        socklen_t l = sizeof a;
        const int r = ::getpeername(toPosixFd(s), reinterpret_cast<sockaddr*>(&a), &l);
        // The caller's buffers are touched only on success.
        if (r == 0) fromSockaddr(a, l, address, length);
        return result(r, error);
    }

    int sockName(tSocketHandle s, void* address, int* length, int& error) override {
        sockaddr_storage a{};
        socklen_t l = sizeof a;
        const int r = ::getsockname(toPosixFd(s), reinterpret_cast<sockaddr*>(&a), &l);
        if (r == 0) fromSockaddr(a, l, address, length);
        return result(r, error);
    }

    int getOption(tSocketHandle s, int level, int name, void* value, int* length, int& error) override {
        int posixLevel = 0;
        int posixName = 0;
        if (!toPosixOption(level, name, posixLevel, posixName)) return fail(sockerr::NoProtocolOption, error);
        // Options are read as a whole int, so a smaller buffer is refused instead of being partly
        // filled.
        if (!value || !length || *length < static_cast<int>(sizeof(int))) return fail(sockerr::Fault, error);
        int v = 0;
        socklen_t l = sizeof v;
        const int r = ::getsockopt(toPosixFd(s), posixLevel, posixName, &v, &l);
        if (r == 0) {
            // The value of this option is itself an errno, so it needs translating as well: a
            // pending ECONNREFUSED comes back as sockerr::ConnectionRefused.
            if (posixName == SO_ERROR && posixLevel == SOL_SOCKET) v = translateSocketError(v);
            std::memcpy(value, &v, sizeof v);
            *length = sizeof v;
        }
        return result(r, error);
    }

    int setOption(tSocketHandle s, int level, int name, const void* value, int length, int& error) override {
        int posixLevel = 0;
        int posixName = 0;
        if (!toPosixOption(level, name, posixLevel, posixName)) return fail(sockerr::NoProtocolOption, error);
        if (!value || length < static_cast<int>(sizeof(int))) return fail(sockerr::Fault, error);
        int v = 0;
        // Exactly one int is used, whatever larger length the caller gives.
        std::memcpy(&v, value, sizeof v);
        return result(::setsockopt(toPosixFd(s), posixLevel, posixName, &v, sizeof v), error);
    }

    int ioctl(tSocketHandle s, std::uint32_t command, std::uint32_t* argument, int& error) override {
        const int fd = toPosixFd(s);
        if (!argument) return fail(sockerr::Fault, error);
        if (command == kFionbio) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0) return result(-1, error);
            // Nonzero switches non-blocking mode on and zero switches it off. The current flags
            // are read first because F_SETFL replaces them together.
            const int wanted = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
            return result(::fcntl(fd, F_SETFL, wanted), error);
        }
        if (command == kFionread) {
            int pending = 0;
            const int r = ::ioctl(fd, FIONREAD, &pending);
            // The number of bytes waiting to be read; the argument keeps its old value on failure.
            if (r == 0) *argument = static_cast<std::uint32_t>(pending < 0 ? 0 : pending);
            return result(r, error);
        }
        return fail(sockerr::Invalid, error);
    }

    int recv(tSocketHandle s, void* buffer, int length, int flags, int& error) override {
        // Checked before the cast below, which would turn a negative length into an enormous size.
        if (length < 0) return fail(sockerr::Invalid, error);
        // Nothing asked, nothing waited for (a stream socket here would
        // report "would block" until data came).
        if (length == 0) return validHandle(s, error);
        const ssize_t n = ::recv(toPosixFd(s), buffer, static_cast<std::size_t>(length), toPosixRecvFlags(flags));
        return count(n, s, error);
    }

    // Unlike recv, a zero length still goes to the system, since on a datagram socket such a read
    // takes a datagram off the queue.
    int recvFrom(tSocketHandle s, void* buffer, int length, int flags, void* address, int* addressLength,
                 int& error) override {
        if (length < 0) return fail(sockerr::Invalid, error);
        sockaddr_storage a{};
        socklen_t l = sizeof a;
        const ssize_t n = ::recvfrom(toPosixFd(s), buffer, static_cast<std::size_t>(length), toPosixRecvFlags(flags),
                                     reinterpret_cast<sockaddr*>(&a), &l);
        // On failure the sender's address and its length are left as they were.
        if (n >= 0) fromSockaddr(a, l, address, addressLength);
        return count(n, s, error);
    }

    int send(tSocketHandle s, const void* data, int length, int flags, int& error) override {
        if (length < 0) return fail(sockerr::Invalid, error);
        // Only the handle is checked; the system is not asked to send anything.
        if (length == 0) return validHandle(s, error);
        const ssize_t n = ::send(toPosixFd(s), data, static_cast<std::size_t>(length), toPosixSendFlags(flags));
        return count(n, s, error);
    }

    // A zero length is passed on, because an empty datagram is a valid message. The destination is
    // required: a null or short address fails with Fault.
    int sendTo(tSocketHandle s, const void* data, int length, int flags, const void* address, int addressLength,
               int& error) override {
        if (length < 0) return fail(sockerr::Invalid, error);
        sockaddr_in a;
        if (!toSockaddr(address, addressLength, a)) return fail(sockerr::Fault, error);
        const ssize_t n = ::sendto(toPosixFd(s), data, static_cast<std::size_t>(length), toPosixSendFlags(flags),
                                   reinterpret_cast<const sockaddr*>(&a), sizeof a);
        return count(n, s, error);
    }

    int shutdown(tSocketHandle s, int how, int& error) override {
        const int fd = toPosixFd(s);
        const int r = ::shutdown(fd, how);
        // Recorded for SHUT_WR and SHUT_RDWR, so that a later EPIPE on this socket is reported as
        // ShutDown and not as a reset by the peer.
        if (r == 0 && how != SHUT_RD) {
            std::lock_guard lock(m_mutex);
            m_shutForSending.insert(fd);
        }
        return result(r, error);
    }

    // Waits for one socket and returns the ready bits among those asked for, 0 on timeout or -1 on
    // failure. A failed connect is a case of its own: the error argument is set, but the return
    // value is the exception bit, or 0 when that was not asked for.
    int poll(tSocketHandle s, int events, int timeoutMs, int& error) override {
        const int fd = toPosixFd(s);
        if (fd < 0) return fail(sockerr::NotSocket, error);
        pollfd p{};
        p.fd = fd;
        if (events & kPollReadable) p.events |= POLLIN;
        if (events & kPollWritable) p.events |= POLLOUT;
        if (events & kPollException) p.events |= POLLPRI;
        int r;
        do {
            // Any negative timeout waits without limit. An interrupted call is repeated only for a
            // zero timeout, where repeating cannot lengthen the wait; otherwise the caller gets
            // Interrupted.
            r = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        } while (r < 0 && errno == EINTR && timeoutMs == 0);
        if (r < 0) return result(-1, error);
        // The system flags a descriptor that is not open in the result bits, not as a failed call.
        if (p.revents & POLLNVAL) return fail(sockerr::NotSocket, error);
        {
            // A connect that failed never turns readable or writable.
            std::lock_guard lock(m_mutex);
            // Looked up before the timeout test, so a connect once seen to fail gives the same
            // answer on each later poll until the socket is closed.
            const auto failed = m_failedConnect.find(fd);
            if (failed != m_failedConnect.end()) {
                error = failed->second;
                return events & kPollException;
            }
        }
        error = 0;
        if (r == 0) return 0;

        // A connect under way ends here: its outcome is in SO_ERROR.
        if (p.revents & (POLLOUT | POLLERR | POLLHUP)) {
            bool wasConnecting = false;
            {
                std::lock_guard lock(m_mutex);
                // Erasing and testing in one step under the lock lets just one caller take on the
                // outcome when several threads poll the same socket.
                wasConnecting = m_connecting.erase(fd) != 0;
            }
            if (wasConnecting) {
                int soError = 0;
                socklen_t l = sizeof soError;
                // For example, a refused connect makes poll report the socket as ready; SO_ERROR
                // then holds ECONNREFUSED, and the caller gets ConnectionRefused with the
                // exception bit instead of a writable socket. Zero means the connect succeeded,
                // and the normal bits below apply.
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &l) == 0 && soError != 0) {
                    error = translateSocketError(soError);
                    std::lock_guard lock(m_mutex);
                    // Reading SO_ERROR also clears it in the system, so the code has to be kept
                    // here for later polls.
                    m_failedConnect[fd] = error;
                    return events & kPollException;
                }
            }
        }
        int bits = 0;
        // A closed or failed connection reads (as end of stream or the error).
        if ((events & kPollReadable) && (p.revents & (POLLIN | POLLHUP | POLLERR))) bits |= kPollReadable;
        // An error counts as writable so that a caller waiting to send wakes up and gets the error
        // from its next send.
        if ((events & kPollWritable) && (p.revents & (POLLOUT | POLLERR))) bits |= kPollWritable;
        if ((events & kPollException) && (p.revents & POLLPRI)) bits |= kPollException;
        return bits;
    }

    // Gives the first IPv4 address found, in network byte order, and leaves the argument alone on
    // failure. The call may block while the name is looked up.
    bool hostAddress(const std::string& name, std::uint32_t& address) override {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Naming one socket type keeps the system from listing the same address once for each
        // type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
        bool ok = false;
        for (const addrinfo* a = found; a; a = a->ai_next) {
            if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
                sockaddr_in in;
                std::memcpy(&in, a->ai_addr, sizeof in);
                address = in.sin_addr.s_addr;
                ok = true;
                break;
            }
        }
        ::freeaddrinfo(found);
        return ok;
    }

    bool servicePort(const std::string& service, const char* protocol, std::uint16_t& port) override {
        servent entry{};
        servent* found = nullptr;
        std::vector<char> scratch(4096);
        if (::getservbyname_r(service.c_str(), protocol, &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
            return false;
        // Stays in network byte order, ready for the port field of an address record: port 80 is
        // the bytes 0, 80 in memory. Only the number is copied out, so the scratch buffer that
        // holds the entry's strings may go.
        port = static_cast<std::uint16_t>(found->s_port);
        return true;
    }

private:
    // Asks for the descriptor's flags merely to learn whether it is open; used where a zero length
    // skips the real call.
    static int validHandle(tSocketHandle s, int& error) {
        const int fd = toPosixFd(s);
        if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) return fail(sockerr::NotSocket, error);
        error = 0;
        return 0;
    }
    // For failures found here without a system call, so errno is not consulted.
    static int fail(int code, int& error) {
        error = code;
        return -1;
    }
    // Reads errno, so it relies on the value still being the one left by the failed call.
    static int result(int r, int& error) {
        error = r < 0 ? translateSocketError(errno) : 0;
        return r < 0 ? -1 : r;
    }
    // Finishes the send and receive calls. The byte count fits an int because the requested length
    // was one.
    int count(ssize_t n, tSocketHandle s, int& error) {
        if (n >= 0) {
            error = 0;
            return static_cast<int>(n);
        }
        // Saved first, since taking the lock below could change errno.
        const int code = errno;
        bool shut = false;
        if (code == EPIPE) {
            std::lock_guard lock(m_mutex);
            shut = m_shutForSending.count(toPosixFd(s)) != 0;
        }
        error = translateSocketError(code, shut);
        return -1;
    }
    // Descriptor numbers are reused by the system; a leftover entry would make a new socket look,
    // for instance, like a failed connect.
    void forget(int fd) {
        std::lock_guard lock(m_mutex);
        m_connecting.erase(fd);
        m_shutForSending.erase(fd);
        m_failedConnect.erase(fd);
    }

    // Guards the three containers below. It is not held during system calls, so a long poll on one
    // socket does not hold up the others.
    std::mutex m_mutex;
    // Descriptors whose connect returned EINPROGRESS and whose outcome poll() has not yet
    // collected.
    std::set<int> m_connecting;
    std::set<int> m_shutForSending;
    // Descriptor to already translated error code, ready to hand to the caller.
    std::map<int, int> m_failedConnect;
};

// Created on first use, so it does not depend on the initialization order of other globals.
std::unique_ptr<iSockets>& current() {
    static std::unique_ptr<iSockets> instance = makePosixSockets();
    return instance;
}

}  // namespace

std::unique_ptr<iSockets> makePosixSockets() { return std::make_unique<cPosixSockets>(); }

iSockets& sockets() { return *current(); }

// The previous backend is destroyed here, so references obtained from sockets() before this call
// must no longer be used. Null installs a fresh system backend with no remembered state.
void setSockets(std::unique_ptr<iSockets> backend) { current() = backend ? std::move(backend) : makePosixSockets(); }

}  // namespace platform
