// Topology tables of a large grid built straight into a shape's arrays, and
// the welded facet builder, whose sorted point insertion moves one pair per
// later point and so costs O(n) per new point.
#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/object.h"
#include "geokern/topology.h"

namespace {

// A flat grid of side x side quads with its points, edges and facets written
// directly: no edge search, so that only the tables are timed.
GEN3D* grid(int side) {
  const int row = side + 1;
  REP3D* s = benchgrid::quadGrid(side, [](int, int) { return 0.0f; });
  s->numEdges = 2 * side * row;
  s->edges = static_cast<EDGE*>(Alloc(s->numEdges, sizeof(EDGE)));
  EDGE* e = s->edges;
  for (int j = 0; j < row; ++j)
    for (int i = 0; i < side; ++i) *e++ = EDGE{j * row + i, j * row + i + 1};
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < row; ++i) *e++ = EDGE{j * row + i, (j + 1) * row + i};
  return s;
}

void BM_TopologyTables(benchmark::State& state) {
  GEN3D* shape = grid(int(state.range(0)));
  const uint32_t bits = uint32_t(state.range(1));
  for (auto _ : state) {
    FreeTopoGEN3D(shape);
    benchmark::DoNotOptimize(GetTopologyREP3D(shape, bits));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<REP3D*>(shape)->numFacets);
  Free_GEN3D(shape);
}
// 1000 x 1000 quads: the edge and facet tables, then all four ordered.
BENCHMARK(BM_TopologyTables)->Args({1000, 7})->Args({1000, 15})->Unit(benchmark::kMillisecond);

// Two triangles per grid cell, every vertex given by position.
void BM_WeldedBuild(benchmark::State& state) {
  const int facets = int(state.range(0));
  int side = 1;
  while (2 * side * side < facets) ++side;
  for (auto _ : state) {
    GEN3D* shape = Init_GEN3D(kKindShape, nullptr);
    FACE_BUILD* build = dataBeginAddFaces(shape);
    for (int n = 0; n < facets; ++n) {
      const int cell = n / 2, i = cell % side, j = cell / side;
      const float x = float(i), z = float(j);
      const FACE_VERTEX tri[2][3] = {{{{x, 0, z}, 0}, {{x, 0, z + 1}, 0}, {{x + 1, 0, z + 1}, 0}},
                                     {{{x, 0, z}, 0}, {{x + 1, 0, z + 1}, 0}, {{x + 1, 0, z}, 0}}};
      dataAddFaces(build, tri[n % 2], 3);
    }
    dataCloseAddFaces(build, nullptr);
    Free_GEN3D(shape);
  }
  state.SetItemsProcessed(state.iterations() * facets);
}
BENCHMARK(BM_WeldedBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
