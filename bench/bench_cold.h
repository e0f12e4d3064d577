// Cold and warm figures of one benchmark.  Google Benchmark calls a
// benchmark function several times (an estimate, then the measured run),
// so its timed loop runs on a heap and pages that earlier calls warmed.
// The first call in the process also runs the work once before its loop,
// timed here, and every call reports that time as the counter cold_ms: the
// table then shows the warm time per iteration and the cold first run side
// by side.  Only the first benchmark of a process meets truly fresh memory;
// run one alone (--benchmark_filter) for its fresh-process cold figure.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace benchcold {

// Runs once() untimed by the loop the first time key is seen in this
// process, and sets state's cold_ms counter to how long that run took.
// once() does one whole iteration, releasing what it made.
// As firstRun, where timedOnce() times its own part of the run (set-up
// left out) and returns it in seconds.
template <class TimedOnce>
void firstRunTimed(benchmark::State& state, const std::string& key, TimedOnce&& timedOnce) {
  static std::map<std::string, double> seconds;
  auto [entry, fresh] = seconds.try_emplace(key, 0.0);
  if (fresh) entry->second = timedOnce();
  state.counters["cold_ms"] = 1e3 * entry->second;
}

template <class Once>
void firstRun(benchmark::State& state, const std::string& key, Once&& once) {
  firstRunTimed(state, key, [&] {
    const auto start = std::chrono::steady_clock::now();
    once();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
}

}  // namespace benchcold
