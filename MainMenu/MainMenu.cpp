/*
 * Builds the menu, then runs it as a switchboard. The constructor makes the children, reads the
 * layout and picks the first page: the main screen or, without a player, the first-user panel if
 * there is one. After that switchMode opens a page or panel, or stores a loop result and starts
 * the closing fade. A panel that closes brings the main screen back through mode 0 or a finish
 * callback.
 */
#include "MainMenu/MainMenu.h"

#include "Common/Audio.h"
#include "Common/GameMode.h"
#include "MainMenu/AnimatedHouse.h"
#include "MainMenu/Credits.h"
#include "MainMenu/MenuPanels.h"
#include "Ui/Layout.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

// The member views take the menu as parent while it is still being built: its bases are ready by
// then, but m_music and the fade settings, declared after them, are not.
cMainMenu::cMainMenu(cView* _parent)
    : cView(_parent), m_fade(1.0f), m_back(this), m_mainScreen(this), m_exitPanel(this) {
    QV_TRY
        try {
            build();
        } catch (...) {
            // No destructor runs for a constructor that throws: the panels
            // made so far must not outlive the menu (the music's holder
            // gives it back by itself).
            destroyPanels();
            throw;
        }
    QV_CATCH("cMainMenu::cMainMenu")
}

void cMainMenu::build() {
    const sMenuPanels& panels = menuPanels();
    if (panels.create) panels.create(this);
    // Made before the layout is read, because loadXML passes over the Waves node while m_waves is
    // null.
    m_waves = treeOwned(new cTextureAnimation(this));
    loadLayout(*this, "MainMenu/MainMenu.xml");

    if (cProfile::isExist()) {
        // The page takes the player's name from the open store, so the current user's store is
        // opened first if none is.
        if (!cProfile::getInstance()) cProfile::create(cProfile::getCurrentUser());
        m_mainScreen.startShowing();
    } else if (panels.showFirstUser) {
        // Its OK button brings the main screen (mode 0).
        panels.showFirstUser(this);
    } else {
        // No first-user panel in this build: nothing would ever bring the
        // page, so it shows at once, naming nobody.
        m_mainScreen.startShowing();
    }

    // A menu without music leaves whatever music plays alone.
    if (m_music) {
        if (cAudio* audio = cAudio::getInstance()) audio->playAmbientMusic(m_music.get(), false);
    }
    startShowing();
}

// Runs in a catch block and in the destructor, so a throwing hook is logged here and its trace
// cleared instead of passed on. The credits are destroyed outside the try, so they go even when
// the hook fails.
void cMainMenu::destroyPanels() noexcept {
    try {
        if (menuPanels().destroy) menuPanels().destroy();
    } catch (...) {
        logError(errorTrace() + "\ncMainMenu::destroyPanels");
        clearErrorTrace();
    }
    cCredits::destroy();
}

cMainMenu::~cMainMenu() {
    try {
        disable();
        hide();
        destroyPanels();
        m_music.reset();
    } catch (...) {
        logErrorOf([] { return errorTrace() + "\ncMainMenu::~cMainMenu"; });
        clearErrorTrace();
    }
}

void cMainMenu::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        const iXML& xml = *_xml;
        const WString& music = xml[u"Music"];
        if (!music.empty()) {
            if (iResourceManager* resources = iResourceManager::getInstance()) {
                m_music.reset(resources->getSound(music.narrow()));
            }
        }

        iXML* child = nullptr;
        if (!_xml->get(String("FadeEffect"), child)) throw WString();
        m_fade.loadXML(child);
        if (_xml->get(String("Back"), child)) m_back.loadXML(child);
        if (_xml->get(String("Waves"), child) && m_waves) m_waves->loadXML(child);
        if (_xml->get(String("AnimatedHouses"), child)) {
            const UInt count = child->getCount();
            for (UInt i = 0; i < count; ++i) {
                iXML* item = nullptr;
                if (!child->get(i, item)) continue;
                // No member keeps the houses, only the view tree does; a second load would add
                // another set beside the first.
                cAnimatedHouse* house = treeOwned(new cAnimatedHouse(this));
                house->loadXML(item);
            }
        }
        if (_xml->get(String("EndlessMode"), child))
            fromString(accesibilityAfterLevel, (*child)[u"AccesibilityAfterLevel"]);
    QV_CATCH("cMainMenu::loadXML")
}

void cMainMenu::switchMode(Int _mode) {
    QV_TRY
        const sMenuPanels& panels = menuPanels();
        switch (_mode) {
            case 0: m_mainScreen.startShowing(); break;
            case 1:
                if (panels.showOptions) panels.showOptions(this);
                break;
            case 2: {
                // Made when first opened; its Return button brings the main
                // screen back.
                cCredits* credits = cCredits::getInstance();
                if (!credits)
                    credits = cCredits::create(nullptr, [] {
                        // Looks the menu up when the callback runs instead of capturing it, so the
                        // call does nothing once the menu is gone.
                        if (cMainMenu* menu = cMainMenu::getInstance()) menu->switchMode(0);
                    });
                credits->startShowing();
                break;
            }
            case 3:
                // No award gallery: the page the button hid comes back.
                if (panels.showAwards)
                    panels.showAwards(this);
                else
                    m_mainScreen.startShowing();
                break;
            case 4:
                if (panels.showSelectUser) panels.showSelectUser(this);
                break;
            case 5: m_exitPanel.startShowing(); break;
            // Ending the loop takes a result, the finished flag and the closing fade, during which
            // isIdle() stays false. The play button's code 6 gives result 1, the story button's
            // code 7 gives result 2.
            case 6:
                isStoryMode = false;
                setLoopResult(1);
                setLoopFinished(true);
                startHiding();
                break;
            case 7:
                isStoryMode = true;
                setLoopResult(2);
                setLoopFinished(true);
                startHiding();
                break;
            // The Exit button sends 5, which only opens the question; 8 is the mode that ends the
            // loop, and it leaves isStoryMode as it was.
            case 8:
                setLoopResult(3);
                setLoopFinished(true);
                startHiding();
                break;
            default: break;
        }
    QV_CATCH("void cMainMenu::switchMode")
}

void cMainMenu::startShowing() {
    QV_TRY
        m_fade.start(m_showFade);
        show();
        enable();
    QV_CATCH("void cMainMenu::startShowing")
}

void cMainMenu::startHiding() {
    QV_TRY
        m_fade.start(m_hideFade);
        disable();
    QV_CATCH("void cMainMenu::startHiding")
}

// The menu must be passed as a cMainMenu*, not as a pointer to one of its bases: the cast back
// from void* adjusts no address.
void cMainMenu::onOptionsFinish(void* _menu) {
    QV_TRY
        cMainMenu* menu = static_cast<cMainMenu*>(_menu);
        if (!menu) return;
        menu->m_mainScreen.startShowing();
        if (menuPanels().hideOptions) menuPanels().hideOptions();
    QV_CATCH("void cMainMenu::onOptionsFinish")
}

void cMainMenu::onAwardsFinish(void* _menu) {
    QV_TRY
        cMainMenu* menu = static_cast<cMainMenu*>(_menu);
        if (menu) menu->m_mainScreen.startShowing();
    QV_CATCH("void cMainMenu::onAwardsFinish")
}

Bool cMainMenu::isIdle() { return m_fade.isDone(); }
