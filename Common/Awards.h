#pragma once
// The award values a player's profile keeps: per award a (0..21) the counter
// (ULong "Award" + a + 1 in two digits: "Award01".."Award22"), the won flag
// (Bool of the same name) and the shown flag (Bool "awardShow" + a). Both
// game modes share them. None of these saves the profile.
//
// Main thread only.
#include "system/String.h"
#include "system/Types.h"

inline constexpr Engine::Int AWARD_COUNT = 22;

// "Award01".."Award22" for award 0..21.
Engine::WString makeAwardKey(Engine::Int _award);
// "awardShow" + the award in decimal.
Engine::WString makeAwardShowKey(Engine::Int _award);
// counter = _value.
void setAwardCounter(Engine::Int _award, Engine::ULong _value);
// counter += _value in 32-bit unsigned arithmetic (-1 on 0 gives 4294967295).
void addAwardCounter(Engine::Int _award, Engine::Int _value);
void setAwardFlag(Engine::Int _award, Engine::Bool _value);
// Every counter 0, every won and shown flag false; the award check then
// brings the shown flags in line (awardsResetPending).
void resetAwards();
// Set by resetAwards until the award check has run.
extern Engine::Bool awardsResetPending;
