// Display names of the keyboard's scan codes.
#include "input/Input.h"

namespace Engine {

// Fills m_keyNames from two tables: an unbroken run of codes where position gives the code, then
// pairs for the higher codes, which have gaps (0x54 and 0x55 get no name). Running it again
// rebuilds the same names.
void cInput::makeKeyNames() {
    // 0x01 to 0x53 are named in code order.
    static const char* const kFirst[] = {
        "Esc",      "1",        "2",        "3",         "4",        "5",        "6",        "7",        "8",
        "9",        "0",        "-",        "=",         "Back",     "Tab",      "Q",        "W",        "E",
        "R",        "T",        "Y",        "U",         "I",        "O",        "P",        "[",        "]",
        "Enter",    "L Ctr",    "A",        "S",         "D",        "F",        "G",        "H",        "J",
        "K",        "L",        ";",        "'",         "`",        "L Shift",  "\\",       "Z",        "X",
        "C",        "V",        "B",        "N",         "M",        ",",        ".",        "/",        "R Shift",
        "*",        "L Menu",   "Space",    "Caps Lock", "F1",       "F2",       "F3",       "F4",       "F5",
        "F6",       "F7",       "F8",       "F9",        "F10",      "Num Lock", "Scrol",    "NumPad 7", "NumPad 8",
        "NumPad 9", "NumPad -", "NumPad 4", "NumPad 5",  "NumPad 6", "NumPad +", "NumPad 1", "NumPad 2", "NumPad 3",
        "NumPad 0", "NumPad .",
    };
    // Position is the only link between a name and its code, so one name too few or too many would
    // shift every name after it; the build stops instead. Two swapped names would still pass.
    static_assert(sizeof kFirst / sizeof kFirst[0] == 0x53);

    // Each row carries its own code, so the order of rows has no effect. All codes here lie above
    // 0x53, so no row overwrites a name from kFirst.
    static const struct {
        UInt code;
        const char* name;
    } kOthers[] = {
        {0x56, "OEM_102"},     {0x57, "F11"},          {0x58, "F12"},          {0x64, "F13"},
        {0x65, "F14"},         {0x66, "F15"},          {0x70, "KANA"},         {0x73, "Abnt C1"},
        {0x79, "Convert"},     {0x7B, "No Convert"},   {0x7D, "Yen"},          {0x7E, "Abnt C2"},
        {0x8D, "NumPad ="},    {0x90, "Pre Vtrack"},   {0x91, "At"},           {0x92, "Colon"},
        {0x93, "Underline"},   {0x94, "Kanji"},        {0x95, "Stop"},         {0x96, "Ax"},
        {0x97, "Unlabeled"},   {0x99, "Next Track"},   {0x9C, "NumPad Enter"}, {0x9D, "R Ctr"},
        {0xA0, "Mute"},        {0xA1, "Calculator"},   {0xA2, "PlayPause"},    {0xA4, "MediaStop"},
        {0xAE, "Volume Down"}, {0xB0, "Volume Up"},    {0xB2, "Webhome"},      {0xB3, "NumPad ."},
        {0xB5, "NumPad /"},    {0xB7, "SYSRQ"},        {0xB8, "R Alt"},        {0xC5, "Pause"},
        {0xC7, "Home"},        {0xC8, "Up"},           {0xC9, "PgUp"},         {0xCB, "Left"},
        {0xCD, "Right"},       {0xCF, "End"},          {0xD0, "Down"},         {0xD1, "PgDn"},
        {0xD2, "Insert"},      {0xD3, "Delete"},       {0xDB, "L Win"},        {0xDC, "R Win"},
        {0xDD, "Menu"},        {0xDE, "Power"},        {0xDF, "Sleep"},        {0xE3, "Wake"},
        {0xE5, "WebSearch"},   {0xE6, "WebFavorites"}, {0xE7, "WebRefresh"},   {0xE8, "WebStop"},
        {0xE9, "WebForward"},  {0xEA, "WebBack"},      {0xEB, "MyComputer"},   {0xEC, "Mail"},
        {0xED, "MediaSelect"},
    };

    // Also drops the empty entries getKeyName has added, and invalidates the references it has
    // handed out.
    m_keyNames.clear();
    // Index 0 is code 0x01: "Q" at index 15 becomes 0x10, and the last name, at index 82, becomes
    // 0x53.
    for (UInt i = 0; i < sizeof kFirst / sizeof kFirst[0]; ++i) m_keyNames[i + 1] = kFirst[i];
    for (const auto& entry : kOthers) m_keyNames[entry.code] = entry.name;
}

// Answers a reference into m_keyNames, good until makeKeyNames clears it. The lookup may insert,
// so this cannot be a const method.
const String& cInput::getKeyName(UInt _code) {
    // A code without a name keeps an empty entry from now on.
    return m_keyNames[_code];
}

}  // namespace Engine
