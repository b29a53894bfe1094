#pragma once
// cCar: the car that takes goods and animals to market; it serves every level but the first. One per level, a building under the level
// (registered among the live buildings), loaded from "Game/Service/w" + W +
// "/Car.xml" with its looks per upgrade level ("U0".."U4"); it starts at
// level 0. Its trade and production behaviour joins it separately.
//
// Main thread only.
#include "Game/House.h"
#include "Game/ServiceLook.h"
#include "Storage.h"
#include "system/Singleton.h"

class cCar : public Engine::cStorage<cHouse, 0>, public Engine::cSingleton<cCar> {
public:
    // Throws "Object already exist." for a second one.
    explicit cCar(Engine::cView* _parent);
    ~cCar() override = default;

    static cCar* getInstance() { return Engine::cSingleton<cCar>::getInstance(); }

    void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) override;
    // The look, size, offset and mask of the current level.
    void updateUpgrade() override;
    // Stands at its final height at once, without a fall (a vehicle that
    // does not serve the level, or is away on a trip).
    virtual void placeOnGround();

    // The upgrade button's press: the next level, then the button refreshed.
    static void onUpgrade(Engine::cView* _sender);

    const sServiceLook& getLook(Engine::UInt _level) const { return m_levels[_level]; }
    // The extra hold places that yaks attached to the car give; none yet.
    Engine::UInt getUpSlotCount() const { return 0; }

private:
    sServiceLook m_levels[5];
};
