#pragma once
// cAirMinimap: the airplane's trip strip on the HUD, a child of the level. Layout
// "Game/UI/AirplaneMinimap.xml"; see cTripStrip.
//
// Main thread only.
#include "Game/TripStrip.h"
#include "system/Singleton.h"

class cAirMinimap : public cTripStrip, public Engine::cSingleton<cAirMinimap> {
public:
    static constexpr const char* LAYOUT = "Game/UI/AirplaneMinimap.xml";

    explicit cAirMinimap(Engine::cView* _parent);
    ~cAirMinimap() override;

    static cAirMinimap* getInstance() { return Engine::cSingleton<cAirMinimap>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;

    // The radius around a drop point in which bought goods land.
    void setDropRadius(Engine::Float _radius) { m_dropRadius = _radius; }
    Engine::Float getDropRadius() const { return m_dropRadius; }

private:
    Engine::Float m_dropRadius = 0;
};
