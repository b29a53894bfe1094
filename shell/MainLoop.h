#pragma once
// cMainLoop: the screen switcher. One screen runs at a time, by loop id
// (Common/Loop.h). Once per frame (from the engine's idle callback
// onEngineFrame) the switcher polls the running screen; when it has finished
// and is idle, the switcher picks the next id from the screen's result,
// deletes the screen, has the resource loader load the next screen's folders
// behind the progress screen and creates the next screen once loading is
// over (after a timer reset, so the load never becomes a time step).
//
// States: 0 run and poll the screen, 1 loading, 2 create the screen. The
// three steps run in that order within one process call, so a switch that
// needs no loading completes within the frame.
//
// Screens come from the one creation point (shell/Screens.h). While a screen
// does not exist in the game yet, the switcher logs that and goes to the
// main menu instead, or closes the window when the main menu is the one
// missing.
#include "Common/GameMode.h"
#include <memory>

#include "Common/Loop.h"
#include "system/Singleton.h"
#include "system/Types.h"

class cResourceLoader;
class cAudio;
class cCheats;

class cMainLoop : public Engine::cSingleton<cMainLoop> {
public:
    enum eState : Engine::Int { STATE_RUN = 0, STATE_LOADING = 1, STATE_CREATE = 2 };

    // Installs the new-profile callback, then creates the level catalogue,
    // the best times and the switcher, which asks for the start screen: the
    // given id, or (with 0) the logo, or the main menu when constants
    // game/Logo is 0.
    static void create(Engine::Int _startLoop);

    // Creates the resource loader, the audio holder and the typed-character
    // buffer, then asks for the start screen.
    cMainLoop();
    // Deletes the screen, then the typed-character buffer, the audio holder
    // and the resource loader.
    ~cMainLoop() override;

    // The level completed for the first time just now, -1 when none; the
    // switcher's slot for newCompletedLevelSlot (Common/GameMode.h).
    virtual Engine::Int& getNewCompletedLevel();
    virtual void setNewCompletedLevel(Engine::Int& _level);
    // One step per frame.
    virtual void process();

    // Deletes the screen and starts the switch to the id.
    void changeLoop(Engine::Int _id);
    // Deletes the running screen at once.
    void destroyAllLoops();

    Engine::Int getState() const { return m_state; }
    Engine::Int getCurrentLoop() const { return m_currentLoop; }
    Engine::Int getRequestedLoop() const { return m_requestedLoop; }
    Engine::Int getLoadedLoop() const { return m_loadedLoop; }
    // The running screen, null while none exists.
    iLoop* getLoop() const { return m_loop.get(); }
    cResourceLoader* getResourceLoader() const { return m_loader.get(); }
    cAudio* getAudio() const { return m_audio.get(); }
    cCheats* getCheats() const { return m_cheats.get(); }

private:
    // Asks the loader for the requested screen's folders, unless they are
    // the ones loaded last.
    void changeResources();
    void createLoop();
    // Polls the running screen and picks the next one.
    void checkLoopFinish();
    void deleteMembers() noexcept;

    std::unique_ptr<cResourceLoader> m_loader;
    std::unique_ptr<cAudio> m_audio;
    std::unique_ptr<cCheats> m_cheats;
    Engine::Int m_state = STATE_RUN;
    Engine::Int m_currentLoop = LOOP_NONE;
    Engine::Int m_requestedLoop = LOOP_NONE;
    Engine::Int m_loadedLoop = LOOP_NONE;
    Engine::Int m_newCompletedLevel = -1;
    std::unique_ptr<iLoop> m_loop;
    // A screen was made last frame: what nobody holds since (the progress
    // screen's images, the loads its making let go) is deleted on the next
    // step, once the discarded views have gone.
    Engine::Bool m_clearAfterCreate = false;
};

// The engine's idle callback: the switcher's step, unless the frame driver
// is inactive or paused.
void onEngineFrame(void* _data);
