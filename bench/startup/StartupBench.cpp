// Whole-process figures of the game on the demo data (bin/Data).
//
// Start-up, round by round in turn:
//   game    the real program (bin/quorvin) with QV_EXIT_AFTER_FIRST_FRAME=1:
//           from its start to the end of its first presented frame (the
//           logo screen's), when it exits; as every start but a player's
//           first, with the user's cache folder as earlier starts left it
//           (the OpenGL driver's caches and the programs the game linked);
//   game, first start   the same with an empty cache folder of its own
//           (XDG_CACHE_HOME): what the very first start costs, printed
//           beside the goal;
//   floor   bin/bench_startup_floor, a program that links only SDL2 and
//           OpenGL: a bare window with a context that clears and presents
//           one frame, then exits;
//   floor with a program   the same with the smallest GLSL program compiled
//           and linked before the frame (bench_startup_floor --program):
//           the start of the OpenGL library's shader compiler, which every
//           program that draws with shaders pays before its first picture.
//           The game's renderer draws with them: its ratio to this one is
//           printed beside the goal as the part of the gap the game controls.
// Both are timed from the spawn to the exit, each in a fresh process with
// its own empty user folders.
//
// Screen switch: a child process starts the engine with the OpenGL renderer
// and asks the loader for each demo screen in the order the game shows them
// (logo, main menu, map screen, a level, comics, super project). For each,
// the loader's work is timed from the request to the worker's end and set
// beside the progress bar's designed travel for that screen: the work has to
// end before the bar does. The level (the catalogue's first, as a new
// player's game starts) adds the building of its screen once the loader is
// done, the part of the switch that comes after the bar.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../common/Rounds.h"
#include "Game/level/Game.h"
#include "Game/level/Levels.h"
#include "graphics/Graphics.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/clock/Clock.h"
#include "platform/graphics/GLDevice.h"
#include "platform/window/Window.h"
#include "shell/MainLoop.h"
#include "shell/ResourceLoader.h"
#include "shell/WinMain.h"

extern char** environ;

using namespace Engine;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// ---------------------------------------------------------------- child roles

bool pumpMessages() {
    platform::sWindowMessage message;
    while (platform::window().peekMessage(message)) {
        if (message.type == platform::eWindowMessage::Quit) return false;
        cEngine::windowProc(message);
    }
    return true;
}

struct sScreen {
    const char* name;
    std::function<void(cResourceLoader&)> request;
    float barSeconds;
    std::function<void()> build;  // the screen's own building after the load; empty: not timed
};

// The loader's work per demo screen, reported as "<screen> <seconds> <bar seconds> <files>",
// and the building of a screen that has it timed as "build <screen> <seconds>".
int runSwitches() {
    platform::gfx::setGraphicsSystem(platform::gfx::createGLGraphicsSystem());
    cGraphics::registerFactory();
    sContext context;
    context.m_dataFolder = "Data";
    int status = 0;
    try {
        createEngine(context);
        const std::vector<sScreen> screens = {
            {"logo", {}, cResourceLoader::SCREEN_BAR_TIME},
            {"main_menu", [](cResourceLoader& l) { l.loadMainMenu(); }, cResourceLoader::SCREEN_BAR_TIME},
            {"map_screen", [](cResourceLoader& l) { l.loadMapScreen(); }, cResourceLoader::SCREEN_BAR_TIME},
            {"level",
             [](cResourceLoader& l) {
                 // The first level of the catalogue, as a new player's game starts.
                 if (cLevels* levels = cLevels::getInstance()) {
                     levels->loadXML();
                     levels->currentLevel = 0;
                 }
                 l.loadMap();
             },
             cResourceLoader::LEVEL_BAR_TIME, [] { delete new cGame(); }},
            {"comics", [](cResourceLoader& l) { l.loadComics(); }, cResourceLoader::SCREEN_BAR_TIME},
            {"super_project", [](cResourceLoader& l) { l.loadSuperProject(); }, cResourceLoader::SCREEN_BAR_TIME},
        };
        for (const sScreen& screen : screens) {
            const double start = now();
            try {
                if (!screen.request)
                    cMainLoop::create(LOOP_LOGO);  // the logo screen's request comes with the main loop
                else
                    screen.request(*cResourceLoader::getInstance());
            } catch (const std::string& _text) {
                // A screen the demo data does not have.
                if (!screen.request) throw;
                std::printf("skipped %s\n", screen.name);
                std::fprintf(stderr, "%s: %s\n", screen.name, _text.c_str());
                continue;
            }
            cResourceLoader* loader = cResourceLoader::getInstance();
            const std::size_t files = loader->getWantedPaths().size();
            const double limit = start + 120;
            while (now() < limit && pumpMessages()) {
                if (!loader->hasWorker() || loader->getLoadedCount() >= loader->getWantedPaths().size()) break;
                platform::clock().sleep(1);
            }
            const double work = now() - start;
            std::printf("%s %.9f %.3f %zu\n", screen.name, work, double(screen.barSeconds), files);
            if (screen.build) {
                const double built = now();
                try {
                    screen.build();
                    std::printf("build %s %.9f\n", screen.name, now() - built);
                } catch (const std::string& _text) {
                    std::fprintf(stderr, "%s screen: %s\n", screen.name, _text.c_str());
                }
            }
            std::fflush(stdout);
        }
    } catch (const std::string& _text) {
        std::fprintf(stderr, "%s\n", _text.c_str());
        status = 1;
    } catch (const char* _text) {
        std::fprintf(stderr, "%s\n", _text);
        status = 1;
    }
    shutdownGame();
    return status;
}

// Frames of the main menu once it is up: the device's counts of each,
// reported as "menu <draw calls> <GL calls> <texture binds> <state changes> <bytes uploaded>".
int runMenuFrames() {
    platform::gfx::setGraphicsSystem(platform::gfx::createGLGraphicsSystem());
    cGraphics::registerFactory();
    sContext context;
    context.m_dataFolder = "Data";
    int status = 1;
    try {
        createEngine(context);
        cMainLoop::create(LOOP_MAIN_MENU);
        const double limit = now() + 60;
        int settled = 0, reported = 0;
        while (now() < limit && pumpMessages() && reported < 20) {
            iLogic::getInstance()->process();
            onEngineFrame(nullptr);
            cResourceLoader* loader = cResourceLoader::getInstance();
            // The menu is up once the loader and its progress screen are gone.
            if (!loader || !loader->isFinished()) continue;
            if (++settled < 30) continue;
            const platform::gfx::sFrameCounters c = cGraphics::getInstance()->getDevice()->lastFrameCounters();
            if (c.drawCalls == 0) continue;  // not a drawn frame
            std::printf("menu %llu %llu %llu %llu %llu\n", static_cast<unsigned long long>(c.drawCalls),
                        static_cast<unsigned long long>(c.glCalls), static_cast<unsigned long long>(c.textureBinds),
                        static_cast<unsigned long long>(c.stateChanges),
                        static_cast<unsigned long long>(c.bytesUploaded));
            ++reported;
        }
        std::fflush(stdout);
        status = reported > 0 ? 0 : 1;
    } catch (const std::string& _text) {
        std::fprintf(stderr, "%s\n", _text.c_str());
    }
    shutdownGame();
    return status;
}

// ---------------------------------------------------------------- driver

fs::path g_self, g_game, g_floor, g_scratch;

// Runs a program in a fresh scratch folder with its own user folders; gives
// its standard output, the seconds from spawn to exit, and whether it ended
// with status 0.
bool runChild(const fs::path& _program, const std::vector<std::string>& _args, bool _exitAfterFrame,
              std::string& _output, double& _seconds, bool _emptyCache = false) {
    int out[2];
    if (pipe(out) != 0) return false;
    const fs::path share = g_scratch / "share";
    const fs::path runtime = g_scratch / "run";
    fs::remove_all(share);
    fs::create_directories(share);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path cache = g_scratch / "cache";
    fs::remove_all(cache);
    if (_emptyCache) fs::create_directories(cache);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 &&
            std::strncmp(*e, "QV_EXIT_AFTER_FIRST_FRAME=", 26) != 0 &&
            (!_emptyCache || std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0))
            env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + share.string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    if (_emptyCache) env.push_back("XDG_CACHE_HOME=" + cache.string());
    if (_exitAfterFrame) env.push_back("QV_EXIT_AFTER_FIRST_FRAME=1");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, _program.parent_path().c_str());
    std::vector<std::string> args{_program.string()};
    args.insert(args.end(), _args.begin(), _args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double start = now();
    const int spawned = posix_spawn(&pid, _program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    _output.clear();
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) _output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    _seconds = now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* const kGame = "start-up: game, start to first presented frame: s";
const char* const kGameFirst = "start-up: game's first start (an empty cache folder): s";
const char* const kFloor = "start-up: bare SDL window + GL context, one frame: s";
const char* const kFloorProgram = "start-up: bare window + context + one GLSL program, one frame: s";

void timeGame(benchmark::State& _state, bool _emptyCache, const char* _figure) {
    for (auto _ : _state) {
        std::string out;
        double seconds = 0;
        if (!runChild(g_game, {}, true, out, seconds, _emptyCache)) {
            _state.SkipWithError("the game did not end cleanly after its first frame");
            return;
        }
        _state.SetIterationTime(seconds);
        qvbench::add(_figure, seconds);
    }
}

void BM_Game(benchmark::State& _state) { timeGame(_state, false, kGame); }
void BM_GameFirstStart(benchmark::State& _state) { timeGame(_state, true, kGameFirst); }

// A bare window's frame, timed from the spawn to the exit: the floor, and the
// floor with a shader program ("--program").
void timeFloor(benchmark::State& _state, const std::vector<std::string>& _args, const char* _figure) {
    for (auto _ : _state) {
        std::string out;
        double seconds = 0;
        if (!runChild(g_floor, _args, false, out, seconds)) {
            _state.SkipWithError(("the bare window did not present its frame: " + std::string(_figure)).c_str());
            return;
        }
        _state.SetIterationTime(seconds);
        qvbench::add(_figure, seconds);
    }
}

void BM_Floor(benchmark::State& _state) { timeFloor(_state, {}, kFloor); }
void BM_FloorProgram(benchmark::State& _state) { timeFloor(_state, {"--program"}, kFloorProgram); }

std::vector<std::string> g_screens;  // in the order reported
std::vector<std::string> g_skipped;  // screens the demo data lacks

void BM_Switches(benchmark::State& _state) {
    for (auto _ : _state) {
        std::string out;
        double seconds = 0;
        if (!runChild(g_self, {"--switches"}, false, out, seconds)) {
            _state.SkipWithError("the screen switches failed");
            return;
        }
        double total = 0;
        int screens = 0, skipped = 0;
        for (size_t at = 0; at < out.size();) {
            const size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? out.size() : end + 1;
            char name[64];
            double built = 0;
            if (std::sscanf(line.c_str(), "build %63s %lf", name, &built) == 2) {
                qvbench::add("switch " + std::string(name) + ": screen build, s", built);
                continue;
            }
            if (std::sscanf(line.c_str(), "skipped %63s", name) == 1) {
                ++skipped;
                if (std::find(g_skipped.begin(), g_skipped.end(), name) == g_skipped.end()) g_skipped.push_back(name);
                continue;
            }
            double work = 0, bar = 0;
            unsigned long files = 0;
            if (std::sscanf(line.c_str(), "%63s %lf %lf %lu", name, &work, &bar, &files) != 4) continue;
            const std::string screen = name;
            if (std::find(g_screens.begin(), g_screens.end(), screen) == g_screens.end()) g_screens.push_back(screen);
            qvbench::add("switch " + screen + ": loader work, s", work);
            qvbench::add("switch " + screen + ": bar travel, s", bar);
            qvbench::add("switch " + screen + ": files loaded", double(files));
            total += work;
            ++screens;
        }
        if (screens + skipped != 6 || screens == 0) {
            _state.SkipWithError("not every screen reported");
            return;
        }
        _state.SetIterationTime(total);
    }
}

const char* const kMenuFigures[] = {"draw calls", "GL calls", "texture binds", "state changes", "bytes uploaded"};

void BM_MenuFrames(benchmark::State& _state) {
    for (auto _ : _state) {
        std::string out;
        double seconds = 0;
        if (!runChild(g_self, {"--menu"}, false, out, seconds)) {
            _state.SkipWithError("the main menu drew no frame");
            return;
        }
        _state.SetIterationTime(seconds);
        for (size_t at = 0; at < out.size();) {
            const size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? out.size() : end + 1;
            unsigned long long v[5] = {};
            if (std::sscanf(line.c_str(), "menu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
                continue;
            for (int i = 0; i < 5; ++i) qvbench::add(std::string("main menu frame: ") + kMenuFigures[i], double(v[i]));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--switches") == 0) return runSwitches();
    if (argc == 2 && std::strcmp(argv[1], "--menu") == 0) return runMenuFrames();

    std::error_code error;
    g_self = fs::read_symlink("/proc/self/exe", error);
    g_game = g_self.parent_path() / "quorvin";
    g_floor = g_self.parent_path() / "bench_startup_floor";
    if (!fs::exists(g_floor)) {
        std::fprintf(stderr, "no floor program at %s\n", g_floor.c_str());
        return 1;
    }
    if (!fs::exists(g_game)) {
        std::fprintf(stderr, "no game program at %s\n", g_game.c_str());
        return 1;
    }
    char scratch[] = "/tmp/qv-startup-XXXXXX";
    if (!mkdtemp(scratch)) return 1;
    g_scratch = scratch;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);

    qvbench::registerRounds("startup",
                            {{"game", BM_Game},
                             {"floor", BM_Floor},
                             {"floor_program", BM_FloorProgram},
                             {"game_first_start", BM_GameFirstStart}},
                            qvbench::kMinRounds + 2);
    qvbench::registerRounds("switch", {{"screens", BM_Switches}}, qvbench::kMinRounds, benchmark::kSecond);
    // Once: its figures are the frames it reports.
    benchmark::RegisterBenchmark("menu frames", BM_MenuFrames)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    const bool ok = qvbench::runAll(argc, argv);

    std::printf("\nmedian [min .. max] over the rounds\n");
    qvbench::printFigure(kGame, 1e3, "ms");
    qvbench::printFigure(kFloor, 1e3, "ms");
    qvbench::printFigure(kFloorProgram, 1e3, "ms");
    qvbench::printRatioGoal(kGame, kFloor, "at most 1.25", 1.25);
    // The part of the start that shaders cost any program: what is left of
    // the ratio below is the game's own.
    qvbench::printRatio(kFloorProgram, kFloor, "(the shader compiler's start: a floor for any renderer with shaders)");
    qvbench::printRatio(kGame, kFloorProgram, "(what the game adds to a window that draws with shaders)");
    qvbench::printFigure(kGameFirst, 1e3, "ms");
    qvbench::printRatio(kGameFirst, kFloor,
                        "(a player's very first start: the driver's shader compiler starts, the programs are linked "
                        "and kept; the goal is every later start's)");
    for (const std::string& screen : g_screens) {
        const std::string work = "switch " + screen + ": loader work, s", bar = "switch " + screen + ": bar travel, s";
        qvbench::printFigure(work, 1e3, "ms");
        qvbench::printFigure(bar, 1e3, "ms");
        qvbench::printFigure("switch " + screen + ": files loaded", 1, "");
        qvbench::printRatio(work, bar, "(goal: below 1, the work ends before the bar)");
        const std::string build = "switch " + screen + ": screen build, s";
        if (!qvbench::cFigures::get().values(build).empty()) qvbench::printFigure(build, 1e3, "ms");
    }
    for (const std::string& screen : g_skipped)
        std::printf("  switch %s: not measured, the demo data has no such screen yet\n", screen.c_str());
    std::printf("main menu frames (device counts per frame):\n");
    for (const char* f : kMenuFigures) qvbench::printFigure(std::string("main menu frame: ") + f, 1, "");
    fs::remove_all(g_scratch, error);
    return ok ? 0 : 1;
}
