// The level's end on a level screen of the test backends: the medal of the
// truncated time, the level result and the gold money in the profile, the
// award counters the play decides, the end running once, the quick-trip
// award, the results log and the story game's stars.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Common/GameMode.h"
#include "Game/effects/AimAchieveEffect.h"
#include "Game/level/BestTimes.h"
#include "Game/animals/Cat.h"
#include "Game/level/Game.h"
#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/LevelFixtures.h"
#include "Game/level/Levels.h"
#include "Game/PanelsWorld.h"
#include "Game/hud/StatusPanel.h"
#include "Ui/Scavenger.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "progression/AwardManager.h"
#include "progression/AwardsFixture.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "system/Log.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

// GoldTime 100, SilverTime 160; prizes 7 plain, 20 silver, 40 gold.
const char* const LEVEL =
    "Name='Meadow' StartMoney='210' GoldTime='100' SilverTime='160' Prize='7' "
    "SilverPrize='20' GoldPrize='40'";

// A one-level catalogue with the given goals, the level's views and a cat
// definition; _gameKeys go to the constants' game element.
struct EndWorld {
    explicit EndWorld(const std::string& _goals = "", const std::string& _gameKeys = "",
                      const std::string& _awards = "")
        : shell(_gameKeys) {
        qvtest::writeCatalogues(shell, qvtest::catalogueXml(qvtest::levelXml(
                                           LEVEL, _goals.empty() ? "" : "<Goals>" + _goals + "</Goals>")));
        const std::map<std::string, std::string> files = {
            {"Game.xml", qvtest::PANELS_GAME_XML},
            {"Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>"},
            {"Game/UI/PanelGameAim.xml", qvtest::aimPanelXml()},
            {"Game/UI/PanelLevelStart.xml", qvtest::startPanelXml()},
            {"Game/UI/GameMenu.xml", qvtest::PANELS_MENU_XML},
            {"Common/PanelYesNo.xml", qvtest::PANELS_YES_NO},
            {"Effects/stars.pyro", qvtest::PANELS_PYRO},
            {"Game/Effects/AimAchieveEffect.xml",
             "<E Visible='1' Enable='1' pyro_file='Effects/stars.pyro' LiveTime='1'/>"},
            {"Sounds/drop.wav", qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 330, 8000))},
            {"Game/Characters/w0/Cat.xml",
             "<Cat Visible='1' Enable='1' Picture='cat.png' size='40 40' Speed='40' DeferredFallStart='1' "
             "MaxVigilTime='7' ProbStupid='0' ProbSmart='1'><Gag Picture='gag.png'/></Cat>"},
        };
        qvtest::writeLevelScreenLayouts(shell);
        for (const auto& [path, bytes] : files) shell.data(path, bytes);
        if (!_awards.empty()) shell.data("Awards/Awards.xml", _awards);
        shell.start();
        cProfile::clearProps();
        levels.loadXML();
        setPyroLibrary(&particles);
    }
    ~EndWorld() {
        setPyroLibrary(nullptr);
        isStoryMode = false;
        cProfile::clearProps();
    }

    qvtest::ShellInstallation shell;
    cLevels levels;
    platform::cNullParticleLibrary particles{std::make_shared<platform::cParticleCallLog>()};
};

// Ends the level of a fresh screen at the given time; the screen stays for
// the caller to look at.
cLevel& finishAt(cGame& _game, Float _time) {
    cLevel& level = *_game.getLevel();
    level.setLevelTime(_time);
    level.preFinish();
    return level;
}

std::optional<Int> storedLevelKey() {
    const auto& map = cProfile::props<PROP_INT>();
    const auto it = map.find(modeKey(u"Level0"));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// The time is cut to whole seconds before the medal is taken.
TEST(LevelEnd, TheMedalComesFromTheTruncatedTime) {
    const struct {
        Float time;
        Float kept;
        Int medal;
    } cases[] = {
        {0.4f, 0, 0},     {61.9f, 61, 0},   {100.9f, 100, 0}, {101.0f, 101, 1},
        {160.7f, 160, 1}, {161.0f, 161, 2}, {500.5f, 500, 2},
    };
    EndWorld world;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        cGame game;
        const cLevel& level = finishAt(game, c.time);
        EXPECT_FLOAT_EQ(level.getLevelTime(), c.kept);
        EXPECT_EQ(level.getMedal(), c.medal);
        EXPECT_TRUE(level.isFinished());
        EXPECT_FALSE(level.isEnabled());
        EXPECT_TRUE(cLevelFinishPanel::getInstance()->isVisible());
    }
}

// Replays of one level in turn: the best medal stays in the key, the gold
// money grows every time by the prize of the new medal; a missing key is
// read without being created and counts as never completed.
TEST(LevelEnd, TheLevelKeyKeepsTheBestMedalAndGoldMoneyGrowsByEachPrize) {
    const struct {
        const char* name;
        Float time;
        Int keyAfter;
        ULong prize;
    } plays[] = {
        {"a first plain result is stored", 300, 2, 7}, {"silver replaces plain", 150, 1, 20},
        {"plain again keeps silver", 300, 1, 7},       {"an equal medal keeps it", 120, 1, 20},
        {"gold replaces silver", 90, 0, 40},           {"silver after gold keeps gold", 150, 0, 20},
    };
    for (const bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "normal");
        EndWorld world;
        isStoryMode = story;
        ASSERT_FALSE(storedLevelKey().has_value());
        ULong gold = 0;
        for (const auto& play : plays) {
            SCOPED_TRACE(play.name);
            cGame game;
            finishAt(game, play.time);
            gold += play.prize;
            ASSERT_TRUE(storedLevelKey().has_value());
            EXPECT_EQ(*storedLevelKey(), play.keyAfter);
            EXPECT_EQ(cProfile::getULong(modeKey(u"GoldMoney")), gold);
        }
        // Only the mode played holds the results.
        isStoryMode = !story;
        EXPECT_FALSE(storedLevelKey().has_value());
        EXPECT_EQ(cProfile::props<PROP_ULONG>().count(modeKey(u"GoldMoney")), 0u);
    }
}

// A key still at -1 (a new player's) is a first completion too.
TEST(LevelEnd, AKeyOfMinusOneIsAFirstCompletion) {
    EndWorld world;
    cProfile::setInt(u"Level0", -1);
    cGame game;
    finishAt(game, 300);
    EXPECT_EQ(cProfile::getInt(u"Level0"), 2);
}

// One row per rule of the award counters; every counter starts at 3.
TEST(LevelEnd, TheAwardCountersFollowThePlay) {
    using A = cAwardManager;
    const A::eAwardType watched[] = {A::AWARD_07, A::AWARD_10, A::AWARD_11, A::AWARD_12,
                                     A::AWARD_16, A::AWARD_17, A::AWARD_20};
    struct sCase {
        const char* name;
        std::function<void(cLevel&)> play;
        std::map<A::eAwardType, ULong> after;  // counters that end elsewhere than 3
    };
    // A quiet level: nothing upgraded, nothing lost, no grass missed.
    const std::map<A::eAwardType, ULong> quiet = {{A::AWARD_10, 4}, {A::AWARD_11, 4}, {A::AWARD_17, 4}};
    auto with = [&](const std::map<A::eAwardType, ULong>& _changes) {
        std::map<A::eAwardType, ULong> all = quiet;
        for (const auto& [award, value] : _changes) all[award] = value;
        return all;
    };
    const sCase cases[] = {
        {"a quiet level", [](cLevel&) {}, quiet},
        {"a building upgraded", [](cLevel& _l) { _l.setBuildingUpgradedFlag(true); }, with({{A::AWARD_17, 3}})},
        {"a cat and nothing picked by hand", [](cLevel& _l) { new cCat(&_l, -1); }, with({{A::AWARD_16, 4}})},
        {"a cat but a good picked by hand",
         [](cLevel& _l) {
             new cCat(&_l, -1);
             _l.setAwardFlag(cLevel::AWARD_FLAG_PICKED_BY_HAND, true);
         },
         quiet},
        {"trips without a break", [](cLevel& _l) { _l.setTripFlags(true, true); }, with({{A::AWARD_07, 4}})},
        {"trips with a break", [](cLevel& _l) { _l.setTripFlags(true, false); }, quiet},
        {"an object lost", [](cLevel& _l) { _l.addObjectLost(); }, with({{A::AWARD_10, 0}})},
        {"a grass miss", [](cLevel& _l) { _l.addGrassMiss(); }, with({{A::AWARD_11, 0}})},
        {"a giant landed and none caught", [](cLevel& _l) { _l.addGiantLanded(); }, with({{A::AWARD_12, 4}})},
        {"a giant landed and caught",
         [](cLevel& _l) {
             _l.addGiantLanded();
             _l.addGiantCaught();
         },
         quiet},
        {"wood and stone loads only",
         [](cLevel& _l) {
             _l.setWoodStoneLoadSent(1);
             _l.setOnlyWoodStoneLoads(1);
         },
         with({{A::AWARD_20, 4}})},
        {"a load of other goods too",
         [](cLevel& _l) {
             _l.setWoodStoneLoadSent(1);
             _l.setOnlyWoodStoneLoads(0);
         },
         quiet},
        // All loads wood-and-stone starts true: without a trip nothing counts.
        {"no car trip", [](cLevel& _l) { EXPECT_TRUE(_l.isOnlyWoodStoneLoads()); }, quiet},
    };
    EndWorld world;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const A::eAwardType award : watched) setAwardCounter(award, 3);
        cGame game;
        c.play(*game.getLevel());
        finishAt(game, 300);
        for (const A::eAwardType award : watched) {
            SCOPED_TRACE(static_cast<int>(award) + 1);
            const auto it = c.after.find(award);
            EXPECT_EQ(getAwardCounter(award), it == c.after.end() ? 3u : it->second);
        }
    }
}

// Goal effects that run out after the last goal was met end the level once:
// one prize, one set of counters, one showing of the panel.
TEST(LevelEnd, TheEndRunsOnce) {
    EndWorld world("<G Type='0' Val='100'/>");
    setAwardCounter(cAwardManager::AWARD_17, 0);
    cGame game;
    cLevel& level = *game.getLevel();
    // The money goal is met from the start: its fanfare ends it at some
    // point; these two run out together first.
    level.setLevelTime(150);
    new cAimAchieveEffect(&game, GOAL_MONEY, Vector2(100, 100));
    new cAimAchieveEffect(&game, GOAL_MONEY, Vector2(120, 100));
    world.shell.frames(120);
    ASSERT_TRUE(level.isFinished());
    EXPECT_EQ(cProfile::getULong(u"GoldMoney"), 20u);
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_17), 1u);
    cLevelFinishPanel& panel = *cLevelFinishPanel::getInstance();
    EXPECT_TRUE(panel.isVisible());

    // The panel's chain runs to its end; a late goal report neither
    // restarts it nor pays again.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 1000 && !panel.isFlowsDone(); ++i) world.shell.frame();
        return panel.isFlowsDone();
    }());
    const ULong bank = cProfile::getULong(u"BankMoney");
    level.onGoalComplete(GOAL_MONEY);
    level.preFinish();
    world.shell.frames(200);
    EXPECT_TRUE(panel.isFlowsDone());
    EXPECT_EQ(cProfile::getULong(u"BankMoney"), bank);
    EXPECT_EQ(cProfile::getULong(u"GoldMoney"), 20u);
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_17), 1u);
}

// All goals complete: true without goals; false at the first goal not done.
TEST(LevelEnd, AllGoalsCompleteStopsAtTheFirstOpenGoal) {
    {
        EndWorld world;
        cGame game;
        EXPECT_TRUE(game.getLevel()->isAllGoalsComplete());
    }
    {
        EndWorld world("<G Type='0' Val='100'/><G Type='2' Val='1'/>");
        cGame game;
        cLevel& level = *game.getLevel();
        EXPECT_FALSE(level.isAllGoalsComplete());
        level.onGoalComplete(GOAL_MONEY);
        EXPECT_FALSE(level.isFinished());
        level.goalCounter(PRODUCT_WOOL) = 1;
        EXPECT_TRUE(level.isAllGoalsComplete());
        level.onGoalComplete(static_cast<eGoal>(2));
        EXPECT_TRUE(level.isFinished());
    }
}

// The first trip end never counts (the timer starts high); two trip ends
// 5 s apart with an interval of 10 count once, at the second.
TEST(LevelEnd, AQuickSecondTripCountsOnce) {
    qvtest::AwardsLayout layout;
    layout.goals[7] = "10";
    EndWorld world("", "", layout.text());
    cAwardManager manager(nullptr);
    ASSERT_FLOAT_EQ(manager.AwardData[cAwardManager::AWARD_08], 10);
    cGame game;
    cLevel& level = *game.getLevel();
    level.checkTripAward();
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_08), 0u);
    level.tripAwardTimer() += 5;
    level.checkTripAward();
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_08), 1u);
    level.tripAwardTimer() += 10;
    level.checkTripAward();
    EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_08), 1u);
    EXPECT_FLOAT_EQ(level.tripAwardTimer(), 0);
}

// "LevelResults": the level, its time against the medal times, and one line
// per building; written only with game/LogLevels on.
TEST(LevelEnd, TheResultsLogFollowsLogLevels) {
    const struct {
        const char* keys;
        bool written;
    } cases[] = {{"LogLevels='1'", true}, {"LogLevels='0'", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        EndWorld world("", c.keys);
        iLogManager::getInstance()->closeAll();
        const auto* log = dynamic_cast<cLog*>(iLogManager::getInstance()->getLog(String("LevelResults")));
        ASSERT_NE(log, nullptr);
        const std::filesystem::path path(std::string(log->getPath().c_str()));
        const auto before = std::filesystem::file_size(path);
        {
            cGame game;
            cLevel& level = finishAt(game, 61.9f);
            std::string expected = "level 1:\ntime: 61(silver time - 160, gold time - 100)\n";
            std::map<std::string, int> lines;
            for (const cHouse* house : cRegistry<cHouse>::storage)
                ++lines[cUpgrade::itemNames[house->getItem()].narrow() + "-" + std::to_string(house->getUpgrade())];
            EXPECT_EQ(lines.size(), 4u);  // depot, well, car, airplane
            const String text = level.makeLevelResultsText();
            ASSERT_EQ(text.rfind(expected, 0), 0u) << text;
            std::map<std::string, int> logged;
            std::string rest = text.substr(expected.size());
            for (size_t end = rest.find('\n'); end != std::string::npos; end = rest.find('\n')) {
                ++logged[rest.substr(0, end)];
                rest.erase(0, end + 1);
            }
            EXPECT_EQ(logged, lines);
            const auto well = logged.lower_bound("UpWell-");
            EXPECT_TRUE(well != logged.end() && well->first.rfind("UpWell-", 0) == 0) << text;
        }
        iLogManager::getInstance()->closeAll();
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string added = file.substr(before);
        EXPECT_EQ(added.find("level 1:") != std::string::npos, c.written) << added;
        EXPECT_EQ(added.find("time: 61(silver time - 160, gold time - 100)") != std::string::npos, c.written);
    }
}

// The story game's stars reach the level, and the profile of the mode.
TEST(LevelEnd, EndlessStarsGoToTheLevelAndTheProfile) {
    EndWorld world;
    isStoryMode = true;
    cGame game;
    game.getLevel()->setEndlessStars(5);
    EXPECT_EQ(game.getLevel()->getStars(), 5);
    EXPECT_EQ(cProfile::getULong(u"s_Stars"), 5u);
    EXPECT_EQ(cProfile::props<PROP_ULONG>().count(u"Stars"), 0u);
}
