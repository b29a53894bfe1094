// A level's frame, its entry and its memory, on the demo data through the
// tests' game driver (the recording null device with its log off, a manual
// clock of 20 ms frames), in one process, by a player who has won every
// award (an award's pop-up would stop the level until clicked away):
//
//   entered    the demo level "Harbour" (the third of the catalogue) as it
//              stands after its start panel: its start buildings and
//              animals, nothing added. The baseline of the busy frames.
//   busy32     the same level with every house place built, forty goods on
//              the field and a tuft on every grass tile.
//   busy44     then 50 animals of the bench's own, 30 goods, the car and the
//              airplane kept on trips and field effects started every few
//              frames (splashes, waves, dust, the battle picture).
//   sprites    raw sprites through the renderer on the same device: the
//              per-sprite cost the level's drawing is held against.
//
// A round times 100 frames of one contender; its figure is the median frame
// (thread CPU time): the whole cLogic::process (update and drawing), the
// drawing alone (the frame drawn once more by cLogic::drawProcess) with its
// draw calls and sprites. Then twenty entries of the level through the screen
// switcher (the map's click to the level's first drawn frame, wall time;
// the process's first entry, with its cold loads, apart) with the resident
// memory after each, and the peak resident memory.
//
// Last, the program runs itself again on two of its cores (taskset, the
// software rasteriser's threads set to two) in a real window on the OpenGL
// device under the virtual display, keeping the programs it links in the
// user's cache folder as the game does. A first such run, unmeasured, is a
// player's first session (the programs are linked and kept); then frames
// per second, CPU share and memory of the main menu and of the busy level,
// both in one run, as every later session starts; then once more for
// level entries on the wall clock (the map's Yes to the start panel), with
// the timeline of each: the loader's work, the images sent to the device,
// the bar's end and fade, the level screen made, its first frame, its fade-in;
// before them the idle main menu and a bare SDL+GL window take turns in
// rounds, and their CPU shares are held side by side round by round.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../common/Rounds.h"
#include "Common/GameMode.h"
#include "Game/hud/AirMinimap.h"
#include "Game/hud/CarMinimap.h"
#include "Game/level/Game.h"
#include "Game/scenery/Grass.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Upgrade.h"
#include "Ui/Scavenger.h"
#include "Ui/View.h"
#include "graphics/DeviceResources.h"
#include "graphics/Graphics.h"
#include "graphics/Texture.h"
#include "graphics/TextureAtlas.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/graphics/GLDevice.h"
#include "platform/paths/Paths.h"
#include "platform/graphics/NullDevice.h"
#include "platform/window/Window.h"
#include "progression/AwardManager.h"
#include "shell/MainLoop.h"
#include "shell/LoadProgress.h"
#include "shell/ResourceLoader.h"
#include "support/CursorWindow.h"
#include "support/GameDriver.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Timer.h"

extern char** environ;

using namespace Engine;

namespace {

constexpr Int kLevel = 2;
constexpr int kFrames = 100;
constexpr int kRounds = 7;
constexpr int kEntries = 20;
constexpr int kRawSprites = 1000;
constexpr Float kWait = 60;

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
// Resident and peak resident memory in MiB.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void need(bool _ok, const std::string& _what) {
    if (!_ok) throw String("the bench could not reach " + _what);
}

// A child run's game: a real window with the pointer resting in a corner,
// focus kept, the bench player's profile; on the wall clock when asked. The
// window pointer must outlive the game.
// Where the window runs keep the programs they link, as the game keeps its
// own: a folder of the bench's in the user's cache folder, apart from the
// game's ("" without a cache folder).
std::string benchProgramFolder() {
    const std::string root = platform::paths().cacheFolderRoot();
    return root.empty() ? std::string() : root + "bench_level/programs/";
}

qvtest::GameDriver::sOptions realWindowOptions(qvtest::cCursorWindow*& _window, bool _wallClock) {
    qvtest::GameDriver::sOptions options;
    options.keepFocus = true;
    options.wallClock = _wallClock;
    // The loader's worker runs beside the frames, as in the game.
    options.settleLoader = false;
    options.commonFiles["profiles/profiles.xml"] =
        "<Profiles NextID='2' CurrentUser='Bench' NowPlaying='0'><Profile Name='Bench' ID='1'/></Profiles>";
    qvtest::useRealWindow(options, _window, platform::sPoint{790, 590});
    // The programs linked in an earlier run are loaded, as in the game.
    options.makeGraphics = [] { return platform::gfx::createGLGraphicsSystem(benchProgramFolder()); };
    return options;
}

// Starts the game and waits until its main menu runs.
void startAtMainMenu(qvtest::GameDriver& _game) {
    _game.start();
    cMainLoop* loop = cMainLoop::getInstance();
    need(_game.until(
             [&] { return loop->getCurrentLoop() == LOOP_MAIN_MENU && loop->getState() == cMainLoop::STATE_RUN; },
             kWait, "the main menu"),
         "the main menu");
}

// A player who has won and seen every award: no award stops a level.
void seeEveryAward() {
    for (Int a = 0; a < cAwardManager::AWARDS_COUNT; ++a) {
        setAwardFlag(static_cast<cAwardManager::eAwardType>(a), true);
        cProfile::setBool(makeAwardShowKey(a), true);
    }
}

// What the bench put into the level, and the level's own operations it
// keeps running.
struct sBusy {
    qvtest::GameDriver& game;
    cLevel* level = nullptr;
    std::vector<cPet<cPicture>*> animals;
    size_t housesBuilt = 0, tufts = 0;
    int frame = 0;
    bool trips = false, effects = false;

    explicit sBusy(qvtest::GameDriver& _game) : game(_game) {}

    Vector2 fieldPoint() const { return level->getMovingZone().getRandPos(); }

    // The level entered from the main menu by a player who has won and seen
    // every award (no award stops the level), its start panel confirmed, its
    // buildings landed.
    // Returns the wall time from the switch to the level's first drawn frame.
    double enter() {
        seeEveryAward();
        const double start = wall();
        cGame* screen = game.enterLevel(kLevel);
        need(screen != nullptr, "the level screen");
        double entry = 0;
        if (platform::gfx::cNullDevice* device = game.device()) {
            const std::uint64_t presents = device->counters().presents;
            need(game.until([&] { return device->counters().presents > presents; }, kWait, "the first frame"),
                 "the level's first frame");
            entry = wall() - start;
        }
        need(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"), "the level screen standing");
        need(game.confirmStartPanel(), "the start panel");
        level = screen->getLevel();
        need(game.until([&] { return !level->isFallingObjects(); }, kWait, "the buildings landing"),
             "the buildings landing");
        // Goods stay until the bench takes them away.
        level->getOwnProductLifespan() = 1e9f;
        level->getImportProductLifespan() = 1e9f;
        return entry;
    }

    // Every plot that can be bought is bought, as a player with the money
    // and the shop's houses would.
    void buildHouses() {
        cStatusPanel* panel = cStatusPanel::getInstance();
        need(panel != nullptr, "the HUD");
        const std::vector<cHousePlace*> plots(cHousePlace::allPlaces.begin(), cHousePlace::allPlaces.end());
        for (cHousePlace* plot : plots) {
            if (plot->isBroken() || plot->isBought()) continue;
            const auto item = static_cast<cUpgrade::eItems>(static_cast<Int>(plot->getKind()) + 7);
            cProfile::setUInt(modeKey(cUpgrade::itemNames[item]), 1);
            panel->changeMoney(panel->getMoney() + plot->getPrice());
            plot->updateHousePlace();
            plot->clicked();
            if (plot->isBought()) ++housesBuilt;
        }
        need(game.until(
                 [&] {
                     for (const cProductionHouse* house : cProductionHouse::allHouses)
                         if (house->isFalling() || house->isLanding()) return false;
                     return !level->isFallingObjects();
                 },
                 kWait, "the houses landing"),
             "the houses landing");
    }

    // A tuft on every tile, too big to be eaten up; run again it refills.
    void fillGrass() {
        tufts = 0;
        for (Int r = 0; r < level->getGrassRows(); ++r)
            for (Int c = 0; c < level->getGrassColumns(); ++c)
                if (cGrass* grass = level->growGrassOrFishFeeding(level->getGrassTilePos({c, r}))) {
                    grass->setValue(1e9f);
                    ++tufts;
                }
    }

    // Goods on the field up to _count (the bench's goods never expire; the
    // animals' and the houses' own come and go).
    void keepGoods(size_t _count) {
        static const eProduct kinds[] = {PRODUCT_ORE, PRODUCT_WOOL, PRODUCT_STEEL, PRODUCT_NET};
        std::vector<cProduct*> shown;
        for (cProduct* product : cProduct::liveProducts)
            if (product->isOwnVisible()) shown.push_back(product);
        for (size_t i = _count; i < shown.size(); ++i) {
            shown[i]->hide();
            discard(shown[i], String("the bench's goods"));
        }
        for (size_t i = shown.size(); i < _count; ++i) {
            auto* product = new cProduct(kinds[i % std::size(kinds)], true);
            product->setPosition(fieldPoint());
        }
    }

    void addAnimals(size_t _count) {
        static const ePet kinds[] = {PET_BOAR, PET_RAM, PET_YAK, PET_BOAR_UP, PET_RAM_UP, PET_YAK_UP};
        for (size_t i = 0; i < _count; ++i) {
            cPet<cPicture>* pet = level->createPet(kinds[i % std::size(kinds)]);
            pet->setPosition(fieldPoint());
            pet->setOnGround();
            animals.push_back(pet);
        }
    }

    // The car and the airplane go out again whenever their trip ended;
    // every fifth frame starts effects on the field.
    void keepRunning() {
        ++frame;
        if (trips) {
            if (cCarMinimap* car = cCarMinimap::getInstance(); car && !car->isTripActive()) car->addHorse(10, 0);
            if (cAirMinimap* air = cAirMinimap::getInstance(); air && !air->isTripActive()) air->addHorse({});
        }
        if (effects && frame % 5 == 0) {
            const Vector2 at = fieldPoint();
            level->startSplashEffect(frame / 5 % cLevel::SPLASH_PROTOTYPES, at);
            level->startCircleWavesEffect(fieldPoint());
            level->startDustEffect(0, fieldPoint(), 0, 60, 20, 0, 0);
            if (frame % 25 == 0) level->startBattleEffect(fieldPoint());
        }
    }
};

// One frame as the driver steps it, cLogic::process timed on its own.
double timedFrame(qvtest::GameDriver& _game) {
    _game.clock().advance(20);
    platform::sWindowMessage message;
    while (platform::window().peekMessage(message)) cEngine::windowProc(message);
    const double start = threadCpu();
    iLogic::getInstance()->process();
    const double seconds = threadCpu() - start;
    onEngineFrame(nullptr);
    return seconds;
}

// The process's game: the driver, the busy level and raw sprites' texture.
struct sBench {
    qvtest::GameDriver game;
    std::unique_ptr<sBusy> busy;
    std::unique_ptr<cTexture> atlas;
    std::string phase;  // the contents the level now has
    double peakBusy = 0, residentBusy = 0;
    size_t housesBuilt = 0, tufts = 0, animals = 0, houses = 0, plots = 0;

    void open() {
        game.start();
        game.device()->setRecording(false);
        need(game.nameFirstPlayer(u"Bench"), "the main menu");
        cLevels::getInstance()->loadXML();
        busy = std::make_unique<sBusy>(game);
        qvbench::add("level entry: the first of the process", busy->enter());
        phase = "entered";
        platform::gfx::iTexture* t = nullptr;
        cGraphics::getInstance()->createTexture(64, 64, PIXEL_FORMAT_A8R8G8B8, t);
        atlas = std::make_unique<cTexture>(t);
        atlas->setSizes(64, 64, 64, 64);
    }

    // The level brought up to the phase the contender measures.
    void reach(const std::string& _phase) {
        if (phase == _phase) return;
        if (_phase == "busy32") {
            busy->buildHouses();
            busy->fillGrass();
            busy->keepGoods(40);
        } else if (_phase == "busy44") {
            busy->addAnimals(50);
            busy->keepGoods(30);
            busy->fillGrass();
            busy->trips = busy->effects = true;
            for (int i = 0; i < 50; ++i) {  // the first trips and effects under way
                busy->keepRunning();
                game.step();
            }
        }
        phase = _phase;
    }

    // A round of frames: median process time, then the drawing alone.
    void frames(benchmark::State& _state, const std::string& _phase) {
        reach(_phase);
        for (auto _ : _state) {
            if (_phase != "entered") {
                busy->fillGrass();
                busy->keepGoods(_phase == "busy32" ? 40 : 30);
            }
            std::vector<double> process, draw;
            platform::gfx::cNullDevice* device = game.device();
            const platform::gfx::sNullCounters before = device->counters();
            for (int f = 0; f < kFrames; ++f) {
                busy->keepRunning();
                process.push_back(timedFrame(game));
            }
            const platform::gfx::sNullCounters after = device->counters();
            std::uint64_t drawCalls = 0, primitives = 0;
            for (int f = 0; f < kFrames; ++f) {
                const platform::gfx::sNullCounters a = device->counters();
                const double start = threadCpu();
                iLogic::getInstance()->drawProcess();
                draw.push_back(threadCpu() - start);
                const platform::gfx::sNullCounters b = device->counters();
                drawCalls = b.drawCalls - a.drawCalls;
                primitives = b.primitives - a.primitives;
            }
            const double median = qvbench::spread(process).median;
            const double drawMedian = qvbench::spread(draw).median;
            _state.SetIterationTime(median);
            qvbench::add(_phase + ": cLogic::process per frame", median);
            qvbench::add(_phase + ": drawing per frame", drawMedian);
            qvbench::add(_phase + ": frames drawn per frame", double(after.presents - before.presents) / kFrames);
            qvbench::add(_phase + ": draw calls per frame", double(drawCalls));
            qvbench::add(_phase + ": sprites per frame", double(primitives) / 2);
            if (primitives) qvbench::add(_phase + ": drawing per sprite", drawMedian / (double(primitives) / 2));
        }
        if (_phase == "busy44") {
            peakBusy = std::max(peakBusy, peakMiB());
            residentBusy = std::max(residentBusy, residentMiB());
        }
    }

    // Raw sprites: one texture, kRawSprites sprites a frame through the
    // renderer onto the same device, between the level's frames.
    void sprites(benchmark::State& _state) {
        iGraphics* graphics = cGraphics::getInstance();
        iGraphics::sSprite s;
        for (auto _ : _state) {
            std::vector<double> seconds;
            for (int f = 0; f < kFrames; ++f) {
                const double start = threadCpu();
                graphics->beginRender();
                for (int i = 0; i < kRawSprites; ++i) {
                    const float x = float(i % 40) * 20, y = float(i / 40) * 20, x2 = x + 16, y2 = y + 16;
                    s.m_topLeft = {x, y, 0xFFFFFFFF};
                    s.m_topRight = {x2, y, 0xFFFFFFFF};
                    s.m_bottomLeft = {x, y2, 0xFFFFFFFF};
                    s.m_bottomRight = {x2, y2, 0xFFFFFFFF};
                    s.m_left = float(i % 4) * 0.25f;
                    s.m_top = float(i / 4 % 4) * 0.25f;
                    s.m_right = s.m_left + 0.25f;
                    s.m_bottom = s.m_top + 0.25f;
                    graphics->render(s, atlas.get(), 0, 0);
                }
                graphics->endRender();
                seconds.push_back(threadCpu() - start);
            }
            const double median = qvbench::spread(seconds).median;
            _state.SetIterationTime(median);
            qvbench::add("raw sprites: drawing per sprite", median / kRawSprites);
        }
    }

    // Entries of the level from the main menu: the switcher's change to the
    // level screen up to its first drawn frame, and the memory after it.
    void entries() {
        housesBuilt = busy->housesBuilt;
        tufts = busy->tufts;
        animals = busy->animals.size();
        houses = cProductionHouse::allHouses.size();
        plots = cHousePlace::allPlaces.size();
        need(game.leaveLevel(), "the main menu after the level");
        busy.reset();
        for (int i = 0; i < kEntries; ++i) {
            platform::gfx::cNullDevice* device = game.device();
            const double start = wall();
            cGame* screen = game.enterLevel(kLevel);
            need(screen != nullptr, "the level screen");
            const std::uint64_t presents = device->counters().presents;
            need(game.until([&] { return device->counters().presents > presents; }, kWait, "the first frame"),
                 "the level's first frame");
            qvbench::add("level entry: the map's click to the first drawn frame", wall() - start);
            qvbench::add(i == 0 ? "resident memory after the first entry" : "resident memory after later entries",
                         residentMiB());
            if (i == kEntries - 1) qvbench::add("resident memory after the twentieth entry", residentMiB());
            need(game.leaveLevel(), "the main menu after the level");
        }
    }
};

sBench* g_bench = nullptr;

template <class F>
void guarded(benchmark::State& _state, F _run) {
    try {
        _run();
    } catch (const String& _text) {
        _state.SkipWithError(_text.c_str());
    } catch (const std::exception& _e) {
        _state.SkipWithError(_e.what());
    }
}

// ------------------------------------------------------------------ a real window

constexpr int kWindowFrames = 300;

struct sRate {
    double fps = 0, cpuShare = 0;
};

sRate rate(qvtest::GameDriver& _game, sBusy* _busy) {
    _game.step(30);  // warm
    const double start = wall(), cpu = processCpu();
    for (int f = 0; f < kWindowFrames; ++f) {
        if (_busy) _busy->keepRunning();
        _game.step();
    }
    const double seconds = wall() - start;
    return {kWindowFrames / seconds, (processCpu() - cpu) / seconds};
}

// The CPU share of a bare SDL+GL window presenting at 60 Hz (the start-up
// floor program beside this one); 0 when it did not run.
// A bare window's round lasts as long as the idle menu's.
constexpr double kIdleSeconds = 4;
double bareWindowShare() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 0;
    std::string program(self);
    program = program.substr(0, program.rfind('/') + 1) + "bench_startup_floor --present " +
              std::to_string(int(kIdleSeconds));
    FILE* pipe = popen(program.c_str(), "r");
    if (!pipe) return 0;
    double share = 0;
    if (std::fscanf(pipe, "cpu-share %lf", &share) != 1) share = 0;
    pclose(pipe);
    return share;
}

// The peak resident memory of a bare SDL+GL window that has presented a
// second of frames (the start-up floor program beside this one), in MiB; 0
// when it did not run.
double bareWindowMiB() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 0;
    std::string program(self);
    program = program.substr(0, program.rfind('/') + 1) + "bench_startup_floor --resident";
    FILE* pipe = popen(program.c_str(), "r");
    if (!pipe) return 0;
    double mib = 0;
    if (std::fscanf(pipe, "resident-mib %lf", &mib) != 1) mib = 0;
    pclose(pipe);
    return mib;
}

// The texture pages the cached images sit in: how many, and the share of
// their texels that the images' cells take.
struct sPageUse {
    size_t pages = 0;
    UInt side = 0;
    double taken = 0;
};
sPageUse pageUse() {
    sPageUse use;
    cResourceManager* resources = cResourceManager::getInstance();
    if (!resources) return use;
    std::set<String> names;
    resources->getResourceNames(names);
    std::map<const sAtlasPage*, unsigned long long> cells;
    for (const String& name : names) {
        if (cResourceManager::getExtensionType(name) != RESOURCE_TEXTURE) continue;
        iResourcePtr resource = resources->getTexture(name);
        if (const auto* texture = dynamic_cast<const cTexture*>(resource); texture && texture->isPacked()) {
            const sAtlasSlot& slot = texture->getPacking().slot;
            cells[texture->getPacking().page.get()] += static_cast<unsigned long long>(slot.cellWidth) * slot.cellHeight;
        }
        if (resource) resource->release();
    }
    unsigned long long taken = 0, all = 0;
    for (const auto& [page, texels] : cells) {
        taken += texels;
        all += static_cast<unsigned long long>(page->width) * page->height;
        use.side = std::max(use.side, page->width);
    }
    use.pages = cells.size();
    use.taken = all ? double(taken) / double(all) : 0;
    return use;
}

// The busy level of the window runs: entered, its houses built, 50 animals
// added, goods kept on the ground, the grass grown, trips and effects on.
void makeBusy(sBusy& _busy) {
    _busy.enter();
    _busy.buildHouses();
    _busy.addAnimals(50);
    _busy.keepGoods(30);
    _busy.fillGrass();
    _busy.trips = _busy.effects = true;
}

// The child run before the measured ones, as a player's first session: the
// main menu and the busy level link the programs they draw with, and the
// OpenGL device keeps them. The measured runs then start as every later
// session does, whatever ran on this machine before.
int runWarmUp() {
    // The bench's program folder is emptied first: the session is a first
    // one whatever ran before.
    std::error_code ignored;
    if (const std::string programs = benchProgramFolder(); !programs.empty())
        std::filesystem::remove_all(programs, ignored);
    qvtest::cCursorWindow* window = nullptr;
    qvtest::GameDriver game(realWindowOptions(window, false));
    try {
        startAtMainMenu(game);
        game.step(30);
        cLevels::getInstance()->loadXML();
        sBusy busy(game);
        makeBusy(busy);
        for (int f = 0; f < 60; ++f) {
            busy.keepRunning();
            game.step();
        }
        std::printf("\nA player's first session in the same window (the programs linked and kept):\n");
        std::printf("  %-58s %11.4g MiB   (the goal is the later sessions', below)\n",
                    "busy level, first session: peak resident memory", std::max(peakMiB(), residentMiB()));
        game.stop();
    } catch (const String& _text) {
        std::fprintf(stderr, "warm-up run: %s\n", _text.c_str());
        game.stop();
        return 1;
    }
    return 0;
}

// The child run under taskset: the main menu, then the busy level.
int runWindow() {
    qvtest::cCursorWindow* window = nullptr;
    qvtest::GameDriver game(realWindowOptions(window, false));
    try {
        startAtMainMenu(game);
        const auto* timer = dynamic_cast<cTimer*>(iTimer::getInstance());
        const Float ticks = timer ? timer->getTicksPerSecond() : 0;
        const sRate menu = rate(game, nullptr);
        const double menuResident = residentMiB();
        cLevels::getInstance()->loadXML();
        sBusy busy(game);
        makeBusy(busy);
        const sRate level = rate(game, &busy);
        const double busyResident = residentMiB(), busyPeak = std::max(peakMiB(), busyResident);
        const double textureMiB = double(cDeviceResources::getTextureMemory()) / (1024.0 * 1024.0);
        const sPageUse pages = pageUse();
        const double bareMiB = bareWindowMiB();
        std::printf(
            "\nA real window (800 x 600) on the OpenGL device, two cores, %d frames each\n"
            "(20 ms of game time a frame, %g draw ticks a second: every frame is drawn):\n",
            kWindowFrames, double(ticks));
        std::printf("  %-58s %11.4g fps\n", "main menu: frames drawn per second", menu.fps);
        std::printf("  %-58s %11.4g %%     (of one core)\n", "main menu: CPU share", menu.cpuShare * 100);

        std::printf("  %-58s %11.4g fps   (goal: at least 90) %s\n", "busy level: frames drawn per second", level.fps,
                    level.fps >= 90 ? "met" : "NOT met");
        std::printf("  %-58s %11.4g %%     (of one core)\n", "busy level: CPU share", level.cpuShare * 100);
        std::printf("  %-58s %11.4g x\n", "busy level fps / main menu fps", level.fps / menu.fps);
        std::printf("  %-58s %11.4g MiB\n", "main menu: resident memory (OpenGL device)", menuResident);
        if (bareMiB > 0) {
            std::printf("  %-58s %11.4g MiB\n", "bare SDL+GL window: peak resident memory", bareMiB);
            std::printf("  %-58s %11.4g x     (goal: at most 1.6) %s\n", "main menu memory / bare window memory",
                        menuResident / bareMiB, menuResident / bareMiB <= 1.6 ? "met" : "NOT met");
        }
        std::printf("  %-58s %11.4g MiB\n", "busy level: resident memory (OpenGL device)", busyResident);
        std::printf("  %-58s %11.4g MiB   (goal: at most 150) %s\n",
                    "busy level: peak resident memory (OpenGL device)", busyPeak,
                    busyPeak <= 150 ? "met" : "NOT met");
        std::printf("  %-58s %11.4g MiB   (%zu pages of up to %u x %u, %.0f %% of them taken)\n",
                    "busy level: texture memory, images and pages", textureMiB, pages.pages, unsigned(pages.side),
                    unsigned(pages.side), pages.taken * 100);
        game.stop();
    } catch (const String& _text) {
        std::fprintf(stderr, "window run: %s\n", _text.c_str());
        game.stop();
        return 1;
    }
    return 0;
}

// The child run of the level entries on the wall clock, in a real window on
// the OpenGL device: the map's Yes (the switch to the level) to the level's
// screen standing (its start panel comes next), as a player waits for it,
// each entry after a return to the main menu.
constexpr int kWallEntries = 3;
constexpr double kLevelBarSeconds = 10;

// The idle main menu as a player leaves it, paced by the game's own timer
// for kIdleSeconds of the wall clock: its CPU share, its frames (wake-ups)
// per second, the share of them left undrawn and the share drawn only where
// they changed. It takes turns with the bare window, round by round, so that
// both meet the same load.
constexpr int kIdleRounds = 5;
struct sIdle {
    double share = 0, rate = 0, saved = 0, part = 0;
};

sIdle idleMenu(qvtest::GameDriver& _game) {
    _game.step(30);
    sIdle idle;
    auto* graphics = dynamic_cast<cGraphics*>(iGraphics::getInstance());
    const std::uint64_t savedBefore = graphics ? graphics->getSavedFrameCount() : 0;
    const std::uint64_t partsBefore = graphics ? graphics->getPartFrameCount() : 0;
    const double start = wall(), cpu = processCpu();
    int frames = 0;
    for (; wall() - start < kIdleSeconds; ++frames) _game.step();
    const double seconds = wall() - start;
    idle.share = (processCpu() - cpu) / seconds;
    idle.rate = frames / seconds;
    if (graphics && frames > 0) {
        idle.saved = double(graphics->getSavedFrameCount() - savedBefore) / frames;
        idle.part = double(graphics->getPartFrameCount() - partsBefore) / frames;
    }
    return idle;
}

// The idle main menu alone (--idle), for comparing builds run by run: prints
// "idle-share <fraction> <wake-ups per second> <share undrawn> <share drawn in part>".
int runIdle() {
    qvtest::cCursorWindow* window = nullptr;
    qvtest::GameDriver game(realWindowOptions(window, true));
    try {
        startAtMainMenu(game);
        const sIdle idle = idleMenu(game);
        std::printf("idle-share %f %f %f %f\n", idle.share, idle.rate, idle.saved, idle.part);
        std::fflush(stdout);
        game.stop();
    } catch (const String& _text) {
        std::fprintf(stderr, "idle run: %s\n", _text.c_str());
        game.stop();
        return 1;
    }
    return 0;
}

int runEntries() {
    qvtest::cCursorWindow* window = nullptr;
    qvtest::GameDriver game(realWindowOptions(window, true));
    std::vector<double> entries, timeline[7], images;
    std::vector<double> idleShare, bareShare, idleRatio, idleRate, idleSaved, idlePart;
    try {
        startAtMainMenu(game);
        cMainLoop* loop = cMainLoop::getInstance();
        for (int round = 0; round < kIdleRounds; ++round) {
            const sIdle idle = idleMenu(game);
            const double bare = bareWindowShare();
            idleShare.push_back(idle.share);
            idleRate.push_back(idle.rate);
            idleSaved.push_back(idle.saved);
            idlePart.push_back(idle.part);
            if (bare > 0) {
                bareShare.push_back(bare);
                idleRatio.push_back(idle.share / bare);
            }
        }
        cLevels::getInstance()->loadXML();
        cResourceLoader* loader = cResourceLoader::getInstance();
        for (int i = 0; i < kWallEntries; ++i) {
            seeEveryAward();
            cLevels::getInstance()->currentLevel = kLevel;
            // The timeline, each mark taken after the first frame that shows
            // it: the loader's worker through its list, the level's images
            // sent to the device, the bar at its end, the bar faded out and
            // gone, the level screen made, the level's first frame
            // drawn and presented (the frame after it presents it), the
            // level screen standing.
            double worked = 0, preloaded = 0, barEnd = 0, barGone = 0, made = 0, firstFrame = 0;
            int framesMade = 0;
            const double start = wall();
            loop->changeLoop(LOOP_GAME);
            need(game.until(
                     [&] {
                         const double now = wall();
                         const cLoadProgress* bar = loader->getProgress();
                         if (worked == 0 && loader->getLoadedCount() >= loader->getWantedPaths().size()) worked = now;
                         if (preloaded == 0 && loader->isPreloaded()) {
                             preloaded = now;
                             images.push_back(loader->getPreloadedCount());
                         }
                         if (barEnd == 0 && (!bar || bar->isDone())) barEnd = now;
                         if (barGone == 0 && barEnd != 0 && !bar) barGone = now;
                         if (made == 0 && cGame::getInstance())
                             made = now;
                         else if (made != 0 && ++framesMade == 2)
                             firstFrame = now;
                         return firstFrame != 0;
                     },
                     kWait, "the level's first frame"),
                 "the level's first frame");
            game.seeTips({});
            cGame* screen = cGame::getInstance();
            need(screen != nullptr, "the level screen");
            // The level's screen standing, its start panel next (under this
            // driver's wall clock the panel itself is made but not shown: not
            // waited for).
            need(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"), "the level screen");
            const double end = wall();
            entries.push_back(end - start);
            timeline[0].push_back(worked - start);
            timeline[5].push_back(preloaded == 0 ? -1 : preloaded - start);
            timeline[1].push_back(barEnd - start);
            timeline[2].push_back(barGone - barEnd);
            timeline[6].push_back(made - barGone);
            timeline[3].push_back(firstFrame - made);
            timeline[4].push_back(end - firstFrame);
            need(game.leaveLevel(), "the main menu after the level");
        }
        game.stop();
    } catch (const String& _text) {
        std::fprintf(stderr, "entry run: %s\n", _text.c_str());
        game.stop();
        return 1;
    }
    const qvbench::sSpread s = qvbench::spread(entries);
    std::printf(
        "\nLevel entries on the wall clock, a real window on the OpenGL device, two cores (%d entries):\n",
        kWallEntries);
    const std::string goal = qvbench::goal("at most the bar's " + std::to_string(int(kLevelBarSeconds)) + " s + 1 s",
                                           s.median <= kLevelBarSeconds + 1 ? "met" : "NOT met");
    qvbench::printLine("level entry: Yes on the map to the level screen, wall time", entries, 1, "s", goal.c_str());
    qvbench::printLine("  from Yes: the loader's work done", timeline[0], 1, "s");
    qvbench::printLine("  from Yes: the level's images sent to the device (-1: not)", timeline[5], 1, "s");
    qvbench::printLine("  (images sent ahead)", images, 1, "");
    qvbench::printLine("  from Yes: the bar at its end", timeline[1], 1, "s");
    qvbench::printLine("  then: the bar's fade", timeline[2], 1, "s");
    qvbench::printLine("  then: the level screen made", timeline[6], 1, "s");
    qvbench::printLine("  then: the level's first frame", timeline[3], 1, "s");
    qvbench::printLine("  then: the level's fade-in, up to the screen standing", timeline[4], 1, "s");
    std::printf("\nThe idle main menu and a bare SDL+GL window at 60 Hz, taking turns (%d rounds of %g s each):\n",
                kIdleRounds, kIdleSeconds);
    qvbench::printLine("idle main menu: CPU share (% of one core)", idleShare, 100, "%");
    qvbench::printLine("idle main menu: frames (wake-ups) per second", idleRate, 1, "/s");
    qvbench::printLine("idle main menu: frames left undrawn (still)", idleSaved, 100, "%");
    qvbench::printLine("idle main menu: frames drawn only where they changed", idlePart, 100, "%");
    qvbench::printLine("bare SDL+GL window at 60 Hz: CPU share (% of one core)", bareShare, 100, "%");
    qvbench::printLine("idle main menu CPU / bare window CPU, round by round", idleRatio, 1, "x",
                       qvbench::goal("at most 1.5", qvbench::verdict(idleRatio, 1.5)).c_str());
    return 0;
}

// Two cores of those this process may run on (no fixed core numbers: the
// machine decides which), as a list for taskset.
std::string twoCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "0,1";
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    if (cores.empty()) return "0";
    return cores.size() == 1 ? std::to_string(cores[0])
                             : std::to_string(cores[0]) + "," + std::to_string(cores[1]);
}

// This program again, held to two cores with the software rasteriser's
// threads set to two, in one of its child modes.
int spawnChild(const char* _mode) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    std::fflush(stdout);
    setenv("LP_NUM_THREADS", "2", 1);
    std::string taskset = "taskset", cores = "-c", list = twoCores(), flag = _mode;
    char* argv[] = {taskset.data(), cores.data(), list.data(), self, flag.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "taskset", nullptr, nullptr, argv, environ) != 0) return 1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

const char* verdict(const std::string& _figure, double _limit, bool _atMost = true) {
    const auto& values = qvbench::cFigures::get().values(_figure);
    if (values.empty()) return "no figure";
    const double median = qvbench::spread(values).median;
    return (_atMost ? median <= _limit : median >= _limit) ? "met" : "NOT met";
}
const char* ratioVerdict(const std::string& _a, const std::string& _b, double _limit) {
    const auto values = qvbench::cFigures::get().ratios(_a, _b);
    if (values.empty()) return "no figure";
    return qvbench::spread(values).median <= _limit ? "met" : "NOT met";
}

std::string goal(const char* _text, const char* _verdict) { return std::string("(goal: ") + _text + ") " + _verdict; }

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QV_DATA_DIR")) setenv("QV_DATA_DIR", QV_BENCH_DATA_DIR, 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    if (argc > 1 && std::strcmp(argv[1], "--warm-up") == 0) return runWarmUp();
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0) return runWindow();
    if (argc > 1 && std::strcmp(argv[1], "--entries") == 0) return runEntries();
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) return runIdle();
    // --frames [rounds]: the level's frames and raw sprites alone, for
    // comparing the drawing of two builds run by run or for a profile (no
    // entries, no window runs).
    const bool framesOnly = argc > 1 && std::strcmp(argv[1], "--frames") == 0;
    int rounds = kRounds;
    if (framesOnly) {
        int skip = 1;
        if (argc > 2 && std::atoi(argv[2]) > 0) {
            rounds = std::atoi(argv[2]);
            skip = 2;
        }
        argv[skip] = argv[0];
        argc -= skip;
        argv += skip;
    }

    int status = 0;
    {
        sBench bench;
        try {
            bench.open();
        } catch (const String& _text) {
            std::fprintf(stderr, "%s\n", _text.c_str());
            return 1;
        }
        g_bench = &bench;
        qvbench::registerRounds(
            "level", {{"entered", [](benchmark::State& s) { guarded(s, [&] { g_bench->frames(s, "entered"); }); }}},
            rounds, benchmark::kMicrosecond);
        qvbench::registerRounds(
            "level", {{"busy32", [](benchmark::State& s) { guarded(s, [&] { g_bench->frames(s, "busy32"); }); }}},
            rounds, benchmark::kMicrosecond);
        qvbench::registerRounds(
            "level",
            {{"busy44", [](benchmark::State& s) { guarded(s, [&] { g_bench->frames(s, "busy44"); }); }},
             {"raw sprites", [](benchmark::State& s) { guarded(s, [&] { g_bench->sprites(s); }); }}},
            rounds, benchmark::kMicrosecond);
        if (!qvbench::runAll(argc, argv)) status = 1;
        try {
            if (!framesOnly) bench.entries();
        } catch (const String& _text) {
            std::fprintf(stderr, "%s\n", _text.c_str());
            status = 1;
        }
        // The kernel's peak counts in whole kilobytes and lags the page count.
        const double peak = std::max(bench.peakBusy, bench.residentBusy);
        const double residentBusy = bench.residentBusy;
        g_bench = nullptr;
        bench.atlas.reset();
        bench.game.stop();

        using qvbench::printFigure;
        using qvbench::printRatio;
        std::printf("\nThe level \"Harbour\" on the null device, median [min .. max] of the rounds' median frames:\n");
        for (const char* phase : {"entered", "busy32", "busy44"}) {
            const std::string p = phase;
            printFigure(
                p + ": cLogic::process per frame", 1e3, "ms",
                p == "busy44"
                    ? goal("at most 1 ms, update and drawing", verdict(p + ": cLogic::process per frame", 1e-3)).c_str()
                    : nullptr);
            printFigure(p + ": drawing per frame", 1e3, "ms");
            printFigure(p + ": frames drawn per frame", 1, "");
            printFigure(
                p + ": draw calls per frame", 1, "",
                p == "busy44" ? goal("at most 30", verdict(p + ": draw calls per frame", 30)).c_str() : nullptr);
            printFigure(p + ": sprites per frame", 1, "");
            printFigure(p + ": drawing per sprite", 1e9, "ns");
        }
        std::printf(
            "  (busy: %zu houses standing, %zu bought by the bench, %zu plots left; %zu tufts; %zu animals added)\n",
            bench.houses, bench.housesBuilt, bench.plots, bench.tufts, bench.animals);
        printFigure("raw sprites: drawing per sprite", 1e9, "ns");
        printRatio("busy32: cLogic::process per frame", "entered: cLogic::process per frame",
                   "(the busy level of forty goods against the level as entered)");
        printRatio("busy44: cLogic::process per frame", "entered: cLogic::process per frame");
        printRatio("busy44: drawing per sprite", "raw sprites: drawing per sprite",
                   goal("at most 2", ratioVerdict("busy44: drawing per sprite", "raw sprites: drawing per sprite", 2))
                       .c_str());

        if (framesOnly) return status;
        std::printf("\nLevel entries (%d in a row, wall time) and memory:\n", kEntries);
        std::printf(
            "(the loading work and the frames up to the level's first; the loading bar travels its whole length in\n"
            " 10 s of game time, which the bench's manual clock runs as fast as the frames go: a player watches it)\n");
        printFigure("level entry: the first of the process", 1, "s");
        printFigure(
            "level entry: the map's click to the first drawn frame", 1, "s",
            goal("at most 0.5 s", verdict("level entry: the map's click to the first drawn frame", 0.5)).c_str());
        std::printf("  %-58s %11.4g MiB   (the goal is the OpenGL device's, below)\n",
                    "peak resident memory in the busy level, null device", peak);
        std::printf("  %-58s %11.4g MiB\n", "resident memory in the busy level", residentBusy);
        printFigure("resident memory after the first entry", 1, "MiB");
        printFigure("resident memory after later entries", 1, "MiB");
        printFigure("resident memory after the twentieth entry", 1, "MiB");
        printRatio("resident memory after the twentieth entry", "resident memory after the first entry",
                   goal("at most 1.05", ratioVerdict("resident memory after the twentieth entry",
                                                     "resident memory after the first entry", 1.05))
                       .c_str());
        std::printf("  %-58s %11.4g MiB\n", "peak resident memory of the whole run", peakMiB());
    }
    if (framesOnly) return status;
    if (spawnChild("--warm-up") != 0) {
        std::fprintf(stderr, "the warm-up run failed\n");
        status = 1;
    }
    if (spawnChild("--window") != 0) {
        std::fprintf(stderr, "the window run failed\n");
        status = 1;
    }
    if (spawnChild("--entries") != 0) {
        std::fprintf(stderr, "the entry run failed\n");
        status = 1;
    }
    return status;
}
