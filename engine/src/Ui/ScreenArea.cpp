/*
 * Gives views the size of the area they lay out on and a per-edge test for boxes that would cross
 * its border.
 */
#include "Ui/ScreenArea.h"

#include "graphics/Sprite.h"

namespace Engine {

Vector2 screenSize() {
    if (iGraphics* graphics = iGraphics::getInstance()) {
        if (graphics->getWidth() > 0 && graphics->getHeight() > 0)
            return Vector2(static_cast<Float>(graphics->getWidth()), static_cast<Float>(graphics->getHeight()));
    }
    return Vector2(800, 600);
}

Bool reachesPastScreen(const Vector2& _centre, const Vector2& _size, const Vector2& _screen) {
    // A box 100 wide centred at x = 50 has its left edge at 0 and fits; at 49 it does not.
    const Vector2 half = _size / 2;
    return _centre.x - half.x < 0 || _centre.x + half.x > _screen.x || _centre.y - half.y < 0 ||
           _centre.y + half.y > _screen.y;
}

}  // namespace Engine
