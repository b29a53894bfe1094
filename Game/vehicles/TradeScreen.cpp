/*
 * Gives a trade screen its two buttons and lets it change places with the level. The constructor
 * creates the buttons so that loadXML can fill them from the layout. After that open() and close()
 * mirror each other: one fades the level out and enables the screen, the other disables the screen
 * and brings the level back. Both skip the level when there is none, so the screen works without
 * it.
 */
#include "Game/vehicles/TradeScreen.h"

#include "Game/Tutorial/Tutorial.h"
#include "Game/level/Level.h"
#include "Ui/TextButton.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

cTradeScreen::cTradeScreen(cView* _parent) : cBack(_parent) {
    m_okButton = treeOwned(new cTextAnimButton(this));
    m_cancelButton = treeOwned(new cTextAnimButton(this));
}

cTradeScreen::~cTradeScreen() {
    // An exception must not leave a destructor, so it is logged here and its trace cleared.
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cTradeScreen::~cTradeScreen: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cTradeScreen::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        loadChildXML(m_okButton, _xml, u"OkButton");
        loadChildXML(m_cancelButton, _xml, u"CancelButton");
    QV_CATCH("void cTradeScreen::loadXML(iXML* xml_doc)")
}

void cTradeScreen::process() {
    QV_TRY
        cBack::process();
        if (isReady()) m_insideTip.tryShowSimpleTip(this, nullptr);
    QV_CATCH("void cTradeScreen::process()")
}

void cTradeScreen::open() {
    QV_TRY
        if (cLevel* level = cLevel::getInstance()) level->hideTransparently();
        showTransparently();
        enable();
    QV_CATCH("void cTradeScreen::open()")
}

void cTradeScreen::close() {
    QV_TRY
        // The screen's own tips go with it, at once: one left standing would
        // point at nothing over the level, and its end would give the closed
        // screen its buttons back.
        if (cTutorial* tutorial = cTutorial::getInstance())
            if (tutorial->getActiveTip() && tutorial->getActiveTarget() == this)
                tutorial->hideTip(tutorial->getActiveTip(), true);
        // Disabled before the fade starts, so that the screen does not stay enabled while it is
        // still visible.
        disable();
        hideTransparently();
        if (cLevel* level = cLevel::getInstance()) {
            level->showTransparently();
            level->enable();
        }
    QV_CATCH("void cTradeScreen::close()")
}
