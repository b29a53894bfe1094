/*
 * Sets up a trade screen that starts hidden and disabled, and whose OK and Cancel buttons both
 * close it. The handlers are attached after the layout is loaded.
 */
#include "Game/CarScreen.h"

#include "Game/LayoutFile.h"
#include "Ui/TextButton.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cCarScreen::cCarScreen(cView* _parent) : cTradeScreen(_parent) {
    QV_TRY
        m_insideTip.setTip(Tip_DepotInside);
        loadLayoutFile<cTradeScreen>(this, LAYOUT);
        m_okButton->setOnClick(&cCarScreen::onOkButton);
        m_cancelButton->setOnClick(&cCarScreen::onCancelButton);
        hide();
        disable();
    QV_CATCH("cCarScreen::cCarScreen")
}

cCarScreen::~cCarScreen() = default;

// A static handler has no screen of its own, so it asks the singleton; without one the press does
// nothing.
void cCarScreen::onOkButton(cView*) {
    QV_TRY
        if (cCarScreen* screen = getInstance()) screen->close();
    QV_CATCH("void cCarScreen::onOkButton(cView*)")
}

void cCarScreen::onCancelButton(cView*) {
    QV_TRY
        if (cCarScreen* screen = getInstance()) screen->close();
    QV_CATCH("void cCarScreen::onCancelButton(cView*)")
}
