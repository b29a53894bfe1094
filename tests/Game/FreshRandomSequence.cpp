// Every test of the program starts the game's random sequences, and the
// counters the game keeps for the whole run, where a new process starts them,
// so a test plays the same whether it runs alone or after others in the same
// process (in any order).
#include <gtest/gtest.h>

#include <cstdlib>

#include "Common/GameMode.h"
#include "Game/goods/Product.h"
#include "MainMenu/Logo.h"
#include "system/Random.h"

namespace {

class FreshRandomSequence : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        Engine::randomSeed(Engine::kRandomStartSeed);
        // The C library's sequence starts as if seeded with 1.
        std::srand(1);
        // Whether a click on a good the depot has no room for shows the tip
        // depends on how many such clicks the run has seen.
        cProduct::depotFullClicks = 0;
        // A game whose logo ended between a press and its release leaves the
        // logo's key toggle turned.
        cLogo::resetKeyToggle();
        // The game's mode and the map's way in, as a new process has them: a
        // test that played the story game and left the mode set must not
        // turn another's profile keys into the story game's.
        isStoryMode = false;
        isMapFromMenu = true;
        accesibilityAfterLevel = 0;
    }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRandomSequence);
    return true;
}();

}  // namespace
