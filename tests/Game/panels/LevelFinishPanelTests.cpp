// The level finish panel on a level screen of the test backends: the
// counting flows and their durations, the bank credited exactly once, OK
// during and after the chain, the best time and its award counter, the
// layout's optional parts, and the story game's house upgrades with the way
// out through the upgrade panel or the super project.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "progression/AwardManager.h"
#include "Game/level/BestTimes.h"
#include "Game/effects/BonusEffect.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/LevelFixtures.h"
#include "Game/PanelsWorld.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Upgrade.h"
#include "Game/panels/UpgradePanel.h"
#include "MainMenu/MainMenu.h"
#include "Common/GameMode.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "shell/ShellSupport.h"
#include "system/Profile.h"
#include "system/Serialize.h"
#include "system/Timer.h"

using namespace Engine;
using qvtest::ShellInstallation;
using S = cLevelFinishPanel;

namespace {

const char* const GAME_XML =
    "<Game><EnemyFallPositions><P position='400 300'/></EnemyFallPositions><FadeEffect Visible='1' Enable='1' Picture='Game/fade.png' position='400 300' size='800 600'/>"
    "<Music><w0 Mus=''/></Music>"
    "<w0><MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' "
    "CutBottomRight='700 550' CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' CutBottomRight='680 530' "
    "CutBottomLeft='120 530'/><StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame></w0></Game>";

const char* const SOUNDS =
    " LevelCompleteSound='s/complete.wav' MoneySound='s/money.wav' TimeSound='s/time.wav' MedalSound='s/medal.wav'"
    " BestTimeSound='s/best.wav'";

const char* const PRIZES =
    "<Prizes><P Picture='gold.png' Color='FFFFD700' Name='Gold'/><P Picture='silver.png' Color='FFC0C0C0' "
    "Name='Silver'/><P Picture='none.png' Color='FF808080' Name='None'/></Prizes>";

// The panel's layout: the timings, the given sounds and children.
std::string finishLayout(const std::string& _timings, const std::string& _sounds = SOUNDS,
                         const std::string& _prizes = PRIZES, bool _style = true, bool _proto = true) {
    const std::string value = " Visible='1' Enable='1'/>";
    return "<PanelLevelFinish " + _timings + _sounds + ">" + (_style ? "<Style/>" : "") +
           "<OkButton Visible='1' Enable='1' Picture='Common/button.png' size='160 48' position='400 390'/>"
           "<LevelNameText" +
           value + "<TimeTextValue" + value + "<MoneyTextValue" + value + "<BankmoneyTextValue" + value +
           "<BonusTextValue" + value + "<BestTimeTextValue" + value + "<BestNameTextValue" + value + "<PrizeText" +
           value + (_proto ? "<PrizeProto Visible='1' Enable='1' Picture='proto.png'/>" : "") + _prizes +
           "</PanelLevelFinish>";
}

const char* const TIMINGS = "StartDelayTime='0.5' JumpTime='0.5' FlowTime='5' BestTimeDelayTime='0.5'";

struct FinishWorld {
    explicit FinishWorld(const std::string& _layout = finishLayout(TIMINGS), const std::string& _children = "",
                         const std::string& _superProject = "<SuperProject><Nodes><N/></Nodes></SuperProject>",
                         const std::string& _moreLevels = "", const std::string& _arcs = "") {
        qvtest::writeCatalogues(
            shell, qvtest::catalogueXml(qvtest::levelXml("Name='Meadow' StartMoney='210' GoldTime='100' "
                                                         "SilverTime='160' Prize='7' SilverPrize='20' GoldPrize='30'",
                                                         _children) +
                                            _moreLevels,
                                        _arcs));
        shell.data("Game.xml", GAME_XML);
        shell.data("Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>");
        shell.data("Game/UI/PanelLevelStart.xml", qvtest::startPanelXml());
        shell.data("Game/UI/GameMenu.xml", qvtest::PANELS_MENU_XML);
        shell.data("Sounds/drop.wav", qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 330, 8000)));
        qvtest::writeLevelScreenLayouts(shell);
        shell.data("Game/UI/PanelLevelFinish.xml", _layout);
        shell.data("SuperProject/SuperProject.xml", _superProject);
        for (const char* sound : {"complete", "money", "time", "medal", "best"})
            shell.data(std::string("s/") + sound + ".wav", "RIFF");
        shell.start();
        cProfile::clearProps();
        levels.loadXML();
        times.emplace();
        accesibilityAfterLevel = 0;
        // The medal's and the best time's bonus effects are particle effects.
        setPyroLibrary(&particles);
    }
    ~FinishWorld() {
        setPyroLibrary(nullptr);
        times.reset();
        isStoryMode = false;
        accesibilityAfterLevel = 0;
        cProfile::clearProps();
    }

    // The level running after the start panel's OK.
    void startLevel() {
        shell.frames(40);
        // The first OK shows every goal line at once when they still fade
        // in; the next one starts the level.
        for (int press = 0; press < 2 && !cLevel::getInstance()->isStarted(); ++press) {
            cLevelStartPanel::onOkButton(cLevelStartPanel::getInstance()->getOkButton());
            shell.frames(1);
        }
        shell.frames(20);
    }
    // What the level's end leaves before the panel opens: the time stands,
    // the medal follows it, the level money and the bank are set.
    S& finish(Float _time, ULong _money, ULong _bank, bool _show = true) {
        cLevel* level = cLevel::getInstance();
        level->setFinished(true);
        level->setLevelTime(_time);
        level->updateLevelResult();
        cStatusPanel::getInstance()->changeMoney(_money);
        cProfile::setULong(modeKey(u"BankMoney"), _bank);
        S& panel = *S::getInstance();
        if (_show) panel.startShowing();
        return panel;
    }
    [[nodiscard]] Float dt() const { return iTimer::getInstance()->getDt(); }
    // Frames until the condition holds (at most _seconds of game time).
    bool until(const std::function<bool()>& _condition, Float _seconds = 20) {
        for (int i = 0; i < static_cast<int>(_seconds / dt()); ++i) {
            if (_condition()) return true;
            shell.frame();
        }
        return _condition();
    }

    ShellInstallation shell;
    cLevels levels;
    std::optional<cBestTimes> times;
    platform::cNullParticleLibrary particles{std::make_shared<platform::cParticleCallLog>()};
};

int bonusEffects(const S& _panel) {
    int count = 0;
    for (cView* child : _panel.getChildren())
        if (dynamic_cast<cBonusEffect*>(child)) ++count;
    return count;
}

// ---- The flows

struct sFlowCase {
    const char* name;
    ULong money;
    Float time;
    const char* flowTime;
    Float moneySeconds;
    Float timeSeconds;
};

// Money counts into the bank and the time runs down at 50 units a second,
// capped by FlowTime; an amount or a cap of 0 ends its flow on the first
// step with the same texts.
TEST(LevelFinishPanel, FlowsLastTheAmountAtFiftyASecondCappedByFlowTime) {
    const sFlowCase cases[] = {
        {"limited by the rate", 100, 90, "5", 2.0f, 1.8f}, {"limited by the cap", 1000, 90, "3", 3.0f, 1.8f},
        {"both capped", 1000, 400, "5", 5.0f, 5.0f},       {"a zero amount", 0, 90, "5", 0.0f, 1.8f},
        {"a cap of 0", 100, 90, "0", 0.0f, 0.0f},
    };
    for (const sFlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        FinishWorld world(finishLayout(std::string("StartDelayTime='0' JumpTime='0' BestTimeDelayTime='0' FlowTime='") +
                                       c.flowTime + "'"));
        cGame game;
        world.startLevel();
        const ULong bank = 1000;
        S& panel = world.finish(c.time, c.money, bank);
        const WString initialTime = formatTime(c.time);
        int frame = 0, counting = -1, moneyEnd = -1, timeChange = -1, timeEnd = -1;
        while (!panel.isFlowsDone() && frame < 2000) {
            world.shell.frame();
            ++frame;
            const WString money = panel.getMoneyTextValue()->getText();
            const WString time = panel.getTimeTextValue()->getText();
            if (counting < 0 && panel.getCounting() == 1) counting = frame;
            if (counting >= 0 && moneyEnd < 0 && money == u"0") moneyEnd = frame;
            if (moneyEnd >= 0 && timeChange < 0 && time != initialTime) timeChange = frame;
            if (timeChange >= 0 && timeEnd < 0 && time == u"00:00") timeEnd = frame;
            if (counting >= 0 && moneyEnd < 0) {
                // The money only moves: level money and bank add up to the
                // sum (both are cut to whole units).
                const LongLong sum = std::stoll(money.narrow()) +
                                     std::stoll(panel.getBankmoneyTextValue()->getText().narrow());
                EXPECT_GE(sum, static_cast<LongLong>(bank + c.money) - 1);
                EXPECT_LE(sum, static_cast<LongLong>(bank + c.money));
            }
        }
        ASSERT_TRUE(panel.isFlowsDone());
        ASSERT_GE(moneyEnd, 0);
        EXPECT_NEAR((moneyEnd - counting - 1) * world.dt(), c.moneySeconds, 0.03f);
        ASSERT_GE(timeEnd, 0);
        EXPECT_NEAR((timeEnd - timeChange + 1) * world.dt(), c.timeSeconds + (c.timeSeconds > 0 ? 0 : world.dt()),
                    0.03f);
        EXPECT_EQ(panel.getTimeTextValue()->getText(), u"00:00");
        EXPECT_EQ(panel.getBankmoneyTextValue()->getText(), String(std::to_string(bank + c.money)).widen());
        EXPECT_EQ(cProfile::getULong(u"BankMoney"), bank + c.money);
    }
}

struct sBankCase {
    const char* name;
    bool story;
    bool show;                            // false: the level is left unfinished
    Float okAt;                           // seconds after the panel opened; < 0 no OK
    Float destroyAt;                      // seconds; < 0 the screen stays
    std::function<bool(const S&)> state;  // the state OK or the end meets
};

// Timeline with the layout's 0.5 s pauses, 100 money in 2 s and 90 s of
// level time in 1.8 s: start delay 0-0.5, money 0.5-2.5, jump 2.5-3, time
// 3-4.8, best-time pause 4.8-5.3.
TEST(LevelFinishPanel, TheBankIsCreditedExactlyOnceWhicheverWayTheChainEnds) {
    const auto any = [](const S&) { return true; };
    const sBankCase cases[] = {
        {"the chain runs out", false, true, -1, -1, [](const S& p) { return p.isFlowsDone(); }},
        {"OK in the start delay", false, true, 0.25f, -1, [](const S& p) { return p.getCounting() == 0; }},
        {"OK in the money flow", false, true, 1.5f, -1,
         [](const S& p) { return p.getCounting() == 1 && !p.isMoneyCredited(); }},
        {"OK in the jump pause", false, true, 2.75f, -1,
         [](const S& p) { return p.isMoneyCredited() && p.getTimeTextValue()->getText() == u"01:30"; }},
        {"OK in the time flow", false, true, 3.9f, -1,
         [](const S& p) {
             const WString t = p.getTimeTextValue()->getText();
             return t != u"01:30" && t != u"00:00";
         }},
        {"OK in the best-time pause", false, true, 5.05f, -1,
         [](const S& p) { return p.getPrizeProto()->isOwnVisible() && !p.isFlowsDone(); }},
        {"OK in the story game", true, true, 1.5f, -1, any},
        {"the screen closed mid-chain", false, true, -1, 1.5f, any},
        {"the screen closed in the story game", true, true, -1, 2.75f, any},
        {"a level left unfinished", false, false, -1, 1.0f, any},
    };
    for (const sBankCase& c : cases) {
        SCOPED_TRACE(c.name);
        FinishWorld world;
        isStoryMode = c.story;
        auto game = std::make_unique<cGame>();
        world.startLevel();
        const WString key = modeKey(u"BankMoney");
        S& panel = world.finish(90, 100, 500, c.show);
        const Float until = c.okAt >= 0 ? c.okAt : c.destroyAt >= 0 ? c.destroyAt : 8.0f;
        world.shell.frames(static_cast<int>(std::lround(until / world.dt())));
        EXPECT_TRUE(c.state(panel));
        if (c.okAt >= 0) {
            S::onOkButton(panel.getOkButton());
            EXPECT_TRUE(panel.isFlowsDone());
            EXPECT_EQ(cProfile::getULong(key), 600u);
            world.shell.frames(400);
        }
        if (c.destroyAt >= 0) game.reset();
        EXPECT_EQ(cProfile::getULong(key), c.show ? 600u : 500u);
        if (game) {
            // The leaving OK and the screen's end credit nothing more.
            S::onOkButton(S::getInstance()->getOkButton());
            game.reset();
            EXPECT_EQ(cProfile::getULong(key), 600u);
        }
    }
}

// OK while the chain runs finishes it: the medal sounds, the new best time
// does not, the bonus effects start, the panel stays; the second OK leaves
// and stops every sound. A wait cancelled by OK leaves the next panel's wait
// whole.
TEST(LevelFinishPanel, OkFinishesTheChainThenLeavesAndTheNextWaitIsWhole) {
    FinishWorld world;
    cProfile player(u"Anne");
    {
        cGame game;
        world.startLevel();
        S& panel = world.finish(50, 100, 0);
        EXPECT_NE(panel.getChannel(S::SOUND_LEVEL_COMPLETE), nullptr);
        world.shell.frames(12);
        EXPECT_GT(panel.getWaitClock(), 0.2f);
        S::onOkButton(panel.getOkButton());
        EXPECT_TRUE(panel.isFlowsDone());
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.getChannel(S::SOUND_LEVEL_COMPLETE), nullptr);
        EXPECT_NE(panel.getChannel(S::SOUND_MEDAL), nullptr);
        EXPECT_EQ(panel.getChannel(S::SOUND_BEST_TIME), nullptr);
        EXPECT_EQ(panel.getChannel(S::SOUND_MONEY), nullptr);
        // Gold: the bonus and the gold burst, then the best time's.
        EXPECT_EQ(bonusEffects(panel), 3);
        EXPECT_EQ(panel.getPrizeText()->getText(), u"Gold");
        EXPECT_EQ(panel.getBonusTextValue()->getText(), u"30");
        EXPECT_EQ(panel.getBestTimeTextValue()->getText(), u"00:50");
        EXPECT_EQ(panel.getBestNameTextValue()->getText(), u"Anne");
        EXPECT_FALSE(game.isLoopFinished());
        world.shell.frames(5);
        EXPECT_EQ(cProfile::getULong(u"BankMoney"), 100u);

        S::onOkButton(panel.getOkButton());
        EXPECT_TRUE(game.isLoopFinished());
        EXPECT_EQ(game.getLoopResult(), 2);
        EXPECT_FALSE(panel.isVisible());
        EXPECT_EQ(panel.getChannel(S::SOUND_MEDAL), nullptr);
    }
    // The next level's panel waits its whole start delay.
    cGame game;
    world.startLevel();
    S& panel = world.finish(50, 100, 0);
    int frames = 0;
    while (panel.getCounting() == 0 && frames < 100) {
        world.shell.frame();
        ++frames;
    }
    EXPECT_NEAR(frames * world.dt(), 0.5f, 0.03f);
}

// ---- Best time

struct sBestCase {
    const char* name;
    bool story;
    ULong oldTime;  // 0: no record
    Float levelTime;
    bool recorded;
    ULong counter;
};

TEST(LevelFinishPanel, ANewBestTimeIsRecordedOnlyWhenItBeatsTheOldOne) {
    const sBestCase cases[] = {
        {"no old record", false, 0, 50.7f, true, 0},
        {"an equal time", false, 50, 50.7f, false, 0},
        {"a worse time", false, 40, 50, false, 0},
        {"a better time", false, 80, 50, true, 1},
        {"a better time in the story game", true, 80, 50, true, 1},
        {"longer than the panels show, no old record", false, 0, 60000.5f, false, 0},
    };
    for (const sBestCase& c : cases) {
        SCOPED_TRACE(c.name);
        FinishWorld world;
        isStoryMode = c.story;
        cProfile player(u"Anne");
        world.times->setResult(0, c.oldTime ? cBestTimes::sResult(u"Old", c.oldTime) : cBestTimes::sResult());
        cGame game;
        world.startLevel();
        S& panel = world.finish(c.levelTime, 10, 0);
        // From the panel's first frame: the record as it stands after the
        // level, a new one with the player's name.
        EXPECT_EQ(panel.getBestTimeTextValue()->isOwnVisible(), c.recorded || c.oldTime != 0);
        if (c.recorded || c.oldTime != 0) {
            EXPECT_EQ(panel.getBestTimeTextValue()->getText(),
                      c.recorded ? WString(u"00:50") : formatTime(static_cast<Float>(c.oldTime)));
            EXPECT_EQ(panel.getBestNameTextValue()->getText(), c.recorded ? WString(u"Anne") : WString(u"Old"));
        }
        EXPECT_EQ(panel.getChannel(S::SOUND_BEST_TIME), nullptr);
        ASSERT_TRUE(world.until([&] { return panel.isFlowsDone(); }));
        const cBestTimes::sResult now = world.times->getResult(0);
        EXPECT_EQ(now.name, c.recorded ? WString(u"Anne") : WString(c.oldTime ? u"Old" : u""));
        EXPECT_EQ(now.time, c.recorded ? 50u : c.oldTime);
        EXPECT_EQ(panel.getBestTimeTextValue()->isOwnVisible(), c.recorded || c.oldTime != 0);
        EXPECT_EQ(panel.getChannel(S::SOUND_BEST_TIME) != nullptr, c.recorded);
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_22), c.counter);
        EXPECT_EQ(cProfile::getULong(modeKey(u"LevelDone0")), c.counter);
        if (c.recorded) {
            EXPECT_FALSE(world.times->isChanged());
            const auto folder = world.shell.inst.commonPath();
            EXPECT_TRUE(std::filesystem::exists(folder / "BestTimes.xml") ||
                        std::filesystem::exists(folder / "besttimes.xml"));
        }
    }
}

// An entry without a name or without a time is no record: any time
// replaces it (even a longer one), is saved, and beats nothing for the
// award.
TEST(LevelFinishPanel, AnInvalidStoredEntryTakesAnyTime) {
    const cBestTimes::sResult invalid[] = {cBestTimes::sResult(u"Old", 0), cBestTimes::sResult(u"", 30)};
    for (const cBestTimes::sResult& old : invalid) {
        SCOPED_TRACE(old.time);
        FinishWorld world;
        cProfile player(u"Anne");
        world.times->setResult(0, old);
        cGame game;
        world.startLevel();
        S& panel = world.finish(50.9f, 10, 0);
        ASSERT_TRUE(world.until([&] { return panel.isFlowsDone(); }));
        const cBestTimes::sResult now = world.times->getResult(0);
        EXPECT_EQ(now.name, u"Anne");
        EXPECT_EQ(now.time, 50u);
        EXPECT_FALSE(world.times->isChanged());
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_22), 0u);
    }
}

// Beating the record of the same level again counts no further in that
// mode; the other mode counts once of its own.
TEST(LevelFinishPanel, BeatingTheSameLevelAgainCountsOncePerMode) {
    FinishWorld world;
    cProfile player(u"Anne");
    const struct {
        bool story;
        Float time;
        ULong counter;
    } runs[] = {{false, 50, 1}, {false, 40, 1}, {true, 45, 2}, {true, 30, 2}};
    for (bool story : {false, true}) {
        isStoryMode = story;
        world.times->setResult(0, {u"Old", 80});
    }
    for (const auto& run : runs) {
        isStoryMode = run.story;
        cGame game;
        world.startLevel();
        S& panel = world.finish(run.time, 10, 0);
        ASSERT_TRUE(world.until([&] { return panel.isFlowsDone(); }));
        EXPECT_EQ(world.times->getResult(0).time, static_cast<ULong>(run.time));
        EXPECT_EQ(getAwardCounter(cAwardManager::AWARD_22), run.counter);
    }
}

// ---- Layout

TEST(LevelFinishPanel, LayoutPrizeRowsAndRequiredElements) {
    struct sCase {
        const char* name;
        std::string layout;
        const char* thrown;  // the start of the error trace, or null
        const char* names[3];
        bool pictures[3];
    } cases[] = {
        {"five prize rows: the first three count",
         finishLayout(
             TIMINGS, SOUNDS,
             "<Prizes><P Name='A'/><P Name='B'/><P Name='C' Picture='c.png'/><P Name='D'/><P Name='E'/></Prizes>"),
         nullptr,
         {"A", "B", "C"},
         {false, false, true}},
        {"one prize row",
         finishLayout(TIMINGS, SOUNDS, "<Prizes><P Name='A' Picture='a.png' Color='FF102030'/></Prizes>"),
         nullptr,
         {"A", "", ""},
         {true, false, false}},
        {"no PrizeProto", finishLayout(TIMINGS, SOUNDS, PRIZES, true, false), "Can't find PizeProto tag", {}, {}},
        {"no Style", finishLayout(TIMINGS, SOUNDS, PRIZES, false, true), "Style", {}, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        FinishWorld world(c.layout);
        if (c.thrown) {
            std::string trace = "(nothing thrown)";
            try {
                S panel(nullptr);
            } catch (const String& e) {
                trace = e;
            }
            EXPECT_EQ(trace.rfind(String(c.thrown) + "\n", 0), 0u) << trace;
            EXPECT_NE(trace.find("cLevelFinishPanel::loadXML"), std::string::npos) << trace;
            EXPECT_EQ(S::getInstance(), nullptr);
            continue;
        }
        S panel(nullptr);
        EXPECT_FALSE(panel.isVisible());
        for (int row = 0; row < S::PRIZES_COUNT; ++row) {
            EXPECT_EQ(panel.getPrizeRow(row).name, String(c.names[row]).widen()) << row;
            EXPECT_EQ(panel.getPrizeRow(row).state.getPicture() != nullptr, c.pictures[row]) << row;
        }
    }
}

// A layout without sounds runs the whole chain and leaves silently.
TEST(LevelFinishPanel, ALayoutWithoutSoundsRunsSilently) {
    FinishWorld world(finishLayout(TIMINGS, ""));
    cGame game;
    world.startLevel();
    S& panel = world.finish(50, 100, 0);
    for (int i = 0; i < S::SOUNDS_COUNT; ++i) EXPECT_EQ(panel.getSound(static_cast<S::eSound>(i)), nullptr);
    ASSERT_TRUE(world.until([&] {
        for (int i = 0; i < S::SOUNDS_COUNT; ++i) EXPECT_EQ(panel.getChannel(static_cast<S::eSound>(i)), nullptr);
        return panel.isFlowsDone();
    }));
    S::onOkButton(panel.getOkButton());
    EXPECT_TRUE(game.isLoopFinished());
    EXPECT_EQ(cProfile::getULong(u"BankMoney"), 100u);
}

// ---- Story game

struct sStoryCase {
    const char* name;
    bool story;
    UInt stored[2];  // the stored levels of the two pairs' houses
    bool newUpgrades;
    UInt after[2];
    const char* nodes;  // the children of Nodes
    Int exit;
};

// The level grants houses 3 and 7 the levels 1 and 2. A raise opens the
// upgrade panel, whose pairs show in order, the previous one cleared; the
// last OK, like the finish panel's own, leads to the super project when the
// level's node has tags, else to the map.
TEST(LevelFinishPanel, StoryTechAwardsRaiseHouseLevelsAndChooseTheWayOut) {
    const sStoryCase cases[] = {
        {"above both", true, {0, 1}, true, {1, 2}, "<N ShowTags='4'/>", 5},
        {"above one, node with HideTags only", true, {1, 0}, true, {1, 2}, "<N HideTags='2'/>", 5},
        {"equal", true, {1, 2}, false, {1, 2}, "<N ShowTags='4'/>", 5},
        {"below", true, {4, 3}, false, {4, 3}, "<N/>", 2},
        {"no node for the level", true, {0, 0}, true, {1, 2}, "", 2},
        {"the normal game ignores them", false, {0, 0}, false, {0, 0}, "<N ShowTags='4'/>", 2},
    };
    const WString house3 = cUpgrade::itemNames[3 + 7];
    const WString house7 = cUpgrade::itemNames[7 + 7];
    for (const sStoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        FinishWorld world(finishLayout(TIMINGS),
                          "<TechAward><A Type='3' Upgrade='1'/><A Type='7' Upgrade='2'/></TechAward>",
                          std::string("<SuperProject><Nodes>") + c.nodes + "</Nodes></SuperProject>");
        isStoryMode = c.story;
        cGame game;
        world.startLevel();
        cProfile::setUInt(modeKey(house3), c.stored[0]);
        cProfile::setUInt(modeKey(house7), c.stored[1]);
        S& panel = world.finish(50, 10, 0);
        EXPECT_EQ(panel.hasNewUpgrades(), c.newUpgrades);
        EXPECT_EQ(cProfile::getUInt(modeKey(house3)), c.after[0]);
        EXPECT_EQ(cProfile::getUInt(modeKey(house7)), c.after[1]);
        S::onOkButton(panel.getOkButton());
        S::onOkButton(panel.getOkButton());
        EXPECT_FALSE(panel.isVisible());
        cUpgradePanel* upgrades = cUpgradePanel::getInstance();
        if (c.newUpgrades) {
            EXPECT_FALSE(game.isLoopFinished());
            EXPECT_TRUE(upgrades->isVisible());
            EXPECT_EQ(upgrades->getCurrentEntry(), 0u);
            EXPECT_EQ(upgrades->getContent()->getPictureName(), "g3u1.png");
            world.shell.frames(20);
            cUpgradePanel::onOkButton(upgrades->getOkButton());
            EXPECT_EQ(upgrades->getCurrentEntry(), 1u);
            EXPECT_EQ(upgrades->getContent()->getPictureName(), "g7u2.png");
            EXPECT_FALSE(game.isLoopFinished());
            cUpgradePanel::onOkButton(upgrades->getOkButton());
            EXPECT_FALSE(upgrades->isVisible());
        } else {
            EXPECT_FALSE(upgrades->isVisible());
        }
        EXPECT_TRUE(game.isLoopFinished());
        EXPECT_EQ(game.getLoopResult(), c.exit);
    }
}

// A pair without its layout shows an empty panel, is logged, and the level
// still ends; the earlier pair's picture does not stay.
TEST(UpgradePanel, APairWithoutItsLayoutShowsEmptyContentAndIsLogged) {
    FinishWorld world(finishLayout(TIMINGS),
                      "<TechAward><A Type='3' Upgrade='1'/><A Type='9' Upgrade='4'/></TechAward>",
                      "<SuperProject><Nodes><N ShowTags='1'/></Nodes></SuperProject>");
    isStoryMode = true;
    cGame game;
    world.startLevel();
    cUpgradePanel& panel = *cUpgradePanel::getInstance();
    panel.startShowing();
    panel.showUpgrade(0);
    EXPECT_EQ(panel.getContent()->getPictureName(), "g3u1.png");
    world.shell.frames(20);
    cUpgradePanel::onOkButton(panel.getOkButton());
    EXPECT_EQ(panel.getEntryType(), 9);
    EXPECT_EQ(panel.getContent()->getPictureName(), "");
    EXPECT_TRUE(panel.getContent()->getChildren().empty());
    EXPECT_NE(world.shell.inst.errorLog().find("Style/g9/u4"), std::string::npos) << world.shell.inst.errorLog();
    cUpgradePanel::onOkButton(panel.getOkButton());
    EXPECT_EQ(game.getLoopResult(), 5);
}

// In the story game a level whose successor lies on the next world page
// turns the map to that page; a level without an arc into it is no
// successor of anything.
TEST(LevelFinishPanel, ALevelOpeningTheNextWorldTurnsTheStoryMapsPage) {
    const std::string second = qvtest::levelXml("Name='Far' World='1' Index='2' RWorld='2'", "", false);
    const struct {
        const char* name;
        bool story;
        const char* arcs;
        UInt page;
    } cases[] = {
        {"the next level is on page 1", true, "<A From='1' To='2'/>", 1},
        {"no arc into the next level", true, "", 0},
        {"the normal game keeps its page", false, "<A From='1' To='2'/>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FinishWorld world(finishLayout(TIMINGS), "", "<SuperProject><Nodes><N/><N/></Nodes></SuperProject>", second,
                          c.arcs);
        isStoryMode = c.story;
        cGame game;
        world.startLevel();
        S& panel = world.finish(50, 10, 0);
        // The page turns with the win, before any OK: a game ended at the
        // panel finds the map there.
        EXPECT_EQ(getCurrentRWorld(), c.page);
        S::onOkButton(panel.getOkButton());
        S::onOkButton(panel.getOkButton());
        EXPECT_TRUE(game.isLoopFinished());
        EXPECT_EQ(game.getLoopResult(), 2);
        EXPECT_EQ(getCurrentRWorld(), c.page);
    }
}

// The endless mode opens after the level the main menu names, in either
// mode and whatever the medal; another level leaves it closed.
TEST(LevelFinishPanel, TheEndlessModeOpensAfterTheNamedLevel) {
    const struct {
        bool story;
        Float time;  // 50 gold, 120 silver, 500 none
        UInt after;
        bool open;
    } cases[] = {{false, 50, 1, true}, {true, 120, 1, true}, {false, 500, 1, true}, {true, 50, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + (c.story ? " story" : " normal"));
        FinishWorld world;
        isStoryMode = c.story;
        accesibilityAfterLevel = c.after;
        cGame game;
        world.startLevel();
        world.finish(c.time, 10, 0);
        EXPECT_EQ(cProfile::getBool(modeKey(u"EndlessAccesible")), c.open);
    }
}

}  // namespace
