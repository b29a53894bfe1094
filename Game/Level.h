#pragma once
// The level model, with the new-profile callback that the screen switcher
// installs in the profile store.
#include "Game/Levels.h"
#include "Game/Upgrade.h"
#include "system/Types.h"

class cLevel {
public:
    // Highest level index (exclusive) whose progress entry a new player gets.
    static constexpr Engine::Int INIT_LEVEL_COUNT = 100;

    // Lays down a new player's defaults in both game modes ("s_" twins):
    // "EndlessAccesible" false; "Money", "BankMoney", "MoneyEndless",
    // "GoldMoney" 0; "AskSkipTutorialLevels" true; "EffectBuy0a".."0m" false
    // (no twin); a count 0 for every good, every production and super
    // animal, "Cat", "Dog" and "Enemy"; every shop item's level 0; and
    // "Level" + n -1 (not completed) for n from 0 to 99.
    static void onInitProfile();

    // The shop item an accessibility criterion asks for: production-house
    // kind k is item k + 7.
    static cUpgrade::eItems criteriaToUpgrade(eCriteria _criteria);
};
