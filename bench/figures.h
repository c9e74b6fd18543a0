#pragma once
// The one-line figures of scripts/bench.sh: minimum and median of both sides and the ratios of
// the medians and of the minimums, with the goal. bench/ui_bench.py prints the same format.

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quelmor::bench {

inline double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline double minimumOf(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline void printFigure(const char* name, const char* unit, const std::vector<double>& ours,
                        const std::vector<double>& baseline, double goal) {
  const double medianRatio = medianOf(ours) / medianOf(baseline);
  const double minimumRatio = minimumOf(ours) / minimumOf(baseline);
  std::printf(
      "%-28s quelmor min %8.2f median %8.2f %s | baseline min %8.2f median %8.2f %s | "
      "ratio median %.2fx (min %.2fx), goal <= %.1fx: %s\n",
      name, minimumOf(ours), medianOf(ours), unit, minimumOf(baseline), medianOf(baseline), unit,
      medianRatio, minimumRatio, goal, medianRatio <= goal ? "met" : "MISSED");
  std::fflush(stdout);
}

}  // namespace quelmor::bench
