#pragma once
// How the player panels reach the menu around them: the main menu's mode
// switch (0 main screen, 1 options, 4 select user, ...). Tests may put a
// stand-in in its place; without one the call goes to the live main menu.
// (The system message the options panel raises is in Common/SystemMessage.h.)
#include "system/Types.h"

typedef void (*fMenuSwitch)(Engine::Int _mode);

// The main menu's switchMode; nothing when no main menu exists.
void switchMenuMode(Engine::Int _mode);

// The stand-in; null restores the real one.
void setMenuSwitch(fMenuSwitch _switch);
