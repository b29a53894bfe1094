#pragma once
// The screen the views are laid out on, for views that keep themselves on it
// (tips that move to the other side of the point they show).
#include "system/Math.h"
#include "system/Types.h"

namespace Engine {

// The virtual screen of the graphics system; 800 x 600 while there is none
// or it has no size yet.
Vector2 screenSize();

// Whether a box of that size centred on the point reaches past an edge of
// a screen of that size; a box touching an edge stays on it.
Bool reachesPastScreen(const Vector2& _centre, const Vector2& _size, const Vector2& _screen);

}  // namespace Engine
