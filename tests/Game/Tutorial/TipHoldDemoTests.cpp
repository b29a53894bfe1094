// A blocking tip at what walks on the field holds the level from the frame
// it starts to show, on the demo data: while it fades in, and as long as it
// stands, the level's clock stands still and no animal or intruder moves,
// even while a click of the player's is under way; once the tip is put away
// the level runs on.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/animals/Enemy.h"
#include "Game/animals/ProductionPet.h"
#include "Game/level/Game.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/panels/LevelStartPanel.h"
#include "Storage.h"
#include "Ui/TextButton.h"
#include "platform/input/FakeInput.h"
#include "support/EveryAwardWon.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

using qvtest::kWait;

// Where everything that walks on the field stands (the animals, the super
// animals among them, and the intruders), by its address.
std::map<const void*, Vector2> walkers() {
    std::map<const void*, Vector2> at;
    for (cProductionPet* pet : cRegistry<cProductionPet>::storage) at[pet] = pet->getPosition();
    for (cEnemy* enemy : cRegistry<cEnemy>::storage) at[enemy] = enemy->getPosition();
    return at;
}

// The walkers of _before that stand elsewhere now, named for the failure.
std::string moved(const std::map<const void*, Vector2>& _before) {
    std::ostringstream out;
    for (const auto& [who, now] : walkers()) {
        const auto was = _before.find(who);
        if (was != _before.end() && (was->second.x != now.x || was->second.y != now.y))
            out << " (" << was->second.x << ", " << was->second.y << ") -> (" << now.x << ", " << now.y << ")";
    }
    return out.str();
}

// The tips an animal brings as it lands.
std::vector<Int> landingTips() {
    std::vector<Int> tips;
    for (const sAnimalKind& animal : ANIMAL_TABLE) tips.push_back(animal.tip);
    return tips;
}

// The start panel's OK pressed once the panel shows all its goals, as a
// player answers it.
void answerStartPanel() {
    cLevelStartPanel* panel = cLevelStartPanel::getInstance();
    if (panel && panel->isVisible() && panel->isAllLinesShown() && panel->getOkButton()->isEnabled())
        cLevelStartPanel::onOkButton(panel->getOkButton());
}

// How the player meets the tip: watching, or with the left button held down
// from its first frame until well after it stands (a click under way keeps
// the tip from blocking until the button is up).
struct sCase {
    const char* name;
    bool buttonDown;
};

void PrintTo(const sCase& _case, std::ostream* _out) { *_out << _case.name; }

// Frost entered by a player who has not seen the landing tips, its start
// panel answered as a player does: its rams and its frost horse fall in as
// it starts and bring their tips. Each tip holds the level from its first
// frame until it is put away; then the level runs on.
class TipHoldDemo : public ::testing::TestWithParam<sCase> {};

TEST_P(TipHoldDemo, ALandingTipHoldsTheLevelFromItsFirstFrameUntilItIsPutAway) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(qvtest::startWithEveryAwardWon(game));
    Int frost = -1;
    const auto& records = cLevels::getInstance()->records;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].Name == WString(u"Frost")) frost = static_cast<Int>(i);
    ASSERT_GE(frost, 0) << "the demo data has no Frost";
    cGame* screen = game.enterLevel(frost, landingTips());
    ASSERT_NE(screen, nullptr);
    cTutorial& tutorial = *cTutorial::getInstance();
    cLevel* level = screen->getLevel();
    // The pointer over the sky, where a press reaches nothing.
    game.moveTo(700, 150);

    int tips = 0;
    for (int round = 0; round < 4; ++round) {
        const bool came = game.until(
            [&] {
                answerStartPanel();
                return tutorial.getActiveTip() && tutorial.getActiveTarget() == level &&
                       dynamic_cast<cBlockingTip*>(tutorial.getActiveTip());
            },
            kWait, "a landing tip");
        if (!came) break;
        ++tips;
        const eTip id = tutorial.getActiveTipId();
        SCOPED_TRACE(WString(getTipName(id)).narrow());
        const Float time = level->getLevelTime();
        const auto before = walkers();
        if (GetParam().buttonDown) game.input().mouseButton(0, true);
        // Through its fade-in and well past it: nothing moves, the clock
        // stands; then, the button up, the tip blocks the level and it
        // still stands.
        for (int frame = 0; frame < 200 && tutorial.getActiveTip(); ++frame) {
            if (frame == 150) game.input().mouseButton(0, false);
            ASSERT_TRUE(game.step());
            ASSERT_EQ(tutorial.getActiveTipId(), id);
            EXPECT_EQ(level->getLevelTime(), time) << "frame " << frame;
            const std::string walked = moved(before);
            EXPECT_TRUE(walked.empty()) << "frame " << frame << ":" << walked;
            if (!walked.empty() || level->getLevelTime() != time) break;
        }
        game.input().mouseButton(0, false);
        ASSERT_TRUE(game.step());
        EXPECT_EQ(tutorial.getBlockedView(), level);
        tutorial.hideTip(id, false);
        ASSERT_TRUE(game.until([&] { return !tutorial.getActiveTip(); }, 2, "the tip put away"));
    }
    EXPECT_GE(tips, 1) << "no landing tip came in Frost";
    // Put away, the tips leave the level running.
    const Float time = level->getLevelTime();
    ASSERT_TRUE(game.runFor(1));
    EXPECT_GT(level->getLevelTime(), time);
}

INSTANTIATE_TEST_SUITE_P(TipHoldDemo, TipHoldDemo,
                         ::testing::Values(sCase{"Watched", false}, sCase{"WithTheButtonDown", true}),
                         [](const ::testing::TestParamInfo<sCase>& _info) { return std::string(_info.param.name); });

}  // namespace
