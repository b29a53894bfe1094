#include <gtest/gtest.h>

#include <map>

#include "Ui/Random.h"
#include "system/Random.h"

using namespace Engine;

namespace {

// A seed after which the next draw is r: the state must become r << 16, so
// the seed is (state - 2531011) / 214013 modulo 2^32 (214013 is odd, hence
// invertible).
UInt seedFor(Int r) {
    const UInt a = 214013u;
    UInt inv = a;
    for (int i = 0; i < 5; ++i) inv *= 2u - a * inv;
    return ((static_cast<UInt>(r) << 16) - 2531011u) * inv;
}

}  // namespace

TEST(RandomNumbers, SeedHelperHitsTheWantedDraw) {
    for (Int r : {0, 1, 38, 16384, 32767}) {
        randomSeed(seedFor(r));
        EXPECT_EQ(randomNext(), r);
    }
}

TEST(RandomNumbers, RunStartsWithTheFixedSequence) {
    randomSeed(1);
    EXPECT_EQ(randomInt(0, 2, 0), 0);  // r = 41
    EXPECT_EQ(randomInt(0, 2, 0), 1);  // r = 18467
    EXPECT_EQ(randomNext(), 6334);
    EXPECT_EQ(randomNext(), 26500);

    randomSeed(1);
    EXPECT_EQ(randomFloat(0.75f, 1.25f, 0), 0.7506256f);
    randomSeed(1);
    EXPECT_EQ(randomFloat(0.75f, 1.25f, 0), static_cast<Float>(0.75 + 0.5 * 41 / 32767.0));
}

TEST(RandomNumbers, IntFromDraw) {
    struct Case {
        Int a, b, r, expected;
    };
    const Case cases[] = {
        {0, 2, 0, 0},          {0, 2, 16383, 0},      {0, 2, 16384, 1},       {0, 2, 32767, 1},
        {-100, 100, 0, -100},  {-100, 100, 1, -99},   {-100, 100, 32767, 99}, {-100, 100, 16220, -1},
        {-100, 100, 16221, 0}, {-100, 100, 16547, 0}, {-100, 100, 16548, 1},  {7, 7, 12345, 7},
        {10, 0, 32767, 0},     {10, 0, 0, 10},
    };
    for (const auto& c : cases) {
        randomSeed(seedFor(c.r));
        EXPECT_EQ(randomInt(c.a, c.b, 0), c.expected) << c.a << ".." << c.b << " r=" << c.r;
    }
}

TEST(RandomNumbers, IntSpreadOverEveryDraw) {
    std::map<Int, int> hits;
    for (Int r = 0; r <= 32767; ++r) {
        randomSeed(seedFor(r));
        ++hits[randomInt(-100, 100, 0)];
    }
    EXPECT_EQ(hits[-100], 1);
    EXPECT_EQ(hits.count(100), 0u);
    EXPECT_EQ(hits[0], 327);
    EXPECT_EQ(hits[1], 164);
    EXPECT_EQ(hits[-1], 164);
    EXPECT_EQ(hits[99], 163);
    EXPECT_EQ(hits.begin()->first, -100);
    EXPECT_EQ(hits.rbegin()->first, 99);
}

TEST(RandomNumbers, FloatFromDraw) {
    struct Case {
        Float a, b;
        Int r;
        Float expected;
    };
    const Case cases[] = {
        {0.2f, 1.0f, 32767, 1.0f}, {0.2f, 1.0f, 0, 0.2f},         {3.5f, 3.5f, 9999, 3.5f},
        {1.0f, 0.0f, 32767, 0.0f}, {0.0f, 32767.0f, 123, 123.0f},
    };
    for (const auto& c : cases) {
        randomSeed(seedFor(c.r));
        EXPECT_EQ(randomFloat(c.a, c.b, 0), c.expected) << c.a << ".." << c.b << " r=" << c.r;
    }
}

TEST(RandomNumbers, SeedArgument) {
    // Zero or negative seeds leave the sequence alone.
    randomSeed(1);
    randomFloat(0, 1, 0);
    randomInt(0, 10, -5);
    randomFloat(0, 1, -2.5f);
    EXPECT_EQ(randomNext(), 26500);  // the fourth draw from seed 1

    // A seed between 0 and 1 reseeds with 0, whose first draw is 38.
    randomSeed(1);
    EXPECT_EQ(randomFloat(0, 32767, 0.5f), 38.0f);
    // A positive Int seed reseeds every time: always r = 41.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(randomInt(0, 2, 1), 0);
    EXPECT_EQ(randomNext(), 18467);
    // The integer part of a Float seed, cut toward zero.
    EXPECT_EQ(randomFloat(0, 32767, 1.9f), 41.0f);
}
