/*
 * Routes a menu mode to the installed switch or, without one, to the live main menu, looked up
 * anew on each call.
 */
#include "MainMenu/MenuLinks.h"

#include "MainMenu/MainMenu.h"
#include "system/ErrorTrace.h"

namespace {

fMenuSwitch g_switch = nullptr;

}  // namespace

void switchMenuMode(Engine::Int _mode) {
    QV_TRY
        if (g_switch) {
            g_switch(_mode);
        } else if (cMainMenu* menu = cMainMenu::getInstance()) {
            menu->switchMode(_mode);
        }
    QV_CATCH("switchMenuMode")
}

void setMenuSwitch(fMenuSwitch _switch) { g_switch = _switch; }
