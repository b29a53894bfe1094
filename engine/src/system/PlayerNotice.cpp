#include "system/PlayerNotice.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/messagebox/MessageBox.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ShortageWait.h"
#include "system/TextConvert.h"
#include "system/keeper/UserFileKeeper.h"

namespace Engine {

namespace {

std::mutex g_lock;
// Costly saves under way on this thread (see cCostlySave).
thread_local int t_costlySaves = 0;
std::array<bool, static_cast<size_t>(ePlayerNotice::Count)> g_shown{};
std::set<std::pair<size_t, String>> g_shownFiles;
// Why a file was given up, by lower-cased path (see noteFileTrouble).
std::map<String, String> g_troubles;
// The files set aside in this run, by lower-cased path (see noteSetAside).
std::set<String> g_setAside;

String troubleKey(const String& path) {
    String key = path;
    lowerAscii(key);
    return key;
}

// Why the file could not be read, or empty when it read but was damaged.
String unreadableWhy(const String& path) {
    const String key = troubleKey(path);
    const std::lock_guard<std::mutex> hold(g_lock);
    const auto found = g_troubles.find(key);
    return found == g_troubles.end() ? String() : found->second;
}

void show(const String& text) noexcept { tellPlayer("Saved games", text); }

// The boxes that could not be made when they were told, in the order told,
// each with a number of its own; g_anyKept says whether there are any
// without taking the lock.
struct sKept {
    platform::sMessageBox box;
    unsigned long number = 0;
};
std::mutex g_keptLock;
std::deque<sKept> g_kept;
unsigned long g_keptNumbers = 0;
std::atomic<bool> g_anyKept{false};
// When the last try of the kept boxes was refused (the clock's
// milliseconds), so that the main loop tries again once a second only.
std::atomic<std::uint32_t> g_lastRefusal{0};
constexpr std::uint32_t kRetryMs = 1000;
// Held while boxes are shown from the queue: one thread shows them, in order;
// a box told on another thread meanwhile joins the queue and is shown after
// the ones before it.
std::mutex g_showingLock;

// Puts the box at the end of the queue.
void keep(platform::sMessageBox box) {
    const std::lock_guard<std::mutex> hold(g_keptLock);
    g_kept.push_back({std::move(box), ++g_keptNumbers});
    g_anyKept.store(true);
}

// Shows the kept boxes, in order, until one is refused again. Another thread
// showing them already shows the rest as well.
void showKept() noexcept {
    for (;;) {
        std::unique_lock<std::mutex> showing(g_showingLock, std::try_to_lock);
        if (!showing.owns_lock()) return;
        bool refused = false;
        for (;;) {
            sKept next;
            {
                const std::lock_guard<std::mutex> hold(g_keptLock);
                if (g_kept.empty()) break;
                try {
                    next = g_kept.front();
                } catch (...) {
                    return;
                }
            }
            const platform::sMessageBox& box = next.box;
            std::string why;
            if (!platform::messageBox().showUnlessRefused(box, why)) {
                refused = true;
                g_lastRefusal.store(platform::clock().milliseconds());
                break;
            }
            // The log may have been out of reach as well when it was told.
            logError("Told the player now, kept since no box could be made when it was told: " + String(box.text));
            // The end may have written the queue out meanwhile.
            const std::lock_guard<std::mutex> hold(g_keptLock);
            if (!g_kept.empty() && g_kept.front().number == next.number) g_kept.pop_front();
            g_anyKept.store(!g_kept.empty());
        }
        showing.unlock();
        // A box kept by another thread while this one held the queue, after
        // that thread found the queue taken, is shown here too.
        if (refused || !g_anyKept.load()) return;
    }
}

// The caption of the news of a loss (tellPlayerOfLoss).
constexpr const char* kNotSaved = "Not saved";

// Writes the kept boxes out (standard error) and forgets them.
void writeOutKept() noexcept {
    std::deque<sKept> kept;
    {
        const std::lock_guard<std::mutex> hold(g_keptLock);
        kept.swap(g_kept);
        g_anyKept.store(false);
    }
    for (const sKept& one : kept) {
        // What was not saved during play is saved again by the end, whose
        // own words tell what stays lost: the older words may no longer be
        // true.
        if (one.box.caption == kNotSaved) {
            logError("Not told, the end tells what stays unsaved: " + String(one.box.text));
            continue;
        }
        logError("Not told in a box, none could be made before the game ended: " + String(one.box.text));
        platform::messageBox().writeOut(one.box, "no box could be made before the game ended");
    }
}

}  // namespace

void tellPlayer(const String& caption, const String& text) noexcept {
    try {
        // The log has it whatever becomes of the box.
        logError("Told the player: " + text);
        platform::sMessageBox box{caption, text, platform::eMessageIcon::Warning};
        bool first = false;
        {
            const std::lock_guard<std::mutex> hold(g_keptLock);
            first = g_kept.empty();
        }
        // Nothing kept before it: shown right away, as any box.
        if (first) {
            std::string why;
            if (platform::messageBox().showUnlessRefused(box, why)) return;
            if (gameEnding()) {
                platform::messageBox().writeOut(box, why);
                return;
            }
            logError("The box of the notice above could not be made now (" + String(why) +
                     "): it is shown as soon as one can be.");
            g_lastRefusal.store(platform::clock().milliseconds());
            keep(std::move(box));
            return;
        }
        // After the ones kept before it: in the order told.
        logError("The notice above is shown after the ones kept before it, as soon as a box can be made.");
        keep(std::move(box));
        showKept();
        if (gameEnding()) writeOutKept();
    } catch (...) {
        clearErrorTrace();
    }
}

void tellPlayerOfWait(const String& text) noexcept {
    try {
        logError("Told the player: " + text);
        const platform::sMessageBox box{"Waiting", text, platform::eMessageIcon::Warning};
        std::string why;
        if (!gameEnding()) (void)platform::messageBox().showUnlessRefused(box, why);
        platform::messageBox().writeOut(box, why);
    } catch (...) {
        clearErrorTrace();
    }
}

void showKeptNotices() noexcept {
    if (!g_anyKept.load()) return;
    try {
        if (platform::clock().milliseconds() - g_lastRefusal.load() < kRetryMs) return;
        showKept();
    } catch (...) {
    }
}

size_t keptNotices() noexcept {
    const std::lock_guard<std::mutex> hold(g_keptLock);
    return g_kept.size();
}

namespace {

// A failed save whose caller tells the loss itself: logged only, and the
// notice given once stays for another failure.
bool toldByCaller(ePlayerNotice kind, const String& text) noexcept {
    if (kind != ePlayerNotice::SaveFailed || t_costlySaves <= 0) return false;
    try {
        logError("A save failed: " + text);
    } catch (...) {
    }
    return true;
}

// What the end lost (see lostAtEnd).
std::atomic<bool> g_lostAtEnd{false};
std::atomic<bool> g_ending{false};

// A save that failed while the game ends, outside the end's own saves
// (which tell their losses themselves): what it held is lost, whatever was
// told before. Told as a loss, every time, and noted in the end's record.
bool toldAsLossAtEnd(ePlayerNotice kind, const String& text) noexcept {
    if (kind != ePlayerNotice::SaveFailed || !g_ending.load()) return false;
    noteLostAtEnd();
    tellPlayerOfLoss(text);
    return true;
}

}  // namespace

void tellPlayerOnce(ePlayerNotice kind, const String& text) noexcept {
    const size_t index = static_cast<size_t>(kind);
    if (index >= g_shown.size()) return;
    if (toldByCaller(kind, text)) return;
    if (toldAsLossAtEnd(kind, text)) return;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        if (g_shown[index]) return;
        g_shown[index] = true;
    }
    show(text);
}

void tellPlayerOnce(ePlayerNotice kind, const String& file, const String& text) noexcept {
    const size_t index = static_cast<size_t>(kind);
    if (index >= g_shown.size()) return;
    if (toldByCaller(kind, text)) return;
    if (toldAsLossAtEnd(kind, text)) return;
    try {
        if ((kind == ePlayerNotice::Reset || kind == ePlayerNotice::Restored) && cUserFileKeeper::isHeldUnread(file)) {
            logError("Not told, the file could not be read now and stays as it is: " + text);
            return;
        }
        String key = file;
        lowerAscii(key);
        {
            const std::lock_guard<std::mutex> hold(g_lock);
            if (!g_shownFiles.emplace(index, key).second) return;
        }
    } catch (...) {
        return;
    }
    show(text);
}

void noteFileTrouble(const String& path, const String& unreadable) noexcept {
    try {
        String key = troubleKey(path);
        const std::lock_guard<std::mutex> hold(g_lock);
        if (unreadable.empty())
            g_troubles.erase(key);
        else
            g_troubles[std::move(key)] = unreadable;
    } catch (...) {
    }
}

String fileTroubleWords(const String& path) {
    const String why = unreadableWhy(path);
    return why.empty() ? String("was damaged") : "could not be read (" + why + ")";
}

String keptAsItIsWords(const String& path) {
    bool copy = false;
    try {
        if (iFileManager* files = iFileManager::getInstance()) copy = files->isCommonExist(path + ".last");
    } catch (...) {
        clearErrorTrace();
    }
    return copy ? "it is kept as it is, with its last good copy," : "it is kept as it is,";
}

String unreadableNowWords(const String& path, const String& why) {
    // A player's progress is read when the player is opened: at the map, at
    // a level and at a change of player (cProfile::readAgainIfHeld).
    const String when = userFileWords(path) == "a player's progress"
                            ? "read again where the game next needs it (the map, a level, a change of player)"
                            : "read again the next time it is needed";
    return namedUserFile(path) + " could not be read now (" + (why.empty() ? String("a passing fault") : why) +
           "). Nothing of it is lost: " + keptAsItIsWords(path) + " and " + when +
           ". What changes meanwhile is not saved over it.";
}

String copyTakenWords(const String& path, bool putBack, const String& taken) {
    const String what = namedUserFile(path) + " " + fileTroubleWords(path);
    if (putBack) return what + "; its last good copy was restored. The most recent changes may be missing.";
    return what + "; " + taken +
           ", which stays where it is and is put back once the folder takes it. The most recent changes may be "
           "missing.";
}

void noteSetAside(const String& path) noexcept {
    try {
        String key = troubleKey(path);
        const std::lock_guard<std::mutex> hold(g_lock);
        g_setAside.insert(std::move(key));
    } catch (...) {
    }
}

String keptBesideWords(const String& path) {
    bool aside = false;
    {
        const String key = troubleKey(path);
        const std::lock_guard<std::mutex> hold(g_lock);
        aside = g_setAside.count(key) != 0;
    }
    if (!aside) return "It is left where it is, as it was.";
    return unreadableWhy(path).empty() ? String("The damaged copy is kept beside it.")
                                       : String("What stood there is kept beside it as it was.");
}

void resetPlayerNotices() noexcept {
    {
        const std::lock_guard<std::mutex> hold(g_keptLock);
        g_kept.clear();
        g_anyKept.store(false);
    }
    const std::lock_guard<std::mutex> hold(g_lock);
    g_shown.fill(false);
    g_shownFiles.clear();
    g_troubles.clear();
    g_setAside.clear();
}

String userFileWords(const String& path) {
    String key = path;
    lowerAscii(key);
    const size_t slash = key.rfind('/');
    const String name = slash == String::npos ? key : String(key.substr(slash + 1));
    auto endsWith = [&](const char* tail) {
        const size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    if (name == "profiles.xml") return "the list of players";
    if (endsWith(".save") || endsWith(".save_endless")) return "the unfinished level";
    if (name == "besttimes.xml") return "the best times";
    if (name == "settings.xml") return "the settings";
    if (endsWith(".xml") && !name.empty() && name[0] >= '0' && name[0] <= '9') return "a player's progress";
    return "a saved file";
}

String namedUserFile(const String& path) {
    String shown = path;
    if (iFileManager* files = iFileManager::getInstance()) shown = files->commonDiskPath(path);
    return "The saved file \"" + shown + "\" (" + userFileWords(path) + ")";
}

namespace {

// Why a file could not be written, in words, from the system's error code.
String reasonWords(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        case EROFS: return "its folder is read-only";
        case EACCES:
        case EPERM: return "its folder may not be written (permission denied)";
        case ENOENT: return "its folder is missing and cannot be made";
        case ENOTDIR: return "a file stands where its folder should be";
        case EISDIR: return "a folder stands where the file should be";
        case EMFILE:
        case ENFILE: return "too many files are open";
        default: break;
    }
    char buffer[256];
    String why = error != 0 ? String(strerror_r(error, buffer, sizeof buffer))
                            : String("the file could not be written");
    lowerAscii(why);
    return why;
}

// Which file, and which setting chose its folder: ` "<file>" (in the
// folder that XDG_DATA_HOME names)`; empty without a file.
String whereWords(const String& file) {
    if (file.empty()) return String();
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const bool fromXdg = xdg && xdg[0] == '/';
    return " \"" + file + "\" (in the folder that " +
           (fromXdg ? String("XDG_DATA_HOME names") : String("HOME names, under .local/share")) + ")";
}

// What becomes of what was not saved: kept while the game runs, unless the
// game is ending (a close, or an end forced by an error), which keeps nothing.
// A save whose caller tells its loss itself (cCostlySave) is only logged
// here: whether it held anything unsaved is the caller's to say.
String keptWhileRunningWords() {
    if (!gameEnding()) return ". What you have done is kept while the game runs, and saved when it can be.";
    return t_costlySaves > 0 ? String(". The game is ending.")
                             : String(". The game is ending: what was not saved is lost.");
}

// What lets a failed write through, by its cause: done (for "unless ... by
// then") and to do (said to the player). Only a full disk asks for space.
struct sRemedy {
    const char* done;
    const char* toDo;
};

sRemedy remedyFor(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return {"space is made there", "Make space there"};
        case EMFILE:
        case ENFILE:
        case ENOMEM: return {"other programs are closed", "Close other programs"};
        case EACCES:
        case EPERM:
        case EROFS: return {"the folder may be written", "Let your user write to that folder"};
        default: return {"it can be written", "Mend what stops the writing"};
    }
}

}  // namespace

namespace {

// The saves running on this thread, the innermost first: a failed write
// belongs to each of them.
struct sSaveUnderWay {
    sSaveOutcome* outcome;
    sSaveUnderWay* outer;
};
thread_local sSaveUnderWay* t_saves = nullptr;

}  // namespace

cCostlySave::cCostlySave() noexcept { ++t_costlySaves; }
cCostlySave::~cCostlySave() { --t_costlySaves; }

void noteWriteFailure(int error, const String& path, bool unread) noexcept {
    for (sSaveUnderWay* save = t_saves; save; save = save->outer) {
        sWriteFailure& failure = save->outcome->lastFailure;
        save->outcome->writeFailed = true;
        failure.error = error;
        failure.unread = unread;
        try {
            failure.path = path;
        } catch (...) {
            // Without memory for the path the words name the folder.
            failure.path.clear();
        }
    }
}

sSaveOutcome runSave(const std::function<void()>& save, bool costly) noexcept {
    sSaveOutcome outcome;
    sSaveUnderWay underWay{&outcome, t_saves};
    t_saves = &underWay;
    {
        std::optional<cCostlySave> told;
        if (costly) told.emplace();
        try {
            save();
        } catch (...) {
            outcome.thrown = std::current_exception();
        }
    }
    t_saves = underWay.outer;
    return outcome;
}

String notSavedWords(const String& what, const sWriteFailure& failure, const String& after) {
    String folder;
    const size_t slash = failure.path.rfind('/');
    if (slash != String::npos && slash > 0) folder = failure.path.substr(0, slash + 1);
    if (folder.empty()) {
        if (iFileManager* files = iFileManager::getInstance()) folder = files->commonDiskPath(String());
    }
    const String where = folder.empty() ? String(" in the game's saved-games folder")
                                        : " in the folder \"" + folder + "\"";
    // A file that could not be read is not written over: the trouble of the
    // read may be long gone, and the write would not get through later.
    const String reason = failure.unread ? "its file could not be read in this run (" + reasonWords(failure.error) +
                                               "), and what it holds is not written over"
                                         : reasonWords(failure.error);
    return what + " was not saved" + where + ": " + reason + "." + (after.empty() ? "" : " ") + after;
}

void tellPlayerOfLoss(const String& text) noexcept { tellPlayer(kNotSaved, text); }

bool tellPlayerOfLossInBox(const String& boxText, const String& writtenText) noexcept {
    try {
        logError("Told the player: " + boxText);
        std::string why;
        if (platform::messageBox().showUnlessRefused(
                platform::sMessageBox{kNotSaved, boxText, platform::eMessageIcon::Warning}, why))
            return true;
        logError("No box could be made (" + String(why) + "); written out instead: " + writtenText);
        platform::messageBox().writeOut(platform::sMessageBox{kNotSaved, writtenText, platform::eMessageIcon::Warning},
                                        why);
    } catch (...) {
        clearErrorTrace();
    }
    return false;
}

String keptUntilLaterWords(int error) {
    return "It is kept while the game runs and saved again when the map shows or the game ends; unless " +
           String(remedyFor(error).done) + " by then, it is lost.";
}

String lossRemedyWords(int error) { return remedyFor(error).toDo; }

bool saveOrTellLoss(const String& what, const std::function<void()>& save) noexcept {
    const sSaveOutcome outcome = runSave(save);
    if (outcome.thrown) {
        try {
            logError(what + " was not saved: " + errorTrace());
        } catch (...) {
        }
        clearErrorTrace();
    }
    if (!outcome.writeFailed) return !outcome.thrown;
    if (!gameEnding()) {
        try {
            const sWriteFailure& failure = outcome.lastFailure;
            tellPlayerOfLoss(notSavedWords(
                what, failure,
                failure.unread ? String("The file keeps what it held.") : keptUntilLaterWords(failure.error)));
        } catch (...) {
        }
    }
    return false;
}

void noteLostAtEnd() noexcept { g_lostAtEnd.store(true); }
bool lostAtEnd() noexcept { return g_lostAtEnd.load(); }

void setGameEnding(bool ending) noexcept {
    if (ending && !g_ending.load()) g_lostAtEnd.store(false);
    g_ending.store(ending);
    if (ending) writeOutKept();
}
bool gameEnding() noexcept { return g_ending.load(); }

String saveFailureWords(int error, const String& file) {
    return "The game cannot save" + whereWords(file) + ": " + reasonWords(error) + keptWhileRunningWords();
}

String missingFolderWords(const String& file, const String& folder, const String& parent, int error) {
    String why;
    switch (error) {
        case EROFS: why = "\"" + parent + "\" is read-only"; break;
        case EACCES:
        case EPERM: why = "\"" + parent + "\" may not be written (permission denied)"; break;
        default: why = reasonWords(error); break;
    }
    return "The game cannot save" + whereWords(file) + ": its folder \"" + folder +
           "\" is missing and cannot be made: " + why + keptWhileRunningWords();
}

String unreadFolderWords(const String& folder, int error, bool whole) {
    String why;
    String advice;
    switch (error) {
        case EACCES:
        case EPERM:
            why = "permission denied (it may belong to another user, or its permissions keep you out)";
            advice = "Make it yours again (its owner and permissions), then start the game again to save.";
            break;
        case EMFILE:
        case ENFILE:
            why = "too many files are open";
            advice = "Close other programs, then start the game again to save.";
            break;
        case ENOMEM:
            why = "there is not enough memory";
            advice = "Close other programs, then start the game again to save.";
            break;
        case ENOTDIR:
            why = "something that is no folder (a file) stands in its place, and nothing can be saved there";
            advice = "Move it away, then start the game again to save.";
            break;
        default: {
            char buffer[256];
            why = error != 0 ? String(strerror_r(error, buffer, sizeof buffer)) : String("it cannot be read");
            lowerAscii(why);
            advice = "Start the game again to save once the folder can be read.";
            break;
        }
    }
    const String what = whole ? "The game's saved-games folder \"" + folder + "\""
                              : "The folder \"" + folder + "\" of the game's saved games";
    // A shortage that passes is tried again whenever the game needs a file
    // of the folder: saving goes on once it can be read.
    if (error == EMFILE || error == ENFILE || error == ENOMEM)
        return what + " cannot be read: " + why + ". The game reads its own files instead and saves nothing " +
               (whole ? "" : "there ") +
               "until it can read the folder; it tries again whenever it needs it, and what the folder holds is "
               "left as it is. Close other programs.";
    return what + " cannot be read: " + why + ". The game reads its own files instead and saves nothing " +
           (whole ? "in this run" : "there in this run") + "; what the folder holds is left as it is. " + advice;
}

String lastCopyFailureWords(int error, const String& copy) {
    return "The game cannot keep the last good copy" + whereWords(copy) + ": " + reasonWords(error) +
           ". The file itself is saved; without this copy a damaged save cannot be repaired.";
}

}  // namespace Engine
