/*
 * Keeps one shared point in a function-local static, constructed on first use by either accessor.
 */
#include "Ui/Cursor.h"

namespace Engine::UI {

namespace {

Vector2& cursor() {
    static Vector2 s;
    return s;
}

}  // namespace

const Vector2& getCursorPosition() { return cursor(); }
void setCursorPosition(const Vector2& _position) { cursor() = _position; }

}  // namespace Engine::UI
