// A quad grid built facet by facet through the facet adder, as the
// welded builder, the part copier and the importers build shapes: side x
// side quads over points already in place, 100 x 100 up to 1,000 x 1,000.
// The summary gives time per quad and the growth exponent over the top
// decade (1.0 is linear).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_growth.h"
#include "geokern/memory.h"
#include "geokern/object.h"

namespace {

void facetByFacet(benchmark::State& state) {
  int side = 1;
  while (int64_t(side + 1) * (side + 1) <= state.range(0)) ++side;
  const int row = side + 1;
  for (auto _ : state) {
    state.PauseTiming();
    auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
    s->numPts = row * row;
    s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
    for (int j = 0; j < row; ++j)
      for (int i = 0; i < row; ++i) s->points[j * row + i] = POINT3D{float(i), 0, float(j)};
    state.ResumeTiming();
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const int p = j * row + i;
        const int quad[4] = {p, p + row, p + row + 1, p + 1};
        Cree_facette_forme(s, 4, quad);
      }
    state.PauseTiming();
    if (s->numEdges != 2 * side * row) std::abort();
    Free_GEN3D(s);
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchgrowth::halfDecades(benchmark::RegisterBenchmark("FacetByFacet/grid", facetByFacet), 10000, 1000000)
      ->Unit(benchmark::kMillisecond);
  return benchgrowth::run(argc, argv);
}
