#pragma once
// cCarMinimap: the car's trip strip on the HUD, a child of the level. A car
// trip carries the sum of a sale; when its icon comes home the sum is
// credited to the level's money (the only moment a sale reaches it).
//
// Layout "Game/UI/CarMinimap.xml": the strip's attributes, Picture,
// FarmPos, MarketPos, BetweenPaths, "CarCameSound" + world (the arrival
// sound), CostText, HorseToMarket and HorseToFarm with their States; see
// cTripStrip.
//
// Main thread only.
#include "Game/hud/TripStrip.h"
#include "system/Singleton.h"

class cCarMinimap : public cTripStrip, public Engine::cSingleton<cCarMinimap> {
public:
    static constexpr const char* LAYOUT = "Game/UI/CarMinimap.xml";

    // A trip's icon: the sale sum and the seconds under way.
    struct sHorse : public Engine::cPicture {
        explicit sHorse(const Engine::cPicture& _prototype) : Engine::cPicture(_prototype) {}
        ~sHorse() override = default;
        Engine::ULong cost = 10;
        Engine::Float elapsed = 0;
    };

    // Throws "Object already exist." for a second one.
    explicit cCarMinimap(Engine::cView* _parent);
    ~cCarMinimap() override;

    static cCarMinimap* getInstance() { return Engine::cSingleton<cCarMinimap>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    void process() override;

    // Starts a trip bringing home _cost, _time seconds under way already (a
    // resumed level); the car is hidden until it ends.
    void addHorse(Engine::ULong _cost, Engine::Float _time);
    // The first trip's sum and elapsed seconds; 0 and 0 without a trip.
    Engine::ULong getTripCost() const;
    Engine::Float getTripElapsed() const;

protected:
    cHouse* getVehicle() const override;
    Engine::Float& iconElapsed(Engine::cPicture* _icon) override;
    void endTrip(Engine::cPicture* _icon) override;
};
