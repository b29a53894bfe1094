// Every level of the demo data, in both game modes, entered through the
// shared driver: the start panel shows, the level runs, and the level's
// world brings its own objects: its houses from the catalogue, its super
// animal among the start animals (the worlds that have one) and its enemy
// once the schedule drops it. Together the levels cover every world. The
// scripted player wins every level of both modes and plays the same game
// twice over.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/animals/Enemy.h"
#include "Game/level/Game.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/ScriptedPlayer.h"
#include "Game/buildings/Upgrade.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Profile.h"
#include "system/Random.h"

using namespace Engine;

namespace {

// The worlds the game tells apart, and those with a super animal.
constexpr Int kWorlds = 7;
constexpr Int kSuperWorlds = PET_HEYDRUM - PET_BULL + 1;
// Game time the scheduled enemy may take past its time to land.
constexpr Float kEnemySlack = 10;

bool hasPet(const cLevels::sLevel& _record, ePet _pet) {
    for (ePet pet : _record.StartPets)
        if (pet == _pet) return true;
    return false;
}

void enterEveryLevel(bool _story) {
    qvtest::GameDriver::sOptions options;
    options.frameSeconds = 0.05f;
    qvtest::GameDriver game(options);
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Wanda"));
    isStoryMode = _story;
    cLevels::getInstance()->loadXML();
    const std::vector<cLevels::sLevel> records = cLevels::getInstance()->records;
    std::set<Int> worlds;
    for (UInt index = 0; index < records.size(); ++index) {
        const cLevels::sLevel& record = records[index];
        SCOPED_TRACE(record.Name.narrow() + " (world " + std::to_string(record.World) + ")");
        worlds.insert(record.World);
        cGame* screen = game.enterLevel(static_cast<Int>(index));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(game.confirmStartPanel());
        cLevel& level = *screen->getLevel();
        EXPECT_EQ(cLevels::getInstance()->getCurrentWorld(), record.World);
        ASSERT_TRUE(game.until([&] { return !level.isFallingObjects(); }, 10, "the buildings landing"));

        // The catalogue's houses stand on their places.
        for (const cLevels::sHouse& house : record.Houses) {
            if (house.Upgrade < 1) continue;  // a plot, not a house
            const cProductionHouse* built = level.findProdHouse(static_cast<UInt>(house.PosIndex));
            ASSERT_NE(built, nullptr) << "no house on place " << house.PosIndex;
            EXPECT_EQ(built->getKind(), house.Type) << "place " << house.PosIndex;
        }
        // The world's super animal walks the field when the level brings it.
        if (record.World < kSuperWorlds) {
            const ePet super = static_cast<ePet>(PET_BULL + record.World);
            if (hasPet(record, super)) {
                EXPECT_FALSE(cProductionPet::kindPets[super].empty()) << "super animal";
            }
            for (Int other = PET_BULL; other <= PET_HEYDRUM; ++other) {
                if (other != super) {
                    EXPECT_TRUE(cProductionPet::kindPets[other].empty()) << "animal " << other;
                }
            }
        }
        // The first scheduled enemy falls, of the world's kind.
        if (!record.EnemyTimes.empty()) {
            const Float due = record.EnemyTimes.begin()->first + kEnemySlack;
            ASSERT_TRUE(game.until([] { return !cRegistry<cEnemy>::storage.empty(); }, due, "the enemy"));
            for (cEnemy* enemy : cRegistry<cEnemy>::storage)
                EXPECT_EQ(enemy->getEnemyKind(), static_cast<eEnemyKind>(record.World));
        } else {
            ASSERT_TRUE(game.runFor(3));
        }
        // Leaving would otherwise keep the level to resume on the next entry.
        level.setNoSave(true);
        ASSERT_TRUE(game.leaveLevel());
    }
    for (Int world = 0; world < kWorlds; ++world) EXPECT_TRUE(worlds.count(world)) << "no level in world " << world;
    isStoryMode = false;
}

TEST(WorldsDemo, EveryLevelOfTheNormalGameBringsItsWorld) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    enterEveryLevel(false);
}

TEST(WorldsDemo, EveryLevelOfTheStoryGameBringsItsWorld) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    enterEveryLevel(true);
}

// Game time the player may take for a level.
constexpr Float kPlayLimit = 600;

struct sWinCase {
    const char* level;
    bool story;
};

void PrintTo(const sWinCase& _case, std::ostream* _out) {
    *_out << _case.level << (_case.story ? " (story)" : " (normal)");
}

// Enters the named level of the mode's catalogue and plays it to the finish
// panel.
qvtest::sPlayResult playLevel(const sWinCase& _case) {
    // The generator as a fresh process starts it, whatever ran before.
    randomSeed(1);
    qvtest::GameDriver game;
    game.start();
    EXPECT_TRUE(game.nameFirstPlayer(u"Wanda"));
    isStoryMode = _case.story;
    cLevels::getInstance()->loadXML();
    const std::vector<cLevels::sLevel>& records = cLevels::getInstance()->records;
    Int index = -1;
    for (UInt i = 0; i < records.size(); ++i)
        if (records[i].Name.narrow() == _case.level) index = static_cast<Int>(i);
    qvtest::sPlayResult result;
    if (index < 0) {
        ADD_FAILURE() << "no level " << _case.level;
        return result;
    }
    const cLevels::sLevel record = records[static_cast<UInt>(index)];
    EXPECT_TRUE(qvtest::ScriptedPlayer::canPlay(record));
    cGame* screen = game.enterLevel(index);
    if (!screen || !game.confirmStartPanel()) {
        ADD_FAILURE() << "the level did not start";
        return result;
    }
    cLevel& level = *screen->getLevel();
    qvtest::ScriptedPlayer player(game, level, record);
    result = player.playToEnd(kPlayLimit);
    isStoryMode = false;
    return result;
}

class WorldsDemoWin : public ::testing::TestWithParam<sWinCase> {};

TEST_P(WorldsDemoWin, TheScriptedPlayerWinsTheLevel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const sWinCase& c = GetParam();
    const qvtest::sPlayResult result = playLevel(c);
    ASSERT_TRUE(result.won) << "after " << result.seconds << " s";
    EXPECT_GE(result.medal, 0);
    EXPECT_LE(result.medal, 2);
    ::testing::Test::RecordProperty("medal", result.medal);
    ::testing::Test::RecordProperty("levelSeconds", static_cast<int>(result.seconds));
    std::printf(
        "scripted player: %s, %s game, medal %d, %d s, %d airplane trip(s), %d car trip(s), %d house run(s), %d picks, "
        "%d animal(s) bought, %d enem%s caged, %d watering(s)\n",
        c.level, c.story ? "story" : "normal", result.medal, static_cast<int>(result.seconds), result.airplaneTrips,
        result.carTrips, result.houseRuns, result.picks, result.animalsBought, result.enemiesCaged,
        result.enemiesCaged == 1 ? "y" : "ies", result.waterings);
}

// Every level of both catalogues.
const sWinCase kWinCases[] = {
    {"Meadow", false}, {"Forge", false}, {"Harbour", false}, {"Orchard", false}, {"Frost", false},
    {"Hills", false},  {"Storm", false}, {"Ember", false},   {"Glacier", false}, {"Meadow", true},
    {"Forge", true},   {"Harbour", true}, {"Orchard", true}, {"Frost", true},    {"Hills", true},
    {"Storm", true},   {"Ember", true},  {"Glacier", true},
};

INSTANTIATE_TEST_SUITE_P(Levels, WorldsDemoWin, ::testing::ValuesIn(kWinCases),
                         [](const ::testing::TestParamInfo<sWinCase>& _info) {
                             return std::string(_info.param.level) + (_info.param.story ? "Story" : "Normal");
                         });

// A level added to a catalogue is played too: the table names every level
// of both modes, and the player knows how to reach each one's goals.
TEST(WorldsDemo, TheWinTableNamesEveryCatalogueLevel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Wanda"));
    for (const bool story : {false, true}) {
        isStoryMode = story;
        cLevels::getInstance()->loadXML();
        std::set<std::string> listed;
        for (const sWinCase& c : kWinCases)
            if (c.story == story) listed.insert(c.level);
        std::set<std::string> catalogue;
        for (const cLevels::sLevel& record : cLevels::getInstance()->records) {
            const std::string name = record.Name.narrow();
            catalogue.insert(name);
            EXPECT_TRUE(listed.count(name)) << name << (story ? " (story)" : " (normal)") << " is not played";
            EXPECT_TRUE(qvtest::ScriptedPlayer::canPlay(record)) << name << (story ? " (story)" : " (normal)");
        }
        for (const std::string& name : listed)
            EXPECT_TRUE(catalogue.count(name)) << name << (story ? " (story)" : " (normal)") << " is no level";
    }
    isStoryMode = false;
}

// Forge with one goal, swords, which only the Smith makes, and the Smith
// only a plot on the level: once the shop sold the Smith, the player builds
// it on its plot, feeds it the Melt's steel and wins.
TEST(WorldsDemo, TheScriptedPlayerBuildsTheHouseAGoalNeeds) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    std::ifstream in(qvtest::GameDriver::builtData() / "Levels.xml", std::ios::binary);
    std::string catalogue((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string goals = R"(<Goal Type="0" Val="500" EndlessStars="1"/>
        <Goal Type="4" Val="3" EndlessStars="2"/>)";
    const size_t at = catalogue.find(goals);
    ASSERT_NE(at, std::string::npos) << "Forge's goals changed";
    catalogue.replace(at, goals.size(), R"(<Goal Type="5" Val="2" EndlessStars="1"/>)");

    randomSeed(1);
    qvtest::GameDriver::sOptions options;
    options.files["Levels.xml"] = catalogue;
    qvtest::GameDriver game(options);
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Wanda"));
    cLevels::getInstance()->loadXML();
    const cLevels::sLevel record = cLevels::getInstance()->records[1];
    ASSERT_EQ(record.Name.narrow(), "Forge");
    EXPECT_FALSE(qvtest::ScriptedPlayer::canPlay(record)) << "the Smith is not for sale yet";
    cProfile::setUInt(cUpgrade::itemNames[cUpgrade::UpSmithHouse], 1);
    ASSERT_TRUE(qvtest::ScriptedPlayer::canPlay(record));

    cGame* screen = game.enterLevel(1);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.confirmStartPanel());
    cLevel& level = *screen->getLevel();
    ASSERT_EQ(level.findProdHouse(1), nullptr);
    qvtest::ScriptedPlayer player(game, level, record);
    const qvtest::sPlayResult result = player.playToEnd(kPlayLimit);
    ASSERT_TRUE(result.won) << "after " << result.seconds << " s";
    EXPECT_EQ(result.housesBuilt, 1);
    const cProductionHouse* smith = level.findProdHouse(1);
    ASSERT_NE(smith, nullptr);
    EXPECT_EQ(smith->getKind(), HOUSE_SMITH);
    std::printf("scripted player: Forge with a sword goal, medal %d, %d s, %d house run(s), %d picks\n", result.medal,
                static_cast<int>(result.seconds), result.houseRuns, result.picks);
}

// The fixed clock and the seeded generator make the same script play the
// same game: the same medal, time, trips and clicks. Forge has the player
// sell by car, water the grass and cage the enemy.
TEST(WorldsDemo, TheSameScriptPlaysTheSameGameTwice) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const sWinCase c{"Forge", false};
    const qvtest::sPlayResult first = playLevel(c);
    ASSERT_TRUE(first.won);
    const qvtest::sPlayResult second = playLevel(c);
    ASSERT_TRUE(second.won);
    EXPECT_EQ(second.medal, first.medal);
    EXPECT_FLOAT_EQ(second.seconds, first.seconds);
    EXPECT_EQ(second.airplaneTrips, first.airplaneTrips);
    EXPECT_EQ(second.houseRuns, first.houseRuns);
    EXPECT_EQ(second.picks, first.picks);
    EXPECT_EQ(second.carTrips, first.carTrips);
    EXPECT_EQ(second.animalsBought, first.animalsBought);
    EXPECT_EQ(second.enemiesCaged, first.enemiesCaged);
    EXPECT_EQ(second.waterings, first.waterings);
    EXPECT_EQ(second.missedPicks, first.missedPicks);
    EXPECT_GT(first.carTrips, 0);
    EXPECT_GT(first.enemiesCaged, 0);
}

// The levels the comparison plays: one of each mode where the player sells
// by car, waters and cages (three such campaigns take about as long as the
// test may run).
const sWinCase kCampaign[] = {{"Forge", false}, {"Forge", true}};

// One line per level of the campaign with every field of the result, the
// level time to the last bit.
std::vector<std::string> playCampaign() {
    std::vector<std::string> lines;
    for (const sWinCase& c : kCampaign) {
        const qvtest::sPlayResult r = playLevel(c);
        char line[320];
        std::snprintf(line, sizeof line,
                      "%s %s: won %d medal %d time %a airplane %d picks %d runs %d car %d bought %d caged %d "
                      "watered %d built %d missed %d",
                      c.level, c.story ? "story" : "normal", r.won ? 1 : 0, r.medal, static_cast<double>(r.seconds),
                      r.airplaneTrips, r.picks, r.houseRuns, r.carTrips, r.animalsBought, r.enemiesCaged, r.waterings,
                      r.housesBuilt, r.missedPicks);
        lines.emplace_back(line);
    }
    return lines;
}

void expectSameCampaign(const std::vector<std::string>& _got, const std::vector<std::string>& _want,
                        const char* _what) {
    ASSERT_EQ(_got.size(), _want.size()) << _what;
    for (size_t i = 0; i < _want.size(); ++i) EXPECT_EQ(_got[i], _want[i]) << _what;
}

// Run by the test below in a process of its own: the heap is laid out
// another way there (address randomisation, and blocks of a size drawn by the
// parent taken before the game starts), and the campaign goes to a file.
TEST(WorldsDemo, DISABLED_PlaysTheCampaignIntoAFile) {
    const char* path = std::getenv("QV_CAMPAIGN_FILE");
    ASSERT_NE(path, nullptr) << "run by TheCampaignPlaysAlikeInOneProcessAndInAnother";
    const char* shiftText = std::getenv("QV_HEAP_SHIFT");
    const size_t shift = shiftText ? std::strtoul(shiftText, nullptr, 10) : 0;
    std::vector<std::unique_ptr<char[]>> ballast;
    for (size_t i = 0; i < 64; ++i) ballast.emplace_back(new char[(shift * (i + 1)) % 8191 + 1]);
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : playCampaign()) out << line << '\n';
}

// Play follows the game's own actions, never the heap: the same script plays
// the same campaign twice in one process and once more in a process whose
// heap lies elsewhere, field by field.
TEST(WorldsDemo, TheCampaignPlaysAlikeInOneProcessAndInAnother) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const std::vector<std::string> first = playCampaign();
    for (const std::string& line : first) EXPECT_NE(line.find("won 1"), std::string::npos) << line;
    expectSameCampaign(playCampaign(), first, "second game in the same process");

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qv-campaign-" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(file);
    std::random_device entropy;
    const std::string shift = std::to_string(entropy() % 100000 + 1);
    std::vector<std::string> environment;
    // Not the parent's share of a sharded run: the child runs its one test.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("GTEST_TOTAL_SHARDS=", 0) != 0 && std::string(*e).rfind("GTEST_SHARD_INDEX=", 0) != 0)
            environment.emplace_back(*e);
    environment.push_back("QV_CAMPAIGN_FILE=" + file.string());
    environment.push_back("QV_HEAP_SHIFT=" + shift);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string all = "--gtest_also_run_disabled_tests";
    std::string filter = "--gtest_filter=WorldsDemo.DISABLED_PlaysTheCampaignIntoAFile";
    char* argv[] = {self.data(), all.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed (heap shift " << shift << ")";
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> other;
    for (std::string line; std::getline(in, line);) other.push_back(line);
    in.close();
    std::filesystem::remove(file);
    expectSameCampaign(other, first, ("another process, heap shift " + shift).c_str());
}

}  // namespace
