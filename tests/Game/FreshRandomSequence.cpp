// Every test of the program starts the game's random sequences where a new
// process starts them, so a test draws the same values whether it runs
// alone or after others in the same process (in any order).
#include <gtest/gtest.h>

#include <cstdlib>

#include "system/Random.h"

namespace {

class FreshRandomSequence : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        Engine::randomSeed(Engine::kRandomStartSeed);
        // The C library's sequence starts as if seeded with 1.
        std::srand(1);
    }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRandomSequence);
    return true;
}();

}  // namespace
