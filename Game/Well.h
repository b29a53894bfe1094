#pragma once
// cWell: the well that waters the grass. One per level, a building under the level
// (registered among the live buildings), loaded from "Game/Service/w" + W +
// "/Well.xml" with its looks per upgrade level ("U0".."U4"); it starts at
// level 0. Its trade and production behaviour joins it separately.
//
// Main thread only.
#include "Game/House.h"
#include "Game/ServiceLook.h"
#include "Storage.h"
#include "system/Singleton.h"

class cWell : public Engine::cStorage<cHouse, 0>, public Engine::cSingleton<cWell> {
public:
    // Throws "Object already exist." for a second one.
    explicit cWell(Engine::cView* _parent);
    ~cWell() override = default;

    static cWell* getInstance() { return Engine::cSingleton<cWell>::getInstance(); }

    void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) override;
    // The look, size, offset and mask of the current level.
    void updateUpgrade() override;

    // The upgrade button's press: the next level, then the button refreshed.
    static void onUpgradeButton(Engine::cView* _sender);

    const sServiceLook& getLook(Engine::UInt _level) const { return m_levels[_level]; }

private:
    sServiceLook m_levels[5];
};
