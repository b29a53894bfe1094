// The award counters and flags and the tip flags a profile keeps, and the
// tutorial hook that shows no tip yet.
#include <gtest/gtest.h>

#include "Common/Awards.h"
#include "Common/Tutorial/TutorialHook.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

struct CleanProps {
    CleanProps() { cProfile::clearProps(); }
    ~CleanProps() {
        cProfile::clearProps();
        awardsResetPending = false;
    }
};

TEST(ProgressValues, AwardCountersAreKeyedByTwoDigitsAndWrapAt32Bits) {
    CleanProps props;
    struct sCase {
        Int award;
        const char16_t* key;
    } keys[] = {{0, u"Award01"}, {8, u"Award09"}, {9, u"Award10"}, {21, u"Award22"}};
    for (const sCase& c : keys) EXPECT_EQ(makeAwardKey(c.award), WString(c.key));
    EXPECT_EQ(makeAwardShowKey(21), WString(u"awardShow21"));

    addAwardCounter(3, -1);
    EXPECT_EQ(cProfile::getULong(u"Award04"), 4294967295u);
    addAwardCounter(3, 2);
    EXPECT_EQ(cProfile::getULong(u"Award04"), 1u);
    setAwardCounter(3, 40);
    addAwardCounter(3, 2);
    EXPECT_EQ(cProfile::getULong(u"Award04"), 42u);
    // No mode prefix: both games share the awards.
    EXPECT_EQ(cProfile::props<PROP_ULONG>().count(u"s_Award04"), 0u);
}

TEST(ProgressValues, ResetClearsCountersWonAndShownFlags) {
    CleanProps props;
    setAwardCounter(5, 9);
    setAwardFlag(5, true);
    cProfile::setBool(u"awardShow5", true);
    resetAwards();
    EXPECT_TRUE(awardsResetPending);
    for (Int award = 0; award < AWARD_COUNT; ++award) {
        EXPECT_EQ(cProfile::getULong(makeAwardKey(award)), 0u);
        EXPECT_FALSE(cProfile::getBool(makeAwardKey(award)));
        EXPECT_FALSE(cProfile::getBool(makeAwardShowKey(award)));
    }
    EXPECT_EQ(cProfile::props<PROP_ULONG>().size(), 22u);
    EXPECT_EQ(cProfile::props<PROP_BOOL>().size(), 44u);
}

TEST(ProgressValues, ResetTipsClearsTheEightyFlagsAndTheCounters) {
    CleanProps props;
    setTipFlag(Tip_LevelGoals, true);
    cProfile::setUInt(u"TipDepotEmptyCount", 3);
    resetTips();
    EXPECT_EQ(cProfile::props<PROP_BOOL>().size(), 80u);
    EXPECT_FALSE(cProfile::getBool(u"Tip_LevelGoals"));
    EXPECT_EQ(cProfile::getUInt(u"TipDepotEmptyCount"), 0u);
    EXPECT_EQ(cProfile::props<PROP_UINT>().size(), 3u);
    EXPECT_EQ(WString(getTipName(0)), WString(u"Tip_Boar"));
    EXPECT_EQ(WString(getTipName(53)), WString(u"Tip_LevelGoals"));
    EXPECT_EQ(WString(getTipName(79)), WString(u"Tip_ProcedLine"));
    EXPECT_EQ(WString(getTipName(80)), WString(u""));
    EXPECT_EQ(WString(getTipName(-1)), WString(u""));
}

TEST(ProgressValues, TheHookShowsNothingAndCompleteRecordsTheTip) {
    CleanProps props;
    cTutorialHook hook(Tip_NotMoney);
    EXPECT_FALSE(hook.isPossible());
    EXPECT_FALSE(hook.tryShowBlockingTip(nullptr, nullptr));
    EXPECT_FALSE(hook.tryShowFlyingTip(nullptr, nullptr));
    hook.hideTip(true);
    EXPECT_TRUE(cProfile::props<PROP_BOOL>().empty());
    hook.complete();
    EXPECT_TRUE(cProfile::getBool(u"Tip_NotMoney"));
    cTutorialHook none;
    EXPECT_EQ(none.getTip(), TIP_NONE);
    none.complete();  // no tip: nothing recorded
    EXPECT_EQ(cProfile::props<PROP_BOOL>().size(), 1u);
}

}  // namespace
