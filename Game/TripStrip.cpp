/*
 * Loads a trip strip and works out two parallel paths between the farm and the market, one for
 * each direction, set apart by BetweenPaths. Both icons are hidden after loading.
 */
#include "Game/TripStrip.h"

#include <cmath>

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

cTripStrip::cTripStrip(cView* _parent) : cPicture(_parent) {
    m_toMarket = new cPicture(this);
    m_toFarm = new cPicture(this);
}

cTripStrip::~cTripStrip() {
    try {
        disable();
        hide();
    } catch (...) {
        logError("cTripStrip::~cTripStrip: " + errorTrace());
        clearErrorTrace();
    }
}

void cTripStrip::loadStrip(iXML* _xml, const char16_t* _pictureKey, Bool _withReturn) {
    cPicture::loadXML(_xml);
    const String picture = (*_xml)[_pictureKey].narrow();
    if (!picture.empty()) setPicture(picture);
    Vector2 farm(0, 0), market(0, 0);
    Float between = 0;
    fromString(&farm, (*_xml)[u"FarmPos"]);
    fromString(&market, (*_xml)[u"MarketPos"]);
    fromString(&between, (*_xml)[u"BetweenPaths"]);
    Vector2 dir(market.x - farm.x, market.y - farm.y);
    const Float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    Vector2 v(0, 0);
    // With the farm at (0, 0), the market at (100, 0) and BetweenPaths 20, v is (0, -10): the way
    // out runs at y 10 and the way back at y -10. Equal ends keep v at 0 and avoid dividing by
    // zero.
    if (length > 0) v = Vector2(dir.y / length * between * 0.5f, -dir.x / length * between * 0.5f);
    m_path[0] = Vector2(farm.x - v.x, farm.y - v.y);
    m_path[1] = Vector2(market.x - v.x, market.y - v.y);
    m_path[2] = Vector2(farm.x + v.x, farm.y + v.y);
    m_path[3] = Vector2(market.x + v.x, market.y + v.y);
    loadChildXML(m_toMarket, _xml, u"HorseToMarket");
    if (_withReturn) loadChildXML(m_toFarm, _xml, u"HorseToFarm");
    m_toMarket->hide();
    m_toFarm->hide();
}
