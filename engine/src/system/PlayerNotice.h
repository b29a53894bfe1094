#pragma once
// What the player is told about their saved data: a save that failed, a
// damaged file restored from its last good copy or reset. Each kind of news
// is shown once per run, in a message box, and written to the "error" log.
// A box that cannot be made now (no descriptor or thread left) is kept and
// shown, in order, when it can be.
#include <cerrno>
#include <cstddef>
#include <exception>
#include <functional>

#include "system/String.h"

namespace Engine {

// LastCopyFailed: a file was saved, but not its last good copy; never
// swallowed by a costly save, which tells only what was not saved.
// UnreadableNow: a file could not be read for a reason that passes (too many
// open files, no memory, an I/O error); it stays as it is, to be read later.
enum class ePlayerNotice { SaveFailed, Restored, Reset, LastCopyFailed, UnreadableNow, Count };

// Shows a box to the player and writes its text to the "error" log. When the
// box cannot be made now, for a reason that passes (no descriptor or thread
// left), it is kept, after any kept before it, and the log says so once:
// the kept boxes are shown, in order and each once, at the next chance (the
// next box, or showKeptNotices). Once the game is ending, a box that cannot
// be made is written out (standard error) instead. Never throws, never
// waits for a box to become possible.
void tellPlayer(const String& caption, const String& text) noexcept;
// Tries the kept boxes again, in order, unless the last try was less than a
// second ago (the main loop calls it every frame: without kept boxes it only
// reads a flag). A box shown blocks as any box does.
void showKeptNotices() noexcept;
// How many boxes are kept to be shown later.
size_t keptNotices() noexcept;

// Shows the text (and logs it) unless news of this kind was shown already in
// this run. Never throws.
void tellPlayerOnce(ePlayerNotice kind, const String& text) noexcept;
// The same, once per kind and file: news of one file does not hide news of
// another. A file held for a read that failed for a reason that passes
// (cUserFileKeeper::holdUnreadNow) is never called restored or reset: the
// player was told it could not be read now, and it stays as it is; such
// news of it is logged only.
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
// The news of a per-user file that could not be read now, for a reason that
// passes (why, in the system's words): it is kept as it is (with its last
// good copy, when there is one), read again the next time it is needed,
// and not written over meanwhile.
String unreadableNowWords(const String& path, const String& why);
// "it is kept as it is, with its last good copy," of a per-user file held
// unread, without the copy when none stands beside it.
String keptAsItIsWords(const String& path);
// The news of a damaged per-user file whose last good copy was taken in its
// place: "<file> was damaged; its last good copy was restored." only when
// the copy was put back in the file's place; else the copy was read where
// it stands (taken says how: "its last good copy is read instead"), stays
// there, and is put back once the folder takes it.
String copyTakenWords(const String& path, bool putBack, const String& taken);
// Remembers that a per-user file was set aside (renamed beside itself).
void noteSetAside(const String& path) noexcept;
// Where the bad file went, in the same terms: "The damaged copy is kept
// beside it.", or for one that could not be read "What stood there is kept
// beside it as it was."; for one that was not set aside in this run "It is
// left where it is, as it was."
String keptBesideWords(const String& path);
// Forgets what was shown and noted, and the boxes kept (for tests, and a new
// run in the same process).
void resetPlayerNotices() noexcept;

// A write of a per-user file that did not go through: the system's error
// code and the file's full path. A write left out on purpose is one too:
// the file could not be read in this run (unread; error says why), and what
// memory holds is never written over it.
struct sWriteFailure {
    int error = 0;
    String path;
    bool unread = false;
};
// Said by whoever writes a per-user file (the file manager, a store that
// leaves a write out) as the write fails: it becomes part of the outcome of
// every save running on this thread (runSave).
void noteWriteFailure(int error, const String& path, bool unread = false) noexcept;

// What a save came to: what it threw (its error trace is left in
// errorTrace() for the caller, who clears it or throws it on), and whether
// a write of a per-user file it made did not go through, with the last
// such write.
struct sSaveOutcome {
    std::exception_ptr thrown;
    bool writeFailed = false;
    sWriteFailure lastFailure;

    [[nodiscard]] bool saved() const noexcept { return !thrown && !writeFailed; }
};
// Runs the save on this thread and says what it came to; what the save
// throws is caught into the outcome. A costly save's failure is told by its
// caller's own words (cCostlySave), not by the notice given once.
sSaveOutcome runSave(const std::function<void()>& save, bool costly = true) noexcept;

// A save whose failure costs the player (the unfinished level left, a
// level's result, what the game writes as it ends): its words name what was
// not saved, the folder and the reason, and what becomes of it ("after"):
// "The unfinished level was not saved in the folder "<folder>": the disk is
// full. <after>".
String notSavedWords(const String& what, const sWriteFailure& failure, const String& after);
// Shows such news (and logs it) every time, whatever was told before: the
// notices given once per kind never hide it. Never throws.
void tellPlayerOfLoss(const String& text) noexcept;
// The end's news of what it could not save: shown in a box (boxText) that
// the player closes, true once closed; when no box can be made, writtenText
// goes to standard error instead (it must not ask anything of a box) and
// the answer is false. Never throws.
bool tellPlayerOfLossInBox(const String& boxText, const String& writtenText) noexcept;
// What a failed save that is tried again later says of what it holds, for
// the system's error that stopped it: "... unless space is made there by
// then, it is lost." for a full disk, the remedy of the cause for others.
String keptUntilLaterWords(int error);
// What the player does about a failed write before the game tries once
// more, for the system's error: "Make space there" (a full disk only),
// "Close other programs", ...
String lossRemedyWords(int error);
// Runs the save (which may throw) as a costly one; when a write of it failed
// and the game is not ending, tells the loss of what (see notSavedWords,
// keptUntilLaterWords). True when nothing failed.
bool saveOrTellLoss(const String& what, const std::function<void()>& save) noexcept;
// Whether the game has begun to end: a save failing from then on is told by
// the end's own words (see tellPlayerOfLoss), not by the one that failed.
// As the end begins, the boxes still kept are written out (standard error),
// never waited for.
void setGameEnding(bool ending) noexcept;
bool gameEnding() noexcept;
// The end's one record of what it lost, from which its exit status is
// taken: noted whenever, since the game began to end, the player is told
// that something of theirs is lost (the end's own words of what it could
// not save, or a save outside them that failed: a notice of a failed save
// while the game ends is such news, told every time). Read from any
// thread; cleared as the next end begins.
void noteLostAtEnd() noexcept;
bool lostAtEnd() noexcept;
// While one lives on a thread, a failed save there is told by its caller's
// words for the loss (tellPlayerOfLoss), not also by the notice given once:
// that notice stays for a later failure.
class cCostlySave {
public:
    cCostlySave() noexcept;
    ~cCostlySave();
    cCostlySave(const cCostlySave&) = delete;
    cCostlySave& operator=(const cCostlySave&) = delete;
};

// The words for a failed save of a file (its full path; may be empty),
// from the system's error code: "The game cannot save "<file>" (in the
// folder that XDG_DATA_HOME names): the disk is full." and the like.
String saveFailureWords(int error, const String& file = String());
// The same for a file whose folder is missing and cannot be made: names the
// missing folder, the folder it would be made in and why it cannot be
// ("... its folder "<folder>" is missing and cannot be made: "<parent>" is
// read-only.").
String missingFolderWords(const String& file, const String& folder, const String& parent, int error);
// The words for a folder of the per-user folder (its full path) that could
// not be listed at the start, from the system's error: what happened, that
// the game reads its own files and saves nothing there in this run, and what
// to do for that cause. whole: the per-user folder itself.
String unreadFolderWords(const String& folder, int error, bool whole);
// The words for a last good copy (its full path) that could not be written
// while the file itself was saved.
String lastCopyFailureWords(int error, const String& copy);

}  // namespace Engine
