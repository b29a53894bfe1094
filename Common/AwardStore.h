#pragma once
// The award store: the award kinds and, in the player's profile, per award a
// ULong counter ("Award01" .. "Award22"), a Bool won flag under the same key
// and a Bool shown flag ("awardShow" + index), shared by both game modes.
// The level counts its feats here; the award manager (progression/
// AwardManager.h) checks the rules and presents what is won. None of these
// saves the profile.
#include "system/String.h"
#include "system/Types.h"

struct cAwardStore {
    enum eAwardType {
        AWARD_01 = 0,
        AWARD_02,
        AWARD_03,
        AWARD_04,
        AWARD_05,
        AWARD_06,
        AWARD_07,
        AWARD_08,
        AWARD_09,
        AWARD_10,
        AWARD_11,
        AWARD_12,
        AWARD_13,
        AWARD_14,
        AWARD_15,
        AWARD_16,
        AWARD_17,
        AWARD_18,
        AWARD_19,
        AWARD_20,
        AWARD_21,
        AWARD_22,
        AWARDS_COUNT
    };
    // The number of shop items: the goal of the upgrades award.
    static constexpr Engine::Float SHOP_ITEMS_GOAL = 26;
};

// The goal per award (AWARDS_COUNT entries) of the award manager that
// lives, which installs them when it starts and takes them back when it
// ends; null while none lives.
const Engine::Float* liveAwardGoals();
void setLiveAwardGoals(const Engine::Float* _goals);

// The profile key of an award, "Award01" .. "Award22": its counter (ULong)
// and its won flag (Bool) share it.
const Engine::WString& getAwardKey(cAwardStore::eAwardType _award);
// "Award" + n without leading zeros: the award's element in "Awards/Awards.xml".
Engine::String makeAwardTag(Engine::Int _n);
// "awardShow" + the 0-based award index: the shown flag.
Engine::WString makeAwardShowKey(Engine::Int _award);
Engine::ULong getAwardCounter(cAwardStore::eAwardType _award);
// Counter + value in 32-bit unsigned arithmetic: a negative value subtracts
// and the sum wraps around.
void addAwardCounter(cAwardStore::eAwardType _award, Engine::Int _value = 1);
void setAwardCounter(cAwardStore::eAwardType _award, Engine::ULong _value);
void setAwardFlag(cAwardStore::eAwardType _award, Engine::Bool _won);
Engine::Bool isAwardWon(cAwardStore::eAwardType _award);
Engine::Bool isAwardShown(cAwardStore::eAwardType _award);
// Clears every counter, won flag and shown flag and marks the reset as
// pending for the award manager.
void resetAwards();
// While an award manager lives (its goals are live): every shown flag takes
// the value of its won flag. Always clears the pending reset.
void syncAwardShowFlags();
extern Engine::Bool awardsResetPending;
// The story game's world page of the map, "CurrentRWorld" through modeKey
// (so each mode keeps its own); 0 when missing.
Engine::UInt getCurrentRWorld();
void setCurrentRWorld(Engine::UInt _world);
