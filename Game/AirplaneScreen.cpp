/*
 * Turns the common trade screen into the airplane's buy screen: it loads the airplane's layout,
 * points both buttons at static handlers and starts hidden and disabled. Either handler closes the
 * screen.
 */
#include "Game/AirplaneScreen.h"

#include "Game/LayoutFile.h"
#include "Ui/TextButton.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cAirplaneScreen::cAirplaneScreen(cView* _parent) : cTradeScreen(_parent) {
    QV_TRY
        m_insideTip.setTip(Tip_AirplaneInside);
        loadLayoutFile<cTradeScreen>(this, LAYOUT);
        m_okButton->setOnClick(&cAirplaneScreen::onOkButton);
        m_cancelButton->setOnClick(&cAirplaneScreen::onCancelButton);
        hide();
        disable();
    QV_CATCH("cAirplaneScreen::cAirplaneScreen")
}

cAirplaneScreen::~cAirplaneScreen() = default;

// The screen is found through the singleton, not through the sender; with no instance the click
// does nothing.
void cAirplaneScreen::onOkButton(cView*) {
    QV_TRY
        if (cAirplaneScreen* screen = getInstance()) screen->close();
    QV_CATCH("void cAirplaneScreen::onOkButton(cView*)")
}

void cAirplaneScreen::onCancelButton(cView*) {
    QV_TRY
        if (cAirplaneScreen* screen = getInstance()) screen->close();
    QV_CATCH("void cAirplaneScreen::onCancelButton(cView*)")
}
