// Feeds arbitrary documents to the screens the game builds from the demo
// data's level and map files: the production houses ("Game/Houses/"), the
// service buildings ("Game/Service/") and the map of levels ("Map/"). One
// target per kind (the QV_FUZZ_LEVEL_<KIND> define).
//
// The whole game runs in the process, as the test driver runs it: the built
// demo data, the null graphics device, a fake window, a clock stepped frame by
// frame. A player is named once and the screen entered once (its art is then
// loaded and stays). Each input is written over a demo file in the driver's
// data folder, its cached document forgotten, and the screen started again
// through the screen switcher, as a restart does (nothing is loaded again but
// the document); then the screen runs some frames. A screen may refuse a
// document by throwing its text (the error path that ends the real game with
// its message); the next input restarts it. A crash, a sanitizer report or a
// leak is a finding.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Common/Loop.h"
#include "fuzz/FuzzFolder.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Ui/TextButton.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/String.h"

#if defined(QV_FUZZ_LEVEL_HOUSES)
#define QV_FUZZ_LEVEL_NAME "level-houses"
#elif defined(QV_FUZZ_LEVEL_SERVICE)
#define QV_FUZZ_LEVEL_NAME "level-service"
#elif defined(QV_FUZZ_LEVEL_MAP)
#define QV_FUZZ_LEVEL_NAME "level-map"
#include "progression/Map.h"
#else
#error "Which files does this target feed?"
#endif

using namespace Engine;

namespace {

#if defined(QV_FUZZ_LEVEL_HOUSES)
// The second level of the catalogue (the first world) has a built Melt house,
// a Smith's empty place and the SawMill's rubble: a house, a house place and
// a broken place read the input, fed to all three files at once.
constexpr Int kScreen = LOOP_GAME;
constexpr UInt kLevel = 1;
const std::vector<std::vector<const char*>> kFeeds = {
    {"Game/Houses/w0/MeltHouse.xml", "Game/Houses/w0/SmithHouse.xml", "Game/Houses/w0/SawMillHouse.xml"}};
#elif defined(QV_FUZZ_LEVEL_SERVICE)
// The first level; an input is the definition of one service building.
constexpr Int kScreen = LOOP_GAME;
constexpr UInt kLevel = 0;
const std::vector<std::vector<const char*>> kFeeds = {{"Game/Service/w0/Depot.xml"},
                                                      {"Game/Service/w0/Well.xml"},
                                                      {"Game/Service/w0/Airplane.xml"},
                                                      {"Game/Service/w0/Car.xml"}};
#else
// The map on the first world; an input is one of its layouts.
constexpr Int kScreen = LOOP_MAP;
constexpr UInt kLevel = 0;
const std::vector<std::vector<const char*>> kFeeds = {
    {"Map/Map.xml"}, {"Map/LevelInfo.xml"}, {"Map/ArchivePanel.xml"}, {"Map/LevelPanel.xml"}};
#endif

qvtest::GameDriver* g_game = nullptr;
std::filesystem::path g_data;
std::map<std::string, std::string> g_demo;  // the demo bytes of each fed file
std::set<std::string> g_changed;            // the fed files that hold an input

std::vector<const char*> fedFiles() {
    std::vector<const char*> files;
    for (const auto& feed : kFeeds) files.insert(files.end(), feed.begin(), feed.end());
    return files;
}

std::string readAll(const std::filesystem::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", _path.c_str());
        std::abort();
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ignoreLine(const String&) {}

// The feed an input goes to: the one whose file is named as the document's
// first element (a mutated seed stays with its reader), else one picked by
// the input's first byte.
std::size_t feedOf(std::string_view _input) {
    if (kFeeds.size() == 1) return 0;
    std::size_t at = 0;
    while ((at = _input.find('<', at)) != std::string_view::npos && at + 1 < _input.size() &&
           !std::isalpha(static_cast<unsigned char>(_input[at + 1])))
        ++at;
    if (at != std::string_view::npos && at + 1 < _input.size()) {
        std::size_t end = at + 1;
        while (end < _input.size() && std::isalnum(static_cast<unsigned char>(_input[end]))) ++end;
        const std::string_view root = _input.substr(at + 1, end - at - 1);
        for (std::size_t i = 0; i < kFeeds.size(); ++i) {
            const std::string stem = std::filesystem::path(kFeeds[i].front()).stem().string();
            if (root == stem) return i;
        }
    }
    return _input.empty() ? 0 : static_cast<unsigned char>(_input[0]) % kFeeds.size();
}

// Shuts the game down as the process exits. A thread's own objects end
// first, in the reverse order of their making, then the exit handlers and
// the statics: made after the game's error trace (a thread's own too), this
// ends the game while the trace and every static it uses still live.
struct sShutdown {
    ~sShutdown() {
        if (cLevel* level = cLevel::getInstance()) level->setNoSave(true);
        delete g_game;
        g_game = nullptr;
    }
};

// Writes a data file and drops its cached document, with the reference the
// resource loader took on it when the screen's folders were loaded (the
// loader never gives it back while the same screen restarts).
void put(const std::string& _relative, const void* _data, std::size_t _size) {
    cResourceManager* resources = cResourceManager::getInstance();
    std::string key = _relative;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::set<String> cached;
    resources->getResourceNames(cached);
    if (cached.count(key)) {
        iResourcePtr old = resources->getResource(key);
        const bool loaderHolds = old->getCount() > 1;
        old->release();
        if (loaderHolds) old->release();
        resources->releaseResource(key);
        // Nobody holds it any more: it goes now (its destructor unregisters
        // it), not at the next change of screens.
        if (old->getCount() <= 0) delete old;
    }
    std::ofstream(g_data / _relative, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(_data), static_cast<std::streamsize>(_size));
}

// One frame; false when the game refused something (its text is dropped).
bool frame() {
    try {
        g_game->step();
        return true;
    } catch (const String&) {
    } catch (const std::exception&) {
    }
    clearErrorTrace();
    return false;
}

bool screenRuns() {
    cMainLoop* loop = cMainLoop::getInstance();
    return loop->getCurrentLoop() == kScreen && loop->getState() == cMainLoop::STATE_RUN && loop->getLoop();
}

// The screen started again (the old one deleted first), on the files as
// they are now; false when it was refused or did not come.
bool restart(const std::vector<const char*>& _feed, const std::string_view _input) {
    // As the pause menu's restart: the level leaves no saved state behind,
    // which the next one would resume (or the map ask about).
    if (cLevel* level = cLevel::getInstance()) level->setNoSave(true);
    cMainLoop::getInstance()->changeLoop(kScreen);
    cLevel::deleteSavedState(isStoryMode);
    // The files the previous input was written over get their demo bytes
    // back now that nothing of the screen holds their documents.
    for (const auto& [file, demo] : g_demo)
        if (g_changed.erase(file)) put(file, demo.data(), demo.size());
    for (const char* file : _feed) {
        put(file, _input.data(), _input.size());
        g_changed.insert(file);
    }
    for (int i = 0; i < 10; ++i) {
        if (!frame()) return false;
        if (screenRuns()) return true;
    }
    return false;
}

// The screen runs: a level has its start panel confirmed and plays a little,
// the map opens its archive.
void play() {
    g_game->seeTips();
#if defined(QV_FUZZ_LEVEL_MAP)
    for (int i = 0; i < 10; ++i)
        if (!frame()) return;
    cMap::onArchiveButton(nullptr);
    for (int i = 0; i < 10; ++i)
        if (!frame()) return;
#else
    for (int i = 0; i < 40; ++i) {
        if (!frame()) return;
        cLevelStartPanel* panel = cLevelStartPanel::getInstance();
        if (panel && panel->isVisible() && panel->isAllLinesShown()) {
            cLevelStartPanel::onOkButton(panel->getOkButton());
            break;
        }
    }
    for (int i = 0; i < 20; ++i)
        if (!frame()) return;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QV_DATA_DIR", QV_BUILT_DATA, 0);
    setErrorLogHook(&ignoreLine);
    if (!qvtest::GameDriver::hasBuiltData()) {
        std::fprintf(stderr, "no built demo data in %s\n", qvtest::GameDriver::builtData().c_str());
        std::abort();
    }
    // The driver's folder (data links, the user's folder, the logs) is made
    // in the scratch folder, which goes at exit.
    setenv("TMPDIR", qvfuzz::scratchFolder(QV_FUZZ_LEVEL_NAME).c_str(), 1);
    qvtest::GameDriver::sOptions options;
    options.frameSeconds = 0.05f;
    // The fed files are real files of the driver's data folder (the others
    // link to the built data), so that an input can be written over them.
    for (const char* file : fedFiles()) {
        g_demo[file] = readAll(qvtest::GameDriver::builtData() / file);
        options.files[file] = g_demo[file];
    }
    const std::filesystem::path caller = std::filesystem::current_path();
    g_game = new qvtest::GameDriver(options);
    // The driver works in its folder; libFuzzer reads the corpus folders
    // named on its command line after this, relative to the caller's.
    std::filesystem::current_path(caller);
    g_data = g_game->programFolder() / "Data";
    g_game->start();
    if (!g_game->nameFirstPlayer(u"Fuzz")) {
        std::fprintf(stderr, "the first player could not be named\n");
        std::abort();
    }
    cLevels::getInstance()->loadXML();
    cLevels::getInstance()->currentLevel = kLevel;
    const bool entered = static_cast<bool>(g_game->switchTo(kScreen, 120));
    if (!entered || !screenRuns()) {
        std::fprintf(stderr, "the screen did not come on the demo data\n");
        std::abort();
    }
    clearErrorTrace();
    static thread_local sShutdown shutdown;
    (void)&shutdown;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 17)) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t fed = feedOf(input);
    const bool built = restart(kFeeds[fed], input);
    if (built) play();
    // QV_FUZZ_LEVEL_TRACE set: a line per input, whether the screen took it.
    if (std::getenv("QV_FUZZ_LEVEL_TRACE"))
        std::fprintf(stderr, "%s: %s\n", kFeeds[fed].front(), built ? "built" : "refused");
    clearErrorTrace();
    return 0;
}
