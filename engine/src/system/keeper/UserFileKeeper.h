#pragma once
// The keeper of the per-user folder's files: the list of players, each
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
// - a file missing beside its last good copy is read from the copy;
// - a read that fails for a reason that passes (isPassingError, no memory)
//   sets nothing aside and calls nothing damaged: the file is held as it is
//   (iFileManager::holdUnreadNow), nothing writes over it in this run, and
//   the next read tries again;
// - the player is told, naming the file.
//
// Its calls say what happened (eKeptRead), never through counters to
// compare. The XML parser knows nothing of this: the keeper installs itself
// as the parser's reader of the per-user folder (cXML::setCommonReader), so
// a document of that folder read through the resource manager keeps the
// same rule.
#include <memory>

#include "system/String.h"
#include "system/UserFiles.h"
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
    // The document read; null for HeldUnread and Lost.
    std::unique_ptr<cXML> doc;
    // Why nothing was read, as the error trace gives it (HeldUnread, Lost).
    String words;
    // The system's error of a hold (ENOMEM when memory ran out).
    int error = 0;

    [[nodiscard]] bool read() const noexcept { return doc != nullptr; }
};

class cUserFileKeeper {
public:
    // Whether there is a file of the player at the path of the per-user
    // folder for a reader to take: the file itself, something standing in
    // its place that cannot be opened (which the reader sets aside), its
    // last good copy alone, or one held unread in this run (a trouble that
    // passes: it is there, whatever a look at it now says).
    [[nodiscard]] static bool isThere(const String& _file);

    // Reads a file by the keeper's rule, its content judged by the check
    // (none: any document that parses). A path with no file of the player
    // there reads the game's own file of that name (Read), else Lost.
    [[nodiscard]] static sKeptRead read(const String& _file, const cXML::CONTENT_CHECK& _check);
    // The same with the check of a kind of the contract (_player: the
    // player a progress file is read for).
    [[nodiscard]] static sKeptRead read(eUserFile _kind, const String& _file, const WString& _player = WString());

    // Makes the keeper the parser's reader of the per-user folder. Done by
    // the file manager as it starts; any thread may read after that.
    static void install() noexcept;

private:
    // The rule itself, reading into _doc. False when there is no file of the
    // player at the path (the caller reads the game's own file). Otherwise
    // the outcome goes to _result (its words and error; not its document),
    // and the error trace holds its words when nothing was read. Throws
    // what a read of the game's own file beneath throws.
    static bool readInto(cXML& _doc, const String& _file, const cXML::CONTENT_CHECK& _check, sKeptRead& _result);
    // The parser's reader (see cXML::setCommonReader): throws the trace of
    // a read that came to nothing.
    static bool readForParser(cXML& _doc, const String& _file, const cXML::CONTENT_CHECK& _check);
};

}  // namespace Engine
