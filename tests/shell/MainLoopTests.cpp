// The screen switcher: its table of results, the start screen, idle and
// finished screens, screens that do not exist yet, the services each screen
// gets, and the engine's idle callback.
#include <gtest/gtest.h>

#include "Common/GameMode.h"
#include "Game/LevelFixtures.h"
#include "Game/level/Levels.h"
#include "Game/Tutorial/Tutorial.h"
#include "ShellSupport.h"
#include "logic/Logic.h"
#include "progression/AwardManager.h"
#include "shell/MainLoop.h"
#include "shell/ResourceLoader.h"
#include "shell/WinMain.h"
#include "system/Profile.h"

using namespace Engine;
using qvtest::cTestScreen;
using qvtest::ShellInstallation;
using qvtest::TestScreens;

namespace {

// Tests that install this set can reach every screen the switcher knows; MissingScreensFallBack
// installs smaller sets to take some away.
const std::set<Int> ALL_SCREENS = {1, 2, 3, 4, 5, 6, 7};
const std::string ONE_LEVEL = qvtest::catalogueXml(qvtest::levelXml("Name='One'"));

// Null while there is no switcher, while it holds no screen, and when the screen is not a test
// screen. The pointer is only borrowed: a switch deletes the old screen, so ask again after a
// frame that may switch.
cTestScreen* screen() {
    cMainLoop* loop = cMainLoop::getInstance();
    return loop ? dynamic_cast<cTestScreen*>(loop->getLoop()) : nullptr;
}

// 0 stands for no screen, which is free to use because real ids start at 1. The waiting loops
// below rely on it.
Int screenId() {
    cTestScreen* s = screen();
    return s ? s->id : 0;
}

// This only marks the screen; the switch itself happens in a later frame. The assertion leaves
// this function alone, not the calling test, so a missing screen shows up as a failure here while
// the test runs on.
void finish(Int _result, Bool _idle = true) {
    cTestScreen* s = screen();
    ASSERT_NE(s, nullptr);
    s->setLoopResult(_result);
    s->setLoopFinished(true);
    s->idle = _idle;
}

// Whether the window has been asked to close since the last call.
bool closeRequested() {
    platform::sWindowMessage message;
    bool close = false;
    // The queue is read to its end even after a Close is found, and other messages are dropped. A
    // call made just before a step therefore clears old requests, and the next call reports only
    // what that step caused.
    while (platform::window().peekMessage(message))
        if (message.type == platform::eWindowMessage::Close) close = true;
    return close;
}

// The flags are globals that outlive a test, so they are put back on leaving the scope, also when
// an ASSERT returns early. The values are fixed ones, not those found at the start.
struct StoryModeGuard {
    ~StoryModeGuard() {
        isStoryMode = false;
        isMapFromMenu = true;
    }
};

}  // namespace

// Every row of the switch table, with the loader off so that every switch
// completes in the frame that asks for it. NEXT_SAME: the finished screen
// stays; NEXT_EXIT: the window is asked to close.
TEST(MainLoop, SwitchTable) {
    // Negative values cannot collide with the screen ids 1 to 7 in the same column.
    constexpr Int NEXT_SAME = -1;
    constexpr Int NEXT_EXIT = -2;
    // -1: isMapFromMenu is left as it was.
    struct Row {
        Int current, result;
        bool story, comics;
        Int next;
        // An int because it has three states: 1 and 0 are the values the switch must leave in
        // isMapFromMenu.
        int mapFromMenu;
    };
    // For example, {2, 2, true, true, 6, 1} finishes screen 2 with result 2 in story mode while
    // comics are due: screen 6 must follow and isMapFromMenu must become true. The row before it
    // differs only in that no comics are due, and leads to screen 3.
    const Row rows[] = {
        {1, 0, false, false, 2, -1},         {1, 7, false, false, 2, -1},         {2, 1, false, false, 3, 1},
        {2, 1, false, true, 3, 1},           {2, 2, true, false, 3, 1},           {2, 2, true, true, 6, 1},
        {2, 3, false, false, NEXT_EXIT, -1}, {2, 0, false, false, NEXT_SAME, -1}, {2, 4, false, false, NEXT_SAME, -1},
        {3, 1, false, false, 4, -1},         {3, 1, true, false, 5, -1},          {3, 2, false, false, 2, -1},
        {3, 3, false, false, 7, -1},         {3, 0, false, false, NEXT_SAME, -1}, {3, 4, false, false, NEXT_SAME, -1},
        {4, 1, false, false, 2, -1},         {4, 2, false, false, 3, 0},          {4, 3, false, false, 4, -1},
        {4, 5, false, false, 7, -1},         {4, 4, false, false, NEXT_SAME, -1}, {4, 0, false, false, NEXT_SAME, -1},
        {5, 1, true, false, 2, -1},          {5, 2, true, false, 3, 0},           {5, 2, true, true, 6, 0},
        {5, 4, true, false, 5, -1},          {5, 5, true, false, 7, -1},          {5, 5, true, true, 6, -1},
        {5, 3, true, false, NEXT_SAME, -1},  {5, 0, true, false, NEXT_SAME, -1},  {6, 1, false, false, 3, -1},
        {6, 1, false, true, 6, -1},          {7, 0, false, false, 3, -1},         {7, 2, false, true, 6, -1},
    };
    StoryModeGuard guard;
    for (const Row& row : rows) {
        SCOPED_TRACE("screen " + std::to_string(row.current) + " result " + std::to_string(row.result) +
                     (row.comics ? " comics due" : ""));
        // Each row gets its own installation, and the singletons are destroyed at the end of the
        // pass, so no screen or state carries over to the next row.
        ShellInstallation shell("disable_loader='1'");
        qvtest::writeCatalogues(shell, ONE_LEVEL);
        shell.start();
        TestScreens::install(ALL_SCREENS);
        isStoryMode = row.story;
        cMainLoop::create(row.current);
        shell.frame();
        ASSERT_EQ(screenId(), row.current);
        cTestScreen* before = screen();
        // The starting screen is already counted here, so a switch must add exactly one to this
        // number.
        const size_t made = TestScreens::created.size();
        // Drops whatever the start left in the window's queue, so that a later Close can only come
        // from the switch.
        closeRequested();

        TestScreens::comicsDue = row.comics;
        // A row that expects true starts from false, and one that expects false starts from true,
        // so a switch that forgets to set the flag fails. Rows with -1 start from true and must
        // keep it.
        const bool fromMenuBefore = row.mapFromMenu == 1 ? false : true;
        isMapFromMenu = fromMenuBefore;
        finish(row.result);
        shell.frame();

        if (row.next == NEXT_SAME) {
            // The pointer shows that the same object stayed; the count below also catches a new
            // screen that happened to get the old address.
            EXPECT_EQ(screen(), before);
            EXPECT_EQ(TestScreens::created.size(), made);
            EXPECT_FALSE(closeRequested());
        } else if (row.next == NEXT_EXIT) {
            EXPECT_EQ(screen(), before);
            EXPECT_EQ(TestScreens::created.size(), made);
            EXPECT_TRUE(closeRequested());
        } else {
            EXPECT_EQ(screenId(), row.next);
            // The id alone proves nothing where a screen follows itself, as in {4, 3, false,
            // false, 4, -1}; the extra creation shows that a new one was built.
            EXPECT_EQ(TestScreens::created.size(), made + 1);
            // The switch deleted every screen but the new one.
            int live = 0;
            for (const auto& [id, count] : TestScreens::live) live += count;
            EXPECT_EQ(live, 1);
        }
        if (row.mapFromMenu == -1)
            EXPECT_EQ(isMapFromMenu, fromMenuBefore);
        else
            EXPECT_EQ(isMapFromMenu, row.mapFromMenu == 1);
        destroyGameSingletons();
        for (const auto& [id, count] : TestScreens::live) EXPECT_EQ(count, 0) << id;
    }
}

TEST(MainLoop, StartScreenFollowsTheLogoConstant) {
    struct Case {
        const char* keys;
        Int first;
    };
    for (const Case& c : {Case{"", 1}, Case{"Logo='1'", 1}, Case{"Logo='0'", 2}}) {
        SCOPED_TRACE(c.keys);
        ShellInstallation shell(c.keys);
        shell.files("Logo", {"splash.png"});
        shell.files("Common", {"a.png"});
        shell.start();
        TestScreens::install(ALL_SCREENS);
        // 0 names no screen but leaves the choice to the Logo constant. The chosen id can be read
        // at once, before any frame has run.
        cMainLoop::create(0);
        cMainLoop* loop = cMainLoop::getInstance();
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop->getCurrentLoop(), c.first);
        const auto& groups = loop->getResourceLoader()->getLastGroups();
        // The loader's groups must match the choice: the logo's files are listed only when the
        // logo is the first screen.
        const bool logoListed = std::any_of(groups.begin(), groups.end(),
                                            [](const auto& g) { return g.first == "Logo"; });
        EXPECT_EQ(logoListed, c.first == 1);
        // The loader is on here, so the screen appears only after a number of frames. The limit
        // turns a load that never ends into a failure instead of a hang.
        for (int i = 0; i < 20000 && screenId() == 0; ++i) shell.frame();
        EXPECT_EQ(screenId(), c.first);
        EXPECT_EQ(TestScreens::live[1], c.first == 1 ? 1 : 0);
    }
}

// A finished screen whose hide animation still runs stays until it is idle;
// its result is read only then.
TEST(MainLoop, FinishedScreenWaitsUntilIdle) {
    ShellInstallation shell("disable_loader='1'");
    shell.start();
    TestScreens::install(ALL_SCREENS);
    cMainLoop::create(LOOP_MAP);
    shell.frame();
    cTestScreen* map = screen();
    // From the map, result 2 leads to screen 2 and result 3 to screen 7. The result is changed
    // during the wait, so arriving at the super project proves that the first value was not kept.
    finish(2, false);
    shell.frames(5);
    EXPECT_EQ(screen(), map);
    map->setLoopResult(3);
    map->idle = true;
    shell.frame();
    EXPECT_EQ(screenId(), LOOP_SUPER_PROJECT);
}

// Restarting a level builds a new level screen in the same frame, without
// asking the loader again.
TEST(MainLoop, RestartCreatesTheLevelAgainWithoutLoading) {
    // The loader stays on, unlike in most tests here; otherwise a restart that skips it would look
    // the same as one that does not.
    ShellInstallation shell;
    qvtest::writeCatalogues(shell, ONE_LEVEL);
    shell.files("Game/UI", {"hud.png"});
    shell.start();
    TestScreens::install(ALL_SCREENS);
    cLevels* levels = nullptr;
    cMainLoop::create(LOOP_MAP);
    levels = cLevels::getInstance();
    levels->loadXML();
    for (int i = 0; i < 20000 && screenId() == 0; ++i) shell.frame();
    ASSERT_EQ(screenId(), LOOP_MAP);
    finish(1);
    // Waits for the level's id rather than for any screen, because the finished map may still be
    // the current one when the loop begins.
    for (int i = 0; i < 20000 && screenId() != LOOP_GAME; ++i) shell.frame();
    ASSERT_EQ(screenId(), LOOP_GAME);
    cMainLoop* loop = cMainLoop::getInstance();
    const size_t created = TestScreens::created.size();

    finish(3);
    shell.frame();
    EXPECT_EQ(screenId(), LOOP_GAME);
    // The old screen was marked finished, so a clear mark means that this is its replacement.
    EXPECT_FALSE(screen()->isLoopFinished());
    EXPECT_EQ(TestScreens::created.size(), created + 1);
    EXPECT_EQ(TestScreens::live[LOOP_GAME], 1);
    // Already running after a single frame, with the loader finished and without a worker: the
    // restart began no new load.
    EXPECT_EQ(loop->getState(), cMainLoop::STATE_RUN);
    EXPECT_EQ(loop->getLoadedLoop(), LOOP_GAME);
    EXPECT_TRUE(loop->getResourceLoader()->isFinished());
    EXPECT_FALSE(loop->getResourceLoader()->hasWorker());
}

// An id outside 1..7 creates nothing and polls nothing.
TEST(MainLoop, UnknownIdPollsNoScreen) {
    ShellInstallation shell("disable_loader='1'");
    shell.start();
    TestScreens::install(ALL_SCREENS);
    for (Int id : {0, 8, -3}) {
        // 0 would ask for the start screen, so 99 takes its place; the ids tried are 99, 8 and -3.
        // The switcher still reaches its running state, only without a screen.
        cMainLoop::create(id == 0 ? 99 : id);
        shell.frames(3);
        cMainLoop* loop = cMainLoop::getInstance();
        EXPECT_EQ(loop->getLoop(), nullptr);
        EXPECT_EQ(loop->getState(), cMainLoop::STATE_RUN);
        EXPECT_TRUE(TestScreens::created.empty());
        EXPECT_FALSE(closeRequested());
        destroyGameSingletons();
    }
}

// While a screen does not exist yet the switcher goes to the main menu, and
// closes the window when the main menu is the one missing.
TEST(MainLoop, MissingScreensFallBack) {
    {
        ShellInstallation shell("disable_loader='1'");
        shell.start();
        TestScreens::install({});
        closeRequested();
        cMainLoop::create(0);
        // With no Logo key the logo is chosen first. It is missing, so the main menu is tried;
        // that is missing too, so the window is asked to close. Both steps leave a line in the
        // error log.
        shell.frames(2);
        EXPECT_EQ(cMainLoop::getInstance()->getCurrentLoop(), LOOP_MAIN_MENU);
        EXPECT_EQ(cMainLoop::getInstance()->getLoop(), nullptr);
        EXPECT_TRUE(closeRequested());
        const std::string log = shell.inst.errorLog();
        EXPECT_NE(log.find("logo does not exist"), std::string::npos) << log;
        EXPECT_NE(log.find("main menu does not exist"), std::string::npos) << log;
    }
    {
        ShellInstallation shell("disable_loader='1'");
        qvtest::writeCatalogues(shell, ONE_LEVEL);
        shell.start();
        TestScreens::install({LOOP_MAIN_MENU});
        cMainLoop::create(LOOP_MAIN_MENU);
        shell.frame();
        finish(1);
        shell.frames(2);
        // No map: a new main menu instead.
        EXPECT_EQ(screenId(), LOOP_MAIN_MENU);
        // Both builds are recorded, so this tells a second main menu from the first one left
        // standing.
        EXPECT_EQ(TestScreens::created, (std::vector<Int>{LOOP_MAIN_MENU, LOOP_MAIN_MENU}));
        EXPECT_FALSE(screen()->isLoopFinished());
        EXPECT_FALSE(closeRequested());
    }
}

// The services each screen gets, and the tutorial's end while the main menu
// runs.
TEST(MainLoop, ScreensGetTheirServices) {
    ShellInstallation shell("disable_loader='1'");
    qvtest::writeCatalogues(shell, ONE_LEVEL);
    shell.start();
    TestScreens::install(ALL_SCREENS);
    cMainLoop::create(LOOP_MAP);
    // Creating the switcher does not make the profile; the frame that brings up the first screen
    // does.
    EXPECT_EQ(cProfile::getInstance(), nullptr);
    shell.frame();
    EXPECT_NE(cProfile::getInstance(), nullptr);
    EXPECT_NE(cTutorial::getInstance(), nullptr);
    // The map does without the award manager, which first appears with the level below. Once made,
    // it stays when the main menu returns.
    EXPECT_EQ(cAwardManager::getInstance(), nullptr);
    finish(1);
    shell.frame();
    EXPECT_EQ(screenId(), LOOP_GAME);
    EXPECT_NE(cAwardManager::getInstance(), nullptr);
    EXPECT_NE(cTutorial::getInstance(), nullptr);
    finish(1);
    shell.frame();
    EXPECT_EQ(screenId(), LOOP_MAIN_MENU);
    // One more frame is run with the main menu already in place, and after it the tutorial must be
    // gone.
    shell.frame();
    EXPECT_EQ(cTutorial::getInstance(), nullptr);
    EXPECT_NE(cAwardManager::getInstance(), nullptr);
    EXPECT_NE(cProfile::getInstance(), nullptr);
}

TEST(MainLoop, NewCompletedLevel) {
    ShellInstallation shell("disable_loader='1'");
    shell.start();
    TestScreens::install(ALL_SCREENS);
    cMainLoop::create(LOOP_MAIN_MENU);
    cMainLoop* loop = cMainLoop::getInstance();
    EXPECT_EQ(loop->getNewCompletedLevel(), -1);
    Int level = 4;
    loop->setNewCompletedLevel(level);
    EXPECT_EQ(loop->getNewCompletedLevel(), 4);
    // The getter returns a reference, so the mark can be cleared through it; -1 means that no
    // level is newly completed.
    loop->getNewCompletedLevel() = -1;
    EXPECT_EQ(loop->getNewCompletedLevel(), -1);
    // The level and the super project reach the mark through the slot the
    // switcher installs; it goes with the switcher.
    EXPECT_EQ(newCompletedLevelSlot(), &loop->getNewCompletedLevel());
    destroyGameSingletons();
    EXPECT_EQ(newCompletedLevelSlot(), nullptr);
}

// The idle callback does nothing while the frame driver is inactive or
// paused.
TEST(MainLoop, IdleCallbackWaitsWhileInactiveOrPaused) {
    ShellInstallation shell("disable_loader='1'");
    shell.start();
    TestScreens::install(ALL_SCREENS);
    cMainLoop::create(LOOP_LOGO);
    iLogic* logic = iLogic::getInstance();
    // The first pass sets only inactive and the second only pause; both are cleared after each
    // pass, so each flag is shown to hold back the callback by itself.
    for (int which = 0; which < 2; ++which) {
        if (which == 0)
            logic->setInactive(true);
        else
            logic->setPause(true);
        onEngineFrame(nullptr);
        EXPECT_EQ(cMainLoop::getInstance()->getLoop(), nullptr);
        logic->setInactive(false);
        logic->setPause(false);
    }
    // The same call now builds the logo, which shows that the flags, and nothing else, kept the
    // screen from appearing above.
    onEngineFrame(nullptr);
    EXPECT_EQ(screenId(), LOOP_LOGO);
}

TEST(MainLoop, DestroyingWhatWasNeverMadeIsHarmless) {
    ShellInstallation shell;
    shell.start();
    // No switcher was created, so the first call finds none to destroy, and the second repeats the
    // call after a complete teardown.
    destroyGameSingletons();
    destroyGameSingletons();
    EXPECT_EQ(cMainLoop::getInstance(), nullptr);
}
