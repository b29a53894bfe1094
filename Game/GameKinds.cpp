/*
 * Translates the numeric kinds of goods and production houses into the names used for their data.
 * Both lookups check the range and then index a constant table, so a name's place in its table is
 * its kind.
 */
#include "Game/GameKinds.h"

namespace {

// Must keep the order of eProdHouse: HOUSE_SAW_MILL is 17 and finds SawMill. A name missing from
// the list would shift the later ones and leave a null at the end.
const char* const HOUSE_NAMES[PROD_HOUSE_COUNT] = {
    "Melt",          "Smith",        "Weaponry",     "Spinnery", "Fishery",    "Pickling", "Skin",
    "Tailor",        "Armory",       "Processing",   "Workshop", "Helycopter", "Rocket",   "Honey",
    "IncubatorBoar", "IncubatorRam", "IncubatorYak", "SawMill",  "StoneMine",
};

// Caged enemies follow the order of eEnemyKind from index 38: kind 2 is 38 + 2 = 40, CagedYotun.
const char* const PRODUCT_NAMES[PRODUCT_COUNT] = {
    "Ore",        "Wool",          "Skin",           "Steel",          "Sword",
    "Halberd",    "Net",           "Fish",           "FishButt",       "ProcSkin",
    "Armor",      "TorvekArmor",   "Wood",           "Stone",          "Salt",
    "Probka",     "Rope",          "Smola",          "YotunHelmet",    "CvergCloth",
    "FirePotion", "GromPotion",    "IcePotion",      "Horn",           "FireStone",
    "HorseShoe",  "Fire",          "Honey",          "ProcHorn",       "Basket",
    "Helypart",   "Fuel",          "HoneyBut",       "Wheat",          "Clever",
    "Ice",        "Kashtan",       "Lipa",           "CagedBear",      "CagedSmallCverg",
    "CagedYotun", "CagedBigCverg", "CagedGromGiant", "CagedFireGiant", "CagedIneyGiant",
};

}  // namespace

const char* getProductName(Engine::Int _kind) {
    // PRODUCT_NONE (45) equals the count, so it yields null as well.
    if (_kind < 0 || _kind >= PRODUCT_COUNT) return nullptr;
    return PRODUCT_NAMES[_kind];
}

const char* getProdHouseName(Engine::Int _kind) {
    if (_kind < 0 || _kind >= PROD_HOUSE_COUNT) return nullptr;
    return HOUSE_NAMES[_kind];
}
