/*
 * Runs trip icons out along one path and back along a parallel one, while the vehicle they stand
 * for is hidden. loadStrip works out the paths and looks and has to run before startTrip, which
 * dresses an icon made by the caller and adds it to the shared set. processTrips then advances
 * each icon's elapsed time, which the derived strip stores, and settles ended trips through
 * endTrip. clear drops the icons without that settlement.
 */
#include "Game/hud/TripStrip.h"

#include <string>

#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Sound/SoundManager.h"
#include "Ui/Scavenger.h"
#include "Ui/TextMoney.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The looks of the five upgrade levels from the element's "States".
void loadStates(iXML* _prototype, cState (&_states)[cTripStrip::STATES]) {
    // Without this element, or where a child is absent, the looks concerned keep what they held.
    iXML* states = getChildXML(_prototype, u"States");
    if (!states) return;
    for (Int i = 0; i < cTripStrip::STATES; ++i)
        if (iXML* child = getChildXMLAt(states, static_cast<UInt>(i))) _states[i].loadXML(child);
}

}  // namespace

cTripStrip::cTripStrip(cView* _parent) : cPicture(_parent) {
    m_toMarket = treeOwned(new cPicture(this));
    m_toFarm = treeOwned(new cPicture(this));
    m_costText = treeOwned(new cTextMoney(this));
}

// The derived part is already gone here, so the pure virtual iconElapsed and endTrip must not be
// reached from this body. An exception must not leave a destructor, hence the logging.
cTripStrip::~cTripStrip() {
    m_sound.reset();
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cTripStrip::~cTripStrip: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cTripStrip::loadStrip(iXML* _xml, const WString& _pictureKey, Bool _withReturn) {
    QV_TRY
        cPicture::loadXML(_xml);
        const String picture = (*_xml)[_pictureKey].narrow();
        if (!picture.empty()) setPicture(picture);
        Vector2 farm(0, 0), market(0, 0);
        Float between = 0;
        readAttribute(_xml, u"FarmPos", farm);
        readAttribute(_xml, u"MarketPos", market);
        readAttribute(_xml, u"BetweenPaths", between);
        // For farm (0,0), market (100,0) and BetweenPaths 40, v becomes (0,-20): the way out runs
        // from (0,20) to (100,20), the way back from (100,-20) to (0,-20).
        Vector2 v = market - farm;
        v.rotate(90);
        v.setLength(between * 0.5f);
        m_path[0] = farm - v;
        m_path[1] = market - v;
        m_path[2] = farm + v;
        m_path[3] = market + v;
        if (iXML* cost = getChildXML(_xml, u"CostText")) m_costText->loadXML(cost);
        m_costOffset = m_costText->getPosition();
        m_costText->hide();
        if (iXML* out = getChildXML(_xml, u"HorseToMarket")) {
            m_toMarket->loadXML(out);
            loadStates(out, m_toMarketStates);
            // Stands after loadStates so that the prototype's own look replaces whatever child 0
            // loaded.
            m_toMarketStates[0] = static_cast<const cState&>(*m_toMarket);
            m_toMarket->setDirty();
        }
        if (_withReturn) {
            if (iXML* back = getChildXML(_xml, u"HorseToFarm")) {
                m_toFarm->loadXML(back);
                loadStates(back, m_toFarmStates);
                m_toFarmStates[0] = static_cast<const cState&>(*m_toFarm);
                m_toFarm->setDirty();
            }
        }
        // The prototypes are never shown themselves.
        m_toMarket->hide();
        m_toFarm->hide();
    QV_CATCH("void cTripStrip::loadStrip(iXML* xml_doc)")
}

void cTripStrip::loadSound(const WString& _name) {
    QV_TRY
        if (_name.empty()) return;
        iResourcePtr sound = iResourceManager::getInstance()->getSound(_name.narrow());
        m_sound.reset(sound);
    QV_CATCH("void cTripStrip::loadSound()")
}

// No vehicle counts as level 0, and a level past the table takes the last look: 7 gives 4.
Int cTripStrip::vehicleLevel() const {
    const cHouse* vehicle = getVehicle();
    const UInt level = vehicle ? vehicle->getUpgrade() : 0;
    return level < static_cast<UInt>(STATES) ? static_cast<Int>(level) : STATES - 1;
}

void cTripStrip::startTrip(cPicture* _icon, ULong _cost) {
    QV_TRY
        _icon->setParent(this);
        static_cast<cState&>(*_icon) = m_toMarketStates[vehicleLevel()];
        _icon->setDirty();
        _icon->show();
        _icon->enable();
        m_icons.insert(_icon);
        m_tripActive = true;
        m_costText->setText(WString(std::to_string(_cost).c_str()));
        m_costText->setParent(_icon);
        m_costText->show();
        m_costText->enable();
        m_costText->setPosition(_icon->getPosition() + m_costOffset);
        // The caller must have set the elapsed time already. With a trip time of 3, an icon at 2
        // turns back here and is placed; one at 3 or more is left for processTrips to end.
        if (iconElapsed(_icon) >= m_tripTime * 0.5f) switchToReturn(_icon);
        // A trip under way (one of a continued level) stands where it is
        // from its first frame, before any frame of it has run.
        if (iconElapsed(_icon) < m_tripTime) placeIcon(_icon);
        if (cHouse* vehicle = getVehicle()) vehicle->hide();
    QV_CATCH("void cTripStrip::startTrip()")
}

// With a trip time of 4, elapsed 1 is midway out and elapsed 3 midway back. Both callers first
// check that the elapsed time is below the trip time, which keeps the icon from running past the
// farm end.
void cTripStrip::placeIcon(cPicture* _icon) {
    const Float half = m_tripTime * 0.5f;
    const Float elapsed = iconElapsed(_icon);
    if (elapsed < half)
        _icon->setPosition(m_path[0] + (m_path[1] - m_path[0]) * (elapsed / half));
    else
        _icon->setPosition(m_path[3] + (m_path[2] - m_path[3]) * ((elapsed - half) / half));
}

void cTripStrip::switchToReturn(cPicture* _icon) {
    static_cast<cControl&>(*_icon) = *m_toFarm;
    static_cast<cState&>(*_icon) = m_toFarmStates[vehicleLevel()];
    _icon->setDirty();
    m_costText->setPosition(_icon->getPosition() + m_costOffset);
}

void cTripStrip::processTrips() {
    QV_TRY
        const Float total = m_tripTime;
        const Float half = total * 0.5f;
        iTimer* timer = iTimer::getInstance();
        const Float dt = timer ? timer->getDt() : 0;
        std::vector<cPicture*> finished;
        // Walks a copy of the set and only collects ended trips, so removal waits until the walk
        // is over.
        for (cPicture* icon : ICONS(m_icons)) {
            Float& elapsed = iconElapsed(icon);
            if (elapsed < half) {
                elapsed += dt;
                // True only in the frame that crosses half way, so the award is checked once per
                // trip. A long frame, say from 1 to 6 of 3 seconds, turns the icon and ends the
                // trip together.
                if (elapsed >= half) {
                    switchToReturn(icon);
                    if (cLevel* level = cLevel::getInstance()) level->checkTripAward();
                }
            } else {
                elapsed += dt;
            }
            icon->rollAnimation(dt);
            if (total <= elapsed)
                finished.push_back(icon);
            else
                placeIcon(icon);
        }
        for (cPicture* icon : finished) {
            // The cost text has to leave the icon before the icon is discarded, because the next
            // startTrip uses it again.
            m_costText->setParent(this);
            m_costText->hide();
            m_tripActive = false;
            if (cHouse* vehicle = getVehicle()) {
                vehicle->show();
                vehicle->enable();
                vehicle->setPosition(vehicle->getPosition());
            }
            if (m_sound)
                if (iSoundManager* sounds = iSoundManager::getInstance()) sounds->playSoundImmediately(m_sound.get());
            // endTrip still finds the icon alive and in the set, with the vehicle already back on
            // the field.
            endTrip(icon);
            m_icons.erase(icon);
            discard(icon, String("cTripStrip::processTrips"));
        }
    QV_CATCH("void cTripStrip::processTrips()")
}

void cTripStrip::clear() {
    QV_TRY
        m_costText->setParent(this);
        m_costText->hide();
        // endTrip is not called here, so a derived strip that releases per-icon data there must
        // also do so when cleared.
        for (cPicture* icon : m_icons) discard(icon, String("cTripStrip::clear"));
        m_icons.clear();
        m_tripActive = false;
        if (cHouse* vehicle = getVehicle()) {
            vehicle->show();
            vehicle->enable();
        }
    QV_CATCH("void cTripStrip::clear()")
}
