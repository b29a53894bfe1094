#pragma once
// cUpgrade: the base every upgradable object mixes in (buildings, the
// cage). It keeps the shop item the object belongs to and the object's
// upgrade level, hands the per-level blocks "U0", "U1", ... of the object's
// definition to the object, and tells it when its level changes.
#include "system/String.h"
#include "system/Types.h"

namespace Engine {
class iXML;
}

class cUpgrade {
public:
    // The items of the upgrade shop. An item's name is also the profile key
    // (through modeKey) of the level the player bought. Each production
    // house names its item in its row of HOUSE_TABLE (Game/level/GameKinds.h).
    enum eItems : Engine::Int {
        UpCage = 0,
        UpCat,
        UpDog,
        UpWell,
        UpDepot,
        UpCar,
        UpAirplane,
        UpMeltHouse,
        UpSmithHouse,
        UpWeaponryHouse,
        UpSpinneryHouse,
        UpFisheryHouse,
        UpPicklingHouse,
        UpSkinnerHouse,
        UpTailorHouse,
        UpArmoryHouse,
        UpProcessingHouse,
        UpWorkshopHouse,
        UpHelycopterHouse,
        UpRocketHouse,
        UpHoneyHouse,
        UpBoarIncubator,
        UpRamIncubator,
        UpYakIncubator,
        UpSawMill,
        UpStoneMine,
        ITEMS_COUNT
    };

    // The item names, indexed by item.
    static const Engine::WString itemNames[ITEMS_COUNT];

    explicit cUpgrade(eItems _item) : m_item(_item) {}
    virtual ~cUpgrade() = default;

    // Brings the object to the current level.
    virtual void updateUpgrade() = 0;
    // Reads the block of upgrade level _index.
    virtual void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) = 0;

    // A new level runs updateUpgrade (the level is kept when it throws); the
    // same level does nothing. A fresh object stands at level 1.
    void setUpgrade(const Engine::UInt _upgrade);
    // For each child i of "Upgrades", the child "U" + i, or else "Up" + i,
    // goes to loadUpgrade(i). Without "Upgrades" nothing happens.
    void loadXML(Engine::iXML* xml_doc);

    eItems getItem() const { return m_item; }
    Engine::UInt getUpgrade() const { return m_level; }

protected:
    const eItems m_item;
    Engine::UInt m_level = 1;
};
