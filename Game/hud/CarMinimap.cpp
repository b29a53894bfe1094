/*
 * Turns a finished car trip into money. Each icon carries its own sum and clock: addHorse fills
 * them in, the strip advances the clock through iconElapsed, and endTrip pays the sum out through
 * the status panel. The two trip getters read the first icon, and addHorse takes the same two
 * values to start a trip again.
 */
#include "Game/hud/CarMinimap.h"

#include "Game/vehicles/Car.h"
#include "Game/level/Levels.h"
#include "Game/hud/StatusPanel.h"
#include "Ui/Layout.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cCarMinimap::cCarMinimap(cView* _parent) : cTripStrip(_parent) {
    QV_TRY
        loadLayout(*this, LAYOUT);
    QV_CATCH("cCarMinimap::cCarMinimap")
}

cCarMinimap::~cCarMinimap() {
    try {
        clear();
    } catch (...) {
        logErrorOf([] { return "cCarMinimap::~cCarMinimap: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cCarMinimap::loadXML(iXML* _xml) {
    QV_TRY
        loadStrip(_xml, u"Picture", true);
        const Int world = cLevels::getInstance() ? cLevels::getInstance()->getCurrentWorld() : 0;
        // Only the sound depends on the world, with 0 used when there is no cLevels; the strip
        // picture is the same in each world.
        loadSound((*_xml)[u"CarCameSound" + intToWString(world)]);
    QV_CATCH("void cCarMinimap::loadXML(iXML* xml_doc)")
}

void cCarMinimap::process() {
    QV_TRY
        processTrips();
    QV_CATCH("void cCarMinimap::process()")
}

void cCarMinimap::addHorse(ULong _cost, Float _time) {
    QV_TRY
        sHorse* icon = treeOwned(new sHorse(*m_toMarket));  // startTrip hangs it under the strip
        icon->cost = _cost;
        // Set before startTrip, so the strip receives an icon whose clock already holds the
        // resumed time.
        icon->elapsed = _time;
        icon->setPosition(m_path[0]);
        startTrip(icon, _cost);
    QV_CATCH("void cCarMinimap::addHorse(ULong _cost, Float _time)")
}

ULong cCarMinimap::getTripCost() const {
    return m_icons.empty() ? 0 : static_cast<const sHorse*>(*m_icons.begin())->cost;
}

Float cCarMinimap::getTripElapsed() const {
    return m_icons.empty() ? 0 : static_cast<const sHorse*>(*m_icons.begin())->elapsed;
}

cHouse* cCarMinimap::getVehicle() const { return cCar::getInstance(); }

Float& cCarMinimap::iconElapsed(cPicture* _icon) { return static_cast<sHorse*>(_icon)->elapsed; }

void cCarMinimap::endTrip(cPicture* _icon) {
    // changeMoney is given the new total, not the difference: 200 in hand and a sale of 150 pass
    // 350. Without a panel nothing is credited.
    if (cStatusPanel* panel = cStatusPanel::getInstance())
        panel->changeMoney(panel->getMoney() + static_cast<sHorse*>(_icon)->cost);
}
