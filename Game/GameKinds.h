#pragma once
// Kinds shared by the level and the screens around it: the animals
// (ePet), the enemies' tasks (eEnemy), the goods (eProduct) and the
// production houses (eProdHouse) with the names of their data folders.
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

// What an enemy sets out to do, as a level's enemy schedule names it.
enum eEnemy : Engine::Int { ENEMY_TASK_0 = 0, ENEMY_TASK_1 = 1, ENEMY_TASK_2 = 2 };

// The last valid enemy task.
inline constexpr Engine::Int ENEMY_TASK_LAST = ENEMY_TASK_2;

// Goods: 0..44, PRODUCT_NONE for no good. 33..37 are the super animals'
// feeds, 38..44 the caged enemies.
enum eProduct : Engine::Int {
    PRODUCT_ORE = 0,
    PRODUCT_WOOL = 1,
    PRODUCT_STEEL = 3,
    PRODUCT_NET = 6,
    PRODUCT_FISH = 7,
    PRODUCT_WOOD = 12,
    PRODUCT_STONE = 13,
    PRODUCT_FIRST_FUEL = 33,
    PRODUCT_LAST_FUEL = 37,
    PRODUCT_FIRST_CAGED = 38,
    PRODUCT_LAST_CAGED = 44,
    PRODUCT_NONE = 45,
};

inline constexpr Engine::Int PRODUCT_COUNT = 45;

// The name of a good (its file stem and its tag in "Game.xml"); null for a
// value outside 0..44.
const char* getProductName(Engine::Int _kind);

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
