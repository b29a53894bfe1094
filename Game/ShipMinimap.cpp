/*
 * Fills the shared trip strip from the ship's layout, taking the strip picture from Picture and
 * leaving the return icon hidden and unloaded.
 */
#include "Game/ShipMinimap.h"

#include "Game/LayoutFile.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cShipMinimap::cShipMinimap(cView* _parent) : cTripStrip(_parent) {
    QV_TRY
        loadLayoutFile(this, LAYOUT);
    QV_CATCH("cShipMinimap::cShipMinimap")
}

cShipMinimap::~cShipMinimap() = default;

void cShipMinimap::loadXML(iXML* _xml) {
    QV_TRY
        loadStrip(_xml, u"Picture", false);
    QV_CATCH("void cShipMinimap::loadXML(iXML* xml_doc)")
}
