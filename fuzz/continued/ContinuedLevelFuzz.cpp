// Continues arbitrary saved levels through the whole game. The first byte of
// an input picks the game mode (its lowest bit: the story game); the rest is
// written as the player's saved level of that mode, and the level screen is
// entered as "Continue" enters it. A level that resumes plays until what
// falls in at its start has landed, stands a few seconds more and is left,
// which saves it. A file the game refuses starts the level anew, which is
// fine.
//
// The whole game runs in the process, as the test driver runs it: the built
// demo data, the null graphics device (counting its calls, keeping none), a
// fake window, a clock stepped frame by frame. A player who has opened every
// level of both modes is named once; the level screen stays loaded and is
// started again for each input, as a restart does.
//
// Findings: a crash, a sanitizer report, an error that would end the game;
// a leave that writes no new file, or one that the saved-level reader
// refuses or that does not fit its level (judged here on the file on disk,
// whatever the build's own checks do while saving); a restore, a few
// seconds of the standing level or its save that take more of the
// processor than their bound (measured here: on a busy machine the wall
// clock says little); and an input that hangs or grows large (the smoke
// run's -timeout and -rss_limit_mb for this target). Inputs are taken up to
// the largest file the reader accepts (kLargestInput); under libFuzzer the
// target asks for that -max_len itself unless one is given.
//
// QV_FUZZ_CONTINUED_SEEDS=<folder> makes the seeds instead: levels of both
// modes played from their start by picking up what lies on the field, left,
// and their saved files written to the folder with their mode byte (see
// CMakeLists.txt).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "Common/GameMode.h"
#include "Common/Loop.h"
#include "fuzz/FuzzFolder.h"
#include "Game/goods/Product.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "Game/panels/LevelStartPanel.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/String.h"

using namespace Engine;

namespace {

// Game time of one frame.
constexpr Float kFrameSeconds = 0.1f;
// Frames a resumed level may take for everything falling in at its start to
// land (a crowd comes one by one, a little apart), and the frames it then
// stands, timed.
constexpr int kMostLandingFrames = 300;
constexpr int kStandFrames = 30;
// Processor seconds of this thread the restore (the level screen built on the
// saved level), the standing frames and the save on leaving may take, in the
// builds with sanitizers this runs in. The largest file the reader takes
// (10,000 goods on the field: orchard-normal-goods in the corpus) restores in
// 4 to 6 s there, more on a loaded machine, and stands its 3 s of game time
// in about 1 s; a thousand animals cost about 2 s and 0.6 s. The bounds are
// about twice those: a level that falls far behind its game time, or a
// restore well past the largest, is a finding.
constexpr double kMostRestoreSeconds = 10.0;
constexpr double kMostStandSeconds = 3.0;
constexpr double kMostSaveSeconds = 1.0;

// The largest saved level the reader takes: the empty file of the story game
// with every list at its cap, each entry at its largest (a caged enemy for a
// product); and the mode byte in front.
constexpr std::size_t kLargestSavedLevel = sSavedLevel::EMPTY_SIZE + sSavedLevel::STORY_SIZE +
                                           std::size_t{sSavedLevel::MAX_AIR_GOODS} * 2 * 4 +
                                           std::size_t{sSavedLevel::MAX_HOUSES} * sSavedLevel::HOUSE_SIZE +
                                           std::size_t{sSavedLevel::MAX_PLOTS} * sSavedLevel::PLOT_SIZE +
                                           std::size_t{sSavedLevel::MAX_PRODUCTS} * sSavedLevel::CAGED_SIZE +
                                           std::size_t{sSavedLevel::MAX_GRASS} * sSavedLevel::GRASS_SIZE +
                                           std::size_t{sSavedLevel::MAX_ENEMIES} * 4;
constexpr std::size_t kLargestInput = 1 + kLargestSavedLevel;

#ifdef QV_FUZZ_REPLAY
// The corpus replayed by the test suite: no timing is asserted there (the
// suite's own time-out still ends a level that hangs).
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

qvtest::GameDriver* g_game = nullptr;

// The last line the game logged as an error (a save that failed says why).
String& lastErrorLine() {
    static String line;
    return line;
}

void keepLastLine(const String& _line) { lastErrorLine() = _line; }

// Processor time of this thread, in seconds.
double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

[[noreturn]] void finding(const std::string& _what) {
    std::fprintf(stderr, "fuzz_continued: %s\n", _what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Shuts the game down as the process exits, while the error trace and the
// statics it uses still live (see fuzz/level).
struct sShutdown {
    ~sShutdown() {
        if (cLevel* level = cLevel::getInstance()) level->setNoSave(true);
        delete g_game;
        g_game = nullptr;
    }
};

// One frame. An error thrown out of a frame ends the real game with its
// message: a continued level never may.
void frame() {
    try {
        g_game->step();
        return;
    } catch (const String& _error) {
        finding("the game ended with an error: " + _error + " " + errorTrace());
    } catch (const std::exception& _error) {
        finding(std::string("the game ended with an error: ") + _error.what());
    }
}

bool levelScreenRuns() {
    cMainLoop* loop = cMainLoop::getInstance();
    return loop->getCurrentLoop() == LOOP_GAME && loop->getState() == cMainLoop::STATE_RUN && loop->getLoop() &&
           cGame::getInstance() && cGame::getInstance()->getLevel();
}

// The mode's catalogue and the player's keys of the mode.
void setMode(bool _story) {
    if (isStoryMode == _story && !cLevels::getInstance()->records.empty()) return;
    isStoryMode = _story;
    cLevels::getInstance()->loadXML();
}

// Every level of both modes counts as won, so that a saved level of any of
// them is open to the player.
void openEveryLevel() {
    for (bool story : {false, true}) {
        setMode(story);
        for (size_t i = 0; i < cLevels::getInstance()->records.size(); ++i)
            cProfile::setInt(modeKey(u"Level" + intToWString(static_cast<Int>(i))), 2);
    }
    (void)cProfile::getInstance()->save();
}

// The saved level of the mode, its last good copy and whatever was set aside
// beside it go: each input stands alone.
void clearSavedLevels() {
    for (bool story : {false, true}) cLevel::deleteSavedState(story);
    const std::filesystem::path folder = std::filesystem::path(iFileManager::getInstance()->commonDiskPath(
                                                                   cLevel::makeStoredLevelFullFileName(false)))
                                             .parent_path();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().filename().string().find(".broken") != std::string::npos)
            std::filesystem::remove(entry.path(), ignored);
}

// The level screen started again (the old level left without a save), on the
// saved level as it is now: true when it came.
bool enterLevel(UInt _index) {
    if (cLevel* level = cLevel::getInstance()) level->setNoSave(true);
    cLevels::getInstance()->currentLevel = _index;
    cMainLoop::getInstance()->changeLoop(LOOP_GAME);
    // The first entry loads the level's art (the switcher waits for the
    // loader); later ones only build the level.
    for (int i = 0; i < 400; ++i) {
        frame();
        if (levelScreenRuns()) return true;
    }
    return false;
}

// Where the saved level of the mode lies on disk.
std::filesystem::path savedLevelOnDisk(bool _story) {
    return std::filesystem::path(
        iFileManager::getInstance()->commonDiskPath(cLevel::makeStoredLevelFullFileName(_story)));
}

// What tells one file at a path from another written there since: the game
// writes a new file and renames it over the old one.
struct sFileStamp {
    bool exists = false;
    ino_t inode = 0;
    timespec changed{};
    bool operator==(const sFileStamp& _other) const {
        return exists == _other.exists && inode == _other.inode && changed.tv_sec == _other.changed.tv_sec &&
               changed.tv_nsec == _other.changed.tv_nsec;
    }
};

sFileStamp stampOf(const std::filesystem::path& _path) {
    sFileStamp stamp;
    struct stat info {};
    if (::stat(_path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.inode = info.st_ino;
    stamp.changed = info.st_mtim;
    return stamp;
}

std::vector<Byte> fileBytes(const std::filesystem::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    return std::vector<Byte>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void checkTime(const char* _what, double _began, double _most) {
    const double took = processorSeconds() - _began;
    if (std::getenv("QV_FUZZ_CONTINUED_TRACE")) std::fprintf(stderr, "  %s: %.3f s of the processor\n", _what, took);
    if (kTimed && took > _most)
        finding(std::string(_what) + " took " + std::to_string(took) + " s of the processor (at most " +
                std::to_string(_most) + " s)");
}

// The level is left, which saves it. A level still being played must leave a
// new file behind that the reader takes and that fits the level; the file on
// disk is judged, read here with the game's reader.
void leaveAndCheckSave(bool _story, UInt _index) {
    cLevel* level = cGame::getInstance()->getLevel();
    const bool saves = level->isStarted() && !level->isFinished() && !level->isWon() && !level->isNoSave();
    const std::filesystem::path path = savedLevelOnDisk(_story);
    const sFileStamp before = stampOf(path);
    const std::vector<Byte> old = fileBytes(path);
    lastErrorLine().clear();
    const double began = processorSeconds();
    level->saveOnLeave();
    checkTime("saving the level on leaving", began, kMostSaveSeconds);
    if (!saves) return;
    const sFileStamp after = stampOf(path);
    if (!after.exists) finding("leaving the level saved no file; the log says: " + lastErrorLine());
    const std::vector<Byte> written = fileBytes(path);
    if (after == before && written == old)
        finding("leaving the level wrote no new file; the log says: " + lastErrorLine());
    sSavedLevel record;
    try {
        record = readSavedLevel(written.data(), written.size(), _story,
                                static_cast<UInt>(cLevels::getInstance()->records.size()));
    } catch (const String& _error) {
        finding("the game saved a level its reader refuses: " + _error);
    }
    clearErrorTrace();
    if (record.levelIndex != static_cast<Int>(_index))
        finding("the level " + std::to_string(_index) + " was saved as the level " + std::to_string(record.levelIndex));
    const String misfit = checkSavedLevel(record, level->savedLevelBounds(record.levelIndex));
    if (!misfit.empty()) finding("the game saved a level that does not fit it: " + misfit);
}

std::vector<Byte> savedBytes(bool _story) {
    std::vector<Byte> data;
    iFileManager::getInstance()->readFile(cLevel::makeStoredLevelFullFileName(_story), data);
    return data;
}

void writeSaved(bool _story, const Byte* _data, size_t _size) {
    iFileManager::getInstance()->writeFile(cLevel::makeStoredLevelFullFileName(_story), _data,
                                           static_cast<ULong>(_size));
}

// QV_FUZZ_CONTINUED_SEEDS: levels played from their start and left; their
// files become the seeds.
void writeSeeds(const std::filesystem::path& _folder) {
    struct sSeed {
        const char* name;
        bool story;
        UInt level;
        Float seconds;
    };
    // The first level of each mode, and the first with an enemy (it comes at
    // 20 s and is on the field when the level is left).
    const sSeed seeds[] = {{"meadow-normal", false, 0, 20},
                           {"orchard-normal", false, 3, 30},
                           {"meadow-story", true, 0, 20},
                           {"orchard-story", true, 3, 30}};
    std::filesystem::create_directories(_folder);
    std::vector<Byte> orchard;
    const auto write = [&](const char* _name, const std::vector<Byte>& _bytes) {
        std::ofstream(_folder / (std::string(_name) + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
        std::printf("%s: %zu bytes\n", _name, _bytes.size());
    };
    for (const sSeed& seed : seeds) {
        clearSavedLevels();
        setMode(seed.story);
        if (!enterLevel(seed.level)) finding(std::string("the level of seed ") + seed.name + " did not come");
        g_game->seeTips();
        cGame* screen = cGame::getInstance();
        if (!g_game->until([&] { return screen->isIdle(); }, 30, "the level screen")) finding("no idle level");
        if (!g_game->confirmStartPanel()) finding("no start panel");
        // Play: what lies on the field is picked up, as a player clicks it.
        for (Float played = 0; played < seed.seconds; played += 0.5f) {
            for (cProduct* product : cProduct::liveProducts)
                if (!product->isHarvested() && product->isVisible()) {
                    g_game->clickAt(product->getPosition().x, product->getPosition().y);
                    break;
                }
            if (!g_game->runFor(0.5f)) finding("the game quit");
        }
        screen->getLevel()->saveOnLeave();
        std::vector<Byte> bytes = savedBytes(seed.story);
        if (!seed.story && seed.level == 3) orchard = bytes;
        bytes.insert(bytes.begin(), seed.story ? 1 : 0);
        write(seed.name, bytes);
    }
    // The orchard's level again with as many goods on its field as the reader
    // takes, spread over it: the largest restore of all.
    setMode(false);
    sSavedLevel full = readSavedLevel(orchard.data(), orchard.size(), false,
                                      static_cast<UInt>(cLevels::getInstance()->records.size()));
    std::vector<sSavedLevel::sProduct> goods;
    for (const sSavedLevel::sProduct& product : full.products)
        if (!product.isCaged()) goods.push_back(product);
    if (goods.empty()) finding("no good lies on the orchard's field to fill it with");
    for (UInt i = 0; full.products.size() < sSavedLevel::MAX_PRODUCTS; ++i) {
        sSavedLevel::sProduct product = goods[i % goods.size()];
        product.x = static_cast<Float>(100 + (i * 7) % 600);
        product.y = static_cast<Float>(100 + (i * 13) % 400);
        full.products.push_back(product);
    }
    std::vector<Byte> bytes = writeSavedLevel(full);
    bytes.insert(bytes.begin(), 0);
    write("orchard-normal-goods", bytes);
}

#ifndef QV_FUZZ_REPLAY
// libFuzzer reads its flags after LLVMFuzzerInitialize: without a -max_len
// of the caller's, the largest input the target takes is asked for.
void askForLargestInputs(int* _argc, char*** _argv) {
    for (int i = 1; i < *_argc; ++i)
        if (std::strncmp((*_argv)[i], "-max_len=", 9) == 0) return;
    static std::vector<char*> arguments;
    static std::string maxLen = "-max_len=" + std::to_string(kLargestInput);
    arguments.assign(*_argv, *_argv + *_argc);
    arguments.insert(arguments.begin() + 1, maxLen.data());
    arguments.push_back(nullptr);
    *_argc += 1;
    *_argv = arguments.data();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
#ifndef QV_FUZZ_REPLAY
    askForLargestInputs(argc, argv);
#else
    (void)argc;
    (void)argv;
#endif
    setenv("QV_DATA_DIR", QV_BUILT_DATA, 0);
    setErrorLogHook(&keepLastLine);
    if (!qvtest::GameDriver::hasBuiltData()) {
        std::fprintf(stderr, "no built demo data in %s\n", qvtest::GameDriver::builtData().c_str());
        std::abort();
    }
    const char* seeds = std::getenv("QV_FUZZ_CONTINUED_SEEDS");
    const std::filesystem::path seedFolder = seeds ? std::filesystem::absolute(seeds) : std::filesystem::path();
    setenv("TMPDIR", qvfuzz::scratchFolder("continued").c_str(), 1);
    qvtest::GameDriver::sOptions options;
    options.frameSeconds = kFrameSeconds;
    const std::filesystem::path caller = std::filesystem::current_path();
    g_game = new qvtest::GameDriver(options);
    // libFuzzer reads the corpus folders named on its command line after
    // this, relative to the caller's folder.
    std::filesystem::current_path(caller);
    g_game->start();
    if (!g_game->nameFirstPlayer(u"Fuzz")) finding("the first player could not be named");
    openEveryLevel();
    setMode(false);
    if (!enterLevel(0)) finding("the level screen did not come on the demo data");
    g_game->seeTips();
    clearErrorTrace();
    static thread_local sShutdown shutdown;
    (void)&shutdown;
    if (seeds) {
        writeSeeds(seedFolder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > kLargestInput) return 0;
    const bool story = (data[0] & 1) != 0;
    const Byte* image = data + 1;
    const size_t length = size - 1;
    // The level left before, without a save of its own; the input is the
    // mode's saved level, and nothing else is on disk.
    if (cLevel* level = cLevel::getInstance()) level->setNoSave(true);
    clearSavedLevels();
    cLevel::forgetRefusedSavedStates();
    resetPlayerNotices();
    setMode(story);
    writeSaved(story, image, length);
    // "Continue" enters the level the file names.
    UInt index = 0;
    if (!readSavedLevelIndex(image, length, static_cast<UInt>(cLevels::getInstance()->records.size()), index))
        index = 0;
    const auto entered = std::chrono::steady_clock::now();
    const UInt framesBefore = g_game->frames();
    const double restoreBegan = processorSeconds();
    if (!enterLevel(index)) finding("the level screen did not come");
    const double restoreSeconds = processorSeconds() - restoreBegan;
    checkTime("the restore", restoreBegan, kMostRestoreSeconds);
    g_game->seeTips();
    cLevel* level = cGame::getInstance()->getLevel();
    const bool resumed = level->isStarted();
    int landing = 0;
    if (resumed)
        for (; landing < kMostLandingFrames && cGame::getInstance()->getLevel()->isFallingObjects(); ++landing) frame();
    // QV_FUZZ_CONTINUED_TRACE set: a line per input, the frames and the time
    // the level took to come, the frames until all had landed.
    if (std::getenv("QV_FUZZ_CONTINUED_TRACE"))
        std::fprintf(stderr, "level %u (%s): %u frames, %lld ms (%.3f s of the processor) to come, %s, %d to land\n",
                     index, story ? "story" : "normal", g_game->frames() - framesBefore,
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - entered)
                                                .count()),
                     restoreSeconds, resumed ? "resumed" : "anew", landing);
    if (resumed) {
        const double began = processorSeconds();
        for (int i = 0; i < kStandFrames; ++i) frame();
        checkTime("the standing level's frames", began, kMostStandSeconds);
        leaveAndCheckSave(story, index);
    }
    clearErrorTrace();
    return 0;
}
