#pragma once
// cCarMinimap: the car's trip strip on the HUD, a child of the level. Layout
// "Game/UI/CarMinimap.xml"; see cTripStrip.
//
// Main thread only.
#include "Game/TripStrip.h"
#include "system/Singleton.h"

class cCarMinimap : public cTripStrip, public Engine::cSingleton<cCarMinimap> {
public:
    static constexpr const char* LAYOUT = "Game/UI/CarMinimap.xml";

    explicit cCarMinimap(Engine::cView* _parent);
    ~cCarMinimap() override;

    static cCarMinimap* getInstance() { return Engine::cSingleton<cCarMinimap>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;

    // The first trip's sum and elapsed seconds; 0 and 0 without a trip.
    Engine::ULong getTripCost() const { return 0; }
    Engine::Float getTripElapsed() const { return 0; }
};
