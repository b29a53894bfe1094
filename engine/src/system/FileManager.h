#pragma once
// The engine's file service. At start-up it indexes every file the system may
// read: the data folder, the packs in it, optional extra folders and the
// per-user common folder (with its packs). Reads go through the index by a
// path relative to those folders ("/" between folders, any letter case);
// writes go to the common folder, whose files hide the others of the same
// path.
//
// Precedence for one path, strongest first: a loose file of the common
// folder; an entry of a common-folder pack; a loose file of an extra folder;
// an entry of a data-folder pack; a loose file of the data folder.
//
// Threads. The index is read by the main thread and by the loader's worker
// (open, readFile, isExist, getIndexedFilenames, ...) and changed by the main
// thread only (create, writeFile, deleteFile, setAsideBroken, moveFile): a
// profile or settings save may come while the worker loads a level. A shared
// lock guards it: lookups hold it shared and copy what they found before it is
// released, changes hold it exclusively. The folders are fixed once the
// constructor is through; the disk work itself (reading, writing, renaming)
// runs outside the lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <vector>

#include "system/Context.h"
#include "system/File.h"
#include "system/ShortageWait.h"
#include "system/Singleton.h"

namespace Engine {

using FILE_LIST = std::list<String>;
using WFILE_LIST = std::list<WString>;

// A 64-bit digest of bytes (FNV-1a): tells one generation of a file from
// another.
std::uint64_t contentDigest(const void* data, std::size_t length);

// Why a whole-file replace on disk failed: the system's error code (0: it
// did not) and the full path that is wrong (the temporary file when its name
// is taken, the folder when it is missing, else the target).
struct sReplaceFailure {
    int error = 0;
    String path;
    // The new file took the target's place (only the folder's sync failed).
    bool replaced = false;
};

// Where an indexed file lives.
struct sFileLocation {
    // Empty: the data folder; "#common#": the common folder; "a".."p": an
    // extra folder; anything else: the path of the pack holding the entry.
    String location;
    // 0 common folder (or a pack in it), 1 data folder (or a pack in it),
    // 2 + i extra folder i.
    UInt root = 1;
    // The file's name relative to its folder as found on disk (which may
    // differ in letter case from the key), or the entry's name in the pack.
    String name;
};

// Orders keys as the C runtime's case-insensitive byte comparison does.
struct sNoCaseLess {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const;
};

using FILE_INDEX = std::map<String, sFileLocation, sNoCaseLess>;

class iFileManager : public cSingleton<iFileManager> {
public:
    ~iFileManager() override = default;

    virtual const WString& getDataDir() const = 0;
    virtual const WString& getCommonDir() const = 0;
    // Disk operations that ignore the index (paths relative to the current folder).
    [[nodiscard]] virtual iFile* createUnindexed(const String& path, Bool truncate) = 0;
    [[nodiscard]] virtual iFile* createUnindexedW(const WString& path, Bool truncate) = 0;
    virtual Bool isExistUnindexedW(const WString& path) = 0;
    virtual void getFileList(const WString& folder, WFILE_LIST& files, Bool recursive) = 0;
    virtual void moveFileW(const WString& from, const WString& to) = 0;
    // Indexed operations.
    [[nodiscard]] virtual iFile* open(const String& path) = 0;
    [[nodiscard]] virtual iFile* create(const String& path, Bool truncate) = 0;
    [[nodiscard]] virtual Bool deleteFile(const String& path) = 0;
    virtual Bool isExist(const String& path) = 0;
    virtual Bool isExistUnindexed(const String& path) = 0;
    virtual Bool isCommonExist(const String& path) = 0;
    virtual void getIndexedFilenames(const String& folder, FILE_LIST& files, Bool recursive) = 0;
    virtual void getFilesNames(const String& folder, FILE_LIST& files) = 0;
    virtual void moveFile(const String& from, const String& to) = 0;
    virtual ULong readFile(const String& path, std::vector<Byte>& data) = 0;
    // Writes a whole file of the common folder safely: the version on disk
    // is first copied to "<name>.last" (its last good copy); then a new
    // temporary file (opened exclusively, never through a link), checked for
    // a full write and synced, is renamed over the target and the folder is
    // synced; the path is then indexed as a common-folder file. A version on
    // disk that holds exactly the new bytes is not copied: the last good copy
    // stays the generation before it. Only a version that may become the
    // last good copy by the file's record (cUserFileKeeper::
    // mayBecomeLastGood: a reader accepted it in this run, this run wrote
    // it, or this run knows nothing of it) becomes it: one a reader refused,
    // or one that changed since it was read or written, is copied to
    // "<name>.broken" instead.
    // A last good copy that cannot be written stops nothing: the file itself
    // is written, the failure logged and the player told once, naming the
    // copy. A version on disk that cannot be read now for a reason that
    // passes (isPassingError) is not replaced: it would never become the
    // last good copy, and the copy there would fall a generation behind
    // without a word; the write fails as a write of the file itself does,
    // with that reason, and the next save tries again. A path held for a
    // read that failed for such a reason (cUserFileKeeper::holdUnreadNow) is
    // not written at all: the write throws and the file stays as it is.
    // Throws "Can't write file "<path>": <reason>." when a step of the file
    // itself fails (the old file then stays as it was), and tells the player
    // once in the run that the game cannot save, naming the path that is
    // wrong.
    virtual void writeFile(const String& path, const void* data, ULong length) = 0;
    // The path lies in a folder of the common folder that could not be
    // listed for a shortage that passes (too many open files, no memory):
    // what stands there is not known until it lists, which this tries
    // again first.
    [[nodiscard]] virtual Bool isUnlistedForNow(const String& path) = 0;
    // Nothing stands at the path in the common folder, but its last good
    // copy ("<name>.last") does, as an ordinary file: the copy is what a
    // reader takes (read where it stands, see openLastGood).
    [[nodiscard]] virtual Bool isOnlyLastGood(const String& path) = 0;
    // Renames a common-folder file that could not be used to "<name>.broken"
    // (or "<name>.broken.2", ".3", ...: no damaged copy is ever replaced) and
    // lets the path lead again to the file beneath it, as deleteFile does.
    // Whatever stands at the path in the common folder is set aside the same
    // way: a link to nothing, a folder. False when nothing is there, the
    // rename fails or the path is held (cUserFileKeeper::isHeldUnread); the
    // path as it was set aside goes to *aside when given.
    [[nodiscard]] virtual Bool setAsideBroken(const String& path, String* aside = nullptr) = 0;
    // Puts the last good copy of a common-folder file (see writeFile) in its
    // place, safely; the copy stays. False when there is none, or it cannot
    // be read or written now. A reader reads the copy where it stands first
    // (openLastGood): putting it back is a later step whose failure costs
    // nothing.
    [[nodiscard]] virtual Bool restoreLastGood(const String& path) = 0;
    // Sets the last good copy of a common-folder file that a reader refused
    // for its bytes aside under the file's own next damaged name
    // ("<name>.broken", ".broken.2", ...: see setAsideBroken), so that no
    // later save rotates over it. False when it is no file or cannot be
    // moved; the name it went to goes to *aside when given.
    [[nodiscard]] virtual Bool setAsideLastGood(const String& path, String* aside = nullptr) = 0;
    // Opens the last good copy of a common-folder file where it stands
    // ("<name>.last"), without putting it in the file's place: for a file
    // that was refused but cannot be set aside, which stays as it is. Null
    // when there is no such copy, or it is no ordinary file; an open that
    // fails for a reason that passes throws its trace (a cSystemErrorTrace,
    // or a cNoMemoryTrace), so that the reader holds the file rather than
    // call it lost.
    [[nodiscard]] virtual iFile* openLastGood(const String& path) = 0;
    // Why the common folder's file at the path cannot be read, in words
    // ("it is a folder", "it is a link to nothing", "permission denied"):
    // something is there that is no readable file. Empty when the path is a
    // readable file of the common folder or nothing is there at all.
    virtual String commonTrouble(const String& path) = 0;
    // The full path on disk of a path of the common folder, as the player
    // finds it there (for messages).
    virtual String commonDiskPath(const String& path) = 0;
    // An indexed file's name relative to its folder with the letter case it
    // has on disk; for a pack's entry its name in the pack followed by
    // ` in the pack "<the pack's full path>"`; the path itself when it is
    // not indexed. For messages that would otherwise show the lower-cased
    // key.
    virtual String diskPathOf(const String& path) = 0;
    // The full path of the pack whose entry the path is; empty when it is no
    // pack's entry.
    virtual String packOf(const String& path) = 0;
};

class cFileManager : public iFileManager {
public:
    static cFileManager* getInstance() { return static_cast<cFileManager*>(iFileManager::getInstance()); }

    // _executable_folder ends with its separator; _pack_ext is "pack".
    cFileManager(sContext& _context, const WString& _executable_folder, const String& _pack_ext,
                 Bool (*_filter)(const String&));
    ~cFileManager() override;

    const WString& getDataDir() const override { return m_dataDir; }
    const WString& getCommonDir() const override { return m_commonDir; }
    [[nodiscard]] iFile* createUnindexed(const String& path, Bool truncate) override;
    [[nodiscard]] iFile* createUnindexedW(const WString& path, Bool truncate) override;
    Bool isExistUnindexedW(const WString& path) override;
    void getFileList(const WString& folder, WFILE_LIST& files, Bool recursive) override;
    void moveFileW(const WString& from, const WString& to) override;
    [[nodiscard]] iFile* open(const String& path) override;
    [[nodiscard]] iFile* create(const String& path, Bool truncate) override;
    [[nodiscard]] Bool deleteFile(const String& path) override;
    Bool isExist(const String& path) override;
    Bool isExistUnindexed(const String& path) override;
    Bool isCommonExist(const String& path) override;
    void getIndexedFilenames(const String& folder, FILE_LIST& files, Bool recursive) override;
    void getFilesNames(const String& folder, FILE_LIST& files) override;
    void moveFile(const String& from, const String& to) override;
    ULong readFile(const String& path, std::vector<Byte>& data) override;
    void writeFile(const String& path, const void* data, ULong length) override;
    [[nodiscard]] Bool isUnlistedForNow(const String& path) override;
    [[nodiscard]] Bool isOnlyLastGood(const String& path) override;
    [[nodiscard]] Bool setAsideBroken(const String& path, String* aside = nullptr) override;
    [[nodiscard]] Bool restoreLastGood(const String& path) override;
    [[nodiscard]] Bool setAsideLastGood(const String& path, String* aside = nullptr) override;
    [[nodiscard]] iFile* openLastGood(const String& path) override;
    String commonTrouble(const String& path) override;
    String commonDiskPath(const String& path) override;
    String diskPathOf(const String& path) override;
    String packOf(const String& path) override;

    // The text after the last "." (the search does not stop at "/"),
    // lower-cased; empty when there is no ".".
    static String getFileExt(const String& path);
    static WString getFileExtW(const WString& path);
    // The text after the last "/" (or the whole path), lower-cased.
    static String getFileName(const String& path);
    // The text after the last "/", lower-cased; a path without "/" comes back unchanged.
    static WString getFileNameW(const WString& path);
    // Creates every folder named by the text before each "/" (mode 0700);
    // failures are ignored. A folder path must end with "/".
    static void createDirectories(const String& path);
    static void createDirectoriesW(const WString& path);
    static void replaceChar(WString& text, char16_t what, char16_t with);
    static void replaceChar(String& text, char what, char with);

    void getRelativeFileList(const WString& root, FILE_LIST& files, Bool recursive);
    void toIndexFiles(const FILE_LIST& files, const String& location);

    // How long an open of one of the game's own files waits out a shortage
    // the system has now (no descriptor to spare, no memory) before it fails
    // as any refused open. Without those files the screen that asks for them
    // cannot be made: waiting costs the player a still frame, failing costs
    // the game. The player's own files wait only at the start, where the
    // game learns who plays (the list of players, the listing of its
    // folder); elsewhere a read of them that meets such a shortage holds the
    // file (cUserFileKeeper::holdUnreadNow) and play goes on.
    void setShortageWait(std::chrono::milliseconds wait) { m_shortageWait = wait; }
    // The wait a file manager starts with, the start's listing of the
    // per-user folder included (10 s; a test of a lasting shortage makes it
    // short).
    static inline std::chrono::milliseconds defaultShortageWait{10000};
    // The same wait for the start's first read of a player's file that met
    // a trouble that passes (the list of players, its folder's listing):
    // calls `tryAgain` after each pause (5 ms, doubling up to 200 ms, on the
    // platform clock; the last one ends on the wait's end) until it answers
    // that the trouble has passed or the wait is over (see waitOut).
    // Whether the trouble passed.
    bool waitOutShortage(const std::function<bool()>& tryAgain) const;
    // The wait of one of the game's own files (its path) that met a
    // shortage as it was opened, or else read (the making of what it holds:
    // a decoded image, a texture): the usual wait, then on while the
    // patience holds (setShortagePatience), the log told as it begins and
    // ends, the player once past the usual wait; `error` is the shortage the
    // last try met. Calls `tryAgain` after each pause. Whether a try went
    // through.
    bool waitOutForGameFile(const String& path, bool opening, const std::function<eTried()>& tryAgain,
                            const int& error) const;

private:
    // Copies the location of an indexed path; false when there is none.
    // Takes the index lock (shared).
    Bool find(const String& path, sFileLocation& where) const;
    iFile* openAt(const String& path, const sFileLocation& where);
    // openAt for one of the game's own files, waiting out a shortage (see
    // setShortageWait).
    iFile* openGameFile(const String& path, const sFileLocation& where);
    // "File "<path>" not found.", naming a folder that stands in its place.
    String notFoundText(const String& path) const;
    void indexPacks(const WString& folder, FILE_INDEX& target, UInt root);
    // Index changes; the caller holds the index lock exclusively.
    void forgetCommonLocked(const String& key);
    // Takes the index lock (shared).
    String commonName(const String& key) const;
    // Indexes a path as a common-folder file. Takes the index lock.
    void indexCommon(const String& key, const String& name);
    // Where a write of a path goes in the common folder: the index key, the
    // name on disk (see commonName) and the full path. Checks the path and
    // makes the folders on the way.
    struct sCommonTarget {
        String key;
        String name;
        WString disk;
    };
    sCommonTarget prepareCommonWrite(const String& path);
    void moveDisk(const String& fromUtf8, const String& toUtf8, const String& shownFrom, const String& shownTo);
    // Copies the version on disk to "<name>.last" when it may be kept, or
    // sets it aside; how writing the copy failed, or no error. The version
    // on disk that could not be read for a reason that passes gives its
    // error in unreadNow (and nothing is written).
    sReplaceFailure keepLastGood(const sCommonTarget& target, const String& targetUtf8, const String& folder,
                                 const void* data, ULong length, int& unreadNow);

    // A folder of the common folder that could not be listed at the start:
    // its index key ending with "/" (empty: the common folder itself), the
    // same as named on disk, and the system's error. The game reads nothing
    // from it and writes nothing into it while it stays unlisted: for a
    // reason that does not pass, all the run; for a shortage that passes
    // (too many open files, no memory) until a later need of a path in it
    // lists it again (relistPassing).
    struct sUnreadFolder {
        String key;
        String disk;
        int error = 0;
    };
    std::vector<sUnreadFolder> m_unreadFolders;
    mutable std::mutex m_unreadLock;
    // The unread folder that holds the index key, if any (tried again
    // first when its trouble passes).
    std::optional<sUnreadFolder> unreadFolderOf(const String& key);
    // Lists again the folders that hold the path and could not be listed
    // for a shortage that passes; those that list now are indexed and read
    // and written as any other from then on.
    void relistPassing(const String& path);
    // Indexes the packs of the common folder; one that cannot be walked is
    // left out (set aside when its bytes are damaged), with a word.
    void indexCommonPacks();

    std::vector<WString> m_extraDirs;  // extra folder i, ending with "/"
    WString m_exeDir;
    WString m_dataDir;
    // Empty without a home (see iPaths::commonFolderRoot): no per-user
    // folder, nothing of it read or written in the run.
    WString m_commonDir;
    // Many readers, one writer: see "Threads" above.
    mutable std::shared_mutex m_indexLock;
    FILE_INDEX m_index;
    FILE_INDEX m_startupIndex;
    // The names on disk of common-folder files that left the index in this
    // run (set aside, deleted), by index key: their last good copies keep
    // those letters (see commonName). Guarded by the index lock.
    std::map<String, String> m_formerCommonNames;
    std::set<String> m_packs;
    String m_packExt;
    Bool (*m_filter)(const String&);
    std::chrono::milliseconds m_shortageWait{defaultShortageWait};
};

// Checks a path that callers or data give for writing: no empty, "." or ".."
// segment, not absolute, no NUL; "\" counts as a separator. A trailing "/" is
// allowed when allowFolder is true (an empty path then names the folder
// itself). Throws "Invalid path \"<path>\"." otherwise.
void checkRelativePath(const String& path, Bool allowFolder = false);
Bool isRelativePath(const String& path, Bool allowFolder = false);

}  // namespace Engine
