#pragma once
// cDepot: the depot that keeps the goods picked on the field. One per level, a building under the level
// (registered among the live buildings), loaded from "Game/Service/w" + W +
// "/Depot.xml" with its looks per upgrade level ("U0".."U4"); it starts at
// level 0. Its trade and production behaviour joins it separately.
//
// Main thread only.
#include "Game/GameKinds.h"
#include "Game/House.h"
#include "Game/ServiceLook.h"
#include "Storage.h"
#include "system/Singleton.h"

class cDepot : public Engine::cStorage<cHouse, 0>, public Engine::cSingleton<cDepot> {
public:
    // Throws "Object already exist." for a second one.
    explicit cDepot(Engine::cView* _parent);
    ~cDepot() override = default;

    static cDepot* getInstance() { return Engine::cSingleton<cDepot>::getInstance(); }

    void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) override;
    // The look, size, offset and mask of the current level.
    void updateUpgrade() override;

    // The upgrade button's press: the next level, then the button refreshed.
    static void onUpgrade(Engine::cView* _sender);

    const sServiceLook& getLook(Engine::UInt _level) const { return m_levels[_level]; }

    // Items stored per kind; read directly by the upgrade buttons, the
    // production houses and the car's sell screen.
    Engine::UInt counts[PRODUCT_COUNT] = {};

private:
    sServiceLook m_levels[5];
};
