#pragma once
// The whole game in the test process, frame by frame on a manual clock.
//
// A driver owns an installation: a temporary folder with the user's common
// folder and, when the test overrides data files, a program folder whose
// "Data" links every file of the built demo data except the overridden
// ones. start() builds the real engine, the screen switcher (cMainLoop) and
// the real screens on test backends: the null graphics device (its counters;
// its log of every call only when a test asks for it), null sound, a fake
// window, fake input devices, recorded message boxes and links, and a manual
// clock that moves by the chosen frame time once per frame (and
// by whatever the game sleeps). stop() shuts the game down the way the
// executable does; start() again is a restart on the same user folder.
//
// Nothing waits on the wall clock except the resource loader's worker, which
// the driver makes the switcher wait for (so a load takes the same frames in
// every run); limits are game time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Storage.h"
#include "platform/clock/Clock.h"
#include "platform/messagebox/MessageBox.h"
#include "support/TempDir.h"
#include "system/Types.h"

namespace Engine {
class cControl;
}
namespace platform {
class iWindow;
class cFakeWindow;
class cFakeInputSystem;
namespace gfx {
class iGraphicsSystem;
class cNullDevice;
class cNullGraphicsSystem;
}  // namespace gfx
}  // namespace platform

class cGame;
class cLevelInfo;

namespace qvtest {

// Seconds of game time a test gives a screen to settle or the game to come
// to what it waits for. One name for every test, so that the test sources
// can share a unity batch or a lint run (a constant of their own would part
// them); tests that play through slower screens keep a longer one.
inline constexpr Engine::Float kWait = 30;

// The driver's clock: time moves when the driver steps a frame and when the
// game sleeps. Safe to read from the loader's worker.
// On the wall clock (a benchmark of what a player waits for) it is the
// steady clock, sleeps really sleep and the driver's steps move nothing.
class cDriverClock : public platform::iClock {
public:
    explicit cDriverClock(bool _wall = false) : m_wall(_wall) {}
    std::uint32_t milliseconds() override {
        if (m_wall)
            return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - m_start)
                                                  .count());
        return m_now.load();
    }
    void sleep(std::uint32_t _ms) override {
        m_slept.fetch_add(_ms);
        if (m_wall)
            std::this_thread::sleep_for(std::chrono::milliseconds(_ms));
        else
            m_now.fetch_add(_ms);
    }
    void yield() override {
        if (m_wall) std::this_thread::yield();
    }
    void advance(std::uint32_t _ms) {
        if (!m_wall) m_now.fetch_add(_ms);
    }
    bool onWallClock() const { return m_wall; }
    // Milliseconds the game slept in all.
    std::uint64_t slept() const { return m_slept.load(); }

private:
    const bool m_wall;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<std::uint32_t> m_now{0};
    std::atomic<std::uint64_t> m_slept{0};
};

class GameDriver {
public:
    struct sOptions {
        // Game time of one frame, in seconds.
        Engine::Float frameSeconds = 0.02f;
        // The first screen (a loop id); 0 lets the game choose (the logo).
        Engine::Int startLoop = 2;  // LOOP_MAIN_MENU
        // Data files (path relative to "Data") that replace or add to the
        // built demo data for this driver.
        std::map<std::string, std::string> files;
        // The loader's worker thread stays on; with false the switcher does
        // not wait for it (a test of the loader itself).
        Engine::Bool settleLoader = true;
        // Files of the user's common folder (relative to the game's folder
        // in it, "Quorvin Farm"), as an earlier run would have left them.
        std::map<std::string, std::string> commonFiles;

        // Window tests: a real window and the OpenGL device instead of the
        // fake window and the recording device, and where the cursor is
        // placed (the virtual display has no pointer a test could move).
        std::function<std::unique_ptr<platform::iWindow>()> makeWindow;
        std::function<std::unique_ptr<platform::gfx::iGraphicsSystem>()> makeGraphics;
        std::function<void(int, int)> placeCursor;
        // Deactivations are dropped: other tests' windows on a shared display
        // take the focus now and then, and an unfocused game stops.
        Engine::Bool keepFocus = false;
        // The game's clock is the wall clock (frameSeconds is then unused):
        // a benchmark of the time a player waits.
        Engine::Bool wallClock = false;
        // The null device keeps its log of every call and draw (calls(),
        // draws()) besides its counters. Off by default: the log grows with
        // every frame, and a long run (a fuzz target, a soak) would fill
        // the memory with it.
        Engine::Bool recordDeviceCalls = false;
    };

    explicit GameDriver(sOptions _options);
    GameDriver();
    ~GameDriver();
    GameDriver(const GameDriver&) = delete;
    GameDriver& operator=(const GameDriver&) = delete;

    // The built demo data exists (the test runner names it in QV_DATA_DIR).
    static bool hasBuiltData();
    static std::filesystem::path builtData();

    void start();
    // start() for a test that needs a real window: false, with the reason,
    // when none can be made (the driver is stopped again).
    bool tryStart(std::string& _why);
    void stop();
    void restart() {
        stop();
        start();
    }
    bool running() const { return m_running; }

    // One frame: the clock moves by the frame time, window messages go to
    // the engine, the engine runs its frame (logic, switcher, drawing).
    // False when the game asked to quit.
    bool step(int _count = 1);
    // Frames for that much game time.
    bool runFor(Engine::Float _seconds);
    // Frames until the predicate holds, checked after each frame; at most
    // maxSeconds of game time. The failure names what was waited for.
    [[nodiscard]] ::testing::AssertionResult until(const std::function<bool()>& _done, Engine::Float _maxSeconds,
                                                   const std::string& _what = "the condition");

    // The cursor moves to a point of the virtual 800 x 600 screen (one frame).
    void moveTo(Engine::Float _x, Engine::Float _y);
    // A left click at a point of the virtual 800 x 600 screen: the cursor
    // moves there, then the button goes down and up, a frame each.
    void clickAt(Engine::Float _x, Engine::Float _y);
    // Where the control's picture is drawn, its middle: a building's picture
    // stands above its ground point (getPosition) and takes clicks only
    // there. The control's position where it has no picture.
    static Engine::Vector2 drawnCentre(const Engine::cControl& _control);
    // A click at the control's drawn centre; fails the test when its position
    // is not inside the control or the control is not shown.
    void click(const Engine::cControl& _control);
    // A key pressed and released (a DIK code), one frame.
    void key(std::uint8_t _dik);
    // Characters as the window delivers them, one frame each.
    void type(const std::u16string& _text);

    // The switcher's current screen id (0 without a switcher).
    Engine::Int loopId() const;
    // A first start's player: waits for the first-user panel, types _name,
    // presses Return and waits for the main screen to stand still.
    [[nodiscard]] ::testing::AssertionResult nameFirstPlayer(const std::u16string& _name);
    // Asks the switcher for screen _loop, as a finished screen would, and
    // runs frames until it stands (false when it did not within the time).
    [[nodiscard]] ::testing::AssertionResult switchTo(Engine::Int _loop, Engine::Float _maxSeconds = 30);
    // The level screen of catalogue entry _index in the current mode, entered
    // through the switcher by a player who has seen every tutorial tip but
    // those of _unseen (eTip values) and for whom the level is open (the
    // level before it on the map counts as won when it is not); null (with
    // a test failure) when it did not come.
    cGame* enterLevel(Engine::Int _index, const std::vector<Engine::Int>& _unseen = {});
    // A first start with the player _player, then level _index of the current
    // mode's catalogue entered (by a player who has seen every tip but those
    // of _unseen), its start panel confirmed and everything on its field
    // landed; null (with a test failure) when it did not come.
    cGame* startLevel(Engine::Int _index, const std::u16string& _player = u"Anne",
                      const std::vector<Engine::Int>& _unseen = {});
    // Waits for the level's start panel to show all its goals, then presses
    // its OK: the level's clock runs.
    [[nodiscard]] ::testing::AssertionResult confirmStartPanel();
    // Leaves the level screen for the main menu (result 1) and runs frames
    // until the main menu stands.
    [[nodiscard]] ::testing::AssertionResult leaveLevel();
    // The tutorial's tips count as seen by the player, but those of _unseen
    // (eTip values); the tip on screen goes. Nothing without a tutorial (it
    // lives while the map or a level runs).
    void seeTips(const std::vector<Engine::Int>& _unseen = {});

    // The map of levels stands: the switcher runs it, idle and enabled.
    static bool mapReady();
    // The in-level pause menu stands, idle.
    static bool pauseMenuReady();
    // Frames until the predicate holds, at most maxSeconds of game time; a
    // comic on the way is paged through with its continue button, as a
    // player reads it.
    [[nodiscard]] ::testing::AssertionResult throughComics(const std::function<bool()>& _done,
                                                           Engine::Float _maxSeconds, const std::string& _what);
    // From the named player's main screen: Play (the normal game) or Story,
    // the comics on the way paged through, until the map stands.
    [[nodiscard]] ::testing::AssertionResult openMap(bool _story);
    // The map's line that shows catalogue level _level (null when none does).
    static cLevelInfo* mapLineOf(Engine::Int _level);
    // On the standing map: the line that shows catalogue level _level (the
    // story game's worlds paged with the map's arrows until one does) is
    // clicked, its begin question answered Yes, and the level screen runs
    // with its start panel; null (with a test failure naming the level)
    // when a step did not come.
    cGame* pickOnMap(Engine::Int _level);
    // Waits for the question the map asks (begin or continue) and clicks
    // its Yes or its No.
    [[nodiscard]] ::testing::AssertionResult answerMap(bool _yes);
    Engine::UInt frames() const { return m_frames; }
    // Game time since the driver was made, in seconds.
    double gameTime() const { return m_gameTime; }

    // Live objects of a registry, in its walking order.
    template <class T>
    static std::vector<T*> live() {
        return std::vector<T*>(Engine::cRegistry<T>::storage.begin(), Engine::cRegistry<T>::storage.end());
    }
    // The first live object of the registry that the predicate accepts.
    template <class T>
    static T* find(const std::function<bool(const T&)>& _accept = {}) {
        for (T* object : Engine::cRegistry<T>::storage)
            if (object && (!_accept || _accept(*object))) return object;
        return nullptr;
    }

    // The user's common folder root ($XDG_DATA_HOME) and the game's folder in it.
    std::filesystem::path commonRoot() const { return m_root.path() / "share"; }
    std::filesystem::path programFolder() const { return m_program; }
    // The fake window (null with a real one).
    platform::cFakeWindow* fakeWindow() const { return m_window; }
    platform::cFakeInputSystem& input() const { return *m_input; }
    // The null graphics device (null before the renderer made it, or with a
    // real one); its log only with recordDeviceCalls.
    platform::gfx::cNullDevice* device() const;
    // Message boxes the game showed.
    const platform::cRecordingMessageBox& messageBoxes() const { return *m_boxes; }
    cDriverClock& clock() const { return *m_clock; }

private:
    // Closes every open log file (the next line opens its log anew).
    static void closeLogs();
    void install();
    void uninstall();

    sOptions m_options;
    TempDir m_root;
    std::filesystem::path m_program;
    std::filesystem::path m_previousFolder;
    std::string m_previousXdg;
    bool m_hadXdg = false;
    bool m_running = false;
    Engine::UInt m_frames = 0;
    double m_gameTime = 0;
    cDriverClock* m_clock = nullptr;
    platform::cFakeWindow* m_window = nullptr;
    platform::cFakeInputSystem* m_input = nullptr;
    platform::gfx::cNullGraphicsSystem* m_graphics = nullptr;
    platform::cRecordingMessageBox* m_boxes = nullptr;
};

}  // namespace qvtest
