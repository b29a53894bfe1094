#pragma once
// cAirplane: the airplane that brings goods bought at the market; it serves the levels that offer goods to buy. One per level, a building under the level
// (registered among the live buildings), loaded from "Game/Service/w" + W +
// "/Airplane.xml" with its looks per upgrade level ("U0".."U4"); it starts at
// level 0. Its trade and production behaviour joins it separately.
//
// Main thread only.
#include "Game/House.h"
#include "Game/ServiceLook.h"
#include "Storage.h"
#include "system/Singleton.h"

class cAirplane : public Engine::cStorage<cHouse, 0>, public Engine::cSingleton<cAirplane> {
public:
    // Throws "Object already exist." for a second one.
    explicit cAirplane(Engine::cView* _parent);
    ~cAirplane() override = default;

    static cAirplane* getInstance() { return Engine::cSingleton<cAirplane>::getInstance(); }

    void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) override;
    // The look, size, offset and mask of the current level.
    void updateUpgrade() override;
    // Stands at its final height at once, without a fall (a vehicle that
    // does not serve the level, or is away on a trip).
    virtual void placeOnGround();

    // The upgrade button's press: the next level, then the button refreshed.
    static void onUpgrade(Engine::cView* _sender);

    // Trade: a press at home opens the buy screen (while the airplane is
    // away, nothing happens).
    void clicked() override;

    const sServiceLook& getLook(Engine::UInt _level) const { return m_levels[_level]; }

private:
    sServiceLook m_levels[5];
};
