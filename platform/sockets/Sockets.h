#pragma once
// Berkeley-style sockets for the network transport, IPv4 only.
//
// The calls keep the shape of the Windows sockets API the transport was
// written against: a socket is an unsigned handle whose invalid value has all
// bits set, a failed call returns -1 (or the invalid handle) and reports a
// Windows error code (10035 would block, 10054 connection reset, ...), and
// option levels, option names and ioctl commands use the Windows numbers.
// Every call reports through `error`: 0 after success, the code otherwise.
//
// The real backend speaks POSIX: every socket is created close-on-exec,
// every send passes MSG_NOSIGNAL (a peer that went away never raises
// SIGPIPE), status queries use poll (no descriptor limit), and a
// non-blocking connect reads its outcome from SO_ERROR once the socket first
// polls writable.
//
// The test backend (cLoopbackSockets) runs over the real one, refuses every
// address but 127.0.0.1 and counts the sockets it made.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using tSocketHandle = std::uintptr_t;
inline constexpr tSocketHandle kInvalidSocket = ~tSocketHandle(0);

// The Windows error codes the upper layers test.
namespace sockerr {
inline constexpr int Interrupted = 10004;
inline constexpr int BadHandle = 10009;
inline constexpr int Access = 10013;
inline constexpr int Fault = 10014;
inline constexpr int Invalid = 10022;
inline constexpr int TooManyOpen = 10024;
inline constexpr int WouldBlock = 10035;
inline constexpr int InProgress = 10036;
inline constexpr int Already = 10037;
inline constexpr int NotSocket = 10038;
inline constexpr int DestinationRequired = 10039;
inline constexpr int MessageSize = 10040;
inline constexpr int ProtocolType = 10041;
inline constexpr int NoProtocolOption = 10042;
inline constexpr int ProtocolNotSupported = 10043;
inline constexpr int SocketNotSupported = 10044;
inline constexpr int OperationNotSupported = 10045;
inline constexpr int FamilyNotSupported = 10046;
inline constexpr int AddressFamilyNotSupported = 10047;
inline constexpr int AddressInUse = 10048;
inline constexpr int AddressNotAvailable = 10049;
inline constexpr int NetworkDown = 10050;
inline constexpr int NetworkUnreachable = 10051;
inline constexpr int NetworkReset = 10052;
inline constexpr int ConnectionAborted = 10053;
inline constexpr int ConnectionReset = 10054;
inline constexpr int NoBuffers = 10055;
inline constexpr int IsConnected = 10056;
inline constexpr int NotConnected = 10057;
inline constexpr int ShutDown = 10058;
inline constexpr int TooManyReferences = 10059;
inline constexpr int TimedOut = 10060;
inline constexpr int ConnectionRefused = 10061;
inline constexpr int Loop = 10062;
inline constexpr int NameTooLong = 10063;
inline constexpr int HostDown = 10064;
inline constexpr int HostUnreachable = 10065;
inline constexpr int SystemCallFailure = 10107;
}  // namespace sockerr

// The Windows code for an errno value (0 stays 0). `shutForSending` tells an
// EPIPE on a socket that we shut down ourselves (10058) from one whose peer
// went away (10054).
int translateSocketError(int posixError, bool shutForSending = false);

// Option levels and names, ioctl commands and flags, in Windows numbers.
inline constexpr int kSolSocket = 0xFFFF;
inline constexpr int kSoReuseAddr = 0x0004;
inline constexpr int kSoKeepAlive = 0x0008;
inline constexpr int kSoBroadcast = 0x0020;
inline constexpr int kSoSndBuf = 0x1001;
inline constexpr int kSoRcvBuf = 0x1002;
inline constexpr int kSoError = 0x1007;
inline constexpr int kSoType = 0x1008;
inline constexpr int kIpProtoTcp = 6;
inline constexpr int kTcpNoDelay = 1;
inline constexpr std::uint32_t kFionbio = 0x8004667Eu;
inline constexpr std::uint32_t kFionread = 0x4004667Fu;
inline constexpr int kMsgOob = 1;
inline constexpr int kMsgPeek = 2;
inline constexpr int kMsgDontRoute = 4;
inline constexpr int kMsgWaitAll = 8;
inline constexpr int kAfInet = 2;
inline constexpr int kSockStream = 1;
inline constexpr int kSockDgram = 2;

// Status bits of poll().
inline constexpr int kPollReadable = 1;
inline constexpr int kPollWritable = 2;
inline constexpr int kPollException = 4;

// The IPv4 socket-address record: family, port and address in network byte
// order, eight filler bytes; 16 bytes as on the wire of the socket calls.
struct sSockAddrIn {
    std::uint16_t family = kAfInet;
    std::uint16_t port = 0;
    std::uint32_t address = 0;
    std::uint8_t zero[8] = {};
};
static_assert(sizeof(sSockAddrIn) == 16, "the IPv4 address record is 16 bytes");

class iSockets {
public:
    virtual ~iSockets() = default;

    virtual tSocketHandle open(int family, int type, int protocol, int& error) = 0;
    virtual int close(tSocketHandle s, int& error) = 0;
    // `address` and `length` may both be null; otherwise length holds the
    // record's room and comes back as its size.
    virtual tSocketHandle accept(tSocketHandle s, void* address, int* length, int& error) = 0;
    virtual int bind(tSocketHandle s, const void* address, int length, int& error) = 0;
    virtual int connect(tSocketHandle s, const void* address, int length, int& error) = 0;
    virtual int listen(tSocketHandle s, int backlog, int& error) = 0;
    virtual int peerName(tSocketHandle s, void* address, int* length, int& error) = 0;
    virtual int sockName(tSocketHandle s, void* address, int* length, int& error) = 0;
    virtual int getOption(tSocketHandle s, int level, int name, void* value, int* length, int& error) = 0;
    virtual int setOption(tSocketHandle s, int level, int name, const void* value, int length, int& error) = 0;
    virtual int ioctl(tSocketHandle s, std::uint32_t command, std::uint32_t* argument, int& error) = 0;
    virtual int recv(tSocketHandle s, void* buffer, int length, int flags, int& error) = 0;
    virtual int recvFrom(tSocketHandle s, void* buffer, int length, int flags, void* address, int* addressLength,
                         int& error) = 0;
    virtual int send(tSocketHandle s, const void* data, int length, int flags, int& error) = 0;
    virtual int sendTo(tSocketHandle s, const void* data, int length, int flags, const void* address, int addressLength,
                       int& error) = 0;
    virtual int shutdown(tSocketHandle s, int how, int& error) = 0;
    // Which of the asked status bits hold, waiting at most timeoutMs
    // milliseconds (0 answers at once, a negative time-out waits without
    // end); -1 when the query failed. A connect that failed in the meantime
    // answers kPollException with its error in `error`.
    virtual int poll(tSocketHandle s, int events, int timeoutMs, int& error) = 0;

    // Look-ups: the first IPv4 address of a host name, and a service's port
    // from the services database (protocol may be null); both in network
    // byte order.
    virtual bool hostAddress(const std::string& name, std::uint32_t& address) = 0;
    virtual bool servicePort(const std::string& service, const char* protocol, std::uint16_t& port) = 0;
};

// The current backend (the real one unless a test installed another).
iSockets& sockets();
// Installs a backend; null restores the real one. Between tests only.
void setSockets(std::unique_ptr<iSockets> backend);
std::unique_ptr<iSockets> makePosixSockets();

// Dotted text to an address in network byte order the way the platform's
// inet_addr reads it; 0xFFFFFFFF (INADDR_NONE) when it does not parse.
std::uint32_t inetAddr(const char* text);
// An address in network byte order as dotted text.
std::string inetNtoa(std::uint32_t address);

// The test backend: only 127.0.0.1 may be bound, connected or sent to (any
// other address fails with 10049 or 10051 before the real call), and every
// socket made through it is counted.
class cLoopbackSockets : public iSockets {
public:
    cLoopbackSockets();
    ~cLoopbackSockets() override;

    tSocketHandle open(int family, int type, int protocol, int& error) override;
    int close(tSocketHandle s, int& error) override;
    tSocketHandle accept(tSocketHandle s, void* address, int* length, int& error) override;
    int bind(tSocketHandle s, const void* address, int length, int& error) override;
    int connect(tSocketHandle s, const void* address, int length, int& error) override;
    int listen(tSocketHandle s, int backlog, int& error) override;
    int peerName(tSocketHandle s, void* address, int* length, int& error) override;
    int sockName(tSocketHandle s, void* address, int* length, int& error) override;
    int getOption(tSocketHandle s, int level, int name, void* value, int* length, int& error) override;
    int setOption(tSocketHandle s, int level, int name, const void* value, int length, int& error) override;
    int ioctl(tSocketHandle s, std::uint32_t command, std::uint32_t* argument, int& error) override;
    int recv(tSocketHandle s, void* buffer, int length, int flags, int& error) override;
    int recvFrom(tSocketHandle s, void* buffer, int length, int flags, void* address, int* addressLength,
                 int& error) override;
    int send(tSocketHandle s, const void* data, int length, int flags, int& error) override;
    int sendTo(tSocketHandle s, const void* data, int length, int flags, const void* address, int addressLength,
               int& error) override;
    int shutdown(tSocketHandle s, int how, int& error) override;
    int poll(tSocketHandle s, int events, int timeoutMs, int& error) override;
    bool hostAddress(const std::string& name, std::uint32_t& address) override;
    bool servicePort(const std::string& service, const char* protocol, std::uint16_t& port) override;

    // Sockets made (opened or accepted) so far, and those still open.
    int created() const { return m_created.load(); }
    int stillOpen() const { return m_open.load(); }
    // Connects, binds and sends refused for their address.
    int refused() const { return m_refused.load(); }

    static bool isLoopback(const void* address, int length);

private:
    std::unique_ptr<iSockets> m_real;
    std::atomic<int> m_created{0};
    std::atomic<int> m_open{0};
    std::atomic<int> m_refused{0};
};

}  // namespace platform
