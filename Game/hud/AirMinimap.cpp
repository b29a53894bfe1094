/*
 * Runs airplane deliveries as moving icons, with the trip record stored inside each icon. addHorse
 * copies the layout's prototype icon, fills in its record and hands it to the strip. From then on
 * the strip reaches back through the overrides: iconElapsed exposes the clock kept in the record,
 * and endTrip turns the record into falling products and an award count. The constructor loads the
 * layout, so the path and the prototype are there before a trip is added.
 */
#include "Game/hud/AirMinimap.h"

#include <set>

#include "Common/AwardStore.h"
#include "Game/vehicles/Airplane.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Ui/Layout.h"
#include "Ui/Random.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cAirMinimap::cAirMinimap(cView* _parent) : cTripStrip(_parent) {
    QV_TRY
        loadLayout(*this, LAYOUT);
    QV_CATCH("cAirMinimap::cAirMinimap")
}

cAirMinimap::~cAirMinimap() {
    try {
        clear();
    } catch (...) {
        // An exception must not leave a destructor, since that would end the program, so it is
        // logged and its trace cleared here.
        logErrorOf([] { return "cAirMinimap::~cAirMinimap: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cAirMinimap::loadXML(iXML* _xml) {
    QV_TRY
        const Int world = cLevels::getInstance() ? cLevels::getInstance()->getCurrentWorld() : 0;
        loadStrip(_xml, u"Picture" + intToWString(world), true);
        loadSound((*_xml)[u"AirplaneFlyinSound"]);
    QV_CATCH("void cAirMinimap::loadXML(iXML* xml_doc)")
}

void cAirMinimap::process() {
    QV_TRY
        cPicture::process();
        processTrips();
    QV_CATCH("void cAirMinimap::process()")
}

void cAirMinimap::addHorse(const sHorseData& _data) {
    QV_TRY
        sHorse* icon = treeOwned(new sHorse(*m_toMarket));  // startTrip hangs it under the strip
        icon->data = _data;
        // Its amount is placed beside it: it starts where the path does.
        icon->setPosition(m_path[0]);
        startTrip(icon, _data.cost);
    QV_CATCH("void cAirMinimap::addHorse(const sHorseData& _data)")
}

const sHorseData* cAirMinimap::getTripData() const {
    return m_icons.empty() ? nullptr : &static_cast<const sHorse*>(*m_icons.begin())->data;
}

cHouse* cAirMinimap::getVehicle() const { return cAirplane::getInstance(); }

// Returned by reference into the icon's own record, so time written through it also shows in
// getTripData. The cast relies on addHorse making each icon an sHorse.
Float& cAirMinimap::iconElapsed(cPicture* _icon) { return static_cast<sHorse*>(_icon)->data.elapsed; }

void cAirMinimap::dropGoods(const sHorseData& _data) {
    QV_TRY
        const cLevel* level = cLevel::getInstance();
        if (!level) return;
        const cMovingZone& zone = level->getMovingZone();
        // Pairs of kind and number; a kind that names no product (a damaged
        // record) drops nothing.
        for (size_t i = 0; i + 1 < _data.counts.size(); i += 2) {
            const UInt kind = _data.counts[i];
            if (kind >= static_cast<UInt>(PRODUCT_COUNT)) continue;
            // One centre is drawn per pair, so a kind's items land together when a drop radius is
            // set. Counts of {3, 2, 5, 1} give two items of kind 3 around one point and one of
            // kind 5 around another. The loop bound i + 1 leaves out a last number without a
            // partner.
            const Vector2 center = zone.getRandPos();
            for (UInt n = 0; n < _data.counts[i + 1]; ++n) {
                cProduct* product = treeOwned(new cProduct(static_cast<eProduct>(kind), true));
                Vector2 at;
                if (m_dropRadius > 0) {
                    // The factor starts at 0.2, which keeps items off the exact centre: a radius
                    // of 50 puts them 10 to 50 units away. The turned offset can point outside the
                    // zone, hence the clamp afterwards.
                    Vector2 offset(randomFloat(0.2f, 1) * m_dropRadius, 0);
                    offset.rotate(randomFloat(0, 360));
                    at = center + offset;
                    zone.clampPos(at);
                } else {
                    at = zone.getRandPos();
                }
                product->setPosition(at);
                product->falling();
            }
        }
    QV_CATCH("void cAirMinimap::dropGoods(const sHorseData& _data)")
}

void cAirMinimap::endTrip(cPicture* _icon) {
    const sHorseData& data = static_cast<sHorse*>(_icon)->data;
    dropGoods(data);
    // A set, so a kind split over several pairs counts once: pairs of kinds 3, 3 and 5 give 2.
    std::set<UInt> kinds;
    for (size_t i = 0; i + 1 < data.counts.size(); i += 2)
        if (data.counts[i] < static_cast<UInt>(PRODUCT_COUNT)) kinds.insert(data.counts[i]);
    setAwardCounter(cAwardStore::AWARD_06, static_cast<ULong>(kinds.size()));
}
