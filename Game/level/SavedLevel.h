#pragma once
// The saved unfinished level as a plain record, and its byte form.
//
// The file has no header and no version. Numbers are little-endian: Int and
// UInt 32 bits, Float 32-bit IEEE, Bool one byte (0 or 1). In file order:
// level index, money, level time, 57 goal flags, 45 goal counters, the story
// block (story game only: stars, 520 bytes kept for the story game, story
// value, 26 shop levels), well, depot, car, airplane, airplane trip (with its
// goods as kind/count pairs), production houses (40 bytes each), plots (16
// bytes each, 3 padding bytes after the rubble flag), products (16 bytes, 24
// for caged enemies), grass (12 bytes each), 11 production-animal counts, 4
// dog and 4 cat counts by upgrade level, enemy tasks, and the 52-byte tail of
// award fields.
//
// The reader takes nothing on trust: a short read, a count larger than the
// bytes left or than its cap, any kind, index or level out of its range, a
// Bool other than 0 or 1, a Float that is not finite or trailing bytes make it
// throw "Saved level: <reason>." and leave the record untouched. The record is
// applied to a level only after it parsed. No dependency on the level, so the
// reader runs alone (fuzz/savedlevel).
#include <cstddef>
#include <vector>

#include "Game/level/GameKinds.h"
#include "system/String.h"
#include "system/Types.h"

struct sSavedLevel {
    static constexpr Engine::Int GOALS = 57;
    static constexpr Engine::Int PRODUCTS = 45;
    static constexpr Engine::Int STORY_BLOCK = 520;
    static constexpr Engine::Int SHOP_ITEMS = 26;
    static constexpr Engine::Int PETS = 11;
    static constexpr Engine::Int SERVICE_LEVELS = 4;
    static constexpr Engine::Int HOUSE_KINDS = 19;
    static constexpr Engine::Int PLACES = 7;
    static constexpr Engine::Int UPGRADE_LEVELS = 5;
    static constexpr Engine::Int PET_NONE = 15;
    static constexpr Engine::Int CAGE_LEVELS = 4;
    static constexpr Engine::Int ENEMY_TASKS = 3;
    // Record sizes in bytes.
    static constexpr std::size_t HOUSE_SIZE = 40;
    static constexpr std::size_t PLOT_SIZE = 16;
    static constexpr std::size_t PRODUCT_SIZE = 16;
    static constexpr std::size_t CAGED_SIZE = 24;
    static constexpr std::size_t GRASS_SIZE = 12;
    static constexpr std::size_t TAIL_SIZE = 52;
    // Caps on the counts (besides the bytes left).
    static constexpr Engine::UInt MAX_AIR_GOODS = 45;  // kind/count pairs
    static constexpr Engine::UInt MAX_HOUSES = 64;
    static constexpr Engine::UInt MAX_PLOTS = 64;
    static constexpr Engine::UInt MAX_PRODUCTS = 10000;
    static constexpr Engine::UInt MAX_GRASS = 10000;
    static constexpr Engine::UInt MAX_ENEMIES = 1000;
    // Animals of one kind or level, items of one kind bought by airplane.
    static constexpr Engine::Int MAX_ANIMALS = 1000;
    static constexpr Engine::UInt MAX_ITEMS = 1000;
    // Length of the empty normal-game state; the story block adds the rest.
    static constexpr std::size_t EMPTY_SIZE = 629;
    static constexpr std::size_t STORY_SIZE = 4 + 520 + 4 + 104;

    struct sHouse {
        Engine::Int kind = 0;
        Engine::Int upgrade = 0;
        Engine::Int petA = PET_NONE;
        Engine::Int petB = PET_NONE;
        Engine::UInt productionCount = 0;
        Engine::Int countB = 0;
        Engine::Float productionTime = 0;
        Engine::Int place = 0;
        Engine::UInt overloadClicks = 0;
        Engine::Float overload = 0;
    };
    struct sPlot {
        Engine::Int kind = 0;
        Engine::Int place = 0;
        Engine::Bool rubble = false;
        Engine::Int boar = PET_NONE;
    };
    struct sProduct {
        Engine::Int kind = 0;
        Engine::Float lifetime = 0;
        Engine::Float x = 0;
        Engine::Float y = 0;
        // Caged enemies only.
        Engine::Int cageLevel = 0;
        Engine::Int task = 0;
        Engine::Bool isCaged() const { return goodHas(kind, GOOD_CAGED); }
    };
    struct sGrass {
        Engine::Float x = 0;
        Engine::Float y = 0;
        Engine::Float value = 0;
    };

    Engine::Int levelIndex = 0;
    // Refused beyond these, as values no game writes.
    static constexpr Engine::UInt MOST_MONEY = 1000000000u;
    static constexpr Engine::Float LONGEST_LEVEL_TIME = 10000000.0f;
    Engine::UInt money = 0;
    Engine::Float levelTime = 0;
    Engine::Bool goalDone[GOALS] = {};
    Engine::Int goalCounters[PRODUCTS] = {};
    // Written and read only in the story game.
    Engine::Bool story = false;
    Engine::Int stars = 0;
    Engine::Byte storyBlock[STORY_BLOCK] = {};
    Engine::Int storyValue = 0;
    Engine::Int storyShopLevels[SHOP_ITEMS] = {};
    Engine::Int wellLevel = 0;
    Engine::Float water = 0;
    Engine::Int autoWatering = 0;
    Engine::Int depotLevel = 0;
    Engine::Int depot[PRODUCTS] = {};
    Engine::Int carLevel = 0;
    Engine::UInt carTripSum = 0;
    Engine::Float carTripTime = 0;
    Engine::Int carSlots[2] = {PET_NONE, PET_NONE};
    Engine::Int airplaneLevel = 0;
    Engine::UInt airTripPrice = 0;
    Engine::Float airTripTime = 0;
    std::vector<Engine::UInt> airGoods;
    std::vector<sHouse> houses;
    std::vector<sPlot> plots;
    std::vector<sProduct> products;
    std::vector<sGrass> grass;
    Engine::Int pets[PETS] = {};
    Engine::Int dogs[SERVICE_LEVELS] = {};
    Engine::Int cats[SERVICE_LEVELS] = {};
    std::vector<Engine::Int> enemies;
    // The tail.
    Engine::Int carLoadCount = 0;
    Engine::Int tripValue = 0;
    Engine::Bool wellRefilled = false;
    Engine::Bool nothingLost = true;
    Engine::Bool enemyFallen = false;
    Engine::Bool enemyBeaten = false;
    Engine::Bool noFailedAction = true;
    Engine::Bool cageClicked = false;
    Engine::Int giantsCaught = 0;
    Engine::Int giantsLanded = 0;
    Engine::Int objectsLost = 0;
    Engine::Int grassMisses = 0;
    Engine::Int counter = 0;
    Engine::Float timer = 0;
    Engine::Float enemyTimer = 0;
    Engine::Bool woodStoneLoadSeen = false;
    Engine::Bool allLoadsWoodStone = true;
    Engine::Int carLoadDogs = 0;
    Engine::Int carLoadCats = 0;
};

// The file image of the record, field by field (story block when story is
// set).
std::vector<Engine::Byte> writeSavedLevel(const sSavedLevel& _record);

// Parses and checks a whole file image; the level index must lie below
// _levelCount. Throws "Saved level: <reason>." on the first fault.
sSavedLevel readSavedLevel(const Engine::Byte* _data, std::size_t _size, Engine::Bool _story, Engine::UInt _levelCount);

// The level index at the head of a file image: false when the image is
// shorter than 4 bytes or the index is negative or not below _levelCount.
Engine::Bool readSavedLevelIndex(const Engine::Byte* _data, std::size_t _size, Engine::UInt _levelCount,
                                 Engine::UInt& _index);
