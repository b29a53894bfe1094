// Continues arbitrary saved levels through the whole game. The first byte of
// an input picks the game mode (its lowest bit: the story game); the rest is
// written as the player's saved level of that mode, and the level screen is
// entered as "Continue" enters it. A level that resumes plays a few seconds
// of frames and is left, which saves it; the file written then must read
// back and fit its level (the game's own file is never called damaged). A
// file the game refuses starts the level anew, which is fine.
//
// The whole game runs in the process, as the test driver runs it: the built
// demo data, the null graphics device, a fake window, a clock stepped frame
// by frame. A player who has opened every level of both modes is named once;
// the level screen stays loaded and is started again for each input, as a
// restart does. A crash, a sanitizer report, an error that would end the
// game, a save the reader then refuses, a level that takes more than a
// second of the processor to play its frames and be saved (measured here:
// on a busy machine the wall clock says little, and the level's building
// loads the art of its world whenever the world changes) and an input that
// hangs or grows large (the smoke run's -timeout and -rss_limit_mb for this
// target) are findings.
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
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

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

// Game time of one frame, and the frames a resumed level plays.
constexpr Float kFrameSeconds = 0.1f;
constexpr int kPlayFrames = 30;
// Processor seconds a continued level may take to play and be saved.
constexpr double kMostSeconds = 1.0;

qvtest::GameDriver* g_game = nullptr;

void ignoreLine(const String&) {}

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
    const std::filesystem::path folder =
        std::filesystem::path(iFileManager::getInstance()->commonDiskPath(cLevel::makeStoredLevelFullFileName(false)))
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
        bytes.insert(bytes.begin(), seed.story ? 1 : 0);
        std::ofstream(_folder / (std::string(seed.name) + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::printf("%s: %zu bytes\n", seed.name, bytes.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QV_DATA_DIR", QV_BUILT_DATA, 0);
    setErrorLogHook(&ignoreLine);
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
    if (size < 1 || size > (1u << 16)) return 0;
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
    if (!enterLevel(index)) finding("the level screen did not come");
    g_game->seeTips();
    // QV_FUZZ_CONTINUED_TRACE set: a line per input, the frames and the time
    // the level took to come.
    if (std::getenv("QV_FUZZ_CONTINUED_TRACE"))
        std::fprintf(stderr, "level %u (%s): %u frames, %lld ms to come, %s\n", index, story ? "story" : "normal",
                     g_game->frames() - framesBefore,
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - entered)
                                                .count()),
                     cGame::getInstance()->getLevel()->isStarted() ? "resumed" : "anew");
    cLevel* level = cGame::getInstance()->getLevel();
    if (level->isStarted()) {
        const double began = processorSeconds();
        for (int i = 0; i < kPlayFrames; ++i) frame();
        // Left: the level screen saves it (as its end does).
        level = cGame::getInstance()->getLevel();
        level->saveOnLeave();
        if (cLevel::isSavedStateExist(story)) {
            cLevel::forgetRefusedSavedStates();
            sSavedLevel record;
            String reason;
            if (!cLevel::readSavedState(story, record, reason))
                finding("the game's own save was refused: " + reason);
        }
        const double took = processorSeconds() - began;
        if (took > kMostSeconds)
            finding("the level took " + std::to_string(took) + " s of the processor to play and save");
    }
    clearErrorTrace();
    return 0;
}
