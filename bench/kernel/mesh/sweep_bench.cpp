// Sweep of a 64-point ring round a closed, gently wavy 10,000-point path
// with the closing band re-aligned: the turned copies laid along the path,
// the skin closed back to the first section and the re-link of its closing
// band.  Items are the facets of the result.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "geokern/meshedit.h"
#include "geokern/object.h"
#include "geokern/sweep.h"

namespace {

constexpr int kProfilePoints = 64;
constexpr int kPathPoints = 10000;
constexpr double kPathRadius = 50;
constexpr double kPi = 3.141592653589793;

// A unit ring across the path's start (50, 0, 0), where the path runs
// along z.
GEN3D* ring() {
  std::vector<POINT3D> p;
  for (int i = 0; i < kProfilePoints; ++i) {
    const double a = 2 * kPi * i / kProfilePoints;
    p.push_back(POINT3D{float(kPathRadius + std::cos(a)), float(std::sin(a)), 0});
  }
  return Cree_forme_courbe(p.data(), kProfilePoints, 2);
}

// A loop round the y axis that rises and falls eight times.
GEN3D* loop() {
  std::vector<POINT3D> p;
  for (int i = 0; i < kPathPoints; ++i) {
    const double a = 2 * kPi * i / kPathPoints;
    p.push_back(POINT3D{float(kPathRadius * std::cos(a)), float(2 * std::sin(8 * a)),
                        float(kPathRadius * std::sin(a))});
  }
  return Cree_forme_courbe(p.data(), kPathPoints, 2);
}

void BM_SweepRoundClosedPath(benchmark::State& state) {
  GEN3D* profile = ring();
  GEN3D* path = loop();
  int64_t facets = 0;
  for (auto _ : state) {
    GEN3D* shape = Sweep_GEN3D(profile, path, kSweepRelinkBand, 1.0, 0, 0);
    benchmark::DoNotOptimize(shape);
    state.PauseTiming();
    facets = shape ? static_cast<REP3D*>(shape)->numFacets : 0;
    Free_GEN3D(shape);
    state.ResumeTiming();
  }
  if (!facets) state.SkipWithError("the sweep failed");
  state.SetItemsProcessed(state.iterations() * facets);
  Free_GEN3D(profile);
  Free_GEN3D(path);
}
BENCHMARK(BM_SweepRoundClosedPath)->Unit(benchmark::kMillisecond);

}  // namespace
