#include "system/FileManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/filesystem/FileSystem.h"
#include "system/AppPaths.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/PlayerNotice.h"
#include "system/ShortageWait.h"
#include "system/Resource.h"
#include "system/TextConvert.h"
#include "system/XML.h"
#include "system/ZipFile.h"
#include "system/keeper/UserFileKeeper.h"

namespace Engine {

namespace {

const String kCommon = "#common#";
constexpr ULong kCopyBlock = 0x20000;

unsigned char lowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

template <class Text>
bool validRelative(const Text& path, bool allowFolder) {
    using Char = typename Text::value_type;
    if (path.empty()) return allowFolder;
    if (path.find(Char(0)) != Text::npos) return false;
    if (path[0] == Char('/') || path[0] == Char('\\')) return false;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < path.size() && path[end] != Char('/') && path[end] != Char('\\')) ++end;
        const size_t length = end - start;
        const bool last = end >= path.size();
        if (length == 0 && !(last && allowFolder)) return false;
        if (length == 1 && path[start] == Char('.')) return false;
        if (length == 2 && path[start] == Char('.') && path[start + 1] == Char('.')) return false;
        if (last) return true;
        start = end + 1;
    }
}

String lowerSlashed(const String& path) {
    String p = path;
    cFileManager::replaceChar(p, '\\', '/');
    lowerAscii(p);
    return p;
}

WString lowerSlashedW(const WString& path) {
    WString p = path;
    cFileManager::replaceChar(p, u'\\', u'/');
    toLower(p);
    return p;
}

String utf8(const String& narrowPath) { return toUTF8(narrowPath.widen()); }

// The folders a listing could not read: the prefix of the names beneath
// each (ending with "/"; empty for the listed folder itself) and the
// system's error.
using UNLISTED = std::vector<std::pair<String, int>>;
void listRelative(const std::string& folder, const String& prefix, FILE_LIST& files, Bool recursive,
                  UNLISTED* unlisted = nullptr);

// Closes a pack search however its walk ends.
struct sPackSearch {
    cZipFile::ZIP_FILE handle = nullptr;
    ~sPackSearch() {
        if (!handle) return;
        try {
            cZipFile::findClose(handle);
        } catch (...) {
            clearErrorTrace();
        }
    }
};

WString folderOf(const WString& path) {
    const size_t slash = path.rfind(u'/');
    return slash == WString::npos ? WString() : WString(path.substr(0, slash + 1));
}

WString nameOf(const WString& path) {
    const size_t slash = path.rfind(u'/');
    return slash == WString::npos ? path : WString(path.substr(slash + 1));
}

// Files the index already holds under that key give way: the map ignores
// case, and the new entry's key replaces the old one's as well.
// One walk down the tree per file (the start indexes every file of the data
// folder): the place found for the key is where the new entry goes.
void indexAs(FILE_INDEX& index, const String& key, const sFileLocation& where) {
    // A folder's files come in name order: most keys go after the last.
    if (index.empty() || index.key_comp()(index.rbegin()->first, key)) {
        index.emplace_hint(index.end(), key, where);
        return;
    }
    auto it = index.lower_bound(key);
    if (it != index.end() && !index.key_comp()(key, it->first)) {
        auto node = index.extract(it++);
        node.key() = key;
        node.mapped() = where;
        index.insert(it, std::move(node));
        return;
    }
    index.emplace_hint(it, key, where);
}

// The name a whole-file write goes through first; hidden, so never indexed.
WString tempNameFor(const WString& path) { return folderOf(path) + u"." + nameOf(path) + u".tmp"; }

// The suffix of a file's last good copy: the version it had before the last
// replace.
const char* const kLastGood = ".last";

// The platform's replaceFile, its failure in the engine's terms.
sReplaceFailure replaceOnDisk(const String& temp, const String& target, const String& folder, const void* data,
                              ULong length) {
    const platform::sReplaceFailure failed = platform::replaceFile(temp, target, folder, data, length);
    return {failed.error, String(failed.path), failed.replaced};
}

// The words for a folder on the way to a file that is missing: which one,
// and why it cannot be made (what stands in its place, or the error of
// making it now).
String missingFolderFailure(const String& file, const String& folder) {
    auto& fs = platform::fileSystem();
    // The first folder on the way that is missing, below one that is there.
    String missing = folder;
    while (missing.size() > 1 && missing.back() == '/') missing.pop_back();
    if (fs.kind(missing) != platform::eFileKind::Missing) return saveFailureWords(ENOENT, file);
    String parent;
    for (;;) {
        const size_t slash = missing.rfind('/');
        if (slash == String::npos || slash == 0) return saveFailureWords(ENOENT, file);
        parent = missing.substr(0, slash);
        if (fs.kind(parent) != platform::eFileKind::Missing) break;
        missing = parent;
    }
    if (fs.kind(parent) != platform::eFileKind::Directory) return saveFailureWords(ENOTDIR, file);
    errno = 0;
    if (fs.makeDirectory(missing) == 0) return saveFailureWords(ENOENT, file);  // made meanwhile
    return missingFolderWords(file, missing, parent, errno != 0 ? errno : EACCES);
}

// Why a folder cannot be listed, in words ("permission denied"); empty
// when it can, and when it cannot now for a reason that passes (too many
// open files, no memory): that says nothing of the folder, and the open of a
// file in it that meets the same trouble says so itself.
String unlistable(const String& folder) {
    std::vector<platform::sDirEntry> entries;
    if (platform::fileSystem().list(folder, entries)) return String();
    if (isPassingError(errno)) return String();
    char buffer[256];
    String why = strerror_r(errno != 0 ? errno : EACCES, buffer, sizeof buffer);
    lowerAscii(why);
    return why;
}

// Every damaged version is kept: "<name>.broken", then "<name>.broken.2",
// "<name>.broken.3", ...: the first of these names that is free (empty when
// none is).
String freeBrokenSuffix(const String& disk) {
    auto& fs = platform::fileSystem();
    String suffix = ".broken";
    for (int n = 2; fs.kind(disk + suffix) != platform::eFileKind::Missing; ++n) {
        if (n > 10000) return String();
        suffix = ".broken." + std::to_string(n);
    }
    return suffix;
}

bool sameBytes(const std::vector<Byte>& old, const void* data, ULong length) {
    return old.size() == length && (length == 0 || std::memcmp(old.data(), data, length) == 0);
}

// The whole content of a disk file; false when it cannot be read.
bool readDisk(const String& path, std::vector<Byte>& out) {
    auto& fs = platform::fileSystem();
    const int fd = fs.open(path, platform::kOpenRead);
    if (fd < 0) return false;  // errno stays as it is: it says why
    out.clear();
    Byte block[65536];
    bool ok = true;
    for (;;) {
        const std::int64_t n = fs.read(fd, block, sizeof block);
        if (n > 0) {
            out.insert(out.end(), block, block + n);
        } else if (n == 0) {
            break;
        } else if (errno != EAGAIN && errno != EINTR) {
            ok = false;
            break;
        }
    }
    const int error = errno;
    fs.close(fd);
    errno = error;
    return ok;
}

// Something no file at the last good copy's name (a pipe, a link, a
// folder) is not read, and not waited on: said, naming it. Other errors
// are not news here.
void tellCopyIsNoFile(const String& last, const String& key, int error) {
    if (error != ELOOP && error != EISDIR && error != ENXIO) return;
    const String words = platform::openFailureWords(error);
    logError("The last good copy \"" + last + "\" of \"" + key + "\" is not read: " + words + ".");
    tellPlayerOnce(ePlayerNotice::Reset, last,
                   "The last good copy \"" + last + "\" (of " + userFileWords(key) + ") cannot be read: " + words +
                       ". It is left as it is.");
}

// Every entry of a pack of the common folder read whole (its checksum
// checked at its end), and each XML file of it parsed: a pack one of whose
// entries does not read is as damaged as one that does not open, and is
// found so at the start, before any of it is used in place of the game's
// own files. Throws with the entry and the pack named.
void checkPackEntries(const WString& pack, const FILE_INDEX& entries) {
    QV_TRY
        std::vector<Byte> block;
        for (const auto& [key, where] : entries) {
            cZipFile entry(pack, where.name);
            if (cFileManager::getFileExt(key) == "xml") {
                cXML parsed;
                String why;
                if (!parsed.readFromFile(&entry, why)) {
                    const String text = why + " filename: " + where.name + " in the pack \"" + toDiskPath(pack) + "\"";
                    // A read of the pack that failed says why.
                    if (entry.readError() != 0) throw cSystemErrorTrace(text, entry.readError());
                    throw String(text);
                }
                continue;
            }
            block.resize(65536);
            while (entry.read(block.data(), ULong(block.size())) != 0) {
            }
        }
    QV_CATCH("checkPackEntries")
}

}  // namespace

bool sNoCaseLess::operator()(const std::string& a, const std::string& b) const {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = lowerByte(static_cast<unsigned char>(a[i]));
        const unsigned char y = lowerByte(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

Bool isRelativePath(const String& path, Bool allowFolder) { return validRelative(path, allowFolder); }

void checkRelativePath(const String& path, Bool allowFolder) {
    if (!validRelative(path, allowFolder)) throw String("Invalid path \"" + path + "\".");
}

// ---------------------------------------------------------------------------
// Construction

cFileManager::cFileManager(sContext& _context, const WString& _executable_folder, const String& _pack_ext,
                           Bool (*_filter)(const String&))
    : m_filter(_filter) {
    QV_TRY
        // The per-user folder's files are read by their keeper's rule.
        cUserFileKeeper::install();
        // What a run knows of the per-user folder's files starts here.
        cUserFileKeeper::forgetDiskFacts();
        m_exeDir = _executable_folder;
        replaceChar(m_exeDir, u'\\', u'/');
        if (!m_exeDir.empty() && m_exeDir.back() != u'/') m_exeDir += u'/';

        // The folders keep their letter case: Linux file systems tell cases apart.
        m_dataDir = m_exeDir + String(_context.m_dataFolder ? _context.m_dataFolder : "").widen();
        replaceChar(m_dataDir, u'\\', u'/');
        if (m_dataDir.empty() || m_dataDir.back() != u'/') m_dataDir += u'/';
        m_packExt = _pack_ext;
        lowerAscii(m_packExt);
        {
            // Said as it is: without its data folder the game has nothing to
            // read, and the first file it looks for is not the fault.
            String folder = toDiskPath(m_dataDir);
            if (folder.size() > 1) folder.pop_back();
            const platform::eFileKind kind = platform::fileSystem().kind(folder);
            if (kind == platform::eFileKind::Missing)
                throw String("The Data folder is missing: \"" + folder +
                             "\" (the game reads sys/constants.xml and everything else from it).");
            if (kind != platform::eFileKind::Directory)
                throw String("The Data folder \"" + folder + "\" is no folder.");
        }

        // The data folder and its packs.
        FILE_LIST files;
        getRelativeFileList(m_dataDir, files, true);
        toIndexFiles(files, String());
        indexPacks(m_dataDir, m_index, 1);

        // Extra folders, tagged "a" to "p"; their packs are not opened.
        if (_context.m_extraFolders) {
            for (int i = 0; i < 16 && _context.m_extraFolders[i]; ++i) {
                WString dir = String(_context.m_extraFolders[i]).widen();
                replaceChar(dir, u'\\', u'/');
                if (dir.empty() || dir.back() != u'/') dir += u'/';
                m_extraDirs.push_back(m_exeDir + dir);
                FILE_LIST extra;
                getRelativeFileList(m_extraDirs.back(), extra, true);
                toIndexFiles(extra, String(1, static_cast<char>('a' + i)));
            }
        }

        // The common folder's name, from the constants read through the index so far.
        WString name;
        {
            std::unique_ptr<cXML> constants(new cXML(String("sys/constants.xml")));
            iXML* game = nullptr;
            if (!constants->get(String("game"), game)) throw String("app_directory not defined.");
            name = (*game)[WString(u"app_directory")];
            replaceChar(name, u'\\', u'/');
            if (name.empty()) name = (*game)[WString(u"window_title")];
            if (name.empty()) throw String("app_directory not defined.");
        }
        if (!validRelative(name, true)) throw String("Invalid path \"" + name.narrow() + "\".");
        WString root = getCommonAppDataPath();
        replaceChar(root, u'\\', u'/');
        // Without a home there is no per-user folder: the common folder
        // stays empty (a folder named from the current one would be another
        // in each folder the game is started from, and holds nobody's
        // saves), nothing of it is read or written in this run, and the
        // player is told once that the game cannot save.
        if (root.empty() || root.front() != u'/') {
            m_packs.clear();
            {
                const std::unique_lock<std::shared_mutex> hold(m_indexLock);
                m_index.swap(m_startupIndex);
                for (const auto& [key, where] : m_startupIndex) m_index.emplace(key, where);
            }
            m_unreadFolders.push_back(sUnreadFolder{String(), String(), ENOENT});
            logError(
                "No home folder (HOME is unset or not an absolute path, and the system names none for this "
                "user): the game has no folder to save in, and saves nothing in this run.");
            tellPlayerOnce(ePlayerNotice::SaveFailed,
                           "The game cannot save: it finds no home folder to keep its saved games in (HOME is not "
                           "set to a full path, and the system names no home for this user). It runs without "
                           "saving: what you play now is not kept. Set HOME to your home folder, then start the "
                           "game again to save.");
            return;
        }
        if (root.back() != u'/') root += u'/';
        m_commonDir = root + name;
        if (m_commonDir.back() != u'/') m_commonDir += u'/';
        createDirectoriesW(m_commonDir);

        // What lies beneath the common folder becomes the start-up index.
        m_packs.clear();
        {
            const std::unique_lock<std::shared_mutex> hold(m_indexLock);
            m_index.swap(m_startupIndex);
        }

        // A folder of it that cannot be listed (another user's, a mode that
        // keeps the player out, no descriptor to spare) holds nothing the
        // game reads: the game's own files are read from the data folder,
        // and nothing is written there in this run, since what it holds was
        // never seen. A folder that is missing (and could not be made)
        // holds nothing anyway; writing there says why it fails.
        FILE_LIST common;
        UNLISTED unlisted;
        listRelative(toDiskPath(m_commonDir), String(), common, true, &unlisted);
        {
            // A listing refused for a shortage that passes (no descriptor or
            // memory to spare now) is tried again as it passes, for as long
            // as the game's own files wait out such a shortage.
            const auto passing = [&unlisted] {
                return std::any_of(unlisted.begin(), unlisted.end(),
                                   [](const auto& entry) { return isShortage(entry.second); });
            };
            if (passing())
                waitOutShortage([&] {
                    UNLISTED still;
                    for (const auto& [prefix, error] : unlisted) {
                        if (!isShortage(error)) {
                            still.emplace_back(prefix, error);
                            continue;
                        }
                        listRelative(toDiskPath(m_commonDir) + prefix, prefix, common, true, &still);
                    }
                    unlisted.swap(still);
                    return !passing();
                });
        }
        for (auto& [prefix, error] : unlisted) {
            // A folder not made yet is made with the first save; one with
            // something else in its place (a file) takes no save at all.
            if (prefix.empty() && error == ENOENT) continue;
            String key = prefix;
            lowerAscii(key);
            m_unreadFolders.push_back(sUnreadFolder{key, prefix, error});
        }
        toIndexFiles(common, kCommon);
        indexCommonPacks();
        m_packs.clear();
        {
            const std::unique_lock<std::shared_mutex> hold(m_indexLock);
            for (const auto& [key, where] : m_startupIndex) m_index.emplace(key, where);
        }
        if (!m_unreadFolders.empty()) {
            const sUnreadFolder& first = m_unreadFolders.front();
            const String folder = toDiskPath(m_commonDir) + first.key;
            logError("The folder \"" + folder + "\" could not be listed (" + systemErrorWords(first.error) +
                     (isShortage(first.error) ? "): nothing in it is read or written until it can be listed."
                                              : "): nothing in it is read or written in this run."));
            // Told as the one news of saving: the saves that then fail say
            // nothing more.
            tellPlayerOnce(ePlayerNotice::SaveFailed, unreadFolderWords(folder, first.error, first.key.empty()));
        }
    QV_CATCH("cFileManager::cFileManager")
}

cFileManager::~cFileManager() = default;

std::optional<cFileManager::sUnreadFolder> cFileManager::unreadFolderOf(const String& key) {
    relistPassing(key);
    const std::lock_guard<std::mutex> hold(m_unreadLock);
    // Both are lower case: the keys of the index are.
    for (const sUnreadFolder& folder : m_unreadFolders)
        if (key.compare(0, folder.key.size(), folder.key) == 0) return folder;
    return std::nullopt;
}

void cFileManager::relistPassing(const String& path) {
    std::vector<sUnreadFolder> tried;
    {
        const std::lock_guard<std::mutex> hold(m_unreadLock);
        // The common case, asked at every look-up: nothing unlisted.
        if (m_unreadFolders.empty()) return;
        const String key = lowerSlashed(path);
        for (const sUnreadFolder& folder : m_unreadFolders)
            if (isShortage(folder.error) && key.compare(0, folder.key.size(), folder.key) == 0) tried.push_back(folder);
    }
    for (const sUnreadFolder& folder : tried) {
        FILE_LIST found;
        UNLISTED still;
        listRelative(toDiskPath(m_commonDir) + folder.disk, folder.disk, found, true, &still);
        if (!still.empty()) continue;
        // Packs are indexed at the start only.
        found.remove_if([this](const String& name) { return getFileExt(name) == m_packExt; });
        toIndexFiles(found, kCommon);
        {
            const std::lock_guard<std::mutex> hold(m_unreadLock);
            std::erase_if(m_unreadFolders, [&folder](const sUnreadFolder& f) { return f.key == folder.key; });
        }
        logError("The folder \"" + toDiskPath(m_commonDir) + folder.disk +
                 "\" could be listed again; the game reads and saves it from now on.");
    }
}

void cFileManager::indexCommonPacks() {
    const std::set<String> packs = m_packs;
    auto& fs = platform::fileSystem();
    for (const String& pack : packs) {
        m_packs = {pack};
        FILE_INDEX found;
        try {
            indexPacks(m_commonDir, found, 0);
            checkPackEntries(m_commonDir + pack.widen(), found);
        } catch (...) {
            // The system's error of an open or read of the pack that failed.
            const int caught = caughtSystemError();
            const String trace = errorTrace();
            clearErrorTrace();
            const String disk = toDiskPath(m_commonDir + pack.widen());
            const String why = trace.substr(0, trace.find('\n'));
            // What opens and reads is damaged; what does not open or read
            // now is left as it is: the bytes may be sound.
            const bool passing = isPassingError(caught);
            errno = 0;
            const int fd = passing ? -1 : fs.open(disk, platform::kOpenRead);
            const int error = passing ? caught : errno;
            if (fd >= 0) fs.close(fd);
            const String suffix = fd >= 0 ? freeBrokenSuffix(disk) : String();
            const bool aside = !suffix.empty() && fs.rename(disk, disk + suffix) == 0;
            String words;
            if (aside) {
                words = "The pack \"" + disk + "\" in the game's saved-games folder is damaged; it is set aside as \"" +
                        disk + suffix + "\" and the game's own files are read instead.";
            } else if (fd >= 0) {
                words = "The pack \"" + disk +
                        "\" in the game's saved-games folder is damaged and cannot be set aside; "
                        "it is left as it is and not read, and the game's own files are read instead.";
            } else {
                words = "The pack \"" + disk + "\" in the game's saved-games folder cannot be read" +
                        String(passing || isPassingError(error) ? " now" : "") + " (" + systemErrorWords(error) +
                        "); it is left as it is and not read in this run, and the game's own files are read instead.";
            }
            logError(why + " " + words);
            tellPlayerOnce(ePlayerNotice::Reset, disk, words);
            continue;
        }
        const std::unique_lock<std::shared_mutex> hold(m_indexLock);
        for (auto& [key, where] : found) indexAs(m_startupIndex, key, where);
    }
    m_packs = packs;
}

void cFileManager::indexPacks(const WString& folder, FILE_INDEX& target, UInt root) {
    for (const String& pack : m_packs) {
        if (m_filter && !m_filter(pack)) continue;
        sPackSearch search;
        search.handle = cZipFile::findOpenW(folder + pack.widen());
        String entry;
        try {
            for (Bool more = cZipFile::findFirstFile(search.handle, entry); more;
                 more = cZipFile::findNextFile(search.handle, entry)) {
                String key = entry;
                lowerAscii(key);
                // Folder entries end with "/"; names that could point outside
                // their folder are never indexed.
                if (getFileName(key).empty() || !validRelative(key, false)) continue;
                const std::unique_lock<std::shared_mutex> hold(m_indexLock);
                indexAs(target, key, sFileLocation{pack, root, entry});
            }
        } catch (const String& trace) {
            // A pack that opens but cannot be walked: the error names it.
            const String named = traceNamingFile(trace, toDiskPath(folder + pack.widen()));
            logError(named);
            errorTrace() = named;
            throwTraceAsCaught(named);
        }
        cZipFile::findClose(std::exchange(search.handle, nullptr));
    }
}

// ---------------------------------------------------------------------------
// Listing

void cFileManager::getFileList(const WString& folder, WFILE_LIST& files, Bool recursive) {
    QV_TRY
        WString base = folder;
        if (base.empty() || base.back() != u'/') base += u'/';
        std::vector<platform::sDirEntry> entries;
        if (!platform::fileSystem().list(toDiskPath(base), entries)) return;
        for (const auto& e : entries) {
            if (e.name.empty() || e.name[0] == '.') continue;
            const WString path = base + fromDiskPath(e.name);
            if (!e.directory)
                files.push_back(path);
            else if (recursive)
                getFileList(path, files, true);
        }
    QV_CATCH("cFileManager::getFileList")
}

namespace {

// A name as the disk gives it (UTF-8) in the narrow form of the index's
// names: the same bytes when all are ASCII, as almost every name is.
String narrowName(const std::string& utf8) {
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) return fromUTF8(String(utf8)).narrow();
    return String(utf8);
}

// The files beneath a folder of the disk (its UTF-8 path, ending in a
// slash), named from it in the narrow form after a prefix, each folder's
// files in name order and a subfolder's where its name falls. Hidden names
// are left out.
void listRelative(const std::string& folder, const String& prefix, FILE_LIST& files, Bool recursive,
                  UNLISTED* unlisted) {
    std::vector<platform::sDirEntry> entries;
    errno = 0;
    if (!platform::fileSystem().list(folder, entries)) {
        if (unlisted) unlisted->emplace_back(prefix, errno != 0 ? errno : EACCES);
        return;
    }
    for (const auto& e : entries) {
        if (e.name.empty() || e.name[0] == '.') continue;
        String relative = prefix + narrowName(e.name);
        if (!e.directory)
            files.push_back(std::move(relative));
        else if (recursive)
            listRelative(folder + e.name + '/', relative + '/', files, true, unlisted);
    }
}

}  // namespace

// What getFileList finds beneath root, named from root, without a round
// trip through wide names per file (the start lists the whole data folder).
void cFileManager::getRelativeFileList(const WString& root, FILE_LIST& files, Bool recursive) {
    QV_TRY
        WString base = root;
        if (base.empty() || base.back() != u'/') base += u'/';
        listRelative(toDiskPath(base), String(), files, recursive);
    QV_CATCH("cFileManager::getRelativeFileList")
}

void cFileManager::toIndexFiles(const FILE_LIST& files, const String& location) {
    QV_TRY
        const UInt root = location == kCommon ? 0u : location.empty() ? 1u : UInt(Byte(location[0])) - 95u;
        // A pack is a file whose extension (after the last dot) is the packs' one.
        const auto isPack = [this](const String& name) {
            const size_t dot = name.rfind('.');
            if (dot == String::npos) return m_packExt.empty();
            if (name.size() - dot - 1 != m_packExt.size()) return false;
            for (size_t i = 0; i < m_packExt.size(); ++i)
                if (lowerByte(static_cast<unsigned char>(name[dot + 1 + i])) !=
                    static_cast<unsigned char>(m_packExt[i]))
                    return false;
            return true;
        };
        const std::unique_lock<std::shared_mutex> hold(m_indexLock);
        String key;
        for (const String& name : files) {
            if (isPack(name)) {
                m_packs.insert(name);
                continue;
            }
            key = name;
            lowerAscii(key);
            indexAs(m_index, key, sFileLocation{location, root, name});
        }
    QV_CATCH("cFileManager::toIndexFiles")
}

void cFileManager::getIndexedFilenames(const String& folder, FILE_LIST& files, Bool recursive) {
    QV_TRY
        String prefix = folder;
        lowerAscii(prefix);
        const std::shared_lock<std::shared_mutex> hold(m_indexLock);
        for (auto it = m_index.lower_bound(prefix); it != m_index.end(); ++it) {
            const String& key = it->first;
            if (key.compare(0, prefix.size(), prefix) != 0) break;  // keys are lower case and sorted
            if (!recursive) {
                const size_t slash = key.rfind('/');
                if (slash == String::npos || slash > prefix.size()) continue;
            }
            files.push_back(key);
        }
    QV_CATCH("cFileManager::getIndexedFilenames")
}

void cFileManager::getFilesNames(const String& folder, FILE_LIST& files) {
    QV_TRY
        checkRelativePath(folder, true);
        // Without a per-user folder there is nothing of it to list.
        if (m_commonDir.empty()) return;
        const WString base = m_commonDir + folder.widen();
        WFILE_LIST found;
        getFileList(base, found, false);
        // Relative to the folder as given: without its final "/" the names begin with one.
        for (const WString& path : found) files.push_back(WString(path.substr(base.size())).narrow());
        files.remove_if([this](const String& name) { return getFileExt(name) == m_packExt; });
    QV_CATCH("cFileManager::getFilesNames")
}

// ---------------------------------------------------------------------------
// Indexed reads

Bool cFileManager::find(const String& path, sFileLocation& where) const {
    // A "\" never matches, whatever names the disk holds.
    if (path.find('\\') != String::npos) return false;
    const std::shared_lock<std::shared_mutex> hold(m_indexLock);
    const auto it = m_index.find(path);
    if (it == m_index.end()) return false;
    where = it->second;
    return true;
}

iFile* cFileManager::openAt(const String& path, const sFileLocation& where) {
    if (where.location == kCommon) return new cRealFile(m_commonDir + where.name.widen(), GENERIC_READ, OPEN_EXISTING);
    return openGameFile(path, where);
}

namespace {

// A shortage (isShortage) passes by itself: a descriptor or memory freed by
// another program, or the limit raised again.
std::atomic<tShortagePatience> g_patience{nullptr};
// The player was told of a wait that has not ended yet.
std::atomic<bool> g_waitTold{false};

// The pauses and the bound of the file manager's waits for a shortage.
sWaitOut shortageWait(std::chrono::milliseconds bound) {
    sWaitOut wait;
    wait.bound = static_cast<std::uint32_t>(bound.count());
    return wait;
}

}  // namespace

void setShortagePatience(tShortagePatience keepWaiting) noexcept { g_patience.store(keepWaiting); }

bool cFileManager::waitOutShortage(const std::function<bool()>& tryAgain) const {
    sWaitOut wait = shortageWait(m_shortageWait);
    wait.tryAgain = [&tryAgain] { return tryAgain() ? eTried::Passed : eTried::Lasts; };
    return waitOut(wait);
}

bool cFileManager::waitOutForGameFile(const String& path, bool opening, const std::function<eTried()>& tryAgain,
                                      const int& error) const {
    const String done = opening ? "opened" : "read";
    bool told = false;
    // The screen says what the game waits for as long as the wait lasts.
    struct sWords {
        std::uint64_t token = 0;
        sWords() = default;
        sWords(const sWords&) = delete;
        sWords& operator=(const sWords&) = delete;
        ~sWords() { clearWaitWords(token); }
    } words;
    sWaitOut wait = shortageWait(m_shortageWait);
    wait.tryAgain = tryAgain;
    wait.begins = [&] {
        logError("The game's file \"" + path + "\" cannot be " + done + " now (" + systemErrorWords(error) +
                 "); the game waits for the system to spare it.");
        words.token = showWaitWords("The game cannot " + String(opening ? "open" : "read") + " its file \"" + path +
                                    "\" now (" + systemErrorWords(error) +
                                    "). It waits for the system to spare what it needs and goes on by itself. " +
                                    lossRemedyWords(error) + " to let it go on sooner.");
    };
    // Past the wait, only while the game has play to keep.
    wait.patience = [&] {
        const tShortagePatience patience = g_patience.load();
        if (!patience || !patience()) return false;
        // Once for a shortage, however many waits (and threads) wait it out.
        if (!told && !g_waitTold.exchange(true)) {
            told = true;
            tellPlayerOfWait("The game cannot " + String(opening ? "open" : "read") + " its file \"" + path +
                             "\" now (" + systemErrorWords(error) +
                             "): it waits for the system to spare what it needs, and goes on by itself once it "
                             "can. " +
                             lossRemedyWords(error) + " to let it go on sooner.");
        }
        return true;
    };
    wait.ends = [&](bool passed) {
        if (passed) {
            logError("The game's file \"" + path + "\" could be " + done + " again; the game goes on.");
            g_waitTold.store(false);
        } else if (told) {
            g_waitTold.store(false);
        }
    };
    return waitOut(wait);
}

iFile* cFileManager::openGameFile(const String& path, const sFileLocation& where) {
    const String trace = errorTrace();
    iFile* file = nullptr;
    // What the last refused open threw, and the shortage it met.
    std::exception_ptr refused;
    int error = 0;
    const auto openOnce = [&]() -> eTried {
        // Each attempt's trace is its own.
        errorTrace() = trace;
        try {
            if (where.location.empty()) {
                file = new cRealFile(m_dataDir + where.name.widen(), GENERIC_READ, OPEN_EXISTING);
            } else if (where.root <= 1) {
                file = new cZipFile((where.root == 0 ? m_commonDir : m_dataDir) + where.location.widen(), where.name);
            } else {
                const size_t extra = where.root - 2;
                if (extra >= m_extraDirs.size()) throw String("File \"" + path + "\" not found.");
                file = new cRealFile(m_extraDirs[extra] + where.name.widen(), GENERIC_READ, OPEN_EXISTING);
            }
            return eTried::Passed;
        } catch (...) {
            refused = std::current_exception();
            const int failed = caughtSystemError();
            if (!isShortage(failed)) return eTried::Failed;
            error = failed;
            return eTried::Lasts;
        }
    };
    // An open that goes through asks nothing of the clock.
    if (openOnce() == eTried::Lasts) waitOutForGameFile(path, true, openOnce, error);
    if (file) return file;
    std::rethrow_exception(refused);
}

String cFileManager::notFoundText(const String& path) const {
    // A folder standing where the file should be is named, as on disk.
    auto& fs = platform::fileSystem();
    for (const WString& folder : {m_commonDir, m_dataDir}) {
        if (folder.empty() || !validRelative(path, false)) continue;
        const String disk = toDiskPath(folder + path.widen());
        if (fs.kind(disk) == platform::eFileKind::Directory)
            return "File \"" + path + "\" not found: \"" + disk + "\" is a folder, not a file.";
    }
    return "File \"" + path + "\" not found.";
}

String cFileManager::diskPathOf(const String& path) {
    sFileLocation where;
    if (!find(path, where) || where.name.empty()) return path;
    const String pack = packOf(path);
    return pack.empty() ? where.name : where.name + " in the pack \"" + pack + "\"";
}

String cFileManager::packOf(const String& path) {
    sFileLocation where;
    // Loose files are "", "#common#" or an extra folder's tag (root 2 and up).
    if (!find(path, where) || where.location.empty() || where.location == kCommon || where.root > 1) return String();
    return toDiskPath((where.root == 0 ? m_commonDir : m_dataDir) + where.location.widen());
}

iFile* cFileManager::open(const String& path) {
    iFile* file = nullptr;
    QV_TRY
        sFileLocation where;
        if (!find(path, where)) throw notFoundText(path);
        file = openAt(path, where);
    QV_CATCH("cFileManager::open")
    return file;
}

ULong cFileManager::readFile(const String& path, std::vector<Byte>& data) {
    sFileLocation where;
    if (!find(path, where)) throw notFoundText(path);
    std::unique_ptr<iFile> file(openAt(path, where));
    const ULong size = file->getSize();
    data.resize(size);
    ULong read = 0;
    if (size != 0) read = file->read(data.data(), size);
    const Int error = file->readError();
    file->close();
    // A read that failed part way is no shorter file: what it gave is not
    // the file's content.
    if (error != 0) {
        data.clear();
        throw cSystemErrorTrace("Can't read file \"" + diskPathOf(path) + "\": " + systemErrorWords(error) + ".",
                                error);
    }
    data.resize(read);  // a file that shrank meanwhile leaves no stale tail
    return read;
}

Bool cFileManager::isExist(const String& path) {
    Bool found = false;
    QV_TRY
        relistPassing(path);
        sFileLocation where;
        found = find(path, where);
    QV_CATCH("cFileManager::isExist")
    return found;
}

Bool cFileManager::isCommonExist(const String& path) {
    Bool found = false;
    QV_TRY
        relistPassing(path);
        sFileLocation where;
        found = find(path, where) && where.location == kCommon;
    QV_CATCH("cFileManager::isCommonExist")
    return found;
}

// ---------------------------------------------------------------------------
// Writing into the common folder

iFile* cFileManager::create(const String& path, Bool truncate) {
    iFile* file = nullptr;
    QV_TRY
        const sCommonTarget target = prepareCommonWrite(path);
        file = new cRealFile(target.disk, GENERIC_READ | GENERIC_WRITE, truncate ? CREATE_ALWAYS : OPEN_EXISTING);
        indexCommon(target.key, target.name);
    QV_CATCH("cFileManager::create")
    return file;
}

String cFileManager::commonName(const String& key) const {
    // A common-folder file found at start-up keeps the letter case it has on
    // disk: writing or deleting it must reach that file, not a second one.
    const std::shared_lock<std::shared_mutex> hold(m_indexLock);
    const auto it = m_index.find(key);
    if (it != m_index.end() && it->second.location == kCommon) return it->second.name;
    // A file set aside or deleted in this run keeps its letters: its last
    // good copy beside it was written with them, and a new file takes them
    // again.
    const auto former = m_formerCommonNames.find(key);
    if (former != m_formerCommonNames.end()) return former->second;
    // A file missing beside its last good copy: the copy has its letters.
    const auto last = m_index.find(key + kLastGood);
    const size_t suffix = std::char_traits<char>::length(kLastGood);
    if (last != m_index.end() && last->second.location == kCommon && last->second.name.size() > suffix)
        return last->second.name.substr(0, last->second.name.size() - suffix);
    return key;
}

cFileManager::sCommonTarget cFileManager::prepareCommonWrite(const String& path) {
    sCommonTarget target;
    target.key = lowerSlashed(path);
    checkRelativePath(target.key);
    target.name = commonName(target.key);
    target.disk = m_commonDir + target.name.widen();
    if (const std::optional<sUnreadFolder> unread = unreadFolderOf(target.key)) {
        // What the folder holds was never seen: writing there could replace
        // a file the player has. The player was told at the start.
        const String folder = toDiskPath(m_commonDir) + unread->key;
        noteWriteFailure(unread->error, toDiskPath(target.disk), true);
        if (m_commonDir.empty())
            throw String("Can't write file \"" + target.key + "\": there is no home folder to save in.");
        throw String("Can't write file \"" + target.key + "\": its folder \"" + folder +
                     "\" could not be read at the start (" + systemErrorWords(unread->error) + ").");
    }
    createDirectoriesW(target.disk);
    return target;
}

void cFileManager::indexCommon(const String& key, const String& name) {
    const std::unique_lock<std::shared_mutex> hold(m_indexLock);
    indexAs(m_index, key, sFileLocation{kCommon, 0, name});
}

void cFileManager::forgetCommonLocked(const String& key) {
    const auto it = m_index.find(key);
    if (it != m_index.end() && it->second.location == kCommon) m_formerCommonNames[key] = it->second.name;
    m_index.erase(key);
    const auto below = m_startupIndex.find(key);
    if (below != m_startupIndex.end()) m_index.emplace(key, below->second);
}

Bool cFileManager::deleteFile(const String& path) {
    Bool deleted = false;
    QV_TRY
        const String key = lowerSlashed(path);
        checkRelativePath(key);
        if (unreadFolderOf(key)) return false;
        sFileLocation where;
        const bool common = find(key, where) && where.location == kCommon;
        const String name = common ? where.name : key;
        if (platform::fileSystem().unlink(toDiskPath(m_commonDir + name.widen())) != 0) return false;
        if (common) {
            const std::unique_lock<std::shared_mutex> hold(m_indexLock);
            forgetCommonLocked(key);
        }
        // Gone by the caller's will: nothing of it is held or kept any more.
        cUserFileKeeper::noteDeleted(path);
        deleted = true;
    QV_CATCH("cFileManager::deleteFile")
    return deleted;
}

Bool cFileManager::setAsideBroken(const String& path, String* aside) {
    Bool moved = false;
    QV_TRY
        const String key = lowerSlashed(path);
        if (!validRelative(key, false) || unreadFolderOf(key)) return false;
        // A file that could not be read now is no damaged file: it stays.
        if (cUserFileKeeper::isHeldUnread(key)) {
            logError("The file \"" + key + "\" could not be read in this run; it is not set aside.");
            return false;
        }
        sFileLocation where;
        const bool indexed = find(key, where) && where.location == kCommon;
        // Something the index does not hold as a file (a folder in its
        // place) is set aside under the name it has on disk.
        const String disk = toDiskPath(m_commonDir + (indexed ? where.name : key).widen());
        const String suffix = freeBrokenSuffix(disk);
        if (suffix.empty() || platform::fileSystem().rename(disk, disk + suffix) != 0) return false;
        noteSetAside(key);
        if (aside) *aside = path + suffix;
        if (indexed) {
            const std::unique_lock<std::shared_mutex> hold(m_indexLock);
            forgetCommonLocked(key);
        }
        moved = true;
    QV_CATCH("cFileManager::setAsideBroken")
    return moved;
}

std::uint64_t contentDigest(const void* data, std::size_t length) {
    std::uint64_t hash = 14695981039346656037ull;
    const Byte* bytes = static_cast<const Byte*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

Bool cFileManager::isUnlistedForNow(const String& path) {
    const String key = lowerSlashed(path);
    const std::optional<sUnreadFolder> unread = unreadFolderOf(key);
    return unread && isShortage(unread->error);
}

Bool cFileManager::isOnlyLastGood(const String& path) {
    const String key = lowerSlashed(path);
    if (!validRelative(key, false) || m_commonDir.empty()) return false;
    auto& fs = platform::fileSystem();
    const WString disk = m_commonDir + commonName(key).widen();
    return fs.kind(toDiskPath(disk)) == platform::eFileKind::Missing &&
           fs.kind(toDiskPath(disk + String(kLastGood).widen())) == platform::eFileKind::File;
}

sReplaceFailure cFileManager::keepLastGood(const sCommonTarget& target, const String& targetUtf8, const String& folder,
                                           const void* data, ULong length, int& unreadNow) {
    unreadNow = 0;
    auto& fs = platform::fileSystem();
    if (fs.kind(targetUtf8) != platform::eFileKind::File) return {};
    std::vector<Byte> old;
    bool read = false;
    try {
        read = readDisk(targetUtf8, old);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
    }
    if (!read) {
        // Not read now, for a reason that passes: replaced, it would never
        // become the last good copy. It stays, and so does the copy.
        if (isPassingError(errno)) unreadNow = errno;
        return {};
    }
    if (old.empty() || sameBytes(old, data, length)) return {};
    if (!cUserFileKeeper::mayBecomeLastGood(target.key, contentDigest(old.data(), old.size()))) {
        // Refused by a reader, or changed behind the game's back since it was
        // read or written: a copy is kept beside the file (the file itself
        // stays until the new one replaces it), never as its last good copy.
        const String suffix = freeBrokenSuffix(targetUtf8);
        const Bool kept = !suffix.empty() &&
                          replaceOnDisk(toDiskPath(tempNameFor(target.disk + suffix.widen())), targetUtf8 + suffix,
                                        folder, old.data(), static_cast<ULong>(old.size()))
                                  .error == 0;
        logError("The file \"" + targetUtf8 + "\" on disk is not the version the game read or wrote" +
                 (kept ? "; it is kept as \"" + targetUtf8 + suffix + "\" and not as the last good copy."
                       : "; it is replaced without becoming the last good copy."));
        return {};
    }
    const WString last = target.disk + String(kLastGood).widen();
    return replaceOnDisk(toDiskPath(tempNameFor(last)), toDiskPath(last), folder, old.data(),
                         static_cast<ULong>(old.size()));
}

void cFileManager::writeFile(const String& path, const void* data, ULong length) {
    QV_TRY
        const sCommonTarget target = prepareCommonWrite(path);
        const String targetUtf8 = toDiskPath(target.disk);
        const String folder = toDiskPath(folderOf(target.disk));
        // The version on disk becomes the last good copy first, so that a
        // new version that later turns out damaged (or a write cut short)
        // never leaves the player with nothing. A copy that cannot be
        // written stops nothing.
        char buffer[256];
        if (cUserFileKeeper::isHeldUnread(target.key)) {
            // What stands there was not read in this run: what the caller
            // holds is not the player's own, and does not take its place.
            logError("The file \"" + targetUtf8 +
                     "\" could not be read in this run; it is kept as it is and not written over.");
            throw String("Can't write file \"" + target.key +
                         "\": it could not be read in this run, and is kept as it is until it can be.");
        }
        int unreadNow = 0;
        const sReplaceFailure lastFailed = keepLastGood(target, targetUtf8, folder, data, length, unreadNow);
        const sReplaceFailure failed = unreadNow != 0 ? sReplaceFailure{unreadNow, targetUtf8, false}
                                                      : replaceOnDisk(toDiskPath(tempNameFor(target.disk)), targetUtf8,
                                                                      folder, data, length);
        if (failed.replaced || failed.error == 0) {
            // What is on disk now is what this run wrote; what was kept of it
            // unwritten is older.
            cUserFileKeeper::noteWritten(path, contentDigest(data, length));
            indexCommon(target.key, target.name);
        }
        if (failed.error != 0) {
            noteWriteFailure(failed.error, targetUtf8);
            const String reason = strerror_r(failed.error, buffer, sizeof buffer);
            tellPlayerOnce(ePlayerNotice::SaveFailed, failed.error == ENOENT
                                                          ? missingFolderFailure(targetUtf8, failed.path)
                                                          : saveFailureWords(failed.error, failed.path));
            throw String("Can't write file \"" + target.key + "\": " + reason + ".");
        }
        if (lastFailed.error != 0) {
            // The file is saved without its last good copy: said once, naming
            // the copy's path, which is the one to mend.
            const String reason = strerror_r(lastFailed.error, buffer, sizeof buffer);
            logError("The last good copy \"" + lastFailed.path + "\" of \"" + target.key +
                     "\" was not written: " + reason + ".");
            tellPlayerOnce(ePlayerNotice::LastCopyFailed, lastFailed.path,
                           lastCopyFailureWords(lastFailed.error, lastFailed.path));
        }
    QV_CATCH("cFileManager::writeFile")
}

Bool cFileManager::restoreLastGood(const String& path) {
    Bool restored = false;
    QV_TRY
        const String key = lowerSlashed(path);
        if (!validRelative(key, false) || m_commonDir.empty()) return false;
        const String name = commonName(key);
        const WString disk = m_commonDir + name.widen();
        std::vector<Byte> copy;
        const String last = toDiskPath(disk + String(kLastGood).widen());
        bool read = false;
        try {
            read = readDisk(last, copy);
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
        }
        if (!read) {
            tellCopyIsNoFile(last, key, errno);
            return false;
        }
        if (copy.empty()) return false;
        const sReplaceFailure failed = replaceOnDisk(toDiskPath(tempNameFor(disk)), toDiskPath(disk),
                                                     toDiskPath(folderOf(disk)), copy.data(),
                                                     static_cast<ULong>(copy.size()));
        if (failed.error != 0 && !failed.replaced) {
            // The copy stays where it is, whole.
            logError("The last good copy \"" + last + "\" of \"" + key +
                     "\" was not put back: " + systemErrorWords(failed.error) + ".");
            return false;
        }
        // A generation that was good when it became the last good copy.
        cUserFileKeeper::notePutBack(key, contentDigest(copy.data(), copy.size()));
        indexCommon(key, name);
        restored = true;
    QV_CATCH("cFileManager::restoreLastGood")
    return restored;
}

Bool cFileManager::setAsideLastGood(const String& path, String* aside) {
    const String key = lowerSlashed(path);
    if (!validRelative(key, false) || m_commonDir.empty()) return false;
    const String disk = toDiskPath(m_commonDir + commonName(key).widen());
    auto& fs = platform::fileSystem();
    if (fs.kind(disk + kLastGood) != platform::eFileKind::File) return false;
    const String suffix = freeBrokenSuffix(disk);
    if (suffix.empty() || fs.rename(disk + kLastGood, disk + suffix) != 0) return false;
    // What the player is told of the file says where its copy went.
    noteSetAside(key);
    if (aside) *aside = path + suffix;
    return true;
}

iFile* cFileManager::openLastGood(const String& path) {
    const String key = lowerSlashed(path);
    if (!validRelative(key, false) || m_commonDir.empty()) return nullptr;
    const WString disk = m_commonDir + commonName(key).widen() + String(kLastGood).widen();
    const String last = toDiskPath(disk);
    switch (platform::fileSystem().kind(last)) {
        case platform::eFileKind::Missing: return nullptr;
        case platform::eFileKind::Directory: tellCopyIsNoFile(last, key, EISDIR); return nullptr;
        case platform::eFileKind::Other: tellCopyIsNoFile(last, key, ENXIO); return nullptr;
        case platform::eFileKind::File: break;
    }
    try {
        return new cRealFile(disk, GENERIC_READ, OPEN_EXISTING);
    } catch (...) {
        // Not opened now, for a reason that passes: the reader holds the
        // file, told by what it catches.
        const int error = caughtSystemError();
        if (isPassingError(error)) throw;
        clearErrorTrace();
        tellCopyIsNoFile(last, key, error);
        return nullptr;
    }
}

String cFileManager::commonTrouble(const String& path) {
    String trouble;
    QV_TRY
        // Before the common folder is known (the constants read by the
        // constructor) there is nothing of it to blame.
        if (m_commonDir.empty()) return String();
        String key = lowerSlashed(path);
        // A folder that could not be listed at the start holds nothing the
        // game reads; the player was told then.
        if (unreadFolderOf(key)) return String();
        auto& fs = platform::fileSystem();
        if (!key.empty() && key.back() == '/') {
            // A folder: it must be one, and one that can be listed.
            if (!validRelative(key, true)) return String();
            // Without its final "/": with it, a file standing at the name
            // would look missing.
            String disk = toDiskPath(m_commonDir + key.widen());
            while (disk.size() > 1 && disk.back() == '/') disk.pop_back();
            const platform::eFileKind kind = fs.kind(disk);
            if (kind == platform::eFileKind::Missing) return String();
            if (kind != platform::eFileKind::Directory) return "it is no folder";
            const String why = unlistable(disk);
            return why.empty() ? String() : "it cannot be read: " + why;
        }
        if (!validRelative(key, false)) return String();
        sFileLocation where;
        const bool indexed = find(key, where) && where.location == kCommon;
        const String disk = toDiskPath(m_commonDir + (indexed ? where.name : key).widen());
        switch (fs.kind(disk)) {
            case platform::eFileKind::Directory: return platform::openFailureWords(EISDIR);
            case platform::eFileKind::Other: return platform::openFailureWords(ENXIO);
            case platform::eFileKind::Missing: {
                // Listed at the start, gone now: a link to nothing, or a
                // file removed behind the game's back.
                if (indexed) return "it is a link to nothing, or gone";
                // Nothing to see: perhaps because its folder cannot be read.
                const size_t slash = disk.rfind('/');
                if (slash == String::npos || slash == 0) return String();
                const String parent = disk.substr(0, slash);
                if (fs.kind(parent) != platform::eFileKind::Directory) return String();
                const String why = unlistable(parent);
                return why.empty() ? String() : "its folder cannot be read: " + why;
            }
            case platform::eFileKind::File: break;
        }
        int fd = -1;
        for (int attempt = 0; attempt < kRetryLimit; ++attempt) {
            fd = fs.open(disk, platform::kOpenRead);
            if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
        }
        if (fd >= 0) {
            fs.close(fd);
            return String();
        }
        // Too many open files, no memory and the like say nothing of what
        // stands there: the reader meets the same and knows it passes.
        if (isPassingError(errno)) return String();
        trouble = platform::openFailureWords(errno);
    QV_CATCH("cFileManager::commonTrouble")
    return trouble;
}

String cFileManager::commonDiskPath(const String& path) {
    const String key = lowerSlashed(path);
    return toDiskPath(m_commonDir + commonName(key).widen());
}

// ---------------------------------------------------------------------------
// Disk operations outside the index

Bool cFileManager::isExistUnindexed(const String& path) {
    Bool found = false;
    QV_TRY
        found = isExistUnindexedW(path.widen());
    QV_CATCH("cFileManager::isExistUnindexed")
    return found;
}

Bool cFileManager::isExistUnindexedW(const WString& path) {
    Bool found = false;
    QV_TRY
        const String disk = toDiskPath(path);
        auto& fs = platform::fileSystem();
        if (disk.find('\0') != String::npos || fs.kind(disk) != platform::eFileKind::File) return false;
        int fd = -1;
        for (int attempt = 0; attempt < kRetryLimit; ++attempt) {
            fd = fs.open(disk, platform::kOpenRead);
            if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
        }
        if (fd < 0) return false;
        fs.close(fd);
        found = true;
    QV_CATCH("cFileManager::isExistUnindexedW")
    return found;
}

iFile* cFileManager::createUnindexed(const String& path, Bool truncate) {
    iFile* file = nullptr;
    QV_TRY
        const String disk = lowerSlashed(path);
        checkRelativePath(disk);
        createDirectories(disk);
        file = new cRealFile(disk, GENERIC_READ | GENERIC_WRITE, truncate ? CREATE_ALWAYS : OPEN_EXISTING);
    QV_CATCH("cFileManager::createUnindexed")
    return file;
}

iFile* cFileManager::createUnindexedW(const WString& path, Bool truncate) {
    iFile* file = nullptr;
    QV_TRY
        const WString disk = lowerSlashedW(path);
        if (!validRelative(disk, false)) throw String("Invalid path \"" + path.narrow() + "\".");
        createDirectoriesW(disk);
        file = new cRealFile(disk, GENERIC_READ | GENERIC_WRITE, truncate ? CREATE_ALWAYS : OPEN_EXISTING);
    QV_CATCH("cFileManager::createUnindexedW")
    return file;
}

void cFileManager::moveDisk(const String& fromUtf8, const String& toUtf8, const String& shownFrom,
                            const String& shownTo) {
    auto& fs = platform::fileSystem();
    if (fs.rename(fromUtf8, toUtf8) == 0) return;

    // Another device: copy into a temporary file beside the target, check it
    // and rename it over the target, so a failed move never costs the target.
    const WString target = fromDiskPath(toUtf8);
    const WString temp = tempNameFor(target);
    const String tempUtf8 = toDiskPath(temp);
    bool ok = false;
    {
        cRealFile source(fromDiskPath(fromUtf8), GENERIC_READ, OPEN_EXISTING);
        cRealFile copy(temp, GENERIC_WRITE, CREATE_ALWAYS);
        const ULong size = source.getSize();
        std::vector<Byte> block(kCopyBlock);
        ULong copied = 0;
        ok = true;
        while (ok && copied < size) {
            const ULong want = size - copied < kCopyBlock ? size - copied : kCopyBlock;
            const ULong got = source.read(block.data(), want);
            if (got == 0) {  // the source ended early
                ok = false;
                break;
            }
            ok = copy.write(block.data(), got) == got;
            copied += got;
        }
        ok = ok && copy.sync();
        copy.close();
        source.close();
    }
    if (ok) ok = fs.rename(tempUtf8, toUtf8) == 0;
    if (!ok) {
        String reason;
        lastErrorText(reason);
        fs.unlink(tempUtf8);
        throw String("File \"" + shownFrom + "\" can't be moved into \"" + shownTo + "\".\n" + reason);
    }
}

void cFileManager::moveFile(const String& from, const String& to) {
    QV_TRY
        checkRelativePath(from);
        const String target = lowerSlashed(to);
        checkRelativePath(target);
        createDirectories(target);
        moveDisk(utf8(from), utf8(target), from, to);
        indexCommon(target, target);
        if (iResourceManager* resources = iResourceManager::getInstance()) resources->releaseResource(target);
    QV_CATCH("cFileManager::moveFile")
}

void cFileManager::moveFileW(const WString& from, const WString& to) {
    QV_TRY
        if (!validRelative(from, false)) throw String("Invalid path \"" + from.narrow() + "\".");
        const WString target = lowerSlashedW(to);
        if (!validRelative(target, false)) throw String("Invalid path \"" + to.narrow() + "\".");
        createDirectoriesW(target);
        moveDisk(toDiskPath(from), toDiskPath(target), from.narrow(), to.narrow());
        const String key = target.narrow();
        indexCommon(key, key);
        if (iResourceManager* resources = iResourceManager::getInstance()) resources->releaseResource(key);
    QV_CATCH("cFileManager::moveFileW")
}

// ---------------------------------------------------------------------------
// Name helpers

String cFileManager::getFileExt(const String& path) {
    String ext;
    QV_TRY
        const size_t dot = path.rfind('.');
        if (dot != String::npos) ext = path.substr(dot + 1);
        lowerAscii(ext);
    QV_CATCH("cFileManager::getFileExt")
    return ext;
}

WString cFileManager::getFileExtW(const WString& path) {
    WString ext;
    QV_TRY
        const size_t dot = path.rfind(u'.');
        if (dot != WString::npos) ext = path.substr(dot + 1);
        toLower(ext);
    QV_CATCH("cFileManager::getFileExtW")
    return ext;
}

String cFileManager::getFileName(const String& path) {
    String name;
    QV_TRY
        const size_t slash = path.rfind('/');
        name = slash == String::npos ? path : String(path.substr(slash + 1));
        lowerAscii(name);
    QV_CATCH("cFileManager::getFileName")
    return name;
}

WString cFileManager::getFileNameW(const WString& path) {
    WString name;
    QV_TRY
        const size_t slash = path.rfind(u'/');
        if (slash == WString::npos) return path;
        name = path.substr(slash + 1);
        toLower(name);
    QV_CATCH("cFileManager::getFileNameW")
    return name;
}

void cFileManager::createDirectories(const String& path) {
    QV_TRY
        createDirectoriesW(path.widen());
    QV_CATCH("cFileManager::createDirectories")
}

void cFileManager::createDirectoriesW(const WString& path) {
    QV_TRY
        auto& fs = platform::fileSystem();
        for (size_t slash = path.find(u'/'); slash != WString::npos; slash = path.find(u'/', slash + 1)) {
            if (slash == 0) continue;
            fs.makeDirectory(toDiskPath(path.substr(0, slash)));  // an existing folder keeps its mode
        }
    QV_CATCH("cFileManager::createDirectoriesW")
}

void cFileManager::replaceChar(WString& text, char16_t what, char16_t with) {
    for (char16_t& c : text)
        if (c == what) c = with;
}

void cFileManager::replaceChar(String& text, char what, char with) {
    for (char& c : text)
        if (c == what) c = with;
}

}  // namespace Engine
