/*
 * Opens a newly built awards gallery on each request from the menu and adds its deletion to the
 * panels' destroy step.
 */
#include "MainMenu/AwardsMenu.h"

#include "MainMenu/MainMenu.h"
#include "MainMenu/MenuPanels.h"
#include "progression/Awards.h"
#include "system/ErrorTrace.h"

namespace {

void (*playerDestroy)() = nullptr;

void showAwards(cMainMenu* _menu) {
    QV_TRY
        cAwards::destroy();
        cAwards* gallery = cAwards::create(nullptr);
        gallery->m_onClose = &cMainMenu::onAwardsFinish;
        gallery->m_closeData = _menu;
        gallery->hide();
        gallery->showTransparently();
        gallery->enable();
    QV_CATCH("showAwards")
}

void destroyPanels() {
    if (playerDestroy) playerDestroy();
    cAwards::destroy();
}

}  // namespace

void addAwardsPanel(sMenuPanels& _panels) {
    // On a second call destroy is already destroyPanels; saving that as playerDestroy would make
    // destroyPanels call itself without end.
    if (_panels.destroy != &destroyPanels) playerDestroy = _panels.destroy;
    _panels.destroy = destroyPanels;
    _panels.showAwards = showAwards;
}
