#pragma once
// cShipMinimap: the ship's trip strip on the HUD, a child of the level. Layout
// "Game/UI/ShipMinimap.xml"; see cTripStrip.
//
// Main thread only.
#include "Game/TripStrip.h"
#include "system/Singleton.h"

class cShipMinimap : public cTripStrip, public Engine::cSingleton<cShipMinimap> {
public:
    static constexpr const char* LAYOUT = "Game/UI/ShipMinimap.xml";

    explicit cShipMinimap(Engine::cView* _parent);
    ~cShipMinimap() override;

    static cShipMinimap* getInstance() { return Engine::cSingleton<cShipMinimap>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
};
