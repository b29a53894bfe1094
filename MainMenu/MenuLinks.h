#pragma once
// How the player and option panels reach the menu around them: the main
// menu's mode switch (0 main screen, 1 options, 4 select user, ...) and the
// one-button system message the options panel raises when it refuses to
// leave full screen.
//
// Tests may put stand-ins in place of both; without a stand-in the calls go
// to the live main menu and to a new system message.
#include "system/Types.h"

namespace Engine {
class cView;
}

typedef void (*fMenuSwitch)(Engine::Int _mode);
// Run once when the message's OK is pressed.
typedef void (*fMessageClosed)(void* _data);
// Shows a system message and returns it (null when none could be shown).
typedef Engine::cView* (*fMessageOpener)(fMessageClosed _onOk, void* _data);

// The main menu's switchMode; nothing when no main menu exists.
void switchMenuMode(Engine::Int _mode);
// A new system message without a parent, shown and enabled, whose OK runs
// the callback with the data.
Engine::cView* openSystemMessage(fMessageClosed _onOk, void* _data);

// Stand-ins; null restores the real ones.
void setMenuSwitch(fMenuSwitch _switch);
void setMessageOpener(fMessageOpener _opener);
