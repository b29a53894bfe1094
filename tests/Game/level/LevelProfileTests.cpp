// A new player's defaults: the whole key table, in both game modes.
#include <gtest/gtest.h>

#include "Game/level/Level.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

TEST(LevelProfile, ANewProfileHoldsTheWholeKeyTableInBothModes) {
    cProfile::clearProps();
    cLevel::onInitProfile();
    // Counts per type: each key with its story twin, the 13 effect flags
    // without; the tips (3 counters, 80 flags) and the awards (22 counters,
    // won and shown flags) are shared by both modes.
    EXPECT_EQ(cProfile::props<PROP_INT>().size(), 200u);
    EXPECT_EQ(cProfile::props<PROP_UINT>().size(), 52u + 3);
    EXPECT_EQ(cProfile::props<PROP_ULONG>().size(), 2u * (4 + 45 + 11 + 3) + 22);
    EXPECT_EQ(cProfile::props<PROP_BOOL>().size(), 4u + 13 + 80 + 2 * 22);
    for (const char16_t* name :
         {u"Tip_Boar", u"Tip_LevelGoals", u"Tip_ProcedLine", u"Award01", u"Award22", u"awardShow0", u"awardShow21"}) {
        ASSERT_EQ(cProfile::props<PROP_BOOL>().count(name), 1u) << WString(name).narrow();
        EXPECT_FALSE(cProfile::props<PROP_BOOL>().at(name));
    }
    for (const char16_t* name : {u"Award01", u"Award10", u"Award22"})
        EXPECT_EQ(cProfile::props<PROP_ULONG>().count(name), 1u) << WString(name).narrow();
    for (const char16_t* name : {u"TipDepotEmptyCount", u"TipWaterWellEmptyCount", u"TipFishWellEmptyCount"})
        EXPECT_EQ(cProfile::props<PROP_UINT>().count(name), 1u) << WString(name).narrow();

    for (const char16_t* prefix : {u"", u"s_"}) {
        const WString p = prefix;
        SCOPED_TRACE(p.narrow());
        struct sBool {
            const char16_t* name;
            bool value;
        } flags[] = {{u"EndlessAccesible", false}, {u"AskSkipTutorialLevels", true}};
        for (const sBool& f : flags) {
            ASSERT_EQ(cProfile::props<PROP_BOOL>().count(p + f.name), 1u) << WString(f.name).narrow();
            EXPECT_EQ(cProfile::props<PROP_BOOL>().at(p + f.name), f.value);
        }
        for (const char16_t* name : {u"Money", u"BankMoney", u"MoneyEndless", u"GoldMoney", u"Ore", u"CagedIneyGiant",
                                     u"Wheat", u"Boar", u"Heydrum", u"Cat", u"Dog", u"Enemy"})
            EXPECT_EQ(cProfile::props<PROP_ULONG>().count(p + name), 1u) << WString(name).narrow();
        for (const char16_t* name : {u"UpCage", u"UpMeltHouse", u"UpStoneMine"})
            EXPECT_EQ(cProfile::props<PROP_UINT>().count(p + name), 1u) << WString(name).narrow();
        for (const char16_t* name : {u"Level0", u"Level57", u"Level99"}) {
            ASSERT_EQ(cProfile::props<PROP_INT>().count(p + name), 1u) << WString(name).narrow();
            EXPECT_EQ(cProfile::props<PROP_INT>().at(p + name), -1);
        }
        EXPECT_EQ(cProfile::props<PROP_INT>().count(p + u"Level100"), 0u);
    }
    for (const char16_t* name : {u"EffectBuy0a", u"EffectBuy0g", u"EffectBuy0m"}) {
        ASSERT_EQ(cProfile::props<PROP_BOOL>().count(name), 1u);
        EXPECT_FALSE(cProfile::props<PROP_BOOL>().at(name));
    }
    EXPECT_EQ(cProfile::props<PROP_BOOL>().count(u"EffectBuy0n"), 0u);
    EXPECT_EQ(cLevel::criteriaToUpgrade(CRITERIA_FIRST), cUpgrade::UpMeltHouse);
    EXPECT_EQ(cLevel::criteriaToUpgrade(CRITERIA_LAST), cUpgrade::UpStoneMine);
    cProfile::clearProps();
}

}  // namespace
