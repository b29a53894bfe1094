/*
 * Starts a virtual X server as a child process, connects to it and turns a test's calls into fake
 * input events, window queries and screen reads. The constructor stops at its first problem and
 * leaves the reason in m_failure, so a test looks there before it does anything else. Input, focus
 * and cover requests share one connection and end in sync(), which waits until the server has
 * handled them. Title lookups go through eachTitledWindow(), single pixels and screenshots through
 * grab(). Public calls made without a connection do nothing or answer empty, also after
 * killServer().
 */
#include "e2e/XSession.h"

#include <cstdio>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/jpeg/JpegWriter.h"
#include "support/ChildProcess.h"
#include "support/OwnDisplay.h"

namespace qvtest {

namespace {

// The class keeps its connection as a void pointer, so its header needs no Xlib include; every
// Xlib call here casts it back.
Display* dpy(void* _connection) { return static_cast<Display*>(_connection); }

}  // namespace

bool waitFor(const std::function<bool()>& _done, std::chrono::milliseconds _limit) {
    const auto end = std::chrono::steady_clock::now() + _limit;
    for (;;) {
        // Asked before the clock is read, so a limit of 0 still gives one check, and a condition
        // that comes true during the last sleep still counts.
        if (_done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

XSession::XSession() {
    const sXvfb server = startXvfb(m_width, m_height, std::chrono::seconds(20));
    if (server.display.empty()) {
        m_failure = "no virtual X server: " + server.why;
        return;
    }
    // Stored before the connection is tried, so the destructor stops the server even when a later
    // step fails.
    m_server = server.pid;
    m_display = server.display;
    // A window may go between finding it and asking about it: the request
    // then fails, which is no reason to end the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* d = XOpenDisplay(m_display.c_str());
    if (!d) {
        m_failure = "cannot connect to the virtual X server " + m_display;
        return;
    }
    // Stored before XTest is asked for, so the destructor closes the connection also when the
    // extension is missing.
    m_connection = d;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        m_failure = "the X server " + m_display + " has no XTest extension: real input cannot be sent";
        return;
    }
    // The size asked for gives way to the one the server reports: saveScreen() grabs exactly this
    // area, and XGetImage refuses an area that reaches past the screen.
    m_width = DisplayWidth(d, DefaultScreen(d));
    m_height = DisplayHeight(d, DefaultScreen(d));
}

XSession::~XSession() {
    // The connection goes before the server: Xlib ends the whole process when it finds its server
    // gone in the middle of a call.
    if (m_connection) XCloseDisplay(dpy(m_connection));
    stopChild(m_server);
}

// The caller has checked m_connection. XSync sends what is buffered and waits for the server to
// work through it; False leaves received events in the queue.
void XSession::sync() { XSync(dpy(m_connection), False); }

void XSession::moveTo(int _x, int _y) {
    if (!m_connection) return;
    // Screen -1 means the screen the pointer is on; the position is absolute and the event has no
    // delay.
    XTestFakeMotionEvent(dpy(m_connection), -1, _x, _y, CurrentTime);
    sync();
}

void XSession::button(int _number, bool _down) {
    if (!m_connection) return;
    XTestFakeButtonEvent(dpy(m_connection), static_cast<unsigned>(_number), _down ? True : False, CurrentTime);
    sync();
}

void XSession::click(int _x, int _y, int _number) {
    moveTo(_x, _y);
    // The game reads its devices once a frame: a press and a release in the
    // same frame would still be two records, but a little time between them
    // is what a hand gives too.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    button(_number, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    button(_number, false);
}

void XSession::wheel(int _notches) {
    // X has no wheel event: a notch is a press and release of button 4 (away from the user) or 5.
    // A value of -3 gives three pairs of button 5, and 0 gives none.
    const int b = _notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(_notches); ++i) {
        button(b, true);
        button(b, false);
    }
}

void XSession::key(const std::string& _keysym, bool _down) {
    if (!m_connection) return;
    const KeySym sym = XStringToKeysym(_keysym.c_str());
    // A keycode names a physical key, so "a" and "A" lead to the same one. Shift is not added
    // here; type() holds it down itself.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy(m_connection), sym);
    if (!code) return;  // no such key: the test sees nothing happen
    XTestFakeKeyEvent(dpy(m_connection), code, _down ? True : False, CurrentTime);
    sync();
}

void XSession::tap(const std::string& _keysym) {
    key(_keysym, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    key(_keysym, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void XSession::type(const std::string& _text) {
    for (char c : _text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // A space has to go by its keysym name. Letters and digits are their own names, while
        // punctuation is not (a comma is "comma"), so such a character finds no key and is passed
        // over.
        if (c == ' ') {
            tap("space");
        } else if (std::isupper(u)) {
            key("Shift_L", true);
            // For 'Q' the events are Shift down, q down, q up, Shift up. The release matters, or
            // the letters after it would be capitals too.
            tap(std::string(1, static_cast<char>(std::tolower(u))));
            key("Shift_L", false);
        } else {
            tap(std::string(1, c));
        }
    }
}

unsigned long XSession::eachTitledWindow(const std::function<bool(unsigned long, const std::string&)>& _each) {
    if (!m_connection) return 0;
    Display* d = dpy(m_connection);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // The children of the root come in stacking order, lowest first, so with two windows of the
    // same title the lower one is found. The list is Xlib's memory and is freed below.
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    unsigned long found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A window that closed since the list was made fails this request and is skipped, like one
        // that is not mapped.
        if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        // Titles come as STRING or, from SDL's dialogs, as UTF8_STRING: the
        // bytes as they are (the test process has no locale to convert in).
        XTextProperty property{};
        if (!XGetWMName(d, children[i], &property) || !property.value) continue;
        if (property.format == 8) {
            // The length comes from nitems, and the name is copied before the property is freed.
            const std::string name(reinterpret_cast<const char*>(property.value), property.nitems);
            if (_each(children[i], name)) found = children[i];
        }
        XFree(property.value);
    }
    if (children) XFree(children);
    return found;
}

unsigned long XSession::findWindow(const std::string& _title) {
    return eachTitledWindow([&](unsigned long, const std::string& _name) { return _name == _title; });
}

std::vector<std::string> XSession::windowTitles() {
    std::vector<std::string> titles;
    // Answering false keeps the walk going through all windows; the 0 it then returns is of no use
    // here.
    eachTitledWindow([&](unsigned long, const std::string& _name) {
        titles.push_back(_name);
        return false;
    });
    return titles;
}

std::vector<std::uint32_t> XSession::icon(unsigned long _window, int& _width, int& _height) {
    std::vector<std::uint32_t> out;
    _width = _height = 0;
    if (!m_connection || !_window) return out;
    Display* d = dpy(m_connection);
    // True asks for the atom without creating it: None means no client has ever named this
    // property, so no window can have an icon.
    const Atom property = XInternAtom(d, "_NET_WM_ICON", True);
    if (property == None) return out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so up to 1048576 values are read; a longer property
    // is cut there.
    if (XGetWindowProperty(d, _window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success ||
        !data) {
        return out;
    }
    // Format 32 comes as longs: width, height, then the pixels.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // The pixels must all have arrived: a 16 by 16 icon needs 256 values after its two sizes, so
    // count must be at least 258. Otherwise the sizes stay 0 and the result empty.
    if (format == 32 && count >= 2 && values[0] * values[1] <= count - 2) {
        _width = static_cast<int>(values[0]);
        _height = static_cast<int>(values[1]);
        for (unsigned long i = 0; i < values[0] * values[1]; ++i)
            out.push_back(static_cast<std::uint32_t>(values[2 + i]));
    }
    XFree(data);
    return out;
}

sScreenRect XSession::geometry(unsigned long _window) {
    sScreenRect rect;
    if (!m_connection || !_window) return rect;
    Display* d = dpy(m_connection);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, _window, &attributes)) return rect;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the window's own corner (0, 0) to the root gives screen coordinates.
    XTranslateCoordinates(d, _window, DefaultRootWindow(d), 0, 0, &rect.x, &rect.y, &child);
    rect.width = attributes.width;
    rect.height = attributes.height;
    return rect;
}

void XSession::focus(unsigned long _window) {
    if (!m_connection) return;
    Display* d = dpy(m_connection);
    if (!_window) {
        // Made once and kept: dropFocusWindow() just unmaps it, and the next focus(0) shows it
        // again. With override_redirect a window manager neither decorates it nor holds back its
        // mapping.
        if (!m_focusWindow) {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            m_focusWindow = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 40, 40, 0, CopyFromParent, InputOutput,
                                          CopyFromParent, CWOverrideRedirect, &attributes);
        }
        // X refuses the focus to a window that is not viewable, so it is mapped before the focus
        // is set.
        XMapRaised(d, m_focusWindow);
        sync();
        _window = m_focusWindow;
    }
    // If the window with the focus later disappears, or dropFocusWindow() hides it, the focus
    // reverts to whatever window the pointer is over.
    XSetInputFocus(d, _window, RevertToPointerRoot, CurrentTime);
    sync();
}

void XSession::dropFocusWindow() {
    if (!m_connection || !m_focusWindow) return;
    XUnmapWindow(dpy(m_connection), m_focusWindow);
    sync();
}

void XSession::cover(const sScreenRect& _area) {
    if (!m_connection || _area.width <= 0 || _area.height <= 0) return;
    Display* d = dpy(m_connection);
    // There is one cover at a time: the old one goes first, or its id would be overwritten and it
    // would stay on the screen.
    uncover();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // The server paints this background itself, so no expose events need handling. The top byte is
    // dropped for the window and grab() puts it back: 0xFF00FF is read as 0xFFFF00FF, equal to
    // kCoverColour.
    attributes.background_pixel = kCoverColour & 0xFFFFFFu;
    m_coverWindow = XCreateWindow(d, DefaultRootWindow(d), _area.x, _area.y, static_cast<unsigned>(_area.width),
                                  static_cast<unsigned>(_area.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(d, m_coverWindow);
    sync();
}

void XSession::uncover() {
    if (!m_connection || !m_coverWindow) return;
    XDestroyWindow(dpy(m_connection), m_coverWindow);
    m_coverWindow = 0;
    sync();
}

std::vector<std::uint32_t> XSession::grab(const sScreenRect& _rect) {
    std::vector<std::uint32_t> out;
    if (!m_connection || _rect.width <= 0 || _rect.height <= 0) return out;
    Display* d = dpy(m_connection);
    // Reading the root window gives what is visible on the screen, other clients' windows
    // included. An area partly off the screen fails as a whole and gives an empty result.
    XImage* image = XGetImage(d, DefaultRootWindow(d), _rect.x, _rect.y, static_cast<unsigned>(_rect.width),
                              static_cast<unsigned>(_rect.height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.resize(static_cast<std::size_t>(_rect.width) * static_cast<std::size_t>(_rect.height));
    for (int y = 0; y < _rect.height; ++y)
        for (int x = 0; x < _rect.width; ++x)
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(_rect.width) + static_cast<std::size_t>(x)] =
                0xFF000000u | (static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return out;
}

std::uint32_t XSession::pixel(int _x, int _y) {
    // Grabbed pixels have 0xFF in the top byte, so 0 can only mean that the read failed.
    const std::vector<std::uint32_t> one = grab({_x, _y, 1, 1});
    return one.empty() ? 0 : one[0];
}

void XSession::saveScreen(const std::string& _file) {
    const std::vector<std::uint32_t> screen = grab({0, 0, m_width, m_height});
    if (screen.empty()) return;
    // Bottom-up rows of blue, green, red and an unused byte.
    std::vector<std::uint32_t> rows(screen.size());
    const auto w = static_cast<std::size_t>(m_width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(m_height); ++y)
        std::memcpy(&rows[(static_cast<std::size_t>(m_height) - 1 - y) * w], &screen[y * w], w * 4);
    platform::sBitmapHeader header;
    header.width = m_width;
    header.height = m_height;
    header.bitCount = 32;
    const int fd = open(_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string error;
    if (!platform::writeJpeg(fd, &header, rows.data(), rows.size() * 4, 90, error))
        std::fprintf(stderr, "screenshot %s not written: %s\n", _file.c_str(), error.c_str());
    close(fd);
}

void XSession::destroyWindow(unsigned long _window) {
    if (!m_connection || !_window) return;
    // X lets one client destroy another's window. If it has gone already, the error is swallowed
    // by the handler set in the constructor.
    XDestroyWindow(dpy(m_connection), _window);
    sync();
}

void XSession::killServer() {
    if (m_connection) {
        XCloseDisplay(dpy(m_connection));
        // With the pointer cleared, later calls return early and the destructor does not close the
        // connection a second time.
        m_connection = nullptr;
    }
    stopChild(m_server);
    m_server = -1;
}

}  // namespace qvtest
