#pragma once
// The game mode. The normal game and the story game keep separate values of
// the same player-profile properties; every per-mode property is named
// through modeKey at the moment of use, so nothing caches the mode.
#include "system/String.h"
#include "system/Types.h"

// True while the story game is played; set by the main menu between levels.
extern Engine::Bool isStoryMode;

// The profile name of a per-mode property: "s_" + name in the story game,
// the name itself in the normal game.
Engine::WString modeKey(const Engine::WString& _name);
