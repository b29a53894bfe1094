#pragma once
// The end of a won level through the shared driver, as the tests of the
// win kept whatever ends the game play it: the level's goals met but the
// last one as play meets them, the last one met by a press on a good of
// its kind lying on the field, the awards on the way confirmed as a player
// does, and the game's own termination handlers for a signal that ends the
// game (the test program's own put back afterwards).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>

#include "platform/window/Window.h"
#include "system/Types.h"

class cLevel;

namespace qvtest {

class GameDriver;

// Every goal of the level but the last (by kind, as the goals button shows
// them) counted as met and ticked off by the goals button, the last one
// short of one good; their fanfares run out and the level goes on. The
// level's goals are goods picked up.
[[nodiscard]] ::testing::AssertionResult meetAllGoalsButTheLast(GameDriver& _game, cLevel& _level);
// A good of the last goal's kind lies on the field; the cursor goes to it
// and the left button goes down on it (and stays down): the frame of the
// press picks it up, and its goal is met.
[[nodiscard]] ::testing::AssertionResult pressOnTheLastGood(GameDriver& _game, cLevel& _level);
// Frames until _done holds, at most _maxSeconds; an award presented on the
// way is confirmed (its pop-up's OK, then the gallery's Return) where they
// are drawn.
[[nodiscard]] ::testing::AssertionResult throughAwards(GameDriver& _game, const std::function<bool()>& _done,
                                                       Engine::Float _maxSeconds, const std::string& _what);

// The game's termination handlers while it lives (a signal then asks the
// game to end, as it does the program); the handlers there were before come
// back when it goes.
class cTerminationHandlers {
public:
    cTerminationHandlers() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &m_before[i]);
        platform::installTerminationHandlers();
    }
    ~cTerminationHandlers() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &m_before[i], nullptr);
    }
    cTerminationHandlers(const cTerminationHandlers&) = delete;
    cTerminationHandlers& operator=(const cTerminationHandlers&) = delete;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};
    struct sigaction m_before[std::size(kSignals)] = {};
};

}  // namespace qvtest
