#pragma once
// cTripStrip: what the three trip strips of the HUD share: the strip picture,
// the two ends of the journey (FarmPos, MarketPos), the distance between the
// way out and the way back (BetweenPaths), the icon prototypes
// (HorseToMarket, HorseToFarm) and the trip duration. The four path points:
// A = FarmPos - v, B = MarketPos - v (outbound), C = FarmPos + v,
// D = MarketPos + v (return), v being (d.y, -d.x) for d = MarketPos - FarmPos,
// scaled to half of BetweenPaths. No trip runs yet: a strip is never active.
//
// Main thread only.
#include "Ui/Picture.h"

class cTripStrip : public Engine::cPicture {
public:
    explicit cTripStrip(Engine::cView* _parent);
    ~cTripStrip() override;

    // The picture's attributes; _pictureKey names the strip picture's
    // attribute; HorseToFarm is read when _withReturn.
    void loadStrip(Engine::iXML* _xml, const char16_t* _pictureKey, Engine::Bool _withReturn);

    Engine::Bool isTripActive() const { return m_tripActive; }
    void setTripTime(Engine::Float _seconds) { m_tripTime = _seconds; }
    Engine::Float getTripTime() const { return m_tripTime; }
    const Engine::Vector2& getPathPoint(Engine::Int _i) const { return m_path[_i]; }
    Engine::cPicture* getToMarket() const { return m_toMarket; }
    Engine::cPicture* getToFarm() const { return m_toFarm; }

protected:
    Engine::cPicture* m_toMarket = nullptr;
    Engine::cPicture* m_toFarm = nullptr;
    Engine::Vector2 m_path[4];
    Engine::Float m_tripTime = 3;
    Engine::Bool m_tripActive = false;
};
