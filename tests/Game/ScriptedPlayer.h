#pragma once
// A scripted player for the demo levels on the shared driver. It reads the
// level's goals and plays them by clicking what a player clicks: goods on
// the field that a goal or a house wants, an idle house whose output a goal
// still needs once the depot holds its inputs, the airplane (its buy screen,
// the Buy buttons and OK) for goods the goals count and the market sells,
// and the OK of every award pop-up on the way. It never calls into the
// level to change it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Game/Levels.h"
#include "system/Types.h"

class cLevel;

namespace qvtest {

class GameDriver;

// Plays out what the award manager presents, as a player would: the
// congratulation's OK once the pop-up waits on it, then (after the flight
// lit its button) the gallery's return. Done when neither a pop-up nor the
// gallery has been up for two seconds; gives the awards seen.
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
};

class ScriptedPlayer {
public:
    ScriptedPlayer(GameDriver& _game, cLevel& _level, const cLevels::sLevel& _record);

    // One decision, followed by a few frames.
    void act();
    // Acts until the finish panel shows, the level time passes _limit or a
    // test failure; the result as the finish panel shows it.
    sPlayResult playToEnd(Engine::Float _limit);

    [[nodiscard]] Engine::Int airplaneTrips() const { return m_result.airplaneTrips; }
    [[nodiscard]] Engine::Int picks() const { return m_result.picks; }
    [[nodiscard]] const std::set<Engine::Int>& awards() const { return m_awards; }
    // Whether the player knows how to reach every goal of the record:
    // goods picked up, made in its houses or bought by airplane.
    static bool canPlay(const cLevels::sLevel& _record);

private:
    // The goal count of a good (0 when no goal counts it), and whether its
    // goal is still open.
    Engine::Int target(Engine::Int _product) const;
    bool needed(Engine::Int _product) const;
    // Whether a house of the level takes the good for a good still needed.
    bool wantedAsInput(Engine::Int _product) const;

    bool pickUp();
    bool runHouse();
    bool buy();
    bool buy(Engine::Int _product, Engine::Int _count);

    GameDriver& m_game;
    cLevel& m_level;
    const cLevels::sLevel& m_record;
    std::map<Engine::Int, Engine::Int> m_targets;
    std::map<Engine::Int, Engine::Int> m_bought;
    std::set<Engine::Int> m_awards;
    sPlayResult m_result;
};

}  // namespace qvtest
