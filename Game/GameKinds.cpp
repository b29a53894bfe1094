#include "Game/GameKinds.h"

namespace {

const char* const HOUSE_NAMES[PROD_HOUSE_COUNT] = {
    "Melt",       "Smith",      "Weaponry", "Spinnery", "Fishery",       "Pickling",      "Skin",
    "Tailor",     "Armory",     "Processing", "Workshop", "Helycopter", "Rocket",        "Honey",
    "IncubatorBoar", "IncubatorRam", "IncubatorYak", "SawMill", "StoneMine",
};

}  // namespace

const char* getProdHouseName(Engine::Int _kind) {
    if (_kind < 0 || _kind >= PROD_HOUSE_COUNT) return nullptr;
    return HOUSE_NAMES[_kind];
}
