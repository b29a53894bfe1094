#pragma once
// cMainMenu: the main menu screen (loop 2). It owns the menu backdrop, the
// waves, the animated houses, the main screen with its buttons and every
// panel opened from it, and plays the menu music. switchMode is the menu's
// one dispatcher: the main screen's buttons and the panels' own buttons call
// it with a mode, and the play and exit modes end the loop with a result for
// the loop switcher. A panel is made when it first opens, so that the menu
// holds only the images its first screen shows:
//
//   0 main screen   1 options        2 credits      3 award gallery
//   4 select user   5 exit question  6 normal game (result 1)
//   7 story game (result 2)          8 exit (result 3)
//
// A fade covers the menu as it opens (0.33 s) and closes (0.15 s); the menu
// is idle only while no fade runs.
//
// Layout "MainMenu/MainMenu.xml": the view attributes and Music on the root;
// FadeEffect (required), Back, Waves, AnimatedHouses (each child one house)
// and EndlessMode (AccesibilityAfterLevel).
#include "Common/Composite.h"
#include "Common/GameMode.h"
#include "MainMenu/MainScreen.h"
#include "MainMenu/YesNoExitPanel.h"
#include "Ui/SwingControl.h"
#include "Ui/View.h"
#include "Common/Loop.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Singleton.h"

class cMainMenu : public Engine::cView, public Engine::cSingleton<cMainMenu>, public iLoop {
public:
    static cMainMenu* getInstance() { return Engine::cSingleton<cMainMenu>::getInstance(); }

    // Builds the whole menu and starts its opening fade. Without any player
    // yet, the first-user panel takes the main screen's place. A second menu
    // throws "Object already exist.".
    explicit cMainMenu(Engine::cView* _parent);
    // Disables and hides the menu, deletes its panels, releases the music.
    ~cMainMenu() override;

    void loadXML(Engine::iXML* _xml) override;

    // The dispatcher (modes above); any other mode does nothing.
    void switchMode(Engine::Int _mode);
    // The opening fade; the menu shows and takes input.
    void startShowing();
    // The closing fade; the menu stays shown under the cover but takes no
    // more input.
    void startHiding();

    // Finish callbacks of the options panel and the award gallery: the main
    // screen comes back (and the options panel hides).
    static void onOptionsFinish(void* _menu);
    static void onAwardsFinish(void* _menu);

    // True while no fade runs.
    Engine::Bool isIdle() override;

    cFadeEffect& getFade() { return m_fade; }
    cComposite& getBack() { return m_back; }
    cTextureAnimation* getWaves() const { return m_waves; }
    cMainScreen& getMainScreen() { return m_mainScreen; }
    cYesNoExitPanel& getExitPanel() { return m_exitPanel; }
    Engine::iResourcePtr getMusic() const { return m_music.get(); }

private:
    // The constructor's steps after the members.
    void build();
    // Deletes the outside panels, then the credits.
    void destroyPanels() noexcept;

    cFadeEffect m_fade;
    cComposite m_back;
    // A child of the menu: the view tree deletes it.
    cTextureAnimation* m_waves = nullptr;
    cMainScreen m_mainScreen;
    cYesNoExitPanel m_exitPanel;
    sFadeParams m_showFade{0.0f, 0.33f, nullptr, nullptr};
    sFadeParams m_hideFade{1.0f, 0.15f, nullptr, nullptr};
    Engine::cResourceRef<Engine::iResource> m_music;
};
