#pragma once
// cAirMinimap: the airplane's trip strip on the HUD, a child of the level.
// An airplane trip carries goods already paid for; when its icon comes home
// they fall onto the field and "Award06" is set to the number of kinds they
// were of.
//
// Layout "Game/UI/AirplaneMinimap.xml": the strip's attributes, "Picture" +
// world (the strip picture), FarmPos, MarketPos, BetweenPaths,
// AirplaneFlyinSound (empty: silent), CostText, HorseToMarket and
// HorseToFarm with their States; see cTripStrip.
//
// Main thread only.
#include <vector>

#include "Game/hud/TripStrip.h"
#include "system/Singleton.h"

// An airplane trip: seconds under way, the sum paid and the goods bought as
// consecutive pairs (product kind, number of items).
struct sHorseData {
    Engine::Float elapsed = 0;
    Engine::ULong cost = 10;
    std::vector<Engine::UInt> counts;
};

class cAirMinimap : public cTripStrip, public Engine::cSingleton<cAirMinimap> {
public:
    static constexpr const char* LAYOUT = "Game/UI/AirplaneMinimap.xml";

    // A trip's icon.
    struct sHorse : public Engine::cPicture {
        explicit sHorse(const Engine::cPicture& _prototype) : Engine::cPicture(_prototype) {}
        ~sHorse() override = default;
        sHorseData data;
    };

    // Throws "Object already exist." for a second one.
    explicit cAirMinimap(Engine::cView* _parent);
    ~cAirMinimap() override;

    static cAirMinimap* getInstance() { return Engine::cSingleton<cAirMinimap>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    // The strip's own picture step, then the trips.
    void process() override;

    // Starts a trip with the record (elapsed above 0 for a resumed level);
    // the icon takes its place on the path in the next frame. The airplane
    // is hidden until the trip ends.
    void addHorse(const sHorseData& _data);
    // The first trip's record, or null.
    const sHorseData* getTripData() const;

    // Radius around each kind's drop point in which its items land; 0 (the
    // airplane not upgraded during the level): each item at a point of its
    // own.
    void setDropRadius(Engine::Float _radius) { m_dropRadius = _radius; }
    Engine::Float getDropRadius() const { return m_dropRadius; }

    // The goods of a record fall onto the field.
    void dropGoods(const sHorseData& _data);

protected:
    cHouse* getVehicle() const override;
    Engine::Float& iconElapsed(Engine::cPicture* _icon) override;
    void endTrip(Engine::cPicture* _icon) override;

private:
    Engine::Float m_dropRadius = 0;
};
