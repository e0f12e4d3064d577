// The cleaned copy of a large mesh: a grid of 1000 x 1000 quads (1M facets)
// in which a tenth of the points are stored twice, the copies a little off
// (within the merge tolerance) and used by some of the facets that share the
// point.  Items are facets, so the time per facet can be set against other
// mesh clean-up libraries.
#include <random>

#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/object.h"

namespace {

constexpr int kSide = 1000;
constexpr double kDuplicated = 0.1;
// Well inside the 0.0001 merge tolerance on each axis.
constexpr float kJitter = 0.00003f;

GEN3D* gridWithDuplicates(int side) {
  const int row = side + 1;
  const int base = row * row;
  const int copies = int(base * kDuplicated);
  std::mt19937 random(12);
  std::uniform_int_distribution<int> pick(0, base - 1);
  std::uniform_real_distribution<float> jitter(-kJitter, kJitter);
  // copyOf[p]: the copy that facets after the first at p use, -1 for none.
  int* copyOf = static_cast<int*>(Alloc(base, sizeof(int)));
  for (int p = 0; p < base; ++p) copyOf[p] = -1;
  for (int c = 0; c < copies; ++c) {
    int p = pick(random);
    while (copyOf[p] >= 0) p = (p + 1) % base;
    copyOf[p] = base + c;
  }
  // The upper right quad of a duplicated point takes the copy.
  REP3D* s = benchgrid::quadGrid(
      side, [](int, int) { return 0.0f; }, copies,
      [&](int q, bool upperRight) { return upperRight && copyOf[q] >= 0 ? copyOf[q] : q; });
  for (int p = 0; p < base; ++p)
    if (copyOf[p] >= 0) {
      const POINT3D& o = s->points[p];
      s->points[copyOf[p]] = POINT3D{o.x + jitter(random), o.y + jitter(random), o.z + jitter(random)};
    }
  Free(copyOf);
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  Cree_aretes_forme(s);
  return s;
}

void BM_CleanUpForme(benchmark::State& state) {
  GEN3D* shape = gridWithDuplicates(kSide);
  const int flags = int(state.range(0));
  for (auto _ : state) {
    GEN3D* cleaned = CleanUp_forme(shape, flags);
    benchmark::DoNotOptimize(cleaned);
    state.PauseTiming();
    Free_GEN3D(cleaned);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<REP3D*>(shape)->numFacets);
  Free_GEN3D(shape);
}
// Edges mapped from the source (0), and rebuilt from the facets (2).
BENCHMARK(BM_CleanUpForme)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
