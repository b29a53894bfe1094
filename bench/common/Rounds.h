#pragma once
// Contenders measured side by side: every benchmark program registers its
// contenders as rounds with Google Benchmark, round r running each contender
// once in turn (a, b, a, b, ...), so a load that comes and goes touches all
// of them alike. Each run adds its figures; the summary prints, for every
// figure and every ratio (taken between the figures of the same round), the
// median with the minimum and maximum over the rounds. A run that fails makes
// the program's exit status non-zero.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Verdicts.h"

namespace qvbench {

constexpr int kMinRounds = 5;

// The figures of every round, by name, in round order.
class cFigures {
public:
    static cFigures& get() {
        static cFigures f;
        return f;
    }
    void add(const std::string& figure, double value) { m_values[figure].push_back(value); }
    const std::vector<double>& values(const std::string& figure) const {
        static const std::vector<double> none;
        const auto it = m_values.find(figure);
        return it == m_values.end() ? none : it->second;
    }
    // Round-by-round ratios a / b (rounds where either is missing or b is 0 are left out).
    std::vector<double> ratios(const std::string& a, const std::string& b) const {
        const auto& x = values(a);
        const auto& y = values(b);
        std::vector<double> out;
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            if (y[i] != 0) out.push_back(x[i] / y[i]);
        return out;
    }

private:
    std::map<std::string, std::vector<double>> m_values;
};

inline void add(const std::string& figure, double value) { cFigures::get().add(figure, value); }

// One line: name, median and [min .. max] with a unit scale.
inline void printLine(const std::string& name, const std::vector<double>& values, double scale, const char* unit,
                      const char* goal = nullptr) {
    const sSpread s = spread(values);
    std::printf("  %-58s %11.4g %-5s [%.4g .. %.4g] n=%zu%s%s\n", name.c_str(), s.median * scale, unit, s.min * scale,
                s.max * scale, s.count, goal ? "  " : "", goal ? goal : "");
}
inline void printFigure(const std::string& name, double scale, const char* unit, const char* goal = nullptr) {
    printLine(name, cFigures::get().values(name), scale, unit, goal);
}
inline void printRatio(const std::string& a, const std::string& b, const char* goal = nullptr) {
    printLine(a + " / " + b, cFigures::get().ratios(a, b), 1, "x", goal);
}

// "(goal: text) met" for a printed line.
inline std::string goal(const std::string& text, const char* verdictText) {
    return "(goal: " + text + ") " + verdictText;
}
// A figure and a ratio printed with their goal and whether it is met.
inline void printFigureGoal(const std::string& name, double scale, const char* unit, const std::string& text,
                            double limit, bool atMost = true) {
    const auto& values = cFigures::get().values(name);
    printLine(name, values, scale, unit, goal(text, verdict(values, limit / scale, atMost)).c_str());
}
inline void printRatioGoal(const std::string& a, const std::string& b, const std::string& text, double limit,
                           bool atMost = true) {
    const auto values = cFigures::get().ratios(a, b);
    printLine(a + " / " + b, values, 1, "x", goal(text, verdict(values, limit, atMost)).c_str());
}

// Values (ratios) against a goal of "at most 1" set by an equal contender,
// with the median's 95 % interval printed beside it.
inline void printGoalOrTie(const std::string& name, const std::vector<double>& values, const std::string& text,
                           double limit) {
    const auto interval = medianInterval(values);
    char where[96];
    std::snprintf(where, sizeof where, "; the median's 95%% interval [%.4g .. %.4g])", interval.first, interval.second);
    printLine(name, values, 1, "x", ("(goal: " + text + where + " " + verdictOrTie(values, limit)).c_str());
}

using tContender = std::function<void(benchmark::State&)>;

// Registers `rounds` rounds of the contenders, interleaved. Each run is one
// Google Benchmark run of one iteration that times itself (manual time).
inline void registerRounds(const std::string& family, const std::vector<std::pair<std::string, tContender>>& contenders,
                           int rounds, benchmark::TimeUnit unit = benchmark::kMillisecond) {
    rounds = std::max(rounds, kMinRounds);
    for (int r = 0; r < rounds; ++r)
        for (const auto& [name, fn] : contenders)
            benchmark::RegisterBenchmark((family + "/" + name + "/round:" + std::to_string(r)).c_str(),
                                         [fn = fn](benchmark::State& s) { fn(s); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(unit);
}

// Console output that remembers whether any run failed.
class cReporter : public benchmark::ConsoleReporter {
public:
    bool failed = false;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.error_occurred) failed = true;
        ConsoleReporter::ReportRuns(runs);
    }
};

// Runs what was registered; false when a run failed.
inline bool runAll(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    cReporter reporter;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0) std::fprintf(stderr, "no benchmark ran\n");
    return ran > 0 && !reporter.failed;
}

}  // namespace qvbench
