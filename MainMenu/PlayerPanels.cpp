/*
 * Fills the menu's hook set with functions that open, hide and destroy the player panels. Each
 * show function asks the panel's class for its existing instance and creates one under the menu
 * only when there is none, so later openings reuse the same panel.
 */
#include "MainMenu/PlayerPanels.h"

#include "Common/Options.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MenuPanels.h"
#include "MainMenu/SelectUser.h"
#include "system/ErrorTrace.h"

using namespace Engine;

namespace {

// Each goes when it exists; the first-user panel exists only after a first
// run.
void destroyPanels() {
    cOptions::destroy();
    cSelectUser::destroy();
    cFirstUser::destroy();
}

void showOptions(cMainMenu* _menu) {
    QV_TRY
        cOptions* options = cOptions::getInstance();
        if (!options) options = cOptions::create(_menu);
        // Set on each opening and not just on creation, so a reused panel also reports to the menu
        // given in this call.
        options->m_onFinish = &cMainMenu::onOptionsFinish;
        options->m_finishData = _menu;
        options->startShowing();
    QV_CATCH("showOptions")
}

void hideOptions() {
    // Hiding never creates the panel: without one there is nothing to do.
    if (cOptions* options = cOptions::getInstance()) options->hide();
}

void showSelectUser(cMainMenu* _menu) {
    QV_TRY
        cSelectUser* panel = cSelectUser::getInstance();
        if (!panel) panel = cSelectUser::create(_menu);
        panel->startShowing();
    QV_CATCH("showSelectUser")
}

void showFirstUser(cMainMenu* _menu) {
    QV_TRY
        cFirstUser* panel = cFirstUser::getInstance();
        if (!panel) panel = cFirstUser::create(_menu);
        panel->startShowing();
    QV_CATCH("showFirstUser")
}

}  // namespace

void addPlayerPanels(sMenuPanels& _panels) {
    _panels.destroy = destroyPanels;
    _panels.showOptions = showOptions;
    _panels.hideOptions = hideOptions;
    _panels.showSelectUser = showSelectUser;
    _panels.showFirstUser = showFirstUser;
}
