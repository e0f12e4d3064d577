// Vertex normals of a 1000 x 1000 quad grid (one million facets) by the
// corner method and by averaging facet normals, with the facet normals on
// their own.  The grid is gently curved so that no normal is trivial.
#include <cmath>

#include <benchmark/benchmark.h>

#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/objnormals.h"
#include "geokern/topology.h"

namespace {

constexpr int kSide = 1000;

GEN3D* curvedGrid(int side) {
  const int row = side + 1;
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = row * row;
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  for (int j = 0; j < row; ++j)
    for (int i = 0; i < row; ++i)
      s->points[j * row + i] = POINT3D{float(i), float(std::sin(i * 0.01) * std::cos(j * 0.01) * 50), float(j)};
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
  return s;
}

void BM_FacetNormals(benchmark::State& state) {
  GEN3D* grid = curvedGrid(kSide);
  for (auto _ : state) {
    POINT3D* n = dataComputeFacetNormals(grid, false);
    benchmark::DoNotOptimize(n);
    Free(n);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
  Free_GEN3D(grid);
}

void BM_VertexNormalsCorners(benchmark::State& state) {
  GEN3D* grid = curvedGrid(kSide);
  for (auto _ : state) {
    POINT3D* n = dataComputeVertexNormals(grid, 0, nullptr);
    benchmark::DoNotOptimize(n);
    Free(n);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
  Free_GEN3D(grid);
}

// The vertex-to-facets table is built once and kept by the shape, as in use.
void BM_VertexNormalsAveraged(benchmark::State& state) {
  GEN3D* grid = curvedGrid(kSide);
  GetTopologyREP3D(grid, kTopoVertexFacets);
  for (auto _ : state) {
    POINT3D* n = dataComputeVertexNormals(grid, kNormalsAverage, nullptr);
    benchmark::DoNotOptimize(n);
    Free(n);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
  Free_GEN3D(grid);
}

}  // namespace

BENCHMARK(BM_FacetNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexNormalsCorners)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexNormalsAveraged)->Unit(benchmark::kMillisecond);
