/*
 * Runs the whole game inside a test and plays it as a user would, one frame at a time. The
 * constructor installs test backends and temporary folders, start() builds window, graphics, input
 * and engine on them, and stop() and the destructor take both layers down in the opposite order.
 * Game time moves in step(), and the waits go through until(), which steps frames until a
 * condition holds or its limit in game time is reached. Input helpers feed the fake devices and
 * then step, so the game sees the input in its normal frame. The helpers for menus, map and levels
 * are built from these waits and clicks, and need a started game standing on the screen they begin
 * from.
 */
#include "support/GameDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "shell/ResourceLoader.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/level/Game.h"
#include "Game/panels/GameMenu.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/Tutorial/Tip.h"
#include "Common/YesNoPanel.h"
#include "Ui/MultilineTextBox.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "shell/ComicsManager.h"
#include "Common/GameMode.h"
#include "Ui/TextButton.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/Control.h"
#include "platform/input/DikCodes.h"
#include "graphics/Graphics.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/graphics/NullDevice.h"
#include "platform/input/FakeInput.h"
#include "platform/instance/SingleInstance.h"
#include "platform/links/LinkOpener.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/paths/Paths.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/window/FakeWindow.h"
#include "shell/MainLoop.h"
#include "shell/WinMain.h"
#include "support/BuiltData.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/Log.h"
#include "system/Random.h"

namespace fs = std::filesystem;
using namespace Engine;

namespace qvtest {

namespace {

// Tests give points in this fixed 800 x 600 space; moveTo() scales them to the window's real
// client size.
constexpr Float kVirtualWidth = 800;
constexpr Float kVirtualHeight = 600;

}  // namespace

GameDriver::GameDriver() : GameDriver(sOptions{}) {}

// A new driver is a new run: the random sequence starts where a new process
// starts it, whichever tests ran before in this one.
GameDriver::GameDriver(sOptions _options) : m_options(std::move(_options)) {
    randomSeed(kRandomStartSeed);
    install();
}

// The game goes first, so its shutdown still runs with this driver's paths, clock and sound
// library in place; uninstall() then takes those away.
GameDriver::~GameDriver() {
    if (m_running) stop();
    uninstall();
}

// An unset QV_DATA_DIR gives an empty path, which hasBuiltData() tests for.
fs::path GameDriver::builtData() {
    const char* data = std::getenv("QV_DATA_DIR");
    return data ? fs::path(data) : fs::path();
}

// The empty path must be ruled out first: joined with the names below it would become the relative
// path sys/constants.xml and be looked up in the current folder.
bool GameDriver::hasBuiltData() {
    const fs::path data = builtData();
    return !data.empty() && fs::exists(data / "sys" / "constants.xml");
}

// Does nothing while no log manager exists, which is why install() may call it before an engine
// was ever made.
void GameDriver::closeLogs() {
    if (iLogManager* logs = iLogManager::getInstance()) logs->closeAll();
}

// Changes state of the whole process (environment, working folder, platform backends), so two
// drivers must not overlap unless the later one is gone first. The old values are kept for
// uninstall().
void GameDriver::install() {
    // The text is copied because setenv below may invalidate the pointer getenv returned. The
    // separate flag tells a variable set to an empty text from one not set at all, so each can be
    // restored as it was.
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) m_previousXdg = xdg, m_hadXdg = true;
    m_previousFolder = fs::current_path();

    fs::create_directories(commonRoot());
    // Written here, before any start(), so the first run already finds them. Keys may contain
    // subfolders, hence the parent folder is created for each file.
    for (const auto& [relative, bytes] : m_options.commonFiles) {
        const fs::path target = commonRoot() / "Quorvin Farm" / relative;
        fs::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    setenv("XDG_DATA_HOME", commonRoot().c_str(), 1);
    fs::current_path(m_root.path());  // logs land here
    // A log an earlier run opened in its own folders would go on writing
    // there: this run's logs open in its folders, as in a new process.
    closeLogs();

    // Without overrides the program folder is the parent of the built data: QV_DATA_DIR=/x/Data
    // gives /x, and start() then names the folder "Data". With overrides a private program folder
    // is filled with links, so the built data itself is left alone. If there is no built data, the
    // private Data folder stays empty.
    if (m_options.files.empty()) {
        m_program = builtData().parent_path();
    } else {
        m_program = m_root.path() / "program";
        fs::create_directories(m_program / "Data");
        if (hasBuiltData()) linkDataFolder(builtData(), m_program / "Data", m_options.files);
    }
    platform::setPaths(
        std::make_unique<platform::cFixedPaths>(m_program.string() + "/", commonRoot().string() + "/", "quorvin"));
    platform::setSingleInstance(std::make_unique<platform::cFakeSingleInstance>());
    platform::setSoundLibrary(std::make_unique<platform::cNullSoundLibrary>());
    // The platform layer takes ownership; the raw pointer taken before the move lets tests read
    // the recorded boxes. The clock below is handed over in the same way.
    auto boxes = std::make_unique<platform::cRecordingMessageBox>();
    m_boxes = boxes.get();
    platform::setMessageBox(std::move(boxes));
    platform::setLinkOpener(std::make_unique<platform::cRecordingLinkOpener>());
    auto clock = std::make_unique<cDriverClock>(m_options.wallClock);
    m_clock = clock.get();
    platform::setClock(std::move(clock));
    cResourceLoader::setWaitForWorker(m_options.settleLoader);
}

// Undoes install(). It expects the game to be stopped, because the clock and paths the game runs
// on are removed here.
void GameDriver::uninstall() {
    cResourceLoader::setWaitForWorker(false);
    platform::setClock(nullptr);
    m_clock = nullptr;
    platform::setMessageBox(nullptr);
    // Back to a recorder, not to the real opener: no test may start a browser.
    platform::setLinkOpener(std::make_unique<platform::cRecordingLinkOpener>());
    platform::setSoundLibrary(nullptr);
    platform::setSingleInstance(nullptr);
    platform::setPaths(nullptr);
    closeLogs();
    // The error_code form does not throw on a filesystem error, which matters because this runs
    // inside the destructor, where an escaping exception would end the process. The working folder
    // is moved out of m_root before that member is destroyed.
    std::error_code ignored;
    fs::current_path(m_previousFolder, ignored);
    if (m_hadXdg)
        setenv("XDG_DATA_HOME", m_previousXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    clearErrorTrace();
}

// Catches only errors thrown as std::string; an exception of another type passes through to the
// test.
bool GameDriver::tryStart(std::string& _why) {
    try {
        start();
        return true;
    } catch (const std::string& _text) {
        stop();
        _why = _text;
        return false;
    }
}

// Calling it on a running game changes nothing. The window, graphics and input backends are made
// anew on each start, while clock, folders and message box recorder last as long as the driver, so
// a restart sees the files of the run before.
void GameDriver::start() {
    if (m_running) return;
    if (m_options.makeWindow) {
        // A null m_window marks a window supplied by the test: type() refuses to work then, and
        // moveTo() depends on placeCursor to move the cursor.
        m_window = nullptr;
        platform::setWindow(m_options.makeWindow());
    } else {
        auto window = std::make_unique<platform::cFakeWindow>();
        m_window = window.get();
        platform::setWindow(std::move(window));
    }
    if (m_options.makeGraphics) {
        m_graphics = nullptr;
        platform::gfx::setGraphicsSystem(m_options.makeGraphics());
    } else {
        auto graphics = std::make_unique<platform::gfx::cNullGraphicsSystem>();
        // Recording is chosen before the system is handed over and the engine is built, so the log
        // also holds the calls made during startup.
        graphics->setRecording(m_options.recordDeviceCalls);
        m_graphics = graphics.get();
        platform::gfx::setGraphicsSystem(std::move(graphics));
    }
    auto devices = std::make_unique<platform::cFakeInputSystem>();
    m_input = devices.get();
    platform::setInputSystem(std::move(devices));
    cGraphics::registerFactory();
    // A start is a new run: what the last one refused is forgotten, and
    // what the rules keep from level to level starts afresh.
    cLevel::forgetRefusedSavedStates();
    cLevel::resetProcessStatics();
    // Set before the engine is made: if createEngine or cMainLoop::create throws, the stop() in
    // tryStart() finds the driver running and tears down what was built.
    m_running = true;
    sContext context;
    context.m_dataFolder = "Data";
    createEngine(context);
    cMainLoop::create(m_options.startLoop);
}

// The game is shut down while its backends still exist, and only then are they released. The raw
// pointers are cleared because their owners are gone. The frame count, the game time and the clock
// are kept, so they run on across a restart.
void GameDriver::stop() {
    if (!m_running) return;
    shutdownGame();
    setGraphicsFactory(nullptr);
    platform::gfx::setGraphicsSystem(nullptr);
    platform::setWindow(nullptr);
    platform::setInputSystem(nullptr);
    m_graphics = nullptr;
    m_window = nullptr;
    m_input = nullptr;
    m_running = false;
}

platform::gfx::cNullDevice* GameDriver::device() const { return m_graphics ? m_graphics->device() : nullptr; }

// Each frame has a fixed order: clock, window messages, logic, then drawing and the switcher. The
// frame time is rounded to whole milliseconds, so 0.02 s gives 20 ms and 1/60 s gives 17 ms. It
// must round to at least 1 ms, or the manual game time stands still and the limit of until() is
// never reached.
bool GameDriver::step(int _count) {
    const auto ms = static_cast<std::uint32_t>(std::lround(m_options.frameSeconds * 1000.0f));
    for (int i = 0; i < _count; ++i) {
        m_clock->advance(ms);
        // On the manual clock only the frame times are summed: time the game sleeps moves the
        // clock but not m_gameTime, so it does not use up a wait's limit. On the wall clock the
        // real time elapsed is taken.
        m_gameTime = m_clock->onWallClock() ? m_clock->milliseconds() / 1000.0 : m_gameTime + ms / 1000.0;
        ++m_frames;
        platform::sWindowMessage message;
        // The queue is emptied before the logic runs, so all waiting messages take effect in this
        // frame. Quit returns at once: the frame is already counted, but its logic and drawing are
        // skipped.
        while (platform::window().peekMessage(message)) {
            if (message.type == platform::eWindowMessage::Quit) return false;
            if (m_options.keepFocus && message.type == platform::eWindowMessage::Deactivate) continue;
            cEngine::windowProc(message);
        }
        iLogic::getInstance()->process();
        onEngineFrame(nullptr);
    }
    return true;
}

bool GameDriver::runFor(Float _seconds) {
    // Rounds up to whole frames: 0.05 s at 0.02 s a frame is 2.5, so 3 frames run. The small
    // subtraction keeps a quotient that float rounding left just above a whole number from costing
    // one frame more.
    const int count = static_cast<int>(std::ceil(_seconds / m_options.frameSeconds - 1e-4f));
    return step(count);
}

::testing::AssertionResult GameDriver::until(const std::function<bool()>& _done, Float _maxSeconds,
                                             const std::string& _what) {
    const double limit = m_gameTime + _maxSeconds;
    const Engine::UInt first = m_frames;
    // The condition is first tested after a frame, so even one that already holds costs a frame,
    // and a limit of 0 fails without running any. The 1e-6 absorbs the rounding of the summed
    // frame times: 10 s at 20 ms should be 500 frames, not 501 because the sum fell a hair short.
    while (m_gameTime < limit - 1e-6) {
        if (!step()) return ::testing::AssertionFailure() << "the game quit while waiting for " << _what;
        if (_done()) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "waited " << _maxSeconds << " s of game time (" << (m_frames - first)
                                         << " frames) for " << _what << "; screen " << loopId();
}

// In a client area 1600 wide the factor is 2, so x = 400 becomes pixel 800. A window reporting no
// size uses factor 1 instead of sending every point to 0.
void GameDriver::moveTo(Float _x, Float _y) {
    const platform::sSize client = platform::window().clientSize();
    const Float sx = client.width > 0 ? static_cast<Float>(client.width) / kVirtualWidth : 1;
    const Float sy = client.height > 0 ? static_cast<Float>(client.height) / kVirtualHeight : 1;
    const platform::sPoint point{static_cast<int>(std::lround(_x * sx)), static_cast<int>(std::lround(_y * sy))};
    if (m_options.placeCursor)
        m_options.placeCursor(point.x, point.y);
    else if (m_window)
        m_window->setCursorPosition(point);
    // The device reports only that the mouse moved, by a constant amount; the target point is
    // carried by the cursor position set above.
    m_input->mouseMove(1, 0);
    step();
}

// Takes three frames: move, press, release. Press and release lie in separate frames so that the
// logic runs once with the button held down.
void GameDriver::clickAt(Float _x, Float _y) {
    moveTo(_x, _y);
    m_input->mouseButton(0, true);
    step();
    m_input->mouseButton(0, false);
    step();
}

Vector2 GameDriver::drawnCentre(const cControl& _control) {
    // A building's picture stands above its ground point, and takes clicks
    // only there.
    if (_control.getPicture()) {
        // getSprite() reports failure by throwing a std::string; the control's position below is
        // then the answer. The const_cast is needed because getSprite() is not a const method.
        // Corners (100, 50) and (140, 110) give the middle (120, 80).
        try {
            const iGraphics::sSprite& s = const_cast<cControl&>(_control).getSprite();
            return Vector2((s.m_topLeft.x + s.m_bottomRight.x) / 2, (s.m_topLeft.y + s.m_bottomRight.y) / 2);
        } catch (const std::string&) {
        }
    }
    return _control.getPosition();
}

// The checks look at the control's position, but the click goes to its drawn centre. A failed
// check marks the test as failed without returning, so the click is still sent and the three
// frames still run.
void GameDriver::click(const cControl& _control) {
    const Vector2 centre = _control.getPosition();
    if (!_control.isShown()) ADD_FAILURE() << "clicked a control that is not shown";
    if (!_control.isPointInside(centre))
        ADD_FAILURE() << "the control's centre (" << centre.x << ", " << centre.y << ") is outside it";
    const Vector2 at = drawnCentre(_control);
    clickAt(at.x, at.y);
}

// Both events reach the device before the one frame runs, unlike a mouse click, where the button
// is held for a frame.
void GameDriver::key(std::uint8_t _dik) {
    m_input->key(_dik, true);
    m_input->key(_dik, false);
    step();
}

// Sends one UTF-16 unit per frame, so a character outside the basic plane arrives as two units in
// two frames. When this returns, the last character has had its frame, and a key pressed next
// comes after it.
void GameDriver::type(const std::u16string& _text) {
    if (!m_window) {
        ADD_FAILURE() << "typed text needs the fake window";
        return;
    }
    for (char16_t c : _text) {
        m_window->injectChar(c);
        step();
    }
}

Int GameDriver::loopId() const {
    cMainLoop* loop = cMainLoop::getInstance();
    return loop ? loop->getCurrentLoop() : 0;
}

::testing::AssertionResult GameDriver::nameFirstPlayer(const std::u16string& _name) {
    // The menu and the panel must both be idle and the panel visible before typing, so that no
    // character is sent while either is still moving.
    auto asked = until(
        [] {
            cFirstUser* panel = cFirstUser::getInstance();
            cMainMenu* menu = cMainMenu::getInstance();
            return menu && menu->isIdle() && panel && panel->isIdle() && panel->isVisible();
        },
        30, "the first-user panel");
    if (!asked) return asked;
    type(_name);
    key(platform::dik::Return);
    return until(
        [] {
            cMainMenu* menu = cMainMenu::getInstance();
            return menu && menu->isIdle() && menu->getMainScreen().isVisible();
        },
        30, "the main screen");
}

::testing::AssertionResult GameDriver::switchTo(Int _loop, Float _maxSeconds) {
    cMainLoop* loop = cMainLoop::getInstance();
    if (!loop) return ::testing::AssertionFailure() << "no screen switcher";
    loop->changeLoop(_loop);
    // The id alone is not enough: the switcher must also have reached its running state, so that
    // callers do not act on a screen still being changed.
    return until([&] { return loop->getCurrentLoop() == _loop && loop->getState() == cMainLoop::STATE_RUN; },
                 _maxSeconds, "screen " + std::to_string(_loop));
}

::testing::AssertionResult GameDriver::confirmStartPanel() {
    auto shown = until(
        [] {
            cLevelStartPanel* panel = cLevelStartPanel::getInstance();
            return panel && panel->isVisible() && panel->isAllLinesShown();
        },
        30, "the start panel's goals");
    if (!shown) return shown;
    // Calls the button's handler directly instead of clicking, so no frame runs here; the effects
    // show in the frames the caller steps next.
    cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameDriver::leaveLevel() {
    cGame* screen = cGame::getInstance();
    if (!screen) return ::testing::AssertionFailure() << "no level screen";
    screen->exitLevel(1);
    cMainLoop* loop = cMainLoop::getInstance();
    return until([&] { return loop->getCurrentLoop() == LOOP_MAIN_MENU && loop->getState() == cMainLoop::STATE_RUN; },
                 30, "the main menu after the level");
}

// The order matters: a player is named first, then the catalogue is loaded, because enterLevel()
// looks up its index in the catalogue's records.
cGame* GameDriver::startLevel(Int _index, const std::u16string& _player, const std::vector<Int>& _unseen) {
    start();
    const auto named = nameFirstPlayer(_player);
    EXPECT_TRUE(named);
    if (!named) return nullptr;
    cLevels::getInstance()->loadXML();
    cGame* screen = enterLevel(_index, _unseen);
    if (!screen) return nullptr;
    // From here on a wait that runs out fails the test but does not stop the sequence, and the
    // screen is still returned.
    EXPECT_TRUE(until([&] { return screen->isIdle(); }, 30, "the level screen"));
    EXPECT_TRUE(confirmStartPanel());
    EXPECT_TRUE(until([&] { return !screen->getLevel()->isFallingObjects(); }, 10, "the field landing"));
    return screen;
}

cGame* GameDriver::enterLevel(Int _index, const std::vector<Int>& _unseen) {
    cLevels* levels = cLevels::getInstance();
    // The level is chosen through this shared value; switchTo() below passes only the screen's id,
    // so it has to be set first.
    levels->currentLevel = _index;
    // A player who got there: the level before it on the map counts as won
    // (plainly) when it is not, so the level is open to them, as a saved
    // level's must be.
    if (cProfile::getInstance() && _index >= 0 && static_cast<size_t>(_index) < levels->records.size() &&
        !cLevels::isLevelAvailable(static_cast<UInt>(_index), -1)) {
        const Int from = levels->getArcFrom(static_cast<UInt>(_index));
        // A negative value means no level leads here, and nothing is written. Only the one level
        // before is marked, not the whole chain: if it is 4, the key is modeKey(u"Level4") with
        // the value 2, saved at once.
        if (from >= 0) {
            cProfile::setInt(modeKey(u"Level" + intToWString(from)), 2);
            (void)cProfile::getInstance()->save();
        }
    }
    const auto entered = switchTo(isStoryMode ? LOOP_STORY_GAME : LOOP_GAME);
    EXPECT_TRUE(entered);
    if (!entered) return nullptr;
    // The tutorial's tips would stop the level: a player who has seen them.
    seeTips(_unseen);
    cGame* screen = cGame::getInstance();
    EXPECT_NE(screen, nullptr);
    return screen;
}

// Needs the tutorial to exist already, so enterLevel() calls it after the switch to the level
// screen.
void GameDriver::seeTips(const std::vector<Int>& _unseen) {
    cTutorial* tutorial = cTutorial::getInstance();
    if (!tutorial) return;
    for (Int tip = 0; tip < TIP_COUNT; ++tip)
        if (std::find(_unseen.begin(), _unseen.end(), tip) == _unseen.end()) tutorial->complete(static_cast<eTip>(tip));
    // Whatever tip is on screen is hidden, even one listed in _unseen; such a tip is merely not
    // marked as completed.
    if (tutorial->getActiveTip()) tutorial->hideTip(tutorial->getActiveTip(), true);
}

// A condition in the form until() takes. The switcher's state is tested besides the map's own,
// since the map object may exist before or after its screen is the one running.
bool GameDriver::mapReady() {
    cMap* map = cMap::getInstance();
    cMainLoop* loop = cMainLoop::getInstance();
    return map && map->isIdle() && map->isEnabled() && loop && loop->getCurrentLoop() == LOOP_MAP &&
           loop->getState() == cMainLoop::STATE_RUN;
}

bool GameDriver::pauseMenuReady() {
    cGameMenu* menu = cGameMenu::getInstance();
    return menu && menu->isVisible() && menu->isIdle();
}

::testing::AssertionResult GameDriver::throughComics(const std::function<bool()>& _done, Float _maxSeconds,
                                                     const std::string& _what) {
    // A page turns once it stood a moment: the reader's pace, and the button
    // takes no click while the page fades.
    Engine::UInt turned = m_frames;
    // The condition given to until() also acts: it clicks, and each click steps three frames of
    // its own. Those count towards the same game time, so a wait may end a few frames past its
    // limit.
    return until(
        [&] {
            if (_done()) return true;
            cComicsManager* comics = cComicsManager::getInstance();
            if (loopId() != LOOP_COMICS || !comics || !comics->isVisible()) return false;
            cContinueButton* button = comics->getContinueButton();
            // 25 frames must pass since the start or the last click, which is 0.5 s at 20 ms a
            // frame. The list of running fades must also be empty, or the click would be lost and
            // the next try delayed by another 25 frames.
            if (m_frames - turned < 25 || !button || !button->isShown() || !button->isEnabled() ||
                !UI::getTransparenty().empty())
                return false;
            click(*button);
            turned = m_frames;
            // Asked again because the click's frames may have reached the goal; a plain false
            // would let one more frame pass first.
            return _done();
        },
        _maxSeconds, _what);
}

::testing::AssertionResult GameDriver::openMap(bool _story) {
    // Does not wait for the main screen but requires it, as nameFirstPlayer() leaves it.
    cMainMenu* menu = cMainMenu::getInstance();
    if (!menu || !menu->isIdle() || !menu->getMainScreen().isVisible())
        return ::testing::AssertionFailure() << "the main screen does not stand; screen " << loopId();
    // The main screen's buttons settle after its fade.
    step(10);
    cMainScreen& screen = menu->getMainScreen();
    click(_story ? screen.getStoryButton() : screen.getPlayButton());
    return throughComics(mapReady, 120, _story ? "the story game's map" : "the map");
}

// Hidden lines are skipped even if they hold the level, because the result is meant to be clicked.
// Without a map the loop does not run and the answer is null.
cLevelInfo* GameDriver::mapLineOf(Int _level) {
    cMap* map = cMap::getInstance();
    for (Int i = 0; map && i < cMap::LINES; ++i) {
        cLevelInfo* line = map->getLine(i);
        if (line && line->isShown() && line->getLevel() == _level) return line;
    }
    return nullptr;
}

::testing::AssertionResult GameDriver::answerMap(bool _yes) {
    cMap* map = cMap::getInstance();
    if (!map) return ::testing::AssertionFailure() << "no map";
    // The question may not exist yet when this is called, so both its existence and its coming to
    // rest are waited for. After the click the outcome is left to the caller.
    auto asked = until([&] { return map->getQuestion() && map->getQuestion()->isIdle(); }, 30, "the map's question");
    if (!asked) return asked;
    cYesNoPanel* question = map->getQuestion();
    click(_yes ? *question->getYesButton() : *question->getNoButton());
    return ::testing::AssertionSuccess();
}

// Takes the player's way through the map, whereas enterLevel() goes straight to the level screen.
// It does not itself open the level in the profile or mark tips as seen, so a test needing either
// must arrange it beforehand.
cGame* GameDriver::pickOnMap(Int _level) {
    cMap* map = cMap::getInstance();
    cLevels* levels = cLevels::getInstance();
    // Guards every later use of the index: the record is read only when the level exists, and
    // otherwise the message shows "?" as its name.
    const bool known = levels && _level >= 0 && static_cast<UInt>(_level) < levels->records.size();
    const std::string name = known ? levels->records[static_cast<UInt>(_level)].Name.narrow() : std::string("?");
    const std::string which = "level " + std::to_string(_level) + " (" + name + ")";
    if (!known) {
        ADD_FAILURE() << "no " << which << " in the catalogue";
        return nullptr;
    }
    auto stands = until(mapReady, 30, "the map");
    if (!stands) {
        ADD_FAILURE() << stands << " to pick " << which;
        return nullptr;
    }
    // The story game shows one world at a time: its arrows page towards
    // the level's world.
    const Int world = levels->records[static_cast<UInt>(_level)].RWorld;
    // Runs only in story mode and stops once the line shows or the level's world is reached. Going
    // from world 1 to world 3 clicks the right arrow twice. The bound of cMap::WORLDS pages ends
    // the loop even if the map never arrives.
    for (Int page = 0; isStoryMode && !mapLineOf(_level) && page < cMap::WORLDS; ++page) {
        const Int current = static_cast<Int>(cMap::getCurrentRWorld());
        if (current == world) break;
        cMap::ARROW* arrow = world > current ? map->getRightArrow() : map->getLeftArrow();
        if (!arrow->isShown()) {
            ADD_FAILURE() << "the map on world " << current << " has no arrow towards world " << world << " of "
                          << which;
            return nullptr;
        }
        click(*arrow);
        // The world must change within the three frames of the click; the wait after it covers
        // only the new page coming to rest.
        if (static_cast<Int>(cMap::getCurrentRWorld()) == current) {
            ADD_FAILURE() << "the arrow did not page the map from world " << current;
            return nullptr;
        }
        EXPECT_TRUE(until(mapReady, 30, "the map's next page"));
    }
    cLevelInfo* line = mapLineOf(_level);
    if (!line) {
        ADD_FAILURE() << "no line of the map shows " << which;
        return nullptr;
    }
    click(*line);
    // The question must exist by the end of the click's frames, though it may still be moving; the
    // wait below lets it settle before Yes is clicked.
    if (!map->getQuestion()) {
        ADD_FAILURE() << "the line of " << which << " asked nothing"
                      << (levels->isLocked(static_cast<UInt>(_level)) ? " (it lacks upgrades: the shop opened)" : "");
        return nullptr;
    }
    auto asked = until([&] { return map->getQuestion() && map->getQuestion()->isIdle(); }, 30, "the question");
    if (!asked) {
        ADD_FAILURE() << asked;
        return nullptr;
    }
    // The farm of another level kept: the question names it.
    EXPECT_EQ(map->getQuestion()->getQuestion()->getText(),
              map->startQuestion(static_cast<UInt>(_level), cMap::savedLevel()))
        << which;
    click(*map->getQuestion()->getYesButton());
    const Int gameLoop = isStoryMode ? LOOP_STORY_GAME : LOOP_GAME;
    cMainLoop* loop = cMainLoop::getInstance();
    auto entered = until(
        [&] {
            return loop->getCurrentLoop() == gameLoop && loop->getState() == cMainLoop::STATE_RUN &&
                   cGame::getInstance() && cGame::getInstance()->isIdle();
        },
        120, "the level screen of " + which);
    if (!entered) {
        ADD_FAILURE() << entered;
        return nullptr;
    }
    cGame* screen = cGame::getInstance();
    // Confirms that the map entered the level asked for. A mismatch fails the test, but the screen
    // is still returned.
    EXPECT_EQ(screen->getLevel()->getLevelIndex(), _level);
    return screen;
}

}  // namespace qvtest
