#pragma once
// Headless runs of the real program, for machines without a display (CI):
//
//     QV_HEADLESS=<frames> ./quorvin
//
// selects the null graphics device, the null sound library, injected input
// and a window that exists only in memory, shows it as a window manager
// would (it gets the focus), and asks it to close once the engine has run
// that many frames; the game then ends the ordinary way. At the end one line
// on standard output says how far it got:
//
//     headless: <frames> frames, screen <name>
//
// Unset or empty, the variable changes nothing.
#include <optional>
#include <string>

namespace headless {

// The frame count the variable asks for; nullopt when it is unset or empty.
// Throws std::invalid_argument (with the reason) when it is not a whole
// number from 1 to 100000000.
std::optional<long> framesRequested(const char* _value);

// Installs the null backends and the counting window.
void install(long _frames);

// The closing line: the frames run and the screen the game was on.
std::string summary();

}  // namespace headless
