#pragma once
// The level model, with the new-profile callback that the screen switcher
// installs in the profile store.
#include "system/Types.h"

class cLevel {
public:
    // Highest level index (exclusive) whose progress entry a new player gets.
    static constexpr Engine::Int INIT_LEVEL_COUNT = 100;

    // Lays down a new player's defaults: "Level" + n is -1 (not completed)
    // for n from 0 to 99, in both game modes ("s_" for the story game).
    static void onInitProfile();
};
