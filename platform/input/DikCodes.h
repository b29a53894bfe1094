/*
 * Names the one-byte key codes as plain constants, so input code can pass them wherever a code
 * number is expected. The fake input system, for one, uses such a code directly as the offset of a
 * keyboard record. Codes follow key positions rather than characters, so they can't be computed
 * from letters.
 */
#pragma once
// Keyboard scan codes as the input records and states carry them: the
// classic PC set-1 codes, with the extended (E0-prefixed) keys at 0x80 plus
// their code. These values are part of the game's data: control codes 0-255
// and the key-name table are indexed by them.
#include <cstdint>

namespace platform::dik {

constexpr std::uint8_t Escape = 0x01;
// The digit 0 comes after 9: digits 1 to 9 are the digit plus 1, while 0 is 0x0B.
constexpr std::uint8_t Key1 = 0x02, Key2 = 0x03, Key3 = 0x04, Key4 = 0x05, Key5 = 0x06;
constexpr std::uint8_t Key6 = 0x07, Key7 = 0x08, Key8 = 0x09, Key9 = 0x0A, Key0 = 0x0B;
constexpr std::uint8_t Minus = 0x0C, Equals = 0x0D, Back = 0x0E, Tab = 0x0F;
constexpr std::uint8_t Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16, I = 0x17;
constexpr std::uint8_t O = 0x18, P = 0x19, LBracket = 0x1A, RBracket = 0x1B, Return = 0x1C, LControl = 0x1D;
constexpr std::uint8_t A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24, K = 0x25;
constexpr std::uint8_t L = 0x26, Semicolon = 0x27, Apostrophe = 0x28, Grave = 0x29, LShift = 0x2A;
constexpr std::uint8_t Backslash = 0x2B, Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, N = 0x31;
constexpr std::uint8_t M = 0x32, Comma = 0x33, Period = 0x34, Slash = 0x35, RShift = 0x36;
constexpr std::uint8_t Multiply = 0x37, LMenu = 0x38, Space = 0x39, Capital = 0x3A;
// F1 to F10 are consecutive, so F10 is 0x3B + 9 = 0x44. F11 does not follow on from there but sits
// at 0x57, so a loop over function keys can't rely on one base.
constexpr std::uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41;
constexpr std::uint8_t F8 = 0x42, F9 = 0x43, F10 = 0x44, NumLock = 0x45, Scroll = 0x46;
// Keypad codes run row by row from the top, 7 8 9 before 4 5 6, with Subtract and Add in between;
// they don't rise with the digit.
constexpr std::uint8_t Numpad7 = 0x47, Numpad8 = 0x48, Numpad9 = 0x49, Subtract = 0x4A;
constexpr std::uint8_t Numpad4 = 0x4B, Numpad5 = 0x4C, Numpad6 = 0x4D, Add = 0x4E;
constexpr std::uint8_t Numpad1 = 0x4F, Numpad2 = 0x50, Numpad3 = 0x51, Numpad0 = 0x52, Decimal = 0x53;
constexpr std::uint8_t Oem102 = 0x56, F11 = 0x57, F12 = 0x58, F13 = 0x64, F14 = 0x65, F15 = 0x66;
constexpr std::uint8_t Kana = 0x70, AbntC1 = 0x73, Convert = 0x79, NoConvert = 0x7B, Yen = 0x7D;
constexpr std::uint8_t AbntC2 = 0x7E, NumpadEquals = 0x8D, PrevTrack = 0x90, At = 0x91, Colon = 0x92;
constexpr std::uint8_t Underline = 0x93, Kanji = 0x94, Stop = 0x95, Ax = 0x96, Unlabeled = 0x97;
// NumpadEnter is Return's 0x1C plus 0x80, and RControl is LControl's 0x1D plus 0x80, which keeps
// the paired keys distinct.
constexpr std::uint8_t NextTrack = 0x99, NumpadEnter = 0x9C, RControl = 0x9D, Mute = 0xA0;
constexpr std::uint8_t Calculator = 0xA1, PlayPause = 0xA2, MediaStop = 0xA4, VolumeDown = 0xAE;
constexpr std::uint8_t VolumeUp = 0xB0, WebHome = 0xB2, NumpadComma = 0xB3, Divide = 0xB5, SysRq = 0xB7;
// The navigation keys share base codes with the keypad: Home is Numpad7's 0x47 plus 0x80. Masking
// off the high bit would merge the two groups.
constexpr std::uint8_t RMenu = 0xB8, Pause = 0xC5, Home = 0xC7, Up = 0xC8, Prior = 0xC9, Left = 0xCB;
constexpr std::uint8_t Right = 0xCD, End = 0xCF, Down = 0xD0, Next = 0xD1, Insert = 0xD2, Delete = 0xD3;
constexpr std::uint8_t LWin = 0xDB, RWin = 0xDC, Apps = 0xDD, Power = 0xDE, Sleep = 0xDF, Wake = 0xE3;
constexpr std::uint8_t WebSearch = 0xE5, WebFavorites = 0xE6, WebRefresh = 0xE7, WebStop = 0xE8;
constexpr std::uint8_t WebForward = 0xE9, WebBack = 0xEA, MyComputer = 0xEB, Mail = 0xEC, MediaSelect = 0xED;

}  // namespace platform::dik
