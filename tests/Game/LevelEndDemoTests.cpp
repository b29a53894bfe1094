// A bot plays the first demo level to its end through the shared driver, in
// both game modes: it buys Wool by airplane, picks it up, runs the Spinnery
// and picks up the Net until the last goal's fanfare ends the level. Then
// the clock stands, the finish panel shows once, the profile holds the
// result and the gold money of the mode, the best time beat the default and
// OK leads to the map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "Common/AwardButton.h"
#include "Common/AwardManager.h"
#include "Common/AwardPanel.h"
#include "Game/AirMinimap.h"
#include "Game/Airplane.h"
#include "Game/AirplaneScreen.h"
#include "Game/AirplaneUI.h"
#include "Game/BestTimes.h"
#include "Game/Depot.h"
#include "Game/Game.h"
#include "Game/House.h"
#include "Game/Level.h"
#include "Game/LevelFinishPanel.h"
#include "Game/Levels.h"
#include "Game/Product.h"
#include "Game/ProductionHouse.h"
#include "Game/StatusPanel.h"
#include "Game/Upgrade.h"
#include "Game/UpgradePanel.h"
#include "Ui/GameMode.h"
#include "Ui/TextButton.h"
#include "Ui/View.h"
#include "progression/Award.h"
#include "progression/Awards.h"
#include "progression/Map.h"
#include "progression/Shop.h"
#include "shell/Loop.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

constexpr Float kWait = 60;
// Game time the bot may take for the whole level.
constexpr Float kPlayLimit = 280;
// The demo level's goals: Wool and Net picked up.
constexpr Int kWool = 6;
constexpr Int kNet = 2;

bool mapShown() {
    cMap* map = cMap::getInstance();
    cMainLoop* loop = cMainLoop::getInstance();
    return map && map->isIdle() && map->isEnabled() && loop && loop->getCurrentLoop() == LOOP_MAP;
}

// Plays out what the award manager presents, as a player would: the
// congratulation's OK once the pop-up waits on it, then (after the flight
// lit its button) the gallery's return. Done when neither a pop-up nor the
// gallery has been up for two seconds; gives the awards seen.
std::set<Int> presentAwards(qvtest::GameDriver& _game, Float _limit) {
    std::set<Int> seen;
    Float quiet = 0;
    for (Float waited = 0; waited < _limit && quiet < 2; waited += 0.1f) {
        _game.runFor(0.1f);
        cAwardManager* manager = cAwardManager::getInstance();
        cAward* award = manager ? manager->getCurrentAward() : nullptr;
        cAwards* gallery = cAwards::getInstance();
        quiet = award || gallery ? 0 : quiet + 0.1f;
        if (award && award->getMode() == cAward::MODE_PANEL) {
            for (Engine::cView* view : Engine::UI::getProcessViews())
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

// The player's side of the level: one decision per call, each followed by
// a few frames.
class Bot {
public:
    Bot(qvtest::GameDriver& _game, cLevel& _level) : m_game(_game), m_level(_level) {}

    // Picks up a landed good the goals count, else runs the Spinnery on
    // Wool in the depot, else sends the airplane for the Wool still missing.
    void act() {
        // An award earned on the way is confirmed first.
        if (cAwardManager* manager = cAwardManager::getInstance();
            (manager && manager->getCurrentAward()) || cAwards::getInstance()) {
            for (Int award : presentAwards(m_game, kWait)) m_awards.insert(award);
            return;
        }
        if (pickUp()) return;
        if (runSpinnery()) return;
        if (buyWool()) return;
        m_game.step(5);
    }
    [[nodiscard]] Int airplaneTrips() const { return m_trips; }
    [[nodiscard]] Int picks() const { return m_picks; }
    [[nodiscard]] const std::set<Int>& awards() const { return m_awards; }

private:
    static bool hidden(const Vector2& _at) {
        for (cHouse* house : Engine::cRegistry<cHouse>::storage)
            if (house->isShown() && house->isPointInside(_at)) return true;
        return false;
    }

    bool pickUp() {
        for (cProduct* product : cProduct::liveProducts) {
            if (product->type != PRODUCT_WOOL && product->type != PRODUCT_NET) continue;
            if (!product->isOwnVisible() || product->isParachuting() || product->isReserved()) continue;
            const Vector2 at = product->getGroundPos();
            // A good behind a building is left until it is visible: the
            // click would reach the building.
            if (hidden(at)) continue;
            m_game.clickAt(at.x, at.y);
            m_game.step(3);
            ++m_picks;
            return true;
        }
        return false;
    }

    bool runSpinnery() {
        cProductionHouse* spinnery = m_level.findProdHouse(0);
        cDepot* depot = cDepot::getInstance();
        if (!spinnery || !depot || spinnery->isFalling() || spinnery->isLanding() || spinnery->isProducing())
            return false;
        if (depot->counts[PRODUCT_WOOL] == 0 || m_level.goalCounter(PRODUCT_NET) >= kNet) return false;
        m_game.click(*spinnery);
        m_game.step(3);
        return spinnery->isProducing();
    }

    bool buyWool() {
        const Int missing = kWool - m_bought;
        cAirMinimap* strip = cAirMinimap::getInstance();
        cAirplane* airplane = cAirplane::getInstance();
        if (missing <= 0 || !strip || !airplane || strip->isTripActive() || airplane->isFalling()) return false;
        const Vector2 at = airplane->getGroundPos() + airplane->getFieldOffset();
        m_game.clickAt(at.x, at.y);
        cAirplaneScreen* screen = cAirplaneScreen::getInstance();
        if (!m_game.until([&] { return screen->isReady(); }, 3, "the buy screen")) return false;
        cAirplaneScreen::cLine* line = screen->getLine(PRODUCT_WOOL);
        EXPECT_TRUE(line->isVisible());
        // The largest Buy button that fits, until the hold has what is missing.
        const UInt price = cProduct::productsInfo[PRODUCT_WOOL].BuyCost;
        for (Int guard = 0; guard < 20; ++guard) {
            const Int loaded = static_cast<Int>(cAirplaneUI::getInstance()->total / price);
            if (loaded >= missing) break;
            Int button = -1;
            for (Int i = cAirplaneScreen::BUY_BUTTONS - 1; i >= 0 && button < 0; --i)
                if (line->getTag(i) > 0 && line->getTag(i) <= missing - loaded) button = i;
            if (button < 0) break;
            m_game.click(*line->getBuyButton(button));
            m_game.step(2);
        }
        const Int loaded = static_cast<Int>(cAirplaneUI::getInstance()->total / price);
        EXPECT_EQ(loaded, missing);
        m_game.click(*screen->getOkButton());
        EXPECT_TRUE(m_game.until([&] { return strip->isTripActive(); }, 3, "the airplane leaving"));
        EXPECT_TRUE(m_game.until([&] { return m_level.isReady(); }, 5, "the level back"));
        m_bought += loaded;
        ++m_trips;
        return true;
    }

    qvtest::GameDriver& m_game;
    cLevel& m_level;
    Int m_bought = 0;
    Int m_trips = 0;
    Int m_picks = 0;
    std::set<Int> m_awards;
};

void winMeadow(bool _story) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    isStoryMode = _story;
    cLevels::getInstance()->loadXML();
    const cLevels::sLevel& record = cLevels::getInstance()->records.at(0);
    ASSERT_EQ(record.Name, u"Meadow");
    const UInt defaultBest = cBestTimes::getInstance()->getResult(0).time;
    ASSERT_GT(defaultBest, 0u);

    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.confirmStartPanel());
    cLevel& level = *screen->getLevel();
    ASSERT_TRUE(game.until([&] { return !level.isFallingObjects(); }, 10, "the buildings landing"));
    ASSERT_TRUE(level.isAirplaneAccessible());
    const WString levelKey = modeKey(u"Level0");
    EXPECT_EQ(cProfile::getInt(levelKey), -1);
    const ULong goldBefore = cProfile::getULong(modeKey(u"GoldMoney"));

    Bot bot(game, level);
    cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
    while (!panel->isVisible() && level.getLevelTime() < kPlayLimit && !::testing::Test::HasFatalFailure()) {
        bot.act();
        if (::testing::Test::HasFailure()) break;
    }
    ASSERT_TRUE(panel->isVisible()) << "goals: Wool " << level.goalCounter(PRODUCT_WOOL) << ", Net "
                                    << level.goalCounter(PRODUCT_NET) << " after " << level.getLevelTime() << " s";
    EXPECT_GE(level.goalCounter(PRODUCT_WOOL), kWool);
    EXPECT_GE(level.goalCounter(PRODUCT_NET), kNet);
    EXPECT_EQ(bot.airplaneTrips(), 1);
    ::testing::Test::RecordProperty("levelSeconds", static_cast<int>(level.getLevelTime()));
    std::printf("bot: %s game, %d s, %d airplane trip(s), %d pick clicks\n", _story ? "story" : "normal",
                static_cast<int>(level.getLevelTime()), bot.airplaneTrips(), bot.picks());

    // The clock stands at whole seconds and the level is frozen.
    const Float time = level.getLevelTime();
    EXPECT_FLOAT_EQ(time, std::trunc(time));
    EXPECT_TRUE(level.isFinished());
    EXPECT_FALSE(level.isEnabled());
    game.runFor(2);
    EXPECT_FLOAT_EQ(level.getLevelTime(), time);

    // The result and the prize of the mode.
    const Int medal = time <= record.GoldTime ? 0 : time <= record.SilverTime ? 1 : 2;
    EXPECT_EQ(level.getMedal(), medal);
    EXPECT_EQ(cProfile::getInt(levelKey), medal);
    EXPECT_EQ(cMainLoop::getInstance()->getNewCompletedLevel(), 0);
    const ULong prize = medal == 0 ? record.GoldPrize : medal == 1 ? record.SilverPrize : record.Prize;
    EXPECT_EQ(cProfile::getULong(modeKey(u"GoldMoney")), goldBefore + prize);
    EXPECT_EQ(cProfile::getInt(isStoryMode ? WString(u"Level0") : WString(u"s_Level0")), -1)
        << "the other mode's result";

    // The panel plays out; the bot beat the default best time.
    ASSERT_TRUE(game.until([&] { return panel->isFlowsDone(); }, kWait, "the results"));
    const cBestTimes::sResult best = cBestTimes::getInstance()->getResult(0);
    EXPECT_LT(time, static_cast<Float>(defaultBest));
    EXPECT_EQ(best.name, u"Anne");
    EXPECT_EQ(best.time, static_cast<ULong>(time));

    // The level's end earned an award: it is presented over the finished
    // panel, the player confirms it and comes back to the panel.
    std::set<Int> inLevel = presentAwards(game, kWait);
    EXPECT_TRUE(inLevel.count(cAwardManager::AWARD_17)) << "the award for a level without upgrades";
    EXPECT_TRUE(isAwardShown(cAwardManager::AWARD_17));
    EXPECT_TRUE(panel->isEnabled());

    // OK leaves: the normal game to the map, the story game to the house
    // upgrades the level grants.
    game.click(*panel->getOkButton());
    if (_story) {
        cUpgradePanel* upgrades = cUpgradePanel::getInstance();
        ASSERT_NE(upgrades, nullptr);
        EXPECT_TRUE(upgrades->isVisible());
    } else {
        EXPECT_TRUE(screen->isLoopFinished());
        EXPECT_TRUE(game.until(mapShown, kWait, "the map"));
        // The map counts the completed level: its award is presented there.
        const std::set<Int> onMap = presentAwards(game, kWait);
        EXPECT_TRUE(onMap.count(cAwardManager::AWARD_02)) << "the award for a completed level";
        EXPECT_TRUE(game.until(mapShown, kWait, "the map again"));

        // The prize buys the first upgrade the player can afford.
        cMap& map = *cMap::getInstance();
        ASSERT_TRUE(map.getShopButton()->isEnabled());
        game.click(*map.getShopButton());
        cShop* shop = cShop::getInstance();
        ASSERT_TRUE(game.until([&] { return shop->isReady(); }, kWait, "the shop"));
        const ULong gold = cProfile::getULong(u"GoldMoney");
        Int item = -1;
        for (Int i = 0; i < cUpgrade::ITEMS_COUNT && item < 0; ++i)
            if (shop->getItem(i).getNextPrice() <= gold && shop->getItem(i).getBuyButton().isEnabled()) item = i;
        ASSERT_GE(item, 0) << "nothing costs at most " << gold;
        const ULong price = shop->getItem(item).getNextPrice();
        const WString itemKey = cUpgrade::itemNames[item];
        const UInt before = cProfile::getUInt(itemKey);
        game.click(shop->getItem(item).getBuyButton());
        EXPECT_EQ(cProfile::getUInt(itemKey), before + 1);
        EXPECT_EQ(cProfile::getULong(u"GoldMoney"), gold - price);
        game.click(shop->getOkButton());
        EXPECT_TRUE(game.until([&] { return mapShown() && !shop->isVisible(); }, kWait, "the map after the shop"));
    }
    isStoryMode = false;
}

TEST(LevelEndDemo, ABotWinsTheFirstLevelOfTheNormalGame) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    winMeadow(false);
}

TEST(LevelEndDemo, ABotWinsTheFirstLevelOfTheStoryGame) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    winMeadow(true);
}

}  // namespace
