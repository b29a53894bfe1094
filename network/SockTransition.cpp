/*
 * Moves a queue of requests over one non-blocking connection, one step per process() call. The
 * head is connected or attached, sent, and its reply read; the first exchange after init goes
 * through the test step, later ones through the two numbered steps. With an empty queue, or a
 * pushed frame half read, the listening archive reads instead. Finished frames meet in
 * onPacketReceive, which calls back and pops the head. Failures close the socket, and the next
 * step reconnects for whatever is still queued. Callbacks run inside these steps and may change
 * the queue, so it is looked at afresh after them.
 */
#include "network/SockTransition.h"

#include <cstring>
#include <vector>

#include "system/Timer.h"
#include "platform/clock/Clock.h"
#include "platform/registry/Registry.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

namespace Engine {

namespace {

using namespace platform::sockerr;

// Reads a text value of the settings key whole, however long, up to the cap;
// a longer or missing value gives an empty text. The scratch copy is wiped.
String readSetting(const char* name, UInt cap) {
    const platform::iRegistry& store = platform::registry();
    std::uint32_t size = 0;
    // The first query passes no buffer and serves to learn the size, which comes back with
    // MoreData.
    if (platform::queryValue(store, cSockTransition::SETTINGS_KEY, name, nullptr, size) !=
            platform::eRegistryResult::MoreData ||
        size == 0 || size > cap)
        return String();
    std::vector<char> buffer(size, 0);
    String text;
    // strlen stops at the first zero, so a terminator stored with the value does not become part
    // of the text.
    if (platform::queryValue(store, cSockTransition::SETTINGS_KEY, name, buffer.data(), size) ==
        platform::eRegistryResult::Ok)
        text.assign(buffer.data(), std::strlen(buffer.data()));
    std::memset(buffer.data(), 0, buffer.size());
    return text;
}

}  // namespace

// ---- sRequest ------------------------------------------------------------

void cSockTransition::sRequest::rewind() {
    request.setSocket(nullptr);
    reply.setSocket(nullptr);
    reply.reset();
    request.rewind();
    // With both flags down the send step starts afresh, and the statistics leave this request out
    // until that step raises waiting again.
    sent = false;
    waiting = false;
}

// ---- clock ---------------------------------------------------------------

LongLong cSockTransition::now() { return static_cast<LongLong>(platform::clock().milliseconds()); }

// A stamp of 0xFFFFFF00 read at 0x00000400 gives 0x500, which is 1280 ms and counts as 1 second.
// Spans of 2^32 ms, about 49 days, or longer come out too short.
LongLong cSockTransition::secondsSince(LongLong stamp) {
    // The clock is 32-bit and wraps: subtract without sign.
    const std::uint32_t passed = platform::clock().milliseconds() - static_cast<std::uint32_t>(stamp);
    // Rounded down: 14999 ms is still 14, below a limit of 15.
    return static_cast<LongLong>(passed / 1000);
}

// ---- life ----------------------------------------------------------------

cSockTransition::cSockTransition() = default;

cSockTransition::~cSockTransition() {
    // An exception that escaped a destructor would end the program, so everything is caught here.
    try {
        closeSocket();
        clearRequests();
        m_active = false;
    } catch (const String& e) {
        logError(e);
        clearErrorTrace();
    } catch (...) {
        clearErrorTrace();
    }
}

// May be called again on a live object: it drops the queue, closes the connection and starts the
// mode test over. Handlers, tag and statistics stay as they are. No connection is opened here;
// process() does that once a request is queued.
void cSockTransition::init(const String& host, Int port) {
    QV_TRY
        m_proxyEnabled = false;
        m_modeDecided = false;
        m_testSent = false;
        m_host = host;
        m_port = port;
        clearRequests();
        readProxySettings();
        // A connection left from before is closed, not forgotten.
        closeSocket();
        m_active = true;
        m_receivingPush = false;
    QV_CATCH("cSockTransition::init")
}

void cSockTransition::readProxySettings() {
    String server = readSetting("ProxyServer", MAX_SETTING_BYTES);
    // Credentials in front of the host ("user:password@") are never kept.
    const auto at = server.rfind('@');
    if (at != String::npos) {
        // Erasing merely moves the host down. Without the overwriting, credentials longer than the
        // host could leave their tail in the string's buffer.
        std::fill(server.begin(), server.begin() + static_cast<std::ptrdiff_t>(at) + 1, '\0');
        server.erase(0, at + 1);
    }
    const auto colon = server.find(':');
    m_proxyHost = colon == String::npos ? server : server.substr(0, colon);
    Int proxyPort = 0;
    fromString(proxyPort, colon == String::npos ? server : server.substr(colon + 1));
    m_proxyPort = proxyPort;
    m_proxyEnabled = readSetting("ProxyEnable", MAX_SETTING_BYTES) == "1";
}

// Queued requests vanish without their callbacks being called, and process() does nothing until
// init runs again.
void cSockTransition::stop() {
    closeSocket();
    clearRequests();
    m_active = false;
}

Bool cSockTransition::isDown() {
    QV_TRY
        return m_socket.isDown();
    QV_CATCH("cSockTransition::isDown")
}

void cSockTransition::clearRequests() { m_requests.clear(); }

// Leaves the queue in place. The invalid handle is what tells process() to rewind the head and
// connect again.
void cSockTransition::closeSocket() {
    if (m_socket.isValid())
        m_socket.close();
    else
        m_socket.detach();
    // The system reuses descriptor numbers: nothing may keep the old one.
    m_listenArch.setSocket(nullptr);
    m_listenArch.reset();
    // All queued requests are visited, not just the head: one that was already attached can sit
    // behind an urgent request put in front of it.
    for (sRequest& r : m_requests) {
        r.request.setSocket(nullptr);
        r.reply.setSocket(nullptr);
        r.tunnel.setSocket(nullptr);
    }
}

// ---- queue ---------------------------------------------------------------

cSockTransition::sRequest& cSockTransition::enqueue(Bool front, ULong context1, ULong context2, Bool critical,
                                                    tAnswerCallback callback, Bool clockAtConnect) {
    // The tunnel choice and the tag are fixed at this moment; later changes to the members do not
    // reach a request already queued. A list element stays where it is, so the returned reference
    // holds until the request leaves the queue.
    sRequest request(context1, context2, callback);
    request.useTunnel = m_proxyEnabled;
    request.tag = m_tag;
    request.critical = critical;
    request.clockAtConnect = clockAtConnect;
    if (front) {
        m_requests.push_front(std::move(request));
        return m_requests.front();
    }
    m_requests.push_back(std::move(request));
    return m_requests.back();
}

cSockTransition::sRequest& cSockTransition::addRequest(ULong context1, ULong context2, Bool critical,
                                                       tAnswerCallback callback, Bool clockAtConnect) {
    return enqueue(false, context1, context2, critical, callback, clockAtConnect);
}

cSockTransition::sRequest& cSockTransition::addUrgentRequest(ULong context1, ULong context2, Bool critical,
                                                             tAnswerCallback callback, Bool clockAtConnect) {
    return enqueue(true, context1, context2, critical, callback, clockAtConnect);
}

// The pointer is compared and never read, so it may belong to a request that is already gone.
cSockTransition::tRequests::iterator cSockTransition::find(const sRequest* request) {
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it)
        if (&*it == request) return it;
    return m_requests.end();
}

// ---- the frame step ------------------------------------------------------

void cSockTransition::attach(sRequest& head) {
    // A request that comes up on a connection it was not sent on starts
    // over, so that it really goes out again.
    head.rewind();
    // These must follow rewind(), which has just detached the request and the reply.
    head.request.setSocket(&m_socket);
    head.reply.setSocket(&m_socket);
    head.tunnel.setSocket(&m_socket);
    // The send time-out starts here, so time spent queued behind other requests does not count
    // against it.
    head.request.m_startedAt = now();
    head.tunnel.m_startedAt = head.request.m_startedAt;
}

void cSockTransition::process() {
    if (!m_active) return;
    // A pushed frame half read keeps the listening path until it ends. Otherwise the head's reply
    // would start reading in the middle of that frame.
    if (!m_requests.empty() && !m_receivingPush) {
        const auto position = m_requests.begin();
        sRequest& head = *position;
        if (!m_socket.isValid()) {
            head.rewind();
            connectRequest(head);
            head.tunnel.setSocket(&m_socket);
            head.request.m_startedAt = now();
            head.tunnel.m_startedAt = head.request.m_startedAt;
        } else if (!head.request.getSocket().isValid()) {
            // The connection outlived the previous request, so the new head joins it instead of
            // opening another.
            attach(head);
        }
        // Once decided, the mode stays decided until the next init.
        if (!m_modeDecided)
            processDirectTestConnection(head);
        else
            processDirectConnection_1(position, head);
    } else {
        processDirectListen();
    }

    // Without a timer instance the countdown stands still.
    iTimer* timer = iTimer::getInstance();
    m_statCountdown -= timer ? timer->getDt() : 0.0f;
    if (m_statCountdown <= 0.0f) {
        m_statCountdown += m_statPeriod;
        resolveAverageResponceTime();
    }
}

void cSockTransition::connectRequest(sRequest& head) {
    // The address first: a host that is not a dotted address throws before
    // a socket exists.
    const cNetAddrIn address(m_host, static_cast<UInt16>(m_port));
    cSocket socket;
    socket.create(platform::kAfInet, platform::kSockStream, 0);
    // This has to come before connect, which would otherwise hold up the frame until the handshake
    // ends. The results are not looked at: a pending connect reports an error too, and a real
    // failure shows in the send step or through its time-out.
    socket.setNonBlocking(1);
    socket.setOption(platform::kIpProtoTcp, platform::kTcpNoDelay, 1);
    socket.connect(address);  // completes later; its writability tells
    m_socket = socket;
    head.request.setSocket(&m_socket);
    head.reply.setSocket(&m_socket);
    if (head.useTunnel) {
        // The proxy's tunnel request. It is prepared but never sent: the
        // tunnel is not in use.
        head.tunnel.reset();
        const String text = "CONNECT " + m_host + ":" + intToString(m_port) + " HTTP/1.0\r\n\r\n";
        head.tunnel << text.c_str();
        head.tunnel.setSocket(&m_socket);
        head.tunnelSent = false;
        head.tunnel.m_startedAt = now();
        if (head.clockAtConnect) head.request.m_startedAt = now();
    } else {
        head.request.m_startedAt = now();
    }
    head.connectedAt = now();
    head.waiting = false;
}

// Carries the first exchange over as many frames as it needs: m_testSent separates sending from
// waiting for the answer. Every ending decides the mode, so the numbered steps take over. After a
// failure the callback gets -1 but the request stays at the head, and once the socket is closed it
// goes out again on a new connection. A good answer reaches the callback as status 1 with a null
// archive.
void cSockTransition::processDirectTestConnection(sRequest& head) {
    QV_TRY
        const ULong c1 = head.request.m_context1;
        const ULong c2 = head.request.m_context2;
        const tAnswerCallback callback = head.request.m_callback;
        if (!m_testSent) {
            if (head.request.isWritable()) {
                const Int result = head.request.send();
                if (result == 1) {
                    m_testSent = true;
                    head.reply.reset();
                    head.reply.setSocket(&m_socket);
                    head.reply.m_startedAt = now();
                } else if (result == -1) {
                    m_modeDecided = true;
                    onPacketReceive(c1, c2, callback, nullptr, -1);
                    closeSocket();
                }
            } else {
                const Int error = head.request.getSocket().getLastError();
                // While the connect is under way the socket is not writable and shows WouldBlock
                // or no error; both keep waiting until the time-out.
                if ((error != WouldBlock && error != 0) ||
                    secondsSince(head.request.m_startedAt) >= REQUEST_TIMEOUT_S) {
                    m_modeDecided = true;
                    onPacketReceive(c1, c2, callback, nullptr, -1);
                    closeSocket();
                }
            }
            return;
        }
        if (head.reply.isReadable()) {
            const Int result = head.reply.receive();
            if (result == 1) {
                m_modeDecided = true;
                const UInt length = head.reply.getSize();
                // Affects requests queued from now on, since enqueue() copies the flag.
                if (length == 1) m_proxyEnabled = false;
                // An empty frame is the server closing without an answer.
                onPacketReceive(c1, c2, callback, nullptr, length == 0 ? -1 : 1);
            } else if (result == -1 && head.reply.getSocket().getLastError() != WouldBlock) {
                m_modeDecided = true;
                onPacketReceive(c1, c2, callback, nullptr, -1);
            }
        } else if (secondsSince(head.reply.m_startedAt) >= REQUEST_TIMEOUT_S) {
            m_modeDecided = true;
            onPacketReceive(c1, c2, callback, nullptr, -1);
        }
    QV_CATCH("cSockTransition::processDirectTestConnection")
}

// The sending half. Until the request is wholly out, each call returns and the next frame tries
// again; after that, calls go straight on to the receiving half.
void cSockTransition::processDirectConnection_1(tRequests::iterator position, sRequest& head) {
    QV_TRY
        if (!head.sent) {
            if (head.request.isWritable()) {
                // Raised before the send, so that the averages count the request from its first
                // attempt.
                head.waiting = true;
                const Int result = head.request.send();
                if (result == 1) {
                    head.sent = true;
                    head.reply.reset();
                    head.reply.m_startedAt = now();
                } else {
                    const Int error = head.request.getSocket().getLastError();
                    // A partial send or WouldBlock waits for the next frame; a hard error gives up
                    // the connection and the whole queue.
                    if (result == -1 && error != WouldBlock && error != 0)
                        dropConnection(position, head.request.getSocket());
                    return;
                }
            } else {
                // onTimeout() may erase the request, so head must not be touched after it.
                if (secondsSince(head.request.m_startedAt) >= REQUEST_TIMEOUT_S) onTimeout(position);
                return;
            }
        }
        processDirectConnection_2(position, head);
    QV_CATCH("cSockTransition::processDirectConnection_1")
}

void cSockTransition::processDirectConnection_2(tRequests::iterator position, sRequest& head) {
    QV_TRY
        if (!head.reply.isReadable()) {
            // The answer has its own limit, counted from the moment the send was completed, not
            // from the start of the request.
            if (secondsSince(head.reply.m_startedAt) >= REQUEST_TIMEOUT_S) onTimeout(position);
            return;
        }
        const Int result = head.reply.receive();
        if (result == 1) {
            // An answer completes the head, whether it has a callback or not.
            const ULong c1 = head.request.m_context1;
            const ULong c2 = head.request.m_context2;
            const tAnswerCallback callback = head.request.m_callback;
            // A frame of size 0 counts as a failure and closes the connection. An ordinary request
            // stays at the head and is sent again, unlike after a time-out, which erases it; a
            // critical one takes the whole queue with it.
            if (head.reply.getSize() == 0) {
                if (head.critical) {
                    // A copy: the callback may change the queue the head is in.
                    const sRequest copy = head;  // NOLINT(performance-unnecessary-copy-initialization)
                    onPacketReceive(c1, c2, callback, nullptr, -1);
                    failCritical(copy);
                } else {
                    onPacketReceive(c1, c2, callback, nullptr, -1);
                }
            } else {
                onPacketReceive(c1, c2, callback, &head.reply, 1);
            }
        } else if (result == -1) {
            if (head.reply.getSocket().getLastError() != WouldBlock) dropConnection(position, head.reply.getSocket());
        } else if (head.reply.getSocket().isDown()) {
            // An incomplete frame is normal, but once the socket's last error says the link is
            // gone, the rest will not come.
            dropConnection(position, head.reply.getSocket());
        }
    QV_CATCH("cSockTransition::processDirectConnection_2")
}

void cSockTransition::processDirectListen() {
    QV_TRY
        m_receivingPush = true;
        // closeSocket() detaches this archive, so after a reconnect it has to join the new
        // connection here.
        if (!m_listenArch.getSocket().isValid()) {
            m_listenArch.setSocket(&m_socket);
            m_listenArch.reset();
        }
        if (!m_listenArch.isReadable()) {
            // Between frames the flag drops, which lets process() turn to the queue again; within
            // a frame it stays up.
            m_receivingPush = m_listenArch.isFrameUnderWay();
            return;
        }
        const Int result = m_listenArch.receive();
        if (result == 1) {
            m_receivingPush = false;
            // The first byte is only peeked at here, because onPacketReceive() reads it again as
            // the kind. A zero must not get that far: it would count as an answer and could pop a
            // request.
            if (m_listenArch.getSize() == 0) {
                onPacketReceive(0, 0, nullptr, nullptr, -1);
            } else if (*m_listenArch.getData(0) != 0) {
                onPacketReceive(0, 0, nullptr, &m_listenArch, 1);
            }
            // An answer nobody asked for is dropped here; whatever was
            // delivered leaves the archive.
            m_listenArch.reset();
        } else if (result == 0 && m_listenArch.getSocket().isDown()) {
            m_receivingPush = false;
        }
    QV_CATCH("cSockTransition::processDirectListen")
}

// ---- endings -------------------------------------------------------------

void cSockTransition::discardFrame(iArch* archive) {
    if (!archive) return;
    if (archive == &m_listenArch) {
        m_listenArch.reset();
        return;
    }
    // The search compares addresses, because onMessage may have removed the request and destroyed
    // the archive with it.
    for (sRequest& r : m_requests)
        if (&r.reply == archive) {
            r.reply.reset();
            return;
        }
}

void cSockTransition::onPacketReceive(ULong context1, ULong context2, tAnswerCallback callback, iArch* archive,
                                      Int status) {
    QV_TRY
        if (status == -1) {
            // The head is not popped on failure; whether it is retried, erased or dropped with the
            // queue is up to the caller.
            if (callback) callback(context1, context2, archive, -1);
            if (!m_requests.empty())
                addResponceTime(static_cast<Float>(secondsSince(m_requests.front().request.m_startedAt)));
            closeSocket();
            return;
        }
        // On these archives << reads, so this takes the kind byte and leaves the body to the
        // handler. A null archive keeps kind at 0 and is treated as an answer.
        Byte kind = 0;
        if (archive) *archive << kind;
        if (kind != 0) {
            if (onMessage) onMessage(kind, archive);
            // A pushed message is not the head's answer: the request stays queued, and its emptied
            // reply goes on waiting for the real one.
            discardFrame(archive);
            return;
        }
        if (callback) callback(context1, context2, archive, status);
        // Tested after the callback, which may have emptied the queue.
        if (!m_requests.empty()) {
            addResponceTime(static_cast<Float>(secondsSince(m_requests.front().request.m_startedAt)));
            if (!m_requests.empty()) m_requests.pop_front();
        }
    QV_CATCH("cSockTransition::onPacketReceive")
}

void cSockTransition::failCritical(const sRequest& request) {
    // The argument can be an element of the queue, as it is in onTimeout(), and clearing the queue
    // would destroy it before the handler sees it.
    sRequest copy = request;
    clearRequests();
    if (onCriticalFailure) onCriticalFailure(&copy);
}

void cSockTransition::onTimeout(tRequests::iterator request) {
    // Kept for comparison, since the callback may erase the element and make the iterator invalid.
    const sRequest* const which = &*request;
    const ULong c1 = request->request.m_context1;
    const ULong c2 = request->request.m_context2;
    const tAnswerCallback callback = request->request.m_callback;
    if (callback) callback(c1, c2, nullptr, -1);
    closeSocket();
    // The callback may have changed the queue: find the request again.
    const auto it = find(which);
    if (it == m_requests.end()) return;
    // An ordinary request goes alone and the rest continue on a new connection; a critical one
    // ends the whole queue.
    if (!it->critical)
        m_requests.erase(it);
    else
        failCritical(*it);
}

void cSockTransition::dropConnection(tRequests::iterator, const cSocket& socket) {
    // Read first: the socket may be part of an archive that the next two calls detach and destroy.
    // The dropped requests get no callback; onConnectionLost is the one notice.
    const Bool networkDown = socket.isDown();
    closeSocket();
    clearRequests();
    if (onConnectionLost) onConnectionLost(networkDown);
}

// ---- statistics ----------------------------------------------------------

void cSockTransition::addResponceTime(Float seconds) {
    QV_TRY
        if (m_responceCount >= MAX_RESPONSE_SAMPLES) {
            // With ten samples stored, the eleventh is not recorded; it triggers the averaging,
            // which empties the buffer for the next.
            resolveAverageResponceTime();
            return;
        }
        m_responceTimes[m_responceCount++] = seconds;
    QV_CATCH("cSockTransition::addResponceTime")
}

void cSockTransition::resolveAverageResponceTime() {
    QV_TRY
        Float sum = 0.0f;
        for (Int i = 0; i < m_responceCount; ++i) sum += m_responceTimes[i];
        Int count = m_responceCount;
        // A head still waiting counts with its age so far, so a slow server raises the average
        // before its answer arrives. Samples of 1 and 2 seconds and a head waiting for 6 give 9 /
        // 3 = 3.
        if (!m_requests.empty() && m_requests.front().waiting) {
            sum += static_cast<Float>(secondsSince(m_requests.front().request.m_startedAt));
            ++count;
        }
        // With nothing to count, the previous average stays, and a division by zero is avoided.
        if (count != 0) m_averageResponceTime = sum / static_cast<Float>(count);
        // The period restarts here too when a full buffer, not the countdown, caused the call.
        m_statCountdown = m_statPeriod;
        m_responceCount = 0;
    QV_CATCH("cSockTransition::resolveAverageResponceTime")
}

}  // namespace Engine
