// The award counters and flags and the tip flags a profile keeps, and a
// tutorial hook while no tutorial manager exists.
#include <gtest/gtest.h>

#include "Common/GameMode.h"
#include "Game/Tutorial/TutorialHook.h"
#include "progression/AwardManager.h"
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
    using A = cAwardManager;
    struct sCase {
        A::eAwardType award;
        const char16_t* key;
    } keys[] = {
        {A::AWARD_01, u"Award01"}, {A::AWARD_09, u"Award09"}, {A::AWARD_10, u"Award10"}, {A::AWARD_22, u"Award22"}};
    for (const sCase& c : keys) EXPECT_EQ(getAwardKey(c.award), WString(c.key));
    EXPECT_EQ(makeAwardShowKey(A::AWARD_22), WString(u"awardShow21"));

    addAwardCounter(A::AWARD_04, 4294967295u);
    EXPECT_EQ(cProfile::getULong(u"Award04"), 4294967295u);
    addAwardCounter(A::AWARD_04, 2);
    EXPECT_EQ(cProfile::getULong(u"Award04"), 1u);
    setAwardCounter(A::AWARD_04, 40);
    addAwardCounter(A::AWARD_04, 2);
    EXPECT_EQ(cProfile::getULong(u"Award04"), 42u);
    // No mode prefix: both games share the awards.
    EXPECT_EQ(cProfile::props<PROP_ULONG>().count(u"s_Award04"), 0u);
}

TEST(ProgressValues, ResetClearsCountersAndWonFlagsAndTheShownFlagsFollow) {
    CleanProps props;
    setAwardCounter(cAwardManager::AWARD_06, 9);
    setAwardFlag(cAwardManager::AWARD_06, true);
    cProfile::setBool(u"awardShow5", true);
    resetAwards();
    EXPECT_TRUE(awardsResetPending);
    // The shown flags follow the won ones at the next award check.
    syncAwardShowFlags();
    for (Int i = 0; i < cAwardManager::AWARDS_COUNT; ++i) {
        const auto award = static_cast<cAwardManager::eAwardType>(i);
        EXPECT_EQ(cProfile::getULong(getAwardKey(award)), 0u);
        EXPECT_FALSE(cProfile::getBool(getAwardKey(award)));
        EXPECT_FALSE(cProfile::getBool(makeAwardShowKey(award)));
    }
    EXPECT_EQ(cProfile::props<PROP_ULONG>().size(), 22u);
    EXPECT_EQ(cProfile::props<PROP_BOOL>().size(), 44u);
}

// A negative value subtracts with the 32-bit wrap; the tag of the awards
// file has no leading zero.
TEST(ProgressValues, CountersSubtractAndWrapAndTagsNameTheAwardsElements) {
    CleanProps props;
    addAwardCounter(cAwardManager::AWARD_07, -1);
    EXPECT_EQ(cProfile::getULong(u"Award07"), 4294967295u);
    addAwardCounter(cAwardManager::AWARD_07, 3);
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_07), 2u);
    addAwardCounter(cAwardManager::AWARD_07);
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_07), 3u);
    const struct {
        Int n;
        const char* tag;
    } tags[] = {{1, "Award1"}, {9, "Award9"}, {10, "Award10"}, {22, "Award22"}};
    for (const auto& t : tags) EXPECT_EQ(makeAwardTag(t.n), String(t.tag));
    EXPECT_EQ(makeAwardShowKey(0), WString(u"awardShow0"));
    // Counter and won flag share the key in their own stores.
    setAwardFlag(cAwardManager::AWARD_07, true);
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_07), 3u);
    EXPECT_TRUE(isAwardWon(cAwardManager::AWARD_07));
}

// Without a manager the reset itself clears the shown flags and the reset
// stays pending for the manager.
TEST(ProgressValues, ResetWithoutAManagerClearsTheShownFlagsAndStaysPending) {
    CleanProps props;
    for (Int a : {0, 21}) {
        setAwardFlag(static_cast<cAwardManager::eAwardType>(a), true);
        cProfile::setBool(makeAwardShowKey(a), true);
    }
    resetAwards();
    EXPECT_TRUE(awardsResetPending);
    for (Int a : {0, 21}) {
        EXPECT_FALSE(isAwardShown(static_cast<cAwardManager::eAwardType>(a)));
        EXPECT_FALSE(isAwardWon(static_cast<cAwardManager::eAwardType>(a)));
    }
    // A sync without a manager copies nothing but ends the pending state.
    setAwardFlag(cAwardManager::AWARD_03, true);
    syncAwardShowFlags();
    EXPECT_FALSE(awardsResetPending);
    EXPECT_FALSE(isAwardShown(cAwardManager::AWARD_03));
}

// Each mode keeps its own world page.
TEST(ProgressValues, TheWorldPagesOfTheTwoModesAreIndependent) {
    CleanProps props;
    struct ModeReset {
        ~ModeReset() { isStoryMode = false; }
    } reset;
    EXPECT_EQ(getCurrentRWorld(), 0u);
    isStoryMode = true;
    setCurrentRWorld(3);
    EXPECT_EQ(getCurrentRWorld(), 3u);
    EXPECT_EQ(cProfile::getUInt(u"s_CurrentRWorld"), 3u);
    isStoryMode = false;
    EXPECT_EQ(getCurrentRWorld(), 0u);
    setCurrentRWorld(1);
    isStoryMode = true;
    EXPECT_EQ(getCurrentRWorld(), 3u);
    isStoryMode = false;
    EXPECT_EQ(cProfile::getUInt(u"CurrentRWorld"), 1u);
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
