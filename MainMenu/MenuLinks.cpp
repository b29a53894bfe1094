#include "MainMenu/MenuLinks.h"

#include "MainMenu/MainMenu.h"
#include "MainMenu/SystemMessage.h"
#include "system/ErrorTrace.h"

namespace {

fMenuSwitch g_switch = nullptr;
fMessageOpener g_opener = nullptr;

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

Engine::cView* openSystemMessage(fMessageClosed _onOk, void* _data) {
    QV_TRY
        if (g_opener) return g_opener(_onOk, _data);
        // A root view over everything, until its OK.
        auto* message = new cSystemMessage(nullptr);
        message->show();
        message->enable();
        message->m_okCallback = _onOk;
        message->m_okData = _data;
        return message;
    QV_CATCH("openSystemMessage")
}

void setMenuSwitch(fMenuSwitch _switch) { g_switch = _switch; }
void setMessageOpener(fMessageOpener _opener) { g_opener = _opener; }
