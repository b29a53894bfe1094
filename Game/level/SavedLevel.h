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
// dog and 4 cat counts by upgrade level, enemy tasks, the 52-byte tail of
// award fields, and the award facts: the four bytes "AWRD" and two Bools
// (goods were picked up by hand; a building was upgraded or the well
// clicked). Files written before the award facts end with the tail and still
// read: their facts are unknown (awardFactsKnown false).
//
// The reader takes nothing on trust: a short read, a count larger than the
// bytes left or than its cap, any kind, index or level out of its range, a
// Bool other than 0 or 1, a Float that is not finite, a number outside what
// play reaches (a clock, a timer, a trip or a good's age beyond the level's
// longest time, an amount or a count of events beyond any level's, anything
// below zero), a position off the field, two buildings on one building
// place, an airplane load larger than its hold or bytes after the end (other
// than the award facts) make it throw "Saved level: <reason>." and leave the
// record untouched. No dependency on the level, so the reader runs alone
// (fuzz/savedlevel). What needs the level it names and its player (the
// world's kinds, the field's places and what each holds, the depot's room,
// the well's water, the trips' length, the level opened) is
// checkSavedLevel's; a record is applied to a level only after both passed.
//
// The bounds are the writer's too: one table of the numbers' ranges
// (SavedLevel.cpp) serves the reader, which refuses a value outside its
// row, and limitToBounds, which brings the game's record within the same
// rows before it is written; the level's clock and timers stop at
// LONGEST_LEVEL_TIME; so the game never writes a file its reader refuses.
// The animals on the field in all are bounded too (MOST_FIELD_ANIMALS), by
// the reader, the writer and the buy buttons alike.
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
    // Animals on the field in all (every production and super animal, dog
    // and cat): what the level's frame bears. Each animal walks, grows
    // hungry, raises its dust and is drawn every frame; on the shipped build
    // 1000 of them on the first demo level cost about 23 ms of processor
    // time a frame (43 frames a second), 600 about 9 ms (over 100), within
    // the 60 frames a second the game draws. The field is one 800 x 600 screen and
    // an animal is drawn 64 x 64, so 600 of them cover it five times over:
    // a heap no play builds. The buy buttons stop at it too (cStatusPanel).
    static constexpr Engine::Int MOST_FIELD_ANIMALS = 600;
    static constexpr Engine::UInt MAX_ITEMS = 1000;
    // The airplane's hold: at most 16 places (cAirplaneScreen::MAX_PLACES) of
    // at most 10 goods each; a load the market's kinds only (no caged enemy).
    static constexpr Engine::UInt MOST_AIR_LOAD = 16 * 10;
    static constexpr Engine::Int AIR_KINDS = countGoodsWithout(GOOD_CAGED);
    // No level's play harvests this many goods of one kind.
    static constexpr Engine::Int MOST_HARVESTED = 1000000;
    // The field every good and tuft lies on: the level's 800 x 600 screen.
    static constexpr Engine::Float FIELD_WIDTH = 800;
    static constexpr Engine::Float FIELD_HEIGHT = 600;
    // The award facts after the tail: their mark ("AWRD") and length.
    static constexpr Engine::UInt AWARD_FACTS_MARK = 0x44525741u;
    static constexpr std::size_t AWARD_FACTS_SIZE = 4 + 2;
    // Length of the empty normal-game state with its award facts; the story
    // block adds the rest.
    static constexpr std::size_t EMPTY_SIZE = 629 + AWARD_FACTS_SIZE;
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
    // Refused beyond these, as values no game writes. The level's clock is a
    // Float that adds each frame's time: from 2^20 seconds on (12 days) a
    // frame of 1/30 s no longer moves it, so the clock stops there, however
    // long the frames (cLevel::processGame), and so do the level's timers;
    // a trip, a production or a good's age never outlasts it.
    static constexpr Engine::UInt MOST_MONEY = 1000000000u;
    static constexpr Engine::Float LONGEST_LEVEL_TIME = 1048576.0f;
    // Counts of one level's events (goods lost, grass missed, giants, car
    // loads, stars): no level's play reaches this many.
    static constexpr Engine::Int MOST_EVENTS = 1000000;
    // Amounts a definition gives (water, grass, a house's overload): no
    // definition gives this much.
    static constexpr Engine::Float MOST_AMOUNT = 1000000.0f;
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
    // The award facts; unknown (and not written) in a file of the older form.
    Engine::Bool awardFactsKnown = true;
    Engine::Bool pickedByHand = false;
    Engine::Bool buildingUpgraded = false;

    // The writer's side of the reader's bounds: every number brought within
    // what the reader takes (a count or an amount past its bound kept at the
    // bound, a time past the longest at the longest, anything below zero at
    // zero), one building to a place (the first), and lists cut at their
    // caps. A record the game holds reads back once written.
    void limitToBounds();
    // The animals on the field in all: pets, dogs and cats.
    Engine::Int fieldAnimals() const;
};

// What a saved level is checked against besides its byte form: the level it
// names, that level's world and the player it belongs to.
struct sSavedLevelBounds {
    // The player has opened the level in the file's mode.
    Engine::Bool opened = false;
    // The animals (by ePet) whose definition the level's world has, and its
    // enemy.
    Engine::Bool animals[PET_KIND_COUNT] = {};
    Engine::Bool enemy = false;
    // The building places of the level's field.
    Engine::UInt places = sSavedLevel::PLACES;
    // The house kinds (a bit per eProdHouse) each place can hold: those the
    // level's record puts there, as a house, a plot or rubble (a plot builds
    // its own kind; a house destroyed leaves a plot of its kind). Without
    // placeKindsKnown every kind.
    Engine::Bool placeKindsKnown = false;
    Engine::UInt placeKinds[sSavedLevel::PLACES] = {};
    // The caged good of the world's enemy (eProduct); -1 when not known.
    Engine::Int cagedGood = -1;
    // From the definitions of the level's world and mode; 0 when not known
    // (not checked): the depot's room at its highest upgrade and the room
    // of one good of each kind, the well's water, the longest trip by car
    // and by airplane, the most grass of a tuft.
    Engine::Float depotRoom = 0;
    Engine::Float depotSizes[sSavedLevel::PRODUCTS] = {};
    Engine::Float water = 0;
    Engine::Float carTrip = 0;
    Engine::Float airTrip = 0;
    Engine::Float grass = 0;
};

// Empty when the record fits the bounds; else the first reason it does not
// ("the level 5 is not open to this player").
Engine::String checkSavedLevel(const sSavedLevel& _record, const sSavedLevelBounds& _bounds);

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
