#pragma once
// The game mode and the few facts of the play session that several screens
// share. The normal game and the story game keep separate values of the
// same player-profile properties; every per-mode property is named through
// modeKey at the moment of use, so nothing caches the mode.
#include "system/String.h"
#include "system/Types.h"

// True while the story game is played; set by the main menu between levels.
extern Engine::Bool isStoryMode;

// The profile name of a per-mode property: "s_" + name in the story game,
// the name itself in the normal game.
Engine::WString modeKey(const Engine::WString& _name);

// True when the map is entered from the main menu (it then offers to go on
// with a saved level); false when a level leads to it. The screen switcher
// sets it on every switch to the map.
extern Engine::Bool isMapFromMenu;

// Read from the menu layout: the number of the level (its index plus 1)
// whose finishing opens the story game's endless mode; 0 when unset.
extern Engine::UInt accesibilityAfterLevel;

// Where the level completed for the first time just now is kept (-1 when
// none): the screen switcher installs its own slot while it lives, so the
// mark lasts as long as the switcher. Null while no switcher exists; the
// level then records nothing and the super project sees no new level.
Engine::Int* newCompletedLevelSlot();
void setNewCompletedLevelSlot(Engine::Int* _slot);
