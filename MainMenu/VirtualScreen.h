#pragma once
// The size of the virtual screen that every position of the menus is given
// in: the renderer's, or without a renderer settings graphics/width by
// graphics/height, 800 by 600 when the settings lack them (or hold a size
// that is not positive).
#include "system/Math.h"

Engine::Vector2 virtualScreenSize();
Engine::Vector2 virtualScreenCentre();
