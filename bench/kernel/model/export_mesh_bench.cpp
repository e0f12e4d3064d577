// The export mesh generator on a million quads, as the POV-Ray and
// Nemo exporters ask for it: triangulation (quads too) with crease-split
// normals, timed per facet.
#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "geokern/exportmesh.h"
#include "geokern/memory.h"
#include "geokern/object.h"

namespace {

// A gently waved grid of side x side quads (so the crease pass has work),
// built straight into the shape's arrays.
GEN3D* wavedGrid(int side) {
  REP3D* s = benchgrid::quadGrid(side, [](int i, int j) { return float((i + j) % 7) * 0.05f; });
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  Cree_aretes_forme(s);
  return s;
}

void BM_GenerateNewQuads(benchmark::State& state) {
  const int side = int(state.range(0));
  GEN3D* grid = wavedGrid(side);
  for (auto _ : state) {
    EXPORT_MESH* m = Generate_New(grid,
                                  kExportSmoothed | kExportCreaseAngle | kExportTriQuads | kExportWriterMark |
                                      kExportSplitNormals | kExportTriLarge,
                                  nullptr);
    benchmark::DoNotOptimize(m->facets);
    Generate_Close(m);
  }
  const double facets = double(side) * side;
  state.counters["per_facet"] =
      benchmark::Counter(facets * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Free_GEN3D(grid);
}

}  // namespace

BENCHMARK(BM_GenerateNewQuads)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);
