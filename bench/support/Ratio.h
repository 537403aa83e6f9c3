// A figure held to a ratio against another figure of the same run: both are
// measured side by side (interleaved, so a change of load on the machine
// hits both alike), and the benchmark prints the two medians, the ratio, the
// bound it is held to and whether it meets it, as counters and as one line.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace ol::bench {

using SteadyClock = std::chrono::steady_clock;

inline double msSince(SteadyClock::time_point from) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - from).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Which way the bound goes: the ratio must stay at most, or reach at least, it.
enum class Bound { AtMost, AtLeast };

// Prints "<what>: <ratio> (held to <= bound): met" and sets the counters
// ratio, bound and met (1 or 0) on the state, under `prefix` when given.
inline bool holdRatio(benchmark::State& state, const std::string& what, double ratio, Bound bound, double limit,
                      const std::string& prefix = {}) {
  const bool met = bound == Bound::AtMost ? ratio <= limit : ratio >= limit;
  state.counters[prefix + "ratio"] = ratio;
  state.counters[prefix + "bound"] = limit;
  state.counters[prefix + "met"] = met ? 1 : 0;
  std::printf("  %s: %.2f (held to %s %.2f): %s\n", what.c_str(), ratio, bound == Bound::AtMost ? "<=" : ">=", limit,
              met ? "met" : "MISSED");
  std::fflush(stdout);
  return met;
}

} // namespace ol::bench
