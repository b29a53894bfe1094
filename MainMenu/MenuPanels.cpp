#include "MainMenu/MenuPanels.h"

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

sMenuPanels gameMenuPanels() { return sMenuPanels(); }

void setMenuPanels(const sMenuPanels& _panels) {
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

const sMenuPanels& menuPanels() { return installed(); }
