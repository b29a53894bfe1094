#pragma once
// cShipMinimap: the third trip strip of the HUD, a child of the level. It is
// laid out like the others but nothing starts a trip on it, so it shows only
// what its layout makes visible.
//
// Layout "Game/UI/ShipMinimap.xml": the strip's attributes, Picture,
// FarmPos, MarketPos, BetweenPaths, CameSound, CostText and HorseToMarket
// with the icon pictures "Picture0".."Picture4".
//
// Main thread only.
#include "Game/hud/TripStrip.h"
#include "system/Singleton.h"

class cShipMinimap : public cTripStrip, public Engine::cSingleton<cShipMinimap> {
public:
    static constexpr const char* LAYOUT = "Game/UI/ShipMinimap.xml";
    static constexpr Engine::Int PICTURES = 5;

    // Throws "Object already exist." for a second one.
    explicit cShipMinimap(Engine::cView* _parent);
    ~cShipMinimap() override;

    static cShipMinimap* getInstance() { return Engine::cSingleton<cShipMinimap>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    // No trip ever runs: nothing to move.
    void process() override;

    const Engine::String& getIconPicture(Engine::Int _i) const { return m_iconPictures[_i]; }

protected:
    Engine::Float& iconElapsed(Engine::cPicture* _icon) override;
    void endTrip(Engine::cPicture*) override {}

private:
    Engine::String m_iconPictures[PICTURES];
    Engine::Float m_noTrip = 0;
};
