// What the importers' benchmarks share: the stand-in host with a window,
// Coin's parse and the traversal of a scene text timed apart, and the
// per-triangle counter.
#pragma once

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

#include <chrono>
#include <cstring>

#include <benchmark/benchmark.h>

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

// The time per triangle of an iteration over that many triangles.
inline void perTriangle(benchmark::State& state, int triangles) {
  state.counters["ns_per_triangle"] =
      benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace benchimport
