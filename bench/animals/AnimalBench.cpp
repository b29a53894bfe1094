// The production animals' own step on the demo level "Forge" (the second
// of the catalogue, where animals get hungry), in one process:
//   hungry     50 boars whose life is kept below the hungry line, over a
//              grass grid with a tuft on every tile: each step walks or eats
//              and asks the level for the nearest tuft twice (through the
//              level's grass cells);
//   wandering  50 boars with full life walking over the same field.
// Both fields live at once and take turns round by round; a round times
// 200 steps of its 50 animals (the level's own frame does not run) and
// reports the CPU time of one field step. The production timers are held
// at 0, so no goods are made; grazing stays part of the wandering.
//
// Then the sweep: the level's whole frame on the null device (update and
// drawing, cLogic::process through the driver, the device keeping counts
// only) with 50, 100, 200 and 400 more boars added, half of them hungry,
// against the frame without them. A run is the median of 40 frames; a size's
// cost in a round is the median difference of four pairs of runs without
// and with its boars, taken side by side; seven rounds take the sizes in
// turn, up and down by turns (each adds to and takes from one set of boars).
// The cost of the added animals should grow no faster than their number:
// each doubling at most x2.2, round by round.
//
// The level may take any boar at any frame (an enemy catches it, hunger ends
// it) and frees it at the frame's end: the bench holds its boars by handle
// and puts a fresh boar in the place of one gone or on its way out, outside
// the timed part, so every run has its full number.
//
// --hold N [frames] runs only the level with N of the sweep's boars, for a
// profile of one size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "../common/Rounds.h"
#include "Game/level/Game.h"
#include "Game/scenery/Grass.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/animals/ProductionPet.h"
#include "Ui/Scavenger.h"
#include "Ui/ViewHandle.h"
#include "platform/graphics/NullDevice.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace {

constexpr int kAnimals = 50;
constexpr int kSteps = 200;

// Boars the level owns, held by handle.
struct sHerd {
    std::vector<tViewHandle<cProductionPet>> pets;
    size_t replaced = 0;

    size_t size() const { return pets.size(); }

    static cProductionPet* make(cLevel* _level) {
        auto* pet = static_cast<cProductionPet*>(_level->createPet(PET_BOAR));
        if (!pet) throw String("the level made no boar");
        pet->setPosition(_level->getMovingZone().getRandPos());
        pet->setOnGround();
        return pet;
    }
    void add(cLevel* _level) { pets.emplace_back(make(_level)); }

    // The i-th boar: a fresh one in place of one the level freed, is ending
    // (starved) or has been handed to the deletion at the frame's end (an
    // enemy took it). `_fresh` tells whether it was put in just now.
    cProductionPet* live(cLevel* _level, size_t _i, bool* _fresh = nullptr) {
        cProductionPet* pet = pets[_i].get();
        const bool gone = !pet || pet->isDead() || cScavenger::isQueued(pet);
        if (gone) {
            pet = make(_level);
            pets[_i] = pet;
            ++replaced;
        }
        if (_fresh) *_fresh = gone;
        return pet;
    }
};

// On the field and processed, or hidden off it and left alone.
void place(cProductionPet* _pet, bool _onField) {
    if (_onField) {
        _pet->show();
        _pet->enable();
    } else {
        _pet->hide();
        _pet->disable();
    }
}

struct sField {
    qvtest::GameDriver game;
    cLevel* level = nullptr;
    sHerd hungry, wandering;
    size_t tufts = 0;

    bool open() {
        game.start();
        // Only the device's counters: a log of every call would grow through
        // the whole run and its reallocations land in timed frames.
        game.device()->setRecording(false);
        if (!game.nameFirstPlayer(u"Bench")) return false;
        cLevels::getInstance()->loadXML();
        cGame* screen = game.enterLevel(1);
        if (!screen) return false;
        if (!game.until([&] { return screen->isIdle(); }, 30, "the level screen")) return false;
        if (!game.confirmStartPanel()) return false;
        level = screen->getLevel();
        // A tuft on every tile of the grid, too big to be eaten up.
        for (Int r = 0; r < level->getGrassRows(); ++r)
            for (Int c = 0; c < level->getGrassColumns(); ++c)
                if (cGrass* grass = level->growGrassOrFishFeeding(level->getGrassTilePos({c, r}))) {
                    grass->setValue(1e9f);
                    ++tufts;
                }
        for (int i = 0; i < 2 * kAnimals; ++i) (i < kAnimals ? hungry : wandering).add(level);
        return true;
    }

    // The thread's CPU time in seconds.
    static double cpu() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    // The driver does not step the game meanwhile: only these steps move
    // the animals, and no boar is freed while they run.
    double step(sHerd& _herd, bool _hungry) {
        std::vector<cProductionPet*> pets;
        for (size_t i = 0; i < _herd.size(); ++i) pets.push_back(_herd.live(level, i));
        const double start = cpu();
        for (int s = 0; s < kSteps; ++s)
            for (cProductionPet* pet : pets) {
                // Neither field drops goods: the step itself is measured.
                pet->setLife(_hungry ? 1.0f : pet->getHungryValue());
                pet->setProductionTimer(0);
                pet->process();
            }
        return (cpu() - start) / kSteps;
    }
};

sField* g_field = nullptr;

// ------------------------------------------------------------ the sweep

constexpr int kSweep[] = {50, 100, 200, 400};
constexpr int kSweepFrames = 40;
constexpr int kSweepPairs = 4;
constexpr int kSweepRounds = 7;

std::string sweepFigure(int _added) { return "frame with " + std::to_string(_added) + " added animals"; }
std::string addedFigure(int _added) { return "cost of " + std::to_string(_added) + " added animals"; }

// The thread CPU time of one of the level's frames, the median of
// kSweepFrames, with the first `_count` boars of `_pets` on the field
// (the others hidden away off it and not processed).
double sweepFrame(sField& _field, sHerd& _pets, int _count) {
    for (size_t i = 0; i < _pets.size(); ++i) place(_pets.live(_field.level, i), int(i) < _count);
    _field.game.step(5);
    std::vector<double> frames;
    for (int f = 0; f < kSweepFrames; ++f) {
        // The frame before may have taken boars: the ones on the field are
        // looked up again, and a boar put in now joins them.
        for (int i = 0; i < _count; ++i) {
            bool fresh = false;
            cProductionPet* pet = _pets.live(_field.level, size_t(i), &fresh);
            if (fresh) place(pet, true);
            pet->setLife(i % 2 ? pet->getHungryValue() : 1.0f);
            pet->setProductionTimer(0);
        }
        const double start = sField::cpu();
        _field.game.step();
        frames.push_back(sField::cpu() - start);
    }
    return qvbench::spread(frames).median;
}

// The sweep's boars, hidden until a frame takes them.
bool makeSweepPets(sField& _field, int _count, sHerd& _pets) {
    for (int i = 0; i < _count; ++i) _pets.add(_field.level);
    return true;
}

bool sweep(sField& _field, size_t& _replaced) {
    sHerd pets;
    if (!makeSweepPets(_field, kSweep[3], pets)) return false;
    for (int r = 0; r < kSweepRounds; ++r) {
        // Sizes up in one round, down in the next: a load that grows or
        // fades over the run touches every size alike.
        std::vector<int> sizes(std::begin(kSweep), std::end(kSweep));
        if (r % 2) std::reverse(sizes.begin(), sizes.end());
        std::vector<double> nones;
        for (int n : sizes) {
            // Pairs of runs without and with the animals, each pair in
            // turned order; the cost is the median of the pairs' differences.
            std::vector<double> withs, added;
            for (int p = 0; p < kSweepPairs; ++p) {
                double none = 0, with = 0;
                if (p % 2) {
                    with = sweepFrame(_field, pets, n);
                    none = sweepFrame(_field, pets, 0);
                } else {
                    none = sweepFrame(_field, pets, 0);
                    with = sweepFrame(_field, pets, n);
                }
                nones.push_back(none);
                withs.push_back(with);
                added.push_back(with - none);
            }
            qvbench::add(sweepFigure(n), qvbench::spread(withs).median);
            qvbench::add(addedFigure(n), std::max(qvbench::spread(added).median, 1e-9));
        }
        qvbench::add(sweepFigure(0), qvbench::spread(nones).median);
    }
    sweepFrame(_field, pets, 0);
    _replaced = pets.replaced;
    return true;
}

// --hold N [frames]: only the level's frames with N of the sweep's boars
// added, for a profile of one size (no rounds, no other sizes).
int hold(sField& _field, int _count, int _frames) {
    sHerd pets;
    if (!makeSweepPets(_field, std::max(_count, kSweep[3]), pets)) return 1;
    std::vector<double> runs;
    for (int r = 0; r * kSweepFrames < _frames; ++r) runs.push_back(sweepFrame(_field, pets, _count));
    std::printf("frame with %d added animals: %.4g ms, the median of %zu runs of %d frames (%zu boars replaced)\n",
                _count, qvbench::spread(runs).median * 1e3, runs.size(), kSweepFrames, pets.replaced);
    return 0;
}

void run(benchmark::State& _state, bool _hungry) {
    for (auto _ : _state) {
        try {
            const double seconds = g_field->step(_hungry ? g_field->hungry : g_field->wandering, _hungry);
            _state.SetIterationTime(seconds);
            qvbench::add(_hungry ? "hungry" : "wandering", seconds);
        } catch (const String& _text) {
            _state.SkipWithError(_text.c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QV_DATA_DIR")) setenv("QV_DATA_DIR", QV_BENCH_DATA_DIR, 1);
    sField field;
    try {
        if (!field.open()) {
            std::fprintf(stderr, "the demo level did not open\n");
            return 1;
        }
        if (argc > 2 && std::strcmp(argv[1], "--hold") == 0)
            return hold(field, std::max(std::atoi(argv[2]), 0), argc > 3 ? std::max(std::atoi(argv[3]), 1) : 2000);
    } catch (const String& _text) {
        std::fprintf(stderr, "%s\n", _text.c_str());
        return 1;
    }
    g_field = &field;
    qvbench::registerRounds("field",
                            {{"hungry", [](benchmark::State& s) { run(s, true); }},
                             {"wandering", [](benchmark::State& s) { run(s, false); }}},
                            7, benchmark::kMicrosecond);
    const bool ok = qvbench::runAll(argc, argv);
    std::printf("\n%d animals, %zu tufts; CPU of one field step:\n", kAnimals, field.tufts);
    qvbench::printFigure("hungry", 1e6, "us");
    qvbench::printFigure("wandering", 1e6, "us");
    qvbench::printRatio("hungry", "wandering");

    bool swept = false;
    size_t replaced = 0;
    try {
        swept = sweep(field, replaced);
    } catch (const String& _text) {
        std::fprintf(stderr, "sweep: %s\n", _text.c_str());
    }
    if (!swept) std::fprintf(stderr, "the sweep's animals could not be made\n");
    std::printf("\nThe level's frame (null device) with animals added, median [min .. max] of %d rounds:\n",
                kSweepRounds);
    std::printf("  (boars the level took, put back by fresh ones: %zu in the fields, %zu in the sweep)\n",
                field.hungry.replaced + field.wandering.replaced, replaced);
    qvbench::printFigure(sweepFigure(0), 1e3, "ms");
    for (int n : kSweep) qvbench::printFigure(sweepFigure(n), 1e3, "ms");
    for (int n : kSweep) qvbench::printFigure(addedFigure(n), 1e3, "ms");
    bool linear = swept;
    for (int i = 1; i < 4; ++i) {
        const auto ratios = qvbench::cFigures::get().ratios(addedFigure(kSweep[i]), addedFigure(kSweep[i - 1]));
        const bool met = !ratios.empty() && qvbench::spread(ratios).median <= 2.2;
        linear = linear && met;
        const std::string goal = std::string("(goal: at most 2.2 a doubling) ") + (met ? "met" : "NOT met");
        qvbench::printRatio(addedFigure(kSweep[i]), addedFigure(kSweep[i - 1]), goal.c_str());
    }
    std::printf("  %-58s %s\n", "update cost linear in animals, 50 to 400", linear ? "met" : "NOT met");
    g_field = nullptr;
    return ok && swept ? 0 : 1;
}
