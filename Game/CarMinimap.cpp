/*
 * Fills the car's trip strip from its layout file; loadXML hands the document to loadStrip with
 * the key Picture.
 */
#include "Game/CarMinimap.h"

#include "Game/LayoutFile.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cCarMinimap::cCarMinimap(cView* _parent) : cTripStrip(_parent) {
    QV_TRY
        loadLayoutFile(this, LAYOUT);
    QV_CATCH("cCarMinimap::cCarMinimap")
}

cCarMinimap::~cCarMinimap() = default;

void cCarMinimap::loadXML(iXML* _xml) {
    QV_TRY
        loadStrip(_xml, u"Picture", true);
    QV_CATCH("void cCarMinimap::loadXML(iXML* xml_doc)")
}
