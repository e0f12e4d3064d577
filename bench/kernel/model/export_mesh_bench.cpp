// The export mesh generator on a million quads, as the POV-Ray and
// Nemo exporters ask for it: triangulation (quads too) with crease-split
// normals, timed per facet.
#include <benchmark/benchmark.h>

#include "geokern/exportmesh.h"
#include "geokern/memory.h"
#include "geokern/object.h"

namespace {

// A gently waved grid of side x side quads (so the crease pass has work),
// built straight into the shape's arrays.
GEN3D* wavedGrid(int side) {
  const int row = side + 1;
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = row * row;
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  for (int j = 0; j < row; ++j)
    for (int i = 0; i < row; ++i) s->points[j * row + i] = POINT3D{float(i), float((i + j) % 7) * 0.05f, float(j)};
  s->numFacets = side * side;
  s->facetLen = 5 * s->numFacets;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  int* f = s->facets;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int p = j * row + i;
      *f++ = 4;
      *f++ = p;
      *f++ = p + row;
      *f++ = p + row + 1;
      *f++ = p + 1;
    }
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  Cree_aretes_forme(s);
  return s;
}

void BM_GenerateNewQuads(benchmark::State& state) {
  const int side = int(state.range(0));
  GEN3D* grid = wavedGrid(side);
  for (auto _ : state) {
    EXPORT_MESH* m = Generate_New(grid, 0x12e4, nullptr);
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
