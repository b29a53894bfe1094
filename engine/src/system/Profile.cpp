#include "system/Profile.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Serialize.h"
#include "system/Settings.h"
#include "system/TextConvert.h"
#include "system/UserFiles.h"
#include "system/XML.h"
#include "system/keeper/UserFileKeeper.h"

namespace Engine {

namespace {

const char* const kProfilesFile = "profiles.xml";
const char16_t* const kDeclaration = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>";

// Val texts of the player file.
WString valueText(Float v) { return floatToText(v); }
WString valueText(Double v) { return floatToText(v); }
WString valueText(Int v) { return decimal(static_cast<long long>(v)); }
WString valueText(UInt v) { return decimal(static_cast<unsigned long long>(v)); }
WString valueText(LongLong v) { return decimal(static_cast<long long>(v)); }
WString valueText(UInt16 v) { return decimal(static_cast<unsigned long long>(v)); }
WString valueText(Bool v) { return v ? u"1" : u"0"; }
WString valueText(const DXColor& v) { return colorToText(v); }
WString valueText(const Vector2& v) { return floatToText(v.x) + u" " + floatToText(v.y); }
WString valueText(const String& v) { return v.widen(); }
WString valueText(const WString& v) { return v; }

// The parsers: the target starts from its zero value; a text that does not
// read leaves it there.
template <typename T>
void parseValue(T& res, const WString& text) {
    fromString(res, text);
}
void parseValue(String& res, const WString& text) { res = text.narrow(); }
void parseValue(WString& res, const WString& text) { res = text; }

// One attribute: name, =, the quoted value, one blank.
void appendAttribute(WString& out, const char16_t* name, const WString& value) {
    out += name;
    out += u"=\"";
    out += escapeXml(value);
    out += u"\" ";
}

template <ePropType T>
void parseProperty(const WString& _name, const WString& _val) {
    typename sPropValue<T>::type value{};
    parseValue(value, _val);
    cProfile::props<T>()[_name] = value;
}

template <ePropType T>
void writeProps(WString& out) {
    for (const auto& [name, value] : cProfile::props<T>()) {
        out += u"<prop ";
        appendAttribute(out, u"Name", name);
        appendAttribute(out, u"Val", valueText(value));
        appendAttribute(out, u"Type", cProfile::typeName(T));
        out += u"/>";
    }
}

template <Int... T>
void writeAll(WString& out, std::integer_sequence<Int, T...>) {
    (writeProps<static_cast<ePropType>(T)>(out), ...);
}

template <Int... T>
void clearAll(std::integer_sequence<Int, T...>) {
    (cProfile::props<static_cast<ePropType>(T)>().clear(), ...);
}

template <Int... T>
Bool parseByName(const WString& type, const WString& name, const WString& val, std::integer_sequence<Int, T...>) {
    return ((type == cProfile::typeName(static_cast<ePropType>(T))
                 ? (parseProperty<static_cast<ePropType>(T)>(name, val), true)
                 : false) ||
            ...);
}

using AllTypes = std::make_integer_sequence<Int, PROP_TYPE_COUNT>;

// Writes the error trace in hand to the "error" log and clears it.
void logTrace(const char* name) {
    String trace = errorTrace();
    clearErrorTrace();
    logError(trace + "\n" + name);
}

// The ID a player's file name begins with: at least eight digits, then a "."
// or the end ("00000003.xml", "00000003.save_endless", "00000003.xml.broken").
// False for every other name.
bool idOfFileName(const String& name, ULong& id) {
    size_t digits = 0;
    unsigned long long value = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
        value = value * 10 + unsigned(name[digits] - '0');
        if (value > cProfile::kHighestID) return false;
        ++digits;
    }
    if (digits < 8 || (digits < name.size() && name[digits] != '.')) return false;
    id = static_cast<ULong>(value);
    return true;
}

// A player ID of the list: decimal digits (as the game writes it) or "0x"
// and hexadecimal digits, 1 to 4294967294; nothing before or after.
bool parseID(const WString& text, ULong& id) {
    const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
    const size_t from = hex ? 2 : 0;
    if (text.size() <= from || text.size() - from > (hex ? 8u : 10u)) return false;
    unsigned long long value = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char16_t c = text[i];
        unsigned digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = unsigned(c - u'0');
        else if (hex && c >= u'a' && c <= u'f')
            digit = unsigned(c - u'a' + 10);
        else if (hex && c >= u'A' && c <= u'F')
            digit = unsigned(c - u'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
    }
    if (value == 0 || value > cProfile::kHighestID) return false;
    id = static_cast<ULong>(value);
    return true;
}

// A name a player can have been given: not empty, and no longer than the
// naming panels let a player type.
bool isPlayerName(const WString& name) { return !name.empty() && name.size() <= cProfile::LONGEST_NAME; }

// The player list as the last store held it, while the disk has not taken
// it (a full disk, a read-only folder): a store opened later, for this
// player or another, joins it with the list it reads, so that a player made
// meanwhile is neither dropped nor missing from the list the next save
// writes. Kept per list file, as the process knows it on disk.
struct sUnsavedList {
    String diskPath;  // the list file it belongs to; empty: none held
    cProfile::PROFILES players;
    WString currentUser;
    ULong nextID = 1;
};

// The name a player file carries (defined below).
WString nameInPlayerFile(const String& _path);

sUnsavedList& unsavedList() {
    static sUnsavedList list;
    return list;
}

String listDiskPath() {
    cFileManager* files = cFileManager::getInstance();
    const String path = cProfile::getProfilesDir() + kProfilesFile;
    return files ? files->commonDiskPath(path) : path;
}

// The list that the disk has not taken yet, for this folder's list; null
// when the disk holds the last one written.
const sUnsavedList* heldList() {
    const sUnsavedList& list = unsavedList();
    if (list.diskPath.empty() || list.diskPath != listDiskPath()) return nullptr;
    return &list;
}

// Why the list of players could not be read now (the system's error), while
// it is held for a trouble that passes; 0 once it reads.
int& listHeldError() {
    static int error = 0;
    return error;
}

// The player list, or null when there is none or it does not read. A list
// that does not read, or is none the game wrote, is set aside as
// "profiles.xml.broken" and its last good copy read instead; without one the
// caller finds the players again from their own files.
std::unique_ptr<cXML> readList() {
    cFileManager* files = cFileManager::getInstance();
    const String path = cProfile::getProfilesDir() + kProfilesFile;
    if (!files) return nullptr;
    // A list that cannot be opened (a link to nothing, no permission, a
    // folder in its place) goes to the reader as well: it tries the last
    // good copy and sets the bad one aside.
    if (!files->isExist(path) && !cUserFileKeeper::isThere(path)) return nullptr;
    // Read past the resource cache: the check belongs to this reader.
    if (cResourceManager* resources = cResourceManager::getInstance()) resources->releaseResource(lowerCased(path));
    const Bool heldBefore = cUserFileKeeper::isHeldUnread(path);
    sKeptRead kept = cUserFileKeeper::read(eUserFile::PlayerList, path);
    if (kept.read()) {
        listHeldError() = 0;
        return std::move(kept.doc);
    }
    if (kept.outcome == eKeptRead::HeldUnread) {
        listHeldError() = kept.error;
        // A list held for a trouble that passes is tried again often (the
        // start's wait, every save): the log has it once per hold.
        if (heldBefore) return nullptr;
    }
    // The keeper has set a damaged copy aside and logged why.
    logError("The player list \"" + path + "\" does not read.\n" + kept.words);
    // A read that failed for a reason that passes (no memory, too many open
    // files) says nothing of what the list holds: it stays.
    if (kept.outcome != eKeptRead::HeldUnread && files->isExist(path)) (void)files->setAsideBroken(path);
    return nullptr;
}

// The list was waited for once in this run and still could not be read:
// later needs try it once, without a wait.
bool& listWaitedFor() {
    static bool waited = false;
    return waited;
}

// readList for the start's question and the store it opens: a list that
// could not be read now, for a trouble that passes, is read again as the
// trouble passes, for as long as the game's own files wait out a shortage
// (cFileManager::waitOutShortage), the first time in a run; later only once.
std::unique_ptr<cXML> readListWaiting() {
    std::unique_ptr<cXML> doc = readList();
    cFileManager* files = cFileManager::getInstance();
    const String path = cProfile::getProfilesDir() + kProfilesFile;
    if (doc || !files || !cUserFileKeeper::isHeldUnread(path) || listWaitedFor()) return doc;
    files->waitOutShortage([&] {
        doc = readList();
        return doc || !cUserFileKeeper::isHeldUnread(path);
    });
    if (!doc && cUserFileKeeper::isHeldUnread(path)) listWaitedFor() = true;
    return doc;
}

// The player the start's question named as a guess while the list could
// not be read (the newest player with a file): never the player's choice.
// The store opened for that name knows it (see cProfile::m_guessed).
struct sGuessedUser {
    String listPath;  // the list file it was guessed for, on disk
    WString name;
};
sGuessedUser& guessedUser() {
    static sGuessedUser guess;
    return guess;
}
// The player was told of the guess in this run.
bool& guessTold() {
    static bool told = false;
    return told;
}

String diskPathOf(const String& path) {
    cFileManager* files = cFileManager::getInstance();
    return files ? files->commonDiskPath(path) : path;
}

template <ePropType T>
void listProps(std::vector<std::array<WString, 3>>& out) {
    for (const auto& [name, value] : cProfile::props<T>())
        out.push_back({cProfile::typeName(T), name, valueText(value)});
}

template <Int... T>
void listAll(std::vector<std::array<WString, 3>>& out, std::integer_sequence<Int, T...>) {
    (listProps<static_cast<ePropType>(T)>(out), ...);
}

// The play of players whose file could not be read now (too many open
// files, no memory), by the file's path on disk: it began from the
// new-player defaults, so it never takes the place of the file. A store
// opened again for the player while the file still cannot be read goes on
// from it; every save of the game's end counts it as not saved.
struct sHeldProgress {
    String listPath;  // the list file of the folder it belongs to
    String path;      // the player's file, as the store names it
    WString player;
    int error = 0;  // why the file could not be read
    // The file was read since: what was played meanwhile is not written
    // over it, and the player has been told.
    Bool superseded = false;
    std::vector<std::array<WString, 3>> values;
};

std::map<String, sHeldProgress>& heldProgress() {
    static std::map<String, sHeldProgress> held;
    return held;
}

// Keeps the play of a player whose file could not be read, as the property
// maps hold it.
void keepHeldProgress(const String& path, const WString& player, int error) {
    sHeldProgress held;
    held.listPath = listDiskPath();
    held.path = path;
    held.player = player;
    listAll(held.values, AllTypes{});
    held.error = error;
    heldProgress()[diskPathOf(path)] = std::move(held);
}

sHeldProgress* heldProgressOf(const String& path, const WString& player) {
    const auto found = heldProgress().find(diskPathOf(path));
    if (found == heldProgress().end() || found->second.player != player) return nullptr;
    return &found->second;
}

// Notes every play of this folder's players kept apart (but for the file
// _skip, on disk) as a save that failed, with the reason its file could not
// be read. True when there was none.
Bool noteHeldProgress(const String& _skip) noexcept {
    Bool none = true;
    try {
        const String list = listDiskPath();
        for (const auto& [disk, held] : heldProgress()) {
            if (disk == _skip || held.listPath != list) continue;
            logError("The progress of \"" + held.player.narrow().substr(0, 40) + "\" made while \"" + disk +
                     "\" could not be read is not saved: it is not written over the file.");
            noteWriteFailure(held.error, disk, true);
            none = false;
        }
    } catch (...) {
        clearErrorTrace();
        none = false;
    }
    return none;
}

// One past the highest ID that a file of the profiles folder carries (1 when
// none does).
ULong pastPlayerFiles() {
    ULong next = 1;
    cFileManager* files = cFileManager::getInstance();
    if (!files) return next;
    FILE_LIST names;
    files->getFilesNames(cProfile::getProfilesDir(), names);
    for (const String& name : names) {
        ULong id = 0;
        if (idOfFileName(name, id) && id >= next) next = id + 1;
    }
    return next;
}

// The players of the profiles folder's own files ("<ID>.xml" carrying a
// name), by ID.
std::map<ULong, WString> playersOnDisk() {
    std::map<ULong, WString> found;
    cFileManager* files = cFileManager::getInstance();
    if (!files) return found;
    const String dir = cProfile::getProfilesDir();
    FILE_LIST names;
    files->getFilesNames(dir, names);
    std::set<WString> taken;
    for (const String& fileName : names) {
        ULong id = 0;
        if (!idOfFileName(fileName, id) || fileName != cProfile::idText(id) + ".xml") continue;
        try {
            cXML doc(dir + fileName);
            const WString name = doc[WString(u"Name")];
            if (isPlayerName(name) && taken.insert(name).second) found.emplace(id, name);
        } catch (...) {
            logTrace("playersOnDisk()");
        }
    }
    return found;
}

// Tells the player once that the profiles folder cannot be read, naming it.
// True when it cannot.
bool profilesFolderUnreadable() {
    cFileManager* files = cFileManager::getInstance();
    if (!files) return false;
    const String dir = cProfile::getProfilesDir();
    if (dir.empty()) return false;
    const String trouble = files->commonTrouble(dir);
    if (trouble.empty()) return false;
    const String shown = files->commonDiskPath(dir);
    logError("The players' folder \"" + shown + "\": " + trouble + ".");
    tellPlayerOnce(ePlayerNotice::Reset, dir,
                   "The players' folder \"" + shown + "\" cannot be used: " + trouble +
                       ". Its players cannot be shown; nothing in it is changed.");
    return true;
}

// The current player a list that reads names. A current player the list
// does not hold would be a new, empty one, and the real players would seem
// gone: the first of them (in name order, as after a deletion) is current
// instead, logged and, when _tell says so, told.
WString currentOfList(const cXML& _doc, Bool _tell) {
    WString user = _doc[WString(u"CurrentUser")];
    // The players that can be opened: a name and an ID that reads.
    std::set<WString> players;
    for (UInt i = 0; i < _doc.getNodeCount(); ++i) {
        iXML* profile = nullptr;
        ULong id = 0;
        if (_doc.get(i, profile, nullptr) && profile && !(*profile)[WString(u"Name")].empty() &&
            parseID((*profile)[WString(u"ID")], id))
            players.insert((*profile)[WString(u"Name")]);
    }
    if (!players.empty() && !players.count(user)) {
        const String path = cProfile::getProfilesDir() + kProfilesFile;
        logError("The player list \"" + path + "\" names \"" + user.narrow().substr(0, 40) +
                 "\" as the current player, who is not in it; \"" + players.begin()->narrow() +
                 "\" is current instead.");
        if (_tell)
            tellPlayerOnce(ePlayerNotice::Restored, path,
                           namedUserFile(path) + " named a current player who is not in it; \"" +
                               players.begin()->narrow() + "\" is playing now.");
        user = *players.begin();
    }
    return user;
}

// The current player named by the list; when the list is gone or does not
// read, the players are put back from their own files (the list written
// again when it can be) and the player is told. Empty without players.
WString currentUserOfList(Bool& _any) {
    _any = false;
    if (const std::unique_ptr<cXML> doc = readListWaiting()) {
        _any = true;
        return currentOfList(*doc, true);
    }
    (void)profilesFolderUnreadable();
    const std::map<ULong, WString> players = playersOnDisk();
    const String path = cProfile::getProfilesDir() + kProfilesFile;
    cFileManager* files = cFileManager::getInstance();
    if (files && cUserFileKeeper::isHeldUnread(path)) {
        // The list could not be read now: it is the player's own, and
        // stays as it is. Its players are there, even when none of their
        // files reads now either: nobody is asked to be a first player.
        // The players are found from their files for this screen only, and
        // the list is read again when it is needed next.
        _any = true;
        logError("The player list \"" + path + "\" could not be read now; " + std::to_string(players.size()) +
                 " player(s) found from their own files meanwhile, the list kept as it is.");
        // Which of them is playing is not known: the newest is opened (or
        // nobody, without one), and the store takes the list's current
        // player once the list reads.
        WString guess = players.empty() ? WString() : players.rbegin()->second;
        guessedUser() = sGuessedUser{listDiskPath(), guess};
        // The player hears it once: what is played on the guess is no
        // choice, and goes into no player's file while the list is unread.
        if (!guess.empty() && !std::exchange(guessTold(), true)) {
            const int error = listHeldError();
            tellPlayer("Saved games",
                       namedUserFile(path) + " could not be read now (" +
                           (error != 0 ? systemErrorWords(error) : String("a passing fault")) +
                           "), so which player played last is not known. \"" + guess.narrow().substr(0, 40) +
                           "\", the newest player found from their own files, is opened meanwhile as a guess, not "
                           "as your choice: what is played on it is saved into no player's file until the list "
                           "can be read, and then only if it names that player. Choose a player on the Players "
                           "panel to play and save as them.");
        }
        return guess;
    }
    if (players.empty()) return WString();
    _any = true;
    // The player made last comes first.
    WString user = players.rbegin()->second;
    WString text = kDeclaration;
    text += u"\n<Profiles ";
    appendAttribute(text, u"NextID",
                    decimal(static_cast<unsigned long long>(std::min<ULong>(pastPlayerFiles(), cProfile::kHighestID))));
    appendAttribute(text, u"CurrentUser", user);
    appendAttribute(text, u"NowPlaying", u"0");
    text += u">\n";
    std::map<WString, ULong> byName;
    for (const auto& [id, name] : players) byName.emplace(name, id);
    for (const auto& [name, id] : byName) {
        text += u"<Profile ";
        appendAttribute(text, u"Name", name);
        appendAttribute(text, u"ID", decimal(static_cast<unsigned long long>(id)));
        text += u"/>\n";
    }
    text += u"</Profiles>";
    try {
        writeWStringAsXml(path, text);
        if (cResourceManager* resources = cResourceManager::getInstance()) resources->releaseResource(lowerCased(path));
    } catch (...) {
        // Written with the first save that the disk takes.
        logTrace("currentUserOfList()");
    }
    logError("The player list \"" + path + "\" could not be read; " + std::to_string(players.size()) +
             " player(s) put back from their own files.");
    tellPlayerOnce(ePlayerNotice::Restored, path,
                   namedUserFile(path) + " could not be read; the players were found again from their own files.");
    return user;
}

}  // namespace

const WString& cProfile::typeName(ePropType _type) {
    static const WString names[PROP_TYPE_COUNT] = {
        u"Float",   u"Double", u"Int",    u"UInt",    u"Long",   u"ULong",   u"LongLong",
        u"DXColor", u"Bool",   u"UInt16", u"Vector2", u"String", u"WString",
    };
    static const WString none;
    return _type >= 0 && _type < PROP_TYPE_COUNT ? names[_type] : none;
}

String cProfile::idText(ULong _id) {
    char text[16];
    std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(_id));
    return text;
}

String cProfile::cacheKey(const String& _path) { return lowerCased(_path); }

// ----------------------------------------------------------- static queries

String cProfile::getProfilesDir() {
    QV_TRY
        String dir;
        if (iConstants* constants = iConstants::getInstance()) constants->getPropertyT(u"game", u"profiles", dir);
        if (!dir.empty() && dir.back() != '/') dir += '/';
        return dir;
    QV_CATCH("cProfile::getProfilesDir")
}

Bool cProfile::isExist() {
    Bool any = false;
    (void)currentUserOfList(any);
    if (const sUnsavedList* held = heldList(); held && !held->players.empty()) any = true;
    return any;
}

WString cProfile::getCurrentUser() {
    Bool any = false;
    WString user = currentUserOfList(any);
    // The choice made last, when the disk has not taken it yet.
    if (const sUnsavedList* held = heldList(); held && held->players.count(held->currentUser) != 0)
        user = held->currentUser;
    return user;
}

// ------------------------------------------------------------------ store

cProfile::cProfile(const WString& name) : m_name(name) {
    QV_TRY
        // Opened for the player the start's question guessed: no choice.
        const sGuessedUser guess = std::exchange(guessedUser(), sGuessedUser());
        m_guessed = !guess.listPath.empty() && guess.name == name && guess.listPath == listDiskPath();
        if (initProfileCallback) initProfileCallback();
        load();
    QV_CATCH("cProfile::cProfile()")
}

cProfile::~cProfile() {
    try {
        // After a failed save at the end of the game the same failure is
        // not tried (and logged) again; what memory holds that the file does
        // not is kept for a later store or the game's end.
        if (m_opened && !m_deleted && !m_saveFailed) {
            m_nowPlaying = false;
            m_headersDirty = true;
            // What a save of this store wrote and nothing changed since (the
            // game's end saves before it deletes the store) is not written
            // again: a second write could only fail where nothing is unsaved.
            // A list the disk refuses costs the progress nothing: each
            // keeps what it could not write.
            try {
                if (m_listWrittenText.empty() || listText(currentToWrite(), false) != m_listWrittenText)
                    saveHeaders();
            } catch (...) {
                logTrace("cProfile::~cProfile()");
            }
            if (m_propsWrittenText.empty() || propsText() != m_propsWrittenText) saveAllProps();
        } else if (m_opened && !m_deleted && !m_name.empty()) {
            (void)keepUnwrittenProps(getProfilesDir() + getProfileID() + ".xml", propsText());
        }
    } catch (...) {
        logTrace("cProfile::~cProfile()");
    }
    clearProps();
}

void cProfile::load() {
    QV_TRY
        if (m_name.empty()) return;
        const String dir = getProfilesDir();
        cFileManager* files = cFileManager::getInstance();
        Bool listAsItStands = false;
        // Waited for as at the start's question: a list held for a trouble
        // that passes names the players and their IDs, and without it the
        // player chosen would be made anew under an ID of their own.
        if (const std::unique_ptr<cXML> doc = readListWaiting()) {
            loadHeaders(doc.get());
            // The list reads now: the player it names stands over a guess
            // made while it could not be read.
            if (m_guessed) {
                m_guessed = false;
                if (m_currentUser != m_name && m_profiles.count(m_currentUser)) {
                    logError("The player list reads again; its current player \"" +
                             m_currentUser.narrow().substr(0, 40) + "\" is opened, not \"" +
                             m_name.narrow().substr(0, 40) + "\", who was only found from the files meanwhile.");
                    m_name = m_currentUser;
                }
            }
            // What the list holds, as this store would write it back.
            if (doc->isCommonCopyAsItStands()) m_listDiskText = listText(m_currentUser, false);
            listAsItStands = doc->isCommonCopyAsItStands();
        }
        // The list the disk has not taken yet is joined in: what the disk
        // holds never stands over it.
        joinUnsavedList();
        // Player files the list does not name (a list lost or damaged) are
        // put back into it under the names they carry.
        reattachPlayerFiles();
        // A list that names one ID twice, a next ID that does not read, or
        // an entry kept aside (its ID does not read) for a player found
        // again, is written anew as it is mended: what it held is refused,
        // and kept beside it as "<name>.broken" by that write, never as its
        // last good copy.
        const Bool mended = std::exchange(m_listMended, false) ||
                            std::any_of(m_refused.begin(), m_refused.end(),
                                        [this](const auto& _entry) { return m_profiles.count(_entry.first) != 0; });
        if (listAsItStands && mended && files) {
            const String path = dir + kProfilesFile;
            cUserFileKeeper::noteRefused(path);
            m_listDiskText.clear();
            logError("The player list \"" + diskPathOf(path) +
                     "\" is mended; what it held is kept beside it when the mended list is written.");
        }
        if (m_name != m_currentUser) {
            m_currentUser = m_name;
            m_headersDirty = true;
        }
        if (!m_profiles.count(m_name)) {
            createProfile();
        } else {
            const String path = dir + getProfileID() + ".xml";
            // What the disk has not taken yet of the file is read as the
            // file: it is newer.
            if (files->isExist(path) || cUserFileKeeper::isThere(path)) readProps(path);
        }
        m_opened = true;
        m_nowPlaying = true;
        m_headersDirty = true;
        // A list that cannot be written now (a full disk, a read-only
        // folder) costs nothing yet: it is written with the next save.
        try {
            saveHeaders();
        } catch (...) {
            logTrace("void cProfile::load()");
        }
    QV_CATCH("void cProfile::load()")
}

void cProfile::joinUnsavedList() {
    const sUnsavedList* held = heldList();
    if (!held) return;
    // Copied: handOutID below reads the folder, and the held list is
    // replaced by the next save either way.
    const sUnsavedList list = *held;
    if (list.nextID > m_nextID) m_nextID = list.nextID;
    std::set<ULong> taken;
    for (const auto& entry : m_profiles) taken.insert(entry.second);
    const String dir = getProfilesDir();
    for (const auto& [name, id] : list.players) {
        if (m_profiles.count(name)) continue;
        ULong given = id;
        if (taken.count(id)) {
            // Another player the disk's list names holds that ID (a player
            // made while the list could not be read). The file under it
            // stays with the player it names: the other gets an ID of its
            // own.
            if (nameInPlayerFile(dir + idText(id) + ".xml") == name) {
                for (auto& [other, otherID] : m_profiles) {
                    if (otherID != id) continue;
                    otherID = handOutID();
                    taken.insert(otherID);
                    logError("The player list gives \"" + other.narrow() + "\" the ID " + std::to_string(id) +
                             " of the file of \"" + name.narrow() + "\"; \"" + other.narrow() + "\" now has the ID " +
                             std::to_string(otherID) + ".");
                }
            } else {
                given = handOutID();
            }
        }
        m_profiles.emplace(name, given);
        taken.insert(given);
        if (given >= m_nextID) m_nextID = std::min<ULong>(given + 1, kHighestID);
        m_headersDirty = true;
    }
}

void cProfile::reattachPlayerFiles() {
    cFileManager* files = cFileManager::getInstance();
    if (!files) return;
    const String dir = getProfilesDir();
    FILE_LIST names;
    files->getFilesNames(dir, names);
    std::set<ULong> listed;
    for (const auto& entry : m_profiles) listed.insert(entry.second);
    // A list that could not be read now is not damaged: the players are
    // found for this store, and the list stays the player's own.
    const Bool listHeld = cUserFileKeeper::isHeldUnread(dir + kProfilesFile);
    Bool any = false;
    for (const String& fileName : names) {
        ULong id = 0;
        // Exactly "<ID>.xml": the player files themselves.
        if (!idOfFileName(fileName, id) || fileName != idText(id) + ".xml" || listed.count(id)) continue;
        WString name;
        try {
            cXML doc(dir + fileName);
            name = doc[WString(u"Name")];
        } catch (...) {
            logTrace("void cProfile::reattachPlayerFiles()");
            continue;
        }
        if (!isPlayerName(name) || m_profiles.count(name)) continue;
        m_profiles.emplace(name, id);
        listed.insert(id);
        if (id >= m_nextID) m_nextID = std::min<ULong>(id + 1, kHighestID);
        m_headersDirty = true;
        any = true;
        if (listHeld)
            logError("The player \"" + name.narrow() + "\" is found from \"" + dir + fileName +
                     "\" while the player list cannot be read.");
        else
            logError("The player \"" + name.narrow() + "\" was missing from the player list; put back from \"" + dir +
                     fileName + "\".");
    }
    if (any && !listHeld)
        tellPlayerOnce(
            ePlayerNotice::Restored, dir + kProfilesFile,
            namedUserFile(dir + kProfilesFile) + " was damaged; the players were found again from their own files.");
}

namespace {

// A number as the default stream form writes a float: finite, read whole.
bool isWrittenFloat(const WString& text) {
    if (text.empty() || text.size() > 64) return false;
    const String narrow = text.narrow();
    double value = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    return error == std::errc() && end == narrow.data() + narrow.size() && std::isfinite(value);
}

}  // namespace

String cProfile::checkValueText(const WString& _type, const WString& _val) {
    constexpr long long kIntLow = -2147483647LL - 1;
    bool written = false;
    if (_type == typeName(PROP_INT) || _type == typeName(PROP_LONG)) {
        written = isWrittenInteger(_val, kIntLow, 2147483647ull);
    } else if (_type == typeName(PROP_UINT) || _type == typeName(PROP_ULONG)) {
        written = isWrittenInteger(_val, 0, 4294967295ull);
    } else if (_type == typeName(PROP_LONGLONG)) {
        written = isWrittenInteger(_val, -9223372036854775807LL - 1, 9223372036854775807ull);
    } else if (_type == typeName(PROP_UINT16)) {
        written = isWrittenInteger(_val, 0, 65535ull);
    } else if (_type == typeName(PROP_BOOL)) {
        written = _val == u"0" || _val == u"1";
    } else if (_type == typeName(PROP_FLOAT) || _type == typeName(PROP_DOUBLE)) {
        written = isWrittenFloat(_val);
    } else if (_type == typeName(PROP_VECTOR2)) {
        const size_t blank = _val.find(u' ');
        written = blank != WString::npos && isWrittenFloat(_val.substr(0, blank)) &&
                  isWrittenFloat(_val.substr(blank + 1));
    } else if (_type == typeName(PROP_DXCOLOR)) {
        written = _val.size() > 2 && _val.size() <= 10 && _val[0] == u'0' && _val[1] == u'x' &&
                  std::all_of(_val.begin() + 2, _val.end(), [](char16_t c) {
                      return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
                  });
    } else {
        // Texts are taken as they are; a type the store does not know is
        // skipped when the file is read.
        written = true;
    }
    if (written) return String();
    return "\"" + _val.narrow().substr(0, 40) + "\" is no " + _type.narrow() + " value the game writes";
}

void cProfile::readProps(const String& _path) {
    // Read past the resource cache: the file is read once per store, and
    // its check belongs to this reader only.
    cResourceManager::getInstance()->releaseResource(cacheKey(_path));
    sKeptRead kept = cUserFileKeeper::read(eUserFile::Progress, _path, m_name);
    const std::unique_ptr<cXML> doc = std::move(kept.doc);
    if (!doc) {
        logError(kept.words + "\nvoid cProfile::load()");
        if (kept.outcome == eKeptRead::HeldUnread) {
            // No memory or too many open files on the way: nothing of the
            // file is to blame. It stays as it is, this store never writes
            // over it, and the next store for the player reads it again.
            m_propsUnread = true;
            m_propsUnreadError = kept.error;
            m_propsDefaultText = propsText();
            tellPlayerOnce(ePlayerNotice::UnreadableNow, _path,
                           namedUserFile(_path) + " could not be read now (" + systemErrorWords(kept.error) +
                               "); it is kept as it is and read again where the game next needs it.");
            // Play made since it could not be read goes on.
            if (const sHeldProgress* held = heldProgressOf(_path, m_name); held && !held->superseded)
                for (const auto& [type, name, value] : held->values) setProperty(type, name, value);
            return;
        }
        // A damaged player file without a good copy: the XML reader has set
        // it aside; the player goes on with the defaults rather than never
        // starting again.
        tellPlayerOnce(ePlayerNotice::Reset, _path,
                       namedUserFile(_path) + " " + fileTroubleWords(_path) +
                           " and could not be restored; the player starts again. " + keptBesideWords(_path));
        return;
    }
    // Every key of the oldest form is there (the check above); a key added
    // since keeps the new player's value until the next save writes it.
    for (UInt i = 0; i < doc->getNodeCount(); ++i) {
        iXML* prop = nullptr;
        if (!doc->get(i, prop, nullptr) || !prop) continue;
        setProperty((*prop)[WString(u"Type")], (*prop)[WString(u"Name")], (*prop)[WString(u"Val")]);
    }
    if (doc->isCommonCopyAsItStands()) m_propsDiskText = propsText();
    if (sHeldProgress* held = heldProgressOf(_path, m_name); held && !held->superseded) {
        // The file reads again: it is what the player has. The play made
        // while it could not be read began from the new-player defaults and
        // is not written over it; the game's end counts it as not saved.
        held->superseded = true;
        const String shown = diskPathOf(_path);
        logError("\"" + shown + "\" reads again; the progress made while it could not be read is not written over it.");
        tellPlayerOfLoss(namedUserFile(_path) +
                         " reads again, and the player goes on from it. What was played while it could not be "
                         "read began from a new player's values: it is not saved over it.");
    }
}

namespace {

// The name a player file carries, read without touching the file (no
// setting aside); empty when it cannot be read.
WString nameInPlayerFile(const String& _path) {
    try {
        cFileManager* files = cFileManager::getInstance();
        if (!files || !files->isExist(_path)) return WString();
        std::vector<Byte> bytes;
        files->readFile(_path, bytes);
        if (bytes.empty() || bytes[0] == '>') return WString();
        const cXML doc(reinterpret_cast<const char*>(bytes.data()), Int(bytes.size()));
        return doc[WString(u"Name")];
    } catch (...) {
        clearErrorTrace();
        return WString();
    }
}

}  // namespace

void cProfile::loadHeaders(iXML* xml_doc) {
    QV_TRY
        // Read like the players' IDs: a text that is none (no game writes
        // "-1") is worked out again below, from the players listed and
        // those with a file.
        ULong next = 0;
        const WString nextText = (*xml_doc)[WString(u"NextID")];
        const Bool nextReads = parseID(nextText, next);
        m_currentUser = (*xml_doc)[WString(u"CurrentUser")];
        fromString(m_nowPlaying, (*xml_doc)[WString(u"NowPlaying")]);
        ULong highest = 0;
        // The players by ID, in the list's order.
        std::map<ULong, std::vector<WString>> byID;
        for (UInt i = 0; i < xml_doc->getNodeCount(); ++i) {
            iXML* profile = nullptr;
            if (!xml_doc->get(i, profile, nullptr) || !profile) continue;
            const WString name = (*profile)[WString(u"Name")];
            const WString idField = (*profile)[WString(u"ID")];
            ULong id = 0;
            if (!parseID(idField, id)) {
                // Never pointed at another player's file: the entry is kept
                // as it is, written back with the list, and not used.
                logError("The player list names \"" + name.narrow() + "\" with the ID \"" + idField.narrow() +
                         "\", which is not a number from 1 to 4294967294; the entry is kept aside.");
                m_refused.emplace_back(name, idField);
                continue;
            }
            if (id > highest) highest = id;
            if (!m_profiles.emplace(name, id).second) continue;  // the first one stays
            byID[id].push_back(name);
        }
        // Never hand out an ID that the list names (a dropped duplicate's
        // file may exist too).
        if (next <= highest) next = std::min<ULong>(highest + 1, kHighestID);
        if (!nextReads) {
            next = std::min<ULong>(std::max(next, pastPlayerFiles()), kHighestID);
            logError("The player list names the next ID \"" + nextText.narrow().substr(0, 40) +
                     "\", which is not a number from 1 to 4294967294; it is " + std::to_string(next) + " instead.");
            m_headersDirty = true;
            m_listMended = true;
        }
        m_nextID = next;
        // Players who share an ID would share one file, each overwriting
        // the other's progress: the file stays with the player it names (or
        // the first of them when it names none of them), and the others get
        // IDs of their own, past every file of the folder.
        const String dir = getProfilesDir();
        for (const auto& [id, names] : byID) {
            if (names.size() < 2) continue;
            const WString owner = nameInPlayerFile(dir + idText(id) + ".xml");
            const WString keeper = std::find(names.begin(), names.end(), owner) != names.end() ? owner : names.front();
            for (const WString& name : names) {
                if (name == keeper) continue;
                const ULong fresh = handOutID();
                m_profiles[name] = fresh;
                m_headersDirty = true;
                m_listMended = true;
                logError("The player list gives \"" + name.narrow() + "\" the ID " + std::to_string(id) + " of \"" +
                         keeper.narrow() + "\", whose file it is; \"" + name.narrow() + "\" now has the ID " +
                         std::to_string(fresh) + ".");
                const String list = dir + kProfilesFile;
                tellPlayerOnce(ePlayerNotice::Restored, list,
                               namedUserFile(list) + " gave \"" + name.narrow() + "\" the progress file of \"" +
                                   keeper.narrow() + "\"; it stays with \"" + keeper.narrow() + "\", and \"" +
                                   name.narrow() + "\" has a file of their own from now on.");
            }
        }
    QV_CATCH("void cProfile::loadHeaders(iXML *xml_doc)")
}

ULong cProfile::handOutID() {
    // Past the list's IDs and every file of the folder, so that a new player
    // never reads nor overwrites another player's file.
    ULong id = std::max(m_nextID, pastPlayerFiles());
    std::set<ULong> taken;
    for (const auto& entry : m_profiles) taken.insert(entry.second);
    if (id > kHighestID || taken.count(id)) {
        // Nothing left past them: the lowest ID that neither the list nor a
        // file of the folder has.
        FILE_LIST names;
        if (cFileManager* files = cFileManager::getInstance()) files->getFilesNames(getProfilesDir(), names);
        for (const String& fileName : names) {
            ULong fileID = 0;
            if (idOfFileName(fileName, fileID)) taken.insert(fileID);
        }
        id = 1;
        while (taken.count(id) && id < kHighestID) ++id;
        if (taken.count(id)) throw String("No player ID is free.");
    }
    // A next ID the list's reader takes.
    m_nextID = std::min<ULong>(id + 1, kHighestID);
    return id;
}

void cProfile::createProfile() {
    QV_TRY
        // Files of players the list no longer names (a list set aside as
        // broken) stay where they are: the new player's ID passes them, so
        // it never reads nor overwrites another player's file.
        m_profiles[m_name] = handOutID();
        clearProps();
        if (initProfileCallback) initProfileCallback();
    QV_CATCH("void cProfile::createProfile()")
}

Bool cProfile::save() noexcept {
    Bool written = true;
    if (m_opened) {
        // The game's end saves the store for the last time: the list says
        // nobody plays, as the store's own end would write it.
        if (gameEnding()) m_nowPlaying = false;
        m_headersDirty = true;
        m_saveFailed = true;
        try {
            saveHeaders();
        } catch (...) {
            logTrace("cProfile::save");
            written = false;
        }
        // The player's file apart from the list: a list the disk refused
        // costs the progress nothing. After a deletion the maps hold the
        // deleted player's values, which no other player's file takes.
        try {
            if (!m_deleted) saveAllProps();
        } catch (...) {
            logTrace("cProfile::save");
            written = false;
        }
        // The player has been told that the game cannot save (the file
        // manager does that); what is in memory is saved with the next save
        // that the disk takes.
        m_saveFailed = !written;
    }
    String own;
    try {
        if (m_opened && !m_deleted && m_profiles.count(m_name)) own = getProfilesDir() + getProfileID() + ".xml";
    } catch (...) {
        clearErrorTrace();
    }
    try {
        if (!cUserFileKeeper::writeUnwritten(kProgressSubject, own)) written = false;
    } catch (...) {
        logTrace("cProfile::save");
        written = false;
    }
    // Other players' play kept apart is news only to the game's end, which
    // tells what it could not save; during play each save would repeat it.
    // Its own, while its file is unread, saveAllProps noted.
    if (gameEnding() && !noteHeldProgress(m_propsUnread && !own.empty() ? diskPathOf(own) : String())) written = false;
    return written;
}

Bool cProfile::saveKeptProgress() noexcept {
    Bool written = true;
    try {
        written = cUserFileKeeper::writeUnwritten(kProgressSubject);
    } catch (...) {
        logTrace("cProfile::saveKeptProgress");
        written = false;
    }
    if (!noteHeldProgress(String())) written = false;
    return written;
}

Bool cProfile::hasKeptProgress() {
    if (cUserFileKeeper::hasUnwritten(kProgressSubject)) return true;
    const String list = listDiskPath();
    for (const auto& entry : heldProgress())
        if (entry.second.listPath == list) return true;
    return false;
}

void cProfile::forgetKept() noexcept {
    listWaitedFor() = false;
    listHeldError() = 0;
    guessedUser() = sGuessedUser();
    guessTold() = false;
    cUserFileKeeper::forgetAllUnwritten();
    heldProgress().clear();
    unsavedList() = sUnsavedList();
}

WString cProfile::listText(const WString& _currentUser, Bool _nowPlaying) const {
    WString text = kDeclaration;
    text += u"\n<Profiles ";
    appendAttribute(text, u"NextID", decimal(static_cast<unsigned long long>(m_nextID)));
    appendAttribute(text, u"CurrentUser", _currentUser);
    appendAttribute(text, u"NowPlaying", _nowPlaying ? u"1" : u"0");
    text += u">\n";
    for (const auto& [name, id] : m_profiles) {
        text += u"<Profile ";
        appendAttribute(text, u"Name", name);
        appendAttribute(text, u"ID", decimal(static_cast<unsigned long long>(id)));
        text += u"/>\n";
    }
    for (const auto& [name, id] : m_refused) {
        // A player the list names with an ID that reads is named once: the
        // entry kept aside goes.
        if (m_profiles.count(name)) continue;
        text += u"<Profile ";
        appendAttribute(text, u"Name", name);
        appendAttribute(text, u"ID", id);
        text += u"/>\n";
    }
    text += u"</Profiles>";
    return text;
}

WString cProfile::propsText() const {
    WString text = kDeclaration;
    // The player's name, so that a lost list entry can be put back.
    text += u"<Props ";
    appendAttribute(text, u"Name", m_name);
    text += u">";
    writeAll(text, AllTypes{});
    text += u"</Props>";
    return text;
}

Bool cProfile::isUnsaved() const {
    // Another player's progress that waits for the disk.
    if (hasKeptProgress()) return true;
    if (!m_opened || m_deleted || m_name.empty()) return false;
    // Whether a game is in play is no part of what the player has; a store
    // opened on a guess has nothing of its own for a list it could not read.
    const Bool listUnsaved = !(m_guessed && m_listCurrent.empty()) &&
                             (m_listDiskText.empty() || listText(currentToWrite(), false) != m_listDiskText);
    return listUnsaved || m_propsDiskText.empty() || propsText() != m_propsDiskText;
}

void cProfile::saveHeaders() {
    QV_TRY
        if (!m_headersDirty || !m_opened) return;
        const String path = getProfilesDir() + kProfilesFile;
        // A list that could not be read now is read again before it is
        // written: once it reads, the players it names join this store's
        // and the list takes this store's choice of player; until then
        // nothing writes over it.
        // A store opened on a guess reads it first all the same: the list
        // names the current player, which the guess does not know.
        cFileManager* files = cFileManager::getInstance();
        const Bool held = files && cUserFileKeeper::isHeldUnread(path);
        if (held || (m_guessed && m_listCurrent.empty())) {
            if (const std::unique_ptr<cXML> doc = readList()) {
                const WString current = m_currentUser;
                const Bool nowPlaying = m_nowPlaying;
                const ULong next = m_nextID;
                loadHeaders(doc.get());
                // A store opened on a guess made no choice: the list's
                // current player stays current in it.
                if (m_guessed && m_profiles.count(m_currentUser)) {
                    m_listCurrent = m_currentUser;
                    logError("The player list reads again; it keeps \"" + m_listCurrent.narrow().substr(0, 40) +
                             "\" as its current player.");
                }
                m_currentUser = current;
                m_nowPlaying = nowPlaying;
                m_nextID = std::max(m_nextID, next);
            }
        }
        // A guess is no choice: while the list still cannot be read, a
        // store opened on one has nothing of its own to write into it.
        if (m_guessed && m_listCurrent.empty() && files && cUserFileKeeper::isHeldUnread(path))
            throw String("The player list \"" + path +
                         "\" could not be read in this run; a store opened on a guess writes nothing into it.");
        if (!m_profiles.empty() || !m_refused.empty()) {
            WString text = listText(currentToWrite(), m_nowPlaying);
            try {
                writeWStringAsXml(path, text);
            } catch (...) {
                // Kept for the next store until a save gets through; a
                // guess is no choice to keep.
                sUnsavedList& kept = unsavedList();
                kept.diskPath = listDiskPath();
                kept.players = m_profiles;
                kept.currentUser = m_guessed ? m_listCurrent : m_name;
                kept.nextID = m_nextID;
                // A choice of player made while the list could not be read
                // is not saved while it still cannot be: at the game's end
                // that counts as a save that failed, for the read's reason
                // (the end waits a shortage out, or tells it lost).
                if (files && cUserFileKeeper::isHeldUnread(path) && !m_guessed && gameEnding())
                    noteWriteFailure(listHeldError() != 0 ? listHeldError() : EIO, diskPathOf(path), true);
                throw;
            }
            m_listDiskText = listText(currentToWrite(), false);
            m_listWrittenText = std::move(text);
            cResourceManager::getInstance()->releaseResource(cacheKey(path));
        } else {
            // A list that could not be read now may name players this store
            // never saw: it is not deleted.
            if (cUserFileKeeper::isHeldUnread(path))
                throw String("The player list \"" + path +
                             "\" could not be read in this run; it is kept as it is until it can be.");
            cResourceManager::getInstance()->releaseResource(cacheKey(path));
            (void)cFileManager::getInstance()->deleteFile(path);
            // Its last good copy goes too: a list missing beside it is
            // read from it.
            (void)cFileManager::getInstance()->deleteFile(path + ".last");
        }
        if (heldList()) unsavedList() = sUnsavedList();
        m_headersDirty = false;
    QV_CATCH("void cProfile::saveHeaders()")
}

void cProfile::saveAllProps() {
    QV_TRY
        if (m_name.empty() || !m_opened) return;
        WString text = propsText();
        const String path = getProfilesDir() + getProfileID() + ".xml";
        if (m_propsUnread) {
            // Play made since the file could not be read counts as a save
            // that failed for the reason of the read.
            if (keepUnwrittenProps(path, text)) noteWriteFailure(m_propsUnreadError, diskPathOf(path), true);
            throw String("The player's file could not be read in this store; it is not written over.");
        }
        if (playsOnAGuess()) {
            // Opened on a guess while the list could not be read: what was
            // played is written into the player's file only once the list
            // reads and names that player. Until then it counts, at the
            // game's end, as a save that failed for the list's read; once
            // the list names another player, it is not saved, and said so.
            if (text != m_propsDiskText) {
                logError("The progress of \"" + m_name.narrow().substr(0, 40) +
                         "\", opened as a guess while the player list could not be read, is not written into \"" +
                         diskPathOf(path) + "\".");
                if (!m_listCurrent.empty()) {
                    if (!std::exchange(m_guessLossTold, true))
                        tellPlayerOfLoss("What was played on \"" + m_name.narrow().substr(0, 40) +
                                         "\", opened as a guess while the list of players could not be read, is not "
                                         "saved: the list names \"" +
                                         m_listCurrent.narrow().substr(0, 40) + "\", who plays from now on.");
                } else if (gameEnding()) {
                    noteWriteFailure(listHeldError() != 0 ? listHeldError() : EIO,
                                     diskPathOf(getProfilesDir() + kProfilesFile), true);
                }
            }
            throw String("A store opened on a guess writes no player's file.");
        }
        try {
            writeWStringAsXml(path, text);
        } catch (...) {
            (void)keepUnwrittenProps(path, text);
            throw;
        }
        m_propsDiskText = text;
        m_propsWrittenText = std::move(text);
        cResourceManager::getInstance()->releaseResource(cacheKey(path));
    QV_CATCH("cProfile::saveAllProps")
}

void cProfile::reopen(const WString& _name) {
    if (cProfile* store = getInstance()) {
        (void)store->save();
        destroy();
    }
    create(_name);
}

Bool cProfile::followListIfGuessed() {
    const cProfile* store = getInstance();
    if (!store || !store->m_guessed) return false;
    // Opened on a guess while the list could not be read: once it reads,
    // the player it names plays, never the guess.
    WString current = store->m_listCurrent;
    if (current.empty()) {
        if (const std::unique_ptr<cXML> doc = readList()) current = currentOfList(*doc, false);
    }
    if (current.empty()) return false;
    logError("The player list reads again; its current player \"" + current.narrow().substr(0, 40) +
             "\" plays, not \"" + store->m_name.narrow().substr(0, 40) +
             "\", who was only found from the files meanwhile.");
    reopen(current);
    return true;
}

Bool cProfile::readAgainIfHeld() {
    if (followListIfGuessed()) return true;
    const cProfile* store = getInstance();
    if (!store || !store->m_propsUnread || store->m_name.empty()) return false;
    const WString name = store->m_name;
    logError("\"" + name.narrow().substr(0, 40) + "\": the progress file that could not be read is read again.");
    reopen(name);
    return true;
}

Bool cProfile::playsOnAGuess() const { return m_guessed && (m_listCurrent.empty() || m_listCurrent != m_name); }

Bool cProfile::keepUnwrittenProps(const String& _path, const WString& _text) {
    // Play on a guess is kept for no later write (see saveAllProps).
    if (playsOnAGuess()) return false;
    if (m_propsUnread) {
        // Play made since the file could not be read is kept apart: it began
        // from the new-player defaults and never takes the file's place.
        if (_text == m_propsDefaultText && !heldProgressOf(_path, m_name)) return false;
        keepHeldProgress(_path, m_name, m_propsUnreadError);
        return true;
    }
    // Kept through a change of player until a save gets through.
    if (_text == m_propsDiskText) return false;
    cUserFileKeeper::keepUnwritten(_path, xmlFileBytes(_text), kProgressSubject);
    return true;
}

Bool cProfile::deleteProfile(const WString& name) {
    QV_TRY
        const auto found = m_profiles.find(name);
        if (found == m_profiles.end()) return false;
        const ULong foundID = found->second;
        const String id = idText(foundID);
        const String dir = getProfilesDir();
        const String listPath = dir + kProfilesFile;

        // What a refusal puts back as it was.
        const WString name0 = m_name;
        const WString current0 = m_currentUser;
        const Bool dirty0 = m_headersDirty;
        const sUnsavedList held0 = unsavedList();

        m_profiles.erase(found);
        m_name = m_profiles.empty() ? WString() : m_profiles.begin()->first;
        m_currentUser = m_name;
        m_headersDirty = true;
        // The list without the player first: until it is written, their
        // files stay, so that nothing the list names is gone.
        // The refusal is told below in words of its own.
        const sSaveOutcome written = runSave([this] { saveHeaders(); });
        if (written.thrown) {
            const String trace = errorTrace();
            clearErrorTrace();
            m_profiles.emplace(name, foundID);
            m_name = name0;
            m_currentUser = current0;
            m_headersDirty = dirty0;
            unsavedList() = held0;
            const String who = "\"" + name.narrow().substr(0, 40) + "\"";
            logError("The player " + who + " was not deleted: the player list was not written.\n" + trace);
            const String why = written.writeFailed && !written.lastFailure.unread
                                   ? " could not be written (" + systemErrorWords(written.lastFailure.error) + ")"
                                   : String(" could not be read now, and is not written over until it can be");
            tellPlayerOfLoss("The player " + who + " was not deleted, and nothing of theirs was changed: " +
                             namedUserFile(listPath) + why + ". Try again later.");
            return false;
        }
        m_guessed = false;

        // Exactly this player's files: another player's ID may begin with
        // the same digits.
        cFileManager* files = cFileManager::getInstance();
        {
            // The progress file first: one that cannot be removed (an I/O
            // error, a folder that takes no changes) would bring the player
            // back into the list at the next start. The player stays, in
            // the list as before, and is told.
            const String progress = dir + id + ".xml";
            cResourceManager::getInstance()->releaseResource(cacheKey(progress));
            int error = 0;
            if (files->isCommonExist(progress)) {
                errno = 0;
                if (!files->deleteFile(progress)) error = errno != 0 ? errno : EIO;
            }
            if (error != 0 && files->isCommonExist(progress)) {
                m_profiles.emplace(name, foundID);
                m_name = name0;
                m_currentUser = current0;
                m_headersDirty = true;
                try {
                    saveHeaders();
                } catch (...) {
                    // Written with the next save: the player stays in memory.
                    logTrace("cProfile::deleteProfile");
                }
                const String who = "\"" + name.narrow().substr(0, 40) + "\"";
                logError("The player " + who + " was not deleted: \"" + diskPathOf(progress) +
                         "\" could not be removed (" + systemErrorWords(error) + ").");
                tellPlayerOfLoss("The player " + who +
                                 " was not deleted, and nothing of theirs was changed: " + namedUserFile(progress) +
                                 " could not be removed (" + systemErrorWords(error) + "). Try again later.");
                return false;
            }
        }
        m_deleted = true;
        heldProgress().erase(diskPathOf(dir + id + ".xml"));
        for (const char* ext : {".xml", ".save", ".save_endless"}) {
            const String path = dir + id + ext;
            // What the disk did not take of theirs goes with them (their
            // progress, a level left while the disk was full): nothing is
            // written back under their ID.
            cUserFileKeeper::forgetUnwritten(path);
            cResourceManager::getInstance()->releaseResource(cacheKey(path));
            if (files->isCommonExist(path)) (void)files->deleteFile(path);
            (void)files->deleteFile(path + ".last");
        }
        return true;
    QV_CATCH("cProfile::deleteProfile")
}

void cProfile::getNames(NAME_LIST& _names) const {
    QV_TRY
        for (const auto& [name, id] : m_profiles) _names.push_back(name);
    QV_CATCH("void cProfile::getNames(NAME_LIST &_names) const")
}

String cProfile::getProfileID() const {
    QV_TRY
        const auto found = m_profiles.find(m_name);
        if (found == m_profiles.end()) throw "ProfileID error.";
        return idText(found->second);
    QV_CATCH("String cProfile::getProfileID() const")
}

void cProfile::setProperty(const WString& _type_name, const WString& _name, const WString& _val) {
    QV_TRY
        parseByName(_type_name, _name, _val, AllTypes{});
    QV_CATCH("void cProfile::setProperty(const String& _type_name, const String& _name, const WString& _val)")
}

void cProfile::clearProps() { clearAll(AllTypes{}); }

const WString& cProfile::currentToWrite() const { return m_guessed && !m_listCurrent.empty() ? m_listCurrent : m_name; }

}  // namespace Engine
