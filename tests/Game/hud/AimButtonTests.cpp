// The goals button: number texts, the blocks it fills from the level's
// goals, the one-time fanfare of a goal first met, "LastDoneGoal", and goals
// past the four shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Game/effects/AimAchieveEffect.h"
#include "Game/hud/AimButton.h"
#include "Game/HudFixtures.h"
#include "Game/level/Level.h"
#include "Game/hud/StatusPanel.h"
#include "Ui/Picture.h"
#include "Ui/Text.h"

using namespace Engine;
using qvtest::HudWorld;

namespace {

// The goal fanfares under the panel, in the order they were made.
std::vector<eGoal> fanfareGoals(cView* _parent) {
    std::vector<eGoal> goals;
    for (cView* child : _parent->getChildren())
        if (auto* effect = dynamic_cast<cAimAchieveEffect*>(child)) goals.push_back(effect->getGoal());
    std::sort(goals.begin(), goals.end());
    return goals;
}

size_t fanfareCount(cView* _parent) { return fanfareGoals(_parent).size(); }

}  // namespace

TEST(AimButton, KiloStringAbbreviatesFromTenThousand) {
    struct sCase {
        UInt value;
        const char16_t* suffix;
        const char16_t* text;
    } cases[] = {{0, u"K", u"0"},
                 {9999, u"K", u"9999"},
                 {10000, u"K", u"10K"},
                 {12999, u"K",
                  u"12"
                  u"K"},
                 {15000, u" thousand", u"15 thousand"},
                 {4294967295u, u"k", u"4294967k"}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.value);
        WString out = u"old";
        toKiloString(out, c.value, c.suffix);
        EXPECT_EQ(out, c.text);
    }
}

TEST(AimButton, BlocksFollowTheGoalsInKindOrderAndEmptyOnesHide) {
    // Listed out of order: the blocks go by kind. Money 10000 needed.
    HudWorld world("<G Type='5' Val='15000'/><G Type='0' Val='10000'/>");
    cLevel level;
    cStatusPanel panel;
    cAimButton* button = panel.getAimButton();
    panel.changeMoney(9999);
    const Vector2 origin = button->getPosition() + button->getFirstAimOffset();
    struct sBlock {
        Int kind;
        bool shown;
        const char16_t* present;
        const char16_t* need;
    } blocks[] = {
        {GOAL_MONEY, true, u"9999", u"10K"}, {5, true, u"0", u"15000"}, {57, false, u"", u""}, {57, false, u"", u""}};
    for (Int i = 0; i < cAimButton::BLOCKS; ++i) {
        SCOPED_TRACE(i);
        const sAimBlock& block = button->getBlock(i);
        EXPECT_EQ(block.kind, blocks[i].kind);
        EXPECT_EQ(block.Icon->isOwnVisible(), blocks[i].shown);
        if (!blocks[i].shown) continue;
        const Vector2 at = origin + button->getAimStep() * static_cast<Float>(i);
        EXPECT_FLOAT_EQ(block.Icon->getPosition().x, at.x);
        EXPECT_FLOAT_EQ(block.Icon->getPosition().y, at.y);
        EXPECT_EQ(block.PresentText->getText(), blocks[i].present);
        EXPECT_EQ(block.NeedText->getText(), blocks[i].need);
        EXPECT_FALSE(block.Tick->isOwnVisible());
        EXPECT_TRUE(block.Div->isOwnVisible());
        // The inner views keep their layout offset from the icon.
        EXPECT_FLOAT_EQ(block.Tick->getPosition().x - block.Icon->getPosition().x, 20);
    }
    // At 10000 the money block shows its tick; the fanfare starts once.
    panel.changeMoney(10000);
    EXPECT_TRUE(button->getBlock(0).Tick->isOwnVisible());
    EXPECT_FALSE(button->getBlock(0).PresentText->isOwnVisible());
    EXPECT_TRUE(level.isGoalDoneFlag(GOAL_MONEY));
    EXPECT_EQ(fanfareGoals(&panel), std::vector<eGoal>{GOAL_MONEY});
    // Falling below again keeps the tick and starts nothing new.
    panel.changeMoney(10);
    EXPECT_TRUE(button->getBlock(0).Tick->isOwnVisible());
    EXPECT_EQ(fanfareCount(&panel), 1u);
}

TEST(AimButton, LastDoneGoalCountsBlocksMetInOrderFromTheFirst) {
    // Goods goals of kinds 1, 2 and 3 (counters of products 0, 1 and 2).
    struct sCase {
        std::vector<std::vector<Int>> rounds;  // blocks met together, round by round
        std::vector<Int> last;                 // "LastDoneGoal" after each round
    } cases[] = {
        {{{0}, {1}, {2}}, {0, 1, 2}},   {{{1}, {0}, {2}}, {-1, 0, -1}}, {{{2}, {0}, {1}}, {-1, 0, 1}},
        {{{0}, {2}, {1}}, {0, -1, -1}}, {{{0, 1}, {2}}, {1, 2}},
    };
    for (const sCase& c : cases) {
        HudWorld world("<G Type='1' Val='1'/><G Type='2' Val='1'/><G Type='3' Val='1'/>");
        cLevel level;
        cStatusPanel panel;
        std::vector<eGoal> expected;
        for (size_t round = 0; round < c.rounds.size(); ++round) {
            SCOPED_TRACE(round);
            for (Int block : c.rounds[round]) {
                level.goalCounter(static_cast<eProduct>(block)) = 1;
                expected.push_back(static_cast<eGoal>(block + 1));
            }
            panel.checkAim();
            EXPECT_EQ(cProfile::getInt(u"LastDoneGoal"), c.last[round]);
        }
        // One fanfare per goal.
        EXPECT_EQ(fanfareGoals(&panel).size(), expected.size());
    }
}

TEST(AimButton, TwoGoalsMetInOneCheckStartTwoFanfaresInBlockOrder) {
    HudWorld world("<G Type='2' Val='1'/><G Type='1' Val='1'/>");
    cLevel level;
    cStatusPanel panel;
    level.goalCounter(static_cast<eProduct>(1)) = 1;
    level.goalCounter(static_cast<eProduct>(0)) = 1;
    panel.checkAim();
    EXPECT_EQ(fanfareGoals(&panel), (std::vector<eGoal>{static_cast<eGoal>(1), static_cast<eGoal>(2)}));
    EXPECT_EQ(cProfile::getInt(u"LastDoneGoal"), 1);
}
