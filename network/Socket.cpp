/*
 * Wraps a platform socket handle so that the socket calls leave their error in m_lastError, from
 * which the yes-or-no answers and isDown() are drawn. The next call overwrites that error, so it
 * has to be read straight away. Timed polls go through status(), which turns a failed poll into no
 * bits. The whole-buffer transfers repeat single sends or receives until the data is through, the
 * peer stops or time runs out.
 */
#include "network/Socket.h"

#include <chrono>
#include <climits>

#include "platform/clock/Clock.h"

namespace Engine {

namespace {

platform::iSockets& api() { return platform::sockets(); }

// Microseconds and seconds as a poll time-out, rounded up to whole
// milliseconds; negative parts count as zero.
int toMilliseconds(Long microseconds, Long seconds) {
    // Rounding up keeps a short wait from turning into no wait at all: 1 microsecond becomes 1 ms,
    // and 2 seconds with 1500 microseconds become 2002 ms. The sum is 64-bit, so the clamp to
    // INT_MAX sees the true value.
    const LongLong us = microseconds > 0 ? microseconds : 0;
    const LongLong s = seconds > 0 ? seconds : 0;
    const LongLong ms = s * 1000 + (us + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

// A constructor has no result to return, so a failed open shows in the last error alone.
cSocket::cSocket(Int family, Int type, Int protocol) { create(family, type, protocol); }

Bool cSocket::ok(int result) {
    (void)result;
    // The call's return value plays no part, so success rests wholly on the error the platform
    // layer reports.
    return m_lastError == 0;
}

Bool cSocket::create(Int family, Int type, Int protocol) {
    int error = 0;
    m_handle = api().open(family, type, protocol, error);
    m_lastError = error;
    return m_lastError == 0;
}

cSocket cSocket::accept() {
    int error = 0;
    cSocket accepted;
    accepted.m_handle = api().accept(m_handle, nullptr, nullptr, error);
    // The error belongs to the listening socket; the accepted one does not receive it.
    m_lastError = error;
    return accepted;
}

cSocket cSocket::accept(iNetAddr& peer) {
    // The length goes in as the room available and comes back as the size filled in. An earlier
    // call may have shortened it, hence the reset.
    peer.resetLength();
    int error = 0;
    int length = peer.getLength();
    cSocket accepted;
    accepted.m_handle = api().accept(m_handle, peer.getRecord(), &length, error);
    m_lastError = error;
    if (error == 0) peer.length() = length;
    return accepted;
}

Bool cSocket::bind(const iNetAddr& address) {
    int error = 0;
    const int r = api().bind(m_handle, address.getRecord(), address.getLength(), error);
    m_lastError = error;
    return ok(r);
}

Bool cSocket::close() {
    int error = 0;
    const int r = api().close(m_handle, error);
    // Forgotten even when the close fails: the system may hand the same number to another socket,
    // and a second close would hit that one.
    m_handle = INVALID_HANDLE;
    m_lastError = error;
    return ok(r);
}

void cSocket::detach() {
    // Gives the handle up without closing it and clears the error, so that isDown() no longer
    // reports the old connection.
    m_handle = INVALID_HANDLE;
    m_lastError = 0;
}

// On a non-blocking socket, false with WouldBlock means the connect is under way, not that it
// failed.
Bool cSocket::connect(const iNetAddr& address) {
    int error = 0;
    const int r = api().connect(m_handle, address.getRecord(), address.getLength(), error);
    m_lastError = error;
    return ok(r);
}

Bool cSocket::getPeerName(iNetAddr& address) {
    address.resetLength();
    int error = 0;
    int length = address.getLength();
    const int r = api().peerName(m_handle, address.getRecord(), &length, error);
    m_lastError = error;
    if (error == 0) address.length() = length;
    return ok(r);
}

Bool cSocket::getSockName(iNetAddr& address) {
    address.resetLength();
    int error = 0;
    int length = address.getLength();
    const int r = api().sockName(m_handle, address.getRecord(), &length, error);
    m_lastError = error;
    if (error == 0) address.length() = length;
    return ok(r);
}

Bool cSocket::getOption(Int level, Int name, void* value) {
    int error = 0;
    // The value is read as 4 bytes, so the caller's buffer must hold at least that many.
    int length = 4;
    const int r = api().getOption(m_handle, level, name, value, &length, error);
    m_lastError = error;
    return ok(r);
}

Bool cSocket::setOption(Int level, Int name, Int value) {
    int error = 0;
    const int r = api().setOption(m_handle, level, name, &value, sizeof value, error);
    m_lastError = error;
    return ok(r);
}

Bool cSocket::ioctl(Int command, UInt* argument) {
    int error = 0;
    const int r = api().ioctl(m_handle, static_cast<std::uint32_t>(command), argument, error);
    m_lastError = error;
    return ok(r);
}

Bool cSocket::setNonBlocking(Int on) {
    UInt value = static_cast<UInt>(on);
    int error = 0;
    const int r = api().ioctl(m_handle, platform::kFionbio, &value, error);
    m_lastError = error;
    return ok(r);
}

Bool cSocket::listen(Int backlog) {
    int error = 0;
    const int r = api().listen(m_handle, backlog, error);
    m_lastError = error;
    return ok(r);
}

// Answers the number of bytes read, 0 when the peer has ended a stream in an orderly way, or a
// negative number with the error kept.
Int cSocket::recv(void* buffer, Int length, Int flags) {
    int error = 0;
    const int r = api().recv(m_handle, buffer, length, flags, error);
    m_lastError = error;
    return r;
}

Int cSocket::recvFrom(iNetAddr& from, void* buffer, Int length, Int flags) {
    from.resetLength();
    int error = 0;
    int addressLength = from.getLength();
    const int r = api().recvFrom(m_handle, buffer, length, flags, from.getRecord(), &addressLength, error);
    m_lastError = error;
    if (r >= 0) from.length() = addressLength;
    return r;
}

Int cSocket::send(const void* data, Int length, Int flags) {
    int error = 0;
    const int r = api().send(m_handle, data, length, flags, error);
    m_lastError = error;
    return r;
}

Int cSocket::sendTo(const iNetAddr& to, const void* data, Int length, Int flags) {
    int error = 0;
    const int r = api().sendTo(m_handle, data, length, flags, to.getRecord(), to.getLength(), error);
    m_lastError = error;
    return r;
}

// Moves length bytes by repeated steps; a step that would block waits 1 ms,
// at most timeoutMs in all (then 10060). A step of 0 bytes ends the transfer.
template <class Step>
Bool cSocket::transferAll(Int length, UInt timeoutMs, Step step) {
    const std::uint32_t start = platform::clock().milliseconds();
    Int done = 0;
    for (;;) {
        const Int n = step(done, length - done);
        // A zero step is success only when everything has moved: for 10 bytes, steps of 6, 4 and 0
        // give true, while 6 and 0 give false.
        if (n == 0) return done == length;
        if (n < 0) {
            if (m_lastError != platform::sockerr::WouldBlock) return false;
            // The limit runs from the start of the transfer, not from the last progress, and is
            // tested only when a step would block. The unsigned difference stays right when the
            // clock wraps.
            if (platform::clock().milliseconds() - start >= timeoutMs) {
                m_lastError = platform::sockerr::TimedOut;
                return false;
            }
            // Yields the processor instead of spinning on a socket that is not ready.
            platform::clock().sleep(1);
            continue;
        }
        done += n;
    }
}

Bool cSocket::sendAll(const void* data, Int length, Int flags, UInt timeoutMs) {
    const auto* bytes = static_cast<const Byte*>(data);
    // send() stores its error in m_lastError, which transferAll() reads to tell a blocked step
    // from a broken one.
    return transferAll(length, timeoutMs, [&](Int _done, Int _left) { return send(bytes + _done, _left, flags); });
}

Bool cSocket::recvAll(void* buffer, Int length, Int flags, UInt timeoutMs) {
    auto* bytes = static_cast<Byte*>(buffer);
    return transferAll(length, timeoutMs, [&](Int _done, Int _left) { return recv(bytes + _done, _left, flags); });
}

Bool cSocket::shutdown(Int how) {
    int error = 0;
    const int r = api().shutdown(m_handle, how, error);
    m_lastError = error;
    return ok(r);
}

Int cSocket::status(int events, Long microseconds, Long seconds) {
    int error = 0;
    const int r = api().poll(m_handle, events, toMilliseconds(microseconds, seconds), error);
    m_lastError = error;
    // No bits for a failed poll, because a negative number would pass any mask test; the reason
    // stays in m_lastError.
    return r < 0 ? 0 : r;
}

Bool cSocket::isReadable(Long microseconds, Long seconds) {
    const Int bits = status(platform::kPollReadable, microseconds, seconds);
    return m_lastError == 0 && (bits & platform::kPollReadable);
}

Bool cSocket::isWritable(Long microseconds, Long seconds) {
    const Int bits = status(platform::kPollWritable, microseconds, seconds);
    // A failed connect can show up as writable too, so the bit counts only when no error came with
    // it.
    return m_lastError == 0 && (bits & platform::kPollWritable);
}

Bool cSocket::hasException(Long microseconds, Long seconds) {
    const Int bits = status(platform::kPollException, microseconds, seconds);
    // The error is deliberately not tested, since a failed connect raises this bit together with
    // its error.
    return (bits & platform::kPollException) != 0;
}

// The arguments go in as the limit and come back as the time spent, not the time left: 1234 ms
// return as 1 second and 234000 microseconds. A caller that loops must set them again.
Bool cSocket::waitReadable(Long& microseconds, Long& seconds) {
    const std::uint32_t start = platform::clock().milliseconds();
    const Bool readable = isReadable(microseconds, seconds);
    const std::uint32_t spent = platform::clock().milliseconds() - start;
    seconds = static_cast<Long>(spent / 1000);
    microseconds = static_cast<Long>((spent % 1000) * 1000);
    return readable;
}

Bool cSocket::waitReadable() {
    int error = 0;
    // Polls directly with -1 to wait without limit; status() would turn a negative time into zero.
    const int r = api().poll(m_handle, platform::kPollReadable, -1, error);
    m_lastError = error;
    return r > 0 && error == 0 && (r & platform::kPollReadable);
}

Int cSocket::getStatus(Long microseconds, Long seconds) {
    const Int bits = status(platform::kPollReadable | platform::kPollWritable | platform::kPollException, microseconds,
                            seconds);
    // A connect that failed meanwhile shows as the exception bit with its
    // error kept; any other failure answers 0.
    if (m_lastError != 0 && !(bits & platform::kPollException)) return 0;
    return bits;
}

Int cSocket::getIntOption(int level, int name) {
    Int value = 0;
    // A failed read also answers 0, so the last error is needed to tell it from an option that is
    // 0.
    if (!getOption(level, name, &value)) return 0;
    return value;
}

Int cSocket::getReuseAddress() { return getIntOption(platform::kSolSocket, platform::kSoReuseAddr); }

Bool cSocket::setReuseAddress(Int on) { return setOption(platform::kSolSocket, platform::kSoReuseAddr, on); }

Int cSocket::getSendBufferSize() { return getIntOption(platform::kSolSocket, platform::kSoSndBuf); }

Int cSocket::getRecvBufferSize() { return getIntOption(platform::kSolSocket, platform::kSoRcvBuf); }

// Answers the error code, so 0 means success here, the reverse of setReuseAddress().
Int cSocket::setSendBufferSize(Int size) {
    setOption(platform::kSolSocket, platform::kSoSndBuf, size);
    return m_lastError;
}

Int cSocket::setRecvBufferSize(Int size) {
    setOption(platform::kSolSocket, platform::kSoRcvBuf, size);
    return m_lastError;
}

Bool cSocket::isDown() const {
    using namespace platform::sockerr;
    // Judges the error of the latest call and does not probe the connection, so a later call that
    // succeeds makes the answer false again. TimedOut is included, so a transfer that ran out of
    // time counts as down.
    switch (m_lastError) {
        case NetworkDown:
        case NetworkReset:
        case ConnectionAborted:
        case ConnectionReset:
        case ShutDown:
        case TimedOut: return true;
        default: return false;
    }
}

sTimeOfDay timeOfDay() {
    using namespace std::chrono;
    // This is wall-clock time, which can jump when the system clock is set; the time-outs above
    // use the platform clock instead. A count of 1500000 microseconds splits into 1 second and
    // 500000.
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    sTimeOfDay t;
    t.seconds = static_cast<LongLong>(us / 1000000);
    t.microseconds = static_cast<Long>(us % 1000000);
    return t;
}

}  // namespace Engine
