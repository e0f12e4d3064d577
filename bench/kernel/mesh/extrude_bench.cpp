// Extrusion of a 64-point ring along a wavy 10,000-point path, capped: the
// copies laid along the path, their scaling by distance from the axis and
// the skin.  Items are the facets of the result.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "geokern/meshedit.h"
#include "geokern/object.h"

namespace {

constexpr int kProfilePoints = 64;
constexpr int kPathPoints = 10000;
constexpr double kPi = 3.141592653589793;

GEN3D* ring() {
  std::vector<POINT3D> p;
  for (int i = 0; i < kProfilePoints; ++i) {
    const double a = 2 * kPi * i / kProfilePoints;
    p.push_back(POINT3D{float(std::cos(a)), 0, float(std::sin(a))});
  }
  return Cree_forme_courbe(p.data(), kProfilePoints, 2);
}

// Up from the ring's first point, swinging out and back.
GEN3D* path() {
  std::vector<POINT3D> p;
  for (int i = 0; i < kPathPoints; ++i)
    p.push_back(POINT3D{float(1 + 0.5 * std::sin(i / 300.0)), float(i) * 0.01f, 0});
  return Cree_forme_courbe(p.data(), kPathPoints, 1);
}

void BM_ExtrudeAlongPath(benchmark::State& state) {
  GEN3D* profile = ring();
  GEN3D* along = path();
  int64_t facets = 0;
  for (auto _ : state) {
    GEN3D* shape = Extrude_GEN3D(profile, along, nullptr, 6, false);
    benchmark::DoNotOptimize(shape);
    state.PauseTiming();
    facets = shape ? static_cast<REP3D*>(shape)->numFacets : 0;
    Free_GEN3D(shape);
    state.ResumeTiming();
  }
  if (!facets) state.SkipWithError("the extrusion failed");
  state.SetItemsProcessed(state.iterations() * facets);
  Free_GEN3D(profile);
  Free_GEN3D(along);
}
BENCHMARK(BM_ExtrudeAlongPath)->Unit(benchmark::kMillisecond);

}  // namespace
