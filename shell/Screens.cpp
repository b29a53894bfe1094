#include "shell/Screens.h"

using namespace Engine;

namespace {

iLoop* createGameScreen(Int _loopId) {
    switch (_loopId) {
        // Logo, main menu, map, normal and story levels, comics and the
        // super project join here as they are written.
        default: return nullptr;
    }
}

Bool gameComicsDue() { return false; }

sScreenFactory& installed() {
    static sScreenFactory factory = gameScreens();
    return factory;
}

}  // namespace

sScreenFactory gameScreens() {
    sScreenFactory factory;
    factory.create = createGameScreen;
    factory.isComicsDue = gameComicsDue;
    return factory;
}

void setScreenFactory(const sScreenFactory& _factory) {
    const sScreenFactory game = gameScreens();
    installed().create = _factory.create ? _factory.create : game.create;
    installed().isComicsDue = _factory.isComicsDue ? _factory.isComicsDue : game.isComicsDue;
}

iLoop* createScreen(Int _loopId) { return installed().create(_loopId); }

Bool isComicsDue() { return installed().isComicsDue(); }
