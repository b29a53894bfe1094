// The verdicts the benchmarks print beside their goals, which `make bench`
// passes or fails on: a median at or under its limit is met; for a goal of
// "at most 1" against an equal contender, a median just over the limit that
// its 95 % interval still holds is a tie, and an interval wholly over the
// limit is a miss.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Verdicts.h"

namespace {

// 101 paired rounds around a centre, spread evenly over +-_width.
std::vector<double> rounds(double _centre, double _width) {
    std::vector<double> values;
    values.reserve(101);
    for (int i = 0; i < 101; ++i) values.push_back(_centre + _width * (double(i - 50) / 50.0));
    return values;
}

TEST(BenchVerdicts, AGoalAgainstAnEqualContenderIsMetTiedOrMissed) {
    struct sCase {
        const char* what;
        std::vector<double> values;
        std::string verdict;
    };
    const sCase cases[] = {
        {"median under the limit", rounds(0.99, 0.2), "met"},
        {"median on the limit", rounds(1.0, 0.2), "met"},
        {"median just over, wide rounds", rounds(1.01, 0.2), "a tie"},
        {"median just over, tight rounds", rounds(1.01, 0.01), "NOT met"},
        {"clearly over, wide rounds", rounds(1.2, 0.2), "NOT met"},
        {"no rounds", {}, "no figure"},
    };
    for (const sCase& c : cases) EXPECT_EQ(qvbench::verdictOrTie(c.values, 1), c.verdict) << c.what;
}

TEST(BenchVerdicts, TheMediansIntervalHoldsTheMiddleRanks) {
    // 101 values 0..100: the 41st and the 61st bound the median (about 95 %).
    std::vector<double> values;
    values.reserve(101);
    for (int i = 100; i >= 0; --i) values.push_back(i);
    const auto interval = qvbench::medianInterval(values);
    EXPECT_EQ(interval.first, 40);
    EXPECT_EQ(interval.second, 60);
    // Too few values to bound anything: the whole range.
    EXPECT_EQ(qvbench::medianInterval({3, 1, 2}), std::make_pair(1.0, 3.0));
    // A plain goal has no tie: over is over.
    EXPECT_STREQ(qvbench::verdict(rounds(1.01, 0.2), 1), "NOT met");
}

}  // namespace
