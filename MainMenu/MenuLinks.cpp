#include "MainMenu/MenuLinks.h"

#include "system/ErrorTrace.h"

namespace {

fMenuSwitch g_switch = nullptr;
fMessageOpener g_opener = nullptr;

}  // namespace

void switchMenuMode(Engine::Int _mode) {
    QV_TRY
        if (g_switch) g_switch(_mode);
    QV_CATCH("switchMenuMode")
}

Engine::cView* openSystemMessage(fMessageClosed _onOk, void* _data) {
    QV_TRY
        if (g_opener) return g_opener(_onOk, _data);
        return nullptr;
    QV_CATCH("openSystemMessage")
}

void setMenuSwitch(fMenuSwitch _switch) { g_switch = _switch; }
void setMessageOpener(fMessageOpener _opener) { g_opener = _opener; }
