#pragma once
// Timing and the summaries of timed runs that the benchmarks print.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The upper middle of an even count, 0 for no runs.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The nearest-rank value at q in [0, 1], 0 for no runs.
inline double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

}  // namespace benchsupport
