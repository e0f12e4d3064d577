// Wall-clock time of one pass, for benchmarks that time two sides in the
// same iteration and report the time by hand (UseManualTime).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace benchtiming {

// The median of a run's repetition times; 0 for none.
inline double median(std::vector<double> times) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  const size_t h = times.size() / 2;
  return times.size() % 2 ? times[h] : (times[h - 1] + times[h]) / 2;
}

template <class Pass>
double seconds(Pass&& pass) {
  const auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times our pass and the peer's in every iteration (the reported time is
// their sum) and sets, over the whole run, the counters
// ours_<unit>_per_s, <peer>_<unit>_per_s and ours_over_<peer> (our time
// over the peer's, below 1 when ours is faster), `items` being the units
// one pass handles.
template <class Ours, class Theirs>
void timePair(benchmark::State& state, double items, const std::string& unit, const std::string& peer, Ours&& ours,
              Theirs&& theirs) {
  double oursTotal = 0, theirsTotal = 0;
  for (auto _ : state) {
    const double a = seconds(ours);
    const double b = seconds(theirs);
    oursTotal += a;
    theirsTotal += b;
    state.SetIterationTime(a + b);
  }
  const double total = double(state.iterations()) * items;
  state.counters["ours_" + unit + "_per_s"] = total / oursTotal;
  state.counters[peer + "_" + unit + "_per_s"] = total / theirsTotal;
  state.counters["ours_over_" + peer] = oursTotal / theirsTotal;
}

}  // namespace benchtiming
