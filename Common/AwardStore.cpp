/*
 * Keeps the award counters and flags in the player's profile under keys made from the award index,
 * and in memory a pointer to the installed goals and the mark of a pending reset. resetAwards
 * clears the profile values and sets the mark; syncAwardShowFlags copies won into shown while
 * goals are installed, and clears the mark in either case.
 */
#include "Common/AwardStore.h"

#include <string>

#include "Common/GameMode.h"
#include "system/Profile.h"

using namespace Engine;

Bool awardsResetPending = false;

namespace {

// Borrowed: nothing here copies or frees the goals, so they must stay alive until another pointer
// or null is installed.
const Float* g_liveGoals = nullptr;

const WString AWARD_KEYS[cAwardStore::AWARDS_COUNT] = {
    u"Award01", u"Award02", u"Award03", u"Award04", u"Award05", u"Award06", u"Award07", u"Award08",
    u"Award09", u"Award10", u"Award11", u"Award12", u"Award13", u"Award14", u"Award15", u"Award16",
    u"Award17", u"Award18", u"Award19", u"Award20", u"Award21", u"Award22"};

}  // namespace

const WString& getAwardKey(cAwardStore::eAwardType _award) {
    // The check comes before the table is read, so 22 throws just as a negative index does.
    const Int a = static_cast<Int>(_award);
    if (a < 0 || a >= cAwardStore::AWARDS_COUNT) throw String("Invalid award " + std::to_string(a) + ".");
    return AWARD_KEYS[a];
}

String makeAwardTag(Int _n) { return String("Award") + String(std::to_string(_n)); }

WString makeAwardShowKey(Int _award) { return String("awardShow" + std::to_string(_award)).widen(); }

ULong getAwardCounter(cAwardStore::eAwardType _award) { return cProfile::getULong(getAwardKey(_award)); }

void addAwardCounter(cAwardStore::eAwardType _award, Int _value) {
    // A counter of 5 and a value of -2 give 5 + 4294967294, which wraps to 3.
    cProfile::setULong(getAwardKey(_award), getAwardCounter(_award) + static_cast<ULong>(_value));
}

void setAwardCounter(cAwardStore::eAwardType _award, ULong _value) {
    cProfile::setULong(getAwardKey(_award), _value);
}

void setAwardFlag(cAwardStore::eAwardType _award, Bool _won) { cProfile::setBool(getAwardKey(_award), _won); }

Bool isAwardWon(cAwardStore::eAwardType _award) { return cProfile::getBool(getAwardKey(_award)); }

Bool isAwardShown(cAwardStore::eAwardType _award) { return cProfile::getBool(makeAwardShowKey(_award)); }

void resetAwards() {
    for (Int a = 0; a < cAwardStore::AWARDS_COUNT; ++a) {
        const auto award = static_cast<cAwardStore::eAwardType>(a);
        setAwardFlag(award, false);
        setAwardCounter(award, 0);
        cProfile::setBool(makeAwardShowKey(a), false);
    }
    awardsResetPending = true;
}

void syncAwardShowFlags() {
    if (liveAwardGoals())
        for (Int a = 0; a < cAwardStore::AWARDS_COUNT; ++a)
            cProfile::setBool(makeAwardShowKey(a), isAwardWon(static_cast<cAwardStore::eAwardType>(a)));
    awardsResetPending = false;
}

UInt getCurrentRWorld() {
    const auto& map = cProfile::props<PROP_UINT>();
    // A lookup with find adds no entry for a missing property, as operator[] would.
    const auto it = map.find(modeKey(u"CurrentRWorld"));
    return it == map.end() ? 0 : it->second;
}

void setCurrentRWorld(UInt _world) { cProfile::props<PROP_UINT>()[modeKey(u"CurrentRWorld")] = _world; }

const Float* liveAwardGoals() { return g_liveGoals; }

void setLiveAwardGoals(const Float* _goals) { g_liveGoals = _goals; }
