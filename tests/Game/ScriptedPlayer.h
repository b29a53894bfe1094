#pragma once
// A scripted player for the demo levels on the shared driver. It reads the
// level's goals and plays them by clicking what a player clicks: goods on
// the field that a goal or a house wants (or that sell, while a money goal
// is open), an idle house whose output a goal still needs (or that sells
// for more than its inputs) once the depot holds its inputs, a plot whose
// house makes goods a goal needs, the airplane (its buy screen, the Buy
// buttons and OK) for goods the goals count and the market sells (and, while
// the money falls short, loads a house turns into more money), the car (its
// sell screen, the Sell-all buttons and OK) for
// goods no goal or house still needs while the money falls short, the
// animal shop's buy buttons for the animals a goal counts, the ground near a
// hungry animal (and the well once it is empty), an enemy that may do harm
// until it is caged, and the OK of every award pop-up on the way. It never
// calls into the level to change it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "Game/level/Levels.h"
#include "system/Math.h"
#include "system/Types.h"

class cLevel;
class cProductionHouse;

namespace qvtest {

class GameDriver;

// Plays out what the award manager presents, as a player would: the
// congratulation's OK once the pop-up waits on it, then (after the flight
// lit its button) the gallery's return. Done when neither a pop-up nor the
// gallery has been up for two seconds, or after _limit seconds. _onPanel
// runs on each pop-up before its OK with the award it shows, _onGallery on
// the gallery before its return.
void closeAwards(GameDriver& _game, Engine::Float _limit, const std::function<void(Engine::Int)>& _onPanel,
                 const std::function<void()>& _onGallery);
// closeAwards that checks each award shown is won and lit in the gallery;
// gives the awards seen.
std::set<Engine::Int> presentAwards(GameDriver& _game, Engine::Float _limit);

// How a level went for the player.
struct sPlayResult {
    bool won = false;
    // 0 gold, 1 silver, 2 wood; -1 when not won.
    Engine::Int medal = -1;
    // Level time on the finish panel, in seconds.
    Engine::Float seconds = 0;
    Engine::Int airplaneTrips = 0;
    Engine::Int picks = 0;
    Engine::Int houseRuns = 0;
    Engine::Int carTrips = 0;
    Engine::Int animalsBought = 0;
    Engine::Int enemiesCaged = 0;
    Engine::Int waterings = 0;
    Engine::Int housesBuilt = 0;
    // Clicks on goods that reached something else.
    Engine::Int missedPicks = 0;
};

class ScriptedPlayer {
public:
    ScriptedPlayer(GameDriver& _game, cLevel& _level, const cLevels::sLevel& _record);

    // One decision, followed by a few frames.
    void act();
    // Acts until the finish panel shows, the level time passes _limit or a
    // test failure; the result as the finish panel shows it.
    sPlayResult playToEnd(Engine::Float _limit);

    // Runs each time a vehicle has left on a trip the player sent it on
    // (_car: the car, else the airplane), back on the level with the trip's
    // strip moving.
    std::function<void(bool _car)> onTrip;

    [[nodiscard]] Engine::Int airplaneTrips() const { return m_result.airplaneTrips; }
    [[nodiscard]] Engine::Int picks() const { return m_result.picks; }
    [[nodiscard]] Engine::Int carTrips() const { return m_result.carTrips; }
    [[nodiscard]] Engine::Int animalsBought() const { return m_result.animalsBought; }
    [[nodiscard]] const std::set<Engine::Int>& awards() const { return m_awards; }
    // Whether the player knows how to reach every goal of the record:
    // goods picked up (from the start animals or animals the shop sells),
    // made in its houses (or in houses it may build on their plots) or
    // bought by airplane; animals the shop sells; money from goods sold by
    // car. Reads the player's profile (the houses the shop sold).
    static bool canPlay(const cLevels::sLevel& _record);

private:
    // The goal count of a good (0 when no goal counts it), and whether its
    // goal is still open.
    Engine::Int target(Engine::Int _product) const;
    bool needed(Engine::Int _product) const;
    // Whether a house of the level takes the good for a good still needed.
    bool wantedAsInput(Engine::Int _product) const;
    // Whether the money goal is still open (false without one).
    bool moneyOpen() const;
    // Whether running the house is worth it: its output is still needed, or
    // it sells for more than its inputs while the money falls short.
    bool worthRunning(const cProductionHouse& _house, Engine::Int _depth) const;
    // Whether the good is still needed: a goal counts it, or a house worth
    // running takes it.
    bool useful(Engine::Int _product, Engine::Int _depth = 0) const;
    // Whether the car may take the good: it sells and nothing needs it.
    bool sellable(Engine::Int _product) const;
    // What the money goal still misses, counting a car trip under way.
    Engine::Long missingMoney() const;

    bool cageEnemy();
    bool pickUp();
    bool runHouse();
    bool build();
    bool feed();
    bool sell();
    bool buyAnimal();
    bool buy();
    bool buy(Engine::Int _product, Engine::Int _count);

    GameDriver& m_game;
    cLevel& m_level;
    const cLevels::sLevel& m_record;
    std::map<Engine::Int, Engine::Int> m_targets;
    // Live animals a goal asks for, by kind; the money goal (0: none).
    std::map<Engine::Int, Engine::Int> m_petTargets;
    Engine::ULong m_moneyTarget = 0;
    bool m_moneyGoal = false;
    std::map<Engine::Int, Engine::Int> m_bought;
    std::set<Engine::Int> m_awards;
    // Goods a click missed (by creation serial: a good made later may take
    // the address of a missed one), where they lay then.
    std::map<std::uint64_t, Engine::Vector2> m_missed;
    sPlayResult m_result;
};

}  // namespace qvtest
