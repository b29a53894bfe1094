// A new player's defaults: the whole key table, in both game modes; the
// values of a player file that no game writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Game/level/GameProfiles.h"
#include "Game/level/Level.h"
#include "platform/messagebox/MessageBox.h"
#include "support/GameFolders.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::cGameProfiles;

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

// A player file whose level medal is none the game writes (Level0 =
// 2147483647 would count as a completed level) is refused as damaged: its
// last good copy is read instead and the player told; medals the game
// writes pass.
TEST(LevelProfile, AMedalNoGameWritesIsRefusedAsDamaged) {
    EXPECT_EQ(cLevel::checkProfileProperty(u"Int", u"Level0", u"2"), "");
    EXPECT_EQ(cLevel::checkProfileProperty(u"Int", u"s_Level12", u"-1"), "");
    EXPECT_EQ(cLevel::checkProfileProperty(u"ULong", u"LevelDone3", u"1"), "");
    EXPECT_NE(cLevel::checkProfileProperty(u"Int", u"Level0", u"3"), "");
    EXPECT_NE(cLevel::checkProfileProperty(u"UInt", u"Level0", u"1"), "");
    // The story map's world: one the catalogue has.
    EXPECT_EQ(cLevel::checkProfileProperty(u"UInt", u"s_CurrentRWorld", u"6"), "");
    EXPECT_EQ(cLevel::checkProfileProperty(u"UInt", u"CurrentRWorld", u"0"), "");
    EXPECT_NE(cLevel::checkProfileProperty(u"UInt", u"s_CurrentRWorld", u"7"), "");
    EXPECT_NE(cLevel::checkProfileProperty(u"Int", u"s_CurrentRWorld", u"1"), "");

    const std::string list =
        "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>";
    auto player = [](const char* _medal) {
        return std::string("<Props Name='Ann'><prop Name='Level0' Val='") + _medal +
               "' Type='Int'/><prop Name='GoldMoney' Val='5' Type='ULong'/></Props>";
    };
    qvtest::cGameFolders folders;
    folders.common("profiles/profiles.xml", list);
    folders.common("profiles/00000001.xml", player("2147483647"));
    folders.common("profiles/00000001.xml.last", player("1"));
    const cGameProfiles game;
    folders.start(true);
    {
        cProfile ann(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Level0"), 1);
    }
    ASSERT_EQ(game.told().size(), 1u);
    EXPECT_NE(game.told()[0].text.find("(a player's progress) was damaged; its last good copy was restored"),
              std::string::npos)
        << game.told()[0].text;
    EXPECT_NE(folders.readCommon("profiles/00000001.xml.broken").find("2147483647"), std::string::npos);
    folders.stop();
}

// Every value the game writes passes the game's own checks: a player made
// with the whole key table and the highest values its keys take (money and
// counters at their largest, every medal, the last story world) is saved and
// read back whole, without a word; so is the same file lacking a key added
// since the oldest form (its default stands); lacking a key of the oldest
// form, it is damaged.
TEST(LevelProfile, APlayerTheGameWroteReadsBackWithEveryCheck) {
    qvtest::cGameFolders folders;
    const cGameProfiles game;
    folders.start(true);
    const WString longest(cProfile::LONGEST_NAME, u'\u0416');
    {
        cProfile player(longest);
        for (auto& [name, value] : cProfile::props<PROP_ULONG>()) value = 4294967295u;
        for (auto& [name, value] : cProfile::props<PROP_UINT>()) value = 4294967295u;
        for (auto& [name, value] : cProfile::props<PROP_BOOL>()) value = true;
        for (Int n = 0; n < 4; ++n) cProfile::setInt(u"Level" + intToWString(n), n - 1);
        cProfile::setInt(u"LastDoneGoal", -1);
        cProfile::props<PROP_UINT>()[u"s_CurrentRWorld"] = cLevels::WORLDS - 1;
        cProfile::props<PROP_UINT>()[u"CurrentRWorld"] = 0;
        EXPECT_TRUE(player.save());
    }
    {
        cProfile player(longest);
        EXPECT_EQ(cProfile::getULong(u"GoldMoney"), 4294967295u);
        EXPECT_EQ(cProfile::getInt(u"Level3"), 2);
        EXPECT_EQ(cProfile::getUInt(u"s_CurrentRWorld"), UInt(cLevels::WORLDS - 1));
        // A change, so that the generation read becomes the last good copy.
        cProfile::setInt(u"LastDoneGoal", 0);
    }
    EXPECT_TRUE(game.told().empty()) << game.told().front().text;

    // The same file without a key: one added since the oldest form (a tip's
    // counter) keeps the new player's value, without a word; one of the
    // oldest form (the gold, the first medal) is in every player file any
    // build wrote, so the file is damaged: set aside, its last good copy
    // read, the player told.
    const std::string file = folders.readCommon("profiles/00000001.xml");
    const std::string last = folders.readCommon("profiles/00000001.xml.last");
    folders.stop();
    const std::u16string text(reinterpret_cast<const char16_t*>(file.data() + 2), (file.size() - 2) / 2);
    const struct {
        const char16_t* key;
        bool damaged;
    } cuts[] = {{u"TipDepotEmptyCount", false}, {u"GoldMoney", true}, {u"Level0", true}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(WString(c.key).narrow());
        resetPlayerNotices();
        const size_t toldBefore = game.told().size();
        const size_t at = text.find(u"<prop Name=\"" + std::u16string(c.key) + u"\"");
        ASSERT_NE(at, std::u16string::npos);
        std::u16string cut = text;
        cut.erase(at, text.find(u"/>", at) + 2 - at);
        folders.common("profiles/00000001.xml", qvtest::utf16le(cut, true));
        folders.common("profiles/00000001.xml.last", last);
        std::filesystem::remove(folders.commonPath() / "profiles/00000001.xml.broken");
        folders.start(true);
        {
            cProfile player(longest);
            EXPECT_EQ(cProfile::getULong(u"GoldMoney"), 4294967295u) << "the file's gold, or its last good copy's";
            EXPECT_EQ(cProfile::getInt(u"Level3"), 2) << "the rest of the file";
            EXPECT_EQ(cProfile::getUInt(u"TipDepotEmptyCount"), c.damaged ? 4294967295u : 0u);
        }
        folders.stop();
        EXPECT_EQ(folders.commonExists("profiles/00000001.xml.broken"), c.damaged);
        ASSERT_EQ(game.told().size() - toldBefore, c.damaged ? 1u : 0u);
        if (c.damaged) {
            EXPECT_NE(game.told().back().text.find("was damaged; its last good copy was restored"), std::string::npos)
                << game.told().back().text;
        }
    }
}

}  // namespace
