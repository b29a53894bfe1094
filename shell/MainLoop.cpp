/*
 * Moves the game from screen to screen: checkLoopFinish turns the finished screen's id and result
 * into the next id, changeLoop deletes that screen and has the loader fetch the next folders, and
 * createLoop makes the new one. process drives these steps through m_state, over one frame or
 * many. m_currentLoop is the screen wanted now and m_loadedLoop the one whose folders were asked
 * for last; comparing them decides whether a load is needed. A switch therefore only begins in
 * changeLoop, and the new screen appears when process reaches createLoop.
 */
#include "shell/MainLoop.h"

#include "Common/Audio.h"
#include "Common/GameMode.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "graphics/Graphics.h"
#include "Game/Tutorial/Tutorial.h"
#include "logic/Logic.h"
#include "progression/AwardManager.h"
#include "shell/Cheats.h"
#include "shell/ResourceLoader.h"
#include "shell/Screens.h"
#include "shell/WinMain.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"
#include "system/Timer.h"

using namespace Engine;

namespace {

// The id handed to create, until the constructor uses it.
Int g_startLoop = LOOP_NONE;

void reloadLevels() {
    if (cLevels* levels = cLevels::getInstance()) levels->loadXML();
}

}  // namespace

// The singleton's create is called without arguments, so the start id travels to the constructor
// through g_startLoop. The profile hooks and the level singletons are in place before the switcher
// exists, and so before createLoop can make a profile or a screen.
void cMainLoop::create(Int _startLoop) {
    QV_TRY
        g_startLoop = _startLoop;
        cProfile::initProfileCallback = cLevel::onInitProfile;
        cProfile::checkPropertyCallback = cLevel::checkProfileProperty;
        cProfile::requiredProperties = cLevel::REQUIRED_PROFILE_PROPERTIES;
        cLevels::create();
        cBestTimes::create();
        cSingleton<cMainLoop>::create();
    QV_CATCH("void cMainLoop::create(Int startLoop)")
}

cMainLoop::cMainLoop() {
    try {
        QV_TRY
            // What the screen needs to say that a shortage lasts is made
            // while the system still spares it.
            if (auto* graphics = dynamic_cast<cGraphics*>(iGraphics::getInstance())) graphics->prepareWaitScreen();
            m_loader = std::make_unique<cResourceLoader>();
            m_audio = std::make_unique<cAudio>();
            m_cheats = std::make_unique<cCheats>();
            // Hands out the address of a member, so deleteMembers has to withdraw it before this
            // object goes.
            setNewCompletedLevelSlot(&m_newCompletedLevel);
            if (g_startLoop != LOOP_NONE) {
                const Int start = g_startLoop;
                // Cleared before changeLoop, so a throw there leaves no old id behind.
                g_startLoop = LOOP_NONE;
                changeLoop(start);
            } else {
                // Without constants the default stands and the game opens with the logo.
                Bool logo = true;
                if (iConstants* constants = iConstants::getInstance()) constants->getPropertyT(u"game", u"Logo", logo);
                changeLoop(logo ? LOOP_LOGO : LOOP_MAIN_MENU);
            }
        QV_CATCH("cMainLoop::cMainLoop")
    } catch (...) {
        // No destructor runs for a constructor that throws: the loader's
        // worker must be stopped and the members freed here.
        deleteMembers();
        throw;
    }
}

cMainLoop::~cMainLoop() { deleteMembers(); }

// Called by the destructor and by the constructor's catch, so any member may still be null here.
// The screen goes first, while the audio holder and the loader still exist.
void cMainLoop::deleteMembers() noexcept {
    destroyAllLoops();
    // The game's checks of player files, installed by create, go with it.
    cProfile::checkPropertyCallback = nullptr;
    cProfile::requiredProperties = {};
    // Withdrawn only if the slot still points at this object; a slot set to another address is
    // left alone.
    if (newCompletedLevelSlot() == &m_newCompletedLevel) setNewCompletedLevelSlot(nullptr);
    m_cheats.reset();
    m_audio.reset();
    m_loader.reset();
}

Int& cMainLoop::getNewCompletedLevel() { return m_newCompletedLevel; }

void cMainLoop::setNewCompletedLevel(Int& _level) { m_newCompletedLevel = _level; }

// Moving from m_loop leaves it null, so getLoop returns null to whatever the screen's destructor
// calls; the screen is deleted at the closing brace. Does nothing when no screen exists.
void cMainLoop::destroyAllLoops() {
    // Cleared before the screen's destructor runs.
    const std::unique_ptr<iLoop> loop = std::move(m_loop);
}

// The screen is gone when this returns, so a caller must read what it needs from m_loop first.
// Nothing is created here: m_state is left at STATE_LOADING or STATE_CREATE for process to pick
// up.
void cMainLoop::changeLoop(Int _id) {
    QV_TRY
        if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->clear();
        destroyAllLoops();
        m_currentLoop = m_requestedLoop = _id;
        changeResources();
    QV_CATCH("void cMainLoop::changeLoop(Int id)")
}

// The comparison is by id, not by folders: LOOP_GAME after LOOP_GAME goes straight to
// STATE_CREATE, while LOOP_STORY_GAME after LOOP_GAME calls loadMap again.
void cMainLoop::changeResources() {
    QV_TRY
        if (m_requestedLoop == m_loadedLoop) {
            m_state = STATE_CREATE;
            return;
        }
        switch (m_requestedLoop) {
            case LOOP_LOGO: m_loader->loadLogo(); break;
            case LOOP_MAIN_MENU: m_loader->loadMainMenu(); break;
            case LOOP_MAP: m_loader->loadMapScreen(); break;
            case LOOP_GAME:
            case LOOP_STORY_GAME: m_loader->loadMap(); break;
            case LOOP_COMICS: m_loader->loadComics(); break;
            case LOOP_SUPER_PROJECT: m_loader->loadSuperProject(); break;
            // An id without a case asks for nothing new, yet still passes through STATE_LOADING
            // until the loader says it is finished.
            default: break;
        }
        // Recorded when the load is asked for, not when it ends; a throw from the loader above
        // leaves the previous id.
        m_loadedLoop = m_requestedLoop;
        m_state = STATE_LOADING;
    QV_CATCH("void cMainLoop::changeResources()")
}

void cMainLoop::process() {
    QV_TRY
        if (m_clearAfterCreate && m_state == STATE_RUN) {
            // Reached only in STATE_RUN: when createLoop falls back to the main menu, the flag
            // waits until that screen has been loaded and made.
            m_clearAfterCreate = false;
            if (cResourceManager* resources = cResourceManager::getInstance()) resources->clearUseless();
        }
        if (m_state == STATE_RUN) checkLoopFinish();
        if (m_state == STATE_LOADING) {
            // Asked before the loader's step, so a load that ends within process is noticed on the
            // next frame.
            if (m_loader->isFinished())
                m_state = STATE_CREATE;
            else
                m_loader->process();
        }
        if (m_state == STATE_CREATE) {
            if (iTimer* timer = iTimer::getInstance()) timer->reset();
            createLoop();
        }
    QV_CATCH("void cMainLoop::process()")
}

void cMainLoop::createLoop() {
    QV_TRY
        const Int id = m_currentLoop;
        // Set first because the changeLoop below may move the state to STATE_LOADING, which a
        // later assignment would overwrite. If making the screen throws, the state is STATE_RUN
        // with a null m_loop, and creation is not tried again each frame.
        m_state = STATE_RUN;
        if (id < LOOP_LOGO || id > LOOP_SUPER_PROJECT) return;

        if (id == LOOP_MAP && !cProfile::getInstance()) cProfile::create(cProfile::getCurrentUser());
        // The player's progress, held unread at its last read for a trouble
        // that passes, is read again where play needs it.
        if (id == LOOP_MAP || id == LOOP_GAME || id == LOOP_STORY_GAME) (void)cProfile::readAgainIfHeld();
        // The play screens get the award manager before they are made; the main menu gets it only
        // after its screen exists, at the end.
        if ((id == LOOP_GAME || id == LOOP_STORY_GAME) && !cAwardManager::getInstance()) cAwardManager::create(nullptr);
        if ((id == LOOP_MAP || id == LOOP_GAME || id == LOOP_STORY_GAME) && !cTutorial::getInstance())
            cTutorial::create(nullptr);

        m_loop = std::unique_ptr<iLoop>(createScreen(id));
        m_clearAfterCreate = true;
        if (!m_loop) {
            // The main menu is the fallback, so it can't fall back to itself: that would load and
            // fail without end.
            if (id != LOOP_MAIN_MENU) {
                logError(String("Screen ") + screenName(id) + " does not exist yet: going to the main menu.");
                changeLoop(LOOP_MAIN_MENU);
            } else {
                logError("Screen main menu does not exist yet: closing the window.");
                if (iLogic* logic = iLogic::getInstance()) logic->exit();
            }
            return;
        }
        if (id == LOOP_MAIN_MENU && !cAwardManager::getInstance()) cAwardManager::create(nullptr);
    QV_CATCH("void cMainLoop::createLoop")
}

void cMainLoop::checkLoopFinish() {
    QV_TRY
        if (m_currentLoop == LOOP_MAIN_MENU) cTutorial::destroy();
        // No screen (an id outside 1..7, or a missing one): nothing to poll.
        if (!m_loop) return;
        if (!m_loop->isLoopFinished() || !m_loop->isIdle()) return;

        // The result is read before changeLoop deletes the screen that holds it. A result without
        // a case changes nothing, and the finished screen is polled again next frame.
        switch (m_currentLoop) {
            case LOOP_LOGO: changeLoop(LOOP_MAIN_MENU); break;

            case LOOP_MAIN_MENU:
                switch (m_loop->getLoopResult()) {
                    case 1:
                        reloadLevels();
                        changeLoop(LOOP_MAP);
                        // Setting this after changeLoop is early enough, since the map screen is
                        // made later, in createLoop.
                        isMapFromMenu = true;
                        break;
                    case 2:
                        reloadLevels();
                        changeLoop(isComicsDue() ? LOOP_COMICS : LOOP_MAP);
                        isMapFromMenu = true;
                        break;
                    case 3:
                        if (iLogic* logic = iLogic::getInstance()) logic->exit();
                        break;
                    default: break;
                }
                break;

            case LOOP_MAP:
                switch (m_loop->getLoopResult()) {
                    case 1: changeLoop(isStoryMode ? LOOP_STORY_GAME : LOOP_GAME); break;
                    case 2: changeLoop(LOOP_MAIN_MENU); break;
                    case 3: changeLoop(LOOP_SUPER_PROJECT); break;
                    default: break;
                }
                break;

            case LOOP_GAME:
                switch (m_loop->getLoopResult()) {
                    case 1: changeLoop(LOOP_MAIN_MENU); break;
                    case 2:
                        changeLoop(LOOP_MAP);
                        isMapFromMenu = false;
                        break;
                    // Starts the level screen afresh: the id equals m_loadedLoop, so the old
                    // screen is deleted and the new one made within one process call, without a
                    // load.
                    case 3: changeLoop(LOOP_GAME); break;
                    case 5: changeLoop(LOOP_SUPER_PROJECT); break;
                    default: break;
                }
                break;

            case LOOP_STORY_GAME:
                switch (m_loop->getLoopResult()) {
                    case 1: changeLoop(LOOP_MAIN_MENU); break;
                    case 2:
                        changeLoop(isComicsDue() ? LOOP_COMICS : LOOP_MAP);
                        isMapFromMenu = false;
                        break;
                    // The restart has result 4 here, while LOOP_GAME uses 3; a 3 from the story
                    // screen falls to the default.
                    case 4: changeLoop(LOOP_STORY_GAME); break;
                    case 5: changeLoop(isComicsDue() ? LOOP_COMICS : LOOP_SUPER_PROJECT); break;
                    default: break;
                }
                break;

            case LOOP_COMICS:
            // Asked again after each comic, so several due comics play one after another before
            // the map comes.
            case LOOP_SUPER_PROJECT: changeLoop(isComicsDue() ? LOOP_COMICS : LOOP_MAP); break;

            default: break;
        }
    QV_CATCH("void cMainLoop::checkLoopFinish()")
}

void onEngineFrame(void*) {
    // A notice whose box could not be made when it was told (no descriptor
    // left) comes up once it can.
    showKeptNotices();
    // Stands before the inactive and paused test, as the notices do, so both also run while the
    // game itself stands still.
    watchUnsavedPlay();
    // A load waits here too, because the loader's step is reached only through the switcher's
    // process.
    if (iLogic* logic = iLogic::getInstance())
        if (logic->isInactive() || logic->isPaused()) return;
    if (cMainLoop* loop = cMainLoop::getInstance()) loop->process();
}
