#pragma once
// A private virtual X server for one test and a connection to it that types,
// moves and clicks through the XTest extension, as a user's devices would,
// and reads the screen's pixels back.
//
// Each test gets a server of its own: other tests' windows on a shared
// display would take the focus and the pointer. A missing server program or
// a server without XTest is a failure with its reason, never a skip.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

// Waits until `done` answers true, checking every few milliseconds; false
// when `limit` passed first.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

struct sScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Empty when the server runs and answers XTest; otherwise why not.
    const std::string& failure() const { return m_failure; }
    // ":N", for DISPLAY.
    const std::string& display() const { return m_display; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // ---- input through XTest; every call is flushed to the server
    void moveTo(int x, int y);
    void button(int number, bool down);  // 1 left, 2 middle, 3 right, 4/5 wheel
    void click(int x, int y, int number = 1);
    void wheel(int notches);  // > 0 away from the user
    // A key by its X keysym name ("space", "Return", "a", "Escape").
    void key(const std::string& keysym, bool down);
    void tap(const std::string& keysym);
    // Letters, digits and spaces, one key tap each (capitals with Shift).
    void type(const std::string& text);

    // ---- windows
    // The first mapped top-level window with this title; 0 when none.
    unsigned long findWindow(const std::string& title);
    // The titles of the mapped top-level windows that have one.
    std::vector<std::string> windowTitles();
    // The icon a window shows (its first, for window managers and task
    // bars): 0xAARRGGBB pixels, rows top first; empty when it has none.
    std::vector<std::uint32_t> icon(unsigned long window, int& width, int& height);
    // Where a window's client area is on the screen.
    sScreenRect geometry(unsigned long window);
    // Gives the keyboard focus to a window (0: to a window of our own that
    // is shown for it, so that every other window loses the focus).
    void focus(unsigned long window);
    // Hides the window focus(0) showed.
    void dropFocusWindow();
    // Lays a window of our own in kCoverColour over the area, on top of all
    // others; a window raised later comes over it. uncover() takes it away.
    static constexpr std::uint32_t kCoverColour = 0xFFFF00FF;
    void cover(const sScreenRect& area);
    void uncover();

    // ---- pixels: 0xFFRRGGBB, rows top first
    std::vector<std::uint32_t> grab(const sScreenRect& rect);
    std::uint32_t pixel(int x, int y);
    // Writes the screen to a PNG file (for a failing test's record).
    void saveScreen(const std::string& file);

    // Destroys a window of another client, as another program may.
    void destroyWindow(unsigned long window);

    // Ends the server (as a display going away would), closing our
    // connection first.
    void killServer();

private:
    void sync();
    // Calls _each with every mapped top-level window that has a title until
    // it answers true; that window, or 0.
    unsigned long eachTitledWindow(const std::function<bool(unsigned long, const std::string&)>& _each);

    std::string m_failure;
    std::string m_display;
    pid_t m_server = -1;
    void* m_connection = nullptr;  // Display*
    unsigned long m_focusWindow = 0;
    unsigned long m_coverWindow = 0;
    int m_width = 1024;
    int m_height = 768;
};

}  // namespace qvtest
