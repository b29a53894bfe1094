#pragma once
// What the SDL window needs of the X server itself.
//
// The end of the display connection (the X server went away). The X library
// would end the process on the spot, with nothing saved, or a program that
// stops it from doing so goes on with a dead connection. Instead the loss is
// reported (displayLost, a close request as from a termination signal) and
// the library is told to let the program go on: it ends on its usual way,
// drawing nothing and asking nothing more of the display. Where the library
// cannot let it go on (a connection other than the window's, a library
// older than 1.7), whatever the program registered with setDisplayLostHook
// runs right there, and the program ends with exit code 0 (or, when that
// end meets the loss again and is cut short, with cutShortEndStatus()).

namespace platform {

// Watches every display connection of the process, the window's (an
// SDL_Window*) as said above. Nothing happens when the windows are not on
// X11.
void watchDisplayLoss(void* sdlWindow);

// Without a window manager nobody carries out a full-screen request: the
// window (an SDL_Window*) is then put over the given desktop area by hand.
// Nothing happens with a window manager, or off X11.
void coverWithoutWindowManager(void* sdlWindow, int x, int y, int width, int height);

// Where the pointer is now, in the window's client coordinates (an
// SDL_Window*), asked of the X server itself: SDL's desktop-wide pointer
// state is refreshed only by raw relative motion, so an absolute jump or a
// warp leaves it behind. False off X11 or when the pointer is on another
// screen.
bool queryPointer(void* sdlWindow, int& x, int& y);

// Looks at the connection to the window's (an SDL_Window*) X server: a
// display that went away is found out and reported here. Nothing happens off X11 or
// before the loss is watched. The look is taken at most once every 10 ms of
// the monotonic clock; calls between looks cost a clock read.
void noticeDisplayLoss(void* sdlWindow);

}  // namespace platform
