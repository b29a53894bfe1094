#include "system/keeper/UserFileKeeper.h"

#include <cerrno>
#include <memory>
#include <new>

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/File.h"
#include "system/FileErrors.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"

namespace Engine {

bool cUserFileKeeper::isThere(const String& _file) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return false;
    return files->isCommonExist(_file) || !files->commonTrouble(_file).empty() || files->isOnlyLastGood(_file) ||
           files->isHeldUnread(_file);
}

sKeptRead cUserFileKeeper::read(const String& _file, const cXML::CONTENT_CHECK& _check) {
    sKeptRead result;
    try {
        auto doc = std::make_unique<cXML>();
        if (readInto(*doc, _file, _check, result)) {
            if (result.outcome == eKeptRead::HeldUnread || result.outcome == eKeptRead::Lost) {
                clearErrorTrace();
                return result;
            }
            doc->checkDepths(_file);
            // What a refused read left in the trace was dealt with.
            clearErrorTrace();
            result.doc = std::move(doc);
            return result;
        }
        // No file of the player there: the game's own file of that name.
        result.doc = std::make_unique<cXML>(_file);
        result.outcome = eKeptRead::Read;
        return result;
    } catch (const String& _trace) {
        result.words = _trace;
    } catch (...) {
        try {
            rethrowWithTrace("sKeptRead cUserFileKeeper::read(const String& _file, const cXML::CONTENT_CHECK& _check)");
        } catch (const String& _trace) {
            result.words = _trace;
        }
    }
    result.doc.reset();
    result.outcome = eKeptRead::Lost;
    clearErrorTrace();
    return result;
}

sKeptRead cUserFileKeeper::read(eUserFile _kind, const String& _file, const WString& _player) {
    return read(_file, userFileCheck(_kind, _player));
}

void cUserFileKeeper::install() noexcept { cXML::setCommonReader(&cUserFileKeeper::readForParser); }

bool cUserFileKeeper::readForParser(cXML& _doc, const String& _file, const cXML::CONTENT_CHECK& _check) {
    sKeptRead result;
    if (!readInto(_doc, _file, _check, result)) return false;
    if (result.outcome == eKeptRead::HeldUnread || result.outcome == eKeptRead::Lost) throw String(errorTrace());
    return true;
}

bool cUserFileKeeper::readInto(cXML& _doc, const String& _file, const cXML::CONTENT_CHECK& _check,
                               sKeptRead& _result) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return false;
    // A file of the per-user folder that cannot even be opened (no
    // permission, a link to nothing, a folder in its place) is as damaged
    // as one that does not parse.
    String trouble = files->commonTrouble(_file);
    bool fromCommon = !trouble.empty() || files->isCommonExist(_file);
    // The last good copy is read where it stands ("<name>.last"): after the
    // file was refused, or when it stands alone, the file missing beside it
    // (putting it back failed before).
    bool readingLast = false;
    // The file was missing beside its last good copy.
    bool lastAlone = false;
    if (!fromCommon && _check && files->isOnlyLastGood(_file)) {
        fromCommon = true;
        readingLast = true;
        lastAlone = true;
    }
    if (!fromCommon) return false;
    bool recovered = false;
    // The refused file could not be set aside: it stays where it is,
    // unread, and its last good copy is read where that stands.
    bool leftInPlace = false;
    // Why the file was refused and where it went, once it was set aside.
    String refusedFor;
    String setAsideAs;
    cXML::sReadFacts facts;
    const auto nothingRead = [&](eKeptRead _outcome, const String& _words) {
        _doc.clearContent();
        _result.outcome = _outcome;
        _result.words = _words;
        errorTrace() = _words;
        return true;
    };
    for (;;) {
        String reason;
        // Why the file could not be read at all; empty when it was read.
        String unreadable;
        // It was read, and its bytes were refused.
        bool bytesRefused = false;
        // No last good copy could be opened (none, or no file): nothing
        // more to log.
        bool noCopy = false;
        facts = cXML::sReadFacts();
        cPassingReadWatch watch;
        if (!trouble.empty()) {
            reason = "it can't be opened: " + trouble;
            unreadable = trouble;
        } else {
            std::unique_ptr<iFile> file;
            try {
                file.reset(readingLast ? files->openLastGood(_file) : files->open(_file));
            } catch (const std::bad_alloc&) {
                if (!fromCommon) throw;
                watch.outOfMemory();
                clearErrorTrace();
            } catch (...) {
                if (!fromCommon) throw;
                const String opened = errorTrace();
                clearErrorTrace();
                reason = opened.substr(0, opened.find('\n'));
                unreadable = reason;
            }
            if (file) {
                try {
                    // What a file of the per-user folder is, and which generation.
                    if (_doc.readFromFile(file.get(), errorTrace(), fromCommon ? &facts : nullptr)) {
                        // The game's own files beneath are taken as they are.
                        reason = _check && fromCommon ? _check(_doc, facts.rootTag) : String();
                        if (reason.empty()) break;
                        clearErrorTrace();
                    } else {
                        reason = errorTrace();
                    }
                    bytesRefused = true;
                } catch (const std::bad_alloc&) {
                    if (!fromCommon) throw;
                    watch.outOfMemory();
                    clearErrorTrace();
                }
            } else if (readingLast && reason.empty() && !watch.seen()) {
                reason = "there is no last good copy that can be opened";
                noCopy = true;
            }
            file.reset();
        }
        trouble.clear();
        if (!fromCommon) {
            errorTrace() = reason + " filename: " + files->diskPathOf(_file);
            throw String(errorTrace());
        }
        _doc.clearContent();
        if (watch.seen()) {
            // Not read now, for a reason that passes: nothing is known of
            // what the file (or its copy) holds. Both stay as they are, are
            // not written over in this run, and are read again the next time
            // they are needed.
            const String why = watch.why();
            _result.error = watch.error();
            files->holdUnreadNow(_file);
            logError("XML file \"" + _file + "\"" + (readingLast ? " (its last good copy)" : "") +
                     " could not be read now (" + why + "); it is kept as it is for later.");
            tellPlayerOnce(ePlayerNotice::UnreadableNow, _file, unreadableNowWords(_file, why));
            return nothingRead(eKeptRead::HeldUnread, "It could not be read now (" + why + ") filename: " + _file +
                                                          (readingLast ? " (its last good copy)" : ""));
        }
        // What the player had is told as it was: a file that could not be
        // read is not called damaged.
        if (!recovered && !lastAlone) noteFileTrouble(_file, unreadable);
        if (leftInPlace) {
            // The last good copy, read where it stands, is refused too.
            logError("XML file \"" + _file + "\": its last good copy does not read either (" + reason + ").");
            return nothingRead(eKeptRead::Lost, reason + " filename: " + _file + " (its last good copy)");
        }
        if (readingLast) {
            // The copy is refused as well, or there is none: it stays where
            // it is (it is what it was), and the file beneath is read, if any.
            String lastAside;
            // Damaged too: kept beside the file, under its next damaged
            // name, where no later save rotates over it.
            if (bytesRefused && files->setAsideLastGood(_file, &lastAside))
                logError("XML file \"" + _file + "\": its last good copy does not read either (" + reason +
                         "); renamed to \"" + lastAside + "\".");
            else if (!noCopy)
                logError("XML file \"" + _file + "\": its last good copy is not read (" + reason + ").");
            readingLast = false;
            fromCommon = false;
            // Nothing beneath it: the caller learns what was wrong with the
            // file it asked for, not that the name has gone.
            if (!files->isExist(_file))
                return nothingRead(eKeptRead::Lost, recovered ? refusedFor + " filename: " + _file +
                                                                    " (set aside as \"" + setAsideAs + "\")"
                                                              : reason + " filename: " + _file +
                                                                    " (its last good copy)");
            continue;
        }
        // A broken file of the per-user folder is kept aside for a look
        // later; its last good copy is read where it stands, else the file
        // beneath it. The player hears of the file only once it has read
        // whole. A file that was refused never becomes the last good copy.
        files->noteRefused(_file);
        recovered = true;
        String aside;
        if (!files->setAsideBroken(_file, &aside)) {
            // Never deleted: what cannot be moved stays as it is, and is not
            // read again. Its last good copy is read where it stands.
            leftInPlace = true;
            readingLast = true;
            logError("XML file \"" + _file + "\" in the common folder does not read (" + reason +
                     "); it cannot be set aside and is left where it is; its last good copy is read instead.");
            continue;
        }
        logError("XML file \"" + _file + "\" in the common folder does not read (" + reason + "); renamed to \"" +
                 aside + "\"; its last good copy is read instead, if there is one.");
        refusedFor = reason;
        setAsideAs = aside;
        readingLast = true;
    }
    if (readingLast && !leftInPlace) {
        // Read where it stands; put back in the file's place as a later
        // step, whose failure costs nothing: the copy stays as it is.
        if (files->restoreLastGood(_file))
            logError("XML file \"" + _file + "\": its last good copy was restored.");
        else
            logError("XML file \"" + _file + "\": its last good copy was read but could not be put back.");
    }
    // The file left in place stays refused: the copy read is not it.
    if (fromCommon && !leftInPlace) files->noteAccepted(_file, facts.digest);
    // A last good copy read where it stands, the file missing beside it, is
    // what the disk holds of the file as well: the next start reads it there
    // again, whether or not putting it back worked.
    _doc.setCommonCopyAsItStands(fromCommon && !recovered && (!readingLast || lastAlone));
    if (leftInPlace) {
        tellPlayerOnce(ePlayerNotice::Restored, _file,
                       namedUserFile(_file) + " " + fileTroubleWords(_file) +
                           " and cannot be moved aside: it is left as it is, and its last good copy is read "
                           "instead. The most recent changes may be missing.");
    } else if (readingLast && recovered) {
        tellPlayerOnce(ePlayerNotice::Restored, _file,
                       namedUserFile(_file) + " " + fileTroubleWords(_file) +
                           "; its last good copy was restored. The most recent changes may be missing.");
    } else if (recovered && !fromCommon && userFileWords(_file) != "a saved file") {
        // The game's own file beneath a player's file is read instead (other
        // files of the per-user folder, such as caches, are only logged).
        tellPlayerOnce(ePlayerNotice::Reset, _file,
                       namedUserFile(_file) + " " + fileTroubleWords(_file) +
                           " and could not be restored; the game's defaults are used. " + keptBesideWords(_file));
    }
    if (leftInPlace || readingLast)
        _result.outcome = eKeptRead::ReadFromCopy;
    else if (recovered || !fromCommon)
        _result.outcome = eKeptRead::ReadDefaults;
    else
        _result.outcome = eKeptRead::Read;
    return true;
}

}  // namespace Engine
