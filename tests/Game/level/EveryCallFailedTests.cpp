// Every call the game makes into the per-user folder, failed in turn.
//
// For each scenario (a start to the main menu, a change of player, the map's
// question and Continue of the saved level, leaving the level (which saves
// it), the end from the main menu) the game is first run clean on the
// player's folder, counting the calls of the
// scenario's act into the folder (opens, reads, writes, syncs, renames,
// listings; support/CallFaults.h). Then each of those calls in turn is
// failed with the trouble that passes natural to it, once and in a burst of
// four, and the game is ended as a player ends it; then a clean start on the
// same folder checks what the player kept:
//   - nothing set aside (".broken") for a trouble that passes (with a damaged
//     file beside a good copy: that file only);
//   - every player's own values read back: the list (both players), each
//     player's progress, the settings, the best times, the saved level
//     (still continuable);
//   - the current player the one chosen;
//   - what the player was told true of what happened: told lost exactly
//     when the end's status is the lost one (3), and never told of damage
//     where there was none.
// The rows run on the folder as a player leaves it, and on the same folder
// with one file of a kind damaged beside a good last copy, a row of files
// for every kind of the table of kinds (system/UserFiles.h) and the saved
// level: a new kind joins by itself. The same sweep runs in a folder that
// takes no writes (EROFS on every write).
//
// The full matrix (QV_SWEEP=full, make sweep-full) runs every files in
// every scenario, in the writable and the read-only folder, every call of
// the act failed in turn with every trouble natural to it, once and in a
// burst of four. The suite runs a part that costs minutes (a row is two
// starts of the whole game): today's files in every scenario, each place
// of the act (a kind of call on one file; at Continue its opens, reads and
// listings) failed at its first call with its natural trouble (the first
// of its list) once, at the start the opens, reads and listings and at the
// end every place also in a burst of four; each damaged file where the game
// first reads its kind, clean and with the file's own calls failed once;
// in the read-only folder, today's files at the start, Continue and the
// end, and the saved level missing or damaged at Continue. The rows of
// the troubles players met (EveryCallFailedCases) run whole in the suite.
// A row that fails names the scenario, the files, the call (its kind,
// number and file), the trouble and what the check saw; each test ends
// with the list of its failing rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "Common/YesNoPanel.h"
#include "Ui/MultilineTextBox.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "system/keeper/UserFileKeeper.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "MainMenu/SelectUser.h"
#include "platform/filesystem/FileSystem.h"
#include "platform/input/DikCodes.h"
#include "platform/messagebox/MessageBox.h"
#include "progression/Map.h"
#include "shell/WinMain.h"
#include "support/CallFaults.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/Settings.h"
#include "system/UserFiles.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// Where the game's folder stands under the common root.
const fs::path kGameFolder = "Quorvin Farm";

// The players: Bea (ID 3) plays, Ann (ID 4) was made last, so that a guess
// of the newest player is not the player's choice.
const std::string kList =
    "<Profiles NextID='5' CurrentUser='Bea' NowPlaying='0'><Profile Name='Ann' ID='4'/>"
    "<Profile Name='Bea' ID='3'/></Profiles>";
std::string progress(const std::string& _name, const std::string& _gold) {
    return "<Props Name='" + _name + "'><prop Name='Level0' Val='1' Type='Int'/><prop Name='GoldMoney' Val='" + _gold +
           "' Type='ULong'/></Props>";
}
// A marker in each file of each kind: each player's gold, the music's
// volume, Ann's best time of the first level, the saved level's money.
struct sMarkers {
    std::string current = "Bea";
    std::string players = "Ann Bea ";
    std::string beaGold = "12";
    std::string annGold = "1111";
    std::string music = "20";
    std::string bestTime = "90";
    std::string savedMoney;
};
const std::string kSettings =
    "<main><graphics width='800' height='600' fullscreen='0' reserve_sprite_count='1024'/>"
    "<Sound Music='20' Sound='40'/></main>";
const std::string kBestTimes =
    "<BestTimes><Story><level time='10' name='Ann'/></Story><Normal><level time='90' name='Ann'/></Normal>"
    "</BestTimes>";

std::string bytesOf(const fs::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string lower(std::string _text) {
    for (char& c : _text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return _text;
}

// The files of a folder, relative to it (the lock of the running copy left
// out: it holds nothing of the player's).
std::map<fs::path, std::string> filesUnder(const fs::path& _root) {
    std::map<fs::path, std::string> files;
    if (!fs::is_directory(_root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(_root))
        if (entry.is_regular_file() && entry.path().filename().string().rfind(".running", 0) != 0)
            files[fs::relative(entry.path(), _root)] = bytesOf(entry.path());
    return files;
}

std::vector<std::string> setAside(const fs::path& _root) {
    std::vector<std::string> found;
    if (!fs::is_directory(_root)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(_root))
        if (entry.path().filename().string().find(".broken") != std::string::npos)
            found.push_back(fs::relative(entry.path(), _root).string());
    return found;
}

bool menuStands() {
    cMainMenu* menu = cMainMenu::getInstance();
    return menu && menu->isIdle() && menu->getMainScreen().isVisible();
}
bool firstPlayerPanelShows() {
    cFirstUser* panel = cFirstUser::getInstance();
    cMainMenu* menu = cMainMenu::getInstance();
    return menu && menu->isIdle() && panel && panel->isIdle() && panel->isVisible();
}

// From the start: the main screen, or the first-player panel shown to a
// player who has files.
::testing::AssertionResult toTheMenu(qvtest::GameDriver& _game) {
    auto came = _game.until([] { return menuStands() || firstPlayerPanelShows(); }, 30, "the main menu");
    if (!came) return came;
    if (firstPlayerPanelShows())
        return ::testing::AssertionFailure() << "the first-player panel showed to a player who has files";
    return ::testing::AssertionSuccess();
}

// The Players panel: the player named chosen and confirmed.
::testing::AssertionResult changePlayer(qvtest::GameDriver& _game, const std::u16string& _name) {
    if (!menuStands()) return ::testing::AssertionFailure() << "no main screen to change the player from";
    _game.step(2);
    _game.click(cMainMenu::getInstance()->getMainScreen().getChangeUserButton());
    cSelectUser* select = cSelectUser::getInstance();
    if (!select) return ::testing::AssertionFailure() << "no Players panel";
    auto shown = _game.until([&] { return select->isIdle() && select->isVisible(); }, 30, "the Players panel");
    if (!shown) return shown;
    cListBox& list = select->getUserList();
    UInt row = list.getRowCount();
    for (UInt i = 0; i < list.getRowCount(); ++i)
        if (list.getRowText(i) == WString(_name)) row = i;
    if (row == list.getRowCount())
        return ::testing::AssertionFailure()
               << "the Players panel lists no " << WString(_name).narrow() << " (" << list.getRowCount() << " rows)";
    _game.click(*list.getRows()[row]);
    _game.click(select->getOkButton());
    auto back = _game.until(menuStands, 30, "the main screen after the change of player");
    if (!back) return back;
    if (!cProfile::getInstance() || cProfile::getInstance()->getName() != WString(_name))
        return ::testing::AssertionFailure() << "the player is not " << WString(_name).narrow() << " after the change";
    return ::testing::AssertionSuccess();
}

// Play: the map and its question whether to continue the saved level.
::testing::AssertionResult toTheQuestion(qvtest::GameDriver& _game) {
    if (!menuStands()) return ::testing::AssertionFailure() << "no main screen to play from";
    _game.step(2);
    _game.click(cMainMenu::getInstance()->getMainScreen().getPlayButton());
    auto came = _game.throughComics(
        [] {
            const cMap* map = cMap::getInstance();
            return qvtest::GameDriver::mapReady() || (map && map->getQuestion() && map->getQuestion()->isIdle());
        },
        60, "the map");
    if (!came) return came;
    const cMap* map = cMap::getInstance();
    if (!map->getQuestion()) return ::testing::AssertionFailure() << "the map asked nothing: no saved level offered";
    const Int kept = cMap::savedLevel();
    if (kept < 0 || map->getQuestion()->getQuestion()->getText() != map->continueQuestion(static_cast<UInt>(kept)))
        return ::testing::AssertionFailure()
               << "the map asked to begin, not to continue: the saved level was not offered";
    return ::testing::AssertionSuccess();
}

// Yes to the question: the saved level continued on its screen.
::testing::AssertionResult continueLevel(qvtest::GameDriver& _game) {
    cMap* map = cMap::getInstance();
    cYesNoPanel* question = map ? map->getQuestion() : nullptr;
    auto answered = _game.until([&] { return question && question->isIdle(); }, 30, "the map's question");
    if (!answered) return answered;
    _game.key(platform::dik::Return);
    _game.step(5);
    const bool taken = !cMap::getInstance() || cMap::getInstance()->getQuestion() != question ||
                       (question && question->isAnswered());
    auto came = _game.until(
        [] {
            return cGame::getInstance() && cGame::getInstance()->isIdle() &&
                   cGame::getInstance()->getLevel()->isStarted();
        },
        30, "the level continued");
    if (!came) came << (taken ? " (Yes was taken)" : " (Yes was not taken)");
    return came;
}

// The saved level of the current player as the map reads it: its money, or
// why it does not read.
std::string savedMoney() {
    sSavedLevel record;
    String reason;
    try {
        // The level catalogue, which the file is checked against, as the
        // map has it.
        if (cLevels::getInstance()->records.empty()) cLevels::getInstance()->loadXML();
        return cLevel::readSavedState(false, record, reason) ? std::to_string(record.money) : "none (" + reason + ")";
    } catch (const std::string& _error) {
        return "none (" + _error + ")";
    }
}

// What the player was told says that something was lost: the end's "what
// was not saved is lost" (not its "Otherwise ..." of a box that waits for
// the player), a kept save's "It is lost.". "Nothing of it is lost" and
// "unless ... by then, it is lost" lose nothing.
bool toldLost(const std::string& _told) {
    for (size_t at = _told.find("what was not saved is lost"); at != std::string::npos;
         at = _told.find("what was not saved is lost", at + 1))
        if (at < 10 || _told.compare(at - 10, 10, "Otherwise ") != 0) return true;
    return _told.find("It is lost.") != std::string::npos;
}

// ---------------------------------------------------------------------------
// The folder as a player leaves it: the files above, then Bea's Meadow played
// and left twice (the saved level and its last good copy), the game ended.
// Made once for the process.
class cTodaysFolder {
public:
    static const cTodaysFolder& get() {
        static const cTodaysFolder made;
        return made;
    }
    ::testing::AssertionResult ready = ::testing::AssertionFailure() << "not made";
    std::map<fs::path, std::string> files;  // under the game's folder
    fs::path savedLevel;                    // under the game's folder
    sMarkers markers;

private:
    cTodaysFolder() {
        try {
            ready = make();
        } catch (const std::string& _error) {
            ready = ::testing::AssertionFailure() << "making the folder threw: " << _error;
        }
    }
    ::testing::AssertionResult make() {
        qvtest::GameDriver::sOptions options;
        options.frameSeconds = 0.1f;
        options.commonFiles = {{"profiles/profiles.xml", kList},
                               {"profiles/00000003.xml", progress("Bea", "12")},
                               {"profiles/00000004.xml", progress("Ann", "1111")},
                               {"sys/settings.xml", kSettings},
                               {"besttimes.xml", kBestTimes}};
        qvtest::GameDriver game(options);
        game.start();
        auto menu = toTheMenu(game);
        if (!menu) return menu;
        if (cProfile::getInstance()->getName() != u"Bea") return ::testing::AssertionFailure() << "Bea does not play";
        cLevels::getInstance()->loadXML();
        cGame* screen = game.enterLevel(0);
        if (!screen) return ::testing::AssertionFailure() << "Meadow did not start";
        if (!game.until([&] { return screen->isIdle(); }, 30, "the level")) return ::testing::AssertionFailure();
        if (!game.confirmStartPanel()) return ::testing::AssertionFailure() << "no start panel";
        if (!game.leaveLevel()) return ::testing::AssertionFailure() << "the first leave";
        cGame* again = game.enterLevel(0);
        if (!again || !again->getLevel()->isStarted()) return ::testing::AssertionFailure() << "Meadow not continued";
        cStatusPanel::getInstance()->changeMoney(4321);
        if (!game.leaveLevel()) return ::testing::AssertionFailure() << "the second leave";
        markers.savedMoney = savedMoney();
        const fs::path at(iFileManager::getInstance()->commonDiskPath(cLevel::makeStoredLevelFullFileName(false)));
        game.stop();
        const fs::path folder = game.commonRoot() / kGameFolder;
        savedLevel = fs::relative(at, folder);
        files = filesUnder(folder);
        cUserFileKeeper::forgetAllUnwritten();
        cProfile::forgetKept();
        resetPlayerNotices();
        if (files.count(savedLevel) == 0 || files.count(savedLevel.string() + ".last") == 0)
            return ::testing::AssertionFailure() << "the two leaves left no saved level and last good copy";
        return ::testing::AssertionSuccess();
    }
};

// One kind of file of the per-user folder: the table's kinds (the current
// player's progress for the progress files), then the saved level. Named
// without the game; the file is found in today's folder when asked for.
struct sKind {
    std::string name;  // for the rows' names
    std::string path;  // as the table names it; empty: the saved level
    std::string damaged;
};

std::vector<sKind> kinds() {
    std::vector<sKind> all;
    for (const sUserFileRule& rule : userFileRules()) {
        std::string path = rule.file;
        if (const size_t id = path.find("<ID>"); id != std::string::npos) path.replace(id, 4, "00000003");
        std::string name;
        bool word = true;
        for (const char c : fs::path(rule.file).stem().string()) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                word = true;
                continue;
            }
            name += word ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            word = false;
        }
        if (rule.kind == eUserFile::Progress) name = "Progress";
        all.push_back({name, path, std::string("<") + rule.root + "/>"});
    }
    all.push_back({"SavedLevel", std::string(), "not a saved level"});
    return all;
}

// The kind's file under the game's folder, as today's folder spells it.
fs::path fileOf(const sKind& _kind) {
    const cTodaysFolder& today = cTodaysFolder::get();
    if (_kind.path.empty()) return today.savedLevel;
    for (const auto& [name, bytes] : today.files)
        if (lower(name.string()) == lower(_kind.path)) return name;
    return _kind.path;
}

// The files a row starts from: today's, or one kind's file damaged beside
// a good last copy (today's file), or the saved level missing beside its
// good last copy (a restore that could not be finished).
struct sFiles {
    std::string name;
    int damagedKind = -1;  // index in kinds()
    bool savedLevelMissing = false;
};

std::vector<sFiles> filesVariants() {
    std::vector<sFiles> all{{"Today", -1, false}};
    const std::vector<sKind> each = kinds();
    for (size_t i = 0; i < each.size(); ++i) all.push_back({"Damaged" + each[i].name, static_cast<int>(i), false});
    all.push_back({"MissingSavedLevel", -1, true});
    return all;
}

void layDown(const fs::path& _folder, const sFiles& _files) {
    fs::remove_all(_folder);
    const cTodaysFolder& today = cTodaysFolder::get();
    for (const auto& [relative, bytes] : today.files) {
        fs::create_directories((_folder / relative).parent_path());
        std::ofstream(_folder / relative, std::ios::binary) << bytes;
    }
    // The copy is what the player had last: today's file.
    if (_files.savedLevelMissing) {
        std::ofstream(_folder / (today.savedLevel.string() + ".last"), std::ios::binary | std::ios::trunc)
            << today.files.at(today.savedLevel);
        fs::remove(_folder / today.savedLevel);
    }
    if (_files.damagedKind < 0) return;
    const sKind kind = kinds()[static_cast<size_t>(_files.damagedKind)];
    const fs::path file = fileOf(kind);
    std::ofstream(_folder / (file.string() + ".last"), std::ios::binary) << today.files.at(file);
    std::ofstream(_folder / file, std::ios::binary | std::ios::trunc) << kind.damaged;
}

// ---------------------------------------------------------------------------
// The troubles that pass, natural to each kind of call: the first is the
// one the suite runs.
struct sTrouble {
    const char* name;
    int error;
};
std::vector<sTrouble> troublesOf(qvtest::eCallKind _kind) {
    switch (_kind) {
        case qvtest::eCallKind::Open:
        case qvtest::eCallKind::List: return {{"EMFILE", EMFILE}, {"ENFILE", ENFILE}};
        case qvtest::eCallKind::Read: return {{"EIO", EIO}, {"ENOMEM", ENOMEM}};
        case qvtest::eCallKind::Write:
        case qvtest::eCallKind::Sync: return {{"ENOSPC", ENOSPC}, {"EFBIG", EFBIG}};
        case qvtest::eCallKind::Rename: return {{"EIO", EIO}, {"ENOSPC", ENOSPC}};
        case qvtest::eCallKind::Count: break;
    }
    return {};
}

// QV_SWEEP: "full" runs every trouble of each call; "clean" only the
// clean runs (the calls counted, the checks made: a quick look at a
// scenario).
std::string sweepMode() {
    const char* sweep = std::getenv("QV_SWEEP");
    return sweep ? std::string(sweep) : std::string();
}
bool fullSweep() { return sweepMode() == "full"; }

enum class eScenario { Start, ChangeOfPlayer, Continue, Leave, End };

const char* scenarioName(eScenario _scenario) {
    switch (_scenario) {
        case eScenario::Start: return "a start to the main menu";
        case eScenario::ChangeOfPlayer: return "a change of player to Ann";
        case eScenario::Continue: return "the map's question and Continue of the saved level";
        case eScenario::Leave: return "leaving the continued level";
        case eScenario::End: return "the end, from the main menu";
    }
    return "?";
}

// What a run of a scenario left: the calls of its act, what went wrong on
// the way, what the player was told and the end's status.
struct sRun {
    std::vector<qvtest::sFolderCall> act;  // the calls of the act
    std::vector<std::string> complaints;
    std::string told;
    bool lost = false;
    // The money of the level continued (empty when none was).
    std::string continuedMoney;
    // What the run added to the "error" log.
    std::string log;
};

// A fault to put in: none (kind Count), or call `number` of a kind, `times`
// calls long; the folder may take no writes.
struct sFault {
    qvtest::eCallKind kind = qvtest::eCallKind::Count;
    int number = 0;
    int times = 1;
    sTrouble trouble{"", 0};
    bool readOnly = false;
    // A shortage of descriptors that lasts: from the first open or listing
    // of the folder that `lastingOn` takes (its path relative to the
    // folder, a listing's with a "/" after it), each of them fails with too
    // many open files for `lastingMs` of game time, then passes.
    std::uint32_t lastingMs = 0;
    std::function<bool(const std::string&)> lastingOn;
};

// The folder's calls counted and failed as cCallFaults does them, and a
// shortage that lasts besides (see sFault::lastingMs). Opens come from the
// loader's worker too.
class cLastingShortage : public qvtest::cCallFaults {
public:
    cLastingShortage(const fs::path& _folder, std::uint32_t _lasting, std::function<bool(const std::string&)> _on)
        : cCallFaults(_folder), m_folder(_folder.lexically_normal()), m_lasting(_lasting), m_on(std::move(_on)) {}
    int open(const std::string& path, unsigned flags) override {
        if (shortNow(path, false)) return -1;
        return cCallFaults::open(path, flags);
    }
    bool list(const std::string& folder, std::vector<platform::sDirEntry>& entries) override {
        if (shortNow(folder, true)) return false;
        return cCallFaults::list(folder, entries);
    }

private:
    bool shortNow(const std::string& _path, bool _listing) {
        std::string at = fs::absolute(_path).lexically_normal().string();
        while (at.size() > 1 && at.back() == '/') at.pop_back();
        std::string relative = fs::path(at).lexically_relative(m_folder).generic_string();
        if (relative.empty() || relative.rfind("..", 0) == 0) return false;
        if (_listing) relative += "/";
        if (!m_on(relative)) return false;
        const std::uint32_t now = platform::clock().milliseconds();
        {
            const std::lock_guard lock(m_mutex);
            if (!m_from) m_from = now;
            if (now - *m_from >= m_lasting) return false;
        }
        errno = EMFILE;
        return true;
    }

    std::mutex m_mutex;
    const fs::path m_folder;
    const std::uint32_t m_lasting;
    const std::function<bool(const std::string&)> m_on;
    std::optional<std::uint32_t> m_from;
};

// One test's game: one driver for its rows, restarted on the folder laid
// down anew for each run.
class cSweep {
public:
    cSweep() {
        qvtest::GameDriver::sOptions options;
        options.frameSeconds = 0.1f;
        m_game = std::make_unique<qvtest::GameDriver>(options);
    }
    ~cSweep() {
        if (m_game->running()) m_game->stop();
        platform::setFileSystem(nullptr);
        newProcess();
    }
    cSweep(const cSweep&) = delete;
    cSweep& operator=(const cSweep&) = delete;

    qvtest::GameDriver& game() { return *m_game; }
    fs::path folder() const { return m_game->commonRoot() / kGameFolder; }

    // Runs the scenario on the folder as it is, with the fault; the calls
    // of its act are counted (the calls before it are the same in every
    // run: the fault's number counts them too).
    sRun run(eScenario _scenario, const sFault& _fault) {
        sRun result;
        newProcess();
        std::unique_ptr<qvtest::cCallFaults> owned;
        if (_fault.lastingMs != 0)
            owned = std::make_unique<cLastingShortage>(folder(), _fault.lastingMs, _fault.lastingOn);
        else
            owned = std::make_unique<qvtest::cCallFaults>(folder());
        qvtest::cCallFaults* faults = owned.get();
        if (_fault.kind != qvtest::eCallKind::Count)
            faults->failAt(_fault.kind, _fault.number, _fault.trouble.error, _fault.times);
        faults->readOnly(_fault.readOnly);
        platform::setFileSystem(std::move(owned));
        const size_t shown = m_game->messageBoxes().boxes().size();
        const size_t written = m_game->messageBoxes().writtenOut().size();
        const size_t logged = bytesOf(m_game->commonRoot().parent_path() / "error.log").size();
        size_t actFrom = 0;
        const auto complain = [&](const ::testing::AssertionResult& _result, const char* _where) {
            if (!_result) result.complaints.push_back(std::string(_where) + ": " + _result.message());
            return static_cast<bool>(_result);
        };
        const auto actStarts = [&] { actFrom = faults->calls().size(); };
        if (_scenario == eScenario::Start) actStarts();
        m_game->start();
        bool on = complain(toTheMenu(*m_game), "the start");
        if (on && _scenario == eScenario::ChangeOfPlayer) {
            actStarts();
            on = complain(changePlayer(*m_game, u"Ann"), "the change of player");
        }
        if (on && (_scenario == eScenario::Continue)) actStarts();
        if (on && (_scenario == eScenario::Continue || _scenario == eScenario::Leave)) {
            on = complain(toTheQuestion(*m_game), "the map") && complain(continueLevel(*m_game), "Continue");
            if (on) result.continuedMoney = std::to_string(cGame::getInstance()->getLevel()->makeSavedRecord().money);
        }
        if (on && _scenario == eScenario::Leave) {
            actStarts();
            on = complain(m_game->leaveLevel(), "leaving the level");
        }
        size_t actTo = faults->calls().size();
        if (_scenario == eScenario::End) actStarts();
        m_game->stop();
        if (_scenario == eScenario::End) actTo = faults->calls().size();
        result.lost = playLostAtEnd();
        const std::vector<qvtest::sFolderCall> calls = faults->calls();
        if (actFrom <= actTo && actTo <= calls.size())
            result.act.assign(calls.begin() + static_cast<std::ptrdiff_t>(actFrom),
                              calls.begin() + static_cast<std::ptrdiff_t>(actTo));
        platform::setFileSystem(nullptr);
        for (size_t i = shown; i < m_game->messageBoxes().boxes().size(); ++i)
            result.told += m_game->messageBoxes().boxes()[i].text + "\n";
        for (size_t i = written; i < m_game->messageBoxes().writtenOut().size(); ++i)
            result.told += m_game->messageBoxes().writtenOut()[i].text + "\n";
        result.log = bytesOf(m_game->commonRoot().parent_path() / "error.log");
        result.log.erase(0, std::min(logged, result.log.size()));
        // A scenario that did not come through: what the player was told,
        // and the error log, say why.
        if (!result.complaints.empty()) {
            const std::string& log = result.log;
            result.complaints.push_back("told: \"" + result.told + "\"");
            result.complaints.push_back("error.log ends: " + log.substr(log.size() > 1500 ? log.size() - 1500 : 0));
        }
        return result;
    }

    // A clean start on the folder: what the player kept. The complaints.
    std::vector<std::string> check(const std::string& _current, const std::string& _setAsideOnly) {
        std::vector<std::string> complaints;
        const sMarkers& kept = cTodaysFolder::get().markers;
        newProcess();
        m_game->start();
        const auto expect = [&](const std::string& _what, const std::string& _found, const std::string& _wanted) {
            if (_found != _wanted) complaints.push_back(_what + " reads \"" + _found + "\", not \"" + _wanted + "\"");
        };
        const auto ofPlayer = [&](const std::string& _name) {
            expect(_name + "'s gold", std::to_string(cProfile::getULong(u"GoldMoney")),
                   _name == "Bea" ? kept.beaGold : kept.annGold);
            if (_name == "Bea") expect("Bea's saved level (money)", savedMoney(), kept.savedMoney);
        };
        if (auto menu = toTheMenu(*m_game); !menu) {
            complaints.push_back(std::string("the next start: ") + menu.message());
        } else {
            const cProfile& profile = *cProfile::getInstance();
            const std::string current = profile.getName().narrow();
            expect("the current player", current, _current);
            std::string players;
            for (const auto& [name, id] : profile.getProfiles()) players += name.narrow() + " ";
            expect("the list of players", players, kept.players);
            WString music = u"unread";
            iSettings::getInstance()->getPropertyT(u"Sound", u"Music", music);
            expect("the settings' music", music.narrow(), kept.music);
            {
                std::unique_ptr<cBestTimes> own;
                cBestTimes* times = cBestTimes::getInstance();
                if (!times) times = (own = std::make_unique<cBestTimes>()).get();
                expect("the best time of the first level",
                       times->getResult(0).isSet() ? std::to_string(times->getResult(0).time) : "none", kept.bestTime);
            }
            if (current == "Bea" || current == "Ann") {
                ofPlayer(current);
                const std::string other = current == "Bea" ? "Ann" : "Bea";
                if (auto changed = changePlayer(*m_game, std::u16string(other.begin(), other.end())); !changed)
                    complaints.push_back("the next start's change of player: " + std::string(changed.message()));
                else
                    ofPlayer(other);
            }
        }
        m_game->stop();
        newProcess();
        for (const std::string& aside : setAside(folder()))
            if (_setAsideOnly.empty() || aside.find(_setAsideOnly) != 0)
                complaints.push_back("\"" + aside + "\" was set aside");
        return complaints;
    }

private:
    // What a new process starts without.
    static void newProcess() {
        cUserFileKeeper::forgetAllUnwritten();
        cProfile::forgetKept();
        resetPlayerNotices();
    }
    std::unique_ptr<qvtest::GameDriver> m_game;
};

// The words no trouble that passes may bring: of damage where there is
// none; and, as a whole last good copy stands beside every file, of a
// level or a file begun anew.
const char* const kDamageWords[] = {"was damaged", "could not be restored"};
const char* const kAnewWords[] = {"starts anew", "starts again", "built-in"};

// The checks of one row: the run under the fault, then the clean start.
std::vector<std::string> judge(cSweep& _sweep, const sRun& _run, const sFiles& _files, const std::string& _chosen) {
    std::vector<std::string> complaints = _run.complaints;
    if (toldLost(_run.told) != _run.lost)
        complaints.push_back(std::string(_run.lost ? "the end's status is 3 (lost) but the player was not told so"
                                                   : "the player was told something was lost, but the end's status "
                                                     "is 0") +
                             ": told \"" + _run.told + "\"");
    if (_files.damagedKind < 0) {
        for (const char* word : kDamageWords)
            if (_run.told.find(word) != std::string::npos)
                complaints.push_back(std::string("told \"") + word + "\" of files that are whole: \"" + _run.told +
                                     "\"");
    }
    for (const char* word : kAnewWords)
        if (_run.told.find(word) != std::string::npos)
            complaints.push_back(std::string("told \"") + word + "\" beside a whole last good copy: \"" + _run.told +
                                 "\"");
    const std::string& savedMoney = cTodaysFolder::get().markers.savedMoney;
    if (!_run.continuedMoney.empty() && _run.continuedMoney != savedMoney)
        complaints.push_back("the continued level holds money " + _run.continuedMoney + ", not the saved " +
                             savedMoney);
    // The choice of player stands unless the player was told it is lost.
    const std::string current = _run.lost ? std::string() : _chosen;
    std::string setAsideOnly;
    if (_files.damagedKind >= 0) setAsideOnly = fileOf(kinds()[static_cast<size_t>(_files.damagedKind)]).string();
    std::vector<std::string> kept = _sweep.check(current.empty() ? std::string("?") : current, setAsideOnly);
    for (std::string& each : kept)
        if (!(current.empty() && each.rfind("the current player", 0) == 0)) complaints.push_back(std::move(each));
    return complaints;
}

std::string describe(const qvtest::sFolderCall& _call) {
    return std::string(qvtest::callName(_call.kind)) + " #" + std::to_string(_call.number) + " (" + _call.path + ")";
}

// ---------------------------------------------------------------------------
// A sweep: one scenario on one set of files, first clean (counting the
// calls of its act), then every call of the act that the filter takes,
// failed in turn with each trouble asked for, for each length of burst.
struct sSweepAsk {
    eScenario scenario = eScenario::Start;
    sFiles files;
    bool readOnly = false;
    // Which calls of the act; all when empty.
    std::function<bool(const qvtest::sFolderCall&)> calls;
    std::vector<int> bursts{1, 4};
    // Every trouble of the call (the full matrix), or its natural one.
    bool everyTrouble = fullSweep();
    // Only the first call of each place (a kind of call on one file) of the
    // act, not its repetitions.
    bool firstOfEachPlace = false;
    // The kinds of call that also meet a burst of four (besides bursts).
    std::set<qvtest::eCallKind> burstsOf;
};

// The rows that failed, each with what its check saw (the test fails).
std::vector<std::string> sweepRows(const sSweepAsk& _ask) {
    const std::string chosen = _ask.scenario == eScenario::ChangeOfPlayer ? "Ann" : "Bea";
    cSweep sweep;
    const std::string where = std::string(scenarioName(_ask.scenario)) + ", " + _ask.files.name +
                              (_ask.readOnly ? ", read-only folder" : "");
    std::vector<std::string> failing;
    const auto row = [&](const std::string& _row, const sFault& _fault) {
        layDown(sweep.folder(), _ask.files);
        sRun run = sweep.run(_ask.scenario, _fault);
        const std::vector<std::string> complaints = judge(sweep, run, _ask.files, chosen);
        if (!complaints.empty()) {
            failing.push_back(_row);
            std::string all;
            for (const std::string& each : complaints) all += "\n  - " + each;
            ADD_FAILURE() << "ROW " << _row << ":" << all;
        }
        return run;
    };

    // Clean (in the read-only folder: every write refused, nothing else),
    // counting the act's calls.
    sFault clean;
    clean.readOnly = _ask.readOnly;
    const sRun counted = row(where + ", no call failed", clean);
    if (counted.act.empty()) ADD_FAILURE() << where << ": the act made no call into the per-user folder";
    std::map<qvtest::eCallKind, int> perKind;
    for (const qvtest::sFolderCall& call : counted.act) ++perKind[call.kind];
    std::string tally;
    for (const auto& [kind, count] : perKind)
        tally += std::string(" ") + qvtest::callName(kind) + " " + std::to_string(count);
    std::cout << "[ sweep    ] " << where << ": " << counted.act.size() << " calls:" << tally << std::endl;

    int rows = 1;
    std::set<std::pair<qvtest::eCallKind, std::string>> places;
    for (const qvtest::sFolderCall& call : counted.act) {
        if (sweepMode() == "clean") break;
        if (_ask.calls && !_ask.calls(call)) continue;
        if (_ask.firstOfEachPlace && !places.insert({call.kind, call.path}).second) continue;
        // In the read-only folder every write fails already.
        if (_ask.readOnly && (call.kind == qvtest::eCallKind::Write || call.kind == qvtest::eCallKind::Rename))
            continue;
        std::vector<sTrouble> troubles = troublesOf(call.kind);
        if (!_ask.everyTrouble) troubles.resize(1);
        std::vector<int> bursts = _ask.bursts;
        if (_ask.burstsOf.count(call.kind) != 0 && std::find(bursts.begin(), bursts.end(), 4) == bursts.end())
            bursts.push_back(4);
        for (const sTrouble& trouble : troubles) {
            for (const int times : bursts) {
                sFault fault;
                fault.kind = call.kind;
                fault.number = call.number;
                fault.times = times;
                fault.trouble = trouble;
                fault.readOnly = _ask.readOnly;
                row(where + ", " + describe(call) + " " + trouble.name + (times == 1 ? " once" : " in a burst of four"),
                    fault);
                ++rows;
            }
        }
    }
    std::string list;
    for (const std::string& each : failing) list += "\n  " + each;
    std::cout << "[ sweep    ] " << where << ": " << rows << " rows, " << failing.size() << " failing" << list
              << std::endl;
    return failing;
}

struct sSweepParam {
    eScenario scenario;
    size_t files;  // index in filesVariants()
    bool readOnly;
};

void PrintTo(const sSweepParam& _param, std::ostream* _out) {
    *_out << scenarioName(_param.scenario) << ", " << filesVariants()[_param.files].name
          << (_param.readOnly ? ", read-only folder" : "");
}

class EveryCallFailed : public ::testing::TestWithParam<sSweepParam> {};

TEST_P(EveryCallFailed, KeepsWhatThePlayerHad) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    ASSERT_TRUE(cTodaysFolder::get().ready);
    const sSweepParam param = GetParam();
    sSweepAsk ask;
    ask.scenario = param.scenario;
    ask.files = filesVariants()[param.files];
    ask.readOnly = param.readOnly;
    if (!fullSweep()) {
        // The suite's part (see the top of this file).
        ask.firstOfEachPlace = true;
        ask.bursts = {1};
        if (ask.files.name == "Today") {
            // At the start, a burst where a trouble lasts a moment: the
            // descriptors out.
            if (!param.readOnly && param.scenario == eScenario::Start)
                ask.burstsOf = {qvtest::eCallKind::Open, qvtest::eCallKind::Read, qvtest::eCallKind::List};
            // At the end, a burst at every place: what the end tells and
            // its status must agree however many of its saves fail.
            if (!param.readOnly && param.scenario == eScenario::End) ask.bursts = {1, 4};
            // Continue reads (what the map writes, leaving and the end
            // write too).
            if (param.scenario == eScenario::Continue)
                ask.calls = [](const qvtest::sFolderCall& _call) {
                    return _call.kind == qvtest::eCallKind::Open || _call.kind == qvtest::eCallKind::Read ||
                           _call.kind == qvtest::eCallKind::List;
                };
        } else {
            // The damaged file's own calls: its read, set aside, copy put back.
            std::string file = ask.files.savedLevelMissing
                                   ? cTodaysFolder::get().savedLevel.string()
                                   : fileOf(kinds()[static_cast<size_t>(ask.files.damagedKind)]).string();
            ask.calls = [file = lower(file)](const qvtest::sFolderCall& _call) {
                const std::string at = lower(_call.path);
                const std::string name = fs::path(file).filename().string();
                return at.rfind(file, 0) == 0 || at.find("." + name) != std::string::npos;
            };
        }
    }
    (void)sweepRows(ask);
}

// ---------------------------------------------------------------------------
// The rows of the troubles a player met, each its own test.

sFiles filesNamed(const std::string& _name) {
    for (const sFiles& files : filesVariants())
        if (files.name == _name) return files;
    ADD_FAILURE() << "no files " << _name;
    return {};
}

// The player chosen (Bea, ID 3) is not the player made last (Ann, ID 4):
// one open of the list refused at the start, on today's files and with
// the list damaged beside a last good copy that names Bea. Bea plays on,
// and the next start has Bea.
TEST(EveryCallFailedCases, ARefusedOpenOfTheListKeepsThePlayerChosen) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    ASSERT_TRUE(cTodaysFolder::get().ready);
    for (const char* files : {"Today", "DamagedProfiles"}) {
        sSweepAsk ask;
        ask.files = filesNamed(files);
        ask.calls = [](const qvtest::sFolderCall& _call) {
            return _call.kind == qvtest::eCallKind::Open && lower(_call.path) == "profiles/profiles.xml";
        };
        ask.bursts = {1};
        ask.everyTrouble = false;
        (void)sweepRows(ask);
    }
}

// One failed listing of the players' folder at the start, and a burst of
// four on the reads of the list: the player who has files never meets the
// first-player panel, and the session saves.
TEST(EveryCallFailedCases, AFailedListingOrReadOfTheListAtTheStartCostsNothing) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    ASSERT_TRUE(cTodaysFolder::get().ready);
    sSweepAsk ask;
    ask.files = filesNamed("Today");
    ask.calls = [](const qvtest::sFolderCall& _call) {
        return _call.kind == qvtest::eCallKind::List && lower(_call.path).rfind("profiles", 0) == 0;
    };
    ask.bursts = {1};
    ask.everyTrouble = false;
    (void)sweepRows(ask);
    ask.calls = [](const qvtest::sFolderCall& _call) {
        return _call.kind == qvtest::eCallKind::Read && lower(_call.path) == "profiles/profiles.xml";
    };
    ask.bursts = {4};
    (void)sweepRows(ask);
}

// In a folder that takes no writes, the saved level missing beside a whole
// last good copy, or damaged and not movable: the copy is read where it
// stands, as for every other kind; the level continues with the copy's
// play, and the player is not told it starts anew.
TEST(EveryCallFailedCases, AReadOnlyFolderContinuesTheSavedLevelFromItsCopy) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    ASSERT_TRUE(cTodaysFolder::get().ready);
    for (const char* files : {"MissingSavedLevel", "DamagedSavedLevel"}) {
        sSweepAsk ask;
        ask.scenario = eScenario::Continue;
        ask.files = filesNamed(files);
        ask.readOnly = true;
        ask.calls = [](const qvtest::sFolderCall&) { return false; };
        (void)sweepRows(ask);
    }
}

// Continue met by a trouble that passes at any open or read of the saved
// level, the level screen's after the map's question's too: it is waited
// out as the game's own files wait, and the level continues rather than a
// new one beginning beside it; in a folder that takes writes and in one
// that takes none.
TEST(EveryCallFailedCases, ATroubleThatPassesAtAnyReadOfTheSavedLevelStillContinuesIt) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    ASSERT_TRUE(cTodaysFolder::get().ready);
    for (const bool readOnly : {false, true}) {
        sSweepAsk ask;
        ask.scenario = eScenario::Continue;
        ask.files = filesNamed("Today");
        ask.readOnly = readOnly;
        ask.calls = [file = lower(cTodaysFolder::get().savedLevel.string())](const qvtest::sFolderCall& _call) {
            return (_call.kind == qvtest::eCallKind::Open || _call.kind == qvtest::eCallKind::Read) &&
                   lower(_call.path) == file;
        };
        ask.bursts = {1};
        ask.everyTrouble = false;
        (void)sweepRows(ask);
    }
}

// What the end tells and its status agree where a file, or a link that
// leads nowhere, stands in place of the game's per-user folder; with
// nothing played, neither they nor the log say anything was lost.
TEST(EveryCallFailedCases, TheEndSaysWhatItsStatusSaysWhereNoFolderCanBe) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link that leads nowhere" : "a regular file");
        qvtest::GameDriver::sOptions options;
        options.frameSeconds = 0.1f;
        qvtest::GameDriver game(options);
        const fs::path folder = game.commonRoot() / kGameFolder;
        fs::remove_all(folder);
        if (link)
            fs::create_symlink(game.commonRoot() / "nowhere", folder);
        else
            std::ofstream(folder, std::ios::binary) << "not a folder";
        cUserFileKeeper::forgetAllUnwritten();
        cProfile::forgetKept();
        resetPlayerNotices();
        game.start();
        EXPECT_TRUE(game.until([] { return menuStands() || firstPlayerPanelShows(); }, 30, "the main menu"));
        game.stop();
        std::string told;
        for (const platform::sMessageBox& box : game.messageBoxes().boxes()) told += box.text + "\n";
        for (const platform::sMessageBox& box : game.messageBoxes().writtenOut()) told += box.text + "\n";
        EXPECT_EQ(toldLost(told), playLostAtEnd()) << "status " << (playLostAtEnd() ? 3 : 0) << ", told: " << told;
        // Nothing was played: nothing is lost, and the log says so too
        // (there is no file that could hold anything either).
        EXPECT_FALSE(playLostAtEnd()) << "told: " << told;
        const std::string log = bytesOf(game.commonRoot().parent_path() / "error.log");
        for (const char* untrue : {"what was not saved is lost", "its file already holds it"})
            EXPECT_EQ(log.find(untrue), std::string::npos) << untrue << " in the log:\n" << log;
        cUserFileKeeper::forgetAllUnwritten();
        cProfile::forgetKept();
        resetPlayerNotices();
    }
}

// The current player's progress not read at the start for a trouble that
// passes (its first open refused, then an I/O error on its first read): the
// game reads it again where it next needs it, at the map, so the saved level
// continued there is the player's, the session is saved, and nothing is told
// lost; the next start has the player's own values.
TEST(EveryCallFailedCases, AProgressFileHeldAtTheStartIsReadAgainAtTheMap) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    ASSERT_TRUE(cTodaysFolder::get().ready);
    cSweep sweep;
    layDown(sweep.folder(), filesNamed("Today"));
    // The start's calls, counted on a clean run: the first open and read of
    // Bea's file.
    const sRun clean = sweep.run(eScenario::Start, sFault());
    const struct {
        qvtest::eCallKind kind;
        sTrouble trouble;
    } cases[] = {{qvtest::eCallKind::Open, {"too many open files", EMFILE}},
                 {qvtest::eCallKind::Read, {"an I/O error", EIO}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trouble.name);
        const auto first = std::find_if(clean.act.begin(), clean.act.end(), [&](const qvtest::sFolderCall& _call) {
            return _call.kind == c.kind && lower(_call.path) == "profiles/00000003.xml";
        });
        ASSERT_NE(first, clean.act.end()) << "no such call of Bea's file at the start";
        layDown(sweep.folder(), filesNamed("Today"));
        sFault fault;
        fault.kind = c.kind;
        fault.number = first->number;
        fault.trouble = c.trouble;
        const sRun run = sweep.run(eScenario::Continue, fault);
        EXPECT_FALSE(run.continuedMoney.empty()) << "no saved level continued";
        EXPECT_FALSE(run.lost) << "told: " << run.told;
        const std::vector<std::string> complaints = judge(sweep, run, filesNamed("Today"), "Bea");
        EXPECT_TRUE(complaints.empty()) << ::testing::PrintToString(complaints);
    }
}

// Gold earned since the last save, and the end meets a shortage of
// descriptors on the players' folder that passes within the end's wait:
// the end waits it out and saves the gold; nothing is told lost, and the
// next start has it.
TEST(EveryCallFailedCases, GoldEarnedBeforeTheEndIsSavedOnceAShortageOfDescriptorsPasses) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    ASSERT_TRUE(cTodaysFolder::get().ready);
    cSweep sweep;
    qvtest::GameDriver& game = sweep.game();
    layDown(sweep.folder(), filesNamed("Today"));
    cUserFileKeeper::forgetAllUnwritten();
    cProfile::forgetKept();
    resetPlayerNotices();
    game.start();
    ASSERT_TRUE(toTheMenu(game));
    cProfile::setULong(u"GoldMoney", 777);
    // From the end's first open in the players' folder, three seconds of
    // too many open files there.
    platform::setFileSystem(std::make_unique<cLastingShortage>(
        sweep.folder(), 3000, [](const std::string& _path) { return lower(_path).rfind("profiles/", 0) == 0; }));
    const size_t shown = game.messageBoxes().boxes().size();
    game.stop();
    platform::setFileSystem(nullptr);
    std::string told;
    for (size_t i = shown; i < game.messageBoxes().boxes().size(); ++i)
        told += game.messageBoxes().boxes()[i].text + "\n";
    EXPECT_FALSE(playLostAtEnd()) << "told: " << told;
    EXPECT_FALSE(toldLost(told)) << told;
    cUserFileKeeper::forgetAllUnwritten();
    cProfile::forgetKept();
    resetPlayerNotices();
    game.start();
    ASSERT_TRUE(toTheMenu(game));
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Bea");
    EXPECT_EQ(cProfile::getULong(u"GoldMoney"), 777u);
    game.stop();
    cUserFileKeeper::forgetAllUnwritten();
    cProfile::forgetKept();
    resetPlayerNotices();
}

// A player deleted whose file cannot be removed (an I/O error): the player
// is told the deletion failed, never that the list was damaged, and the
// player stays.
TEST(EveryCallFailedCases, ADeletionThatFailsSaysSo) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    ASSERT_TRUE(cTodaysFolder::get().ready);
    cSweep sweep;
    qvtest::GameDriver& game = sweep.game();
    layDown(sweep.folder(), filesNamed("Today"));
    std::ofstream(sweep.folder() / "profiles/profiles.xml", std::ios::binary | std::ios::trunc)
        << "<Profiles NextID='6' CurrentUser='Bea' NowPlaying='0'><Profile Name='Ann' ID='4'/>"
           "<Profile Name='Bea' ID='3'/><Profile Name='Bob' ID='5'/></Profiles>";
    std::ofstream(sweep.folder() / "profiles/00000005.xml", std::ios::binary) << progress("Bob", "77");
    resetPlayerNotices();
    auto owned = std::make_unique<qvtest::cCallFaults>(sweep.folder());
    owned->failRemovals(EIO);
    platform::setFileSystem(std::move(owned));
    const size_t shown = game.messageBoxes().boxes().size();
    game.start();
    ASSERT_TRUE(toTheMenu(game));
    game.step(10);
    game.click(cMainMenu::getInstance()->getMainScreen().getChangeUserButton());
    cSelectUser* select = cSelectUser::getInstance();
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(game.until([&] { return select->isIdle() && select->isVisible(); }, 30, "the Players panel"));
    cListBox& list = select->getUserList();
    UInt bob = list.getRowCount();
    for (UInt i = 0; i < list.getRowCount(); ++i)
        if (list.getRowText(i) == u"Bob") bob = i;
    ASSERT_LT(bob, list.getRowCount());
    game.click(*list.getRows()[bob]);
    game.click(select->getDeleteButton());
    game.step(30);
    game.key(platform::dik::Return);  // yes
    EXPECT_TRUE(game.until([&] { return select->isIdle() && select->isVisible(); }, 30, "the Players panel again"));
    game.stop();
    platform::setFileSystem(nullptr);
    std::string told;
    for (size_t i = shown; i < game.messageBoxes().boxes().size(); ++i)
        told += game.messageBoxes().boxes()[i].text + "\n";
    EXPECT_EQ(told.find("was damaged"), std::string::npos) << told;
    EXPECT_EQ(told.find("found again from their own files"), std::string::npos) << told;
    EXPECT_EQ(toldLost(told), playLostAtEnd()) << told;
    // His file could not be removed: the deletion failed, and the player
    // was told so; the next start still has Bob.
    EXPECT_NE(told.find("\"Bob\" was not deleted"), std::string::npos) << told;
    resetPlayerNotices();
    game.start();
    ASSERT_TRUE(toTheMenu(game));
    EXPECT_EQ(cProfile::getInstance()->getProfiles().count(u"Bob"), 1u);
    EXPECT_EQ(cProfile::getInstance()->getName(), u"Bea");
    game.stop();
}

// The list of players unreadable for a shortage of descriptors that lasts
// past the start's wait for it, then passes: on the list's own opens, and
// on every open and listing of the folder (no player's file reads then
// either). Bea plays; Ann, the newest player, is all the start can guess
// meanwhile, and a guess is no choice: no list names Ann, no play of Ann's
// stands in for Bea's, nobody is made anew, no first-player panel shows.
// Once the list reads, Bea plays, and the next start has her; a change of
// player to Ann stands.
TEST(EveryCallFailedCases, AListUnreadPastTheWaitChoosesNoPlayer) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    ASSERT_TRUE(cTodaysFolder::get().ready);
    const std::uint32_t wait = static_cast<std::uint32_t>(cFileManager::defaultShortageWait.count());
    const struct {
        const char* what;
        std::function<bool(const std::string&)> on;
        bool playersUnread;  // no player's own file reads either
    } shortages[] = {
        {"the list's opens",
         [](const std::string& _path) { return lower(_path).rfind("profiles/profiles.xml", 0) == 0; }, false},
        {"the players' files' opens",
         [](const std::string& _path) { return lower(_path).rfind("profiles/", 0) == 0 && _path.back() != '/'; }, true},
        // Nothing of the folder opens or lists: its files are no more
        // known than the list is, and none is written over with defaults.
        {"the whole folder's opens and listings", [](const std::string&) { return true; }, true},
    };
    const struct {
        const char* what;
        std::uint32_t ms;
    } lastings[] = {{"half a second past the wait", wait + 500}, {"five seconds past the wait", wait + 5000}};
    cSweep sweep;
    for (const eScenario scenario :
         {eScenario::Start, eScenario::ChangeOfPlayer, eScenario::Continue, eScenario::Leave, eScenario::End}) {
        for (const auto& shortage : shortages) {
            for (const auto& lasting : lastings) {
                const std::string row = std::string(scenarioName(scenario)) + ", " + shortage.what + " short for " +
                                        lasting.what;
                // While no player's file reads, there is nobody to change to.
                if (scenario == eScenario::ChangeOfPlayer && shortage.playersUnread && lasting.ms > wait + 1000)
                    continue;
                layDown(sweep.folder(), filesNamed("Today"));
                sFault fault;
                fault.lastingMs = lasting.ms;
                fault.lastingOn = shortage.on;
                const sRun run = sweep.run(scenario, fault);
                std::vector<std::string> complaints = judge(sweep, run, filesNamed("Today"),
                                                            scenario == eScenario::ChangeOfPlayer ? "Ann" : "Bea");
                // The list's trouble is logged as it begins, not again at
                // each try while it lasts, nor by the end once it passed.
                const std::string trouble = "The player list \"profiles/profiles.xml\" does not read";
                if (const size_t first = run.log.find(trouble);
                    first != std::string::npos && run.log.find(trouble, first + 1) != std::string::npos)
                    complaints.push_back("the log tells the list's trouble again: " +
                                         run.log.substr(run.log.rfind(trouble), 300));
                std::string all;
                for (const std::string& each : complaints) all += "\n  - " + each;
                if (!complaints.empty()) ADD_FAILURE() << "ROW " << row << ":" << all;
            }
        }
    }
}

std::string paramName(const ::testing::TestParamInfo<sSweepParam>& _info) {
    return filesVariants()[_info.param.files].name;
}

// The files each scenario meets in the suite: today's, and each kind's
// damage where the scenario first reads that kind (the list, the progress
// and the settings at the start; the best times and the saved level on the
// map). The full matrix meets every files in every scenario.
bool inTheSuite(eScenario _scenario, const sFiles& _files, bool _readOnly) {
    if (fullSweep()) return true;
    if (_files.name == "Today")
        return !_readOnly || _scenario == eScenario::Start || _scenario == eScenario::Continue ||
               _scenario == eScenario::End;
    const bool onTheMap = _files.name == "DamagedBestTimes" || _files.name == "DamagedSavedLevel" ||
                          _files.name == "MissingSavedLevel";
    if (_readOnly) return _scenario == eScenario::Continue && _files.name != "DamagedBestTimes" && onTheMap;
    return onTheMap ? _scenario == eScenario::Continue : _scenario == eScenario::Start;
}

// A suite for each scenario, so that ctest runs them side by side.
std::vector<sSweepParam> paramsOf(eScenario _scenario, bool _readOnly) {
    std::vector<sSweepParam> all;
    const std::vector<sFiles> variants = filesVariants();
    for (size_t files = 0; files < variants.size(); ++files)
        if (inTheSuite(_scenario, variants[files], _readOnly)) all.push_back({_scenario, files, _readOnly});
    return all;
}
INSTANTIATE_TEST_SUITE_P(Start, EveryCallFailed, ::testing::ValuesIn(paramsOf(eScenario::Start, false)), paramName);
INSTANTIATE_TEST_SUITE_P(ChangeOfPlayer, EveryCallFailed,
                         ::testing::ValuesIn(paramsOf(eScenario::ChangeOfPlayer, false)), paramName);
INSTANTIATE_TEST_SUITE_P(Continue, EveryCallFailed, ::testing::ValuesIn(paramsOf(eScenario::Continue, false)),
                         paramName);
INSTANTIATE_TEST_SUITE_P(Leave, EveryCallFailed, ::testing::ValuesIn(paramsOf(eScenario::Leave, false)), paramName);
INSTANTIATE_TEST_SUITE_P(End, EveryCallFailed, ::testing::ValuesIn(paramsOf(eScenario::End, false)), paramName);
// The same in a folder that takes no writes.
INSTANTIATE_TEST_SUITE_P(StartReadOnly, EveryCallFailed, ::testing::ValuesIn(paramsOf(eScenario::Start, true)),
                         paramName);
// (In the suite, the change of player and leaving the level take no
// files in the read-only folder.)
INSTANTIATE_TEST_SUITE_P(ChangeOfPlayerReadOnly, EveryCallFailed,
                         ::testing::ValuesIn(paramsOf(eScenario::ChangeOfPlayer, true)), paramName);
INSTANTIATE_TEST_SUITE_P(LeaveReadOnly, EveryCallFailed, ::testing::ValuesIn(paramsOf(eScenario::Leave, true)),
                         paramName);
INSTANTIATE_TEST_SUITE_P(ContinueReadOnly, EveryCallFailed, ::testing::ValuesIn(paramsOf(eScenario::Continue, true)),
                         paramName);
INSTANTIATE_TEST_SUITE_P(EndReadOnly, EveryCallFailed, ::testing::ValuesIn(paramsOf(eScenario::End, true)), paramName);

}  // namespace
