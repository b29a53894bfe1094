// The saved level's byte form: the writer against images laid out by hand
// from the file's field table, and the reader against damaged images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Game/level/SavedLevel.h"
#include "support/Thrown.h"

using namespace Engine;

namespace {

// A file image built field by field, little-endian, as the table lays it out.
struct Image {
    std::vector<Byte> bytes;
    // Offsets of the field boundaries, for the cut table.
    std::vector<size_t> boundaries;

    // The cast wraps modulo 2^32, so a negative value keeps its two's complement bits: -1 goes out
    // as FF FF FF FF. The table of damaged fields relies on this for its values below zero.
    Image& i(Int _v) { return u(static_cast<UInt>(_v)); }
    Image& u(UInt _v) {
        // The shifts fix the byte order whatever the machine's own is, lowest byte first: 1500 is
        // 0x5DC and is appended as DC 05 00 00. The boundary is noted after the last byte, so a
        // cut at it keeps this field whole and drops all that follows.
        for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<Byte>(_v >> s));
        boundaries.push_back(bytes.size());
        return *this;
    }
    // The bits are copied, not the value converted, so a NaN or an infinity reaches the image as
    // it is. 61.5 has the bits 0x42760000 and is written as 00 00 76 42 through u(), which also
    // notes the boundary.
    Image& f(Float _v) {
        UInt bits = 0;
        std::memcpy(&bits, &_v, 4);
        return u(bits);
    }
    // Any byte is taken, not just 0 and 1: the table of damaged fields writes a 2 here to get a
    // flag that is no Bool.
    Image& b(Byte _v) {
        bytes.push_back(_v);
        boundaries.push_back(bytes.size());
        return *this;
    }
    // A run of zeros counts as one field and gets one boundary at its end, however long it is.
    // Lengths inside the run are reached by the cut test's second loop, which goes by steps and
    // not by boundaries.
    Image& zeros(size_t _n) {
        bytes.insert(bytes.end(), _n, 0);
        boundaries.push_back(bytes.size());
        return *this;
    }
};

// What the hand-made images hold; the defaults are the empty state.
struct Content {
    bool story = false;
    // Governs the lists and the trips, and nothing else. The tail, the stock, the money and the
    // levels hold the same values either way, so an image that is not full still differs from a
    // default record.
    bool full = false;
    // A file written before the award facts: it ends with the tail.
    bool oldForm = false;
    // Overrides for the corruption table, applied by field name.
    std::function<void(const std::string&, Image&)> field;
};

// The image of the table: with full, one of each record: a working and an
// idle house, a rubble plot with its boar, a product, a caged enemy, a tuft,
// an enemy, an airplane trip with goods, a car trip with both slots.
Image layout(const Content& _c = Content()) {
    Image m;
    // Writes one named field. The override sees each name first, and whether it took the field is
    // told by the image having grown: if it appended something the default is skipped, if it did
    // nothing the default is written. A field written straight to m, without put, cannot be
    // overridden. A name put in a loop is offered to the override once per turn.
    auto put = [&](const std::string& _name, const std::function<void()>& _default) {
        if (_c.field) {
            const size_t before = m.bytes.size();
            _c.field(_name, m);
            if (m.bytes.size() != before) return;
        }
        _default();
    };
    // The values from here on must agree with those in record(), since the writer's test compares
    // the two byte for byte. Change a value in one and the other has to follow. The order of the
    // calls is the order of the fields in the file.
    put("index", [&] { m.i(2); });
    put("money", [&] { m.u(1500); });
    put("time", [&] { m.f(61.5f); });
    // One flag and one counter are set, each at an index of its own (3 and 7), so a reader or
    // writer that is off by one element gives different bytes instead of the same zeros.
    for (int g = 0; g < 57; ++g) put("goal flag", [&] { m.b(g == 3 ? 1 : 0); });
    for (int k = 0; k < 45; ++k) put("goal counter", [&] { m.i(k == 7 ? 4 : 0); });
    // The story block lies between the goal counters and the well, and nothing in the file marks
    // its presence: the reader is told the mode by its caller. It takes 4 + 520 + 4 + 26 * 4 = 632
    // bytes.
    if (_c.story) {
        put("stars", [&] { m.i(12); });
        // record() sets nothing for these 520 bytes nor for the story value after them, so the
        // writer has to give zeros for both out of a record whose members were left at their
        // defaults.
        m.zeros(520);
        put("story value", [&] { m.i(0); });
        // s % 5 runs through 0 to 4, each level the reader accepts; 5 is the first it refuses.
        for (int s = 0; s < 26; ++s) put("shop level", [&] { m.i(s % 5); });
    }
    put("well level", [&] { m.i(2); });
    put("water", [&] { m.f(3.5f); });
    put("auto watering", [&] { m.i(1); });
    put("depot level", [&] { m.i(1); });
    // The first and the last kind are stocked, so a loop that stops one short or starts one late
    // shows up in the bytes.
    for (int k = 0; k < 45; ++k) put("stock", [&] { m.i(k == 0 ? 5 : k == 44 ? 1 : 0); });
    put("car level", [&] { m.i(1); });
    put("car trip sum", [&] { m.u(_c.full ? 340 : 0); });
    put("car trip time", [&] { m.f(_c.full ? 2.5f : 0); });
    put("car slot", [&] { m.i(_c.full ? 4 : 15); });
    // The second slot goes past put, so an override of "car slot" changes the first one alone. 15
    // is what a slot holds when record() leaves it untouched, and the same number stands for an
    // empty animal place in the houses.
    m.i(_c.full ? 5 : 15);
    put("airplane level", [&] { m.i(0); });
    put("air trip price", [&] { m.u(_c.full ? 90 : 0); });
    put("air trip time", [&] { m.f(_c.full ? 1.25f : 0); });
    if (_c.full) {
        // The count is of numbers, not of pairs: 4 stands for the two pairs (9, 3) and (12, 1),
        // each a kind and how many of it. That is why an odd count is refused, and why the limit
        // of 90 is two numbers for each of the 45 kinds.
        put("air count", [&] { m.u(4); });
        put("air kind", [&] { m.u(9); });
        m.u(3).u(12);
        // Just the second pair's amount can be overridden; the first pair keeps its 3. An amount
        // of 1000 therefore makes a load of 1003 in the refusal that the table of damaged fields
        // expects.
        put("air items", [&] { m.u(1); });
    } else {
        put("air count", [&] { m.u(0); });
    }
    if (_c.full) {
        put("house count", [&] { m.u(2); });
        // Working: kind 3, level 2, a boar held, 2 batches, 1 of the second
        // kind, 0.75 s in, place 1, 3 overload clicks, overload 0.5.
        put("house kind", [&] { m.i(3); });
        put("house level", [&] { m.i(2); });
        put("house animal", [&] { m.i(0); });
        // The second animal place, the batches and those of the second kind. With the fields
        // around them a house takes ten values of four bytes, 40 bytes in all, and the idle house
        // below is written in the same ten.
        m.i(15).u(2).i(1);
        put("production time", [&] { m.f(0.75f); });
        put("house place", [&] { m.i(1); });
        m.u(3);
        put("overload", [&] { m.f(0.5f); });
        // Idle: kind 18 on place 6.
        m.i(18).i(0).i(15).i(15).u(0).i(0).f(0).i(6).u(0).f(0);
        put("plot count", [&] { m.u(1); });
        put("plot kind", [&] { m.i(5); });
        put("plot place", [&] { m.i(2); });
        put("rubble", [&] { m.b(1); });
        // Three bytes of padding after the one-byte rubble flag bring the boar to a multiple of
        // four within the record, which makes the plot 4 + 4 + 1 + 3 + 4 = 16 bytes long.
        m.zeros(3);
        put("boar", [&] { m.i(1); });
        put("product count", [&] { m.u(2); });
        put("product kind", [&] { m.i(12); });
        put("lifetime", [&] { m.f(4.5f); });
        put("product x", [&] { m.f(300); });
        put("product y", [&] { m.f(400); });
        // A product of kind 40 is a caged enemy and carries two more values, the cage level and
        // the task. It takes 24 bytes where the product of kind 12 before it takes 16, so the
        // length of a product's record depends on its kind.
        m.i(40).f(1).f(310).f(410);
        put("cage level", [&] { m.i(3); });
        put("caged task", [&] { m.i(2); });
        put("grass count", [&] { m.u(1); });
        put("grass", [&] { m.f(250); });
        put("grass y", [&] { m.f(350); });
        put("grass value", [&] { m.f(0.8f); });
    } else {
        put("house count", [&] { m.u(0); });
        put("plot count", [&] { m.u(0); });
        put("product count", [&] { m.u(0); });
        put("grass count", [&] { m.u(0); });
    }
    // Three arrays follow each other without counts: 11 kinds of animals, 4 numbers for the dogs
    // and 4 for the cats. Each has its one value at a different index (2, 1 and 0), so swapped or
    // shifted arrays do not pass for one another.
    for (int k = 0; k < 11; ++k) put("animals", [&] { m.i(_c.full && k == 2 ? 3 : 0); });
    for (int k = 0; k < 4; ++k) m.i(_c.full && k == 1 ? 2 : 0);
    for (int k = 0; k < 4; ++k) m.i(_c.full && k == 0 ? 1 : 0);
    if (_c.full) {
        put("enemy count", [&] { m.u(1); });
        put("enemy task", [&] { m.i(1); });
    } else {
        put("enemy count", [&] { m.u(0); });
    }
    // The tail.
    put("car loads", [&] { m.i(2); });
    // record() has no line for this value, nor for "counter" further down: both are zero in the
    // file because the record's defaults are.
    put("trip value", [&] { m.i(0); });
    put("tail bool", [&] { m.b(1); });
    // Five more flags follow the named one, alternating 0 and 1, so that two neighbours written in
    // the wrong order give different bytes. "tail bool" therefore reaches the first of the six,
    // the refilled well.
    m.b(0).b(1).b(0).b(1).b(0);
    put("giants caught", [&] { m.i(1); });
    put("giants landed", [&] { m.i(2); });
    put("objects lost", [&] { m.i(3); });
    put("grass misses", [&] { m.i(4); });
    put("counter", [&] { m.i(0); });
    put("timer", [&] { m.f(7.5f); });
    put("enemy timer", [&] { m.f(8.25f); });
    m.b(1).b(0);
    put("car load dogs", [&] { m.i(5); });
    put("car load cats", [&] { m.i(6); });
    // The award facts: picked by hand, no building upgraded.
    if (!_c.oldForm) {
        // The mark comes before the two flags and tells the reader that the block is there. With a
        // mark it does not know, the file counts as ending with the tail, and these 6 bytes are
        // then too many.
        put("facts", [&] { m.u(0x44525741u); });
        put("picked", [&] { m.b(1); });
        m.b(0);
    }
    // Writes nothing by itself. It is a hook at the very end, through which an override can append
    // bytes after the last field.
    put("end", [] {});
    return m;
}

// The record the hand-made images stand for.
sSavedLevel record(const Content& _c = Content()) {
    // Members that are not set below keep the defaults of sSavedLevel, and layout() writes the
    // matching numbers for them. The comparison of the two thus covers the defaults as well as the
    // values named here.
    sSavedLevel r;
    r.story = _c.story;
    r.levelIndex = 2;
    r.money = 1500;
    r.levelTime = 61.5f;
    r.goalDone[3] = true;
    r.goalCounters[7] = 4;
    if (_c.story) {
        r.stars = 12;
        for (int s = 0; s < 26; ++s) r.storyShopLevels[s] = s % 5;
    }
    r.wellLevel = 2;
    r.water = 3.5f;
    r.autoWatering = 1;
    r.depotLevel = 1;
    r.depot[0] = 5;
    r.depot[44] = 1;
    r.carLevel = 1;
    if (_c.full) {
        r.carTripSum = 340;
        r.carTripTime = 2.5f;
        r.carSlots[0] = 4;
        r.carSlots[1] = 5;
        r.airTripPrice = 90;
        r.airTripTime = 1.25f;
        // The kinds and amounts stand in one flat list, as in the file: 3 of kind 9, then 1 of
        // kind 12.
        r.airGoods = {9, 3, 12, 1};
        // The braces follow the order of the file: kind, level, two animals, batches, batches of
        // the second kind, seconds of production, place, overload clicks, overload. A member moved
        // within the struct would shift these values without any error where the types allow it.
        r.houses.push_back({3, 2, 0, 15, 2, 1, 0.75f, 1, 3, 0.5f});
        r.houses.push_back({18, 0, 15, 15, 0, 0, 0, 6, 0, 0});
        r.plots.push_back({5, 2, true, 1});
        // The two closing zeros are the cage level and the task. They do not get into the file for
        // a kind that is no caged enemy; the next product, of kind 40, has both written.
        r.products.push_back({12, 4.5f, 300, 400, 0, 0});
        r.products.push_back({40, 1, 310, 410, 3, 2});
        r.grass.push_back({250, 350, 0.8f});
        r.pets[2] = 3;
        r.dogs[1] = 2;
        r.cats[0] = 1;
        r.enemies = {1};
    }
    r.carLoadCount = 2;
    r.wellRefilled = true;
    r.nothingLost = false;
    r.enemyFallen = true;
    r.enemyBeaten = false;
    r.noFailedAction = true;
    r.cageClicked = false;
    r.giantsCaught = 1;
    r.giantsLanded = 2;
    r.objectsLost = 3;
    r.grassMisses = 4;
    r.timer = 7.5f;
    r.enemyTimer = 8.25f;
    r.woodStoneLoadSeen = true;
    r.allLoadsWoodStone = false;
    r.carLoadDogs = 5;
    r.carLoadCats = 6;
    // In the older form the facts are unknown and the hand pick stays false, because a file
    // without the block has no place to hold them. buildingUpgraded keeps its default, which is
    // the 0 that layout() writes after the pick.
    r.awardFactsKnown = !_c.oldForm;
    r.pickedByHand = !_c.oldForm;
    return r;
}

// The size of the catalogue handed to the reader. Indexes 0 to 9 are accepted, and 10 is the first
// one refused.
constexpr UInt LEVELS = 10;

// Gives the text of what the reader threw, or "(nothing thrown)" when it took the image, so that
// success and refusal can both be compared as strings.
std::string readError(const std::vector<Byte>& _bytes, bool _story) {
    return qvtest::thrownText([&] { readSavedLevel(_bytes.data(), _bytes.size(), _story, LEVELS); });
}

}  // namespace

// The 629 bytes by parts: 12 for index, money and time, 57 flags, 180 for the goal counters, 196
// for well and depot, 20 for the car, 16 for the airplane, 16 for four list counts, 76 for the
// animals, 4 for the enemy count and 52 for the tail. The award facts add 6, a mark of four bytes
// and two flags, and a default record has them, since awardFactsKnown starts out true.
TEST(SavedLevel, TheEmptyStateHasTheTableLengths) {
    sSavedLevel empty;
    EXPECT_EQ(writeSavedLevel(empty).size(), 629u + 6u);
    empty.story = true;
    EXPECT_EQ(writeSavedLevel(empty).size(), 629u + 6u + 632u);
    EXPECT_EQ(sSavedLevel::EMPTY_SIZE + sSavedLevel::STORY_SIZE, 1267u);
    // The older form: no award facts.
    empty.awardFactsKnown = false;
    EXPECT_EQ(writeSavedLevel(empty).size(), 629u + 632u);
}

// Every field in table order, padding written as zeros.
TEST(SavedLevel, TheWriterLaysOutEveryFieldOfTheTable) {
    for (bool story : {false, true})
        for (bool full : {false, true})
            for (bool oldForm : {false, true}) {
                SCOPED_TRACE(std::string(story ? "story" : "normal") + (full ? " full" : " empty") +
                             (oldForm ? " older form" : ""));
                Content c;
                c.story = story;
                c.full = full;
                c.oldForm = oldForm;
                const std::vector<Byte> expected = layout(c).bytes;
                EXPECT_EQ(writeSavedLevel(record(c)), expected);
                // The length is checked apart from the bytes, so a field forgotten in both
                // layout() and the writer does not go unnoticed. The full lists add 16 for the
                // airplane's goods, 80 for two houses, 16 for the plot, 16 and 24 for the
                // products, 12 for the tuft and 4 for the enemy: 168, which makes 803 for a normal
                // level with its facts.
                EXPECT_EQ(expected.size(), 629u + (oldForm ? 0u : 6u) + (story ? 632u : 0u) +
                                               (full ? 4u * 4 + 80 + 16 + 16 + 24 + 12 + 4 : 0u));
            }
}

TEST(SavedLevel, TheReaderGivesBackWhatTheWriterWrote) {
    for (bool story : {false, true}) {
        Content c;
        c.story = story;
        c.full = true;
        const std::vector<Byte> image = layout(c).bytes;
        const sSavedLevel r = readSavedLevel(image.data(), image.size(), story, LEVELS);
        // Writing the record back compares every field at once: a value the reader dropped or put
        // into the wrong member changes the bytes. This holds because the writer is itself tested
        // against the hand-made images.
        EXPECT_EQ(writeSavedLevel(r), image);
        EXPECT_EQ(r.houses.size(), 2u);
        EXPECT_EQ(r.houses[0].overloadClicks, 3u);
        EXPECT_FLOAT_EQ(r.houses[0].overload, 0.5f);
        ASSERT_EQ(r.products.size(), 2u);
        EXPECT_EQ(r.products[1].cageLevel, 3);
        EXPECT_EQ(r.products[1].task, 2);
        EXPECT_EQ(r.plots[0].boar, 1);
        EXPECT_EQ(r.dogs[1], 2);
        EXPECT_EQ(r.stars, story ? 12 : 0);
        EXPECT_TRUE(r.awardFactsKnown);
        EXPECT_TRUE(r.pickedByHand);
        EXPECT_FALSE(r.buildingUpgraded);
        UInt index = 0;
        // The index can be had without reading the rest, and it comes from the same first four
        // bytes in both modes.
        EXPECT_TRUE(readSavedLevelIndex(image.data(), image.size(), LEVELS, index));
        EXPECT_EQ(index, 2u);
    }
    // The plot padding is not read.
    Content c;
    c.full = true;
    Image m = layout(c);
    std::vector<Byte> padded = m.bytes;
    const std::vector<Byte> plain = layout(c).bytes;
    // Find the plot record: kind 5, place 2, rubble 1, then the padding.
    const Byte plot[] = {5, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    auto at = std::search(padded.begin(), padded.end(), std::begin(plot), std::end(plot));
    ASSERT_NE(at, padded.end());
    // Offset 8 of the record is the rubble flag and 9 to 11 are the padding, so two of the three
    // padding bytes get junk. The reader has to pass over them and the writer has to put zeros
    // again, which makes the result equal to the plain image.
    at[9] = 0xAB;
    at[11] = 0xCD;
    EXPECT_EQ(writeSavedLevel(readSavedLevel(padded.data(), padded.size(), false, LEVELS)), plain);
}

// Every file written before the award facts reads as it did, its facts
// unknown, and is written back in its own form.
TEST(SavedLevel, AFileOfTheOlderFormStillReads) {
    for (bool story : {false, true})
        for (bool full : {false, true}) {
            SCOPED_TRACE(std::string(story ? "story" : "normal") + (full ? " full" : " empty"));
            Content c;
            c.story = story;
            c.full = full;
            c.oldForm = true;
            const std::vector<Byte> image = layout(c).bytes;
            const sSavedLevel r = readSavedLevel(image.data(), image.size(), story, LEVELS);
            EXPECT_FALSE(r.awardFactsKnown);
            EXPECT_FALSE(r.pickedByHand);
            EXPECT_EQ(r.money, 1500u);
            // The record remembers that it came without facts, and the writer leaves the block out
            // for it. Written with the block, the file would be 6 bytes longer and would claim to
            // know what it does not.
            EXPECT_EQ(writeSavedLevel(r), image);
        }
}

// A file cut at any point is refused, whatever field it ends in; but for the
// end of the tail, where a file of the older form ends.
TEST(SavedLevel, AFileCutAnywhereIsRefused) {
    for (bool story : {false, true}) {
        Content c;
        c.story = story;
        c.full = true;
        const Image m = layout(c);
        // The one cut that gives a whole file: without its last 6 bytes the image is a valid file
        // of the older form. Both loops below have to leave it out.
        const size_t olderEnd = m.bytes.size() - sSavedLevel::AWARD_FACTS_SIZE;
        for (size_t cut : m.boundaries) {
            if (cut == m.bytes.size() || cut == olderEnd) continue;
            const std::vector<Byte> part(m.bytes.begin(), m.bytes.begin() + static_cast<long>(cut));
            // rfind from position 0 can match at the start alone, so this asks that the message
            // begins with the reader's own prefix. An error of another origin, such as one from a
            // container, would not pass.
            EXPECT_NE(readError(part, story).rfind("Saved level: ", 0), std::string::npos) << cut;
        }
        // Every other length too.
        for (size_t cut = 0; cut < m.bytes.size(); cut += 7) {
            if (cut == olderEnd) continue;
            const std::vector<Byte> part(m.bytes.begin(), m.bytes.begin() + static_cast<long>(cut));
            EXPECT_NE(readError(part, story), "(nothing thrown)") << cut;
        }
        // The other mode's reader does not take it either.
        EXPECT_NE(readError(m.bytes, !story), "(nothing thrown)");
    }
    // With no bytes there is nothing to point to, so the reader has to see the end of the file
    // before it touches the pointer. The message names the field it was about to read, which is
    // the first one.
    EXPECT_EQ(qvtest::thrownText([] { readSavedLevel(nullptr, 0, false, LEVELS); }),
              "Saved level: file ends in level index.");
}

TEST(SavedLevel, DamagedFieldsAreRefusedWithTheirReason) {
    const Float nan = std::numeric_limits<Float>::quiet_NaN();
    const Float inf = std::numeric_limits<Float>::infinity();
    struct Case {
        const char* field;
        std::function<void(Image&)> write;
        const char* reason;
        // Set for the fields that exist in the story image alone. Without it their names would not
        // come up in layout(), and the case would fail at the check of done.
        bool story = false;
    };
    const Case cases[] = {
        {"index", [](Image& m) { m.i(10); }, "level index 10 outside the catalogue"},
        {"index", [](Image& m) { m.i(-1); }, "level index -1 outside the catalogue"},
        {"time", [=](Image& m) { m.f(nan); }, "level time is not a finite number"},
        {"time", [=](Image& m) { m.f(inf); }, "level time is not a finite number"},
        // Values no game writes.
        {"money", [](Image& m) { m.u(4294967295u); }, "money 4294967295 beyond any level's"},
        {"money", [](Image& m) { m.u(1000000001u); }, "money 1000000001 beyond any level's"},
        {"time", [](Image& m) { m.f(3e38f); }, "level time 3e+38 outside 0 to 1048576 seconds"},
        {"time", [](Image& m) { m.f(-1e9f); }, "level time -1e+09 outside 0 to 1048576 seconds"},
        // A clock shown as "166666:39": far past where a frame still moves it.
        {"time", [](Image& m) { m.f(9999999.0f); }, "level time 1e+07 outside 0 to 1048576 seconds"},
        {"goal counter", [](Image& m) { m.i(-1); }, "goal counter -1 out of range"},
        {"goal counter", [](Image& m) { m.i(2147483647); }, "goal counter 2147483647 out of range"},
        {"goal flag", [](Image& m) { m.b(2); }, "goal flag is not 0 or 1"},
        {"shop level", [](Image& m) { m.i(5); }, "story shop level 5 out of range", true},
        {"well level", [](Image& m) { m.i(5); }, "well level 5 out of range"},
        {"water", [=](Image& m) { m.f(-nan); }, "water is not a finite number"},
        {"depot level", [](Image& m) { m.i(-1); }, "depot level -1 out of range"},
        {"stock", [](Image& m) { m.i(-3); }, "depot stock -3 out of range"},
        {"car level", [](Image& m) { m.i(7); }, "car level 7 out of range"},
        {"car slot", [](Image& m) { m.i(3); }, "car slot 3 out of range"},
        {"airplane level", [](Image& m) { m.i(5); }, "airplane level 5 out of range"},
        {"air count", [](Image& m) { m.u(92); }, "airplane goods 92 above 90"},
        {"air count", [](Image& m) { m.u(3); }, "airplane goods 3 not in pairs"},
        {"air count", [](Image& m) { m.u(0xFFFFFFFF); }, "airplane goods 4294967295 above 90"},
        {"air kind", [](Image& m) { m.u(45); }, "airplane goods kind 45 out of range"},
        // A caged enemy is not bought.
        {"air kind", [](Image& m) { m.u(38); }, "airplane goods kind 38 out of range"},
        {"air items", [](Image& m) { m.u(1001); }, "airplane goods count 1001 above 1000"},
        // More than the hold's 16 places of 10 take.
        {"air items", [](Image& m) { m.u(1000); }, "airplane load 1003 above its hold's 160"},
        {"house count", [](Image& m) { m.u(65); }, "houses 65 above 64"},
        {"house count", [](Image& m) { m.u(40); }, "houses 40 larger than the file"},
        {"house kind", [](Image& m) { m.i(19); }, "house kind 19 out of range"},
        {"house level", [](Image& m) { m.i(5); }, "house level 5 out of range"},
        {"house animal", [](Image& m) { m.i(11); }, "house animal 11 out of range"},
        {"house animal", [](Image& m) { m.i(14); }, "house animal 14 out of range"},
        {"house place", [](Image& m) { m.i(7); }, "house place 7 out of range"},
        {"plot count", [](Image& m) { m.u(0x7FFFFFFF); }, "plots 2147483647 above 64"},
        {"plot kind", [](Image& m) { m.i(-1); }, "plot kind -1 out of range"},
        {"plot place", [](Image& m) { m.i(9); }, "plot place 9 out of range"},
        {"rubble", [](Image& m) { m.b(2); }, "rubble flag is not 0 or 1"},
        {"boar", [](Image& m) { m.i(2); }, "boar kind 2 out of range"},
        {"product count", [](Image& m) { m.u(10001); }, "products 10001 above 10000"},
        {"product count", [](Image& m) { m.u(5000); }, "products 5000 larger than the file"},
        {"product kind", [](Image& m) { m.i(45); }, "product kind 45 out of range"},
        {"cage level", [](Image& m) { m.i(4); }, "cage level 4 out of range"},
        {"caged task", [](Image& m) { m.i(3); }, "caged enemy task 3 out of range"},
        {"grass count", [](Image& m) { m.u(9999); }, "grass 9999 larger than the file"},
        {"grass", [=](Image& m) { m.f(nan); }, "grass x is not a finite number"},
        // Positions off the field.
        {"product x", [](Image& m) { m.f(1e30f); }, "product x 1e+30 off the field"},
        {"product y", [](Image& m) { m.f(-5000); }, "product y -5000 off the field"},
        {"product x", [](Image& m) { m.f(800.5f); }, "product x 800.5 off the field"},
        {"grass", [](Image& m) { m.f(-0.5f); }, "grass x -0.5 off the field"},
        {"grass y", [](Image& m) { m.f(601); }, "grass y 601 off the field"},
        {"animals", [](Image& m) { m.i(-1); }, "animal count -1 out of range"},
        {"animals", [](Image& m) { m.i(100000); }, "animal count 100000 out of range"},
        {"enemy count", [](Image& m) { m.u(1001); }, "enemies 1001 above 1000"},
        {"enemy task", [](Image& m) { m.i(3); }, "enemy task 3 out of range"},
        {"tail bool", [](Image& m) { m.b(2); }, "well refilled is not 0 or 1"},
        {"timer", [=](Image& m) { m.f(inf); }, "timer is not a finite number"},
        // Numbers no play reaches: below zero, past the level's longest
        // time, beyond any level's counts and amounts.
        {"stars", [](Image& m) { m.i(-1); }, "stars -1 out of range", true},
        {"story value", [](Image& m) { m.i(1000001); }, "story value 1000001 out of range", true},
        {"water", [](Image& m) { m.f(-1); }, "water -1 outside 0 to 1000000"},
        {"water", [](Image& m) { m.f(1e30f); }, "water 1e+30 outside 0 to 1000000"},
        {"auto watering", [](Image& m) { m.i(2); }, "automatic watering 2 out of range"},
        // The count that froze the game at every continue.
        {"stock", [](Image& m) { m.i(2147483647); }, "depot stock 2147483647 out of range"},
        {"car trip sum", [](Image& m) { m.u(4000000000u); }, "car trip sum 4000000000 beyond any level's"},
        {"car trip time", [](Image& m) { m.f(-1e30f); }, "car trip time -1e+30 outside 0 to 1048576"},
        {"air trip price", [](Image& m) { m.u(4000000000u); }, "airplane trip price 4000000000 beyond any level's"},
        {"air trip time", [](Image& m) { m.f(3e38f); }, "airplane trip time 3e+38 outside 0 to 1048576"},
        {"production time", [](Image& m) { m.f(-0.5f); }, "production time -0.5 outside 0 to 1048576"},
        {"overload", [](Image& m) { m.f(1e30f); }, "overload 1e+30 outside 0 to 1000000"},
        {"lifetime", [](Image& m) { m.f(-1e30f); }, "product lifetime -1e+30 outside 0 to 1048576"},
        {"grass value", [](Image& m) { m.f(3e38f); }, "grass value 3e+38 outside 0 to 1000000"},
        {"grass value", [](Image& m) { m.f(-1); }, "grass value -1 outside 0 to 1000000"},
        {"car loads", [](Image& m) { m.i(-1); }, "car load count -1 out of range"},
        {"trip value", [](Image& m) { m.i(-5); }, "trip value -5 out of range"},
        {"giants caught", [](Image& m) { m.i(-1); }, "giants caught -1 out of range"},
        {"giants landed", [](Image& m) { m.i(2147483647); }, "giants landed 2147483647 out of range"},
        {"objects lost", [](Image& m) { m.i(-2147483647 - 1); }, "objects lost -2147483648 out of range"},
        {"grass misses", [](Image& m) { m.i(-1); }, "grass misses -1 out of range"},
        {"counter", [](Image& m) { m.i(-1); }, "counter -1 out of range"},
        {"timer", [](Image& m) { m.f(-1); }, "timer -1 outside 0 to 1048576"},
        {"enemy timer", [](Image& m) { m.f(1048577); }, "enemy timer 1048577 outside 0 to 1048576"},
        {"car load dogs", [](Image& m) { m.i(-1); }, "car load dogs -1 out of range"},
        {"car load cats", [](Image& m) { m.i(1000001); }, "car load cats 1000001 out of range"},
        // One building to a place: the working house stands on place 1, the
        // idle one on place 6, the plot on place 2.
        {"plot place", [](Image& m) { m.i(1); }, "two buildings on place 1"},
        {"house place", [](Image& m) { m.i(6); }, "two buildings on place 6"},
        {"end", [](Image& m) { m.b(0); }, "1 bytes after the end"},
        // The award facts: another mark is not theirs, a Bool must be one.
        {"facts", [](Image& m) { m.u(0x44525742u); }, "6 bytes after the end"},
        {"picked", [](Image& m) { m.b(2); }, "picked by hand is not 0 or 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + ": " + c.reason);
        Content content;
        content.story = c.story;
        content.full = true;
        bool done = false;
        content.field = [&](const std::string& _name, Image& _m) {
            // Just the first field of the name is damaged. Many names come up again and again,
            // such as the 57 goal flags; on the later ones nothing is appended, and put writes the
            // default.
            if (_name != c.field || done) return;
            done = true;
            c.write(_m);
        };
        const std::vector<Byte> image = layout(content).bytes;
        // Catches a name in the table that layout() does not know. Such a case would otherwise
        // test an undamaged image.
        ASSERT_TRUE(done);
        // The whole text is compared, so the field must be refused for its own reason and not for
        // a later effect of the damage. For instance 40 houses are within the limit of 64 but need
        // 1600 bytes, more than the image has, and the reader must say so at the count, before it
        // reads a house.
        EXPECT_EQ(readError(image, c.story), std::string("Saved level: ") + c.reason + ".");
    }
}

TEST(SavedLevel, TheHeadAloneNamesALevelOfTheCatalogueOrNone) {
    struct Case {
        std::vector<Byte> head;
        bool ok;
        UInt index;
    };
    const Case cases[] = {
        {{}, false, 0},
        {{1, 0, 0}, false, 0},
        {{9, 0, 0, 0}, true, 9},
        {{10, 0, 0, 0}, false, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF}, false, 0},
        {{0, 0, 0, 0, 7}, true, 0},
    };
    for (const Case& c : cases) {
        // A value that no head in the table names. It must still be there after a refusal, which
        // shows that the function writes the index when it succeeds and leaves the caller's
        // variable alone otherwise.
        UInt index = 77;
        EXPECT_EQ(readSavedLevelIndex(c.head.data(), c.head.size(), LEVELS, index), c.ok);
        EXPECT_EQ(index, c.ok ? c.index : 77u);
    }
}

// A record that reads is still checked against the level it names and the
// player: each kind of misfit is refused with its reason.
TEST(SavedLevel, ARecordIsCheckedAgainstItsLevelAndPlayer) {
    Content full;
    full.full = true;
    sSavedLevel base = record(full);
    // The depot's caged good is the world's enemy's, as on the field.
    base.depot[44] = 0;
    // The product of kind 40 on the field is the caged enemy of this world. The image's good 44 in
    // the depot would be one of another world and would make the base record itself a misfit.
    base.depot[40] = 1;
    sSavedLevelBounds fits;
    fits.opened = true;
    for (Bool& has : fits.animals) has = true;
    fits.animals[PET_UNICORN] = false;
    fits.enemy = true;
    fits.places = 7;
    // The level's definitions, each with room to spare: its record puts the
    // two houses' kinds and the plot's on their places; the world's enemy
    // is the one caged.
    fits.placeKindsKnown = true;
    // A set of bits, one for each kind that may stand on the place: 1 << 3 | 1 << 7 allows the
    // kinds 3 and 7 on place 1. The record has kind 3 there, its plot of kind 5 on place 2 and its
    // house of kind 18 on place 6.
    fits.placeKinds[1] = 1u << 3 | 1u << 7;
    fits.placeKinds[2] = 1u << 5;
    fits.placeKinds[6] = 1u << 18;
    fits.cagedGood = 40;
    fits.depotRoom = 20;
    std::fill(std::begin(fits.depotSizes), std::end(fits.depotSizes), 1.0f);
    // A good takes room by its size, so the stock is a weighted sum. The base has 5 goods of size
    // 1 and one caged enemy of size 2, which is 7 of the 20; the cases near the limit count on
    // this 2.
    fits.depotSizes[40] = 2;
    fits.water = 10;
    fits.carTrip = 20;
    fits.airTrip = 20;
    fits.grass = 100;
    // The base must fit before anything is changed, otherwise the refusals below could come from
    // the base and not from the change.
    ASSERT_EQ(checkSavedLevel(base, fits), "");
    struct Case {
        const char* what;
        std::function<void(sSavedLevel&, sSavedLevelBounds&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"a level the player has not opened", [](sSavedLevel&, sSavedLevelBounds& b) { b.opened = false; },
         "the level 2 is not open to this player"},
        {"a unicorn in a world without one", [](sSavedLevel& r, sSavedLevelBounds&) { r.pets[PET_UNICORN] = 1; },
         "the field holds a Unicorn, an animal the level's world has none of"},
        {"a dog in a world without dogs", [](sSavedLevel&, sSavedLevelBounds& b) { b.animals[PET_DOG] = false; },
         "the field holds a Dog, an animal the level's world has none of"},
        {"a cat in a world without cats", [](sSavedLevel&, sSavedLevelBounds& b) { b.animals[PET_CAT] = false; },
         "the field holds a Cat, an animal the level's world has none of"},
        {"a house holding a unicorn", [](sSavedLevel& r, sSavedLevelBounds&) { r.houses[0].petB = PET_UNICORN; },
         "a house holds a Unicorn, an animal the level's world has none of"},
        {"rubble worked by a boar the world lacks",
         [](sSavedLevel&, sSavedLevelBounds& b) { b.animals[PET_BOAR_UP] = false; },
         "rubble is worked by a BoarUp, an animal the level's world has none of"},
        {"the car carrying a yak the world lacks",
         [](sSavedLevel&, sSavedLevelBounds& b) { b.animals[PET_YAK] = false; },
         "the car carries a Yak, an animal the level's world has none of"},
        {"an enemy in a world without one", [](sSavedLevel&, sSavedLevelBounds& b) { b.enemy = false; },
         "an enemy is on the field, and the level's world has none"},
        {"a house beyond the field's places", [](sSavedLevel&, sSavedLevelBounds& b) { b.places = 3; },
         "a house stands on place 6, beyond the level's 3"},
        {"a plot beyond the field's places",
         [](sSavedLevel& r, sSavedLevelBounds& b) {
             // The house on place 6 lies beyond two places as well. With the houses gone, the plot
             // on place 2 is the one thing left to refuse.
             r.houses.clear();
             b.places = 2;
         },
         "a plot lies on place 2, beyond the level's 2"},
        // What play of the level reaches, by its record and definitions.
        {"a quarry where the level puts a spinnery",
         [](sSavedLevel& r, sSavedLevelBounds&) { r.houses[0].kind = HOUSE_STONE_MINE; },
         "a house of the kind StoneMine stands on place 1, where the level has none"},
        {"a house on a place the level leaves empty",
         [](sSavedLevel& r, sSavedLevelBounds&) { r.houses[0].place = 4; },
         "a house of the kind Spinnery stands on place 4, where the level has none"},
        {"a plot of another kind",
         [](sSavedLevel& r, sSavedLevelBounds&) { r.plots[0].kind = 6; },
         "a plot for the kind Skin lies on place 2, where the level has none"},
        {"a caged enemy of another world on the field",
         [](sSavedLevel&, sSavedLevelBounds& b) { b.cagedGood = 38; },
         "a caged enemy of another world (good 40) is on the field"},
        {"a caged enemy of another world in the depot",
         [](sSavedLevel& r, sSavedLevelBounds&) { r.depot[41] = 1; },
         "the depot holds a caged enemy of another world (good 41)"},
        {"the stock that froze the game",
         [](sSavedLevel& r, sSavedLevelBounds&) { r.depot[0] = 2147483647; },
         "the depot's stock takes 2.14748e+09, above its room of 20 at its highest upgrade"},
        {"a stock just above the room",
         [](sSavedLevel& r, sSavedLevelBounds&) { r.depot[0] = 19; },
         "the depot's stock takes 21, above its room of 20 at its highest upgrade"},
        {"more water than the well holds", [](sSavedLevel&, sSavedLevelBounds& b) { b.water = 3; },
         "the well holds 3.5 water, above its capacity of 3"},
        {"a car trip longer than the slowest car's",
         [](sSavedLevel&, sSavedLevelBounds& b) { b.carTrip = 2; },
         "the car's trip has run 2.5 s, longer than its longest of 2 s"},
        {"an airplane trip longer than the slowest airplane's",
         [](sSavedLevel&, sSavedLevelBounds& b) { b.airTrip = 1; },
         "the airplane's trip has run 1.25 s, longer than its longest of 1 s"},
        {"a tuft above a tuft's grass", [](sSavedLevel&, sSavedLevelBounds& b) { b.grass = 0.5f; },
         "a tuft holds 0.8 grass, above a tuft's 0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies for each case, so that no change reaches the next one. A change may touch
        // the record, the bounds or both: lowering a bound under the base's value tests the same
        // comparison as raising the value.
        sSavedLevel r = base;
        sSavedLevelBounds b = fits;
        c.change(r, b);
        EXPECT_EQ(checkSavedLevel(r, b), c.reason);
    }
    // A stock that fills the room fits.
    sSavedLevel filled = base;
    // 18 goods of size 1 and the caged enemy of size 2 make exactly 20, so the room itself is
    // still allowed; the case with 19 above comes to 21 and is refused.
    filled.depot[0] = 18;
    EXPECT_EQ(checkSavedLevel(filled, fits), "");
    // What is not there needs nothing of the world.
    sSavedLevel empty = record();
    sSavedLevelBounds bare;
    bare.opened = true;
    EXPECT_EQ(checkSavedLevel(empty, bare), "");
}

// The writer's side of the bounds: whatever the game's record holds (a clock
// or a timer run past the longest time, counters below zero or past any
// level's, a house bought on a plot still falling onto its place), brought
// within the bounds it is written as a file the reader takes, the first
// building of each place kept.
TEST(SavedLevel, ARecordWithinTheBoundsReadsBack) {
    // A NaN compares false with both ends of a range, so clamping by comparison alone would let it
    // through; it needs its own handling to become a number the reader takes.
    const Float nan = std::numeric_limits<Float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(sSavedLevel&)> change;
    };
    const Case cases[] = {
        {"a clock past the longest time", [](sSavedLevel& r) { r.levelTime = 1048580.0f; }},
        {"timers past it", [](sSavedLevel& r) { r.timer = r.enemyTimer = 3e38f; }},
        {"a NaN timer", [=](sSavedLevel& r) { r.timer = nan; }},
        {"counters below zero and past any level's",
         [](sSavedLevel& r) {
             r.objectsLost = -1;
             r.grassMisses = 2147483647;
             r.goalCounters[3] = 5000000;
         }},
        {"money past any level's", [](sSavedLevel& r) { r.money = 4000000000u; }},
        {"water, overload and grass out of range",
         [](sSavedLevel& r) {
             // Just below zero, as rounding in a subtraction may leave it. The reader refuses any
             // value under 0, however small.
             r.water = -0.001f;
             r.houses[0].overload = -0.25f;
             r.grass[0].value = 1e30f;
         }},
        {"a good past the field's edge", [](sSavedLevel& r) { r.products[0].x = 800.5f; }},
        {"a house falling onto its plot's place", [](sSavedLevel& r) { r.plots[0].place = r.houses[0].place; }},
        {"two houses on one place", [](sSavedLevel& r) { r.houses[1].place = r.houses[0].place; }},
        {"animals past the field's total, each kind within its own cap",
         [](sSavedLevel& r) {
             // Each kind is at its own limit here, which alone is allowed. It is the sum over all
             // animals, dogs and cats that is too high, so the counts have to be brought down
             // together.
             for (Int& count : r.pets) count = sSavedLevel::MAX_ANIMALS;
             r.dogs[0] = r.cats[3] = sSavedLevel::MAX_ANIMALS;
         }},
    };
    for (bool story : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (story ? ", story" : ""));
            Content content;
            content.story = story;
            content.full = true;
            sSavedLevel r = record(content);
            c.change(r);
            // A copy and not a reference, taken after the change and before the limits:
            // limitToBounds() may drop houses from the list, and a reference into it could then be
            // invalid.
            const sSavedLevel::sHouse first = r.houses[0];
            r.limitToBounds();
            const std::vector<Byte> image = writeSavedLevel(r);
            EXPECT_EQ(readError(image, story), "(nothing thrown)");
            ASSERT_FALSE(r.houses.empty());
            // Where two buildings share a place, the first house has to survive: it is the plot or
            // the second house that goes. A house lost here would be missing from the player's
            // level after continuing.
            EXPECT_EQ(r.houses[0].place, first.place);
            EXPECT_EQ(r.houses[0].kind, first.kind);
        }
    // A record within the bounds stays as it was.
    Content content;
    content.full = true;
    sSavedLevel r = record(content);
    // The limits must not alter a record that already fits, or each save would change the level a
    // little. The bytes are compared with the hand-made image, so even a value that moved within
    // its range would show.
    r.limitToBounds();
    EXPECT_EQ(writeSavedLevel(r), layout(content).bytes);
}
