#include "platform/window/Window.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <deque>
#include <iterator>
#include <string>

#include "platform/instance/SingleInstance.h"
#include "platform/window/EndBound.h"

namespace platform {

namespace {

// Set by a termination signal; the next look at the message queue turns it
// into a close request.
std::atomic<bool> g_terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// Set with it, and kept once the request was taken: the end under way was
// asked by the system, and no box holds it up (see terminationAsked).
std::atomic<bool> g_terminationAsked{false};
// The process that installed the handlers: a process forked from it (the
// process of a message box) inherits them and must not stay deaf.
std::atomic<pid_t> g_handlingProcess{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");
// A message box is up (see setMessageBoxUp).
std::atomic<bool> g_boxUp{false};

extern "C" void onTerminationSignal(int /*number*/) {
    // A box's own process, forked from the game with its handlers: it ends
    // at once, and the game sees its box gone.
    if (getpid() != g_handlingProcess.load()) _exit(1);
    g_terminationAsked.store(true);
    g_terminationRequested.store(true);
    // While a box is up the game takes it down and ends with its save (see
    // setMessageBoxUp): every signal is that one request. Otherwise the
    // request is made once, and a further signal ends the program at once,
    // should the orderly end be stuck.
    if (g_boxUp.load()) return;
    // Whatever its kind: a user whose SIGTERM went unanswered may well
    // press Ctrl+C next.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int each : kTerminationSignals) sigaction(each, &fallback, nullptr);
}

// The end's bound (see boundTheEnd).
std::atomic<bool> g_boundAllowed{false};
std::atomic<int> g_boundStatus{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// A timer is not inherited by a forked process: only the program gets here.
extern "C" void onEndBound(int /*number*/) { _exit(g_boundStatus.load()); }

// The words and status of an end that a termination signal cuts short (see
// endAtOnceOnTermination). Each text stays where it is until the end's wait
// is over: a signal may be reading the one published before.
struct sAtOnce {
    std::string words;
    int status = 0;
};
std::atomic<const sAtOnce*> g_atOnce{nullptr};
static_assert(std::atomic<const sAtOnce*>::is_always_lock_free, "read in a signal handler");
std::deque<sAtOnce>& atOnceTexts() {
    static std::deque<sAtOnce> texts;
    return texts;
}
// What each termination signal did before the first call.
struct sigaction g_beforeAtOnce[std::size(kTerminationSignals)];

extern "C" void onTerminationAtOnce(int /*number*/) {
    const pid_t handling = g_handlingProcess.load();
    if (handling != 0 && getpid() != handling) _exit(1);
    const sAtOnce* atOnce = g_atOnce.load();
    if (!atOnce) _exit(1);
    const char* at = atOnce->words.data();
    size_t left = atOnce->words.size();
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, at, left);
        if (written <= 0) break;
        at += written;
        left -= static_cast<size_t>(written);
    }
    _exit(atOnce->status);
}

std::unique_ptr<iWindow>& current() {
    static std::unique_ptr<iWindow> instance = createSdlWindow();
    return instance;
}

std::atomic<void (*)()> g_displayLostHook{nullptr};
std::atomic<int (*)()> g_cutShortEndStatus{nullptr};
std::atomic<bool> g_displayLost{false};
std::atomic<std::uint64_t> g_repaintRequests{0};

tRawEventHook& hook() {
    static tRawEventHook instance = nullptr;
    return instance;
}

}  // namespace

iWindow& window() { return *current(); }

void setWindow(std::unique_ptr<iWindow> backend) { current() = backend ? std::move(backend) : createSdlWindow(); }

void setRawEventHook(tRawEventHook h) { hook() = h; }

void installTerminationHandlers() {
    g_handlingProcess.store(getpid());
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // One request only: the handler puts the default back, so that a second
    // signal ends the program at once, should the orderly end be stuck.
    action.sa_flags = SA_RESTART;
    for (const int number : kTerminationSignals) sigaction(number, &action, nullptr);
    // Standard output and error may be a pipe whose reader has gone (a
    // launcher that ended): a line written there fails, and the program goes
    // on to its end and its save.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file written past the user's file-size limit: the write fails (too
    // large) and takes the way of any write the disk refuses, rather than
    // the signal ending the program with nothing saved.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void allowBoundedEnd(bool allow) { g_boundAllowed.store(allow); }

void boundTheEnd(unsigned seconds, int status) noexcept {
    if (!g_boundAllowed.load()) return;
    g_boundStatus.store(status);
    struct sigaction action {};
    action.sa_handler = onEndBound;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    alarm(seconds);
}

void endAtOnceOnTermination(const char* words, int status) noexcept {
    const bool armed = g_atOnce.load() != nullptr;
    if (!words) {
        if (!armed) return;
        for (size_t i = 0; i < std::size(kTerminationSignals); ++i)
            sigaction(kTerminationSignals[i], &g_beforeAtOnce[i], nullptr);
        g_atOnce.store(nullptr);
        atOnceTexts().clear();
        return;
    }
    try {
        std::deque<sAtOnce>& texts = atOnceTexts();
        texts.push_back(sAtOnce{words, status});
        g_atOnce.store(&texts.back());
    } catch (...) {
        // The words before stay, or none: the signal still ends the game.
    }
    if (armed || !g_atOnce.load()) return;
    struct sigaction action {};
    action.sa_handler = onTerminationAtOnce;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i)
        sigaction(kTerminationSignals[i], &action, &g_beforeAtOnce[i]);
}

void requestTermination() {
    g_terminationAsked.store(true);
    g_terminationRequested.store(true);
}

bool terminationPending() { return g_terminationRequested.load(); }

bool terminationAsked() { return g_terminationAsked.load(); }

void forgetTermination() {
    g_terminationRequested.store(false);
    g_terminationAsked.store(false);
}

void setMessageBoxUp(bool up) { g_boxUp.store(up); }

bool displayLost() { return g_displayLost.load(); }

void reportDisplayLost() {
    g_displayLost.store(true);
    requestTermination();
}

bool lookForDisplayLoss() {
    if (!displayLost()) window().noticeDisplayLoss();
    return displayLost();
}

void setDisplayLostHook(void (*h)()) { g_displayLostHook = h; }
void (*displayLostHook())() { return g_displayLostHook.load(); }

void setCutShortEndStatus(int (*status)()) { g_cutShortEndStatus = status; }
int cutShortEndStatus() {
    int (*status)() = g_cutShortEndStatus.load();
    return status ? status() : 0;
}

std::uint64_t repaintRequests() { return g_repaintRequests.load(std::memory_order_acquire); }
void requestRepaint() { g_repaintRequests.fetch_add(1, std::memory_order_acq_rel); }
tRawEventHook rawEventHook() { return hook(); }

bool iWindow::takeTermination(sWindowMessage& out) {
    if (!g_terminationRequested.exchange(false)) return false;
    out = sWindowMessage{};
    out.type = eWindowMessage::Close;
    out.minimized = !displayLost() && exists() && isMinimized();
    return true;
}

bool iWindow::peekMessage(sWindowMessage& out) {
    if (takeTermination(out)) return true;
    if (!m_pending.empty()) {
        out = m_pending.front();
        m_pending.pop_front();
        return true;
    }
    if (m_quitPosted) {
        m_quitPosted = false;
        out = sWindowMessage{};
        out.type = eWindowMessage::Quit;
        out.minimized = exists() && isMinimized();
        return true;
    }
    // Another copy of the program wants this one in front: do what the system
    // would do for it, then tell the engine.
    if (singleInstance().takeRaiseRequest() && exists()) {
        const bool wasMinimized = isMinimized();
        if (wasMinimized) restore();
        raise();
        out = sWindowMessage{};
        out.type = eWindowMessage::Raise;
        out.minimized = wasMinimized;
        return true;
    }
    if (pollMessage(out)) return true;
    // A display lost while the system was asked: the close comes before the
    // frame that would otherwise run now.
    return takeTermination(out);
}

void iWindow::requestClose() {
    sWindowMessage message;
    message.type = eWindowMessage::Close;
    message.minimized = exists() && isMinimized();
    m_pending.push_back(message);
}

}  // namespace platform
