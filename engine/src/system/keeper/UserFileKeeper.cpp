#include "system/keeper/UserFileKeeper.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/File.h"
#include "system/FileErrors.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/ResourceManager.h"
#include "system/TextConvert.h"

namespace Engine {

namespace {

// The records of the per-user folder's files (see FileRecord.h), by folder
// and by path as the folder's index folds it. Any thread may ask or change
// one (a file written on another thread is Written); a lock guards them,
// never held across a step on disk.
class cFileRecords {
public:
    using KEY = std::pair<WString, String>;

    // Applies an event to the file's record.
    void step(const KEY& _key, eFileEvent _event, std::uint64_t _digest = 0, int _error = 0) {
        const std::lock_guard<std::mutex> hold(m_lock);
        sFileRecord& record = m_files[_key];
        nextState(record, _event, _digest, _error);
        if (record.empty()) m_files.erase(_key);
    }
    // A copy of the file's record (Unknown when there is none).
    sFileRecord of(const KEY& _key) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_files.find(_key);
        return found == m_files.end() ? sFileRecord() : found->second;
    }
    eFileState stateOf(const KEY& _key) const noexcept {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_files.find(_key);
        return found == m_files.end() ? eFileState::Unknown : found->second.state;
    }
    bool wasRefused(const KEY& _key, std::uint64_t _digest) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_files.find(_key);
        return found != m_files.end() && found->second.refused.count(_digest) != 0;
    }
    void forgetRefusals() noexcept {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (auto entry = m_files.begin(); entry != m_files.end();) {
            Engine::forgetRefusals(entry->second);
            entry = entry->second.empty() ? m_files.erase(entry) : std::next(entry);
        }
    }
    bool mayBecomeLastGood(const KEY& _key, std::uint64_t _onDisk) const noexcept {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_files.find(_key);
        return found == m_files.end() || found->second.mayBecomeLastGood(_onDisk);
    }
    // What a run knows of the files on disk starts anew with a file manager
    // (another folder, another start); bytes pending stay until written.
    void forgetDiskFacts() noexcept {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (auto entry = m_files.begin(); entry != m_files.end();) {
            sFileRecord& record = entry->second;
            record.state = eFileState::Unknown;
            record.digest = 0;
            record.error = 0;
            record.refused.clear();
            record.fileRead = false;
            record.copyRead = false;
            entry = record.empty() ? m_files.erase(entry) : std::next(entry);
        }
    }

    // Bytes pending (see sFileRecord): kept, forgotten, asked for.
    void keep(const KEY& _key, const String& _path, std::vector<Byte> _bytes, const char* _subject) {
        const std::lock_guard<std::mutex> hold(m_lock);
        sFileRecord& record = m_files[_key];
        if (!record.hasPending) record.order = ++m_kept;
        record.hasPending = true;
        record.pending = std::move(_bytes);
        record.path = _path;
        record.subject = _subject;
    }
    void forget(const KEY& _key) {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_files.find(_key);
        if (found == m_files.end()) return;
        found->second.hasPending = false;
        found->second.pending.clear();
        if (found->second.empty()) m_files.erase(found);
    }
    void forgetAllPending() noexcept {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (auto entry = m_files.begin(); entry != m_files.end();) {
            entry->second.hasPending = false;
            entry->second.pending.clear();
            entry = entry->second.empty() ? m_files.erase(entry) : std::next(entry);
        }
    }
    // Every record of the folder with bytes pending (only the subject's,
    // when one is named; not the file _skip), copied: in the order first
    // kept.
    std::vector<sFileRecord> pendingOf(const WString& _folder, const char* _subject = nullptr,
                                       const String& _skip = String()) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        std::vector<sFileRecord> found;
        for (const auto& [key, record] : m_files)
            if (record.hasPending && key.first == _folder && key.second != _skip &&
                (!_subject || std::strcmp(record.subject, _subject) == 0))
                found.push_back(record);
        std::sort(found.begin(), found.end(),
                  [](const sFileRecord& _a, const sFileRecord& _b) { return _a.order < _b.order; });
        return found;
    }
    // Whether the folder has bytes pending (of the subject, when one is
    // named).
    bool hasPending(const WString& _folder, const char* _subject) const noexcept {
        const std::lock_guard<std::mutex> hold(m_lock);
        return std::any_of(m_files.begin(), m_files.end(), [&](const auto& _entry) {
            return _entry.second.hasPending && _entry.first.first == _folder &&
                   (!_subject || std::strcmp(_entry.second.subject, _subject) == 0);
        });
    }
    // The subjects of the folder's bytes pending, each once, in the order
    // first kept (the bytes are not copied).
    std::vector<const char*> subjects(const WString& _folder) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::pair<ULong, const char*>> found;
        for (const auto& entry : m_files) {
            const sFileRecord& record = entry.second;
            if (!record.hasPending || entry.first.first != _folder) continue;
            const auto same = std::find_if(found.begin(), found.end(), [&record](const auto& _seen) {
                return std::strcmp(_seen.second, record.subject) == 0;
            });
            if (same == found.end())
                found.emplace_back(record.order, record.subject);
            else
                same->first = std::min(same->first, record.order);
        }
        std::sort(found.begin(), found.end());
        std::vector<const char*> named;
        named.reserve(found.size());
        for (const auto& [order, subject] : found) named.push_back(subject);
        return named;
    }
    // The bytes pending for the file, to _bytes; false when none.
    bool pendingBytes(const KEY& _key, std::vector<Byte>* _bytes) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_files.find(_key);
        if (found == m_files.end() || !found->second.hasPending) return false;
        if (_bytes) *_bytes = found->second.pending;
        return true;
    }

private:
    mutable std::mutex m_lock;
    std::map<KEY, sFileRecord> m_files;
    ULong m_kept = 0;
};

cFileRecords& records() {
    static cFileRecords all;
    return all;
}

// The key of a file's record: its per-user folder, and its path folded as
// the folder's index folds it (one file, whatever case or slashes its
// callers write).
cFileRecords::KEY recordKey(const iFileManager& _files, const String& _file) {
    String path = _file;
    std::replace(path.begin(), path.end(), '\\', '/');
    lowerAscii(path);
    return {_files.getCommonDir(), path};
}

// Bytes in memory read as a file (what is kept of a file unwritten).
class cBytesFile : public iFile {
public:
    explicit cBytesFile(const std::vector<Byte>& _bytes) : m_bytes(_bytes) {}
    [[nodiscard]] ULong getSize() const override { return static_cast<ULong>(m_bytes.size()); }
    ULong seek(const Long _distance, const eSeekFrom _from) override {
        const long long base = _from == SEEK_FROM_CURRENT ? static_cast<long long>(m_at)
                               : _from == SEEK_FROM_END   ? static_cast<long long>(m_bytes.size())
                                                          : 0;
        const long long to = base + _distance;
        if (to < 0 || to > static_cast<long long>(m_bytes.size())) return 0xFFFFFFFFu;
        m_at = static_cast<size_t>(to);
        return static_cast<ULong>(m_at);
    }
    ULong read(void* _buffer, const ULong _length) override {
        const size_t count = std::min<size_t>(_length, m_bytes.size() - m_at);
        if (count != 0) std::memcpy(_buffer, m_bytes.data() + m_at, count);
        m_at += count;
        return static_cast<ULong>(count);
    }
    ULong write(const void*, const ULong) override { return 0; }
    void close() override {}

private:
    const std::vector<Byte>& m_bytes;
    size_t m_at = 0;
};

// How the rule reads one form of document: its bytes from an open file,
// judged by the form's check.
class iKeptForm {
public:
    virtual ~iKeptForm() = default;
    // What the log calls the file ("XML file", "The saved level").
    [[nodiscard]] virtual String subject() const = 0;
    // A copy alone beside a missing file is read only with a check.
    [[nodiscard]] virtual bool checked() const = 0;
    // The keeper tells the player what came of the read (else its caller).
    [[nodiscard]] virtual bool tells() const = 0;
    // Reads the open file (_common: one of the player's, judged; else the
    // game's own beneath, taken as it is; _copy: its last good copy). True
    // when it is taken; else why not goes to _reason. The digest of the
    // bytes read goes to _digest. Memory running out is thrown.
    virtual bool take(iFile& _file, bool _common, bool _copy, String& _reason, std::uint64_t& _digest) = 0;
    // Forgets what a refused read left.
    virtual void clear() = 0;
};

class cXmlForm : public iKeptForm {
public:
    cXmlForm(cXML& _doc, const cXML::CONTENT_CHECK& _check) : m_doc(_doc), m_check(_check) {}
    [[nodiscard]] String subject() const override { return "XML file"; }
    [[nodiscard]] bool checked() const override { return static_cast<bool>(m_check); }
    [[nodiscard]] bool tells() const override { return true; }
    bool take(iFile& _file, bool _common, bool, String& _reason, std::uint64_t& _digest) override {
        // What a file of the per-user folder is, and which generation.
        cXML::sReadFacts facts;
        if (!m_doc.readFromFile(&_file, errorTrace(), _common ? &facts : nullptr)) {
            _reason = errorTrace();
            return false;
        }
        _digest = facts.digest;
        // The game's own files beneath are taken as they are.
        _reason = m_check && _common ? m_check(m_doc, facts.rootTag) : String();
        if (_reason.empty()) return true;
        clearErrorTrace();
        return false;
    }
    void clear() override { m_doc.clearContent(); }

private:
    cXML& m_doc;
    const cXML::CONTENT_CHECK& m_check;
};

class cBytesForm : public iKeptForm {
public:
    cBytesForm(std::vector<Byte>& _bytes, const cUserFileKeeper::BYTES_CHECK& _check, const String& _subject,
               const String& _file)
        : m_bytes(_bytes), m_check(_check), m_subject(_subject), m_file(_file) {}
    [[nodiscard]] String subject() const override { return m_subject; }
    [[nodiscard]] bool checked() const override { return true; }
    [[nodiscard]] bool tells() const override { return false; }
    bool take(iFile& _file, bool, bool _copy, String& _reason, std::uint64_t& _digest) override {
        const ULong size = _file.getSize();
        m_bytes.resize(size);
        // A read that fails part way gives fewer bytes, which the check
        // refuses; one that fails for a reason that passes is held.
        const ULong got = size == 0 ? 0 : _file.read(m_bytes.data(), size);
        m_bytes.resize(got);
        _digest = contentDigest(m_bytes.data(), m_bytes.size());
        // Never the same failure twice: bytes refused once are refused
        // again, unread.
        if (cUserFileKeeper::wasRefused(m_file, _digest)) {
            _reason = "it was refused before in this run";
            return false;
        }
        try {
            _reason = m_check ? m_check(m_bytes, _copy) : String();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const String& _error) {
            _reason = _error;
        } catch (...) {
            _reason = errorTrace();
        }
        if (_reason.empty()) return true;
        clearErrorTrace();
        return false;
    }
    void clear() override { m_bytes.clear(); }

private:
    std::vector<Byte>& m_bytes;
    const cUserFileKeeper::BYTES_CHECK& m_check;
    String m_subject;
    String m_file;
};

// Reads what is kept of the file unwritten, through the form. False when
// nothing is (any more): bytes the game made that do not read back are
// forgotten, and the file on disk is read. Memory running out on the way
// holds the file, as for any trouble that passes: the bytes stay kept.
bool readUnwritten(iKeptForm& _form, iFileManager& _files, const String& _file, sKeptRead& _result) {
    String reason;
    try {
        std::vector<Byte> bytes;
        if (!records().pendingBytes(recordKey(_files, _file), &bytes)) return false;
        cBytesFile memory(bytes);
        std::uint64_t digest = 0;
        if (_form.take(memory, true, false, reason, digest)) {
            _result.outcome = eKeptRead::Read;
            _result.digest = digest;
            return true;
        }
    } catch (const std::bad_alloc&) {
        clearErrorTrace();
        _form.clear();
        const String why = "not enough memory";
        _result.outcome = eKeptRead::HeldUnread;
        _result.error = ENOMEM;
        _result.why = why;
        cUserFileKeeper::holdUnreadNow(_file, ENOMEM);
        logError(_form.subject() + " \"" + _file + "\": what was kept of it in memory could not be read now (" + why +
                 "); it is kept for later.");
        if (_form.tells()) tellPlayerOnce(ePlayerNotice::UnreadableNow, _file, unreadableNowWords(_file, why));
        _result.words = "It could not be read now (" + why + ") filename: " + _file;
        errorTrace() = _result.words;
        return true;
    }
    _form.clear();
    clearErrorTrace();
    logError(_form.subject() + " \"" + _file +
             "\": what was kept of it in memory after the disk refused it does not read (" + reason +
             "); it is forgotten, and the file on disk is read.");
    cUserFileKeeper::forgetUnwritten(_file);
    return false;
}

// The rule itself, reading through the form. False when there is no file of
// the player at the path (the caller reads the game's own file). Otherwise
// the outcome goes to _result (its words, error and facts; not its
// document), and the error trace holds its words when nothing was read.
// Throws what a read of the game's own file beneath throws.
bool keepRead(iKeptForm& _form, const String& _file, sKeptRead& _result) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return false;
    // What the disk did not take is the newest of the file: it is read as
    // the file, while it is kept.
    if (readUnwritten(_form, *files, _file, _result)) return true;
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
    if (!fromCommon && _form.checked() && files->isOnlyLastGood(_file)) {
        fromCommon = true;
        readingLast = true;
        lastAlone = true;
    }
    // A file of the player's (one read by its kind's check) not indexed,
    // yet held: its folder could not be listed for a trouble that passes
    // (see cUserFileKeeper::isHeldUnread). What it holds is not known: nothing
    // of the game's takes its place. The game's own files are read as ever.
    if (!fromCommon && _form.checked() && cUserFileKeeper::isHeldUnread(_file)) {
        // Held as any file read now is, past the listing: a folder that
        // lists later says nothing yet of what the file holds.
        cUserFileKeeper::holdUnreadNow(_file);
        _form.clear();
        _result.outcome = eKeptRead::HeldUnread;
        _result.words = "It could not be read now (its folder could not be listed) filename: " + _file;
        errorTrace() = _result.words;
        return true;
    }
    if (!fromCommon) return false;
    bool recovered = false;
    // The refused file could not be set aside: it stays where it is,
    // unread, and its last good copy is read where that stands.
    bool leftInPlace = false;
    // Why the file was refused and where it went, once it was set aside.
    String refusedFor;
    String setAsideAs;
    // The digest of what was taken.
    std::uint64_t digest = 0;
    const auto nothingRead = [&](eKeptRead _outcome, const String& _words) {
        _form.clear();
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
        // The system's error of an open or a read of the file (or its copy)
        // that failed, as the trace caught or the file tells it; one that
        // passes holds the file, as does memory running out.
        int failed = 0;
        bool noMemory = false;
        if (!trouble.empty()) {
            reason = "it can't be opened: " + trouble;
            unreadable = trouble;
        } else {
            std::unique_ptr<iFile> file;
            try {
                file.reset(readingLast ? files->openLastGood(_file) : files->open(_file));
            } catch (const cNoMemoryTrace&) {
                if (!fromCommon) throw;
                failed = ENOMEM;
                clearErrorTrace();
            } catch (const std::bad_alloc&) {
                if (!fromCommon) throw;
                noMemory = true;
                clearErrorTrace();
            } catch (...) {
                if (!fromCommon) throw;
                failed = caughtSystemError();
                const String opened = errorTrace();
                clearErrorTrace();
                reason = opened.substr(0, opened.find('\n'));
                unreadable = reason;
            }
            if (file) {
                try {
                    digest = 0;
                    const bool taken = _form.take(*file, fromCommon, readingLast, reason, digest);
                    if (readingLast) _result.copyRead = true;
                    if (taken) break;
                    // Its last good copy refused: never taken in this run.
                    if (readingLast) records().step(recordKey(*files, _file), eFileEvent::CopyRefused, digest);
                    if (reason.empty()) reason = "it does not read";
                    bytesRefused = true;
                    failed = file->readError();
                } catch (const std::bad_alloc& outOfMemory) {
                    if (!fromCommon) throw;
                    failed = file->readError();
                    if (!isPassingError(failed) && dynamic_cast<const cNoMemoryTrace*>(&outOfMemory)) failed = ENOMEM;
                    noMemory = true;
                    clearErrorTrace();
                }
            } else if (readingLast && reason.empty() && !isPassingError(failed) && !noMemory) {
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
        _form.clear();
        if (isPassingError(failed) || noMemory) {
            // Not read now, for a reason that passes: nothing is known of
            // what the file (or its copy) holds. Both stay as they are, are
            // not written over in this run, and are read again the next time
            // they are needed.
            const bool said = isPassingError(failed);
            const String why = said ? systemErrorWords(failed) : String("not enough memory");
            _result.error = said ? failed : ENOMEM;
            _result.why = why;
            // Logged once per hold: a wait tries the file again and again.
            const bool heldBefore = cUserFileKeeper::isHeldUnread(_file);
            cUserFileKeeper::holdUnreadNow(_file, _result.error);
            if (!heldBefore)
                logError(_form.subject() + " \"" + _file + "\"" + (readingLast ? " (its last good copy)" : "") +
                         " could not be read now (" + why + "); it is kept as it is for later.");
            if (_form.tells()) tellPlayerOnce(ePlayerNotice::UnreadableNow, _file, unreadableNowWords(_file, why));
            return nothingRead(eKeptRead::HeldUnread, "It could not be read now (" + why + ") filename: " + _file +
                                                          (readingLast ? " (its last good copy)" : ""));
        }
        // What the player had is told as it was: a file that could not be
        // read is not called damaged.
        if (!recovered && !lastAlone) noteFileTrouble(_file, unreadable);
        if (leftInPlace) {
            // The last good copy, read where it stands, is refused too.
            logError(_form.subject() + " \"" + _file + "\": its last good copy does not read either (" + reason + ").");
            return nothingRead(eKeptRead::Lost, reason + " filename: " + _file + " (its last good copy)");
        }
        if (readingLast) {
            // The copy is refused as well, or there is none: it stays where
            // it is (it is what it was), and the file beneath is read, if any.
            String lastAside;
            // Damaged too: kept beside the file, under its next damaged
            // name, where no later save rotates over it.
            if (bytesRefused && files->setAsideLastGood(_file, &lastAside))
                logError(_form.subject() + " \"" + _file + "\": its last good copy does not read either (" + reason +
                         "); renamed to \"" + lastAside + "\".");
            else if (!noCopy)
                logError(_form.subject() + " \"" + _file + "\": its last good copy is not read (" + reason + ").");
            readingLast = false;
            fromCommon = false;
            // Nothing beneath it: the caller learns what was wrong with the
            // file it asked for, not that the name has gone.
            if (!files->isExist(_file))
                return nothingRead(eKeptRead::Lost,
                                   recovered
                                       ? refusedFor + " filename: " + _file + " (set aside as \"" + setAsideAs + "\")"
                                       : reason + " filename: " + _file + " (its last good copy)");
            continue;
        }
        // A broken file of the per-user folder is kept aside for a look
        // later; its last good copy is read where it stands, else the file
        // beneath it. The player hears of the file only once it has read
        // whole. A file that was refused never becomes the last good copy.
        records().step(recordKey(*files, _file), eFileEvent::Refused, bytesRefused ? digest : 0);
        recovered = true;
        _result.refused = true;
        String aside;
        if (!files->setAsideBroken(_file, &aside)) {
            // Never deleted: what cannot be moved stays as it is, and is not
            // read again. Its last good copy is read where it stands.
            records().step(recordKey(*files, _file), eFileEvent::NotMoved);
            leftInPlace = true;
            _result.leftInPlace = true;
            readingLast = true;
            logError(_form.subject() + " \"" + _file + "\" in the common folder does not read (" + reason +
                     "); it cannot be set aside and is left where it is; its last good copy is read instead.");
            continue;
        }
        records().step(recordKey(*files, _file), eFileEvent::Moved);
        logError(_form.subject() + " \"" + _file + "\" in the common folder does not read (" + reason +
                 "); renamed to \"" + aside + "\"; its last good copy is read instead, if there is one.");
        refusedFor = reason;
        setAsideAs = aside;
        readingLast = true;
    }
    // Its last good copy taken (beside a file left in place, the file's
    // record stays as it is: the copy read is not it).
    if (readingLast) records().step(recordKey(*files, _file), eFileEvent::CopyRead, digest);
    if (readingLast && !leftInPlace) {
        // Read where it stands; put back in the file's place as a later
        // step, whose failure costs nothing: the copy stays as it is.
        _result.putBack = files->restoreLastGood(_file);
        if (_result.putBack)
            logError(_form.subject() + " \"" + _file + "\": its last good copy was restored.");
        else
            logError(_form.subject() + " \"" + _file + "\": its last good copy was read but could not be put back.");
    }
    // The file as it stands was taken. (The file left in place stays
    // refused: the copy read is not it.)
    if (fromCommon && !readingLast) records().step(recordKey(*files, _file), eFileEvent::Accepted, digest);
    _result.digest = digest;
    // A last good copy read where it stands, the file missing beside it, is
    // what the disk holds of the file as well: the next start reads it there
    // again, whether or not putting it back worked.
    _result.asItStands = fromCommon && !recovered && (!readingLast || lastAlone);
    // A form whose caller tells the player in words of its own leaves it to
    // the caller.
    if (_form.tells()) {
        if (leftInPlace) {
            tellPlayerOnce(ePlayerNotice::Restored, _file,
                           namedUserFile(_file) + " " + fileTroubleWords(_file) +
                               " and cannot be moved aside: it is left as it is, and its last good copy is read "
                               "instead. The most recent changes may be missing.");
        } else if (readingLast && recovered) {
            // Restored only when it was put back: else it is read where it
            // stands, and stays there.
            tellPlayerOnce(ePlayerNotice::Restored, _file,
                           copyTakenWords(_file, _result.putBack, "its last good copy is read instead"));
        } else if ((recovered || lastAlone) && !fromCommon && userFileWords(_file) != "a saved file") {
            // The game's own file beneath a player's file is read instead,
            // the file refused or its copy standing alone refused (other
            // files of the per-user folder, such as caches, are only logged).
            tellPlayerOnce(ePlayerNotice::Reset, _file,
                           namedUserFile(_file) + " " + fileTroubleWords(_file) +
                               " and could not be restored; the game's defaults are used. " + keptBesideWords(_file));
        }
    }
    if (leftInPlace || readingLast)
        _result.outcome = eKeptRead::ReadFromCopy;
    else if (recovered || !fromCommon)
        _result.outcome = eKeptRead::ReadDefaults;
    else
        _result.outcome = eKeptRead::Read;
    return true;
}

}  // namespace

bool cUserFileKeeper::isThere(const String& _file) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return false;
    return isKeptUnwritten(_file) || files->isCommonExist(_file) || !files->commonTrouble(_file).empty() ||
           files->isOnlyLastGood(_file) || isHeldUnread(_file);
}

namespace {

// A read that came to nothing, from inside the catch of what it threw: its
// words are the trace (a trace thrown as it is, else one begun here).
sKeptRead lostAsCaught(const char* _name) {
    sKeptRead result;
    try {
        try {
            throw;
        } catch (const String& _trace) {
            result.words = _trace;
        } catch (...) {
            rethrowWithTrace(_name);
        }
    } catch (const String& _trace) {
        result.words = _trace;
    }
    clearErrorTrace();
    return result;
}

}  // namespace

sKeptRead cUserFileKeeper::read(const String& _file, const cXML::CONTENT_CHECK& _check) {
    sKeptRead result;
    try {
        auto doc = std::make_unique<cXML>();
        cXmlForm form(*doc, _check);
        if (keepRead(form, _file, result)) {
            if (!result.read()) {
                clearErrorTrace();
                return result;
            }
            doc->setCommonCopyAsItStands(result.asItStands);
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
    } catch (...) {
        return lostAsCaught("sKeptRead cUserFileKeeper::read(const String& _file, const cXML::CONTENT_CHECK& _check)");
    }
}

sKeptRead cUserFileKeeper::read(eUserFile _kind, const String& _file, const WString& _player) {
    return read(_file, userFileCheck(_kind, _player));
}

sKeptRead cUserFileKeeper::readBytes(const String& _file, const BYTES_CHECK& _check, const String& _subject) {
    sKeptRead result;
    try {
        std::vector<Byte> bytes;
        cBytesForm form(bytes, _check, _subject, _file);
        if (keepRead(form, _file, result) && result.read()) result.bytes = std::move(bytes);
        clearErrorTrace();
        return result;
    } catch (const std::bad_alloc&) {
        // Memory ran out on the way (a word, a log line): nothing is known
        // of what the file holds, and it is held as for any trouble that
        // passes.
        result = sKeptRead();
        result.outcome = eKeptRead::HeldUnread;
        result.error = ENOMEM;
        result.why = "not enough memory";
        result.words = "It could not be read now (not enough memory) filename: " + _file;
        try {
            holdUnreadNow(_file, ENOMEM);
        } catch (...) {
        }
        clearErrorTrace();
        return result;
    } catch (...) {
        return lostAsCaught("sKeptRead cUserFileKeeper::readBytes(const String& _file, ...)");
    }
}

bool cUserFileKeeper::setAside(const String& _file, String* _aside, std::uint64_t _digest) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return false;
    const cFileRecords::KEY key = recordKey(*files, _file);
    records().step(key, eFileEvent::Refused, _digest);
    const bool moved = files->setAsideBroken(_file, _aside);
    records().step(key, moved ? eFileEvent::Moved : eFileEvent::NotMoved);
    return moved;
}

void cUserFileKeeper::keepUnwritten(const String& _file, std::vector<Byte> _bytes, const char* _subject) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return;
    records().keep(recordKey(*files, _file), _file, std::move(_bytes), _subject);
}

void cUserFileKeeper::forgetUnwritten(const String& _file) noexcept {
    try {
        if (iFileManager* files = iFileManager::getInstance()) records().forget(recordKey(*files, _file));
    } catch (...) {
        clearErrorTrace();
    }
}

void cUserFileKeeper::forgetAllUnwritten() noexcept { records().forgetAllPending(); }

bool cUserFileKeeper::hasUnwritten(const char* _subject) noexcept {
    const iFileManager* files = iFileManager::getInstance();
    return files && records().hasPending(files->getCommonDir(), _subject);
}

bool cUserFileKeeper::isKeptUnwritten(const String& _file) noexcept {
    try {
        iFileManager* files = iFileManager::getInstance();
        return files && records().pendingBytes(recordKey(*files, _file), nullptr);
    } catch (...) {
        clearErrorTrace();
        return false;
    }
}

bool cUserFileKeeper::keptUnwritten(const String& _file, std::vector<Byte>& _bytes) {
    iFileManager* files = iFileManager::getInstance();
    return files && records().pendingBytes(recordKey(*files, _file), &_bytes);
}

std::vector<const char*> cUserFileKeeper::unwrittenSubjects() {
    const iFileManager* files = iFileManager::getInstance();
    return files ? records().subjects(files->getCommonDir()) : std::vector<const char*>();
}

bool cUserFileKeeper::writeUnwritten(const char* _subject, const String& _skip) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return true;
    bool written = true;
    // A write that goes through forgets its bytes (see forgetUnwritten):
    // the records are copied first.
    for (const sFileRecord& entry : records().pendingOf(files->getCommonDir(), _subject,
                                                        _skip.empty() ? String() : recordKey(*files, _skip).second)) {
        try {
            // A hold of the file is about these bytes (what was read of them
            // could not be put to use now): they are the player's newest,
            // and the disk takes them.
            releaseHeld(entry.path);
            files->writeFile(entry.path, entry.pending.data(), static_cast<ULong>(entry.pending.size()));
            // A document read of the file before is older than what it holds.
            if (cResourceManager* resources = cResourceManager::getInstance())
                resources->releaseResource(lowerCased(entry.path));
        } catch (...) {
            logError(String(entry.subject) + ": \"" + entry.path +
                     "\", kept in memory, is still not written: " + errorTrace());
            clearErrorTrace();
            written = false;
        }
    }
    return written;
}

sFileRecord cUserFileKeeper::recordOf(const String& _file) {
    const iFileManager* files = iFileManager::getInstance();
    return files ? records().of(recordKey(*files, _file)) : sFileRecord();
}

void cUserFileKeeper::noteAccepted(const String& _file, std::uint64_t _digest) {
    if (const iFileManager* files = iFileManager::getInstance())
        records().step(recordKey(*files, _file), eFileEvent::Accepted, _digest);
}

void cUserFileKeeper::noteRefused(const String& _file) {
    if (const iFileManager* files = iFileManager::getInstance())
        records().step(recordKey(*files, _file), eFileEvent::Refused);
}

bool cUserFileKeeper::wasRefused(const String& _file, std::uint64_t _digest) {
    const iFileManager* files = iFileManager::getInstance();
    return files && records().wasRefused(recordKey(*files, _file), _digest);
}

void cUserFileKeeper::forgetRefusals() noexcept { records().forgetRefusals(); }

void cUserFileKeeper::holdUnreadNow(const String& _file, int _error) {
    if (const iFileManager* files = iFileManager::getInstance())
        records().step(recordKey(*files, _file), eFileEvent::HeldNow, 0, _error);
}

bool cUserFileKeeper::isHeldUnread(const String& _file) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return false;
    // A folder that could not be listed for a shortage that passes holds
    // its files as they are until it lists (which the file manager tries).
    if (files->isUnlistedForNow(_file)) return true;
    return records().stateOf(recordKey(*files, _file)) == eFileState::Held;
}

void cUserFileKeeper::releaseHeld(const String& _file) {
    if (const iFileManager* files = iFileManager::getInstance())
        records().step(recordKey(*files, _file), eFileEvent::Released);
}

void cUserFileKeeper::noteWritten(const String& _file, std::uint64_t _digest) {
    if (const iFileManager* files = iFileManager::getInstance())
        records().step(recordKey(*files, _file), eFileEvent::Written, _digest);
}

void cUserFileKeeper::notePutBack(const String& _file, std::uint64_t _digest) {
    if (const iFileManager* files = iFileManager::getInstance())
        records().step(recordKey(*files, _file), eFileEvent::PutBack, _digest);
}

void cUserFileKeeper::noteDeleted(const String& _file) noexcept {
    try {
        if (const iFileManager* files = iFileManager::getInstance())
            records().step(recordKey(*files, _file), eFileEvent::Deleted);
    } catch (...) {
        clearErrorTrace();
    }
}

bool cUserFileKeeper::mayBecomeLastGood(const String& _file, std::uint64_t _onDisk) {
    const iFileManager* files = iFileManager::getInstance();
    return !files || records().mayBecomeLastGood(recordKey(*files, _file), _onDisk);
}

void cUserFileKeeper::forgetDiskFacts() noexcept { records().forgetDiskFacts(); }

void cUserFileKeeper::install() noexcept { cXML::setCommonReader(&cUserFileKeeper::readForParser); }

bool cUserFileKeeper::readForParser(cXML& _doc, const String& _file, const cXML::CONTENT_CHECK& _check) {
    sKeptRead result;
    cXmlForm form(_doc, _check);
    if (!keepRead(form, _file, result)) return false;
    if (!result.read()) throw String(errorTrace());
    _doc.setCommonCopyAsItStands(result.asItStands);
    return true;
}

}  // namespace Engine
