#pragma once
// The network transport's request/answer connection. One TCP connection to
// a server given as a dotted IPv4 address and a port; queued requests go out
// one at a time, each framed answer (first body byte 0) completes the head
// request through its callback, frames of any other kind are messages the
// server pushed and go to onMessage.
//
// Nothing waits: every socket call is a zero time-out poll, and the frame
// driver (cLogic::process) calls process() once at the start of every frame
// while an instance exists. The game itself never creates one; an owner
// constructs it, calls init, sets its handlers and enqueues requests.
//
// Time-outs count whole seconds on the platform's monotonic clock. The
// protocol is plain and unauthenticated: it carries nothing secret.
#include <list>

#include "network/Arch.h"
#include "network/Socket.h"
#include "system/Singleton.h"
#include "system/String.h"

namespace Engine {

class cSockTransition : public cSingleton<cSockTransition> {
public:
    // Seconds a request may wait to be sent, and then for its answer.
    static constexpr LongLong REQUEST_TIMEOUT_S = 15;
    static constexpr Int MAX_RESPONSE_SAMPLES = 10;
    // The registry key and values init reads, and the most of a value it
    // takes.
    static constexpr const char* SETTINGS_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    static constexpr UInt MAX_SETTING_BYTES = 64 * 1024;

    struct sRequest {
        sRequest(ULong context1, ULong context2, tAnswerCallback callback) : request(context1, context2, callback) {}

        // Detaches both archives, empties the reply and starts the request's
        // bytes over, so that it can be sent again.
        void rewind();

        cSockOutArch request;
        cSockOutArch tunnel;
        cSockInArch reply;
        Bool sent = false;
        Bool useTunnel = false;
        Bool tunnelSent = false;
        Bool clockAtConnect = false;
        Bool critical = false;
        LongLong connectedAt = 0;
        Bool waiting = false;
        String tag;
    };
    using tRequests = std::list<sRequest>;
    using tCriticalFailureHandler = void (*)(sRequest* request);
    using tConnectionLostHandler = void (*)(Bool networkDown);
    using tMessageHandler = void (*)(Byte kind, iArch* message);

    cSockTransition();
    ~cSockTransition() override;

    void init(const String& host, Int port);
    sRequest& addRequest(ULong context1, ULong context2, Bool critical, tAnswerCallback callback, Bool clockAtConnect);
    sRequest& addUrgentRequest(ULong context1, ULong context2, Bool critical, tAnswerCallback callback,
                               Bool clockAtConnect);
    // One step per frame.
    virtual void process();
    void stop();
    Bool isDown();

    void addResponceTime(Float seconds);
    void resolveAverageResponceTime();

    void onPacketReceive(ULong context1, ULong context2, tAnswerCallback callback, iArch* archive, Int status);
    void onTimeout(tRequests::iterator request);
    void dropConnection(tRequests::iterator request, const cSocket& socket);
    void connectRequest(sRequest& head);
    void processDirectTestConnection(sRequest& head);
    void processDirectConnection_1(tRequests::iterator position, sRequest& head);
    void processDirectConnection_2(tRequests::iterator position, sRequest& head);
    void processDirectListen();
    void clearRequests();

    // Handlers, set by the owner (null: not called).
    tCriticalFailureHandler onCriticalFailure = nullptr;
    tConnectionLostHandler onConnectionLost = nullptr;
    tMessageHandler onMessage = nullptr;

    // Read-outs.
    const tRequests& getRequests() const { return m_requests; }
    const cSocket& getSocket() const { return m_socket; }
    const String& getHost() const { return m_host; }
    Int getPort() const { return m_port; }
    const String& getProxyHost() const { return m_proxyHost; }
    Int getProxyPort() const { return m_proxyPort; }
    Bool isProxyEnabled() const { return m_proxyEnabled; }
    Bool isModeDecided() const { return m_modeDecided; }
    Bool isTestSent() const { return m_testSent; }
    Bool isReceivingPush() const { return m_receivingPush; }
    Bool isActive() const { return m_active; }
    Int getResponceCount() const { return m_responceCount; }
    Float getResponceTime(Int index) const { return m_responceTimes[index]; }
    Float getAverageResponceTime() const { return m_averageResponceTime; }
    Float getStatCountdown() const { return m_statCountdown; }
    Float getStatPeriod() const { return m_statPeriod; }
    const cSockInArch& getListenArch() const { return m_listenArch; }
    // Copied into every new request.
    const String& getTag() const { return m_tag; }
    void setTag(const String& tag) { m_tag = tag; }

    // The monotonic clock's stamp, and the whole seconds passed since one.
    static LongLong now();
    static LongLong secondsSince(LongLong stamp);

private:
    sRequest& enqueue(Bool front, ULong context1, ULong context2, Bool critical, tAnswerCallback callback,
                      Bool clockAtConnect);
    void readProxySettings();
    // Closes the connection; nothing queued or listening keeps its handle.
    void closeSocket();
    void attach(sRequest& head);
    // Empties the queue and hands a copy of the failed request to
    // onCriticalFailure.
    void failCritical(const sRequest& request);
    // The queued request at that address, or the end.
    tRequests::iterator find(const sRequest* request);
    // Empties an archive after its frame was delivered, unless the handler
    // took it away with its request.
    void discardFrame(iArch* archive);

    tRequests m_requests;
    cSocket m_socket;
    Int m_port = 0;
    String m_host;
    Int m_proxyPort = 0;
    String m_proxyHost;
    Bool m_proxyEnabled = false;
    Bool m_modeDecided = false;
    Bool m_testSent = false;
    Bool m_receivingPush = false;
    cSockInArch m_listenArch;
    Bool m_active = false;
    Int m_responceCount = 0;
    Float m_responceTimes[MAX_RESPONSE_SAMPLES] = {};
    Float m_averageResponceTime = 0.0f;
    Float m_statCountdown = 5.0f;
    Float m_statPeriod = 5.0f;
    String m_tag;
};

}  // namespace Engine
