/*
 * Gives the size and centre of the menus' screen, worked out afresh on each call.
 */
#include "MainMenu/VirtualScreen.h"

#include "graphics/Sprite.h"
#include "system/Settings.h"

using namespace Engine;

Vector2 virtualScreenSize() {
    Int width = 800;
    Int height = 600;
    if (iGraphics* graphics = iGraphics::getInstance()) {
        // A renderer without a positive size leaves 800 by 600; the settings are not asked then.
        if (graphics->getWidth() > 0 && graphics->getHeight() > 0) {
            width = graphics->getWidth();
            height = graphics->getHeight();
        }
    } else if (iSettings* settings = iSettings::getInstance()) {
        Int value = 0;
        if (settings->getPropertyT(u"graphics", u"width", value) && value > 0) width = value;
        // Cleared so the width cannot pass for a missing height: a lone width of 1024 gives 1024
        // by 600.
        value = 0;
        if (settings->getPropertyT(u"graphics", u"height", value) && value > 0) height = value;
    }
    return Vector2(static_cast<Float>(width), static_cast<Float>(height));
}

Vector2 virtualScreenCentre() {
    const Vector2 size = virtualScreenSize();
    return Vector2(size.x / 2, size.y / 2);
}
