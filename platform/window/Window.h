#pragma once
// The game's one window, its message queue and the mouse cursor.
//
// The engine creates the window hidden, the renderer sizes, places and shows
// it later and switches it between a window and full screen. Full screen is
// always the desktop's own mode (a desktop-size back buffer that the renderer
// letterboxes), never a change of video mode.
//
// Messages: the engine's loop calls peekMessage until it answers false (the
// queue is empty), runs a frame, and starts again; it never waits. The
// messages are the few the engine's window procedure reacts to, already
// translated from the system's events.
//
// Text is UTF-8 in this interface. Coordinates are desktop pixels; the
// position of a window is the top-left corner of its client area.
#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace platform {

struct sPoint {
    int x = 0;
    int y = 0;
    bool operator==(const sPoint&) const = default;
};

struct sSize {
    int width = 0;
    int height = 0;
    bool operator==(const sSize&) const = default;
};

struct sRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const sRect&) const = default;
};

// What the window manager's frame adds around the client area.
struct sFrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const sFrameExtents&) const = default;
};

enum class eWindowMessage : std::uint8_t {
    None,
    Activate,    // the window got the keyboard focus; `minimized` tells its state
    Deactivate,  // the window lost the focus
    Minimize,
    Restore,
    Maximize,   // the window is kept at its size: the engine switches to full screen instead
    AltEnter,   // Alt+Enter pressed (no KeyDown or Char comes with it)
    Close,      // the user (or requestClose) asked to close the window
    Quit,       // postQuit was called: the loop ends
    MouseMove,  // x, y: client coordinates
    KeyDown,    // key: Windows virtual-key code (VK_...), repeats included
    Char,       // unit: one UTF-16 code unit of typed text; also 8, 9, 13, 27
                // for Backspace, Tab, Enter and Escape
    Raise,      // another copy of the program asked this one to come to the
                // front; the window has already been restored and raised
};

struct sWindowMessage {
    eWindowMessage type = eWindowMessage::None;
    int x = 0;
    int y = 0;
    std::uint32_t key = 0;
    char16_t unit = 0;
    // Whether the window was minimised when the message was taken.
    bool minimized = false;
};

struct sWindowCreate {
    std::string title;  // UTF-8
    // Client size while hidden; the renderer gives the real one later.
    int width = 800;
    int height = 600;
    // The OpenGL visual of the window (the graphics device creates its
    // context on this window).
    int depthBits = 24;
    int stencilBits = 8;
};

// A cursor image known to the window service; 0 stands for "no cursor".
using tCursor = std::uintptr_t;
inline constexpr tCursor kNoCursor = 0;

class iWindow {
public:
    virtual ~iWindow() = default;

    // ---- the window
    // Creates the window hidden. False when it cannot be made; errorText()
    // then says why. A second call while the window exists fails.
    [[nodiscard]] virtual bool create(const sWindowCreate& params) = 0;
    virtual void destroy() = 0;
    virtual bool exists() const = 0;
    virtual std::string errorText() const = 0;
    // The system's window object (an SDL_Window* for the real backend), or null.
    virtual void* nativeHandle() const = 0;
    // Looks whether the display the window is on went away (see
    // lookForDisplayLoss). A window off any display has nothing to do.
    virtual void noticeDisplayLoss() {}

    virtual void setTitle(const std::string& title) = 0;
    // 32-bit ARGB pixels, rows top down.
    virtual void setIcon(const std::uint32_t* argb, int width, int height) = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void restore() = 0;
    // Brings the window in front of the others and asks for the focus.
    virtual void raise() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;

    virtual void setClientSize(sSize size) = 0;
    virtual sSize clientSize() const = 0;
    virtual void setPosition(sPoint position) = 0;
    virtual sPoint position() const = 0;
    // Zero on every side while the window manager has not told it (for
    // example before the window was first shown).
    virtual sFrameExtents frameExtents() const = 0;

    // Full screen covers the whole desktop in its current mode.
    virtual void setFullscreen(bool on) = 0;
    virtual bool isFullscreen() const = 0;

    // The display the window is on (the first one when there is no window):
    // its whole area, and the part not taken by panels and docks.
    virtual sRect desktopBounds() const = 0;
    virtual sRect workArea() const = 0;

    // ---- messages
    // Takes the next message; false when the queue is empty. Never waits.
    // A raise request from another copy of the program (see the single
    // instance service) is carried out here and reported as Raise.
    bool peekMessage(sWindowMessage& out);
    // Queues the Quit message; it comes after the messages already waiting
    // in this service.
    void postQuit() { m_quitPosted = true; }
    // Queues a Close message, as if the user had closed the window.
    void requestClose();

    // ---- cursor
    // The system's arrow, owned by the service.
    virtual tCursor arrowCursor() = 0;
    // A cursor from 32-bit ARGB pixels with its hot spot; kNoCursor when it
    // cannot be made. Destroy it with destroyCursor.
    virtual tCursor createCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY) = 0;
    virtual void destroyCursor(tCursor cursor) = 0;
    // The cursor shown over the window; kNoCursor shows none.
    virtual void setCursor(tCursor cursor) = 0;
    virtual tCursor cursor() const = 0;
    // Hides or shows the cursor whatever image is set.
    virtual void showCursor(bool show) = 0;
    // The mouse position relative to the client area's top-left corner.
    virtual sPoint cursorPosition() const = 0;

protected:
    // The backend's next translated message; false when it has none.
    virtual bool pollMessage(sWindowMessage& out) = 0;
    // For backends whose one event gives several messages: they are handed
    // out, in order, before anything else.
    void queueMessage(const sWindowMessage& message) { m_pending.push_back(message); }

private:
    // A termination asked for since the last look, as a Close message.
    bool takeTermination(sWindowMessage& out);

    std::deque<sWindowMessage> m_pending;
    bool m_quitPosted = false;
};

// The current window service: the SDL one unless a test installed another.
iWindow& window();
// Installs a backend; null restores a fresh SDL one. Main thread only.
void setWindow(std::unique_ptr<iWindow> backend);

// The real backend, for whoever wants one of its own.
std::unique_ptr<iWindow> createSdlWindow();

// Called with every raw SDL event (a const SDL_Event*) the real backend takes
// from the system, after the SDL input devices had it and before it is
// translated: for whoever wants to watch the events. Null removes the hook.
using tRawEventHook = void (*)(const void* sdlEvent);
void setRawEventHook(tRawEventHook hook);
tRawEventHook rawEventHook();

// The signals that ask the program to end with its save: SIGTERM, SIGINT,
// SIGHUP (a closing terminal, a logout) and SIGQUIT.
inline constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Makes each termination signal ask the program to end the way closing the
// window does: the next peekMessage of the current window service answers
// Close. A second signal ends the program at once. SIGPIPE is ignored: a
// write to a pipe whose reader has gone fails instead of ending the program.
// SIGXFSZ is ignored too: a write past the file-size limit fails (EFBIG) as
// any write the disk refuses.
// Call it before anything else starts (SDL then leaves these signals to us).
void installTerminationHandlers();
// What a termination signal does, for callers that learn of the end
// otherwise (the display's loss).
void requestTermination();
// Whether a termination was asked for and not yet taken as a Close message.
bool terminationPending();
// Whether the system asked the program to end (a termination signal, the
// display's loss), taken as a Close message or not: the end then runs
// without waiting on the player, no box is shown (its text goes to
// standard error) and none that is up stays.
bool terminationAsked();
// The program's end has run: the next termination is a new one. (Tests run
// several games, and ends, in one process.)
void forgetTermination();
// A modal message box is up (or no longer): a termination signal then takes
// the box down (its shower watches terminationPending) and the game ends
// with its save; the signal's handler stays for a later one.
void setMessageBoxUp(bool up);
// The display the real window is on went away (its connection was lost).
// The loss comes as a termination signal does: the next look at the message
// queue answers Close, and the program ends on its usual way, saving what it
// keeps. From the loss on nothing may be drawn, and nothing of the window,
// its OpenGL context or SDL's video may be asked or torn down: the services
// check displayLost() and leave those alone.
bool displayLost();
// Reports the loss (the X layer does, on the thread that found it out).
void reportDisplayLost();
// displayLost(), after a look at the window's display connection (the real
// window looks at most once every few milliseconds, see X11Display.h): a
// display gone since the last look is found out here. The renderer asks
// before the OpenGL library touches the window in a frame: a loss the
// library meets itself leaves it with a window size it never received, and
// it may then clear a buffer of any size.
bool lookForDisplayLoss();
// Runs where the program cannot go on after the loss (see X11Display.h),
// on the thread that found it out; the program then ends with exit code 0.
// The program's end, run in place. Null: none.
void setDisplayLostHook(void (*hook)());
void (*displayLostHook())();
// The exit status of the program when that end is cut short (the display's
// loss met again inside it, or an end that never comes): what the end had
// not saved yet is lost, and the program says so as its normal end would.
// Null: 0.
void setCutShortEndStatus(int (*status)());
int cutShortEndStatus();

// A count that grows each time the system asks for the window's contents
// again (shown, exposed, resized, restored): a frame equal to the last one
// must then still be drawn. Thread-safe.
std::uint64_t repaintRequests();
void requestRepaint();

// Windows virtual-key codes used by the translation.
namespace vk {
inline constexpr std::uint32_t Back = 0x08;
inline constexpr std::uint32_t Tab = 0x09;
inline constexpr std::uint32_t Return = 0x0D;
inline constexpr std::uint32_t Shift = 0x10;
inline constexpr std::uint32_t Control = 0x11;
inline constexpr std::uint32_t Menu = 0x12;
inline constexpr std::uint32_t Pause = 0x13;
inline constexpr std::uint32_t Capital = 0x14;
inline constexpr std::uint32_t Escape = 0x1B;
inline constexpr std::uint32_t Space = 0x20;
inline constexpr std::uint32_t Prior = 0x21;
inline constexpr std::uint32_t Next = 0x22;
inline constexpr std::uint32_t End = 0x23;
inline constexpr std::uint32_t Home = 0x24;
inline constexpr std::uint32_t Left = 0x25;
inline constexpr std::uint32_t Up = 0x26;
inline constexpr std::uint32_t Right = 0x27;
inline constexpr std::uint32_t Down = 0x28;
inline constexpr std::uint32_t Snapshot = 0x2C;
inline constexpr std::uint32_t Insert = 0x2D;
inline constexpr std::uint32_t Delete = 0x2E;
inline constexpr std::uint32_t LWin = 0x5B;
inline constexpr std::uint32_t RWin = 0x5C;
inline constexpr std::uint32_t Apps = 0x5D;
inline constexpr std::uint32_t Numpad0 = 0x60;
inline constexpr std::uint32_t Multiply = 0x6A;
inline constexpr std::uint32_t Add = 0x6B;
inline constexpr std::uint32_t Subtract = 0x6D;
inline constexpr std::uint32_t Decimal = 0x6E;
inline constexpr std::uint32_t Divide = 0x6F;
inline constexpr std::uint32_t F1 = 0x70;
inline constexpr std::uint32_t NumLock = 0x90;
inline constexpr std::uint32_t Scroll = 0x91;
inline constexpr std::uint32_t Oem1 = 0xBA;       // ;
inline constexpr std::uint32_t OemPlus = 0xBB;    // =
inline constexpr std::uint32_t OemComma = 0xBC;   // ,
inline constexpr std::uint32_t OemMinus = 0xBD;   // -
inline constexpr std::uint32_t OemPeriod = 0xBE;  // .
inline constexpr std::uint32_t Oem2 = 0xBF;       // /
inline constexpr std::uint32_t Oem3 = 0xC0;       // `
inline constexpr std::uint32_t Oem4 = 0xDB;       // [
inline constexpr std::uint32_t Oem5 = 0xDC;       // backslash
inline constexpr std::uint32_t Oem6 = 0xDD;       // ]
inline constexpr std::uint32_t Oem7 = 0xDE;       // '
}  // namespace vk

}  // namespace platform
