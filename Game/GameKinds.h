#pragma once
// Kinds shared by the level and the screens around it: the animals
// (ePet) and the production houses (eProdHouse) with the names of their
// data folders.
#include "system/Types.h"

// Animal kinds: production animals 0..5, super animals 6..10, the cat and
// the dog; PET_NONE stands for no animal.
enum ePet : Engine::Int {
    PET_BOAR = 0,
    PET_BOAR_UP = 1,
    PET_RAM = 2,
    PET_RAM_UP = 3,
    PET_YAK = 4,
    PET_YAK_UP = 5,
    PET_BULL = 6,
    PET_UNICORN = 7,
    PET_INEY_HORSE = 8,
    PET_FIRE_HORSE = 9,
    PET_HEYDRUM = 10,
    PET_CAT = 11,
    PET_DOG = 12,
    PET_NONE = 15,
};

// The last valid animal kind.
inline constexpr Engine::Int PET_LAST = PET_DOG;

enum eProdHouse : Engine::Int {
    HOUSE_MELT = 0,
    HOUSE_SMITH,
    HOUSE_WEAPONRY,
    HOUSE_SPINNERY,
    HOUSE_FISHERY,
    HOUSE_PICKLING,
    HOUSE_SKIN,
    HOUSE_TAILOR,
    HOUSE_ARMORY,
    HOUSE_PROCESSING,
    HOUSE_WORKSHOP,
    HOUSE_HELYCOPTER,
    HOUSE_ROCKET,
    HOUSE_HONEY,
    HOUSE_INCUBATOR_BOAR,
    HOUSE_INCUBATOR_RAM,
    HOUSE_INCUBATOR_YAK,
    HOUSE_SAW_MILL,
    HOUSE_STONE_MINE,
    PROD_HOUSE_COUNT
};

// The name of a house kind, which is also its folder under
// "Game/Houses/w<world>/"; null for a value outside 0..18.
const char* getProdHouseName(Engine::Int _kind);
