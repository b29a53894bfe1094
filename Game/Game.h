#pragma once
// cGame: the screen of a level, for loop ids 4 (normal game) and 5 (story
// game). It builds the level model, the backdrop, the goals panel, the
// status panel, the game menu, the level-start, level-finish and upgrade
// panels and the options panel (unless one exists already), reads "Game.xml" ("FadeEffect", "Music" with one child per world
// whose "Mus" names the music; no child for the world means no music),
// starts the level new and fades in. The start panel drops in once the fade
// has come down to alpha 0.3; its OK starts the level's clock.
//
// Results handed to the switcher (exitLevel): 1 main menu, 2 map (story:
// comics when due), 3 the same level again (normal game; the unfinished
// level is not saved), 4 the same level again (story game), 5 super project.
//
// Main thread only.
#include "Common/Composite.h"
#include "Ui/View.h"
#include "system/Resource.h"
#include "Common/Loop.h"
#include "system/Singleton.h"

class cLevel;
class cStatusPanel;
class cLevelStartPanel;
class cLevelFinishPanel;
class cGameAimPanel;
class cGameMenu;
class cGameBack;
class cUpgradePanel;
class cOptions;

class cGame : public Engine::cView, public iLoop, public Engine::cSingleton<cGame> {
public:
    // Alpha at or below which the start panel drops in.
    static constexpr Engine::Float START_PANEL_ALPHA = 0.3f;

    cGame();
    ~cGame() override;

    static cGame* getInstance() { return Engine::cSingleton<cGame>::getInstance(); }

    // The start-panel trigger, then the children.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    void startShowing();
    // Stops the level and fades out.
    void startHiding();
    // The start panel was confirmed: the HUD and the level run.
    void onStartPanelFinish();
    // No fade and no panel animation runs.
    Engine::Bool isIdle() override;
    // An award pop-up may show: idle, the level started, and no results
    // panel still presenting.
    Engine::Bool isAwardAllow();
    void startMusic();
    // Ends the screen with a result (3 also sets the level's no-save flag).
    void exitLevel(Engine::Int _result);

    cFadeEffect* getFade() const { return m_fade; }
    cLevel* getLevel() const { return m_level; }
    cGameBack* getBack() const { return m_back; }
    // The settings panel the pause menu drops in.
    cOptions* getOptions() const { return m_options; }
    Engine::iResourcePtr getMusic() const { return m_music; }
    Engine::Bool isStartPanelPending() const { return m_startPanelPending; }

private:
    void deleteMembers() noexcept;

    cLevel* m_level = nullptr;
    cGameBack* m_back = nullptr;
    cGameAimPanel* m_aimPanel = nullptr;
    cStatusPanel* m_statusPanel = nullptr;
    cLevelStartPanel* m_startPanel = nullptr;
    cLevelFinishPanel* m_finishPanel = nullptr;
    cUpgradePanel* m_upgradePanel = nullptr;
    cOptions* m_options = nullptr;
    cGameMenu* m_menu = nullptr;
    cFadeEffect* m_fade = nullptr;
    sFadeParams m_fadeIn{0.0f, 0.33f, nullptr, nullptr};
    sFadeParams m_fadeOut{1.0f, 0.15f, nullptr, nullptr};
    Engine::iResourcePtr m_music = nullptr;
    Engine::Bool m_startPanelPending = true;
};
