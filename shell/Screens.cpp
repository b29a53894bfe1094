/*
 * Screens are built through one static set of function pointers, which starts as the game's own
 * and which setScreenFactory overwrites in place.
 */
#include "shell/Screens.h"

#include "Game/level/Game.h"
#include "Game/panels/SuperProject.h"
#include "MainMenu/Logo.h"
#include "MainMenu/MainMenu.h"
#include "progression/Map.h"
#include "shell/ComicsLoop.h"

using namespace Engine;

namespace {

// Both game ids build the same class with no argument, so the constructor cannot tell which of the
// two was asked for.
gsl::owner<iLoop*> createGameScreen(Int _loopId) {
    switch (_loopId) {
        case LOOP_LOGO: return new cLogo();
        case LOOP_MAIN_MENU: return new cMainMenu(nullptr);
        case LOOP_MAP: return new cMap(nullptr);
        case LOOP_GAME:
        case LOOP_STORY_GAME: return new cGame();
        case LOOP_COMICS: return new cComicsLoop(nullptr);
        case LOOP_SUPER_PROJECT: return new cSuperProject(nullptr);
        default: return nullptr;
    }
}

sScreenFactory& installed() {
    static sScreenFactory factory = gameScreens();
    return factory;
}

}  // namespace

sScreenFactory gameScreens() {
    sScreenFactory factory;
    factory.create = createGameScreen;
    factory.isComicsDue = &cComicsLoop::isComicsDue;
    return factory;
}

// A null member goes back to the game's own function, not to the one installed before, so passing
// an empty sScreenFactory undoes an earlier replacement.
void setScreenFactory(const sScreenFactory& _factory) {
    const sScreenFactory game = gameScreens();
    installed().create = _factory.create ? _factory.create : game.create;
    installed().isComicsDue = _factory.isComicsDue ? _factory.isComicsDue : game.isComicsDue;
}

// The pointer needs no null check: the set starts full and setScreenFactory stores no null.
gsl::owner<iLoop*> createScreen(Int _loopId) { return installed().create(_loopId); }

Bool isComicsDue() { return installed().isComicsDue(); }
