#pragma once
// The cursor position the UI reacts to, in virtual screen coordinates (the
// 800 x 600 screen, y downwards). The frame driver refreshes it from the
// system cursor once at the start of every frame, before the input manager
// dispatches, so every input handler and per-frame step of one frame sees the
// same point. Main thread only.
#include "system/Math.h"

namespace Engine::UI {

const Vector2& getCursorPosition();
void setCursorPosition(const Vector2& _position);

}  // namespace Engine::UI
