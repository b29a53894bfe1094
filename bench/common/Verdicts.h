#pragma once
// The verdicts the benchmarks print beside their goals, and which `make
// bench` (scripts/bench-goals.sh) passes or fails on: the median of a
// figure's rounds against its limit. Kept apart from the rounds themselves,
// so that the verdicts can be tested without the benchmark library.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace qvbench {

struct sSpread {
    double median = 0, min = 0, max = 0;
    std::size_t count = 0;
};

inline sSpread spread(std::vector<double> values) {
    sSpread s;
    s.count = values.size();
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

// Whether the median of the values keeps to a goal: at most (or at least)
// the limit. "no figure" when there are none.
inline const char* verdict(const std::vector<double>& values, double limit, bool atMost = true) {
    if (values.empty()) return "no figure";
    const double median = spread(values).median;
    return (atMost ? median <= limit : median >= limit) ? "met" : "NOT met";
}
// The ranks (0-based, into the sorted values) that bound the median with
// about 95 % confidence whatever the distribution: the number of values
// below the true median is binomial(n, 1/2), so the median lies between the
// values of ranks n/2 -+ 0.98 sqrt(n). Too few values bound nothing: the
// whole range is returned.
inline std::pair<double, double> medianInterval(std::vector<double> values) {
    if (values.empty()) return {0, 0};
    std::sort(values.begin(), values.end());
    const double n = double(values.size());
    const double half = 0.98 * std::sqrt(n);
    const double low = std::floor(n / 2 - half), high = std::ceil(n / 2 + half) - 1;
    const std::size_t last = values.size() - 1;
    const std::size_t lo = low < 0 ? 0 : std::min(last, std::size_t(low));
    const std::size_t hi = high < 0 ? 0 : std::min(last, std::size_t(high));
    return {values[lo], values[hi]};
}
// For a goal of "at most 1" against a contender that does the same work:
// the median ratio of two equal frames falls either side of 1 by chance, so
// a median just above it that the median's 95 % interval still holds is
// "a tie" (not shown to be over), and only an interval wholly above the
// limit is "NOT met".
inline const char* verdictOrTie(const std::vector<double>& values, double limit) {
    if (values.empty()) return "no figure";
    if (spread(values).median <= limit) return "met";
    return medianInterval(values).first <= limit ? "a tie" : "NOT met";
}

}  // namespace qvbench
