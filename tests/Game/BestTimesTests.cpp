/*
 * Checks how the best-time store answers a lookup by level index: the global isStoryMode picks the
 * story or the normal list, and an index past its end gives an empty name and time 0.
 */
#include <gtest/gtest.h>

#include "Game/BestTimes.h"
#include "Ui/GameMode.h"

using namespace Engine;

namespace {

class BestTimesTest : public ::testing::Test {
protected:
    // The mode outlives the fixture, so it is put back even after a failed test.
    void TearDown() override { isStoryMode = false; }
    cBestTimes times;
};

TEST_F(BestTimesTest, WithNothingStoredEveryIndexIsEmpty) {
    for (Bool story : {false, true}) {
        isStoryMode = story;
        // The largest index would wrap to 0 if a bounds check added one to it.
        for (UInt index : {0u, 1u, 99u, 0xFFFFFFFFu}) {
            const cBestTimes::sResult r = times.getResult(index);
            EXPECT_TRUE(r.name.empty());
            EXPECT_EQ(r.time, 0u);
        }
    }
}

TEST_F(BestTimesTest, TheModeChoosesTheListAndTheEndOfTheListGivesNothing) {
    times.getStoryResults() = {{u"Ann", 100}, {u"Bob", 200}, {u"Cid", 300}};
    times.getNormalResults() = {{u"Dee", 50}, {u"Eve", 60}};
    // The lists differ in length on purpose: index 2 is Cid in the story list but already past the
    // end of the normal one.
    struct sCase {
        Bool story;
        UInt index;
        const char16_t* name;
        ULong time;
    } cases[] = {
        {true, 0, u"Ann", 100},  {true, 2, u"Cid", 300}, {true, 3, u"", 0},  {true, 1000, u"", 0},
        {false, 0, u"Dee", 50},  {false, 1, u"Eve", 60}, {false, 2, u"", 0}, {false, 0xFFFFFFFF, u"", 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.story) + " " + std::to_string(c.index));
        isStoryMode = c.story;
        const cBestTimes::sResult r = times.getResult(c.index);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.time, c.time);
    }
    // A copy: the store keeps its entries.
    isStoryMode = true;
    cBestTimes::sResult r = times.getResult(1);
    r.name = u"changed";
    EXPECT_EQ(times.getResult(1).name, u"Bob");
    EXPECT_EQ(cBestTimes::getInstance(), &times);
}

}  // namespace
