#include "Game/ScriptedPlayer.h"

#include <algorithm>

#include "Common/AwardButton.h"
#include "Common/AwardManager.h"
#include "Common/AwardPanel.h"
#include "Game/AirMinimap.h"
#include "Game/Airplane.h"
#include "Game/AirplaneScreen.h"
#include "Game/AirplaneUI.h"
#include "Game/Depot.h"
#include "Game/GameKinds.h"
#include "Game/House.h"
#include "Game/Level.h"
#include "Game/LevelFinishPanel.h"
#include "Game/Product.h"
#include "Game/ProductionHouse.h"
#include "Ui/View.h"
#include "progression/Award.h"
#include "progression/Awards.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace qvtest {

namespace {

constexpr Float kWait = 60;
// The building places a level may fill.
constexpr UInt kPlaces = 4;

bool isProductGoal(eGoal _goal) { return _goal >= GOAL_FIRST_PRODUCT && _goal <= GOAL_LAST_PRODUCT; }

bool accessible(const cLevels::sLevel& _record, Int _product) {
    return std::find(_record.AccessProduct.begin(), _record.AccessProduct.end(), static_cast<eProduct>(_product)) !=
           _record.AccessProduct.end();
}

// Whether a good lies behind a building, where a click would reach the
// building instead.
bool hidden(const Vector2& _at) {
    for (cHouse* house : cRegistry<cHouse>::storage)
        if (house->isShown() && house->isPointInside(_at)) return true;
    return false;
}

}  // namespace

std::set<Int> presentAwards(GameDriver& _game, Float _limit) {
    std::set<Int> seen;
    Float quiet = 0;
    for (Float waited = 0; waited < _limit && quiet < 2; waited += 0.1f) {
        _game.runFor(0.1f);
        cAwardManager* manager = cAwardManager::getInstance();
        cAward* award = manager ? manager->getCurrentAward() : nullptr;
        cAwards* gallery = cAwards::getInstance();
        quiet = award || gallery ? 0 : quiet + 0.1f;
        if (award && award->getMode() == cAward::MODE_PANEL) {
            for (cView* view : UI::getProcessViews())
                if (auto* panel = dynamic_cast<cAwardPanel*>(view); panel && panel->getFadeState() == 0) {
                    seen.insert(award->getAward());
                    _game.click(panel->getOkButton());
                    EXPECT_TRUE(isAwardWon(award->getAward()));
                    break;
                }
        } else if (!award && gallery && gallery->isVisible() && gallery->isEnabled() && gallery->getFadeState() == 0) {
            for (Int won : seen) EXPECT_TRUE(gallery->getButton(won)->isObtained()) << "award " << won + 1;
            _game.click(gallery->getReturnButton());
        }
    }
    return seen;
}

ScriptedPlayer::ScriptedPlayer(GameDriver& _game, cLevel& _level, const cLevels::sLevel& _record)
    : m_game(_game), m_level(_level), m_record(_record) {
    for (const cLevels::sGoal& goal : _record.Goals)
        if (isProductGoal(goal.Type)) m_targets[goal.Type - GOAL_FIRST_PRODUCT] = static_cast<Int>(goal.Val);
}

bool ScriptedPlayer::canPlay(const cLevels::sLevel& _record) {
    for (const cLevels::sGoal& goal : _record.Goals) {
        if (!isProductGoal(goal.Type)) return false;
        const Int product = goal.Type - GOAL_FIRST_PRODUCT;
        if (accessible(_record, product)) continue;
        // Made in one of the level's houses from goods the market sells.
        bool made = false;
        for (const cLevels::sHouse& house : _record.Houses) {
            if (house.Upgrade < 1 || PROD_HOUSE_TABLE[house.Type].output != product) continue;
            bool inputs = true;
            for (Int input : PROD_HOUSE_TABLE[house.Type].inputs)
                if (input != PRODUCT_NONE && !accessible(_record, input)) inputs = false;
            made = made || inputs;
        }
        if (!made) return false;
    }
    return true;
}

Int ScriptedPlayer::target(Int _product) const {
    const auto it = m_targets.find(_product);
    return it == m_targets.end() ? 0 : it->second;
}

bool ScriptedPlayer::needed(Int _product) const {
    return _product >= 0 && _product < PRODUCT_COUNT &&
           m_level.goalCounter(static_cast<eProduct>(_product)) < target(_product);
}

bool ScriptedPlayer::wantedAsInput(Int _product) const {
    for (UInt place = 0; place < kPlaces; ++place) {
        const cProductionHouse* house = m_level.findProdHouse(place);
        if (!house || !needed(house->getOutput())) continue;
        for (UInt slot = 0; slot < 4; ++slot)
            if (house->getInput(slot) == _product) return true;
    }
    return false;
}

void ScriptedPlayer::act() {
    // An award earned on the way is confirmed first.
    if (cAwardManager* manager = cAwardManager::getInstance();
        (manager && manager->getCurrentAward()) || cAwards::getInstance()) {
        for (Int award : presentAwards(m_game, kWait)) m_awards.insert(award);
        return;
    }
    if (pickUp()) return;
    if (runHouse()) return;
    if (buy()) return;
    m_game.step(5);
}

bool ScriptedPlayer::pickUp() {
    // The topmost good first (then the leftmost): the same choice on every
    // run, whatever order the live set keeps.
    const cProduct* best = nullptr;
    Vector2 bestAt(0, 0);
    for (const cProduct* product : cProduct::liveProducts) {
        if (target(product->type) == 0 && !wantedAsInput(product->type)) continue;
        if (!product->isOwnVisible() || product->isParachuting() || product->isReserved()) continue;
        const Vector2 at = product->getGroundPos();
        if (hidden(at)) continue;
        if (!best || at.y < bestAt.y || (at.y == bestAt.y && at.x < bestAt.x)) {
            best = product;
            bestAt = at;
        }
    }
    if (!best) return false;
    m_game.clickAt(bestAt.x, bestAt.y);
    m_game.step(3);
    ++m_result.picks;
    return true;
}

bool ScriptedPlayer::runHouse() {
    cDepot* depot = cDepot::getInstance();
    if (!depot) return false;
    for (UInt place = 0; place < kPlaces; ++place) {
        cProductionHouse* house = m_level.findProdHouse(place);
        if (!house || house->isFalling() || house->isLanding() || house->isProducing()) continue;
        if (!needed(house->getOutput())) continue;
        bool ready = true;
        for (UInt slot = 0; slot < 4; ++slot) {
            const Int input = house->getInput(slot);
            if (input != PRODUCT_NONE && (input < 0 || input >= PRODUCT_COUNT || depot->counts[input] == 0))
                ready = false;
        }
        if (!ready) continue;
        m_game.click(*house);
        m_game.step(3);
        if (house->isProducing()) {
            ++m_result.houseRuns;
            return true;
        }
    }
    return false;
}

bool ScriptedPlayer::buy() {
    // The goods the goals count, as many as the goal asks.
    for (const auto& [product, count] : m_targets) {
        if (!accessible(m_record, product) || !needed(product)) continue;
        const Int missing = count - m_bought[product];
        if (missing > 0) return buy(product, missing);
    }
    // A house's input that no goal counts: one run's worth at a time.
    cDepot* depot = cDepot::getInstance();
    for (UInt place = 0; place < kPlaces && depot; ++place) {
        const cProductionHouse* house = m_level.findProdHouse(place);
        if (!house || !needed(house->getOutput())) continue;
        for (UInt slot = 0; slot < 4; ++slot) {
            const Int input = house->getInput(slot);
            if (input == PRODUCT_NONE || target(input) > 0 || !accessible(m_record, input)) continue;
            if (input < 0 || input >= PRODUCT_COUNT || depot->counts[input] > 0) continue;
            bool onField = false;
            for (cProduct* product : cProduct::liveProducts) onField = onField || product->type == input;
            if (!onField) return buy(input, 1);
        }
    }
    return false;
}

bool ScriptedPlayer::buy(Int _product, Int _count) {
    cAirMinimap* strip = cAirMinimap::getInstance();
    cAirplane* airplane = cAirplane::getInstance();
    if (!strip || !airplane || strip->isTripActive() || airplane->isFalling() || !m_level.isAirplaneAccessible())
        return false;
    const Vector2 at = airplane->getGroundPos() + airplane->getFieldOffset();
    m_game.clickAt(at.x, at.y);
    cAirplaneScreen* screen = cAirplaneScreen::getInstance();
    if (!m_game.until([&] { return screen->isReady(); }, 3, "the buy screen")) return false;
    cAirplaneScreen::cLine* line = screen->getLine(static_cast<eProduct>(_product));
    EXPECT_TRUE(line->isVisible()) << "good " << _product;
    // The largest Buy button that fits, until the hold has what is missing.
    const UInt price = cProduct::productsInfo[_product].BuyCost;
    for (Int guard = 0; guard < 20; ++guard) {
        const Int loaded = static_cast<Int>(cAirplaneUI::getInstance()->total / price);
        if (loaded >= _count) break;
        Int button = -1;
        for (Int i = cAirplaneScreen::BUY_BUTTONS - 1; i >= 0 && button < 0; --i)
            if (line->getTag(i) > 0 && line->getTag(i) <= _count - loaded) button = i;
        if (button < 0) break;
        m_game.click(*line->getBuyButton(button));
        m_game.step(2);
    }
    const Int loaded = static_cast<Int>(cAirplaneUI::getInstance()->total / price);
    EXPECT_EQ(loaded, _count) << "good " << _product;
    m_game.click(*screen->getOkButton());
    EXPECT_TRUE(m_game.until([&] { return strip->isTripActive(); }, 3, "the airplane leaving"));
    EXPECT_TRUE(m_game.until([&] { return m_level.isReady(); }, 5, "the level back"));
    m_bought[_product] += loaded;
    ++m_result.airplaneTrips;
    return true;
}

sPlayResult ScriptedPlayer::playToEnd(Float _limit) {
    cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
    while (!panel->isVisible() && m_level.getLevelTime() < _limit && !::testing::Test::HasFailure()) act();
    m_result.won = panel->isVisible();
    m_result.seconds = m_level.getLevelTime();
    m_result.medal = m_result.won ? m_level.getMedal() : -1;
    return m_result;
}

}  // namespace qvtest
