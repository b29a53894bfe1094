// The engine root over test backends: instance names, the order in which the
// services are built and deleted, the window, the window procedure's table,
// the full-screen switch, the message loop and the fatal-error box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "network/SockTransition.h"
#include "platform/messagebox/MessageBox.h"
#include "system/ErrorLog.h"

using namespace Engine;
using platform::eWindowMessage;
using platform::sWindowMessage;

namespace {

// The renderer that the last makeGraphics() call built, kept so that tests can set its answers and
// read its calls. Nothing here owns or deletes it. Deleting the engine deletes the renderer too,
// so it must not be read after m_engine.reset() until another start() has run.
qvtest::RecordingGraphics* g_graphics = nullptr;
std::vector<std::string> g_steps;
// Mismatches found inside the step hook or the renderer factory. They are gathered as text while
// the engine is being built or deleted, and the test compares the list with an empty one
// afterwards.
std::vector<std::string> g_stepErrors;

// Factory handed to setGraphicsFactory(). The engine asks for the renderer in the middle of its
// own start, so the global is how the test gets hold of the object.
iGraphics* makeGraphics(sContext&) {
    g_graphics = new qvtest::RecordingGraphics();
    return g_graphics;
}

// Fills in the type and the minimised flag only. A test that sends a key or a character sets key
// or unit on the result itself.
sWindowMessage message(eWindowMessage type, bool minimized = false) {
    sWindowMessage m;
    m.type = type;
    m.minimized = minimized;
    return m;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These are globals and outlive the fixture object, so what an earlier test left must go
        // before this one starts.
        g_graphics = nullptr;
        g_steps.clear();
        g_stepErrors.clear();
    }
    void TearDown() override {
        // The engine goes first because it was built on the context that lives in the
        // installation.
        m_engine.reset();
        m_installation.reset();
        g_graphics = nullptr;
    }

    // Creates the installation on the first call and hands out the same one afterwards. The name
    // counts only on that first call, so a test that wants another executable, or untouched
    // constants, has to reset m_installation first.
    qvtest::EngineInstallation& installation(std::string executableName = "Game.exe") {
        if (!m_installation) m_installation = std::make_unique<qvtest::EngineInstallation>(std::move(executableName));
        return *m_installation;
    }
    // The engine with a recording renderer, on constants with the given
    // sections.
    cEngine& start(const std::string& constantSections = {}) {
        // Constants and renderer factory have to be in place before inst.start(), which builds the
        // services that use them. An empty string leaves the installation's own constants alone.
        // Any earlier engine must be reset before this call, since a second one cannot be created
        // beside it.
        auto& inst = installation();
        if (!constantSections.empty()) inst.constants(constantSections);
        setGraphicsFactory(makeGraphics);
        m_engine = inst.start();
        return *m_engine;
    }

    // Declared before m_engine so that, with members destroyed in reverse order, the engine still
    // goes first if TearDown() has not run.
    std::unique_ptr<qvtest::EngineInstallation> m_installation;
    std::unique_ptr<cEngine> m_engine;
};

// ---------------------------------------------------------------- names

TEST(EngineNames, ClassAndInstanceName) {
    struct Case {
        const char16_t* executable;
        const char16_t* windowClass;
        const char16_t* name;
    };
    // The name is the prefix followed by the window class, or by the executable when the class is
    // null, in lower case. So "Game.exe" with "My Farm 2" gives "quorvin_my farm 2", while "FARM"
    // without a class gives "quorvin_farm". The last row shows that a given class does not make up
    // for an empty executable name.
    const Case cases[] = {
        {u"Game.exe", nullptr, u"quorvin_game.exe"},
        {u"FARM", nullptr, u"quorvin_farm"},
        {u"quorvin", nullptr, u"quorvin_quorvin"},
        {u"Game.exe", u"Test", u"quorvin_test"},
        {u"Game.exe", u"My Farm 2", u"quorvin_my farm 2"},
        {u"\u00C4rger.EXE", nullptr, u"quorvin_\u00C4rger.exe"},  // only A-Z are lowered
        {u"", u"Test", u""},                                      // no file name: no name at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(getWindowClassName(c.executable, c.windowClass), WString(c.name)) << String(c.executable);
}

// The check claims the per-user folder, whatever the executable and its
// window class are called, once the file manager knows that folder.
TEST_F(EngineTest, SingleInstanceCheckClaimsThePerUserFolder) {
    struct Case {
        const char* executable;
        const char16_t* windowClass;
        bool single;
    };
    const Case cases[] = {
        {"Game.exe", nullptr, true},
        {"Other.exe", u"Test", true},
        {"Game.exe", nullptr, false},
    };
    for (const Case& c : cases) {
        auto& inst = installation(c.executable);
        // Both context fields are read during the start, so they are set before inst.start().
        inst.context.m_windowClass = c.windowClass;
        inst.context.m_singleInstance = c.single;
        m_engine = inst.start();
        // The claim is the folder with a closing slash, and the comparison is on the exact text.
        const std::string folder = inst.commonPath().string() + "/";
        // With the check switched off nothing may be claimed at all, and the instance name stays
        // empty, as the third case shows.
        EXPECT_EQ(inst.instance->claims(), c.single ? std::vector<std::string>{folder} : std::vector<std::string>{})
            << c.executable;
        EXPECT_EQ(m_engine->getInstanceName(), c.single ? fromUTF8(folder) : WString());
        m_engine.reset();
        // Without this the next round would get the old installation back, with the old executable
        // name and the claims already recorded.
        m_installation.reset();
    }
}

// ---------------------------------------------------------------- order

// At each reported step the service must really exist (after "+") or be
// gone (after "-").
void recordStep(const char* step) {
    // Maps a step name without its sign to a question about the live state. The table is built
    // once, but each lambda asks anew at every call. A service that reports a step needs an entry
    // here, or the step is noted as unknown.
    static const std::map<std::string, std::function<bool()>> exists = {
        {"cFileManager", [] { return iFileManager::getInstance() != nullptr; }},
        {"cResourceManager", [] { return iResourceManager::getInstance() != nullptr; }},
        {"cConstants", [] { return iConstants::getInstance() != nullptr; }},
        {"cSettings", [] { return iSettings::getInstance() != nullptr; }},
        {"window", [] { return platform::window().exists(); }},
        {"cGraphics", [] { return iGraphics::getInstance() != nullptr; }},
        {"cInput", [] { return cInput::getInstance() != nullptr; }},
        {"cTimer", [] { return iTimer::getInstance() != nullptr; }},
        {"cSoundManager", [] { return iSoundManager::getInstance() != nullptr; }},
        {"cLogic", [] { return iLogic::getInstance() != nullptr; }},
        {"cStringManager", [] { return iStringManager::getInstance() != nullptr; }},
    };
    const std::string text = step;
    g_steps.push_back(text);
    // Cuts off the sign and compares the state with it. For "-cTimer" the lookup uses "cTimer",
    // the lambda gives false once the timer is gone, and text[0] == '+' is false as well, so the
    // two agree and no error is noted.
    auto it = exists.find(text.substr(1));
    if (it == exists.end())
        g_stepErrors.push_back("unknown step " + text);
    else if (it->second() != (text[0] == '+'))
        g_stepErrors.push_back("state does not match step " + text);
}

// The renderer is built after the window and before the input manager.
iGraphics* makeGraphicsChecked(sContext& context) {
    // The handle in the context has to be set by now, because a renderer takes its window from
    // there.
    if (!context.m_hwnd) g_stepErrors.push_back("renderer built without a window");
    // One message covers both directions: input already present means the renderer came too late,
    // settings still absent means it came too early.
    if (cInput::getInstance() || !iSettings::getInstance()) g_stepErrors.push_back("renderer built out of order");
    return makeGraphics(context);
}

TEST_F(EngineTest, BuildsAndDeletesServicesInOrder) {
    struct Case {
        bool renderer;
        bool sound;
        std::vector<std::string> steps;
    };
    // Deletion is the reverse of building with two exceptions: cLogic goes before cStringManager
    // although it was built before it, and the window, built fifth, goes last, after the file
    // manager. Without renderer and sound their steps drop out and the rest keep their order,
    // which leaves 18 steps of 22.
    const Case cases[] = {
        {true,
         true,
         {"+cFileManager",   "+cResourceManager", "+cConstants",    "+cSettings", "+window",         "+cGraphics",
          "+cInput",         "+cTimer",           "+cSoundManager", "+cLogic",    "+cStringManager", "-cLogic",
          "-cStringManager", "-cSoundManager",    "-cTimer",        "-cInput",    "-cGraphics",      "-cSettings",
          "-cConstants",     "-cResourceManager", "-cFileManager",  "-window"}},
        {false,
         false,
         {"+cFileManager", "+cResourceManager", "+cConstants", "+cSettings", "+window", "+cInput", "+cTimer", "+cLogic",
          "+cStringManager", "-cLogic", "-cStringManager", "-cTimer", "-cInput", "-cSettings", "-cConstants",
          "-cResourceManager", "-cFileManager", "-window"}},
    };
    for (const Case& c : cases) {
        // SetUp() clears the lists once per test, but this loop runs the engine twice.
        g_steps.clear();
        g_stepErrors.clear();
        auto& inst = installation();
        inst.context.m_noSound = !c.sound;
        // Hook and factory must be set before the start, or the first steps would go unrecorded. A
        // null factory means no renderer is built and no cGraphics step is reported.
        setEngineStepHook(recordStep);
        setGraphicsFactory(c.renderer ? makeGraphicsChecked : nullptr);
        m_engine = inst.start();
        // Deletes the engine before the comparison, so that the "-" steps are in the list too.
        m_engine.reset();
        EXPECT_EQ(g_steps, c.steps);
        EXPECT_EQ(g_stepErrors, std::vector<std::string>{});
        EXPECT_EQ(iLogic::getInstance(), nullptr);
        EXPECT_EQ(iFileManager::getInstance(), nullptr);
        m_installation.reset();
    }
}

TEST_F(EngineTest, ContextWindowIsUsedAsItIs) {
    auto& inst = installation();
    // Any address that is not null serves as a foreign window handle here; the test only checks
    // that the same pointer comes back.
    int outside = 0;
    inst.context.m_hwnd = &outside;
    setEngineStepHook(recordStep);
    m_engine = inst.start();
    EXPECT_EQ(m_engine->getHWND(), &outside);
    EXPECT_FALSE(inst.window->exists());
    EXPECT_TRUE(m_engine->getWindowClass().empty());
    // The engine has to be gone before the counting below, otherwise a wrong "-window" could not
    // have been recorded yet.
    m_engine.reset();
    EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), "+window"), 0);
    EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), "-window"), 0);
}

// ---------------------------------------------------------------- window

TEST_F(EngineTest, WindowIsCreatedHiddenWithTitleAndCursor) {
    struct Case {
        const char* constants;
        platform::tCursor cursor;
    };
    // Without a ShowSysCursor entry the arrow is shown, the same as with '1'. Only '0' gives a
    // window without a cursor.
    const Case cases[] = {
        {"", platform::cFakeWindow::kArrow},
        {"<graphics ShowSysCursor='1'/>", platform::cFakeWindow::kArrow},
        {"<graphics ShowSysCursor='0'/>", platform::kNoCursor},
    };
    for (const Case& c : cases) {
        cEngine& engine = start(c.constants);
        auto& inst = *m_installation;
        EXPECT_TRUE(inst.window->exists());
        EXPECT_FALSE(inst.window->isVisible());
        EXPECT_EQ(inst.window->title(), "Test Farm");
        EXPECT_EQ(inst.window->cursor(), c.cursor) << c.constants;
        EXPECT_NE(engine.getHWND(), nullptr);
        // The engine writes the handle of the window it made back into the context, where the
        // renderer factory finds it.
        EXPECT_EQ(inst.context.m_hwnd, engine.getHWND());
        EXPECT_EQ(inst.window->calls().front(), "create Test Farm");
        m_engine.reset();
        // The fake window belongs to the installation and can still be asked after the engine is
        // gone, so the installation is reset only after this check.
        EXPECT_FALSE(inst.window->exists());
        m_installation.reset();
    }
}

TEST_F(EngineTest, WindowThatCannotBeMadeStopsTheStart) {
    auto& inst = installation();
    inst.window->failCreate("no display here");
    // A plain try block instead of EXPECT_THROW, because the text of the exception is what
    // matters.
    try {
        m_engine = inst.start();
        FAIL() << "the engine started without a window";
    } catch (const String& e) {
        // The text is the message with the window's own reason, then one line for each function
        // the error passed through, innermost first. A changed signature of createWindow() or of
        // the constructor changes this text.
        EXPECT_EQ(e,
                  "Can't create window. no display here\nHWND cEngine::createWindow(HINSTANCE _h_instance, WString "
                  "_window_class_name)\ncEngine::cEngine(sContext &context)");
    }
    EXPECT_EQ(iEngine::getInstance(), nullptr);
    // What was built before the window stays for the shutdown path.
    EXPECT_NE(iSettings::getInstance(), nullptr);
    // The input manager comes after the window in the building order, so it must never have been
    // made.
    EXPECT_EQ(cInput::getInstance(), nullptr);
}

// ---------------------------------------------------------------- window procedure

struct sState {
    // The tests fill this by position, so the order of the fields is part of every expected value
    // below.
    bool paused, inactive, soundPaused, acquired;
    bool operator==(const sState&) const = default;
};

// Lets a failed comparison print the four flags by name; googletest finds it by argument lookup
// and would otherwise show raw bytes.
std::ostream& operator<<(std::ostream& out, const sState& s) {
    return out << "paused " << s.paused << " inactive " << s.inactive << " sound " << s.soundPaused << " acquired "
               << s.acquired;
}

class WindowProcTest : public EngineTest {
protected:
    // Brings logic, sound and input into a given state directly, without sending a message.
    void set(const sState& s) {
        cLogic::getInstance()->setPause(s.paused);
        cLogic::getInstance()->setInactive(s.inactive);
        cSoundManager::getInstance()->pause(s.soundPaused);
        if (s.acquired)
            cInput::getInstance()->acquireDevices();
        else
            cInput::getInstance()->unacquireDevices();
        // Confirms that the starting state really holds. A failed ASSERT leaves only this helper,
        // so the calling test still goes on to its message.
        ASSERT_EQ(state(), s);
    }
    // Reads the flags back from the services themselves. For the input, the keyboard's acquired
    // flag is the one looked at.
    [[nodiscard]] sState state() const {
        return {cLogic::getInstance()->isPaused(), cLogic::getInstance()->isInactive(),
                cSoundManager::getInstance()->isPaused(),
                m_installation->input->device(platform::eInputDevice::Keyboard)->acquired()};
    }
};

TEST_F(WindowProcTest, ActivationMessagesDriveFlagsSoundAndInput) {
    // The two states differ in all four flags. Starting from the opposite of what a message sets
    // makes its effect visible, and flags that keep their value show what it leaves alone.
    const sState running{false, false, false, true};
    const sState stopped{true, true, true, false};
    struct Case {
        const char* what;
        sWindowMessage message;
        sState from;
        sState to;
    };
    // Deactivate pauses, silences and lets go of the devices but does not set inactive; Minimize
    // sets inactive and silences but neither pauses nor lets go. Restore undoes only Minimize's
    // part: from stopped {1,1,1,0} it gives {1,0,0,0}, still paused and without devices until
    // Activate arrives. Raise does the same as Restore, but only when the message says minimised.
    const Case cases[] = {
        {"focus lost", message(eWindowMessage::Deactivate), running, {true, false, true, false}},
        {"focus gained", message(eWindowMessage::Activate), stopped, running},
        {"activated while minimised", message(eWindowMessage::Activate, true), running, {true, true, true, true}},
        {"minimised", message(eWindowMessage::Minimize), running, {false, true, true, true}},
        {"restored", message(eWindowMessage::Restore), stopped, {true, false, false, false}},
        {"raised from the task bar", message(eWindowMessage::Raise, true), stopped, {true, false, false, false}},
        {"raised", message(eWindowMessage::Raise), stopped, stopped},
        {"maximised", message(eWindowMessage::Maximize), stopped, {true, false, false, false}},
        {"close", message(eWindowMessage::Close), stopped, stopped},
        {"mouse move", message(eWindowMessage::MouseMove), stopped, stopped},
    };
    // One engine serves all rows, since set() puts every flag in place before each message.
    start();
    for (const Case& c : cases) {
        set(c.from);
        cEngine::windowProc(c.message);
        EXPECT_EQ(state(), c.to) << c.what;
    }
}

TEST_F(WindowProcTest, MinimisingStopsFramesAndRestoringResumesThem) {
    cEngine& engine = start();
    auto& inst = *m_installation;
    // Static so that the lambdas can reach it without a capture. It is set to 0 in a separate
    // statement because a static's initialiser runs only once, even if the test is repeated.
    static int s_frames;
    s_frames = 0;
    cLogic::getInstance()->setProcessCallback([] { ++s_frames; });
    // Drives the whole story from inside the loop. At frame 2 it minimises and raises the count to
    // 3 by hand, so that this branch is not taken again. No frames count while inactive, but the
    // idle callback still runs and restores the window. Frames 4, 5 and 6 follow, and 6 > 5 ends
    // the loop.
    engine.m_idleCallback = [](void*) {
        if (s_frames == 2) {
            platform::window().minimize();  // the window manager sends Deactivate, Minimize
            ++s_frames;
        } else if (cLogic::getInstance()->isInactive() && platform::window().isMinimized()) {
            platform::window().restore();  // Restore
            // Restore alone leaves the game paused and the devices released, so the activation is
            // sent after it.
            static_cast<platform::cFakeWindow&>(platform::window()).inject(eWindowMessage::Activate);
        } else if (s_frames > 5) {
            cLogic::getInstance()->exit();
        }
    };
    inst.window->inject(eWindowMessage::Activate);
    engine.process();
    EXPECT_GT(s_frames, 5);
    EXPECT_FALSE(cLogic::getInstance()->isInactive());
    EXPECT_FALSE(cSoundManager::getInstance()->isPaused());
}

// Alt+Enter and the maximise button, over the settings, the constants and the
// renderer.
struct sSwitchCase {
    const char* what;
    const char* constants;
    std::optional<bool> full;  // the setting before; none: missing
    // What the recording renderer answers when asked whether a framed window fits the display.
    bool fits;
    bool locked;
    bool fullAfter;
    // Whether the renderer must have been asked to change the display, exactly once.
    bool request;
};

// The start function is called once per case and has to throw away the engine and installation of
// the case before, or settings and recorded calls would carry over.
void runSwitchCases(const std::function<cEngine&(const char*)>& start, eWindowMessage type,
                    std::initializer_list<sSwitchCase> cases) {
    for (const sSwitchCase& c : cases) {
        cEngine& engine = start(c.constants);
        // With no value the property is not written at all, which is a different case from writing
        // false.
        if (c.full) iSettings::getInstance()->setPropertyT(u"graphics", u"fullscreen", *c.full);
        // Has to follow start(), because each start builds a new renderer and points g_graphics at
        // it.
        g_graphics->fits = c.fits;
        engine.m_fullscreenLocked = c.locked;
        cEngine::windowProc(message(type));
        // The outcome is read from the settings, since the switch is stored there as well as
        // requested from the renderer.
        Bool full = false;
        iSettings::getInstance()->getPropertyT(u"graphics", u"fullscreen", full);
        EXPECT_EQ(full, c.fullAfter) << c.what;
        // The 1 in "request 1" is not the new mode: going from full screen to a window is recorded
        // as "request 1" too, and "request 0" must not occur in either direction.
        EXPECT_EQ(std::count(g_graphics->calls.begin(), g_graphics->calls.end(), "request 1"), c.request ? 1 : 0)
            << c.what;
        EXPECT_EQ(std::count(g_graphics->calls.begin(), g_graphics->calls.end(), "request 0"), 0) << c.what;
    }
}

TEST_F(EngineTest, AltEnterSwitchesTheDisplay) {
    // Resets the installation as well as the engine; start() would otherwise reuse it together
    // with the constants and settings of the previous case.
    auto restart = [this](const char* constants) -> cEngine& {
        m_engine.reset();
        m_installation.reset();
        return start(constants);
    };
    // The fit matters only on the way out of full screen: with full true and fits false the
    // setting stays true and nothing is requested. The only_ constants forbid one direction each,
    // so a display in the forbidden mode can still leave it, but not enter it. The lock stops the
    // switch whatever the other values are.
    runSwitchCases(
        restart, eWindowMessage::AltEnter,
        {
            {"window to full screen", "", false, true, false, true, true},
            {"missing setting counts as windowed", "", std::nullopt, true, false, true, true},
            {"full screen to window", "", true, true, false, false, true},
            {"framed window would not fit", "", true, false, false, true, false},
            {"locked while loading", "", false, true, true, false, false},
            {"only windowed, windowed", "<graphics only_windowed='1'/>", false, true, false, false, false},
            {"only windowed, full", "<graphics only_windowed='1'/>", true, true, false, false, true},
            {"only full screen, full", "<graphics only_fullscreen='1'/>", true, true, false, true, false},
            {"only full screen, windowed", "<graphics only_fullscreen='1'/>", false, true, false, true, true},
        });
}

TEST_F(EngineTest, MaximiseButtonOnlySwitchesToFullScreen) {
    auto restart = [this](const char* constants) -> cEngine& {
        m_engine.reset();
        m_installation.reset();
        return start(constants);
    };
    // The button works one way. With full already true the setting stays and no request is made,
    // where Alt+Enter would have gone back to a window.
    runSwitchCases(restart, eWindowMessage::Maximize,
                   {
                       {"window to full screen", "", false, true, false, true, true},
                       {"full screen stays", "", true, true, false, true, false},
                       {"only windowed", "<graphics only_windowed='1'/>", false, true, false, false, false},
                       {"locked while loading", "", false, true, true, false, false},
                   });
}

TEST_F(EngineTest, SwitchNeedsConstantsSettingsAndRenderer) {
    start();
    // Removes the service under a running engine. The switch has to check for it at each message,
    // and the later engine shutdown has to cope with its absence.
    delete iConstants::getInstance();
    cEngine::windowProc(message(eWindowMessage::AltEnter));
    EXPECT_TRUE(g_graphics->calls.empty());
    // The maximise button still restores from the task bar.
    cLogic::getInstance()->setInactive(true);
    // The inactive flag in the logic and the minimised state of the window are separate, so both
    // are set by hand to look like a window on the task bar.
    m_installation->window->setMinimizedState(true);
    cEngine::windowProc(message(eWindowMessage::Maximize));
    EXPECT_FALSE(cLogic::getInstance()->isInactive());
    EXPECT_EQ(m_installation->window->calls().back(), "restore");
}

TEST_F(EngineTest, LockedMaximiseChangesNothing) {
    cEngine& engine = start();
    engine.m_fullscreenLocked = true;
    cLogic::getInstance()->setInactive(true);
    // The message even says minimised, and still the game stays inactive: the lock holds back the
    // restore as well as the switch.
    cEngine::windowProc(message(eWindowMessage::Maximize, true));
    EXPECT_TRUE(cLogic::getInstance()->isInactive());
    EXPECT_TRUE(g_graphics->calls.empty());
}

TEST_F(EngineTest, MouseMoveSetsTheCursor) {
    struct Case {
        const char* constants;
        platform::tCursor inputCursor;
        platform::tCursor shown;
    };
    // A cursor set on the input wins over ShowSysCursor, even when that is '0'. Here 0 means that
    // no input cursor is set, and then the constant decides between the arrow and none.
    const Case cases[] = {
        {"", 0, platform::cFakeWindow::kArrow},
        {"<graphics ShowSysCursor='0'/>", 0, platform::kNoCursor},
        {"<graphics ShowSysCursor='0'/>", 77, 77},
        {"", 77, 77},
    };
    for (const Case& c : cases) {
        m_engine.reset();
        m_installation.reset();
        start(c.constants);
        if (c.inputCursor) cInput::getInstance()->setCursor(c.inputCursor);
        // Overwrites the cursor that was set at the start. Otherwise the first two rows would pass
        // even if the mouse move did nothing.
        m_installation->window->setCursor(5);
        cEngine::windowProc(message(eWindowMessage::MouseMove));
        EXPECT_EQ(m_installation->window->cursor(), c.shown) << c.constants << " " << c.inputCursor;
    }
}

// At namespace level, like g_chars, so that the bound callbacks can fill them without a capture.
std::vector<UInt> g_keys;
std::u16string g_chars;

TEST_F(EngineTest, KeysAndCharactersReachTheInput) {
    start();
    g_keys.clear();
    g_chars.clear();
    cInput::getInstance()->bindKey([](UInt key, void*) { g_keys.push_back(key); }, nullptr);
    cInput::getInstance()->bindKeyboard([](char16_t c, void*) { g_chars += c; }, nullptr);
    sWindowMessage key = message(eWindowMessage::KeyDown);
    key.key = platform::vk::Escape;
    cEngine::windowProc(key);
    // Backspace (8) and return (13) must arrive as ordinary characters, unfiltered and in order,
    // which gives "a\b\r".
    for (char16_t c : {u'a', char16_t(8), char16_t(13)}) {
        sWindowMessage ch = message(eWindowMessage::Char);
        ch.unit = c;
        cEngine::windowProc(ch);
    }
    // The lists are read only after process(), so the test holds whether the input passes things
    // on at the message or here.
    cInput::getInstance()->process();
    EXPECT_EQ(g_keys, std::vector<UInt>{platform::vk::Escape});
    EXPECT_EQ(g_chars, u"a\b\r");
}

// ---------------------------------------------------------------- message loop

std::vector<std::string> g_loop;

// Stands in for the network and marks each frame in g_loop. Nobody hands it to the engine;
// constructing it is enough for the loop to call process().
class LoopTransport : public cSockTransition {
public:
    void process() override { g_loop.push_back("frame"); }
};

TEST_F(EngineTest, LoopRunsFramesWhenTheQueueIsEmptyUntilClose) {
    auto& inst = installation();
    g_loop.clear();
    // Returning false does not keep the loop from running, as the frames in the expected list
    // show.
    inst.context.m_onStart = [](void* data) {
        g_loop.push_back(std::string("start ") + static_cast<const char*>(data));
        return false;
    };
    inst.context.m_onExit = [](void* data) {
        g_loop.push_back(std::string("exit ") + static_cast<const char*>(data));
        return false;
    };
    // A writable array, because the user data is passed as a plain void* and a string literal
    // would not convert to it.
    static char s_name[] = "farm";
    inst.context.m_userData = s_name;
    m_engine = inst.start();
    // A local, so it is gone before TearDown() deletes the engine.
    LoopTransport transport;
    m_engine->m_idleCallback = [](void* data) {
        g_loop.push_back(std::string("idle ") + static_cast<const char*>(data));
        // The size counts the entry just added. After "start", "frame", "idle" it is 3 and the
        // messages go in; the next frame and idle make it 5 and the loop is told to end, so "exit
        // farm" becomes the sixth entry.
        if (g_loop.size() == 3) {
            // Two messages: both are handled before the next frame.
            sWindowMessage key;
            key.type = eWindowMessage::KeyDown;
            key.key = 0x41;
            static_cast<platform::cFakeWindow&>(platform::window()).inject(key);
            static_cast<platform::cFakeWindow&>(platform::window()).inject(eWindowMessage::Deactivate);
        } else if (g_loop.size() == 5) {
            cLogic::getInstance()->exit();
        }
    };
    static char s_idle[] = "data";
    // The idle callback has user data of its own, apart from the context's m_userData that start
    // and exit receive.
    m_engine->m_idleUserData = s_idle;
    EXPECT_FALSE(m_engine->process());
    EXPECT_EQ(g_loop,
              (std::vector<std::string>{"start farm", "frame", "idle data", "frame", "idle data", "exit farm"}));
    // Shows that the injected Deactivate was handled. The second "frame" in the list came after
    // it, so a paused game still runs the transport.
    EXPECT_TRUE(cLogic::getInstance()->isPaused());
}

TEST_F(EngineTest, EngineInterfaceDefaults) {
    auto& inst = installation();
    m_engine = inst.start();
    // With no callbacks in the context both answer true.
    EXPECT_TRUE(m_engine->onStart());
    EXPECT_TRUE(m_engine->onExit());
    EXPECT_FALSE(m_engine->m_fullscreenLocked);
    EXPECT_EQ(m_engine->m_idleCallback, nullptr);
    EXPECT_EQ(m_engine->getHINSTANCE(), nullptr);
    // While one engine exists, creating another throws a String.
    EXPECT_THROW(createEngine(inst.context), String);
}

// ---------------------------------------------------------------- fatal errors

class FatalErrorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto box = std::make_unique<platform::cRecordingMessageBox>();
        // Taken before the move, because the platform owns the box from then on and m_box only
        // looks at it.
        m_box = box.get();
        platform::setMessageBox(std::move(box));
    }
    void TearDown() override {
        // Takes the recorder out before the base class deletes the engine, so m_box must not be
        // used beyond the test body.
        platform::setMessageBox(nullptr);
        EngineTest::TearDown();
    }
    platform::cRecordingMessageBox* m_box = nullptr;
};

int g_callbacks = 0;

TEST_F(FatalErrorTest, LogsShowsAndEndsTheLoop) {
    start();
    g_callbacks = 0;
    // The text has a second line in the style of a function trace, and the box must show it whole
    // and unchanged.
    showFatalError("Unexpected end of source\nvoid cProfile::load()", "Error", [] { ++g_callbacks; });

    ASSERT_EQ(m_box->boxes().size(), 1u);
    EXPECT_EQ(m_box->boxes()[0].caption, "Error");
    EXPECT_EQ(m_box->boxes()[0].text, "Unexpected end of source\nvoid cProfile::load()");
    EXPECT_EQ(m_box->boxes()[0].icon, platform::eMessageIcon::Warning);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_NE(m_installation->errorLog().find("Unexpected end of source"), std::string::npos);
    // The quit message has been taken out of the queue.
    platform::sWindowMessage next;
    EXPECT_FALSE(platform::window().peekMessage(next));
}

// A lock file the game cannot use (here a pipe stands at its name): the
// start goes on under the lock of the folder itself, and the player is told
// in a box why, in the system's words, as of any trouble with the saved
// games.
TEST_F(FatalErrorTest, ALockFileThatCannotBeUsedIsToldAtTheStart) {
    auto& inst = installation();
    inst.context.m_singleInstance = true;
    // A private folder for the real instance lock, so that the test does not meet a game running
    // on the same machine.
    const qvtest::TempDir runtime;
    // The start would make this folder itself, but the pipe has to stand there before it.
    std::filesystem::create_directories(inst.commonPath());
    const std::filesystem::path lock = inst.commonPath() / ".running.lock";
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    // Puts the real lock in place of the installation's recording one. It must happen before the
    // start, which is when the folder is claimed.
    platform::setSingleInstance(std::make_unique<platform::cLocalSingleInstance>(runtime.path()));
    m_engine = inst.start();
    ASSERT_EQ(m_box->boxes().size(), 1u);
    const platform::sMessageBox& box = m_box->boxes()[0];
    EXPECT_EQ(box.caption, "Saved games");
    EXPECT_NE(box.text.find("\"" + lock.string() + "\""), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("it is no ordinary file"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("The folder itself is locked instead"), std::string::npos) << box.text;
    EXPECT_NE(inst.errorLog().find("Told the player: The lock file"), std::string::npos) << inst.errorLog();
    // Deletes the engine here because the runtime folder is a local and would be gone by the time
    // TearDown() runs.
    m_engine.reset();
}

TEST_F(FatalErrorTest, BoxShowsWhenNothingCanBeLogged) {
    auto& inst = installation();
    m_engine = inst.start();
    // Neither the log folder nor the common folder can take "error.log".
    iLogManager::getInstance()->closeAll();
    // A folder with the name of the log file makes opening it for writing fail, and this works
    // even for a user whom file permissions would not stop.
    std::filesystem::create_directories(inst.root() / "error.log");
    std::filesystem::create_directories(inst.commonPath() / "error.log");
    // The byte E9 is an accented e in Latin-1; its bits 11101001 split into 00011 and 101001,
    // which gives C3 A9 in UTF-8. The null callback is allowed and simply not called.
    showFatalError("Caf\xE9 closed", "Error", nullptr);
    ASSERT_EQ(m_box->boxes().size(), 1u);
    // Latin-1 text comes out as UTF-8.
    EXPECT_EQ(m_box->boxes()[0].text, "Caf\xC3\xA9 closed");
}

TEST_F(FatalErrorTest, WithoutEngineTheQuitWaitsForTheLoop) {
    // Sets up the surroundings, the window queue among them, but starts no engine.
    installation();
    showFatalError("early", "Error", nullptr);
    ASSERT_EQ(m_box->boxes().size(), 1u);
    platform::sWindowMessage next;
    // With no engine there is no loop to end at once, so the quit message must still be in the
    // queue for a loop that starts later.
    ASSERT_TRUE(platform::window().peekMessage(next));
    EXPECT_EQ(next.type, eWindowMessage::Quit);
}

// ---------------------------------------------------------------- shutdown

TEST_F(EngineTest, SettingsThatCannotBeSavedDoNotStopTheShutdown) {
    start();
    iSettings::getInstance()->setPropertyT(u"graphics", u"fullscreen", true);
    // The settings file cannot be replaced: a folder stands in its place.
    std::filesystem::create_directories(m_installation->commonPath() / "sys" / "settings.xml");
    // The settings are saved while the engine is being deleted. The failure must be caught on the
    // way, since an exception leaving a destructor would end the process.
    m_engine.reset();
    EXPECT_EQ(iSettings::getInstance(), nullptr);
    // The file manager and the window come after the settings in the deletion order, so their
    // absence shows that the rest of the shutdown ran to its end.
    EXPECT_EQ(iFileManager::getInstance(), nullptr);
    EXPECT_FALSE(m_installation->window->exists());
    // The log is read after the engine is gone, and it is where the failed save has to show up.
    EXPECT_NE(m_installation->errorLog().find("settings"), std::string::npos) << m_installation->errorLog();
}

}  // namespace
