// Refinement of a whole selected 1000 x 1000 quad grid (1M facets) in each
// pattern, and ten iterations of neighbour relaxation over it.  Items are
// facets.
#include <cmath>

#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "geokern/meshtools.h"
#include "geokern/object.h"
#include "geokern/occur.h"

namespace {

constexpr int kSide = 1000;

REP3D* bumpyGrid() {
  REP3D* s = benchgrid::quadGrid(kSide, [](int i, int j) { return 0.1 * std::sin(i * 0.7) * std::cos(j * 1.3); });
  Cree_aretes_forme(s);
  return s;
}

void BM_Tessellate(benchmark::State& state) {
  const int flags = int(state.range(0));
  REP3D* grid = bumpyGrid();
  MarkAllOccurREP3D(grid, kOccurFacet, kTagSelected);
  for (auto _ : state) {
    GEN3D* out = TesselateGEN3D(grid, flags, 1, nullptr);
    benchmark::DoNotOptimize(out);
    Free_GEN3D(out);
  }
  state.SetItemsProcessed(state.iterations() * grid->numFacets);
  Free_GEN3D(grid);
}
BENCHMARK(BM_Tessellate)->Arg(kTessFan)->Arg(kTessQuads)->Arg(kTessCorners)->Unit(benchmark::kMillisecond);

void BM_RelaxNeighbours(benchmark::State& state) {
  REP3D* grid = bumpyGrid();
  for (auto _ : state) Unbump_GEN3D(grid, 10, 0.5, kRelaxNeighbours);
  state.SetItemsProcessed(state.iterations() * grid->numFacets);
  Free_GEN3D(grid);
}
BENCHMARK(BM_RelaxNeighbours)->Unit(benchmark::kMillisecond);

}  // namespace
