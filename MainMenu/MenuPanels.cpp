/*
 * Keeps one process-wide set of panel hooks, filled with the game's own on first use and
 * overwritten in place by the setters, so a reference from menuPanels() sees a later install too.
 */
#include "MainMenu/MenuPanels.h"

#include "MainMenu/AwardsMenu.h"
#include "MainMenu/PlayerPanels.h"

namespace {

sMenuPanels& installed() {
    static sMenuPanels panels = gameMenuPanels();
    return panels;
}

template <class F>
F pick(F _mine, F _game) {
    return _mine ? _mine : _game;
}

}  // namespace

sMenuPanels gameMenuPanels() {
    sMenuPanels panels;
    addPlayerPanels(panels);
    addAwardsPanel(panels);
    return panels;
}

void setMenuPanels(const sMenuPanels& _panels) {
    // The fallbacks come from a fresh game set, not from the installed one, so no hook of an
    // earlier install lingers: passing an empty set brings back the game's own panels.
    const sMenuPanels game = gameMenuPanels();
    sMenuPanels& p = installed();
    p.create = pick(_panels.create, game.create);
    p.destroy = pick(_panels.destroy, game.destroy);
    p.showOptions = pick(_panels.showOptions, game.showOptions);
    p.hideOptions = pick(_panels.hideOptions, game.hideOptions);
    p.showAwards = pick(_panels.showAwards, game.showAwards);
    p.showSelectUser = pick(_panels.showSelectUser, game.showSelectUser);
    p.showFirstUser = pick(_panels.showFirstUser, game.showFirstUser);
}

void setMenuPanelsExactly(const sMenuPanels& _panels) { installed() = _panels; }

const sMenuPanels& menuPanels() { return installed(); }

const std::vector<Engine::String>& laterPanelImages() {
    static const std::vector<Engine::String> images = {"MainMenu/options_panel.png", "MainMenu/select_panel.png",
                                                       "MainMenu/credits_panel.png"};
    return images;
}
