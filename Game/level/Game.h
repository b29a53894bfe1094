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
#include <memory>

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

    cFadeEffect* getFade() const { return m_fade.get(); }
    cLevel* getLevel() const { return m_level.get(); }
    cGameBack* getBack() const { return m_back.get(); }
    // The settings panel the pause menu drops in.
    cOptions* getOptions() const { return m_options.get(); }
    Engine::iResourcePtr getMusic() const { return m_music.get(); }
    Engine::Bool isStartPanelPending() const { return m_startPanelPending; }

private:
    // Deletes the parts in a fixed order, the level first (it saves itself
    // before it goes); the panels made with the screen as parent leave its
    // view tree as they are deleted.
    void deleteMembers() noexcept;
    // The catalogue's current level becomes the saved unfinished level's,
    // when the mode has one that passes its checks.
    static void pickSavedLevel();

    std::unique_ptr<cLevel> m_level;
    std::unique_ptr<cGameBack> m_back;
    std::unique_ptr<cGameAimPanel> m_aimPanel;
    std::unique_ptr<cStatusPanel> m_statusPanel;
    std::unique_ptr<cLevelStartPanel> m_startPanel;
    std::unique_ptr<cLevelFinishPanel> m_finishPanel;
    std::unique_ptr<cUpgradePanel> m_upgradePanel;
    std::unique_ptr<cOptions> m_options;
    std::unique_ptr<cGameMenu> m_menu;
    std::unique_ptr<cFadeEffect> m_fade;
    sFadeParams m_fadeIn{0.0f, 0.33f, nullptr, nullptr};
    sFadeParams m_fadeOut{1.0f, 0.15f, nullptr, nullptr};
    Engine::cResourceRef<Engine::iResource> m_music;
    Engine::Bool m_startPanelPending = true;
};
