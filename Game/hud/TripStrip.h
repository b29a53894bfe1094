#pragma once
// cTripStrip: what the three trip strips of the HUD share. A strip shows a
// vehicle's journey to the market and back as an icon that runs out along
// one path and comes back along a parallel one:
//   A = FarmPos - v, B = MarketPos - v (the way out),
//   D = MarketPos + v, C = FarmPos + v (the way back),
// v being (d.y, -d.x) for d = MarketPos - FarmPos, scaled to half of
// BetweenPaths (zero when the two ends coincide: the icon then stands
// still). The sum of the trip rides beside the icon in the cost text
// (CostText, whose layout position is its offset from the icon).
//
// A trip lasts the trip duration (3 s until the vehicle writes it); at half
// way the icon takes the look of the way back (HorseToFarm and the return
// state of the vehicle's upgrade level) and the level's quick-trip award is
// checked; at the end the vehicle comes back on the field and the strip's
// own consequence runs (endTrip). While a trip runs the vehicle stands
// hidden. Deleting a strip ends its trips without any consequence.
//
// "States" of HorseToMarket and HorseToFarm: one look per vehicle upgrade
// level 0..4 (children by index); look 0 is the prototype's own.
//
// Main thread only.
#include "system/OrderedSet.h"
#include <set>
#include <vector>

#include "Ui/Picture.h"
#include "Ui/State.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"

namespace Engine {
class cTextMoney;
}  // namespace Engine

class cHouse;

class cTripStrip : public Engine::cPicture {
public:
    static constexpr Engine::Int STATES = 5;
    typedef Engine::tOrderedSet<Engine::cPicture*> ICONS;

    explicit cTripStrip(Engine::cView* _parent);
    ~cTripStrip() override;

    Engine::Bool isTripActive() const { return m_tripActive; }
    void setTripTime(Engine::Float _seconds) { m_tripTime = _seconds; }
    Engine::Float getTripTime() const { return m_tripTime; }
    const Engine::Vector2& getPathPoint(Engine::Int _i) const { return m_path[_i]; }
    const Engine::Vector2& getCostOffset() const { return m_costOffset; }
    Engine::cPicture* getToMarket() const { return m_toMarket; }
    Engine::cPicture* getToFarm() const { return m_toFarm; }
    Engine::cTextMoney* getCostText() const { return m_costText; }
    const ICONS& getIcons() const { return m_icons; }
    Engine::iResourcePtr getArrivalSound() const { return m_sound.get(); }
    const Engine::cState& getToMarketState(Engine::Int _level) const { return m_toMarketStates[_level]; }
    const Engine::cState& getToFarmState(Engine::Int _level) const { return m_toFarmStates[_level]; }

    // Ends every trip at once: no money, sound, goods or award; the vehicle,
    // when there is one, comes back.
    virtual void clear();

protected:
    // The vehicle of the strip, or null (none, or already gone).
    virtual cHouse* getVehicle() const { return nullptr; }
    // The elapsed seconds of an icon's trip.
    virtual Engine::Float& iconElapsed(Engine::cPicture* _icon) = 0;
    // What the end of an icon's trip brings.
    virtual void endTrip(Engine::cPicture* _icon) = 0;

    // The strip itself, its picture (attribute _pictureKey), the path
    // points, the cost text and the prototypes with their looks.
    void loadStrip(Engine::iXML* _xml, const Engine::WString& _pictureKey, Engine::Bool _withReturn);
    // Only a non-empty name is fetched.
    void loadSound(const Engine::WString& _name);
    // A new icon (made by the caller from the way-out prototype) joins the
    // strip with the way-out look and the cost text; a trip already past
    // half way starts on the way back, without the award.
    void startTrip(Engine::cPicture* _icon, Engine::ULong _cost);
    // The look of the way back.
    void switchToReturn(Engine::cPicture* _icon);
    // The icon at the point of its path its elapsed time reaches (the way
    // out in the first half of the trip, the way back in the second).
    void placeIcon(Engine::cPicture* _icon);
    // One frame of every trip; ended trips run endTrip.
    void processTrips();
    // The vehicle's upgrade level as a look index.
    Engine::Int vehicleLevel() const;

    Engine::cPicture* m_toMarket = nullptr;
    Engine::cPicture* m_toFarm = nullptr;
    Engine::cTextMoney* m_costText = nullptr;
    Engine::Vector2 m_path[4];
    Engine::Vector2 m_costOffset{0, 0};
    ICONS m_icons;
    Engine::Float m_tripTime = 3;
    Engine::Bool m_tripActive = false;
    Engine::cResourceRef<Engine::iResource> m_sound;
    Engine::cState m_toMarketStates[STATES];
    Engine::cState m_toFarmStates[STATES];
};
