#pragma once
// A game started with its first player named, the normal game's catalogue
// loaded and every award already won: no award's pop-up comes over a level
// the test then enters to hold its field.
#include <gtest/gtest.h>

#include "Common/AwardStore.h"
#include "Game/level/Levels.h"
#include "support/GameDriver.h"

namespace qvtest {

[[nodiscard]] inline ::testing::AssertionResult startWithEveryAwardWon(GameDriver& _game) {
    _game.start();
    ::testing::AssertionResult named = _game.nameFirstPlayer(u"Anne");
    if (!named) return named;
    cLevels::getInstance()->loadXML();
    for (Engine::Int award = 0; award < cAwardStore::AWARDS_COUNT; ++award)
        setAwardFlag(static_cast<cAwardStore::eAwardType>(award), true);
    return ::testing::AssertionSuccess();
}

}  // namespace qvtest
