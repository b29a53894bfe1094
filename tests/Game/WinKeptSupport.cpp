/*
 * Takes a running level through its end in three steps: goal counters are set so that one good is
 * lacking, a press on a lying good supplies it, and frames then run while award screens are
 * clicked away. The first two steps must agree on which goal is last, so both take it from the
 * same sorted copy of the level's goals. Each step reports failure through its assertion result
 * and leaves it to the caller to stop.
 */
#include "Game/WinKeptSupport.h"

#include <algorithm>
#include <vector>

#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "platform/input/FakeInput.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Ui/View.h"
#include "progression/Award.h"
#include "progression/AwardManager.h"
#include "progression/AwardPanel.h"
#include "progression/Awards.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace qvtest {

namespace {

// The level's goals by kind, as the goals button orders them.
std::vector<cLevels::sGoal> goalsByKind(const cLevel& _level) {
    std::vector<cLevels::sGoal> goals(_level.getGoals().begin(), _level.getGoals().end());
    // Stable, so goals of equal kind keep the level's order and both callers find the same last
    // goal.
    std::stable_sort(goals.begin(), goals.end(),
                     [](const cLevels::sGoal& _a, const cLevels::sGoal& _b) { return _a.Type < _b.Type; });
    return goals;
}

bool isGoodsGoal(eGoal _goal) { return _goal >= GOAL_FIRST_PRODUCT && _goal <= GOAL_LAST_PRODUCT; }

// Holds only for kinds that pass isGoodsGoal: GOAL_FIRST_PRODUCT gives product 0, the next kind 1.
eProduct goodOf(eGoal _goal) { return static_cast<eProduct>(_goal - GOAL_FIRST_PRODUCT); }

}  // namespace

::testing::AssertionResult meetAllGoalsButTheLast(GameDriver& _game, cLevel& _level) {
    const std::vector<cLevels::sGoal> goals = goalsByKind(_level);
    if (goals.empty()) return ::testing::AssertionFailure() << "the level has no goals";
    // Checked before any counter is touched; a last goal of 0 would otherwise set its counter to
    // -1.
    for (const cLevels::sGoal& goal : goals)
        if (!isGoodsGoal(goal.Type) || goal.Val == 0)
            return ::testing::AssertionFailure() << "goal " << goal.Type << " is not goods to pick up";
    // With goals of 3 and 2 goods the counters become 3 and 1; a single goal skips this loop.
    for (size_t i = 0; i + 1 < goals.size(); ++i)
        _level.goalCounter(goodOf(goals[i].Type)) = static_cast<Int>(goals[i].Val);
    _level.goalCounter(goodOf(goals.back().Type)) = static_cast<Int>(goals.back().Val) - 1;
    cStatusPanel::getInstance()->checkAim();
    // Their fanfares run out; the level goes on.
    _game.runFor(3);
    if (_level.isFinished() || _level.isAllGoalsComplete() || _level.isWon())
        return ::testing::AssertionFailure() << "the level ended before its last goal";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult pressOnTheLastGood(GameDriver& _game, cLevel& _level) {
    const std::vector<cLevels::sGoal> goals = goalsByKind(_level);
    if (goals.empty()) return ::testing::AssertionFailure() << "the level has no goals";
    auto* good = new cProduct(goodOf(goals.back().Type), true);
    good->setPosition(Vector2(420, 420));
    // A frame passes before the position is read, and the press aims at what getGroundPos reports,
    // not at the 420, 420 set above.
    _game.step();
    const Vector2 drawn = good->getGroundPos();
    _game.moveTo(drawn.x, drawn.y);
    _game.input().mouseButton(0, true);
    _game.step();
    if (!_level.isAllGoalsComplete())
        return ::testing::AssertionFailure() << "the press on the good did not meet the last goal";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult throughAwards(GameDriver& _game, const std::function<bool()>& _done, Float _maxSeconds,
                                         const std::string& _what) {
    return _game.until(
        [&] {
            // Tested before any click, so nothing more is pressed once the condition holds.
            if (_done()) return true;
            cAwardManager* manager = cAwardManager::getInstance();
            cAward* award = manager ? manager->getCurrentAward() : nullptr;
            cAwards* gallery = cAwards::getInstance();
            if (award && award->getMode() == cAward::MODE_PANEL) {
                for (cView* view : UI::getProcessViews())
                    if (auto* panel = dynamic_cast<cAwardPanel*>(view); panel && panel->getFadeState() == 0) {
                        _game.click(panel->getOkButton());
                        // The click may change the list of views, so the walk over it stops here.
                        break;
                    }
            } else if (!award && gallery && gallery->isVisible() && gallery->isEnabled() &&
                       gallery->getFadeState() == 0) {
                _game.click(gallery->getReturnButton());
            }
            return _done();
        },
        _maxSeconds, _what);
}

}  // namespace qvtest
