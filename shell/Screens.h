#pragma once
// The one place that knows the classes of the screens. The switcher asks
// here for the screen of a loop id; a screen that does not exist in the game
// yet answers null, and the switcher then falls back (Main loop).
//
// Tests replace the whole set with screens of their own.
#include "Common/Loop.h"
#include "system/Owner.h"
#include "system/Types.h"

struct sScreenFactory {
    // The screen of a loop id 1..7, built without a parent and handed to
    // the caller; null when the game has no such screen.
    gsl::owner<iLoop*> (*create)(Engine::Int _loopId) = nullptr;
    // Whether a comics is due now (its index goes to the level catalogue).
    Engine::Bool (*isComicsDue)() = nullptr;
};

// The game's own screens.
sScreenFactory gameScreens();
// Installs a set; a member left null falls back to the game's own.
void setScreenFactory(const sScreenFactory& _factory);

// Through the installed set.
gsl::owner<iLoop*> createScreen(Engine::Int _loopId);
Engine::Bool isComicsDue();
