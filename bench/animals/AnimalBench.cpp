// The production animals' own step on the demo level "Forge" (the second
// of the catalogue, where animals get hungry), in one process:
//   hungry     50 boars whose life is kept below the hungry line, over a
//              grass grid with a tuft on every tile: each step walks or eats
//              and asks the level for the nearest tuft twice (every tuft
//              scanned, nothing cached);
//   wandering  50 boars with full life walking over the same field.
// Both fields live at once and take turns round by round; a round times
// 200 steps of its 50 animals (the level's own frame does not run) and
// reports the CPU time of one field step. The production timers are held
// at 0, so no goods are made; grazing stays part of the wandering.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/Rounds.h"
#include "Game/Game.h"
#include "Game/Grass.h"
#include "Game/Level.h"
#include "Game/Levels.h"
#include "Game/ProductionPet.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace {

constexpr int kAnimals = 50;
constexpr int kSteps = 200;

struct sField {
    qvtest::GameDriver game;
    cLevel* level = nullptr;
    std::vector<cProductionPet*> hungry, wandering;
    size_t tufts = 0;

    bool open() {
        game.start();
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
        for (int i = 0; i < 2 * kAnimals; ++i) {
            auto* pet = static_cast<cProductionPet*>(level->createPet(PET_BOAR));
            pet->setPosition(level->getMovingZone().getRandPos());
            pet->setOnGround();
            (i < kAnimals ? hungry : wandering).push_back(pet);
        }
        return true;
    }

    // The thread's CPU time in seconds.
    static double cpu() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    // The driver does not step the game meanwhile: only these steps move
    // the animals.
    static double step(const std::vector<cProductionPet*>& _pets, bool _hungry) {
        const double start = cpu();
        for (int s = 0; s < kSteps; ++s)
            for (cProductionPet* pet : _pets) {
                // Neither field drops goods: the step itself is measured.
                pet->setLife(_hungry ? 1.0f : pet->getHungryValue());
                pet->setProductionTimer(0);
                pet->process();
            }
        return (cpu() - start) / kSteps;
    }
};

sField* g_field = nullptr;

void run(benchmark::State& _state, bool _hungry) {
    for (auto _ : _state) {
        try {
            const double seconds = sField::step(_hungry ? g_field->hungry : g_field->wandering, _hungry);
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
    g_field = nullptr;
    return ok ? 0 : 1;
}
