#pragma once
// The keeper of the per-user folder's files (what it knows of each file:
// one record, system/keeper/FileRecord.h): the list of players, each
// player's progress, the settings, the best times (the contract of each
// kind: system/UserFiles.h) and any other document of that folder read as
// XML. One rule for all of them, in one place:
//
// - a file is read and checked through its kind's check; one the check
//   refuses, or that does not parse or cannot be opened, is set aside as
//   "<name>.broken" (never deleted: one that cannot be moved stays where it
//   is, unread), and its last good copy ("<name>.last") is read where it
//   stands, then put back in the file's place (a failure of that costs
//   nothing); without a copy the game's own file beneath is read, if any;
// - a file missing beside its last good copy is read from the copy; such a
//   copy that is refused is set aside as the file's "<name>.broken", and
//   the player told, as for the file itself;
// - a read that fails for a reason that passes (isPassingError, no memory)
//   sets nothing aside and calls nothing damaged: the file is held as it is
//   (holdUnreadNow), nothing writes over it in this run, and
//   the next read tries again;
// - a file whose write the disk refused (a full disk, a read-only folder)
//   is kept in memory as it was to be written: read instead of the older
//   file while it is kept, and written at the next chance (writeUnwritten:
//   a save, the map shown again, the game's end); a write of the file that
//   goes through, or its deletion, makes it stale, and it is forgotten. The
//   game's end asks the keeper what is still kept;
// - the player is told, naming the file, what happened: a copy "restored"
//   only once it was put back in the file's place (else read where it
//   stands, and said so), a file "kept beside it" only once it was moved.
//   A hold is logged once, however often a wait tries the file again.
//
// A document is XML, or the bytes of a file judged by a check its caller
// hands over (the saved level, whose byte form and checks are the game's):
// the rule is the same for both. Its calls say what happened (eKeptRead),
// never through counters to compare. The XML parser knows nothing of this:
// the keeper installs itself as the parser's reader of the per-user folder
// (cXML::setCommonReader), so a document of that folder read through the
// resource manager keeps the same rule.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "system/String.h"
#include "system/UserFiles.h"
#include "system/keeper/FileRecord.h"
#include "system/XML.h"

namespace Engine {

// What a read of a file of the per-user folder came to.
enum class eKeptRead {
    // The file as it stands (or, with no file of the player there, the
    // game's own file of that name).
    Read,
    // Its last good copy: the file was refused (set aside, or left in
    // place when it could not be moved), or it was missing beside the copy.
    ReadFromCopy,
    // The file was refused and set aside, and no copy read: the game's own
    // file beneath it was read instead (its defaults).
    ReadDefaults,
    // Not read now, for a trouble that passes: the file is held as it is.
    HeldUnread,
    // Nothing could be read: the file (and its copy) refused, and nothing
    // beneath; or a file of the game that is not there.
    Lost,
};

struct sKeptRead {
    eKeptRead outcome = eKeptRead::Lost;
    // The document read (an XML read); null for HeldUnread and Lost.
    std::unique_ptr<cXML> doc;
    // The bytes read (a read of bytes); empty for HeldUnread and Lost.
    std::vector<Byte> bytes;
    // The digest of what was read (contentDigest).
    std::uint64_t digest = 0;
    // Why nothing was read, as the error trace gives it (HeldUnread, Lost).
    String words;
    // The system's error of a hold (ENOMEM when memory ran out), and its
    // words ("too many open files", "not enough memory").
    int error = 0;
    String why;
    // The file itself was refused: set aside, or left where it stands when
    // it could not be moved (leftInPlace).
    bool refused = false;
    bool leftInPlace = false;
    // Its last good copy was read whole, and taken or refused.
    bool copyRead = false;
    // The copy taken was put back in the file's place (else it was read
    // where it stands, and stays there).
    bool putBack = false;
    // What was read is what the disk holds at the path: the file as it
    // stands, or its copy standing alone (cXML::setCommonCopyAsItStands).
    bool asItStands = false;

    [[nodiscard]] bool read() const noexcept {
        return outcome == eKeptRead::Read || outcome == eKeptRead::ReadFromCopy || outcome == eKeptRead::ReadDefaults;
    }
};

class cUserFileKeeper {
public:
    // Whether there is a file of the player at the path of the per-user
    // folder for a reader to take: the file itself, something standing in
    // its place that cannot be opened (which the reader sets aside), its
    // last good copy alone, one held unread in this run (a trouble that
    // passes: it is there, whatever a look at it now says), or one the disk
    // did not take, kept in memory.
    [[nodiscard]] static bool isThere(const String& _file);

    // Reads a file by the keeper's rule, its content judged by the check
    // (none: any document that parses). A path with no file of the player
    // there reads the game's own file of that name (Read), else Lost. What
    // is kept of the file unwritten is read first: it is the newest.
    [[nodiscard]] static sKeptRead read(const String& _file, const cXML::CONTENT_CHECK& _check);
    // The same with the check of a kind of the contract (_player: the
    // player a progress file is read for).
    [[nodiscard]] static sKeptRead read(eUserFile _kind, const String& _file, const WString& _player = WString());

    // Why the bytes of a file are none its writer wrote; empty when they
    // are. _copy: they are its last good copy's. It may throw
    // std::bad_alloc (the file is then held, as for any trouble that passes)
    // or the reason.
    using BYTES_CHECK = std::function<String(const std::vector<Byte>& _bytes, bool _copy)>;
    // Reads a file of bytes by the same rule, its bytes judged by the check;
    // bytes refused before in this run (wasRefused) are refused unread.
    // The player is told nothing: the result says what happened (the file
    // refused or left in place, its copy read, put back or not, a hold and
    // why), and the caller tells it in the words of its kind. _subject names
    // the file in the log ("The saved level"). With no file of the player
    // there (nothing beneath is read): Lost, without words.
    [[nodiscard]] static sKeptRead readBytes(const String& _file, const BYTES_CHECK& _check, const String& _subject);

    // Sets aside a file read whole that its caller could not use after all
    // (what it holds does not fit where it is put), as a read that refuses
    // it does: the next read takes its last good copy. False when it cannot
    // be moved: it stays where it is. The name it went to goes to *_aside.
    // _digest: of the bytes refused, never taken again in this run.
    static bool setAside(const String& _file, String* _aside = nullptr, std::uint64_t _digest = 0);

    // What the disk did not take. Any thread may call these.
    //
    // Keeps the bytes a write of the file (a path of the per-user folder)
    // was to put there, the disk having refused them; _subject is what the
    // game's end calls them when they cannot be written even then ("The
    // unfinished level"; a text that lasts as long as the program). Kept per
    // file as it is on disk, and per per-user folder: only the folder's own
    // are written.
    static void keepUnwritten(const String& _file, std::vector<Byte> _bytes, const char* _subject);
    // Forgets what is kept for the file: the file manager does so for every
    // write of it that goes through and its deletion; a caller, for a file
    // dropped that is not on disk (a deleted player's).
    static void forgetUnwritten(const String& _file) noexcept;
    // Forgets everything kept (the game's end, once it told what it could
    // not write; a test).
    static void forgetAllUnwritten() noexcept;
    // Whether anything is kept for the per-user folder (of the subject,
    // when one is named).
    [[nodiscard]] static bool hasUnwritten(const char* _subject = nullptr) noexcept;
    // Whether bytes are kept for the file.
    [[nodiscard]] static bool isKeptUnwritten(const String& _file) noexcept;
    // The bytes kept for the file, to _bytes; false when none are.
    [[nodiscard]] static bool keptUnwritten(const String& _file, std::vector<Byte>& _bytes);
    // What the per-user folder has kept, by subject in the order first kept
    // (each subject once): what the game's end has yet to write.
    [[nodiscard]] static std::vector<const char*> unwrittenSubjects();
    // Writes what is kept for the per-user folder (only the subject's, when
    // one is named; never the file _skip, whose caller writes it itself).
    // What is written is forgotten; what fails stays kept, its failure noted
    // as every failed write is (see runSave). True when nothing failed.
    static bool writeUnwritten(const char* _subject = nullptr, const String& _skip = String());

    // The record of a file of the per-user folder (see FileRecord.h): what
    // this run knows of it. Any thread may call these.
    [[nodiscard]] static sFileRecord recordOf(const String& _file);
    // A reader accepted the generation of the file with this digest: it may
    // become the file's last good copy at the next write.
    static void noteAccepted(const String& _file, std::uint64_t _digest);
    // A reader refused what stands at the path.
    static void noteRefused(const String& _file);
    // Whether a reader refused bytes of the file (or its copy) with this
    // digest in this run: a read of bytes refuses them again, unread.
    [[nodiscard]] static bool wasRefused(const String& _file, std::uint64_t _digest);
    // Forgets what this run refused and read of every file (a new run in
    // the same process, as a test starts one); see forgetRefusals.
    static void forgetRefusals() noexcept;
    // The file (or its last good copy) could not be read now, for a trouble
    // that passes (_error; 0 when unknown): what stands there says nothing
    // of its bytes. Until a reader accepts or refuses it, or it is deleted,
    // it is held as it is in this run: the file manager neither sets it
    // aside nor writes over it, so that what a model above holds meanwhile
    // (defaults) never takes the place of the player's own.
    static void holdUnreadNow(const String& _file, int _error = 0);
    // Whether the file is held so; a file in a folder that could not be
    // listed for a shortage that passes is held too, until it lists.
    [[nodiscard]] static bool isHeldUnread(const String& _file);
    // Ends the hold of a file without a reader's word on what stands there
    // (the bytes the hold was about were read elsewhere, or are damaged and
    // dealt with): it is again a file this run knows nothing of.
    static void releaseHeld(const String& _file);

    // What the file manager did on disk, as it tells the record: a write of
    // the file went through (these bytes stand there now, and what was kept
    // unwritten is older); its last good copy was put back in its place; it
    // was deleted.
    static void noteWritten(const String& _file, std::uint64_t _digest);
    static void notePutBack(const String& _file, std::uint64_t _digest);
    static void noteDeleted(const String& _file) noexcept;
    // Whether the version of the file on disk with this digest may become
    // its last good copy (see sFileRecord::mayBecomeLastGood).
    [[nodiscard]] static bool mayBecomeLastGood(const String& _file, std::uint64_t _onDisk);
    // A new file manager: what was known of the files on disk is forgotten
    // (bytes kept unwritten stay, per folder).
    static void forgetDiskFacts() noexcept;

    // Makes the keeper the parser's reader of the per-user folder. Done by
    // the file manager as it starts; any thread may read after that.
    static void install() noexcept;

private:
    // The parser's reader (see cXML::setCommonReader): throws the trace of
    // a read that came to nothing.
    static bool readForParser(cXML& _doc, const String& _file, const cXML::CONTENT_CHECK& _check);
};

}  // namespace Engine
