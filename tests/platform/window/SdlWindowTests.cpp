// The SDL window on the virtual display: the window itself, and the
// translation of SDL's events into the engine's window messages.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/clock/Clock.h"
#include "support/ChildProcess.h"
#include "platform/instance/SingleInstance.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/window/Window.h"
#include "support/TempDir.h"
#include "support/OwnDisplay.h"
#include "support/Unavailable.h"

namespace {

using platform::eWindowMessage;
using platform::sWindowMessage;

// A message in a form that compares and prints well.
struct sMsg {
    eWindowMessage type;
    std::uint32_t value = 0;  // key, character or x
    // Lets whole vectors of messages be compared with one EXPECT_EQ.
    bool operator==(const sMsg&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints the messages as numbers
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const sMsg& m) {
    return out << "{" << static_cast<int>(m.type) << ", " << m.value << "}";
}

// The codes are Windows virtual keys, so a letter is given by its capital: key('A') stands for the
// A key with or without Shift.
sMsg key(std::uint32_t code) { return {eWindowMessage::KeyDown, code}; }
sMsg chr(std::uint32_t unit) { return {eWindowMessage::Char, unit}; }
sMsg msg(eWindowMessage type) { return {type, 0}; }

// Reads until the queue is empty, so each test step starts without leftovers from the one before.
// Only the field that belongs to the message type is copied, and other types keep the value 0. The
// y of a mouse move is dropped; a test that needs it must call peekMessage itself.
std::vector<sMsg> pumpAll(platform::iWindow& w) {
    std::vector<sMsg> out;
    sWindowMessage m;
    while (w.peekMessage(m)) {
        std::uint32_t value = 0;
        if (m.type == eWindowMessage::KeyDown) value = m.key;
        if (m.type == eWindowMessage::Char) value = m.unit;
        if (m.type == eWindowMessage::MouseMove) value = static_cast<std::uint32_t>(m.x);
        out.push_back({m.type, value});
    }
    return out;
}

// Gives each test a new window that has not been shown, with its creation messages already
// drained. The push helpers put made-up SDL events in the queue, and pumpAll() then returns what
// the window made of them. That keeps the translation tests independent of a real keyboard or
// mouse.
class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
        m_window = platform::createSdlWindow();
        // The title ends in the two UTF-8 bytes of a u with diaeresis, written as escapes so that
        // the encoding of the source file does not matter.
        ASSERT_TRUE(m_window->create({"Farm \xC3\xBC", 640, 480})) << m_window->errorText();
        m_sdl = static_cast<SDL_Window*>(m_window->nativeHandle());
        ASSERT_NE(m_sdl, nullptr);
        // SDL events name their window by this number, so the pushed events must carry it to count
        // as this window's own.
        m_id = SDL_GetWindowID(m_sdl);
        pumpAll(*m_window);  // whatever the system said on creation
    }
    // The hook is set through a free function and outlives the window, so it is cleared here for
    // the tests that follow.
    void TearDown() override { platform::setRawEventHook(nullptr); }

    // Both the key code and the scancode are given, because they differ on other keyboard layouts.
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on error. A failed ASSERT leaves only this helper, not the test that called it.
    void pushKey(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = m_id;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // The window number is a parameter so that a test can also send events that belong to another
    // window.
    void pushWindowEvent(Uint8 what, Uint32 windowId) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void pushText(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = m_id;
        // The event starts zeroed and the last byte is never written, so the text stays
        // terminated. Longer text would be cut at the size of SDL's array, possibly inside a
        // character.
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    std::unique_ptr<platform::iWindow> m_window;
    // Borrowed from m_window, which owns the SDL window; it must not be used after destroy().
    SDL_Window* m_sdl = nullptr;
    Uint32 m_id = 0;
};

TEST_F(SdlWindow, IsCreatedHiddenWithGlAndIsShownHiddenAndSizedLater) {
    const Uint32 flags = SDL_GetWindowFlags(m_sdl);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_STREQ(SDL_GetWindowTitle(m_sdl), "Farm \xC3\xBC");
    EXPECT_EQ(m_window->clientSize(), (platform::sSize{640, 480}));

    // Size and position are set while the window is still hidden and must survive show().
    m_window->setClientSize({800, 600});
    m_window->setPosition({40, 30});
    m_window->show();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->clientSize(), (platform::sSize{800, 600}));
    EXPECT_EQ(m_window->position(), (platform::sPoint{40, 30}));
    m_window->hide();
    EXPECT_FALSE(m_window->isVisible());

    m_window->destroy();
    EXPECT_FALSE(m_window->exists());
    EXPECT_EQ(m_window->nativeHandle(), nullptr);
    // The same object can create a window again after destroy(). m_sdl and m_id still refer to the
    // old one here.
    EXPECT_TRUE(m_window->create({"again"})) << m_window->errorText();
}

TEST_F(SdlWindow, FullScreenUsesTheDesktopModeAndGoesBack) {
    const platform::sRect desktop = m_window->desktopBounds();
    const platform::sRect work = m_window->workArea();
    ASSERT_GT(desktop.width, 0);
    ASSERT_GT(desktop.height, 0);
    EXPECT_GT(work.width, 0);
    EXPECT_LE(work.width, desktop.width);
    EXPECT_LE(work.height, desktop.height);

    // The mode is read before and during full screen, so that a change of resolution would show as
    // a difference.
    SDL_DisplayMode before;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &before), 0);
    m_window->show();
    m_window->setFullscreen(true);
    EXPECT_TRUE(m_window->isFullscreen());
    // SDL_WINDOW_FULLSCREEN_DESKTOP is more than one bit and includes that of
    // SDL_WINDOW_FULLSCREEN. Comparing the masked flags with the whole value tells the two apart;
    // a test for nonzero would accept either.
    EXPECT_EQ(SDL_GetWindowFlags(m_sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    SDL_DisplayMode during;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &during), 0);
    EXPECT_EQ(during.w, before.w);  // never a change of video mode
    EXPECT_EQ(during.h, before.h);
    m_window->setFullscreen(false);
    EXPECT_FALSE(m_window->isFullscreen());
}

TEST_F(SdlWindow, KeyDownsBecomeVirtualKeysAndControlCharacters) {
    struct sCase {
        const char* name;
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Uint16 mod;
        Uint8 repeat;
        // In order: the key message comes before its character.
        std::vector<sMsg> expected;
    };
    // Letters follow the key code and not the scancode, so SDLK_z on the Y position gives 'Z', and
    // Shift does not change the 7. Only backspace, tab, enter and escape bring a character at
    // once; printable ones come with SDL's text event. Alt drops the key, except that Alt with
    // either enter becomes AltEnter, once per press. Ctrl with Alt counts as an ordinary chord,
    // since some layouts type characters that way.
    const sCase cases[] = {
        {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0, {key(0x08), chr(8)}},
        {"tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, 0, {key(0x09), chr(9)}},
        {"enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 0, {key(0x0D), chr(13)}},
        {"keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0, {key(0x0D), chr(13)}},
        {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 0, {key(0x1B), chr(27)}},
        {"escape repeated", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 1, {key(0x1B), chr(27)}},
        {"letter: text comes separately", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 0, {key('A')}},
        {"letter of another layout", SDLK_z, SDL_SCANCODE_Y, KMOD_NONE, 0, {key('Z')}},
        {"digit", SDLK_7, SDL_SCANCODE_7, KMOD_LSHIFT, 0, {key('7')}},
        {"arrow", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 0, {key(0x25)}},
        {"function key", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, 0, {key(0x74)}},
        {"delete has no character", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, 0, {key(0x2E)}},
        {"shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 0, {key(0x10)}},
        {"keypad digit", SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NUM, 0, {key(0x63)}},
        {"alt+enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, 0, {msg(eWindowMessage::AltEnter)}},
        {"right alt+keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT, 0, {msg(eWindowMessage::AltEnter)}},
        {"alt+enter held: no repeated switch", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, 1, {}},
        {"alt+letter is a system key", SDLK_a, SDL_SCANCODE_A, KMOD_LALT, 0, {}},
        {"alt alone is a system key", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, 0, {}},
        {"ctrl+alt is an ordinary chord", SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT, 0, {key('Q')}},
        {"unknown key", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pushKey(c.sym, c.scancode, c.mod, c.repeat);
        // An empty expectation also matters: it shows that the event was taken from the queue
        // without giving a message.
        EXPECT_EQ(pumpAll(*m_window), c.expected);
    }
}

TEST_F(SdlWindow, TypedTextBecomesUtf16Units) {
    // One, two, three and four UTF-8 bytes in turn. The last character is U+1F600, beyond 16 bits:
    // less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten bits
    // 0x200 give 0xDE00.
    pushText("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(pumpAll(*m_window), (std::vector<sMsg>{chr('a'), chr(0xE9), chr(0x20AC), chr(0xD83D), chr(0xDE00)}));
}

TEST_F(SdlWindow, WindowEventsBecomeTheEngineMessages) {
    struct sCase {
        const char* name;
        Uint8 event;
        std::vector<sMsg> expected;
    };
    const sCase cases[] = {
        {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, {msg(eWindowMessage::Deactivate)}},
        {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, {msg(eWindowMessage::Activate)}},
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, {msg(eWindowMessage::Minimize)}},
        {"restored", SDL_WINDOWEVENT_RESTORED, {msg(eWindowMessage::Restore)}},
        {"maximised", SDL_WINDOWEVENT_MAXIMIZED, {msg(eWindowMessage::Maximize)}},
        {"close button", SDL_WINDOWEVENT_CLOSE, {msg(eWindowMessage::Close)}},
        {"exposed: nothing for the engine", SDL_WINDOWEVENT_EXPOSED, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pushWindowEvent(c.event, m_id);
        EXPECT_EQ(pumpAll(*m_window), c.expected);
        // The same event under a foreign window number must give nothing, which shows that the
        // number is compared.
        pushWindowEvent(c.event, m_id + 1000);  // another window's
        EXPECT_EQ(pumpAll(*m_window), std::vector<sMsg>{});
    }
}

TEST_F(SdlWindow, QuitCloseAndMouseMoves) {
    // SDL_QUIT names no window and arrives as Close, a request to the engine. Quit comes from
    // postQuit() below.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(pumpAll(*m_window), std::vector<sMsg>{msg(eWindowMessage::Close)});

    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = m_id;
    move.motion.x = 123;
    move.motion.y = 45;
    ASSERT_EQ(SDL_PushEvent(&move), 1);
    // Read directly and not through pumpAll(), which would lose the y.
    sWindowMessage m;
    ASSERT_TRUE(m_window->peekMessage(m));
    EXPECT_EQ(m.type, eWindowMessage::MouseMove);
    EXPECT_EQ(m.x, 123);
    EXPECT_EQ(m.y, 45);

    m_window->postQuit();
    EXPECT_EQ(pumpAll(*m_window), std::vector<sMsg>{msg(eWindowMessage::Quit)});
}

// The hook below captures nothing, so it needs a global to record into.
std::vector<Uint32> g_rawTypes;

TEST_F(SdlWindow, EveryRawEventReachesTheHookBeforeTranslation) {
    // The list lasts for the whole program, so it is emptied before use.
    g_rawTypes.clear();
    platform::setRawEventHook([](const void* e) { g_rawTypes.push_back(static_cast<const SDL_Event*>(e)->type); });
    pushKey(SDLK_a, SDL_SCANCODE_A);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = m_id;
    button.button.button = SDL_BUTTON_LEFT;
    ASSERT_EQ(SDL_PushEvent(&button), 1);
    // The mouse button gives no engine message, yet the hook must have seen it.
    EXPECT_EQ(pumpAll(*m_window), std::vector<sMsg>{key('A')});
    // Searched instead of compared as a whole, because the display may add events of its own.
    EXPECT_NE(std::find(g_rawTypes.begin(), g_rawTypes.end(), Uint32(SDL_KEYDOWN)), g_rawTypes.end());
    EXPECT_NE(std::find(g_rawTypes.begin(), g_rawTypes.end(), Uint32(SDL_MOUSEBUTTONDOWN)), g_rawTypes.end());
}

TEST_F(SdlWindow, CursorsAndTheCursorPosition) {
    const platform::tCursor arrow = m_window->arrowCursor();
    EXPECT_NE(arrow, platform::kNoCursor);
    EXPECT_EQ(m_window->cursor(), arrow);  // the arrow until someone chooses

    std::vector<std::uint32_t> pixels(16 * 16, 0xFFFF0000u);
    const platform::tCursor red = m_window->createCursor(pixels.data(), 16, 16, 3, 4);
    ASSERT_NE(red, platform::kNoCursor);
    m_window->setCursor(red);
    // The cursor handle is the address of the SDL cursor held as an integer, so it can be compared
    // with SDL's current one.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(SDL_GetCursor()), red);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    m_window->setCursor(platform::kNoCursor);
    // SDL_QUERY only reads whether the pointer is shown; it changes nothing.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    m_window->setCursor(red);
    m_window->showCursor(false);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    m_window->showCursor(true);
    m_window->destroyCursor(red);  // the current one: back to the arrow
    EXPECT_EQ(m_window->cursor(), arrow);
    // Without pixels no cursor is made, and the result is the same value that hides the pointer in
    // setCursor().
    EXPECT_EQ(m_window->createCursor(nullptr, 16, 16, 0, 0), platform::kNoCursor);

    m_window->setPosition({50, 60});
    m_window->show();
    SDL_WarpMouseGlobal(150, 100);
    // SDL has to process the events of the warp before the new pointer position can be relied on.
    SDL_PumpEvents();
    // The position is read back because a window manager may put the window elsewhere. The warp is
    // in desktop coordinates and cursorPosition() in window ones: with the origin at 50, 60 the
    // pointer at 150, 100 is at 100, 40.
    const platform::sPoint origin = m_window->position();
    EXPECT_EQ(m_window->cursorPosition(), (platform::sPoint{150 - origin.x, 100 - origin.y}));
}

TEST_F(SdlWindow, ASecondCopyOfTheProgramRaisesThisWindow) {
    qvtest::TempDir runtime;
    qvtest::TempDir user;
    const std::string folder = user.path().string();
    // Both processes use the same runtime folder, which is how the second copy finds the first.
    // The instance object is handed over here and released at the end of the test.
    platform::setSingleInstance(std::make_unique<platform::cLocalSingleInstance>(runtime.path()));
    ASSERT_TRUE(platform::startSingleInstance(folder, true));
    m_window->show();
    pumpAll(*m_window);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The second copy: the same start-up check, told to exit with code 0.
        platform::cLocalSingleInstance second(runtime.path());
        ::_exit(second.claim(folder) == platform::eInstanceClaim::Running ? 0 : 1);
    }
    int status = 0;
    // The child's exit code is 0 only if its claim found the first copy running.
    ASSERT_EQ(qvtest::waitChild(pid, &status), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    bool raised = false;
    // The request comes from another process and may arrive late, so the queue is polled up to 200
    // times with pauses of 10 ms, about two seconds in all. The loop ends as soon as Raise is
    // seen.
    for (int i = 0; i < 200 && !raised; ++i) {
        for (const sMsg& m : pumpAll(*m_window)) raised = raised || m.type == eWindowMessage::Raise;
        if (!raised) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(m_window->isVisible());
    // Releases the instance while the runtime folder object is still in scope.
    platform::setSingleInstance(nullptr);
}

}  // namespace

// While the window exists the real clock's idle waits for its events: an
// event already queued ends the wait at once and is still there to be read;
// without events the wait lasts its time. A destroyed window leaves sleeping.
TEST_F(SdlWindow, IdleWaitsEndOnAnEventThatStaysQueued) {
    // Creating the window registers the waiter that the clock uses; destroying it removes the
    // waiter again, as the last line checks.
    ASSERT_NE(platform::eventWaiter(), nullptr);
    auto& clock = platform::clock();
    std::uint32_t start = clock.milliseconds();
    clock.idle(30);
    // The limit is 25 and not 30 to allow for coarse timers. The counter is unsigned, so the
    // difference stays right even when it wraps past zero.
    EXPECT_GE(clock.milliseconds() - start, 25u) << "nothing came: the wait lasts";

    pushKey(SDLK_a, SDL_SCANCODE_A);
    start = clock.milliseconds();
    // The wait is far longer than the 1000 ms limit below, so a slow machine does not fail the
    // test, but an ignored event does.
    clock.idle(2000);
    EXPECT_LT(clock.milliseconds() - start, 1000u) << "a queued event ends the wait";
    // The wait may only notice the event. If it took it from the queue, the key press would be
    // lost to the engine.
    EXPECT_EQ(pumpAll(*m_window), std::vector<sMsg>{key('A')});

    m_window->destroy();
    EXPECT_EQ(platform::eventWaiter(), nullptr);
}
