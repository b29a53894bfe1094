#pragma once
// Kinds shared by the level and the screens around it: the animals
// (ePet), the enemies' tasks (eEnemy), the goods (eProduct) and the
// production houses (eProdHouse).
//
// Each kind of animal, good and house is one row of its table below, keyed
// by the enum and in its order: the row is the one place that gives the
// kind's name, tutorial tip, shop item, what it takes and makes, and the
// behaviour flags the game tests instead of comparing kind numbers. A new
// kind is a new enumerator and a new row.
#include "Game/Tutorial/TutorialHook.h"
#include "Game/buildings/Upgrade.h"
#include "system/Types.h"

// Animal kinds; PET_NONE stands for no animal.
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
inline constexpr Engine::Int PET_KIND_COUNT = PET_LAST + 1;

// What an enemy sets out to do, as a level's enemy schedule names it.
enum eEnemy : Engine::Int { ENEMY_TASK_0 = 0, ENEMY_TASK_1 = 1, ENEMY_TASK_2 = 2 };

// The last valid enemy task.
inline constexpr Engine::Int ENEMY_TASK_LAST = ENEMY_TASK_2;

// Goods; PRODUCT_NONE for no good.
enum eProduct : Engine::Int {
    PRODUCT_ORE = 0,
    PRODUCT_WOOL,
    PRODUCT_SKIN,
    PRODUCT_STEEL,
    PRODUCT_SWORD,
    PRODUCT_HALBERD,
    PRODUCT_NET,
    PRODUCT_FISH,
    PRODUCT_FISH_BUTT,
    PRODUCT_PROC_SKIN,
    PRODUCT_ARMOR,
    PRODUCT_TORVEK_ARMOR,
    PRODUCT_WOOD,
    PRODUCT_STONE,
    PRODUCT_SALT,
    PRODUCT_PROBKA,
    PRODUCT_ROPE,
    PRODUCT_SMOLA,
    PRODUCT_YOTUN_HELMET,
    PRODUCT_CVERG_CLOTH,
    PRODUCT_FIRE_POTION,
    PRODUCT_GROM_POTION,
    PRODUCT_ICE_POTION,
    PRODUCT_HORN,
    PRODUCT_FIRE_STONE,
    PRODUCT_HORSE_SHOE,
    PRODUCT_FIRE,
    PRODUCT_HONEY,
    PRODUCT_PROC_HORN,
    PRODUCT_BASKET,
    PRODUCT_HELYPART,
    PRODUCT_FUEL,
    PRODUCT_HONEY_BUT,
    PRODUCT_WHEAT,
    PRODUCT_CLEVER,
    PRODUCT_ICE,
    PRODUCT_KASHTAN,
    PRODUCT_LIPA,
    PRODUCT_CAGED_BEAR,
    PRODUCT_CAGED_SMALL_CVERG,
    PRODUCT_CAGED_YOTUN,
    PRODUCT_CAGED_BIG_CVERG,
    PRODUCT_CAGED_GROM_GIANT,
    PRODUCT_CAGED_FIRE_GIANT,
    PRODUCT_CAGED_INEY_GIANT,
    PRODUCT_NONE,
};

inline constexpr Engine::Int PRODUCT_COUNT = PRODUCT_NONE;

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

// "No shop item" in a row.
inline constexpr cUpgrade::eItems NO_ITEM = cUpgrade::ITEMS_COUNT;

// ---- Goods ----------------------------------------------------------------

// Behaviour flags of a good.
enum eGoodFlags : Engine::UInt {
    // A super animal's feed: the cat leaves it on the field in the world of
    // its animal.
    GOOD_FEED = 1u << 0,
    // A caged enemy: it carries no tip, the cat leaves it, the airplane does
    // not sell it and the depot keeps it by its cage rule.
    GOOD_CAGED = 1u << 1,
    // Enemies pass it by.
    GOOD_ENEMY_PROOF = 1u << 2,
};

struct sGoodKind {
    eProduct kind;
    // Its file stem and its tag in "Game.xml".
    const char* name;
    // The tip a good of this kind shows lying on the field; TIP_NONE for none.
    eTip tip;
    Engine::UInt flags;
};

inline constexpr sGoodKind GOOD_TABLE[PRODUCT_COUNT] = {
    {PRODUCT_ORE, "Ore", Tip_Product, 0},
    {PRODUCT_WOOL, "Wool", Tip_Product, 0},
    {PRODUCT_SKIN, "Skin", Tip_Product, 0},
    {PRODUCT_STEEL, "Steel", Tip_Product, 0},
    {PRODUCT_SWORD, "Sword", Tip_Product, 0},
    {PRODUCT_HALBERD, "Halberd", Tip_Product, 0},
    {PRODUCT_NET, "Net", Tip_Product, 0},
    {PRODUCT_FISH, "Fish", Tip_Product, 0},
    {PRODUCT_FISH_BUTT, "FishButt", Tip_Product, 0},
    {PRODUCT_PROC_SKIN, "ProcSkin", Tip_Product, 0},
    {PRODUCT_ARMOR, "Armor", Tip_Product, 0},
    {PRODUCT_TORVEK_ARMOR, "TorvekArmor", Tip_Product, 0},
    {PRODUCT_WOOD, "Wood", Tip_Product, 0},
    {PRODUCT_STONE, "Stone", Tip_Product, 0},
    {PRODUCT_SALT, "Salt", Tip_Product, 0},
    {PRODUCT_PROBKA, "Probka", Tip_Product, 0},
    {PRODUCT_ROPE, "Rope", Tip_Product, 0},
    {PRODUCT_SMOLA, "Smola", Tip_Product, 0},
    {PRODUCT_YOTUN_HELMET, "YotunHelmet", Tip_ProductHelmet, GOOD_ENEMY_PROOF},
    {PRODUCT_CVERG_CLOTH, "CvergCloth", Tip_ProductCvergCloth, GOOD_ENEMY_PROOF},
    {PRODUCT_FIRE_POTION, "FirePotion", Tip_ProductFirePotion, GOOD_ENEMY_PROOF},
    {PRODUCT_GROM_POTION, "GromPotion", Tip_ProductGromPotion, GOOD_ENEMY_PROOF},
    {PRODUCT_ICE_POTION, "IcePotion", Tip_ProductIcePotion, GOOD_ENEMY_PROOF},
    {PRODUCT_HORN, "Horn", Tip_Product, 0},
    {PRODUCT_FIRE_STONE, "FireStone", Tip_Product, 0},
    {PRODUCT_HORSE_SHOE, "HorseShoe", Tip_Product, 0},
    {PRODUCT_FIRE, "Fire", Tip_Product, 0},
    {PRODUCT_HONEY, "Honey", Tip_Product, 0},
    {PRODUCT_PROC_HORN, "ProcHorn", Tip_Product, 0},
    {PRODUCT_BASKET, "Basket", Tip_Product, 0},
    {PRODUCT_HELYPART, "Helypart", Tip_Product, 0},
    {PRODUCT_FUEL, "Fuel", Tip_Product, 0},
    {PRODUCT_HONEY_BUT, "HoneyBut", Tip_Product, 0},
    {PRODUCT_WHEAT, "Wheat", Tip_Product, GOOD_FEED},
    {PRODUCT_CLEVER, "Clever", Tip_Product, GOOD_FEED},
    {PRODUCT_ICE, "Ice", Tip_Product, GOOD_FEED},
    {PRODUCT_KASHTAN, "Kashtan", Tip_Product, GOOD_FEED},
    {PRODUCT_LIPA, "Lipa", Tip_Product, GOOD_FEED},
    {PRODUCT_CAGED_BEAR, "CagedBear", TIP_NONE, GOOD_CAGED},
    {PRODUCT_CAGED_SMALL_CVERG, "CagedSmallCverg", TIP_NONE, GOOD_CAGED},
    {PRODUCT_CAGED_YOTUN, "CagedYotun", TIP_NONE, GOOD_CAGED},
    {PRODUCT_CAGED_BIG_CVERG, "CagedBigCverg", TIP_NONE, GOOD_CAGED},
    {PRODUCT_CAGED_GROM_GIANT, "CagedGromGiant", TIP_NONE, GOOD_CAGED},
    {PRODUCT_CAGED_FIRE_GIANT, "CagedFireGiant", TIP_NONE, GOOD_CAGED},
    {PRODUCT_CAGED_INEY_GIANT, "CagedIneyGiant", TIP_NONE, GOOD_CAGED},
};

// The row of a good; null for a value outside the table (PRODUCT_NONE too).
constexpr const sGoodKind* goodKind(Engine::Int _kind) {
    return _kind >= 0 && _kind < PRODUCT_COUNT ? &GOOD_TABLE[_kind] : nullptr;
}
// Whether good _kind exists and has all of _flags.
constexpr bool goodHas(Engine::Int _kind, Engine::UInt _flags) {
    const sGoodKind* row = goodKind(_kind);
    return row && (row->flags & _flags) == _flags;
}

// How many goods have none of _flags.
constexpr Engine::Int countGoodsWithout(Engine::UInt _flags) {
    Engine::Int n = 0;
    for (const sGoodKind& row : GOOD_TABLE)
        if ((row.flags & _flags) == 0) ++n;
    return n;
}

// The name of a good (its file stem and its tag in "Game.xml"); null for a
// value outside the table.
const char* getProductName(Engine::Int _kind);

// ---- Animals --------------------------------------------------------------

// Behaviour flags of an animal.
enum eAnimalFlags : Engine::UInt {
    // A production animal as bought: a house may upgrade it.
    ANIMAL_PLAIN = 1u << 0,
    // A production animal upgraded by its incubator.
    ANIMAL_UPGRADED = 1u << 1,
    // A world's super animal: it eats its feed and goes hungry.
    ANIMAL_SUPER = 1u << 2,
    // The cat and the dog: bought in the shop, they serve the player.
    ANIMAL_SERVICE = 1u << 3,
};
// Production animals, plain and upgraded.
inline constexpr Engine::UInt ANIMAL_PRODUCTION = ANIMAL_PLAIN | ANIMAL_UPGRADED;

struct sAnimalKind {
    ePet kind;
    // The stem of its definition file and folder and of its profile counter.
    const char16_t* name;
    // What it makes on the field; PRODUCT_NONE for a service animal.
    eProduct product;
    // The upgraded kind a plain animal becomes; PET_NONE otherwise.
    ePet upgraded;
    // The tip it shows when it lands, and the tip of its hunger.
    eTip tip;
    eTip hungryTip;
    // A super animal's feed; PRODUCT_NONE otherwise.
    eProduct food;
    // The world whose super animal it is; -1 for the others.
    Engine::Int world;
    // The shop item that sets its level; NO_ITEM for none.
    cUpgrade::eItems item;
    Engine::UInt flags;
};

inline constexpr sAnimalKind ANIMAL_TABLE[PET_KIND_COUNT] = {
    {PET_BOAR, u"Boar", PRODUCT_ORE, PET_BOAR_UP, Tip_Boar, Tip_PetsHungry, PRODUCT_NONE, -1, NO_ITEM, ANIMAL_PLAIN},
    {PET_BOAR_UP, u"BoarUp", PRODUCT_ORE, PET_NONE, Tip_BoarUp, Tip_PetsHungry, PRODUCT_NONE, -1, NO_ITEM,
     ANIMAL_UPGRADED},
    {PET_RAM, u"Ram", PRODUCT_WOOL, PET_RAM_UP, Tip_Ram, Tip_PetsHungry, PRODUCT_NONE, -1, NO_ITEM, ANIMAL_PLAIN},
    {PET_RAM_UP, u"RamUp", PRODUCT_WOOL, PET_NONE, Tip_RamUp, Tip_PetsHungry, PRODUCT_NONE, -1, NO_ITEM,
     ANIMAL_UPGRADED},
    {PET_YAK, u"Yak", PRODUCT_SKIN, PET_YAK_UP, Tip_Yak, Tip_PetsHungry, PRODUCT_NONE, -1, NO_ITEM, ANIMAL_PLAIN},
    {PET_YAK_UP, u"YakUp", PRODUCT_SKIN, PET_NONE, Tip_YakUp, Tip_PetsHungry, PRODUCT_NONE, -1, NO_ITEM,
     ANIMAL_UPGRADED},
    {PET_BULL, u"Bull", PRODUCT_HORN, PET_NONE, Tip_Bull, Tip_BullHungry, PRODUCT_WHEAT, 0, NO_ITEM, ANIMAL_SUPER},
    {PET_UNICORN, u"Unicorn", PRODUCT_FIRE_STONE, PET_NONE, Tip_Unicorn, Tip_UnicornHungry, PRODUCT_CLEVER, 1, NO_ITEM,
     ANIMAL_SUPER},
    {PET_INEY_HORSE, u"IneyHorse", PRODUCT_HORSE_SHOE, PET_NONE, Tip_IneyHorse, Tip_IneyHorseHungry, PRODUCT_ICE, 2,
     NO_ITEM, ANIMAL_SUPER},
    {PET_FIRE_HORSE, u"FireHorse", PRODUCT_FIRE, PET_NONE, Tip_FireHorse, Tip_FireHorseHungry, PRODUCT_KASHTAN, 3,
     NO_ITEM, ANIMAL_SUPER},
    {PET_HEYDRUM, u"Heydrum", PRODUCT_HONEY, PET_NONE, Tip_Heydrum, Tip_HeydrumHungry, PRODUCT_LIPA, 4, NO_ITEM,
     ANIMAL_SUPER},
    {PET_CAT, u"Cat", PRODUCT_NONE, PET_NONE, Tip_Cat, TIP_NONE, PRODUCT_NONE, -1, cUpgrade::UpCat, ANIMAL_SERVICE},
    {PET_DOG, u"Dog", PRODUCT_NONE, PET_NONE, Tip_Dog, TIP_NONE, PRODUCT_NONE, -1, cUpgrade::UpDog, ANIMAL_SERVICE},
};

// The row of an animal; null for a value outside the table (PET_NONE too).
constexpr const sAnimalKind* animalKind(Engine::Int _kind) {
    return _kind >= 0 && _kind < PET_KIND_COUNT ? &ANIMAL_TABLE[_kind] : nullptr;
}
// Whether animal _kind exists and has any of _flags.
constexpr bool animalIs(Engine::Int _kind, Engine::UInt _flags) {
    const sAnimalKind* row = animalKind(_kind);
    return row && (row->flags & _flags) != 0;
}
// The super animal of world _world; PET_NONE where the world has none.
constexpr ePet superAnimalOfWorld(Engine::Int _world) {
    for (const sAnimalKind& row : ANIMAL_TABLE)
        if ((row.flags & ANIMAL_SUPER) && row.world == _world) return row.kind;
    return PET_NONE;
}

// ---- Production houses ----------------------------------------------------

// One input or the output of a house: a good, or a production animal (as
// an input: its plain kind, which takes the upgraded kind alike).
struct sHouseStuff {
    eProduct good = PRODUCT_NONE;
    ePet animal = PET_NONE;

    constexpr sHouseStuff() = default;
    constexpr sHouseStuff(eProduct _good) : good(_good) {}  // NOLINT(google-explicit-constructor)
    constexpr sHouseStuff(ePet _animal) : animal(_animal) {}  // NOLINT(google-explicit-constructor)

    constexpr bool empty() const { return good == PRODUCT_NONE && animal == PET_NONE; }
    constexpr bool isAnimal() const { return animal != PET_NONE; }
    constexpr bool operator==(const sHouseStuff&) const = default;
};

// Behaviour flags of a house.
enum eHouseFlags : Engine::UInt {
    // The animals a run takes come back out beside the output; the house
    // offers the tip about that, and a click with no plain ram on the field
    // points at the ram's buy button.
    HOUSE_RETURNS_ANIMALS = 1u << 0,
    // Its tip is offered only while the depot holds its first input.
    HOUSE_TIP_NEEDS_INPUT = 1u << 1,
};

inline constexpr Engine::UInt HOUSE_INPUTS = 4;

struct sHouseKind {
    eProdHouse kind;
    // Its folder under "Game/Houses/w<world>/" and the stem of its file.
    const char* name;
    eTip tip;
    cUpgrade::eItems item;
    sHouseStuff output;
    // Taken in this order (animals first); the empty ones come last.
    sHouseStuff inputs[HOUSE_INPUTS];
    Engine::UInt flags;
};

inline constexpr sHouseKind HOUSE_TABLE[PROD_HOUSE_COUNT] = {
    {HOUSE_MELT, "Melt", Tip_Melt, cUpgrade::UpMeltHouse, PRODUCT_STEEL, {PRODUCT_ORE}, HOUSE_TIP_NEEDS_INPUT},
    {HOUSE_SMITH, "Smith", Tip_Smith, cUpgrade::UpSmithHouse, PRODUCT_SWORD, {PRODUCT_STEEL}, 0},
    {HOUSE_WEAPONRY, "Weaponry", Tip_Weaponry, cUpgrade::UpWeaponryHouse, PRODUCT_HALBERD,
     {PRODUCT_SWORD, PRODUCT_WOOD}, 0},
    {HOUSE_SPINNERY, "Spinnery", Tip_Spinnery, cUpgrade::UpSpinneryHouse, PRODUCT_NET, {PRODUCT_WOOL}, 0},
    {HOUSE_FISHERY, "Fishery", Tip_Fishery, cUpgrade::UpFisheryHouse, PRODUCT_FISH, {PRODUCT_NET}, 0},
    {HOUSE_PICKLING, "Pickling", Tip_Pickling, cUpgrade::UpPicklingHouse, PRODUCT_FISH_BUTT,
     {PRODUCT_FISH, PRODUCT_SALT}, 0},
    {HOUSE_SKIN, "Skin", Tip_Skinner, cUpgrade::UpSkinnerHouse, PRODUCT_PROC_SKIN, {PRODUCT_SKIN}, 0},
    {HOUSE_TAILOR, "Tailor", Tip_Tailor, cUpgrade::UpTailorHouse, PRODUCT_ARMOR, {PRODUCT_PROC_SKIN}, 0},
    {HOUSE_ARMORY, "Armory", Tip_Armory, cUpgrade::UpArmoryHouse, PRODUCT_TORVEK_ARMOR,
     {PRODUCT_ARMOR, PRODUCT_STEEL}, 0},
    {HOUSE_PROCESSING, "Processing", Tip_Processing, cUpgrade::UpProcessingHouse, PRODUCT_PROC_HORN,
     {PRODUCT_HORN, PRODUCT_ORE}, 0},
    {HOUSE_WORKSHOP, "Workshop", Tip_Workshop, cUpgrade::UpWorkshopHouse, PRODUCT_BASKET,
     {PRODUCT_FIRE_STONE, PRODUCT_WOOD, PRODUCT_ROPE}, 0},
    {HOUSE_HELYCOPTER, "Helycopter", Tip_Helicopter, cUpgrade::UpHelycopterHouse, PRODUCT_HELYPART,
     {PRODUCT_HORSE_SHOE, PRODUCT_WOOD, PRODUCT_STEEL}, 0},
    {HOUSE_ROCKET, "Rocket", Tip_Rocket, cUpgrade::UpRocketHouse, PRODUCT_FUEL,
     {PRODUCT_FIRE, PRODUCT_STONE, PRODUCT_SMOLA}, 0},
    {HOUSE_HONEY, "Honey", Tip_Honey, cUpgrade::UpHoneyHouse, PRODUCT_HONEY_BUT,
     {PRODUCT_HONEY, PRODUCT_WOOD, PRODUCT_PROBKA}, 0},
    {HOUSE_INCUBATOR_BOAR, "IncubatorBoar", Tip_BoarIncubator, cUpgrade::UpBoarIncubator, PET_BOAR_UP,
     {PET_BOAR, PRODUCT_YOTUN_HELMET}, 0},
    {HOUSE_INCUBATOR_RAM, "IncubatorRam", Tip_RamIncubator, cUpgrade::UpRamIncubator, PET_RAM_UP,
     {PET_RAM, PRODUCT_CVERG_CLOTH}, 0},
    {HOUSE_INCUBATOR_YAK, "IncubatorYak", Tip_YakIncubator, cUpgrade::UpYakIncubator, PET_YAK_UP,
     {PET_YAK, PRODUCT_FIRE_POTION}, 0},
    {HOUSE_SAW_MILL, "SawMill", Tip_SawMill, cUpgrade::UpSawMill, PRODUCT_WOOD, {PET_RAM}, HOUSE_RETURNS_ANIMALS},
    {HOUSE_STONE_MINE, "StoneMine", Tip_StoneMine, cUpgrade::UpStoneMine, PRODUCT_STONE, {PET_RAM},
     HOUSE_RETURNS_ANIMALS},
};

// The row of a house kind; null for a value outside the table.
constexpr const sHouseKind* houseKind(Engine::Int _kind) {
    return _kind >= 0 && _kind < PROD_HOUSE_COUNT ? &HOUSE_TABLE[_kind] : nullptr;
}
// The house kind whose shop item is _item; PROD_HOUSE_COUNT for an item of
// no house (the cage, the service animals and buildings).
constexpr eProdHouse houseOfItem(Engine::Int _item) {
    for (const sHouseKind& row : HOUSE_TABLE)
        if (row.item == _item) return row.kind;
    return PROD_HOUSE_COUNT;
}

// The name of a house kind, which is also its folder under
// "Game/Houses/w<world>/"; null for a value outside the table.
const char* getProdHouseName(Engine::Int _kind);
