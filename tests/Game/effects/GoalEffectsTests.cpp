// The goal fanfare and the bonus sparks: when a goal effect tells the level,
// what it holds of its sound, and the wait, run-out and points of a bonus
// effect.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/effects/AimAchieveEffect.h"
#include "Game/effects/BonusEffect.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/PanelsWorld.h"
#include "Ui/Scavenger.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "support/Thrown.h"

using namespace Engine;
using qvtest::PanelsWorld;

namespace {

// The effects' particles come from the recording library.
class GoalEffectsTest : public ::testing::Test {
protected:
    void SetUp() override { setPyroLibrary(&library); }
    void TearDown() override { setPyroLibrary(nullptr); }

    // A level whose one goal (money 100) is met from the start, with the
    // given files.
    // The level's money goal is met from the start: the HUD greets it with a
    // fanfare of its own, which goes here so that only the effects the test
    // makes report the goal.
    static void markMoneyGoalSeen(cGame& _game) {
        for (cView* child : std::vector<cView*>(_game.getChildren().begin(), _game.getChildren().end()))
            if (dynamic_cast<cAimAchieveEffect*>(child)) discard(child, "GoalEffectsTests");
        cScavenger::freeAll();
    }

    std::unique_ptr<PanelsWorld> makeWorld(const std::map<std::string, std::string>& _files = {}) {
        std::map<std::string, std::string> files = {
            {"Game/Effects/Bonus.xml", "<B Visible='1' Enable='1' pyro_file='Effects/stars.pyro' LiveTime='1'/>"}};
        for (const auto& [path, bytes] : _files) files[path] = bytes;
        return std::make_unique<PanelsWorld>("Name='Meadow' StartMoney='210' GoldTime='100' SilverTime='160'",
                                             "<G Type='0' Val='100'/>", files);
    }
    static bool holds(const cView& _parent, const void* _child) {
        for (const cView* child : _parent.getChildren())
            if (child == _child) return true;
        return false;
    }

    platform::cNullParticleLibrary library{std::make_shared<platform::cParticleCallLog>()};
};

}  // namespace

// A goal's effect tells the level once its life has run out, and goes; the
// empty kind 57 never tells. Either way the sound was played and its
// reference is given back.
TEST_F(GoalEffectsTest, TheGoalIsReportedWhenTheFanfareEndsAndNeverForTheEmptyKind) {
    for (const eGoal goal : {GOAL_MONEY, cAimAchieveEffect::NO_GOAL}) {
        SCOPED_TRACE(goal);
        auto world = makeWorld();
        cGame game;
        markMoneyGoalSeen(game);
        markMoneyGoalSeen(game);
        world->shell.frames(60);
        cLevel* level = game.getLevel();
        auto* effect = new cAimAchieveEffect(&game, goal, Vector2(120, 80));
        EXPECT_EQ(effect->getGoal(), goal);
        EXPECT_FLOAT_EQ(effect->getPyroData().m_x, 120);
        EXPECT_TRUE(effect->isStarted());
        EXPECT_FLOAT_EQ(effect->getLiveTime(), 1);
        iResourcePtr sound = effect->getSound();
        ASSERT_NE(sound, nullptr);
        const Int held = sound->getCount();
        sound->addRef();  // the test's own, to read the count afterwards
        world->shell.frames(40);
        EXPECT_FALSE(effect->isReported());
        EXPECT_FALSE(level->isFinished());
        world->shell.frames(20);
        EXPECT_FALSE(holds(game, effect));
        EXPECT_EQ(level->isFinished(), goal != cAimAchieveEffect::NO_GOAL);
        EXPECT_EQ(cLevelFinishPanel::getInstance()->isVisible(), goal != cAimAchieveEffect::NO_GOAL);
        EXPECT_EQ(sound->getCount(), held);
        sound->release();
    }
}

// A parent that goes first takes the effect with it: no report, and the
// sound's reference is given back.
TEST_F(GoalEffectsTest, AParentDeletedFirstMeansNoReport) {
    auto world = makeWorld();
    cGame game;
    markMoneyGoalSeen(game);
    auto parent = std::make_unique<cView>(&game);
    parent->show();
    parent->enable();
    auto* effect = new cAimAchieveEffect(parent.get(), GOAL_MONEY, Vector2(0, 0));
    iResourcePtr sound = effect->getSound();
    sound->addRef();
    const Int held = sound->getCount();
    world->shell.frames(10);
    parent.reset();
    EXPECT_EQ(sound->getCount(), held - 1);
    sound->release();
    world->shell.frames(80);
    EXPECT_FALSE(game.getLevel()->isFinished());
}

// A fanfare file that gives the effect no end (no life time, or a pre-roll
// that uses it up) still reports, one frame after the start; an empty or
// missing FanfarSound is silent.
TEST_F(GoalEffectsTest, AFanfareWithoutEndStillReportsInTheNextFrame) {
    for (const std::string& file :
         {std::string("<E Visible='1' Enable='1' pyro_file='Effects/stars.pyro' LiveTime='0' FanfarSound=''/>"),
          std::string("<E Visible='1' Enable='1' pyro_file='Effects/stars.pyro' LiveTime='-2'/>"),
          std::string("<E Visible='1' Enable='1' pyro_file='Effects/stars.pyro' LiveTime='1' TimeOffset='3'/>")}) {
        SCOPED_TRACE(file);
        auto world = makeWorld({{"Game/Effects/AimAchieveEffect.xml", file}});
        cGame game;
        markMoneyGoalSeen(game);
        markMoneyGoalSeen(game);
        world->shell.frames(60);
        auto* effect = new cAimAchieveEffect(&game, GOAL_MONEY, Vector2(0, 0));
        EXPECT_EQ(effect->getSound(), nullptr);
        EXPECT_FALSE(game.getLevel()->isFinished());
        world->shell.frame();
        EXPECT_TRUE(game.getLevel()->isFinished());
        world->shell.frame();
        EXPECT_FALSE(holds(game, effect));
    }
}

TEST_F(GoalEffectsTest, AMissingEffectFileIsNamed) {
    auto world = makeWorld();
    cGame game;
    markMoneyGoalSeen(game);
    const std::string text = qvtest::thrownText(
        [&] { new cBonusEffect(&game, Vector2(0, 0), "Game/Effects/Missing.xml"); });
    EXPECT_NE(text.find("cBonusEffect::cBonusEffect"), std::string::npos) << text;
    clearErrorTrace();
}

// The bonus effect: it stands at its first point (or the origin), starts
// when PreDelay runs out (never when it is negative), and ends with its life
// or, with fewer than two points, after Delay.
TEST_F(GoalEffectsTest, BonusEffectsWaitStandAndRunOutByTheirRules) {
    const std::string pyro = "<B Visible='1' Enable='1' pyro_file='Effects/stars.pyro' LiveTime='1' ";
    std::string many = "<PtList>";
    for (int i = 0; i < 20; ++i) many += "<P position='" + std::to_string(i) + " " + std::to_string(2 * i) + "'/>";
    many += "</PtList>";
    struct sCase {
        const char* name;
        std::string file;
        Int points;
        Vector2 at;         // where it stands, origin (100, 50) included
        Float startsAfter;  // seconds; -1 never
        Float goneAfter;    // seconds; -1 still there after 3 s
    } cases[] = {
        {"one point, Delay before the life",
         pyro + "PreDelay='0.1' Delay='0.5'><PtList><P position='10 20'/></PtList></B>",
         1,
         {110, 70},
         0.1f,
         0.6f},
        {"one point, Delay 0",
         pyro + "PreDelay='0.1'><PtList><P position='10 20'/></PtList></B>",
         1,
         {110, 70},
         0.1f,
         0.1f},
        {"no PtList, never started", pyro + "PreDelay='-1' Delay='0.3'/>", 0, {100, 50}, -1, 0.3f},
        {"two points, never started",
         pyro + "PreDelay='-1' Delay='0.3'><PtList><P position='1 1'/><Q position='2 "
                "2'/></PtList></B>",
         2,
         {101, 51},
         -1,
         -1},
        {"over sixteen points, PreDelay 0", pyro + "Delay='0.2'>" + many + "</B>", 16, {100, 50}, 0, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = makeWorld({{"Game/Effects/Bonus.xml", c.file}});
        cGame game;
        markMoneyGoalSeen(game);
        markMoneyGoalSeen(game);
        auto* effect = new cBonusEffect(&game, Vector2(100, 50), "Game/Effects/Bonus.xml");
        EXPECT_EQ(effect->getPointCount(), c.points);
        if (c.points > 0) {
            EXPECT_EQ(effect->getPoint(0), c.at);
        }
        if (c.points == 16) {
            EXPECT_EQ(effect->getPoint(15), Vector2(115, 80));
        }
        EXPECT_FLOAT_EQ(effect->getPyroData().m_x, c.at.x);
        EXPECT_FLOAT_EQ(effect->getPyroData().m_y, c.at.y);
        EXPECT_FALSE(effect->isStarted());
        // Frames of 0.02 s; note when it started and when it went.
        Float started = -1, gone = -1;
        for (int frame = 1; frame <= 150 && gone < 0; ++frame) {
            world->shell.frame();
            const Float t = 0.02f * static_cast<Float>(frame);
            if (!holds(game, effect)) {
                gone = t;
                break;
            }
            if (started < 0 && effect->isStarted()) started = t;
        }
        if (c.startsAfter < 0) {
            EXPECT_LT(started, 0);
        } else if (c.goneAfter != c.startsAfter) {
            EXPECT_NEAR(started, std::max(c.startsAfter, 0.02f), 0.021f);
        }
        if (c.goneAfter < 0) {
            EXPECT_LT(gone, 0);
        } else {
            EXPECT_NEAR(gone, c.goneAfter, 0.041f);
        }
    }
}
