/*
 * Keeps an object's upgrade level and passes level changes and per-level XML blocks to the derived
 * class through two virtual calls. The name table ties each shop item to its text key.
 */
#include "Game/buildings/Upgrade.h"

#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

// Must stay in the order of eItems, since the item's value is the index: UpWell is 3 and finds the
// fourth name.
const WString cUpgrade::itemNames[ITEMS_COUNT] = {
    u"UpCage",
    u"UpCat",
    u"UpDog",
    u"UpWell",
    u"UpDepot",
    u"UpCar",
    u"UpAirplane",
    u"UpMeltHouse",
    u"UpSmithHouse",
    u"UpWeaponryHouse",
    u"UpSpinneryHouse",
    u"UpFisheryHouse",
    u"UpPicklingHouse",
    u"UpSkinnerHouse",
    u"UpTailorHouse",
    u"UpArmoryHouse",
    u"UpProcessingHouse",
    u"UpWorkshopHouse",
    u"UpHelycopterHouse",
    u"UpRocketHouse",
    u"UpHoneyHouse",
    u"UpBoarIncubator",
    u"UpRamIncubator",
    u"UpYakIncubator",
    u"UpSawMill",
    u"UpStoneMine",
};

void cUpgrade::setUpgrade(const UInt _upgrade) {
    QV_TRY
        if (_upgrade == m_level) return;
        // Stored before the call so that updateUpgrade already sees the new level through
        // getUpgrade.
        m_level = _upgrade;
        updateUpgrade();
    QV_CATCH("void cUpgrade::setUpgrade(const UInt _upgrade)")
}

void cUpgrade::loadXML(iXML* xml_doc) {
    QV_TRY
        iXML* upgrades = nullptr;
        if (!xml_doc || !xml_doc->get("Upgrades", upgrades) || !upgrades) return;
        const UInt count = upgrades->getNodeCount();
        // Blocks must be numbered from 0 without gaps: with only U0 and U2 the count is 2, so U2
        // is never asked for.
        for (UInt i = 0; i < count; ++i) {
            iXML* block = nullptr;
            // Buildings name their blocks "U" + i, the cage "Up" + i.
            if (!upgrades->get("U" + std::to_string(i), block) || !block) upgrades->get("Up" + std::to_string(i), block);
            if (block) loadUpgrade(i, block);
        }
    QV_CATCH("void cUpgrade::loadXML(iXML *xml_doc)")
}
