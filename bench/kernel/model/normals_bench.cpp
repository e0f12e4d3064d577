// Vertex normals of a 1000 x 1000 quad grid (one million facets) by the
// corner method and by averaging facet normals, with the facet normals on
// their own.  The grid is gently curved so that no normal is trivial.
#include <cmath>

#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/objnormals.h"
#include "geokern/topology.h"

namespace {

constexpr int kSide = 1000;

GEN3D* curvedGrid(int side) {
  return benchgrid::quadGrid(side, [](int i, int j) { return std::sin(i * 0.01) * std::cos(j * 0.01) * 50; });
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
