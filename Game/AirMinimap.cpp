/*
 * Builds the airplane's trip strip from its layout, with the picture chosen by the current world.
 */
#include "Game/AirMinimap.h"

#include "Game/LayoutFile.h"
#include "Game/Levels.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cAirMinimap::cAirMinimap(cView* _parent) : cTripStrip(_parent) {
    QV_TRY
        loadLayoutFile(this, LAYOUT);
    QV_CATCH("cAirMinimap::cAirMinimap")
}

cAirMinimap::~cAirMinimap() = default;

void cAirMinimap::loadXML(iXML* _xml) {
    QV_TRY
        const Int world = cLevels::getInstance() ? cLevels::getInstance()->getCurrentWorld() : 0;
        // World 2 reads the key "Picture2"; without a cLevels instance the world is 0 and the key
        // "Picture0".
        const WString picture = u"Picture" + intToWString(world);
        loadStrip(_xml, picture.c_str(), true);
    QV_CATCH("void cAirMinimap::loadXML(iXML* xml_doc)")
}
