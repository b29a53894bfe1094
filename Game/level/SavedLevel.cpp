/*
 * Turns the state of a level in play into bytes and back, and judges whether a record read back
 * suits its level. limitToBounds brings a record's numbers within the rows of field::,
 * writeSavedLevel lays the fields out in a fixed order, and readSavedLevel takes them in that same
 * order and throws on the first value it refuses. checkSavedLevel then compares the record with
 * what the level allows and returns its objection as text. The bytes carry neither field names nor
 * the story mode, so writer and reader must change together and the caller must know the mode.
 */
#include "Game/level/SavedLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "system/ErrorLog.h"

using namespace Engine;

namespace {

class cWriter {
public:
    void u32(UInt _value) {
        // The low byte goes first whatever the machine's own order, as peekU32 expects: 0x01020304
        // becomes 04 03 02 01.
        for (Int shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<Byte>(_value >> shift));
    }
    void i32(Int _value) { u32(static_cast<UInt>(_value)); }
    void f32(Float _value) {
        UInt bits = 0;
        // The bits are copied, not converted, so the reader gets exactly the same Float back;
        // memcpy does this without breaking the aliasing rules.
        std::memcpy(&bits, &_value, sizeof bits);
        u32(bits);
    }
    void boolean(Bool _value) { m_bytes.push_back(_value ? 1 : 0); }
    void zeros(std::size_t _count) { m_bytes.insert(m_bytes.end(), _count, 0); }
    void bytes(const Byte* _data, std::size_t _count) { m_bytes.insert(m_bytes.end(), _data, _data + _count); }
    std::vector<Byte>& result() { return m_bytes; }

private:
    std::vector<Byte> m_bytes;
};

// Reasons are passed without a prefix or a full stop, as both are added here. What is thrown is a
// String, so a handler has to catch that type.
[[noreturn]] void fail(const String& _reason) { throw String("Saved level: " + _reason + "."); }

// A row of the saved level's ranges (see field:: below).
struct sIntRange {
    const char* what;
    Int low;
    Int high;
};
struct sUIntRange {
    const char* what;
    UInt high;  // from 0
};
struct sFloatRange {
    const char* what;
    Float low;
    Float high;
};

// Reads what cWriter wrote from a buffer it does not own, which must outlive it. Each step that
// moves m_pos goes through need first, so m_pos never passes m_size and left() cannot wrap round
// below 0.
class cReader {
public:
    cReader(const Byte* _data, std::size_t _size) : m_data(_data), m_size(_size) {}

    [[nodiscard]] std::size_t left() const { return m_size - m_pos; }

    UInt u32(const char* _what) {
        need(4, _what);
        const UInt value = peekU32();
        m_pos += 4;
        return value;
    }
    // The next four bytes as a UInt, not taken (at least four are left).
    [[nodiscard]] UInt peekU32() const {
        UInt value = 0;
        // From the top byte down, the mirror of cWriter::u32: 04 03 02 01 gives 0x01020304. The
        // length is the caller's to check: u32 calls need first, and readSavedLevel compares
        // left() with 4.
        for (Int i = 3; i >= 0; --i) value = value << 8 | m_data[m_pos + static_cast<std::size_t>(i)];
        return value;
    }
    Int i32(const char* _what) { return static_cast<Int>(u32(_what)); }
    // An Int in [_low, _high].
    Int range(const char* _what, Int _low, Int _high) {
        const Int value = i32(_what);
        if (value < _low || value > _high) fail(String(_what) + " " + std::to_string(value) + " out of range");
        return value;
    }
    Float f32(const char* _what) {
        const UInt bits = u32(_what);
        Float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // NaN would slip through the callers' tests, as both value < _low and value > _high are
        // false for it, so it is stopped here together with infinity.
        if (!std::isfinite(value)) fail(String(_what) + " is not a finite number");
        return value;
    }
    // A finite Float in [_low, _high].
    Float within(const char* _what, Float _low, Float _high) {
        const Float value = f32(_what);
        if (value < _low || value > _high) {
            char text[96];
            std::snprintf(text, sizeof text, " %.7g outside %.7g to %.7g", static_cast<double>(value),
                          static_cast<double>(_low), static_cast<double>(_high));
            fail(String(_what) + text);
        }
        return value;
    }
    Int range(const sIntRange& _row) { return range(_row.what, _row.low, _row.high); }
    Float within(const sFloatRange& _row) { return within(_row.what, _row.low, _row.high); }
    UInt upTo(const sUIntRange& _row) {
        const UInt value = u32(_row.what);
        if (value > _row.high) fail(String(_row.what) + " " + std::to_string(value) + " beyond any level's");
        return value;
    }
    Bool boolean(const char* _what) {
        need(1, _what);
        const Byte value = m_data[m_pos++];
        // Stricter than taking any non-zero byte as true: a read that has slipped out of step with
        // the layout is likely to show here.
        if (value > 1) fail(String(_what) + " is not 0 or 1");
        return value == 1;
    }
    void skip(std::size_t _count, const char* _what) {
        need(_count, _what);
        m_pos += _count;
    }
    void bytes(Byte* _out, std::size_t _count, const char* _what) {
        need(_count, _what);
        std::memcpy(_out, m_data + m_pos, _count);
        m_pos += _count;
    }
    // A record count: at most the cap and at most what the bytes left hold
    // of records of at least _minSize bytes.
    UInt count(const char* _what, UInt _cap, std::size_t _minSize) {
        const UInt value = u32(_what);
        if (value > _cap) fail(String(_what) + " " + std::to_string(value) + " above " + std::to_string(_cap));
        // Dividing avoids the overflow that value * _minSize would risk where size_t has 32 bits.
        // With 40 bytes left and records of at least 12, 40 / 12 = 3 are possible, and a count of
        // 4 is refused before the caller resizes its vector to it. _minSize must not be 0.
        if (static_cast<std::size_t>(value) > left() / _minSize)
            fail(String(_what) + " " + std::to_string(value) + " larger than the file");
        return value;
    }

private:
    void need(std::size_t _count, const char* _what) {
        // Compared with what is left rather than by adding to m_pos, so a huge _count cannot
        // overflow.
        if (left() < _count) fail(String("file ends in ") + _what);
    }

    const Byte* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

constexpr Int PRODUCT_LAST = sSavedLevel::PRODUCTS - 1;
// The file's counts are those of the kind tables.
static_assert(sSavedLevel::PRODUCTS == PRODUCT_COUNT);
// These counts set array lengths and kind limits in the file; a table that grows stops the build
// here rather than shifting the fields of saved levels or getting its new kinds refused.
static_assert(sSavedLevel::HOUSE_KINDS == PROD_HOUSE_COUNT);
static_assert(sSavedLevel::SHOP_ITEMS == cUpgrade::ITEMS_COUNT);
static_assert(sSavedLevel::PET_NONE == ::PET_NONE);
constexpr Int LEVEL_LAST = sSavedLevel::UPGRADE_LEVELS - 1;
constexpr Float LONGEST = sSavedLevel::LONGEST_LEVEL_TIME;
constexpr Float MOST_AMOUNT = sSavedLevel::MOST_AMOUNT;
constexpr Int MOST_EVENTS = sSavedLevel::MOST_EVENTS;
constexpr Int MOST_HARVESTED = sSavedLevel::MOST_HARVESTED;
constexpr Int MAX_ANIMALS = sSavedLevel::MAX_ANIMALS;

// The ranges of the saved level's numbers, one row per field: the reader
// refuses a value outside its row (naming the row), and the writer's
// limitToBounds brings the game's value within the same row, so that what
// the game writes always reads back.
namespace field {
constexpr sUIntRange MONEY{"money", sSavedLevel::MOST_MONEY};
constexpr sFloatRange LEVEL_TIME{"level time", 0, LONGEST};
constexpr sIntRange GOAL_COUNTER{"goal counter", 0, MOST_HARVESTED};
constexpr sIntRange STARS{"stars", 0, MOST_EVENTS};
constexpr sIntRange STORY_VALUE{"story value", 0, MOST_EVENTS};
constexpr sIntRange STORY_SHOP_LEVEL{"story shop level", 0, LEVEL_LAST};
constexpr sIntRange WELL_LEVEL{"well level", 0, LEVEL_LAST};
constexpr sFloatRange WATER{"water", 0, MOST_AMOUNT};
// Stored as a full Int although it is a flag. limitToBounds does not use this row but turns each
// non-zero value into 1.
constexpr sIntRange AUTO_WATERING{"automatic watering", 0, 1};
constexpr sIntRange DEPOT_LEVEL{"depot level", 0, LEVEL_LAST};
// The depot's room bounds its stock further (checkSavedLevel).
constexpr sIntRange DEPOT_STOCK{"depot stock", 0, MOST_HARVESTED};
constexpr sIntRange CAR_LEVEL{"car level", 0, LEVEL_LAST};
constexpr sUIntRange CAR_TRIP_SUM{"car trip sum", sSavedLevel::MOST_MONEY};
constexpr sFloatRange CAR_TRIP_TIME{"car trip time", 0, LONGEST};
constexpr sIntRange AIRPLANE_LEVEL{"airplane level", 0, LEVEL_LAST};
constexpr sUIntRange AIR_TRIP_PRICE{"airplane trip price", sSavedLevel::MOST_MONEY};
constexpr sFloatRange AIR_TRIP_TIME{"airplane trip time", 0, LONGEST};
constexpr sIntRange HOUSE_LEVEL{"house level", 0, LEVEL_LAST};
// This row and the one for overload clicks serve counts held as UInt: the reader goes through
// range and casts, while the writer's keep looks at the high end only, which is enough because the
// rows start at 0.
constexpr sIntRange PRODUCTION_COUNT{"production count", 0, MAX_ANIMALS};
constexpr sIntRange SECOND_KIND_COUNT{"second-kind count", 0, MAX_ANIMALS};
constexpr sFloatRange PRODUCTION_TIME{"production time", 0, LONGEST};
constexpr sIntRange OVERLOAD_CLICKS{"overload clicks", 0, MAX_ANIMALS};
constexpr sFloatRange OVERLOAD{"overload", 0, MOST_AMOUNT};
constexpr sFloatRange PRODUCT_LIFETIME{"product lifetime", 0, LONGEST};
constexpr sFloatRange PRODUCT_X{"product x", 0, sSavedLevel::FIELD_WIDTH};
constexpr sFloatRange PRODUCT_Y{"product y", 0, sSavedLevel::FIELD_HEIGHT};
constexpr sFloatRange GRASS_X{"grass x", 0, sSavedLevel::FIELD_WIDTH};
constexpr sFloatRange GRASS_Y{"grass y", 0, sSavedLevel::FIELD_HEIGHT};
constexpr sFloatRange GRASS_VALUE{"grass value", 0, MOST_AMOUNT};
constexpr sIntRange ANIMAL_COUNT{"animal count", 0, MAX_ANIMALS};
constexpr sIntRange DOG_COUNT{"dog count", 0, MAX_ANIMALS};
constexpr sIntRange CAT_COUNT{"cat count", 0, MAX_ANIMALS};
constexpr sIntRange CAR_LOAD_COUNT{"car load count", 0, MOST_EVENTS};
constexpr sIntRange TRIP_VALUE{"trip value", 0, MOST_EVENTS};
constexpr sIntRange GIANTS_CAUGHT{"giants caught", 0, MOST_EVENTS};
constexpr sIntRange GIANTS_LANDED{"giants landed", 0, MOST_EVENTS};
constexpr sIntRange OBJECTS_LOST{"objects lost", 0, MOST_EVENTS};
constexpr sIntRange GRASS_MISSES{"grass misses", 0, MOST_EVENTS};
constexpr sIntRange COUNTER{"counter", 0, MOST_EVENTS};
constexpr sFloatRange TIMER{"timer", 0, LONGEST};
constexpr sFloatRange ENEMY_TIMER{"enemy timer", 0, LONGEST};
constexpr sIntRange CAR_LOAD_DOGS{"car load dogs", 0, MOST_EVENTS};
constexpr sIntRange CAR_LOAD_CATS{"car load cats", 0, MOST_EVENTS};
}  // namespace field

// The writer's side of a row: a value brought within it (NaN at its low end).
void keep(Float& _value, const sFloatRange& _row) {
    // std::clamp would hand NaN back, as both its comparisons fail; here the failed >= leads to
    // the low end. Positive infinity becomes the high end.
    _value = _value >= _row.low ? (_value <= _row.high ? _value : _row.high) : _row.low;
}
void keep(Int& _value, const sIntRange& _row) { _value = std::clamp(_value, _row.low, _row.high); }
void keep(UInt& _value, const sUIntRange& _row) { _value = std::min(_value, _row.high); }
// A count kept as a UInt, in a row from 0.
void keep(UInt& _value, const sIntRange& _row) { _value = std::min(_value, static_cast<UInt>(_row.high)); }

Int petKind(cReader& _in, const char* _what, Int _last) {
    // PET_NONE is let through by name, as it need not lie within 0 to _last. _last is PETS - 1 for
    // a house's animals and 1 for a plot's boar.
    const Int value = _in.i32(_what);
    if ((value < 0 || value > _last) && value != sSavedLevel::PET_NONE)
        fail(String(_what) + " " + std::to_string(value) + " out of range");
    return value;
}

// A coordinate of the field, in its row (0 to the field's size).
Float onField(cReader& _in, const sFloatRange& _row) {
    const Float value = _in.f32(_row.what);
    if (value < _row.low || value > _row.high) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        fail(String(_row.what) + " " + text + " off the field");
    }
    return value;
}

}  // namespace

// Changes the record in place and has to run before writeSavedLevel, which checks nothing itself.
// Numbers are clamped, long lists lose their tail, and buildings without a free place are dropped.
// The level index, kinds, car slots, airplane goods and enemy tasks are left alone, so they have
// to be right when the record is filled.
void sSavedLevel::limitToBounds() {
    keep(money, field::MONEY);
    keep(levelTime, field::LEVEL_TIME);
    for (Int& count : goalCounters) keep(count, field::GOAL_COUNTER);
    keep(stars, field::STARS);
    keep(storyValue, field::STORY_VALUE);
    for (Int& level : storyShopLevels) keep(level, field::STORY_SHOP_LEVEL);
    keep(wellLevel, field::WELL_LEVEL);
    keep(water, field::WATER);
    // Clamping would turn -1 into 0; this keeps each non-zero value as on.
    autoWatering = autoWatering != 0 ? 1 : 0;
    keep(depotLevel, field::DEPOT_LEVEL);
    for (Int& stock : depot) keep(stock, field::DEPOT_STOCK);
    keep(carLevel, field::CAR_LEVEL);
    keep(carTripSum, field::CAR_TRIP_SUM);
    keep(carTripTime, field::CAR_TRIP_TIME);
    keep(airplaneLevel, field::AIRPLANE_LEVEL);
    keep(airTripPrice, field::AIR_TRIP_PRICE);
    keep(airTripTime, field::AIR_TRIP_TIME);
    // One building to a place, the first; none off the places.
    Bool taken[PLACES] = {};
    // True when the place was free, and it is taken from then on. The array is captured by
    // reference because std::erase_if may copy its predicate, and the copies must share one state.
    // The place is tested against the range before it serves as an index.
    auto build = [&taken](Int _place) {
        if (_place < 0 || _place >= PLACES || taken[_place]) return false;
        taken[_place] = true;
        return true;
    };
    // Houses are settled first, so a house wins over a plot on the same place: with houses on 3
    // and 3 and a plot on 3, the first house stays and the other two go.
    std::erase_if(houses, [&](const sHouse& _house) { return !build(_house.place); });
    std::erase_if(plots, [&](const sPlot& _plot) { return !build(_plot.place); });
    for (sHouse& house : houses) {
        keep(house.upgrade, field::HOUSE_LEVEL);
        keep(house.productionCount, field::PRODUCTION_COUNT);
        keep(house.countB, field::SECOND_KIND_COUNT);
        keep(house.productionTime, field::PRODUCTION_TIME);
        keep(house.overloadClicks, field::OVERLOAD_CLICKS);
        keep(house.overload, field::OVERLOAD);
    }
    // The size test matters, as resize alone would fill a shorter list up with default products.
    if (products.size() > MAX_PRODUCTS) products.resize(MAX_PRODUCTS);
    for (sProduct& product : products) {
        keep(product.lifetime, field::PRODUCT_LIFETIME);
        keep(product.x, field::PRODUCT_X);
        keep(product.y, field::PRODUCT_Y);
    }
    if (grass.size() > MAX_GRASS) grass.resize(MAX_GRASS);
    for (sGrass& tuft : grass) {
        keep(tuft.x, field::GRASS_X);
        keep(tuft.y, field::GRASS_Y);
        keep(tuft.value, field::GRASS_VALUE);
    }
    for (Int& count : pets) keep(count, field::ANIMAL_COUNT);
    for (Int& count : dogs) keep(count, field::DOG_COUNT);
    for (Int& count : cats) keep(count, field::CAT_COUNT);
    // The field's total: the animals past it are left out, the last kinds
    // first. Play keeps the total (cLevel::createPet), so this is a fault
    // of the game, told in the error log.
    const Int animals = fieldAnimals();
    // Room is handed out in the order pets, dogs, cats. With room for 10 and counts of 6, 3 and 4,
    // they become 6, 3 and 1, and what follows becomes 0. The counts must already be clamped, as a
    // negative one would add room.
    Int room = MOST_FIELD_ANIMALS;
    for (Int* counts : {pets, dogs, cats}) {
        // The arrays have decayed to pointers and lost their lengths; the address tells which one
        // it is.
        const Int n = counts == pets ? PETS : SERVICE_LEVELS;
        for (Int i = 0; i < n; ++i) {
            counts[i] = std::min(counts[i], room);
            room -= counts[i];
        }
    }
    if (animals > MOST_FIELD_ANIMALS)
        logError("The saved level holds " + std::to_string(MOST_FIELD_ANIMALS) + " animals of the " +
                 std::to_string(animals) + " on the field: the field bears no more.");
    if (enemies.size() > MAX_ENEMIES) enemies.resize(MAX_ENEMIES);
    keep(carLoadCount, field::CAR_LOAD_COUNT);
    keep(tripValue, field::TRIP_VALUE);
    keep(giantsCaught, field::GIANTS_CAUGHT);
    keep(giantsLanded, field::GIANTS_LANDED);
    keep(objectsLost, field::OBJECTS_LOST);
    keep(grassMisses, field::GRASS_MISSES);
    keep(counter, field::COUNTER);
    keep(timer, field::TIMER);
    keep(enemyTimer, field::ENEMY_TIMER);
    keep(carLoadDogs, field::CAR_LOAD_DOGS);
    keep(carLoadCats, field::CAR_LOAD_CATS);
}

// limitToBounds and readSavedLevel bring each count into its row before they call this, so no
// negative count can hide others in the sum. Sharing the one total keeps the writer's and the
// reader's limit alike.
Int sSavedLevel::fieldAnimals() const {
    Int total = 0;
    for (Int count : pets) total += count;
    for (Int count : dogs) total += count;
    for (Int count : cats) total += count;
    return total;
}

// The record is written as it stands. Lists go out as a count followed by their entries, the fixed
// arrays without a count, so changing the length of an array changes the layout.
std::vector<Byte> writeSavedLevel(const sSavedLevel& _r) {
    cWriter out;
    out.i32(_r.levelIndex);
    out.u32(_r.money);
    out.f32(_r.levelTime);
    for (Bool done : _r.goalDone) out.boolean(done);
    for (Int counter : _r.goalCounters) out.i32(counter);
    // Left out completely in the normal game, not written as zeros: the well level then follows
    // the goal counters directly.
    if (_r.story) {
        out.i32(_r.stars);
        out.bytes(_r.storyBlock, sizeof _r.storyBlock);
        out.i32(_r.storyValue);
        for (Int level : _r.storyShopLevels) out.i32(level);
    }
    out.i32(_r.wellLevel);
    out.f32(_r.water);
    out.i32(_r.autoWatering);
    out.i32(_r.depotLevel);
    for (Int stock : _r.depot) out.i32(stock);
    out.i32(_r.carLevel);
    out.u32(_r.carTripSum);
    out.f32(_r.carTripTime);
    out.i32(_r.carSlots[0]);
    out.i32(_r.carSlots[1]);
    out.i32(_r.airplaneLevel);
    out.u32(_r.airTripPrice);
    out.f32(_r.airTripTime);
    // The count is of numbers, not of pairs: three goods are six values, kind and count in turn.
    // The reader's cap is therefore twice MAX_AIR_GOODS.
    out.u32(static_cast<UInt>(_r.airGoods.size()));
    for (UInt value : _r.airGoods) out.u32(value);
    out.u32(static_cast<UInt>(_r.houses.size()));
    for (const sSavedLevel::sHouse& house : _r.houses) {
        out.i32(house.kind);
        out.i32(house.upgrade);
        out.i32(house.petA);
        out.i32(house.petB);
        out.u32(house.productionCount);
        out.i32(house.countB);
        out.f32(house.productionTime);
        out.i32(house.place);
        out.u32(house.overloadClicks);
        out.f32(house.overload);
    }
    out.u32(static_cast<UInt>(_r.plots.size()));
    for (const sSavedLevel::sPlot& plot : _r.plots) {
        out.i32(plot.kind);
        out.i32(plot.place);
        out.boolean(plot.rubble);
        // Fills the one-byte flag up to four: a plot takes 4 + 4 + 1 + 3 + 4 = 16 bytes.
        out.zeros(3);
        out.i32(plot.boar);
    }
    out.u32(static_cast<UInt>(_r.products.size()));
    for (const sSavedLevel::sProduct& product : _r.products) {
        out.i32(product.kind);
        out.f32(product.lifetime);
        out.f32(product.x);
        out.f32(product.y);
        // A product takes 16 bytes, a caged one 24. The reader makes the same choice from what it
        // has read so far, so isCaged must not depend on the two fields written here.
        if (product.isCaged()) {
            out.i32(product.cageLevel);
            out.i32(product.task);
        }
    }
    out.u32(static_cast<UInt>(_r.grass.size()));
    for (const sSavedLevel::sGrass& tuft : _r.grass) {
        out.f32(tuft.x);
        out.f32(tuft.y);
        out.f32(tuft.value);
    }
    for (Int count : _r.pets) out.i32(count);
    for (Int count : _r.dogs) out.i32(count);
    for (Int count : _r.cats) out.i32(count);
    out.u32(static_cast<UInt>(_r.enemies.size()));
    for (Int task : _r.enemies) out.i32(task);
    out.i32(_r.carLoadCount);
    out.i32(_r.tripValue);
    out.boolean(_r.wellRefilled);
    out.boolean(_r.nothingLost);
    out.boolean(_r.enemyFallen);
    out.boolean(_r.enemyBeaten);
    out.boolean(_r.noFailedAction);
    out.boolean(_r.cageClicked);
    out.i32(_r.giantsCaught);
    out.i32(_r.giantsLanded);
    out.i32(_r.objectsLost);
    out.i32(_r.grassMisses);
    out.i32(_r.counter);
    out.f32(_r.timer);
    out.f32(_r.enemyTimer);
    out.boolean(_r.woodStoneLoadSeen);
    out.boolean(_r.allLoadsWoodStone);
    out.i32(_r.carLoadDogs);
    out.i32(_r.carLoadCats);
    // Six bytes at the very end: the mark and two flags. A record read from a file without them
    // has awardFactsKnown false and is written without them again.
    if (_r.awardFactsKnown) {
        out.u32(sSavedLevel::AWARD_FACTS_MARK);
        out.boolean(_r.pickedByHand);
        out.boolean(_r.buildingUpgraded);
    }
    // result gives a reference, so without the move the whole buffer would be copied.
    return std::move(out.result());
}

// Looks at the first four bytes only. Failure is reported by false instead of a throw and leaves
// _index untouched; with a _levelCount of 0 nothing is accepted.
Bool readSavedLevelIndex(const Byte* _data, std::size_t _size, UInt _levelCount, UInt& _index) {
    if (!_data || _size < 4) return false;
    // Same byte order as cWriter::u32. The casts come before the shifts because a Byte would be
    // promoted to a signed int, which cannot hold a top byte of 128 or more shifted by 24.
    const UInt raw = static_cast<UInt>(_data[0]) | static_cast<UInt>(_data[1]) << 8 |
                     static_cast<UInt>(_data[2]) << 16 | static_cast<UInt>(_data[3]) << 24;
    // A negative Int reads as a value far above any catalogue.
    if (raw >= _levelCount || raw > 0x7FFFFFFFu) return false;
    _index = raw;
    return true;
}

// Returns a whole record or throws; no part of one gets out. Apart from the level index, which is
// held against the catalogue, the ranges checked here are those of the file format; what the
// particular level allows is left to checkSavedLevel.
sSavedLevel readSavedLevel(const Byte* _data, std::size_t _size, Bool _story, UInt _levelCount) {
    // A null buffer becomes an empty one with a valid address, so it fails in the ordinary way, as
    // a file that ends in the level index.
    if (!_data) _size = 0;
    static const Byte none = 0;
    cReader in(_data ? _data : &none, _size);
    sSavedLevel r;
    r.story = _story;
    const Int index = in.i32("level index");
    if (index < 0 || static_cast<UInt>(index) >= _levelCount)
        fail("level index " + std::to_string(index) + " outside the catalogue");
    r.levelIndex = index;
    // No level pays a billion coins, and the level's clock starts at 0 and
    // runs for days at the most: beyond that the file is no game's.
    r.money = in.upTo(field::MONEY);
    r.levelTime = in.f32(field::LEVEL_TIME.what);
    if (!(r.levelTime >= field::LEVEL_TIME.low && r.levelTime <= field::LEVEL_TIME.high)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(r.levelTime));
        fail(String("level time ") + text + " outside 0 to " +
             std::to_string(static_cast<long>(sSavedLevel::LONGEST_LEVEL_TIME)) + " seconds");
    }
    for (Bool& done : r.goalDone) done = in.boolean("goal flag");
    for (Int& counter : r.goalCounters) counter = in.range(field::GOAL_COUNTER);
    if (_story) {
        r.stars = in.range(field::STARS);
        in.bytes(r.storyBlock, sizeof r.storyBlock, "story block");
        r.storyValue = in.range(field::STORY_VALUE);
        for (Int& level : r.storyShopLevels) level = in.range(field::STORY_SHOP_LEVEL);
    }
    r.wellLevel = in.range(field::WELL_LEVEL);
    r.water = in.within(field::WATER);
    r.autoWatering = in.range(field::AUTO_WATERING);
    r.depotLevel = in.range(field::DEPOT_LEVEL);
    for (Int& stock : r.depot) stock = in.range(field::DEPOT_STOCK);
    r.carLevel = in.range(field::CAR_LEVEL);
    r.carTripSum = in.upTo(field::CAR_TRIP_SUM);
    r.carTripTime = in.within(field::CAR_TRIP_TIME);
    for (Int& slot : r.carSlots) {
        slot = in.i32("car slot");
        if (slot != 4 && slot != 5 && slot != sSavedLevel::PET_NONE)
            fail("car slot " + std::to_string(slot) + " out of range");
    }
    r.airplaneLevel = in.range(field::AIRPLANE_LEVEL);
    r.airTripPrice = in.upTo(field::AIR_TRIP_PRICE);
    r.airTripTime = in.within(field::AIR_TRIP_TIME);
    const UInt goods = in.count("airplane goods", sSavedLevel::MAX_AIR_GOODS * 2, 4);
    // An odd count would take the loop past the end: with 5 values, i = 4 would reach airGoods[5].
    if (goods % 2 != 0) fail("airplane goods " + std::to_string(goods) + " not in pairs");
    r.airGoods.resize(goods);
    UInt load = 0;
    for (UInt i = 0; i < goods; i += 2) {
        r.airGoods[i] = static_cast<UInt>(in.range("airplane goods kind", 0, sSavedLevel::AIR_KINDS - 1));
        r.airGoods[i + 1] = in.u32("airplane goods count");
        // Tested before it is added: without a limit the UInt sum could wrap, 4294967295 + 2
        // giving 1, and pass the load test below.
        if (r.airGoods[i + 1] > sSavedLevel::MAX_ITEMS)
            fail("airplane goods count " + std::to_string(r.airGoods[i + 1]) + " above " +
                 std::to_string(sSavedLevel::MAX_ITEMS));
        load += r.airGoods[i + 1];
    }
    if (load > sSavedLevel::MOST_AIR_LOAD)
        fail("airplane load " + std::to_string(load) + " above its hold's " +
             std::to_string(sSavedLevel::MOST_AIR_LOAD));
    // A house is ten fields of four bytes, 40 in all. The size given to count must not be above
    // what a record really takes, or complete files would be refused.
    const UInt houses = in.count("houses", sSavedLevel::MAX_HOUSES, sSavedLevel::HOUSE_SIZE);
    r.houses.resize(houses);
    for (sSavedLevel::sHouse& house : r.houses) {
        house.kind = in.range("house kind", 0, sSavedLevel::HOUSE_KINDS - 1);
        house.upgrade = in.range(field::HOUSE_LEVEL);
        house.petA = petKind(in, "house animal", sSavedLevel::PETS - 1);
        house.petB = petKind(in, "house animal", sSavedLevel::PETS - 1);
        house.productionCount = static_cast<UInt>(in.range(field::PRODUCTION_COUNT));
        house.countB = in.range(field::SECOND_KIND_COUNT);
        house.productionTime = in.within(field::PRODUCTION_TIME);
        house.place = in.range("house place", 0, sSavedLevel::PLACES - 1);
        house.overloadClicks = static_cast<UInt>(in.range(field::OVERLOAD_CLICKS));
        house.overload = in.within(field::OVERLOAD);
    }
    const UInt plots = in.count("plots", sSavedLevel::MAX_PLOTS, sSavedLevel::PLOT_SIZE);
    r.plots.resize(plots);
    for (sSavedLevel::sPlot& plot : r.plots) {
        plot.kind = in.range("plot kind", 0, sSavedLevel::HOUSE_KINDS - 1);
        plot.place = in.range("plot place", 0, sSavedLevel::PLACES - 1);
        plot.rubble = in.boolean("rubble flag");
        in.skip(3, "plot padding");
        plot.boar = petKind(in, "boar kind", 1);
    }
    // One building to a place: a house, or a plot (with or without rubble).
    Bool taken[sSavedLevel::PLACES] = {};
    // A second building on a place is refused here, where limitToBounds drops it. The index needs
    // no test, as range has already held each place within 0 to PLACES - 1. Houses and plots share
    // the one array.
    auto build = [&taken](Int _place) {
        if (taken[_place]) fail("two buildings on place " + std::to_string(_place));
        taken[_place] = true;
    };
    for (const sSavedLevel::sHouse& house : r.houses) build(house.place);
    for (const sSavedLevel::sPlot& plot : r.plots) build(plot.place);
    // Caged products are longer than the others, so the size given here can only be a lower bound;
    // a list that passes and still runs out of bytes is stopped by need.
    const UInt products = in.count("products", sSavedLevel::MAX_PRODUCTS, sSavedLevel::PRODUCT_SIZE);
    r.products.resize(products);
    for (sSavedLevel::sProduct& product : r.products) {
        product.kind = in.range("product kind", 0, PRODUCT_LAST);
        product.lifetime = in.within(field::PRODUCT_LIFETIME);
        product.x = onField(in, field::PRODUCT_X);
        product.y = onField(in, field::PRODUCT_Y);
        // Asked only after the kind is in, since the answer decides whether eight more bytes
        // belong to this product.
        if (product.isCaged()) {
            product.cageLevel = in.range("cage level", 0, sSavedLevel::CAGE_LEVELS - 1);
            product.task = in.range("caged enemy task", 0, sSavedLevel::ENEMY_TASKS - 1);
        }
    }
    const UInt tufts = in.count("grass", sSavedLevel::MAX_GRASS, sSavedLevel::GRASS_SIZE);
    r.grass.resize(tufts);
    for (sSavedLevel::sGrass& tuft : r.grass) {
        tuft.x = onField(in, field::GRASS_X);
        tuft.y = onField(in, field::GRASS_Y);
        tuft.value = in.within(field::GRASS_VALUE);
    }
    for (Int& count : r.pets) count = in.range(field::ANIMAL_COUNT);
    for (Int& count : r.dogs) count = in.range(field::DOG_COUNT);
    for (Int& count : r.cats) count = in.range(field::CAT_COUNT);
    // Each count lies within its own row by now, but together they may still be too many.
    if (r.fieldAnimals() > sSavedLevel::MOST_FIELD_ANIMALS)
        fail("animals on the field " + std::to_string(r.fieldAnimals()) + " above the field's " +
             std::to_string(sSavedLevel::MOST_FIELD_ANIMALS));
    const UInt enemies = in.count("enemies", sSavedLevel::MAX_ENEMIES, 4);
    r.enemies.resize(enemies);
    for (Int& task : r.enemies) task = in.range("enemy task", 0, sSavedLevel::ENEMY_TASKS - 1);
    r.carLoadCount = in.range(field::CAR_LOAD_COUNT);
    r.tripValue = in.range(field::TRIP_VALUE);
    r.wellRefilled = in.boolean("well refilled");
    r.nothingLost = in.boolean("nothing lost");
    r.enemyFallen = in.boolean("enemy fallen");
    r.enemyBeaten = in.boolean("enemy beaten");
    r.noFailedAction = in.boolean("no failed action");
    r.cageClicked = in.boolean("cage clicked");
    r.giantsCaught = in.range(field::GIANTS_CAUGHT);
    r.giantsLanded = in.range(field::GIANTS_LANDED);
    r.objectsLost = in.range(field::OBJECTS_LOST);
    r.grassMisses = in.range(field::GRASS_MISSES);
    r.counter = in.range(field::COUNTER);
    r.timer = in.within(field::TIMER);
    r.enemyTimer = in.within(field::ENEMY_TIMER);
    r.woodStoneLoadSeen = in.boolean("wood-and-stone load");
    r.allLoadsWoodStone = in.boolean("all loads wood-and-stone");
    r.carLoadDogs = in.range(field::CAR_LOAD_DOGS);
    r.carLoadCats = in.range(field::CAR_LOAD_CATS);
    // The award facts, when the file has them; an older file ends here.
    r.awardFactsKnown = in.left() >= 4 && in.peekU32() == sSavedLevel::AWARD_FACTS_MARK;
    // peekU32 left the mark in place, so it is taken here before the two flags. When the mark is
    // missing, whatever is left falls through to the test below: three stray bytes are refused as
    // "3 bytes after the end".
    if (r.awardFactsKnown) {
        (void)in.u32("award facts");
        r.pickedByHand = in.boolean("picked by hand");
        r.buildingUpgraded = in.boolean("building upgraded");
    }
    if (in.left() != 0) fail(std::to_string(in.left()) + " bytes after the end");
    return r;
}

// Returns the first objection found, or an empty text when the record fits. It expects a record
// from readSavedLevel, whose ranges keep kinds and places usable as array indexes. A depotRoom,
// water, carTrip, airTrip or grass bound of 0, a negative cagedGood or a false placeKindsKnown
// switches its own test off, so a limit that is not given refuses nothing.
String checkSavedLevel(const sSavedLevel& _r, const sSavedLevelBounds& _b) {
    if (!_b.opened) return "the level " + std::to_string(_r.levelIndex) + " is not open to this player";
    // Every animal the record names, with what names it.
    auto lacks = [&](Int _kind) { return _kind >= 0 && _kind < PET_KIND_COUNT && !_b.animals[_kind]; };
    // The lambda above lets a number outside the animal kinds pass as not lacking, so that only
    // real kinds are judged. _where ends in an article that the name follows; a kind without a row
    // is given by its number.
    auto lacking = [](Int _kind, const char* _where) {
        const sAnimalKind* row = animalKind(_kind);
        return String(_where) + " " + (row ? WString(row->name).narrow() : std::to_string(_kind)) +
               ", an animal the level's world has none of";
    };
    for (Int kind = 0; kind < sSavedLevel::PETS; ++kind)
        if (_r.pets[kind] > 0 && lacks(kind)) return lacking(kind, "the field holds a");
    // Dogs and cats are stored by level, not by kind, so their levels are summed first: the world
    // either has the animal or it does not.
    Int dogs = 0, cats = 0;
    for (Int level = 0; level < sSavedLevel::SERVICE_LEVELS; ++level) {
        dogs += _r.dogs[level];
        cats += _r.cats[level];
    }
    if (dogs > 0 && lacks(PET_DOG)) return lacking(PET_DOG, "the field holds a");
    if (cats > 0 && lacks(PET_CAT)) return lacking(PET_CAT, "the field holds a");
    for (const sSavedLevel::sHouse& house : _r.houses) {
        if (lacks(house.petA)) return lacking(house.petA, "a house holds a");
        if (lacks(house.petB)) return lacking(house.petB, "a house holds a");
        if (static_cast<UInt>(house.place) >= _b.places)
            return "a house stands on place " + std::to_string(house.place) + ", beyond the level's " +
                   std::to_string(_b.places);
    }
    for (const sSavedLevel::sPlot& plot : _r.plots) {
        // Without rubble the boar's value plays no part.
        if (plot.rubble && lacks(plot.boar)) return lacking(plot.boar, "rubble is worked by a");
        if (static_cast<UInt>(plot.place) >= _b.places)
            return "a plot lies on place " + std::to_string(plot.place) + ", beyond the level's " +
                   std::to_string(_b.places);
    }
    for (Int slot : _r.carSlots)
        if (lacks(slot)) return lacking(slot, "the car carries a");
    if (!_r.enemies.empty() && !_b.enemy) return "an enemy is on the field, and the level's world has none";
    // Only the house kinds the level's record puts on each place.
    auto kindName = [](Int _kind) {
        const sHouseKind* row = houseKind(_kind);
        return row ? String(row->name) : std::to_string(_kind);
    };
    // placeKinds holds one bit per house kind. With a mask of 10 (bits 1 and 3), kind 3 gives 10
    // >> 3 & 1 = 1 and fits, kind 2 gives 2 & 1 = 0 and does not. The shift binds tighter than the
    // &, and _kind < 32 keeps it within 32 bits.
    auto fitsPlace = [&_b](Int _kind, Int _place) {
        return !_b.placeKindsKnown || (_place >= 0 && _place < sSavedLevel::PLACES && _kind >= 0 && _kind < 32 &&
                                       (_b.placeKinds[_place] >> _kind & 1u) != 0);
    };
    for (const sSavedLevel::sHouse& house : _r.houses)
        if (!fitsPlace(house.kind, house.place))
            return "a house of the kind " + kindName(house.kind) + " stands on place " + std::to_string(house.place) +
                   ", where the level has none";
    for (const sSavedLevel::sPlot& plot : _r.plots)
        if (!fitsPlace(plot.kind, plot.place))
            return "a plot for the kind " + kindName(plot.kind) + " lies on place " + std::to_string(plot.place) +
                   ", where the level has none";
    // Caged enemies of the world's enemy only.
    if (_b.cagedGood >= 0) {
        for (const sSavedLevel::sProduct& product : _r.products)
            if (product.isCaged() && product.kind != _b.cagedGood)
                return "a caged enemy of another world (good " + std::to_string(product.kind) + ") is on the field";
        // Depot stock is a plain count per kind, so the GOOD_CAGED flag tells cages from ordinary
        // goods, which pass.
        for (Int kind = 0; kind < sSavedLevel::PRODUCTS; ++kind)
            if (_r.depot[kind] > 0 && goodHas(kind, GOOD_CAGED) && kind != _b.cagedGood)
                return "the depot holds a caged enemy of another world (good " + std::to_string(kind) + ")";
    }
    auto number = [](double _value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", _value);
        return String(text);
    };
    // The depot holds at most its room at its highest upgrade.
    if (_b.depotRoom > 0) {
        // Summed as double, so large stocks cannot overflow an Int. A negative size counts as 0
        // and cannot make room for other goods. Three goods of size 2 and four of size 1 take 10,
        // which a room of 10 still holds: only more is refused.
        double used = 0;
        for (Int kind = 0; kind < sSavedLevel::PRODUCTS; ++kind)
            used += static_cast<double>(_r.depot[kind]) * static_cast<double>(std::max(_b.depotSizes[kind], 0.0f));
        if (used > static_cast<double>(_b.depotRoom))
            return "the depot's stock takes " + number(used) + ", above its room of " + number(_b.depotRoom) +
                   " at its highest upgrade";
    }
    // Exactly the capacity passes; the trip times and the tufts below are judged in the same way.
    if (_b.water > 0 && _r.water > _b.water)
        return "the well holds " + number(_r.water) + " water, above its capacity of " + number(_b.water);
    if (_b.carTrip > 0 && _r.carTripTime > _b.carTrip)
        return "the car's trip has run " + number(_r.carTripTime) + " s, longer than its longest of " +
               number(_b.carTrip) + " s";
    if (_b.airTrip > 0 && _r.airTripTime > _b.airTrip)
        return "the airplane's trip has run " + number(_r.airTripTime) + " s, longer than its longest of " +
               number(_b.airTrip) + " s";
    if (_b.grass > 0)
        for (const sSavedLevel::sGrass& tuft : _r.grass)
            if (tuft.value > _b.grass)
                return "a tuft holds " + number(tuft.value) + " grass, above a tuft's " + number(_b.grass);
    return String();
}
