// What the importers' benchmarks share: the stand-in host with a window,
// Coin's parse and the traversal of a scene text timed apart, and the
// per-triangle counter.
#pragma once

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_fresh.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "sgbridge/names_beside.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/so_to_j3d_action.h"

namespace benchimport {

// Binds the stand-in host and opens its window, once.
inline void setUpHost() {
  static const bool done = [] {
    kyrelhost::bind();
    kyrelhost::bindTools();
    kyrelhost::openWindow();
    return true;
  }();
  (void)done;
}

// Parses the scene text with Coin and traverses it into kernel objects;
// adds the seconds of each stage.
inline void parseAndTraverse(const char* scene, double* parse, double* traverse) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  SoInput input;
  input.setBuffer(scene, std::strlen(scene));
  SoSeparator* root = SoDB::readAll(&input);
  const auto t1 = Clock::now();
  if (root) {
    root->ref();
    if (SoToJ3DAction::checkGraph(root)) {
      SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
      action.setNamesBeside(wrNamesBeside());
      action.apply(root);
    }
    root->unref();
  }
  *parse += std::chrono::duration<double>(t1 - t0).count();
  *traverse += std::chrono::duration<double>(Clock::now() - t1).count();
}

// The whole road stage by stage, translate() giving the scene text of the
// file (its importer's translateFile): the share of the scene text, Coin's
// parse and the traversal in the counters; the scene is emptied after each
// iteration.  Returns the seconds of the whole road over all iterations.
template <class Translate>
double stagedRun(benchmark::State& state, const Translate& translate) {
  setUpHost();
  sgbridgeInitCoin();
  using Clock = std::chrono::steady_clock;
  double text = 0, parse = 0, traverse = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const char* scene = translate();
    const auto t1 = Clock::now();
    if (scene) parseAndTraverse(scene, &parse, &traverse);
    text += std::chrono::duration<double>(t1 - t0).count();
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
  const double total = text + parse + traverse;
  state.counters["scene_text_share"] = total > 0 ? text / total : 0;
  state.counters["coin_parse_share"] = total > 0 ? parse / total : 0;
  state.counters["traversal_share"] = total > 0 ? traverse / total : 0;
  return total;
}

inline double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The process's CPU seconds of one import (import() answers whether it
// read the file), the scene emptied after it; negative when it failed.
template <class Import>
double importCpuSeconds(const Import& import) {
  const double t0 = cpuSeconds();
  const bool read = import();
  const double t1 = cpuSeconds();
  Libere_scene();
  return read ? t1 - t0 : -1;
}

// One file imported five times in one process, forked from the
// benchmark's so that every repetition starts alike, in CPU time: the
// counters first_s, fifth_s and fifth_over_first.  A process that keeps
// something of each import slows down here.
template <class Import>
void repeatedImports(benchmark::State& state, const Import& import) {
  constexpr int kImports = 5;
  setUpHost();
  double first = 0, fifth = 0;
  for (auto _ : state) {
    const std::vector<double> s = benchfresh::inChild([&] {
      std::vector<double> seconds;
      for (int k = 0; k < kImports; ++k) seconds.push_back(importCpuSeconds(import));
      return seconds;
    });
    if (s.size() != size_t(kImports) || *std::min_element(s.begin(), s.end()) < 0) {
      state.SkipWithError("the imports did not all go through");
      return;
    }
    first += s.front();
    fifth += s.back();
  }
  const double n = double(state.iterations());
  state.counters["first_s"] = first / n;
  state.counters["fifth_s"] = fifth / n;
  state.counters["fifth_over_first"] = first > 0 ? fifth / first : 0;
}

// The time per triangle of an iteration over that many triangles.
inline void perTriangle(benchmark::State& state, int triangles) {
  state.counters["ns_per_triangle"] =
      benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace benchimport
