#pragma once
// The game's entry sequence and its end.
//
//   wWinMain: the crash reporter; the start-up context (data folder "Data",
//   single-instance check and sound on); the engine; the crash reporter's
//   constants; cMainLoop::create; the idle callback; the message loop until
//   the window closes; shutdownGame. Any error that reaches it hides the
//   window, shows the crash report, opens the support link and shuts down
//   the same way. It returns 0 after a normal end, 1 after a crash report,
//   kExitPlayLost after an end that could not save something the player
//   had (the player was told; it is lost).
//
//   shutdownGame: sets the frame driver inactive, deletes the game's
//   singletons, saves the settings and the strings dump, and deletes the
//   engine. Errors on the way are logged and dropped.
#include "system/Context.h"
#include "system/String.h"
#include "system/Types.h"

// The exit code of an end that lost play (see wWinMain).
constexpr Engine::Int kExitPlayLost = 3;

Engine::Int wWinMain(Engine::HINSTANCE _instance, Engine::HINSTANCE _previous, const char16_t* _commandLine,
                     Engine::Int _show);

void shutdownGame();
// True when the last shutdownGame could not save something the player had:
// it was not saved, not even once space was made while the end's box was up.
Engine::Bool playLostAtEnd();
// Deletes, each when it exists: the screen, the award manager, the
// tutorial, the switcher (with its loader, audio holder and typed-character
// buffer), the best times, the level catalogue, the profile store (saved
// first) and the audio holder.
void destroyGameSingletons();
// Once a frame, on the main thread: notes whether the player has something
// unsaved, so that an open of a game's file meeting a shortage on any thread
// waits it out while there is (see setShortagePatience).
void watchUnsavedPlay() noexcept;
