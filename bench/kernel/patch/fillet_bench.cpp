// The fillet of a gently waved quad grid with every edge marked and e = 2:
// every inner vertex a four-sided Coons corner, every inner edge a strip of
// four quads.  Sizes of about 10,000 and 100,000 facets; the summary gives
// the time per vertex and the growth exponent between them (1.0: linear).
// No public library fillets meshes, so it runs alone.
#include <cmath>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "bench_growth.h"
#include "bench_host.h"
#include "geokern/fillet.h"
#include "geokern/object.h"
#include "geokern/occur.h"

namespace {

constexpr int kSubdivisions = 2;

// The grid of about `vertices` points, every edge marked.
GEN3D* markedGrid(int64_t vertices) {
  const int side = int(std::lround(std::sqrt(double(vertices)))) - 1;
  REP3D* s = benchgrid::quadGrid(side, [](int i, int j) { return 0.3 * std::sin(0.7 * i) * std::cos(0.5 * j); });
  Cree_aretes_forme(s);
  for (int i = 0; i < s->numEdges; ++i) MarkOccurREP3D(s, kOccurEdge, i, 8);
  return s;
}

void fillet(benchmark::State& state) {
  benchmark::DoNotOptimize(benchhost::quietWindow());
  GEN3D* grid = markedGrid(state.range(0));
  for (auto _ : state) {
    FILLET_INFO* info = nullptr;
    GEN3D* out = FilletGEN3D(grid, 0.2, 0.2, kSubdivisions, &info);
    benchmark::DoNotOptimize(out);
    Free_GEN3D(out);
    Free_FILLET_INFO(grid, info);
  }
  state.counters["facets"] = double(static_cast<REP3D*>(grid)->numFacets);
  Free_GEN3D(grid);
}

BENCHMARK(fillet)->Arg(10201)->Arg(100489)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchgrowth::run(argc, argv); }
