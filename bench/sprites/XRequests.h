#pragma once
// Requests sent to the display server: the difference of two serial numbers
// taken around some frames is the number of X requests they made (both
// contenders' windows share SDL's one connection, the OpenGL library's
// requests included). 0 where the window is not on X11.
#include <cstdint>

struct SDL_Window;

namespace spritebench {

std::uint64_t nextXRequest(SDL_Window* _window);

}  // namespace spritebench
