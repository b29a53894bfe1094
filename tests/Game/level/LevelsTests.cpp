// The level catalogue: the record checks and defaults, the prizes, the map
// arcs and the progress queries over the player's profile.
#include <gtest/gtest.h>

#include "Common/GameMode.h"
#include "Game/LevelFixtures.h"
#include "Game/level/Levels.h"
#include "shell/ShellSupport.h"
#include "support/Thrown.h"
#include "system/Profile.h"

using namespace Engine;
using qvtest::catalogueXml;
using qvtest::levelXml;
using qvtest::ShellInstallation;
using qvtest::thrownText;

namespace {

// An installation with one catalogue in both modes and a shop, loaded in
// the current mode. Documents stay cached, so every case gets its own.
struct Catalogue {
    explicit Catalogue(const std::string& _catalogue, const std::string& _shop = qvtest::shopXml(),
                       const std::string& _story = "") {
        shell.data("Levels.xml", _catalogue);
        shell.data("LevelsStory.xml", _story.empty() ? _catalogue : _story);
        shell.data("Shop/Shop.xml", _shop);
        shell.start();
        thrown = thrownText([&] { levels.loadXML(); });
    }
    ShellInstallation shell;
    cLevels levels;
    std::string thrown;
};

class LevelsTest : public ::testing::Test {
protected:
    void SetUp() override { cProfile::clearProps(); }
    void TearDown() override {
        isStoryMode = false;
        cProfile::clearProps();
    }
};

const std::string NOTHING = "(nothing thrown)";

// Each check refuses its record with its text; the trace names the loader,
// and the records before the bad one stay loaded.
TEST_F(LevelsTest, EachCheckRefusesTheRecordAndKeepsTheEarlierOnes) {
    struct sCase {
        std::string attributes, children;
        bool placed;
        const char* text;
    } cases[] = {
        {"", "<StartPets><P Type='13'/></StartPets>", true, "Invalid pet in level."},
        {"", "<Goals><G Type='57' Val='1'/></Goals>", true, "Invalid goal Type."},
        {"", "<Goals><G Val='1'/></Goals>", true, "Invalid goal Type."},
        {"", "<Goals><G Type='0' Val='0'/></Goals>", true, "Invalid goal Val."},
        {"", "<Houses><H PosIndex='7'/></Houses>", true, "Invalid PosIndex."},
        {"", "<Houses><H Upgrade='6'/></Houses>", true, "Invalid Upgrade."},
        {"", "<Houses><H Type='19'/></Houses>", true, "Invalid House Type."},
        {"", "<Houses><H Upgrade='2' MaxUp='1'/></Houses>", true, "Invalid max up."},
        {"", "<AccessProduct><P/></AccessProduct>", true, "Invalid product accesibility."},
        {"", "<AccessProduct><P Product='38'/></AccessProduct>", true, "Invalid product accesibility."},
        {"", "<Accessibility><A Value='0' CritID='1'/></Accessibility>", true, "Invalid criteria."},
        {"", "<Accessibility><A Value='1' CritID='19'/></Accessibility>", true, "Invalid criteria."},
        {"", "<EnemyTimes><E Time='5' Task='3'/></EnemyTimes>", true, "Invalid enemy task."},
        {"", "<TechAward><T Upgrade='1'/></TechAward>", true, "Invalid TechAward."},
        {"Index='1' RWorld='1'", "", false, "Invalid World."},
        {"World='0' Index='1' RWorld='1'", "", false, "Invalid World."},
        {"World='1' RWorld='1'", "", false, "Invalid Index."},
        {"World='1' Index='1'", "", false, "Invalid RWorld."},
        {"World='8' Index='1' RWorld='1'", "", false, "Invalid World."},
        {"World='1' Index='1' RWorld='8'", "", false, "Invalid RWorld."},
        {"Place='0'", "", true, "Invalid Place."},
        {"Place='4'", "", true, "Invalid Place."},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text + (" " + c.attributes + c.children));
        Catalogue cat(catalogueXml(levelXml("Name='First'") + levelXml(c.attributes, c.children, c.placed)));
        EXPECT_EQ(cat.thrown.rfind(std::string(c.text) + "\n", 0), 0u) << cat.thrown;
        EXPECT_NE(cat.thrown.find("\ncLevels::loadXML"), std::string::npos) << cat.thrown;
        ASSERT_EQ(cat.levels.records.size(), 2u);
        EXPECT_EQ(cat.levels.records[0].Name, u"First");
        EXPECT_EQ(cat.levels.records[0].catalogueIndex, 0);
    }
}

// What a record reads, and the defaults of what it leaves out.
TEST_F(LevelsTest, RecordsReadEveryAttributeAndKeepTheDefaults) {
    const std::string full = levelXml(
        "Name='Full' World='3' Index='7' RWorld='2' Place='3' GoldTime='100' SilverTime='150' Prize='11' "
        "SilverPrize='12' GoldPrize='13' EnemyKillingNum='3' StartMoney='500'",
        "<StartPets><P Type='2'/><P Type='4' Count='0'/><P Type='11' Count='3'/></StartPets>"
        "<Goals><G Type='0' Val='300' EndlessStars='2'/><G Type='56' Val='1'/></Goals>"
        "<Houses><H PosIndex='1' Type='3' Upgrade='2'/><H PosIndex='2' Upgrade='-1' MaxUp='-1'/>"
        "<H PosIndex='3' Upgrade='-3'/><H PosIndex='4' Upgrade='1' MaxUp='4'/></Houses>"
        "<AccessProduct><P Product='0'/><P Product='37'/></AccessProduct>"
        "<Accessibility><A Value='2' CritID='18'/></Accessibility>"
        "<TechAward><T Type='4' Upgrade='2'/><T Type='5'/></TechAward>"
        "<EnemyTimes><E Time='30' Task='1'/><E Time='10' Task='0'/><E Time='30' Task='2'/></EnemyTimes>",
        false);
    const std::string bare = levelXml("GoldTime='100'");
    const std::string none = levelXml();
    Catalogue cat(catalogueXml(full + bare + none));
    ASSERT_EQ(cat.thrown, NOTHING);
    const cLevels& levels = cat.levels;
    ASSERT_EQ(levels.records.size(), 3u);

    const cLevels::sLevel& f = levels.records[0];
    EXPECT_EQ(f.Name, u"Full");
    EXPECT_EQ(f.World, 2);
    EXPECT_EQ(f.Index, 7);
    EXPECT_EQ(f.RWorld, 1);
    EXPECT_EQ(f.Place, 3u);
    EXPECT_FLOAT_EQ(f.GoldTime, 100);
    EXPECT_FLOAT_EQ(f.SilverTime, 150);
    EXPECT_EQ(f.Prize, 11u);
    EXPECT_EQ(f.SilverPrize, 12u);
    EXPECT_EQ(f.GoldPrize, 13u);
    EXPECT_EQ(f.EnemyKillingNum, 3u);
    EXPECT_EQ(f.StartMoney, 500u);
    // Count missing adds one, 0 adds one, 3 adds three.
    EXPECT_EQ(f.StartPets, (std::list<ePet>{PET_RAM, PET_YAK, PET_CAT, PET_CAT, PET_CAT}));
    ASSERT_EQ(f.Goals.size(), 2u);
    EXPECT_EQ(f.Goals.front().Type, GOAL_MONEY);
    EXPECT_EQ(f.Goals.front().Val, 300u);
    EXPECT_EQ(f.Goals.front().EndlessStars, 2u);
    EXPECT_EQ(f.Goals.back().Type, GOAL_LAST_PET);
    ASSERT_EQ(f.Houses.size(), 4u);
    // MaxUp missing is the Upgrade; -1 with -1 passes; -3 passes the check.
    EXPECT_EQ(f.Houses[0].MaxUp, 2);
    EXPECT_EQ(f.Houses[0].Type, HOUSE_SPINNERY);
    EXPECT_EQ(f.Houses[1].Upgrade, -1);
    EXPECT_EQ(f.Houses[1].MaxUp, -1);
    EXPECT_EQ(f.Houses[2].Upgrade, -3);
    EXPECT_EQ(f.Houses[3].MaxUp, 4);
    EXPECT_TRUE(f.isFromMarketProductAccesible(PRODUCT_ORE));
    EXPECT_TRUE(f.isFromMarketProductAccesible(static_cast<eProduct>(37)));
    EXPECT_FALSE(f.isFromMarketProductAccesible(PRODUCT_WOOL));
    ASSERT_EQ(f.Accessibility.size(), 1u);
    EXPECT_EQ(f.Accessibility[0].CritID, CRITERIA_LAST);
    EXPECT_EQ(f.Accessibility[0].Value, 2u);
    ASSERT_EQ(f.TechAward.size(), 2u);
    EXPECT_EQ(f.TechAward[1].Type, 5);
    EXPECT_EQ(f.TechAward[1].Upgrade, 0);
    // Ordered by time; the later of two equal times wins.
    const std::map<Float, eEnemy> enemies = {{10.f, ENEMY_TASK_0}, {30.f, ENEMY_TASK_2}};
    EXPECT_EQ(f.EnemyTimes, enemies);

    // SilverTime from GoldTime, and with neither.
    EXPECT_FLOAT_EQ(levels.records[1].SilverTime, 160);
    EXPECT_FLOAT_EQ(levels.records[2].GoldTime, 300);
    EXPECT_FLOAT_EQ(levels.records[2].SilverTime, 360);
    EXPECT_EQ(levels.records[2].Place, 2u);
    EXPECT_EQ(levels.records[2].StartMoney, 160u);
    EXPECT_EQ(levels.records[2].EnemyKillingNum, 4294967295u);
    EXPECT_EQ(levels.records[2].catalogueIndex, 2);
    EXPECT_EQ(levels.EducationalLevelsNum, 1u);
    // The first record with goods to buy by airplane, counted from 1.
    EXPECT_EQ(levels.firstMarketLevel, 1u);
}

TEST_F(LevelsTest, TheModeChoosesTheFileAndALoadStartsAfresh) {
    Catalogue cat(catalogueXml(levelXml("Name='Normal'") + levelXml()), qvtest::shopXml(),
                  catalogueXml(levelXml("Name='Story'")));
    cLevels& levels = cat.levels;
    ASSERT_EQ(cat.thrown, NOTHING);
    EXPECT_EQ(levels.records.size(), 2u);
    // No record with goods to buy: the number of records.
    EXPECT_EQ(levels.firstMarketLevel, 2u);
    levels.currentLevel = 1;
    levels.comicsIndex = 3;
    isStoryMode = true;
    levels.loadXML();
    ASSERT_EQ(levels.records.size(), 1u);
    EXPECT_EQ(levels.records[0].Name, u"Story");
    EXPECT_EQ(levels.currentLevel, 0u);
    EXPECT_EQ(levels.comicsIndex, 0u);
}

// Prizes: a written Prize stands with its partners (zeros too); WoodCoef 0
// pays the bonuses; otherwise the shop prices of what the opened levels
// need are summed, scaled, truncated and topped with the bonus.
TEST_F(LevelsTest, PrizesComeFromTheFileTheBonusesOrTheOpenedLevelsNeeds) {
    const std::string scaled =
        "<C WoodCoef='1.3' SilverCoef='2' GoldCoef='2.5' WoodBonus='1' SilverBonus='2' GoldBonus='3'/>";
    struct sCase {
        const char* name;
        std::string levels, arcs, prizes;
        ULong prize, silver, gold;
    } cases[] = {
        {"written prize", levelXml("Prize='10'"), "", qvtest::PLAIN_PRIZES, 10, 0, 0},
        {"written prizes", levelXml("Prize='10' SilverPrize='20' GoldPrize='30'"), "", qvtest::PLAIN_PRIZES, 10, 20,
         30},
        {"bonuses", levelXml("SilverPrize='20' GoldPrize='30'"), "", qvtest::PLAIN_PRIZES, 50, 100, 150},
        // Level 1 needs item 7 at level 1 and item 10 at level 2; level 2
        // item 8 at level 1.
        {"scaled",
         levelXml() +
             levelXml("", "<Accessibility><A CritID='0' Value='1'/><A CritID='3' Value='2'/></Accessibility>") +
             levelXml("", "<Accessibility><A CritID='1' Value='1'/></Accessibility>"),
         "<A From='1' To='2'/><A From='1' To='3'/>", scaled, 0, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue cat(catalogueXml(c.levels, c.arcs, c.prizes));
        ASSERT_EQ(cat.thrown, NOTHING);
        const cLevels& levels = cat.levels;
        const cLevels::sLevel& l = levels.records[0];
        if (std::string(c.name) == "scaled") {
            const ULong sum = qvtest::shopPrice(7, 1) + qvtest::shopPrice(10, 2) + qvtest::shopPrice(8, 1);
            EXPECT_EQ(l.Prize, static_cast<ULong>(static_cast<Double>(sum) * 1.3f) + 1);
            EXPECT_EQ(l.SilverPrize, sum * 2 + 2);
            EXPECT_EQ(l.GoldPrize, sum * 5 / 2 + 3);
            // The levels that open nothing get the bonuses.
            EXPECT_EQ(levels.records[2].Prize, 1u);
            EXPECT_EQ(levels.records[2].GoldPrize, 3u);
            continue;
        }
        EXPECT_EQ(l.Prize, c.prize);
        EXPECT_EQ(l.SilverPrize, c.silver);
        EXPECT_EQ(l.GoldPrize, c.gold);
    }
}

// References the configurations or the shop do not cover are refused with
// a clear text.
TEST_F(LevelsTest, UncoveredReferencesAreRefused) {
    const std::string needsLevel5 = levelXml() +
                                    levelXml("", "<Accessibility><A CritID='0' Value='5'/></Accessibility>");
    const std::string scaled = "<C WoodCoef='1' SilverCoef='1' GoldCoef='1'/>";
    struct sCase {
        std::string catalogue, shop;
        const char* text;
    } cases[] = {
        {catalogueXml(levelXml(), "", ""), qvtest::shopXml(), "No prize configuration for level 0."},
        {catalogueXml(needsLevel5, "<A From='1' To='2'/>", scaled), qvtest::shopXml(26, 4),
         "No shop price for item 7 level 5."},
        {catalogueXml(needsLevel5, "<A From='1' To='2'/>", scaled), qvtest::shopXml(7, 5),
         "No shop price for item 7 level 5."},
        {catalogueXml(levelXml(), "<A From='1' To='2'/>"), qvtest::shopXml(), "Invalid Arc."},
        {catalogueXml(levelXml(), "<A From='0' To='1'/>"), qvtest::shopXml(), "Invalid Arc."},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        Catalogue cat(c.catalogue, c.shop);
        EXPECT_EQ(cat.thrown, std::string(c.text) + "\ncLevels::loadXML");
    }
}

// Progress over the profile: "Level" + index is completed at 0 or more; a
// missing entry is not completed and is not created.
TEST_F(LevelsTest, ProgressQueriesReadTheProfileOfTheMode) {
    // Level 3 (index 2) stands in region 2 and needs UpMeltHouse at 2.
    const std::string catalogue = catalogueXml(
        levelXml("Place='1'") + levelXml("Place='2'") +
            levelXml("World='1' Index='3' RWorld='2' Place='1'",
                     "<Accessibility><A CritID='0' Value='2'/></Accessibility>", false) +
            levelXml("Place='3'"),
        "<A From='1' To='2'/><A From='2' To='3'/><A From='3' To='4'/>");
    Catalogue cat(catalogue);
    ASSERT_EQ(cat.thrown, NOTHING);
    const cLevels& levels = cat.levels;
    ASSERT_EQ(levels.getArcFrom(0), -1);
    EXPECT_EQ(levels.getArcFrom(2), 1);

    for (Int w : {-1, 0, 1, 5}) EXPECT_TRUE(cLevels::isLevelAvailable(0, w)) << w;
    EXPECT_TRUE(cLevels::isLevelOpen(0, -1));
    EXPECT_FALSE(cLevels::isLevelAvailable(1, -1));
    std::vector<UInt> open = {99};
    levels.getOpenLevels(open, -1);
    EXPECT_EQ(open, (std::vector<UInt>{99, 0}));

    cProfile::setInt(u"Level0", 1);
    EXPECT_TRUE(cLevels::isLevelCompleted(0));
    EXPECT_TRUE(cLevels::isLevelAvailable(1, 0));
    EXPECT_FALSE(cLevels::isLevelAvailable(1, 1));
    EXPECT_TRUE(cLevels::isLevelOpen(1, 0));
    EXPECT_FALSE(cLevels::isLevelOpen(0, -1));
    open.clear();
    levels.getOpenLevels(open, 0);
    EXPECT_EQ(open, (std::vector<UInt>{1}));
    EXPECT_TRUE(cLevels::isWorldOpen(0));
    EXPECT_TRUE(cLevels::isWorldOpen(-1));
    EXPECT_FALSE(cLevels::isWorldOpen(1));
    EXPECT_TRUE(levels.isPlaceCompleted(1, 0));
    EXPECT_FALSE(levels.isPlaceCompleted(2, 0));
    EXPECT_TRUE(levels.isPlaceUncompleted(1));
    EXPECT_TRUE(levels.hasLevelOnPlace(1, 1));
    EXPECT_FALSE(levels.hasLevelOnPlace(2, 1));

    // The story game reads its own keys.
    isStoryMode = true;
    EXPECT_FALSE(cLevels::isLevelCompleted(0));
    cProfile::setInt(u"s_Level0", 0);
    EXPECT_TRUE(cLevels::isLevelCompleted(0));
    isStoryMode = false;

    // Region 2 opens once level 2 is completed; then its level is open.
    cProfile::setInt(u"Level1", 2);
    EXPECT_TRUE(cLevels::isWorldOpen(1));
    EXPECT_TRUE(cLevels::isLevelAvailable(2, 1));
    // With every level of region 1 completed and nothing open there, the
    // region is still open; region -1 has no completed test.
    cProfile::setInt(u"Level2", 0);
    EXPECT_TRUE(cLevels::isWorldOpen(1));
    EXPECT_FALSE(cLevels::isLevelOpen(2, -1));

    // Locked until the shop item reaches the asked level, per mode.
    EXPECT_TRUE(levels.isLocked(2));
    EXPECT_FALSE(levels.isLocked(0));
    cProfile::setUInt(u"UpMeltHouse", 2);
    EXPECT_FALSE(levels.isLocked(2));
    isStoryMode = true;
    EXPECT_TRUE(levels.isLocked(2));
    isStoryMode = false;

    // An index of 100 or more is not completed, and reading creates nothing.
    EXPECT_FALSE(cLevels::isLevelCompleted(100));
    EXPECT_FALSE(cLevels::isLevelCompleted(3));
    EXPECT_EQ(cProfile::props<PROP_INT>().count(u"Level100"), 0u);
    EXPECT_EQ(cProfile::props<PROP_INT>().count(u"Level3"), 0u);
    EXPECT_EQ(cProfile::props<PROP_UINT>().count(u"s_UpMeltHouse"), 0u);
}

// A level without an incoming arc: the text reaches the trace.
TEST_F(LevelsTest, ALevelWithoutAnArcIsReportedInTheTrace) {
    Catalogue cat(catalogueXml(levelXml() + levelXml()));
    ASSERT_EQ(cat.thrown, NOTHING);
    EXPECT_TRUE(cLevels::isLevelAvailable(0, -1));
    EXPECT_EQ(thrownText([] { cLevels::isLevelAvailable(1, -1); }), "No Arc to level 1\ncLevels::isLevelAvailable");
    EXPECT_EQ(thrownText([&] { cat.levels.getArcFrom(1); }), "No Arc to level 1");
}

TEST_F(LevelsTest, CurrentWorldAndPrizeConfiguration) {
    Catalogue cat(catalogueXml(levelXml() + levelXml("World='4' Index='2' RWorld='1'", "", false)));
    ASSERT_EQ(cat.thrown, NOTHING);
    cLevels& levels = cat.levels;
    levels.currentLevel = 1;
    EXPECT_EQ(levels.getCurrentWorld(), 3);
    levels.currentLevel = 2;
    EXPECT_EQ(thrownText([&] { levels.getCurrentWorld(); }), "Invalid level index.\ncLevels::getCurrentWorld");
    EXPECT_EQ(levels.getPrizeConfig(9).GoldBonus, 150);
    EXPECT_EQ(thrownText([&] { levels.getPrizeConfig(10); }), "No prize configuration for level 10.");
}

}  // namespace
