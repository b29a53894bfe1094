/*
 * Builds the profile key from the award index at each call and reads or writes the counters and
 * flags through it; resetAwards clears the three values of each award, then raises
 * awardsResetPending.
 */
#include "Common/Awards.h"

#include <string>

#include "system/Profile.h"

using namespace Engine;

Bool awardsResetPending = false;

WString makeAwardKey(Int _award) {
    // Award 8 gives n = 9 and "Award09"; award 9 gives "Award10" without an added zero.
    const Int n = _award + 1;
    return WString(("Award" + std::string(n < 10 ? "0" : "") + std::to_string(n)).c_str());
}

WString makeAwardShowKey(Int _award) { return u"awardShow" + intToWString(_award); }

void setAwardCounter(Int _award, ULong _value) { cProfile::setULong(makeAwardKey(_award), _value); }

void addAwardCounter(Int _award, Int _value) {
    const WString key = makeAwardKey(_award);
    cProfile::setULong(key, cProfile::getULong(key) + static_cast<ULong>(_value));
}

void setAwardFlag(Int _award, Bool _value) { cProfile::setBool(makeAwardKey(_award), _value); }

void resetAwards() {
    for (Int award = 0; award < AWARD_COUNT; ++award) {
        setAwardFlag(award, false);
        setAwardCounter(award, 0);
        cProfile::setBool(makeAwardShowKey(award), false);
    }
    awardsResetPending = true;
}
