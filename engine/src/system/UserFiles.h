#pragma once
// What a file of the per-user folder must be for the game to read it back.
//
// One contract for every such file: it is taken only when it is what some
// writer of this game writes (this build, an earlier one, or the file forms
// the game has always had), judged by its content: the root element, the
// parts every writer writes, and every value in the range and the form the
// writers give it. Anything else is refused. The reader (cXML with the
// kind's check) then sets the file aside as "<name>.broken" (or, when it
// cannot be moved, leaves it where it is and does not read it), reads its
// last good copy instead and tells the player, naming the file; a refused
// file never becomes the last good copy (iFileManager::writeFile).
//
// Damage is only what the bytes hold. A read that fails for a reason that
// passes (isPassingError: too many open files, an I/O error, no memory, a
// full disk on the way to putting a copy back...) sets nothing aside and
// calls nothing damaged: the reader holds the file (holdUnreadNow), tells
// the player it could not be read now, naming it, and fails; nothing
// writes over the file in that run, and the next read tries again. A last
// good copy is read where it stands; putting it back in the file's place
// comes after, and its failure costs nothing (the player is then told the
// copy is read where it stands, never that it was restored). A file missing
// beside its last good copy is read from the copy (isOnlyLastGood); a copy
// standing alone that is refused is set aside too, and the player told.
//
// | kind                      | root      | every writer writes                    | values                                             |
// |---------------------------|-----------|----------------------------------------|----------------------------------------------------|
// | the list of players       | Profiles  | one Profile with a Name at least       | names of at most LONGEST_NAME units; an ID that    |
// | (profiles/profiles.xml)   |           |                                        | does not read keeps its entry aside, a NextID that |
// |                           |           |                                        | does not read is worked out again (cProfile)       |
// | a player's progress       | Props     | one prop at least (the new-player      | Name, when there, is the player's (a Props without |
// | (profiles/<ID>.xml)       |           | defaults), each with Name, Val, Type   | one is the player the list names for the ID); each |
// |                           |           |                                        | Val in its Type's written form, and the game's own |
// |                           |           |                                        | ranges (cProfile::checkPropertyCallback). A key    |
// |                           |           |                                        | the defaults lay down may be missing: its default  |
// |                           |           |                                        | stands                                             |
// | the settings              | main      | the section graphics (the renderer     | Sound/Music and Sound/Sound whole numbers 0..100   |
// | (sys/settings.xml)        |           | writes its window in every run)        | (or empty). The window's width, height and         |
// |                           |           |                                        | fullscreen are the renderer's to judge: a window   |
// |                           |           |                                        | that cannot be used gives way to the default one   |
// | the best times            | BestTimes | the lists Story and Normal, each       | time: whole seconds in decimal digits, at most     |
// | (BestTimes.xml)           |           | level with a time and a name           | LONGEST_BEST_TIME (59999, "999:59"); name: at most |
// |                           |           |                                        | LONGEST_NAME units                                 |
//
// The saved unfinished level is checked by its own reader against the level
// it names (the level's data is not the engine's).
#include <cstddef>
#include <span>

#include "system/String.h"
#include "system/Types.h"
#include "system/XML.h"

namespace Engine {

// The longest best time the game shows and keeps, in whole seconds: "999:59",
// three figures of minutes, which every panel that shows a best time has room
// for (and formatTime shows exactly). The best-time store never records or
// writes a longer time, and a file that holds one is refused.
inline constexpr ULong LONGEST_BEST_TIME = 999 * 60 + 59;

enum class eUserFile { PlayerList, Progress, Settings, BestTimes, Count };

struct sUserFileRule {
    eUserFile kind;
    // The file's name in the per-user folder ("<ID>" for a player's ID text).
    const char* file;
    // The root element every writer writes.
    const char* root;
    // The parts every writer writes and the values' forms (see the table
    // above): why the document is none a writer wrote, or empty. The root
    // has been checked. _player is the player the file is read for (the
    // progress file only).
    String (*content)(const cXML& _doc, const WString& _player);
};

// The contract, one row per kind, in the order of eUserFile.
std::span<const sUserFileRule> userFileRules();
const sUserFileRule& userFileRule(eUserFile _kind);

// Why the document read from a file of the kind is none a writer of the game
// wrote; empty when it is one.
String checkUserFile(eUserFile _kind, const cXML& _doc, const String& _rootTag, const WString& _player = WString());
// The same as the check the reader takes (cXML(file, check)).
cXML::CONTENT_CHECK userFileCheck(eUserFile _kind, const WString& _player = WString());

}  // namespace Engine
