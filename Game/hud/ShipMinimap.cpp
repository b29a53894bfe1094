/*
 * Sets up a strip that stays still: loadXML takes the base strip's data first, then the sound and
 * icon names.
 */
#include "Game/hud/ShipMinimap.h"

#include "Ui/Layout.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

cShipMinimap::cShipMinimap(cView* _parent) : cTripStrip(_parent) {
    QV_TRY
        loadLayout(*this, LAYOUT);
    QV_CATCH("cShipMinimap::cShipMinimap")
}

cShipMinimap::~cShipMinimap() {
    // An exception leaving a destructor ends the program, so a failing clear() is logged and
    // dropped.
    try {
        clear();
    } catch (...) {
        logErrorOf([] { return "cShipMinimap::~cShipMinimap: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cShipMinimap::loadXML(iXML* _xml) {
    QV_TRY
        loadStrip(_xml, u"Picture", false);
        loadSound((*_xml)[u"CameSound"]);
        if (iXML* out = getChildXML(_xml, u"HorseToMarket")) {
            for (Int i = 0; i < PICTURES; ++i) m_iconPictures[i] = (*out)[u"Picture" + intToWString(i)].narrow();
            // Replaces the Picture0 the loop just read; without HorseToMarket the names stay
            // unchanged.
            m_iconPictures[0] = m_toMarket->getPictureName();
        }
    QV_CATCH("void cShipMinimap::loadXML(iXML* xml_doc)")
}

void cShipMinimap::process() {}

// Whatever icon is passed, the same counter comes back.
Float& cShipMinimap::iconElapsed(cPicture*) { return m_noTrip; }
