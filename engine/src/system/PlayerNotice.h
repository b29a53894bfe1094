#pragma once
// What the player is told about their saved data: a save that failed, a
// damaged file restored from its last good copy or reset. Each kind of news
// is shown once per run, in a message box, and written to the "error" log.
#include "system/String.h"

namespace Engine {

enum class ePlayerNotice { SaveFailed, Restored, Reset, Count };

// Shows the text (and logs it) unless news of this kind was shown already in
// this run. Never throws.
void tellPlayerOnce(ePlayerNotice kind, const String& text) noexcept;
// The same, once per kind and file: news of one file does not hide news of
// another.
void tellPlayerOnce(ePlayerNotice kind, const String& file, const String& text) noexcept;

// What a per-user file holds, in the player's words: "the list of players",
// "a player's progress", "the unfinished level", "the best times", "the
// settings"; "a saved file" for any other.
String userFileWords(const String& path);
// "The saved file "<full path>" (<what it holds>)" for news of a file of
// the per-user folder.
String namedUserFile(const String& path);
// Remembers why a per-user file was given up: it could not be read at all
// (unreadable gives why: "permission denied", "it is a folder"), or, when
// unreadable is empty, it read but was damaged.
void noteFileTrouble(const String& path, const String& unreadable) noexcept;
// What happened to the file as noted: "could not be read (permission
// denied)", else "was damaged".
String fileTroubleWords(const String& path);
// Where the bad file went, in the same terms: "The damaged copy is kept
// beside it.", or for one that could not be read "What stood there is kept
// beside it as it was."
String keptBesideWords(const String& path);
// Forgets what was shown and noted (for tests, and a new run in the same
// process).
void resetPlayerNotices() noexcept;

// The words for a failed save of a file (its full path; may be empty),
// from the system's error code: "The game cannot save "<file>" (in the
// folder that XDG_DATA_HOME names): the disk is full." and the like.
String saveFailureWords(int error, const String& file = String());
// The same for a file whose folder is missing and cannot be made: names the
// missing folder, the folder it would be made in and why it cannot be
// ("... its folder "<folder>" is missing and cannot be made: "<parent>" is
// read-only.").
String missingFolderWords(const String& file, const String& folder, const String& parent, int error);
// The words for a last good copy (its full path) that could not be written
// while the file itself was saved.
String lastCopyFailureWords(int error, const String& copy);

}  // namespace Engine
